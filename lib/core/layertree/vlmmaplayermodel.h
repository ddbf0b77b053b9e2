#ifndef VLMMAPLAYERMODEL_H
#define VLMMAPLAYERMODEL_H

#include "velm_core.h"

#include <QAbstractItemModel>
#include <QIcon>
#include <QMap>
#include <QStringList>

class VlmMapLayer;

/**
 * A flat item model of map layers for layer pickers: one row for each layer, optionally an
 * empty ("not set") row first and additional rows (items that are no layers) at the end, check
 * boxes and the reference system in the display text.
 */
class VELM_CORE_EXPORT VlmMapLayerModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum ItemDataRole
    {
      LayerIdRole = Qt::UserRole + 1,
      LayerRole,
      EmptyRole,
      AdditionalRole,
    };

    //! A model of the layers of the application's project.
    explicit VlmMapLayerModel( QObject *parent = nullptr );
    //! A model of \a layers.
    explicit VlmMapLayerModel( const QList<VlmMapLayer *> &layers, QObject *parent = nullptr );

    void setItemsCheckable( bool checkable );
    bool itemsCheckable() const { return mItemCheckable; }
    void checkAll( Qt::CheckState checkState );
    void setAllowEmptyLayer( bool allowEmpty );
    bool allowEmptyLayer() const { return mAllowEmpty; }
    void setShowCrs( bool showCrs );
    bool showCrs() const { return mShowCrs; }
    QList<VlmMapLayer *> layersChecked( Qt::CheckState checkState = Qt::Checked );
    QModelIndex indexFromLayer( VlmMapLayer *layer ) const;
    VlmMapLayer *layerFromIndex( const QModelIndex &index ) const;
    void setAdditionalItems( const QStringList &items );
    QStringList additionalItems() const { return mAdditionalItems; }

    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &child ) const override;
    using QObject::parent;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QVariant data( const QModelIndex &index, int role = Qt::DisplayRole ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role = Qt::EditRole ) override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    QHash<int, QByteArray> roleNames() const override;

    //! The icon of a layer of \a layer's kind.
    static QIcon iconForLayer( VlmMapLayer *layer );

  public: // protected slots in the design
    void removeLayers( const QStringList &layerIds );
    void addLayers( const QList<VlmMapLayer *> &layers );

  private:
    int layerRow( int row ) const { return row - ( mAllowEmpty ? 1 : 0 ); }

    QList<VlmMapLayer *> mLayers;
    QMap<QString, Qt::CheckState> mLayersChecked;
    bool mItemCheckable = false;
    bool mAllowEmpty = false;
    bool mShowCrs = false;
    QStringList mAdditionalItems;
};

#endif // VLMMAPLAYERMODEL_H
