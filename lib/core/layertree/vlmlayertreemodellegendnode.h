#ifndef VLMLAYERTREEMODELLEGENDNODE_H
#define VLMLAYERTREEMODELLEGENDNODE_H

#include "velm_core.h"
#include "vlmlayertreelayer.h"

#include <QIcon>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QVariant>

class QPainter;
class VlmLayerTreeModel;
class VlmLegendSettings;
class VlmRenderContext;

/**
 * One entry of a layer's legend (a symbol with its label, an image, a colour, a text), made by
 * the layer's legend for a layer node of a layer tree. A layer tree model shows the entries below
 * their layer and owns them; the legend renderer asks them to draw themselves.
 */
class VELM_CORE_EXPORT VlmLayerTreeModelLegendNode : public QObject
{
    Q_OBJECT

  public:
    //! Item-data roles that legend nodes answer.
    enum LegendNodeRoles
    {
      RuleKeyRole = Qt::UserRole,
      ParentRuleKeyRole,
    };

    //! Where and with what one drawing step draws.
    struct ItemContext
    {
      //! The painter, scaled to millimetres; not owned.
      QPainter *painter = nullptr;
      //! The top-left corner of the item.
      QPointF point;
      //! Offset of the label from the left of the item.
      double labelXOffset = 0.0;
    };

    //! The sizes that one drawing step drew.
    struct ItemMetrics
    {
      QSizeF symbolSize;
      QSizeF labelSize;
    };

    ~VlmLayerTreeModelLegendNode() override;

    //! The layer node the legend node belongs to.
    VlmLayerTreeLayer *layerNode() const { return mLayerNode.data(); }
    //! The model that owns the node; null when no model owns it.
    VlmLayerTreeModel *model() const;

    virtual Qt::ItemFlags flags() const;
    virtual QVariant data( int role ) const = 0;
    virtual bool setData( const QVariant &value, int role );

    virtual bool isEmbeddedInParent() const { return mEmbeddedInParent; }
    virtual void setEmbeddedInParent( bool embedded ) { mEmbeddedInParent = embedded; }

    virtual QString userLabel() const { return mUserLabel; }
    virtual void setUserLabel( const QString &userLabel ) { mUserLabel = userLabel; }

    virtual bool isScaleOK( double scale ) const { Q_UNUSED( scale ) return true; }

    //! Called when the map view of the model changed; the default does nothing.
    virtual void invalidateMapBasedData() {}

    //! Draws the item (symbol, then label); with a null \a ctx, or one without a painter, it only measures.
    virtual ItemMetrics draw( const VlmLegendSettings &settings, ItemContext *ctx );
    //! Draws the symbol on the left side of the item; returns its real size.
    virtual QSizeF drawSymbol( const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const;
    //! Draws the label on the right of a symbol of \a symbolSize; returns the size of the label.
    virtual QSizeF drawSymbolText( const VlmLegendSettings &settings, ItemContext *ctx, QSizeF symbolSize ) const;

  signals:
    //! Emitted when the node's data changed.
    void dataChanged();

  protected:
    explicit VlmLayerTreeModelLegendNode( VlmLayerTreeLayer *nodeL, QObject *parent = nullptr );

  public: // protected in the design; public so that bindings reach it on every node
    //! A render context for the model's map view data (a new object); null when those are not valid.
    VlmRenderContext *createTemporaryRenderContext() const;

  protected:
    //! \a image as item data for the decoration role: a pixmap, or the image itself without an
    //! application of the GUI kind (pixmaps need one).
    static QVariant decoration( const QImage &image );
    //! Draws \a icon into the symbol area of the item and returns the size of that area.
    QSizeF drawIcon( const QIcon &icon, const VlmLegendSettings &settings, ItemContext *ctx, double itemHeight ) const;

    QPointer<VlmLayerTreeLayer> mLayerNode;
    bool mEmbeddedInParent = false;
    QString mUserLabel;
};

#endif // VLMLAYERTREEMODELLEGENDNODE_H
