/*
 * Declares the base that concrete line layers build on: a subclass supplies renderPolyline, and
 * gets polygon strokes, previews and bleed estimates from it. Width and offset each carry their
 * own unit and map unit scale, which can be set one by one or together through setOutputUnit and
 * setMapUnitScale.
 */
#ifndef VLMLINESYMBOLLAYER_H
#define VLMLINESYMBOLLAYER_H

#include "vlmsymbollayer.h"

#include <QPolygonF>

//! Abstract base class for line symbol layers, which stroke lines and polygon rings.
class VELM_CORE_EXPORT VlmLineSymbolLayer : public VlmSymbolLayer
{
  public:
    // Chooses the rings that renderPolygonStroke draws; it has no effect on a direct call to
    // renderPolyline.
    enum RenderRingFilter { AllRings = 0, ExteriorRingOnly, InteriorRingsOnly };

    // Also receives polygon rings, which arrive closed, with the first point repeated at the end.
    virtual void renderPolyline( const QPolygonF &points, VlmSymbolRenderContext &context ) = 0;
    //! Strokes the outline and the rings that the ring filter selects.
    virtual void renderPolygonStroke( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context );

    // Virtual together with width(), so a subclass can tie its width to something else. Callers
    // should use width() rather than mWidth, as estimateMaxBleed does.
    virtual void setWidth( double width ) { mWidth = width; }
    virtual double width() const { return mWidth; }
    //! The line width for DXF export: the layer's width.
    double dxfWidth( const VlmDxfExport &e, VlmSymbolRenderContext &context ) const override { Q_UNUSED( e ) Q_UNUSED( context ) return width(); }

    VlmUnitTypes::RenderUnit widthUnit() const { return mWidthUnit; }
    void setWidthUnit( VlmUnitTypes::RenderUnit unit ) { mWidthUnit = unit; }
    const VlmMapUnitScale &widthMapUnitScale() const { return mWidthMapUnitScale; }
    void setWidthMapUnitScale( const VlmMapUnitScale &scale ) { mWidthMapUnitScale = scale; }
    double offset() const { return mOffset; }
    // May be negative, which shifts to the other side. VlmLineSymbol::setWidth scales this value
    // together with the width.
    void setOffset( double offset ) { mOffset = offset; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit unit ) { mOffsetUnit = unit; }
    const VlmMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }

    RenderRingFilter ringFilter() const;
    void setRingFilter( RenderRingFilter filter );

    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    // Gives the unknown unit when width and offset differ in unit.
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;

    void drawPreviewIcon( VlmSymbolRenderContext &context, QSize size ) override;

    double estimateMaxBleed( const VlmRenderContext &context ) const override;

    //! points shifted by offset painter units to the right of their direction, joined at the corners.
    static QPolygonF offsetPolyline( const QPolygonF &points, double offset );

  protected:
    explicit VlmLineSymbolLayer( bool locked = false );
    // Protected, so that a layer is not copied through the base class, while subclasses can use it
    // to copy themselves.
    VlmLineSymbolLayer( const VlmLineSymbolLayer &other ) = default;

    // Counted in mWidthUnit, not in painter units; it is converted only when drawing or
    // estimating.
    double mWidth = 0;
    VlmUnitTypes::RenderUnit mWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mWidthMapUnitScale;
    double mOffset = 0;
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;
    RenderRingFilter mRingFilter = AllRings;
};

#endif // VLMLINESYMBOLLAYER_H
