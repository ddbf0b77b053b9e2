#ifndef VLMLAYOUTMODEL_H
#define VLMLAYOUTMODEL_H

#include "velm_core.h"
#include "vlmlayoutitemregistry.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QSortFilterProxyModel>

class VlmLayout;
class VlmLayoutItem;

/**
 * A model for the items attached to a layout, ordered from the top of the stack down: one
 * row per item (pages excepted) with its visibility, lock status and id. It also keeps the
 * stacking order of the layout and must be told whenever the stacking changes.
 */
class VELM_CORE_EXPORT VlmLayoutModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum Columns
    {
      Visibility = 0,
      LockStatus,
      ItemId,
    };

    //! The item of a row, under Qt::UserRole + 1 (its unique id under Qt::UserRole + 2).
    static constexpr int ItemUuidRole = Qt::UserRole + 2;

    explicit VlmLayoutModel( VlmLayout *layout, QObject *parent = nullptr );

    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &index ) const override;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QVariant data( const QModelIndex &index, int role ) const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role ) override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    Qt::DropActions supportedDropActions() const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData( const QModelIndexList &indexes ) const override;
    bool dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent ) override;
    bool removeRows( int row, int count, const QModelIndex &parent = QModelIndex() ) override;

    VlmLayoutItem *itemFromIndex( const QModelIndex &index ) const;
    QModelIndex indexForItem( VlmLayoutItem *item, int column = 0 );

    //! The items, top of the stack first.
    QList<VlmLayoutItem *> zOrderList() const { return mItemZList; }

    void addItemAtTop( VlmLayoutItem *item );
    void removeItem( VlmLayoutItem *item );
    bool reorderItemUp( VlmLayoutItem *item );
    bool reorderItemDown( VlmLayoutItem *item );
    bool reorderItemToTop( VlmLayoutItem *item );
    bool reorderItemToBottom( VlmLayoutItem *item );
    VlmLayoutItem *findItemAbove( VlmLayoutItem *item ) const;
    VlmLayoutItem *findItemBelow( VlmLayoutItem *item ) const;
    //! Reorders the items by the unique ids in \a uuids (top first); others keep their order below.
    void setZOrder( const QStringList &uuids );
    //! Rebuilds the order from the items' z-values.
    void rebuildZList();
    void clear();

    void updateItemDisplayName( VlmLayoutItem *item );
    void updateItemLockStatus( VlmLayoutItem *item );
    void updateItemVisibility( VlmLayoutItem *item );
    void updateItemSelectStatus( VlmLayoutItem *item );

  private:
    void refreshRows();

    QPointer<VlmLayout> mLayout;
    QList<VlmLayoutItem *> mItemZList;
};

//! Filters the items of a layout model by item type, minus a list of excepted items.
class VELM_CORE_EXPORT VlmLayoutProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    explicit VlmLayoutProxyModel( VlmLayout *layout, QObject *parent = nullptr );

    VlmLayoutItemRegistry::ItemType filterType() const { return mItemTypeFilter; }
    void setFilterType( VlmLayoutItemRegistry::ItemType filter );

    void setExceptedItemList( const QList<VlmLayoutItem *> &items );
    QList<VlmLayoutItem *> exceptedItemList() const { return mExceptList; }

    VlmLayoutModel *sourceLayerModel() const { return static_cast<VlmLayoutModel *>( sourceModel() ); }

    VlmLayoutItem *itemFromSourceIndex( const QModelIndex &sourceIndex ) const;

  protected:
    bool filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const override;
    bool lessThan( const QModelIndex &left, const QModelIndex &right ) const override;

  private:
    QPointer<VlmLayout> mLayout;
    VlmLayoutItemRegistry::ItemType mItemTypeFilter = VlmLayoutItemRegistry::LayoutItem;
    QList<VlmLayoutItem *> mExceptList;
};

#endif // VLMLAYOUTMODEL_H
