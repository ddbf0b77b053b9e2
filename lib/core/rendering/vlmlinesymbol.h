#ifndef VLMLINESYMBOL_H
#define VLMLINESYMBOL_H

#include "vlmsymbol.h"
#include "vlmproperty.h"

class VlmFeature;

//! A symbol that draws lines.
class VELM_CORE_EXPORT VlmLineSymbol : public VlmSymbol
{
  public:
    explicit VlmLineSymbol( const QList<VlmSymbolLayer *> &layers = QList<VlmSymbolLayer *>() );

    //! A new symbol with one simple line layer made from properties.
    static VlmLineSymbol *createSimple( const QMap<QString, QString> &properties );

    double width() const;
    void setWidth( double width );
    VlmProperty dataDefinedWidth() const;
    void setDataDefinedWidth( const VlmProperty &property );

    void renderPolyline( const QPolygonF &points, const VlmFeature *f, VlmRenderContext &context, int layer = -1, bool selected = false );

    VlmLineSymbol *clone() const override;
};

#endif // VLMLINESYMBOL_H
