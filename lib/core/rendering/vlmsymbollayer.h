#ifndef VLMSYMBOLLAYER_H
#define VLMSYMBOLLAYER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmpainteffect.h"
#include "vlmfields.h"
#include "vlmmapunitscale.h"
#include "vlmproperty.h"
#include "vlmpropertycollection.h"
#include "vlmpropertydefinition.h"
#include "vlmsymbol.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QMap>
#include <QSet>
#include <QSize>
#include <QVector>

class VlmRenderContext;
class VlmSymbolRenderContext;

/**
 * One drawing layer of a symbol. Concrete layers draw markers, lines or fills; the symbol
 * owns its layers.
 */
class VlmDxfExport;

class VELM_CORE_EXPORT VlmSymbolLayer : public VlmDeletionNotice
{
  public:
    //! Keys of the data-defined properties.
    enum Property
    {
      PropertySize = 0, PropertyAngle, PropertyName, PropertyFillColor, PropertyStrokeColor, PropertyStrokeWidth,
      PropertyStrokeStyle, PropertyOffset, PropertyCharacter, PropertyWidth, PropertyHeight, PropertyPreserveAspectRatio,
      PropertyFillStyle, PropertyJoinStyle, PropertySecondaryColor, PropertyLineAngle, PropertyLineDistance,
      PropertyGradientType, PropertyCoordinateMode, PropertyGradientSpread, PropertyGradientReference1X,
      PropertyGradientReference1Y, PropertyGradientReference2X, PropertyGradientReference2Y,
      PropertyGradientReference1IsCentroid, PropertyGradientReference2IsCentroid, PropertyBlurRadius,
      PropertyShapeburstUseWholeShape, PropertyShapeburstMaxDistance, PropertyShapeburstIgnoreRings, PropertyFile,
      PropertyDistanceX, PropertyDistanceY, PropertyDisplacementX, PropertyDisplacementY, PropertyOpacity,
      PropertyCustomDash, PropertyCapStyle, PropertyPlacement, PropertyInterval, PropertyOffsetAlongLine,
      PropertyHorizontalAnchor, PropertyVerticalAnchor, PropertyLayerEnabled, PropertyArrowWidth,
      PropertyArrowStartWidth, PropertyArrowHeadLength, PropertyArrowHeadThickness, PropertyArrowHeadType,
      PropertyArrowType,
    };

    //! Definitions of the data-defined properties, keyed by Property.
    static const VlmPropertiesDefinition &propertyDefinitions();

