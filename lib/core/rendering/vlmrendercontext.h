#ifndef VLMRENDERCONTEXT_H
#define VLMRENDERCONTEXT_H

#include "velm_core.h"
#include "vlmcoordinatetransform.h"
#include "vlmexpressioncontext.h"
#include "vlmmaptopixel.h"
#include "vlmmapunitscale.h"
#include "vlmrectangle.h"
#include "vlmunittypes.h"

#include <QColor>

class QPainter;
class VlmMapSettings;

/**
 * The state of one rendering operation: the painter to draw with, the map-to-pixel transform,
 * the extent, the resolution (painter units per millimetre) and the scale, and the conversion
 * of sizes in every render unit into painter units.
 */
class VELM_CORE_EXPORT VlmRenderContext
{
  public:
    VlmRenderContext() = default;
    VlmRenderContext( const VlmRenderContext &other ) = default;
    VlmRenderContext &operator=( const VlmRenderContext &other ) = default;

    //! A context initialised from map settings.
    static VlmRenderContext fromMapSettings( const VlmMapSettings &mapSettings );

    //! A default context for a pixel-based painter; 88 DPI without a painter or device.
    static VlmRenderContext fromQPainter( QPainter *painter );

    //! The painter to draw with, or null; the context does not own it.
    QPainter *painter() { return mPainter; }
    const QPainter *painter() const { return mPainter; }
    void setPainter( QPainter *p ) { mPainter = p; }

    VlmCoordinateTransform coordinateTransform() const { return mCoordTransform; }
    void setCoordinateTransform( const VlmCoordinateTransform &t ) { mCoordTransform = t; }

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

    bool renderingStopped() const { return mRenderingStopped; }
    void setRenderingStopped( bool stopped ) { mRenderingStopped = stopped; }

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
    bool mRenderingStopped = false;
};

#endif // VLMRENDERCONTEXT_H
