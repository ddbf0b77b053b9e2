#ifndef VLMFILLSYMBOL_H
#define VLMFILLSYMBOL_H

#include "vlmsymbol.h"

class VlmFeature;

//! A symbol that fills polygons.
class VELM_CORE_EXPORT VlmFillSymbol : public VlmSymbol
{
  public:
    explicit VlmFillSymbol( const QList<VlmSymbolLayer *> &layers = QList<VlmSymbolLayer *>() );

    //! A new symbol with one simple fill layer made from properties.
    static VlmFillSymbol *createSimple( const QMap<QString, QString> &properties );

    void setAngle( double angle );

    void renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, const VlmFeature *f, VlmRenderContext &context, int layer = -1, bool selected = false );

    VlmFillSymbol *clone() const override;
};

#endif // VLMFILLSYMBOL_H
