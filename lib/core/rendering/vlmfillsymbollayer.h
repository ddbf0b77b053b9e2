#ifndef VLMFILLSYMBOLLAYER_H
#define VLMFILLSYMBOLLAYER_H

#include "vlmsymbollayer.h"

#include <QPolygonF>

class QPainter;

//! Abstract base class for fill symbol layers, which fill polygons.
class VELM_CORE_EXPORT VlmFillSymbolLayer : public VlmSymbolLayer
{
  public:
    virtual void renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) = 0;

    void drawPreviewIcon( VlmSymbolRenderContext &context, QSize size ) override;

    double angle() const { return mAngle; }
    void setAngle( double angle ) { mAngle = angle; }

    // Protected member of the library's interface, declared public for the bindings.
    //! Default method to render polygon: fills the outline less the rings with the painter's brush and pen.
    void _renderPolygon( QPainter *p, const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context );

  protected:
    explicit VlmFillSymbolLayer( bool locked = false );
    VlmFillSymbolLayer( const VlmFillSymbolLayer &other ) = default;

    double mAngle = 0.0;
};

#endif // VLMFILLSYMBOLLAYER_H
