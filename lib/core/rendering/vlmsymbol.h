#ifndef VLMSYMBOL_H
#define VLMSYMBOL_H

#include "velm_core.h"

#include <QColor>

/**
 * The abstract base of marker, line and fill symbols.
 */
class VELM_CORE_EXPORT VlmSymbol
{
  public:
    virtual ~VlmSymbol() = default;

    //! The colour of the symbol.
    QColor color() const { return mColor; }
    void setColor( const QColor &color ) { mColor = color; }

  protected:
    VlmSymbol() = default;
    VlmSymbol( const VlmSymbol & ) = default;

  private:
    QColor mColor = QColor( 0, 0, 0 );
};

#endif // VLMSYMBOL_H