    virtual ~VlmSymbolLayer();

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled ) { mEnabled = enabled; }

    virtual QColor color() const { return mColor; }
    virtual void setColor( const QColor &color ) { mColor = color; }
    virtual void setStrokeColor( const QColor & ) {}
    virtual QColor strokeColor() const { return QColor(); }
    virtual void setFillColor( const QColor & ) {}
    virtual QColor fillColor() const { return QColor(); }

    //! The name of the layer type, under which the type is registered.
    virtual QString layerType() const = 0;
    virtual void startRender( VlmSymbolRenderContext &context ) = 0;
    virtual void stopRender( VlmSymbolRenderContext &context ) = 0;
    virtual VlmSymbolLayer *clone() const = 0;

    //! Writes the layer as SLD under element; the default writes a comment that it cannot.
    virtual void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
    {
      Q_UNUSED( props )
      element.appendChild( doc.createComment( QStringLiteral( "SymbolLayerV2 %1 not implemented yet" ).arg( layerType() ) ) );
    }

    virtual QString ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const
    {
      Q_UNUSED( mmScaleFactor ) Q_UNUSED( mapUnitScaleFactor ) return QString();
    }

    //! The layer's configuration as a string map.
    virtual QMap<QString, QString> properties() const = 0;

    virtual void drawPreviewIcon( VlmSymbolRenderContext &context, QSize size ) = 0;

    virtual VlmSymbol *subSymbol() { return nullptr; }
    //! Takes symbol; a layer without a sub-symbol deletes it and returns false.
    virtual bool setSubSymbol( VlmSymbol *symbol ) { delete symbol; return false; }

    virtual bool isCompatibleWithSymbol( VlmSymbol *symbol ) const;

    virtual double estimateMaxBleed( const VlmRenderContext &context ) const { Q_UNUSED( context ) return 0; }

    virtual void setOutputUnit( VlmUnitTypes::RenderUnit unit ) { Q_UNUSED( unit ) }
    virtual VlmUnitTypes::RenderUnit outputUnit() const { return VlmUnitTypes::RenderUnknownUnit; }
    virtual void setMapUnitScale( const VlmMapUnitScale &scale ) { Q_UNUSED( scale ) }
    virtual VlmMapUnitScale mapUnitScale() const { return VlmMapUnitScale(); }

    void setLocked( bool locked ) { mLocked = locked; }
    bool isLocked() const { return mLocked; }

    void setRenderingPass( int renderingPass ) { mRenderingPass = renderingPass; }
    int renderingPass() const { return mRenderingPass; }

    virtual QSet<QString> usedAttributes( const VlmRenderContext &context ) const;

    virtual void setDataDefinedProperty( Property key, const VlmProperty &property );

    VlmPropertyCollection &dataDefinedProperties() { return mDataDefinedProperties; }
    const VlmPropertyCollection &dataDefinedProperties() const { return mDataDefinedProperties; }
    void setDataDefinedProperties( const VlmPropertyCollection &collection ) { mDataDefinedProperties = collection; }

    virtual QColor dxfColor( VlmSymbolRenderContext &context ) const;
    virtual double dxfAngle( VlmSymbolRenderContext &context ) const;
    virtual QVector<qreal> dxfCustomDashPattern( VlmUnitTypes::RenderUnit &unit ) const;
    virtual Qt::PenStyle dxfPenStyle() const;
    virtual QColor dxfBrushColor( VlmSymbolRenderContext &context ) const;
    virtual Qt::BrushStyle dxfBrushStyle() const;

    /**
     * Writes the layer's own DXF entities for the feature being exported to \a e; false when
     * the layer writes none, and the exporter then writes the geometry in the layer's colour.
     */
    virtual bool writeDxf( VlmDxfExport &e, double mmMapUnitScaleFactor, const QString &layerName, VlmSymbolRenderContext &context, QPointF shift = QPointF( 0, 0 ) ) const;
    //! The line width for DXF export, in millimetres; 0 by default.
    virtual double dxfWidth( const VlmDxfExport &e, VlmSymbolRenderContext &context ) const;
    //! The offset for DXF export, in millimetres; 0 by default.
    virtual double dxfOffset( const VlmDxfExport &e, VlmSymbolRenderContext &context ) const;

    //! Prepares the expressions of the data-defined properties.
    virtual void prepareExpressions( const VlmSymbolRenderContext &context );

    VlmSymbol::SymbolType type() const { return mType; }

    // Protected members of the library's interface, declared public for the bindings.
    void restoreOldDataDefinedProperties( const QMap<QString, QString> &stringMap );
    void copyDataDefinedProperties( VlmSymbolLayer *destLayer ) const;
    void copyPaintEffect( VlmSymbolLayer *destLayer ) const;

    //! The paint effect applied to the layer's drawing, or null; the layer owns it.
    VlmPaintEffect *paintEffect() const { return mPaintEffect.get(); }
    //! Sets the paint effect of the layer, which takes ownership of \a effect.
    void setPaintEffect( VlmPaintEffect *effect ) { mPaintEffect.reset( effect ); }

    //! Whether the layer draws the feature of \a context: it is enabled and its data-defined "enabled" property does not turn it off.
    bool isEnabledFor( VlmSymbolRenderContext &context ) const;

  protected:
    VlmSymbolLayer( VlmSymbol::SymbolType type, bool locked = false );

    // The values of the data-defined properties for the feature being drawn: the property's
    // value when it is active and evaluates, else the layer's own setting.
    QColor dataDefinedColor( Property key, VlmSymbolRenderContext &context, const QColor &defaultValue ) const;
    double dataDefinedDouble( Property key, VlmSymbolRenderContext &context, double defaultValue ) const;
    QString dataDefinedString( Property key, VlmSymbolRenderContext &context, const QString &defaultValue = QString() ) const;
    VlmSymbolLayer( const VlmSymbolLayer &other ) = default;

    VlmSymbol::SymbolType mType;
    bool mEnabled = true;
    bool mLocked = false;
    QColor mColor;
    int mRenderingPass = 0;
    VlmPropertyCollection mDataDefinedProperties;
    VlmFields mFields;
    VlmPaintEffectHolder mPaintEffect;

  private:
    VlmSymbolLayer &operator=( const VlmSymbolLayer & ) = delete;
};

#endif // VLMSYMBOLLAYER_H
