#ifndef VLMSYMBOLLEGENDNODE_H
#define VLMSYMBOLLEGENDNODE_H

#include "vlmlayertreemodellegendnode.h"
#include "vlmlegendsymbolitem.h"
#include "vlmtextformat.h"

#include <QSize>

#include <memory>

class VlmSymbol;
class VlmVectorLayer;

/**
 * The legend node of one legend class of a vector layer's renderer: the preview of its symbol
 * with its label, optionally a text drawn on the symbol. Checking the node switches the class
 * on or off in the renderer.
 */
class VELM_CORE_EXPORT VlmSymbolLegendNode : public VlmLayerTreeModelLegendNode
{
    Q_OBJECT

  public:
    VlmSymbolLegendNode( VlmLayerTreeLayer *nodeLayer, const VlmLegendSymbolItem &item, QObject *parent = nullptr );

    ~VlmSymbolLegendNode() override;

    Qt::ItemFlags flags() const override;
    QVariant data( int role ) const override;
    bool setData( const QVariant &value, int role ) override;
    QSizeF drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const override;
    void setEmbeddedInParent( bool embedded ) override;
    void setUserLabel( const QString &userLabel ) override { mUserLabel = userLabel; updateLabel(); }
    bool isScaleOK( double scale ) const override { return mItem.isScaleOK( scale ); }
    void invalidateMapBasedData() override;

    void setIconSize( QSize sz ) { mIconSize = sz; }
    QSize iconSize() const { return mIconSize; }
    //! The smallest icon size that shows the whole symbol.
    QSize minimumIconSize() const;
    //! As above, with a render context made in advance (not owned).
    QSize minimumIconSize( VlmRenderContext *context ) const;

    //! The node's symbol, owned by the node; null when the class has none.
    const VlmSymbol *symbol() const;
    //! Sets the symbol (the node takes it) and hands a copy to the layer's renderer.
    void setSymbol( VlmSymbol *symbol );

    void setTextOnSymbolLabel( const QString &label ) { mTextOnSymbolLabel = label; }
    QString textOnSymbolLabel() const { return mTextOnSymbolLabel; }
    //! The format of the text drawn on the symbol.
    void setTextOnSymbolTextFormat( const VlmTextFormat &format ) { mTextOnSymbolTextFormat = format; }
    VlmTextFormat textOnSymbolTextFormat() const { return mTextOnSymbolTextFormat; }

    //! Checks all the items of the node's layer.
    void checkAllItems();
    //! Unchecks all the items of the node's layer.
    void uncheckAllItems();

  public: // protected in the design
    void updateLabel();

  private:
    VlmVectorLayer *vectorLayer() const;
    void checkAll( bool state );
    QImage symbolPreview( QSize size ) const;
    //! Draws the text on the symbol centred in \a rect (painter units of the context).
    void drawTextOnSymbol( VlmRenderContext &context, const QRectF &rect ) const;

    VlmLegendSymbolItem mItem;
    //! The symbol handed to setSymbol(), kept alive with the node.
    std::unique_ptr<VlmSymbol> mGivenSymbol;
    //! The preview of the symbol at the icon size, made when first asked for.
    mutable QImage mPreview;
    QString mLabel;
    QSize mIconSize;
    QString mTextOnSymbolLabel;
    VlmTextFormat mTextOnSymbolTextFormat;
};

#endif // VLMSYMBOLLEGENDNODE_H
