#ifndef VLMDEFAULTVECTORLAYERLEGEND_H
#define VLMDEFAULTVECTORLAYERLEGEND_H

#include "vlmmaplayerlegend.h"
#include "vlmtextformat.h"

#include <QHash>
#include <QPointer>

class VlmVectorLayer;

/**
 * The default legend of vector layers: one node for each legend class of the layer's renderer.
 * The classes' symbols may carry a text drawn on top of them (the text-on-symbol settings).
 */
class VELM_CORE_EXPORT VlmDefaultVectorLayerLegend : public VlmMapLayerLegend
{
    Q_OBJECT

  public:
    explicit VlmDefaultVectorLayerLegend( VlmVectorLayer *vl );

    //! Whether legend symbols may have extra text drawn on top of them.
    bool textOnSymbolEnabled() const { return mTextOnSymbolEnabled; }
    void setTextOnSymbolEnabled( bool enabled ) { mTextOnSymbolEnabled = enabled; }

    //! The texts drawn on the symbols, keyed by the rule keys of the legend classes.
    QHash<QString, QString> textOnSymbolContent() const { return mTextOnSymbolContent; }
    void setTextOnSymbolContent( const QHash<QString, QString> &content ) { mTextOnSymbolContent = content; }

    //! The format of the texts drawn on the symbols.
    VlmTextFormat textOnSymbolTextFormat() const { return mTextOnSymbolTextFormat; }
    void setTextOnSymbolTextFormat( const VlmTextFormat &format ) { mTextOnSymbolTextFormat = format; }

    QList<VlmLayerTreeModelLegendNode *> createLayerTreeModelLegendNodes( VlmLayerTreeLayer *nodeLayer ) override;
    void readXml( const QDomElement &elem, const VlmReadWriteContext &context ) override;
    QDomElement writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const override;

  private:
    QPointer<VlmVectorLayer> mLayer;
    bool mTextOnSymbolEnabled = false;
    QHash<QString, QString> mTextOnSymbolContent;
    VlmTextFormat mTextOnSymbolTextFormat;
};

#endif // VLMDEFAULTVECTORLAYERLEGEND_H
