#ifndef VLMMAPSETTINGS_H
#define VLMMAPSETTINGS_H

#include "velm_core.h"
#include "vlmabstractgeometry.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransform.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmexpressioncontext.h"
#include "vlmlabelingenginesettings.h"
#include "vlmmaptopixel.h"
#include "vlmpathresolver.h"
#include "vlmrectangle.h"
#include "vlmrendercontext.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QFlags>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QPolygonF>
#include <QSize>
#include <QStringList>

class QDomDocument;
class QDomNode;
class VlmMapLayer;

/**
 * The configuration for rendering a map: the extent, the output size and resolution, the
 * layers in their drawing order, the destination reference system, colours and flags. The
 * rendering itself is done by the rendering jobs. At least the extent, the output size and
 * the layers must be set; high-density displays also need the device pixel ratio.
 *
 * The settings hold weak references to their layers: they never own or keep alive a layer.
 */
class VELM_CORE_EXPORT VlmMapSettings
{
  public:
    //! Rendering flags.
    enum Flag
    {
      Antialiasing = 0x01,
      DrawEditingInfo = 0x02,
      ForceVectorOutput = 0x04,
      UseAdvancedEffects = 0x08,
      DrawLabeling = 0x10,
      UseRenderingOptimization = 0x20,
      DrawSelection = 0x40,
      DrawSymbolBounds = 0x80,
      RenderMapTile = 0x100,
      RenderPartialOutput = 0x200,
      RenderPreviewJob = 0x400,
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    //! The largest output (in pixels, width times height) that the settings accept as valid.
    static constexpr qint64 MAXIMUM_OUTPUT_PIXELS = qint64( 16384 ) * 16384;

    VlmMapSettings();

    //! The requested extent in map units.
    VlmRectangle extent() const { return mExtent; }
    /**
     * Sets the requested extent; the visible extent may be larger to fit the aspect ratio of
     * the output size. With \a magnified the extent is taken as already magnified.
     */
    void setExtent( const VlmRectangle &rect, bool magnified = true );

    QSize outputSize() const { return mSize; }
    void setOutputSize( QSize size );

    //! The output size multiplied by the device pixel ratio.
    QSize deviceOutputSize() const;

    float devicePixelRatio() const { return mDevicePixelRatio; }
    void setDevicePixelRatio( float dpr );

    double rotation() const { return mRotation; }
    void setRotation( double rotation );

    double outputDpi() const { return mDpi; }
    void setOutputDpi( double dpi );

    double magnificationFactor() const { return mMagnificationFactor; }
    //! Sets the magnification: the visible extent shrinks by the factor around its centre.
    void setMagnificationFactor( double factor );

    //! The layers to render, layer 0 on top; deleted layers are left out.
    QList<VlmMapLayer *> layers() const;
    //! Sets the layers to render; layers that are not spatial are dropped.
    void setLayers( const QList<VlmMapLayer *> &layers );
    QStringList layerIds() const;

    QMap<QString, QString> layerStyleOverrides() const { return mLayerStyleOverrides; }
    void setLayerStyleOverrides( const QMap<QString, QString> &overrides ) { mLayerStyleOverrides = overrides; }

    QString customRenderFlags() const { return mCustomRenderFlags; }
    void setCustomRenderFlags( const QString &customRenderFlags ) { mCustomRenderFlags = customRenderFlags; }

    VlmExpressionContext expressionContext() const { return mExpressionContext; }
    void setExpressionContext( const VlmExpressionContext &context ) { mExpressionContext = context; }

    VlmCoordinateReferenceSystem destinationCrs() const { return mDestCRS; }
    void setDestinationCrs( const VlmCoordinateReferenceSystem &crs );

    QString ellipsoid() const { return mEllipsoid; }
    //! Sets the ellipsoid by acronym ("NONE" for none); false when the acronym is unknown.
    bool setEllipsoid( const QString &ellipsoid );

    QColor backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor( const QColor &color ) { mBackgroundColor = color; }

    QColor selectionColor() const { return mSelectionColor; }
    void setSelectionColor( const QColor &color ) { mSelectionColor = color; }

    Flags flags() const { return mFlags; }
    void setFlags( VlmMapSettings::Flags flags ) { mFlags = flags; }
    void setFlag( VlmMapSettings::Flag flag, bool on = true );
    bool testFlag( VlmMapSettings::Flag flag ) const { return mFlags.testFlag( flag ); }

    QImage::Format outputImageFormat() const { return mImageFormat; }
    void setOutputImageFormat( QImage::Format format ) { mImageFormat = format; }

    double segmentationTolerance() const { return mSegmentationTolerance; }
    void setSegmentationTolerance( double tolerance ) { mSegmentationTolerance = tolerance; }
    VlmAbstractGeometry::SegmentationToleranceType segmentationToleranceType() const { return mSegmentationToleranceType; }
    void setSegmentationToleranceType( VlmAbstractGeometry::SegmentationToleranceType type ) { mSegmentationToleranceType = type; }

