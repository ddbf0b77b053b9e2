#ifndef VLMRENDERCONTEXT_H
#define VLMRENDERCONTEXT_H

#include "velm_core.h"
#include "vlmabstractgeometry.h"
#include "vlmcoordinatetransform.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmdistancearea.h"
#include "vlmexpressioncontext.h"
#include "vlmmaptopixel.h"
#include "vlmmapunitscale.h"
#include "vlmrectangle.h"
#include "vlmpathresolver.h"
#include "vlmunittypes.h"
#include "vlmvectorsimplifymethod.h"

#include <QColor>
#include <QFlags>

#include <atomic>
#include <memory>

class QPainter;
class VlmFeatureFilterProvider;
class VlmMapSettings;
class VlmMapSeam;

/**
 * The state of one rendering operation: the painter to draw with, the map-to-pixel transform,
 * the extent, the resolution (painter units per millimetre) and the scale, and the conversion
 * of sizes in every render unit into painter units.
 */
class VELM_CORE_EXPORT VlmRenderContext
{
  public:
    //! Rendering flags.
    enum Flag
    {
      DrawEditingInfo = 0x01,
      ForceVectorOutput = 0x02,
      UseAdvancedEffects = 0x04,
      UseRenderingOptimization = 0x08,
      DrawSelection = 0x10,
      DrawSymbolBounds = 0x20,
      RenderMapTile = 0x40,
      Antialiasing = 0x80,
      RenderPartialOutput = 0x100,
      RenderPreviewJob = 0x200,
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    //! How text is drawn.
    enum TextRenderFormat
    {
      TextFormatAlwaysOutlines = 0, //!< as paths
      TextFormatAlwaysText = 1,     //!< as real text objects
    };

    VlmRenderContext();
    VlmRenderContext( const VlmRenderContext &other );
    VlmRenderContext &operator=( const VlmRenderContext &other );
    //! Deletes the context's own feature filter provider; the painter and geometry stay with their owners.
    ~VlmRenderContext();

    Flags flags() const { return mFlags; }
    void setFlags( VlmRenderContext::Flags flags ) { mFlags = flags; }
    void setFlag( VlmRenderContext::Flag flag, bool on = true );
    bool testFlag( VlmRenderContext::Flag flag ) const { return mFlags.testFlag( flag ); }
    /**
     * Whether symbols draw antialiased: as the Antialiasing flag says in a context made from
     * map settings (whose flag it copies), always in any other context.
     */
    bool drawsAntialiased() const { return !mFromMapSettings || mFlags.testFlag( Antialiasing ); }

    bool drawEditingInformation() const { return testFlag( DrawEditingInfo ); }
    void setDrawEditingInformation( bool b ) { setFlag( DrawEditingInfo, b ); }
    bool forceVectorOutput() const { return testFlag( ForceVectorOutput ); }
    void setForceVectorOutput( bool force ) { setFlag( ForceVectorOutput, force ); }
    bool useAdvancedEffects() const { return testFlag( UseAdvancedEffects ); }
    void setUseAdvancedEffects( bool enabled ) { setFlag( UseAdvancedEffects, enabled ); }
    bool useRenderingOptimization() const { return testFlag( UseRenderingOptimization ); }
    void setUseRenderingOptimization( bool enabled ) { setFlag( UseRenderingOptimization, enabled ); }
    bool showSelection() const { return testFlag( DrawSelection ); }
    void setShowSelection( bool showSelection ) { setFlag( DrawSelection, showSelection ); }

    VlmDistanceArea distanceArea() const { return mDistanceArea; }
    void setDistanceArea( const VlmDistanceArea &distanceArea )
    {
      mDistanceArea = distanceArea;
      mHasDistanceArea = true;
    }

    VlmCoordinateTransformContext transformContext() const { return mTransformContext; }
    void setTransformContext( const VlmCoordinateTransformContext &context ) { mTransformContext = context; }

    VlmPathResolver pathResolver() const { return mPathResolver; }
    void setPathResolver( const VlmPathResolver &resolver ) { mPathResolver = resolver; }

    VlmVectorSimplifyMethod vectorSimplifyMethod() const { return mVectorSimplifyMethod; }
    void setVectorSimplifyMethod( const VlmVectorSimplifyMethod &simplifyMethod ) { mVectorSimplifyMethod = simplifyMethod; }

    TextRenderFormat textRenderFormat() const { return mTextRenderFormat; }
    void setTextRenderFormat( TextRenderFormat format ) { mTextRenderFormat = format; }

    double segmentationTolerance() const { return mSegmentationTolerance; }
    void setSegmentationTolerance( double tolerance ) { mSegmentationTolerance = tolerance; }
    VlmAbstractGeometry::SegmentationToleranceType segmentationToleranceType() const { return mSegmentationToleranceType; }
    void setSegmentationToleranceType( VlmAbstractGeometry::SegmentationToleranceType type ) { mSegmentationToleranceType = type; }

