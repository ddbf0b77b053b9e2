#ifndef VLMSYMBOLLEVELITEM_H
#define VLMSYMBOLLEVELITEM_H

#include "velm_core.h"

class VlmSymbol;

//! A symbol and the index of one of its layers, for symbol-level drawing order.
class VELM_CORE_EXPORT VlmSymbolLevelItem
{
  public:
    VlmSymbolLevelItem( VlmSymbol *symbol, int layer ) : mSymbol( symbol ), mLayer( layer ) {}

    //! The symbol; the item does not own it.
    VlmSymbol *symbol() const { return mSymbol; }
    int layer() const { return mLayer; }

  private:
    VlmSymbol *mSymbol = nullptr;
    int mLayer = 0;
};

#endif // VLMSYMBOLLEVELITEM_H