    //! The labeling engine configuration (a copy).
    VlmLabelingEngineSettings labelingEngineSettings() const { return mLabelingEngineSettings; }
    //! Sets the labeling configuration; the text render format follows its default format.
    void setLabelingEngineSettings( const VlmLabelingEngineSettings &settings )
    {
      mLabelingEngineSettings = settings;
      mTextRenderFormat = settings.defaultTextRenderFormat();
    }

    VlmRenderContext::TextRenderFormat textRenderFormat() const { return mTextRenderFormat; }
    //! Sets the text render format, also as the labeling settings' default format.
    void setTextRenderFormat( VlmRenderContext::TextRenderFormat format )
    {
      mTextRenderFormat = format;
      mLabelingEngineSettings.setDefaultTextRenderFormat( format );
    }

    VlmCoordinateTransformContext transformContext() const { return mTransformContext; }
    void setTransformContext( const VlmCoordinateTransformContext &context ) { mTransformContext = context; }

    VlmPathResolver pathResolver() const { return mPathResolver; }
    void setPathResolver( const VlmPathResolver &resolver ) { mPathResolver = resolver; }

    //! Whether the settings can be used for rendering: a finite, non-empty extent and a sane output size.
    bool hasValidSettings() const;
    //! The extent actually rendered (the requested extent widened to the output's aspect ratio).
    VlmRectangle visibleExtent() const { return mVisibleExtent; }
    //! The visible area as a polygon, rotated with the map.
    QPolygonF visiblePolygon() const;
    double mapUnitsPerPixel() const { return mMapUnitsPerPixel; }
    //! The scale denominator; measured on the ellipsoid for geographic reference systems.
    double scale() const { return mScale; }
    VlmUnitTypes::DistanceUnit mapUnits() const;
    const VlmMapToPixel &mapToPixel() const { return mMapToPixel; }

    //! The combined extent of the layers, in the destination system.
    VlmRectangle fullExtent() const;

    //! The transform from the layer's system to the destination system (invalid when none is needed).
    VlmCoordinateTransform layerTransform( const VlmMapLayer *layer ) const;
    //! Estimated factor from layer units to map units over \a referenceExtent (the layer extent when empty).
    double layerToMapUnits( const VlmMapLayer *layer, const VlmRectangle &referenceExtent = VlmRectangle() ) const;
    VlmPointXY layerToMapCoordinates( const VlmMapLayer *layer, VlmPointXY point ) const;
    VlmRectangle layerToMapCoordinates( const VlmMapLayer *layer, VlmRectangle rect ) const;
    VlmPointXY mapToLayerCoordinates( const VlmMapLayer *layer, VlmPointXY point ) const;
    VlmRectangle mapToLayerCoordinates( const VlmMapLayer *layer, VlmRectangle rect ) const;
    VlmRectangle layerExtentToOutputExtent( const VlmMapLayer *layer, VlmRectangle extent ) const;
    VlmRectangle outputExtentToLayerExtent( const VlmMapLayer *layer, VlmRectangle extent ) const;

    //! Reads the settings written by writeXml() from the children of \a node.
    void readXml( QDomNode &node );
    //! Writes the settings as children of \a node.
    void writeXml( QDomNode &node, QDomDocument &doc );

    //! Recomputes the values derived from the settings.
    void updateDerived();

  private:
    double mDpi = 96.0;
    QSize mSize;
    float mDevicePixelRatio = 1.0f;
    VlmRectangle mExtent;
    double mRotation = 0.0;
    double mMagnificationFactor = 1.0;
    QList<QPointer<VlmMapLayer>> mLayers;
    QMap<QString, QString> mLayerStyleOverrides;
    QString mCustomRenderFlags;
    VlmExpressionContext mExpressionContext;
    VlmCoordinateReferenceSystem mDestCRS;
    QString mEllipsoid = QStringLiteral( "NONE" );
    QColor mBackgroundColor = Qt::white;
    QColor mSelectionColor = Qt::yellow;
    // geometries are simplified to the output's pixels unless a caller turns it off
    Flags mFlags = Flags( Antialiasing | UseAdvancedEffects | DrawLabeling | DrawSelection | UseRenderingOptimization );
    QImage::Format mImageFormat = QImage::Format_ARGB32_Premultiplied;
    double mSegmentationTolerance = M_PI_2 / 90;
    VlmAbstractGeometry::SegmentationToleranceType mSegmentationToleranceType = VlmAbstractGeometry::MaximumAngle;
    VlmLabelingEngineSettings mLabelingEngineSettings;
    VlmCoordinateTransformContext mTransformContext;
    VlmPathResolver mPathResolver;
    VlmRenderContext::TextRenderFormat mTextRenderFormat = VlmRenderContext::TextFormatAlwaysOutlines;

    // derived
    bool mValid = false;
    VlmRectangle mVisibleExtent;
    double mMapUnitsPerPixel = 1.0;
    double mScale = 1.0;
    VlmMapToPixel mMapToPixel;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmMapSettings::Flags )

#endif // VLMMAPSETTINGS_H