    //! The unsegmentized geometry being drawn (borrowed), or null.
    const VlmAbstractGeometry *geometry() const { return mGeometry; }
    void setGeometry( const VlmAbstractGeometry *geometry ) { mGeometry = geometry; }

    //! The provider that filters the rendered features further (owned by the context), or null.
    const VlmFeatureFilterProvider *featureFilterProvider() const { return mFeatureFilterProvider; }
    //! Sets the filter provider: the context keeps a clone of \a ffp, which stays with the caller.
    void setFeatureFilterProvider( const VlmFeatureFilterProvider *ffp );

    //! A context initialised from map settings.
    static VlmRenderContext fromMapSettings( const VlmMapSettings &mapSettings );

    //! A default context for a pixel-based painter; 88 DPI without a painter or device.
    static VlmRenderContext fromQPainter( QPainter *painter );

    //! The painter to draw with, or null; the context does not own it.
    QPainter *painter() { return mPainter; }
    const QPainter *painter() const { return mPainter; }
    void setPainter( QPainter *p ) { mPainter = p; }

    VlmCoordinateTransform coordinateTransform() const { return mCoordTransform; }
    void setCoordinateTransform( const VlmCoordinateTransform &t );

    /**
     * Where the map cuts geometries of the layer's source (see VlmMapSeam), worked out once for
     * the context's coordinate transform and shared by the copies of the context.
     */
    const VlmMapSeam &mapSeam() const;

    const VlmMapToPixel &mapToPixel() const { return mMapToPixel; }
    void setMapToPixel( const VlmMapToPixel &mtp ) { mMapToPixel = mtp; }

    const VlmRectangle &extent() const { return mExtent; }
    void setExtent( const VlmRectangle &extent ) { mExtent = extent; }

    //! Painter units per physical millimetre.
    double scaleFactor() const { return mScaleFactor; }
    void setScaleFactor( double factor ) { mScaleFactor = factor; }

    //! The scale denominator of the rendering.
    double rendererScale() const { return mRendererScale; }
    void setRendererScale( double scale ) { mRendererScale = scale; }

    VlmExpressionContext &expressionContext() { return mExpressionContext; }
    const VlmExpressionContext &expressionContext() const { return mExpressionContext; }
    void setExpressionContext( const VlmExpressionContext &context ) { mExpressionContext = context; }

    QColor selectionColor() const { return mSelectionColor; }
    void setSelectionColor( const QColor &color ) { mSelectionColor = color; }

    /**
     * Whether the render was asked to stop. Another thread (the job's cancel) sets the flag
     * while the drawing reads it, between features and inside a feature's drawing: one relaxed
     * atomic load, cheap enough for every batch of vertices.
     */
    bool renderingStopped() const { return mRenderingStopped.load( std::memory_order_relaxed ); }
    void setRenderingStopped( bool stopped ) { mRenderingStopped.store( stopped, std::memory_order_relaxed ); }

    //! Converts a size in unit into painter units (pixels), within the limits of scale.
    double convertToPainterUnits( double size, VlmUnitTypes::RenderUnit unit, const VlmMapUnitScale &scale = VlmMapUnitScale() ) const;

    //! Converts a size in unit into map units.
    double convertToMapUnits( double size, VlmUnitTypes::RenderUnit unit, const VlmMapUnitScale &scale = VlmMapUnitScale() ) const;

    //! Converts a size in map units into outputUnit.
    double convertFromMapUnits( double sizeInMapUnits, VlmUnitTypes::RenderUnit outputUnit ) const;

    //! Converts metres into map units; with geographic map units the centre of the extent is used.
    double convertMetersToMapUnits( double meters ) const;

  private:
    QPainter *mPainter = nullptr;
    VlmCoordinateTransform mCoordTransform;
    VlmMapToPixel mMapToPixel;
    VlmRectangle mExtent;
    double mScaleFactor = 1.0;
    double mRendererScale = 1.0;
    VlmExpressionContext mExpressionContext;
    QColor mSelectionColor = QColor( 255, 255, 0 );
    std::atomic<bool> mRenderingStopped{ false };
    Flags mFlags;
    bool mFromMapSettings = false;
    VlmDistanceArea mDistanceArea;
    //! Whether a distance area was set (its reference system then tells the map's units).
    bool mHasDistanceArea = false;
    VlmCoordinateTransformContext mTransformContext;
    VlmPathResolver mPathResolver;
    VlmVectorSimplifyMethod mVectorSimplifyMethod;
    TextRenderFormat mTextRenderFormat = TextFormatAlwaysOutlines;
    double mSegmentationTolerance = M_PI_2 / 90;
    VlmAbstractGeometry::SegmentationToleranceType mSegmentationToleranceType = VlmAbstractGeometry::MaximumAngle;
    const VlmAbstractGeometry *mGeometry = nullptr;
    VlmFeatureFilterProvider *mFeatureFilterProvider = nullptr;
    mutable std::shared_ptr<const VlmMapSeam> mMapSeam;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmRenderContext::Flags )

#endif // VLMRENDERCONTEXT_H
