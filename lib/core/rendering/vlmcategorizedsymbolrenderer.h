#ifndef VLMCATEGORIZEDSYMBOLRENDERER_H
#define VLMCATEGORIZEDSYMBOLRENDERER_H

#include "vlmdatadefinedsizelegend.h"
#include "vlmfeaturerenderer.h"
#include "vlmrenderercategory.h"

#include <QHash>
#include <QSet>
#include <QStringList>
#include <QVariantList>

class VlmStyle;

#include <memory>

class VlmColorRamp;
class VlmExpression;

/**
 * A renderer that evaluates a class attribute (a field name or an expression) for each feature
 * and draws the feature with the symbol of the category whose value matches. A category whose
 * value is empty (or null) draws the features whose value no other category has.
 */
class VELM_CORE_EXPORT VlmCategorizedSymbolRenderer : public VlmFeatureRenderer
{
  public:
    //! Constructor for VlmCategorizedSymbolRenderer.
    VlmCategorizedSymbolRenderer( const QString &attrName = QString(), const VlmCategoryList &categories = VlmCategoryList() );
    ~VlmCategorizedSymbolRenderer() override;

    VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbol *originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    void stopRender( VlmRenderContext &context ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    QString dump() const override;
    VlmCategorizedSymbolRenderer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props = QMap<QString, QString>() ) const override;
    VlmFeatureRenderer::Capabilities capabilities() override { return SymbolLevels | Filter; }
    QString filter( const VlmFields &fields = VlmFields() ) override;
    VlmSymbolList symbols( VlmRenderContext &context ) const override;
    bool filterNeedsGeometry() const override;
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;
    VlmLegendSymbolList legendSymbolItems() const override;
    QSet<QString> legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    bool legendSymbolItemsCheckable() const override { return true; }
    bool legendSymbolItemChecked( const QString &key ) override;
    void setLegendSymbolItem( const QString &key, VlmSymbol *symbol ) override;
    void checkLegendSymbolItem( const QString &key, bool state = true ) override;
    QString legendClassificationAttribute() const override { return classAttribute(); }

    const VlmCategoryList &categories() const { return mCategories; }
    //! Returns the index for the category with the specified value (or -1 if not found).
    int categoryIndexForValue( const QVariant &val );
    //! Returns the index of the category with the specified label (or -1 if the label was not found, or is not unique).
    int categoryIndexForLabel( const QString &val );
    bool updateCategoryValue( int catIndex, const QVariant &value );
    //! Ownership of symbol is transferred to the renderer (also when the index is refused).
    bool updateCategorySymbol( int catIndex, VlmSymbol *symbol );
    bool updateCategoryLabel( int catIndex, const QString &label );
    bool updateCategoryRenderState( int catIndex, bool render );
    void addCategory( const VlmRendererCategory &category );
    bool deleteCategory( int catIndex );
    void deleteAllCategories();
    void moveCategory( int from, int to );
    void sortByValue( Qt::SortOrder order = Qt::AscendingOrder );
    void sortByLabel( Qt::SortOrder order = Qt::AscendingOrder );

    QString classAttribute() const { return mAttrName; }
    void setClassAttribute( const QString &attr ) { mAttrName = attr; }

    static VlmFeatureRenderer *create( QDomElement &element, const VlmReadWriteContext &context );

    VlmSymbol *sourceSymbol() const { return mSourceSymbol.get(); }
    //! The renderer takes sym.
    void setSourceSymbol( VlmSymbol *sym );
    VlmColorRamp *sourceColorRamp() const { return mSourceColorRamp.get(); }
    //! The renderer takes ramp.
    void setSourceColorRamp( VlmColorRamp *ramp );
    //! Replaces the ramp (taken) and recolours every category symbol from it.
    void updateColorRamp( VlmColorRamp *ramp );
    //! Replaces every category symbol by a copy of sym keeping its colour; sym is not taken.
    void updateSymbols( VlmSymbol *sym );

    /**
     * Replaces the symbols of the categories by the symbols of \a style of the given \a type
     * whose names match the categories' values (case-insensitively unless \a caseSensitive;
     * ignoring non-alphanumeric characters with \a useTolerantMatch). The values of the
     * categories that found no symbol go into \a unmatchedCategories, the names of the style's
     * symbols of that type that matched no category into \a unmatchedSymbols; the number of
     * matched categories is returned.
     */
    int matchToSymbols( VlmStyle *style, VlmSymbol::SymbolType type, QVariantList &unmatchedCategories, QStringList &unmatchedSymbols,
                        bool caseSensitive = true, bool useTolerantMatch = false );

    //! A new categorized renderer made from renderer, or null when it cannot be converted.
    static VlmCategorizedSymbolRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );

    //! The categories of the distinct values (sorted, null last) with copies of symbol coloured from ramp.
    static VlmCategoryList createCategories( const QList<QVariant> &values, const VlmSymbol *symbol, VlmColorRamp *ramp = nullptr );

    // Used by the renderer; callable on any renderer.

    //! Rebuilds the hashtable for faster access to symbols.
    void rebuildHash();
    //! No longer used: null.
    VlmSymbol *skipRender() { return nullptr; }
    //! The symbol of value; ok (when given) tells whether a category matched, even a disabled one.
    VlmSymbol *symbolForValue( const QVariant &value, bool &foundMatchingSymbol ) const;
    VlmSymbol *symbolForValue( const QVariant &value ) const;

    //! Sets the legend of a data-defined marker size; the renderer takes \a settings (null disables it).
    void setDataDefinedSizeLegend( VlmDataDefinedSizeLegend *settings );
    //! The legend of a data-defined marker size, or null when it is disabled.
    VlmDataDefinedSizeLegend *dataDefinedSizeLegend() const;

  protected:
    QString mAttrName;
    VlmCategoryList mCategories;
    std::unique_ptr<VlmSymbol> mSourceSymbol;
    std::unique_ptr<VlmColorRamp> mSourceColorRamp;
    std::unique_ptr<VlmExpression> mExpression;
    int mAttrNum = -1;
    bool mCounting = false;
    //! Value text to symbol (null for a disabled category); the symbols belong to the categories.
    QHash<QString, VlmSymbol *> mSymbolHash;
    //! Value text to category index.
    QHash<QString, int> mIndexHash;

    std::unique_ptr<VlmDataDefinedSizeLegend> mDataDefinedSizeLegend;
  private:
    QVariant valueForFeature( const VlmFeature &feature, VlmRenderContext &context ) const;
    int categoryIndexForFeature( const VlmFeature &feature, VlmRenderContext &context ) const;
    static QString valueKey( const QVariant &value );
};

#endif // VLMCATEGORIZEDSYMBOLRENDERER_H
