#ifndef VLMLEGENDSYMBOLITEM_H
#define VLMLEGENDSYMBOLITEM_H

#include "velm_core.h"

#include <QList>
#include <QString>

class VlmSymbol;

/**
 * One legend entry of a renderer: a symbol (a copy owned by the item, or none), its label, the
 * key that identifies the entry to the renderer, whether it can be checked, the scale range in
 * which it shows and its nesting level and parent key (rule-based renderers).
 */
class VELM_CORE_EXPORT VlmLegendSymbolItem
{
  public:
    VlmLegendSymbolItem() = default;
    //! The item keeps a copy of symbol.
    VlmLegendSymbolItem( VlmSymbol *symbol, const QString &label, const QString &ruleKey, bool checkable = false,
                         int scaleMinDenom = -1, int scaleMaxDenom = -1, int level = 0, const QString &parentRuleKey = QString() );
    ~VlmLegendSymbolItem();
    VlmLegendSymbolItem( const VlmLegendSymbolItem &other );
    VlmLegendSymbolItem &operator=( const VlmLegendSymbolItem &other );

    //! The item's own symbol or null.
    VlmSymbol *symbol() const { return mSymbol; }
    //! Replaces the symbol by a copy of symbol.
    void setSymbol( VlmSymbol *symbol );
    QString label() const { return mLabel; }
    void setLabel( const QString &label ) { mLabel = label; }
    QString ruleKey() const { return mKey; }
    bool isCheckable() const { return mCheckable; }
    int scaleMinDenom() const { return mScaleMinDenom; }
    int scaleMaxDenom() const { return mScaleMaxDenom; }
    //! Whether the item shows at scale (a denominator); scale <= 0 shows every item.
    bool isScaleOK( double scale ) const;
    int level() const { return mLevel; }
    void setLevel( int level ) { mLevel = level; }
    QString parentRuleKey() const { return mParentKey; }
    void setParentRuleKey( const QString &key ) { mParentKey = key; }

  private:
    VlmSymbol *mSymbol = nullptr;
    QString mLabel;
    QString mKey;
    bool mCheckable = false;
    int mScaleMinDenom = -1;
    int mScaleMaxDenom = -1;
    int mLevel = 0;
    QString mParentKey;
};

typedef QList<VlmLegendSymbolItem> VlmLegendSymbolList;

#endif // VLMLEGENDSYMBOLITEM_H
