#ifndef VLMLEGENDSYMBOLITEM_H
#define VLMLEGENDSYMBOLITEM_H

#include "velm_core.h"

#include <QList>
#include <QString>

class VlmDataDefinedSizeLegend;
class VlmSymbol;

/**
 * One legend entry of a renderer: a symbol (a copy owned by the item, or none), its label, the
 * key that identifies the entry to the renderer, whether it can be checked, the scale range in
 * which it shows and its nesting level and parent key (rule-based renderers). An item may carry
 * the settings of a data-defined size legend: a legend shows such an item as a size legend
 * node rather than as a symbol node.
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

    /**
     * The symbol given to the constructor, as an identifier of the entry within the renderer
     * that made it; it belongs to the renderer and is valid only while that symbol exists.
     */
    VlmSymbol *legacyRuleKey() const { return mOriginalSymbolPointer; }

    //! The settings of a data-defined size legend (owned by the item), or null.
    VlmDataDefinedSizeLegend *dataDefinedSizeLegendSettings() const;
    //! Sets the size legend settings; the item takes \a settings (null removes them).
    void setDataDefinedSizeLegendSettings( VlmDataDefinedSizeLegend *settings );

  private:
    VlmSymbol *mSymbol = nullptr;
    QString mLabel;
    QString mKey;
    bool mCheckable = false;
    VlmSymbol *mOriginalSymbolPointer = nullptr;
    VlmDataDefinedSizeLegend *mDataDefinedSizeLegendSettings = nullptr;
    int mScaleMinDenom = -1;
    int mScaleMaxDenom = -1;
    int mLevel = 0;
    QString mParentKey;
};

typedef QList<VlmLegendSymbolItem> VlmLegendSymbolList;

#endif // VLMLEGENDSYMBOLITEM_H
