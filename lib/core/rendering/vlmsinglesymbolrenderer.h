#ifndef VLMSINGLESYMBOLRENDERER_H
#define VLMSINGLESYMBOLRENDERER_H

#include "vlmdatadefinedsizelegend.h"
#include "vlmfeaturerenderer.h"

#include <memory>

//! A renderer that draws every feature with one and the same symbol.
class VELM_CORE_EXPORT VlmSingleSymbolRenderer : public VlmFeatureRenderer
{
  public:
    //! The renderer takes symbol (which may be null).
    explicit VlmSingleSymbolRenderer( VlmSymbol *symbol );
    ~VlmSingleSymbolRenderer() override;

    VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbol *originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    void stopRender( VlmRenderContext &context ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;

    //! The renderer's symbol or null.
    VlmSymbol *symbol() const { return mSymbol; }
    //! Replaces the symbol; the renderer takes s.
    void setSymbol( VlmSymbol *s );

    QString dump() const override;
    VlmSingleSymbolRenderer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props = QMap<QString, QString>() ) const override;
    static VlmFeatureRenderer *createFromSld( QDomElement &element, VlmWkbTypes::GeometryType geomType );
    VlmFeatureRenderer::Capabilities capabilities() override { return SymbolLevels; }
    VlmSymbolList symbols( VlmRenderContext &context ) const override;
    static VlmFeatureRenderer *create( QDomElement &element, const VlmReadWriteContext &context );
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;
    VlmLegendSymbolList legendSymbolItems() const override;
    QSet<QString> legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    void setLegendSymbolItem( const QString &key, VlmSymbol *symbol ) override;

    //! Sets the legend of a data-defined marker size; the renderer takes \a settings (null disables it).
    void setDataDefinedSizeLegend( VlmDataDefinedSizeLegend *settings );
    //! The legend of a data-defined marker size, or null when it is disabled.
    VlmDataDefinedSizeLegend *dataDefinedSizeLegend() const;

    //! A new single-symbol renderer made from renderer, or null when it cannot be converted.
    static VlmSingleSymbolRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );


  protected:
    VlmSymbol *mSymbol = nullptr;
    std::unique_ptr<VlmDataDefinedSizeLegend> mDataDefinedSizeLegend;
};

#endif // VLMSINGLESYMBOLRENDERER_H
