#ifndef VLMDIAGRAMLAYERSETTINGS_H
#define VLMDIAGRAMLAYERSETTINGS_H

#include "velm_core.h"
#include "vlmcoordinatetransform.h"
#include "vlmexpressioncontext.h"
#include "vlmpropertycollection.h"
#include "vlmpropertydefinition.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFlags>
#include <QSet>

class VlmDiagramRenderer;

//! How the diagrams of a layer are placed and drawn, and which diagram renderer draws them.
class VELM_CORE_EXPORT VlmDiagramLayerSettings
{
  public:
    enum Placement
    {
      AroundPoint = 0,
      OverPoint,
      Line,
      Curved,
      Horizontal,
      Free
    };

    enum LinePlacementFlag
    {
      OnLine = 1,
      AboveLine = 1 << 1,
      BelowLine = 1 << 2,
      MapOrientation = 1 << 4,
    };
    Q_DECLARE_FLAGS( LinePlacementFlags, LinePlacementFlag )

    //! Keys of the data-defined properties.
    enum Property
    {
      BackgroundColor = 0,
      StrokeColor,
      StrokeWidth,
      PositionX,
      PositionY,
      Distance,
      Priority,
      ZIndex,
      IsObstacle,
      Show,
      AlwaysShow,
      StartAngle,
    };

    static const VlmPropertiesDefinition &propertyDefinitions();

    //! Constructor.
    VlmDiagramLayerSettings();
    //! Copy constructor: the copy holds a clone of the renderer.
    VlmDiagramLayerSettings( const VlmDiagramLayerSettings &rh );
    VlmDiagramLayerSettings &operator=( const VlmDiagramLayerSettings &rh );
    ~VlmDiagramLayerSettings();

    Placement placement() const { return mPlacement; }
    void setPlacement( Placement value ) { mPlacement = value; }
    LinePlacementFlags linePlacementFlags() const { return mPlacementFlags; }
    void setLinePlacementFlags( LinePlacementFlags flags ) { mPlacementFlags = flags; }
    int priority() const { return mPriority; }
    void setPriority( int value ) { mPriority = value; }
    double zIndex() const { return mZIndex; }
    void setZIndex( double index ) { mZIndex = index; }
    bool isObstacle() const { return mObstacle; }
    void setIsObstacle( bool isObstacle ) { mObstacle = isObstacle; }
    //! Distance between diagram and feature, in millimetres.
    double distance() const { return mDistance; }
    void setDistance( double distance ) { mDistance = distance; }
    //! The renderer, owned by the settings; may be null.
    VlmDiagramRenderer *renderer() { return mRenderer; }
    const VlmDiagramRenderer *renderer() const { return mRenderer; }
    //! Sets the renderer; the settings take ownership and delete the previous one.
    void setRenderer( VlmDiagramRenderer *diagramRenderer );
    VlmCoordinateTransform coordinateTransform() const;
    void setCoordinateTransform( const VlmCoordinateTransform &transform );
    bool showAllDiagrams() const { return mShowAll; }
    void setShowAllDiagrams( bool showAllDiagrams ) { mShowAll = showAllDiagrams; }

    //! Reads the settings from a "DiagramLayerSettings" element.
    void readXml( const QDomElement &elem );
    //! Writes the settings as a "DiagramLayerSettings" child of \a layerElem.
    void writeXml( QDomElement &layerElem, QDomDocument &doc ) const;
    //! Prepares the data-defined properties for many diagrams; true on success.
    bool prepare( const VlmExpressionContext &context = VlmExpressionContext() ) const;
    //! The fields that the layer's diagrams use.
    QSet<QString> referencedFields( const VlmExpressionContext &context = VlmExpressionContext() ) const;

    VlmPropertyCollection &dataDefinedProperties() { return mDataDefinedProperties; }
    const VlmPropertyCollection &dataDefinedProperties() const { return mDataDefinedProperties; }
    void setDataDefinedProperties( const VlmPropertyCollection &collection ) { mDataDefinedProperties = collection; }

  private:
    VlmCoordinateTransform mCt;
    Placement mPlacement = AroundPoint;
    LinePlacementFlags mPlacementFlags = OnLine;
    int mPriority = 5;
    double mZIndex = 0.0;
    bool mObstacle = false;
    double mDistance = 0.0;
    VlmDiagramRenderer *mRenderer = nullptr;
    bool mShowAll = true;
    VlmPropertyCollection mDataDefinedProperties;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmDiagramLayerSettings::LinePlacementFlags )

#endif
