#ifndef VLMCPTCITYBROWSERMODEL_H
#define VLMCPTCITYBROWSERMODEL_H

#include "velm_core.h"

#include <QAbstractItemModel>
#include <QSize>
#include <QStack>
#include <QVector>

class VlmCptCityArchive;
class VlmCptCityDataItem;

/**
 * An item model over a cpt-city archive in one of three views: its authors' directories, its
 * selections, or one flat list of all its ramps. The tree's items belong to the archive
 * (the list view's item to the model); children are created when a view fetches them.
 */
class VELM_CORE_EXPORT VlmCptCityBrowserModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum ViewType
    {
      Authors = 0,
      Selections = 1,
      List = 2,
    };

    //! The model of \a archive (which must outlive it) in the view \a Type.
    VlmCptCityBrowserModel( QObject *parent = nullptr, VlmCptCityArchive *archive = nullptr, ViewType Type = Authors );
    ~VlmCptCityBrowserModel() override;

    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    QVariant data( const QModelIndex &index, int role = Qt::DisplayRole ) const override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex findItem( VlmCptCityDataItem *item, VlmCptCityDataItem *parent = nullptr ) const;
    QModelIndex parent( const QModelIndex &index ) const override;
    bool hasChildren( const QModelIndex &parent = QModelIndex() ) const override;
    bool canFetchMore( const QModelIndex &parent ) const override;
    void fetchMore( const QModelIndex &parent ) override;

    //! Drops the tree and builds it anew.
    void reload();
    //! The item behind \a idx, or null.
    VlmCptCityDataItem *dataItem( const QModelIndex &idx ) const;
    //! The index of the item at archive path \a path (its children fetched on the way), or an invalid one.
    QModelIndex findPath( const QString &path );
    void refresh( const QString &path );
    void refresh( const QModelIndex &index = QModelIndex() );
    void connectItem( VlmCptCityDataItem *item );

  public slots:
    void beginInsertItems( VlmCptCityDataItem *parent, int first, int last );
    void endInsertItems();
    void beginRemoveItems( VlmCptCityDataItem *parent, int first, int last );
    void endRemoveItems();

  protected:
    void addRootItems();
    void removeRootItems();

  private:
    void rootItemDestroyed( VlmCptCityDataItem *item );

  private:
    QVector<VlmCptCityDataItem *> mRootItems;
    VlmCptCityDataItem *mOwnedRoot = nullptr;
    VlmCptCityArchive *mArchive = nullptr;
    ViewType mViewType = Authors;
    QSize mIconSize { 100, 15 };
    QStack<bool> mInsertStack;
    QStack<bool> mRemoveStack;
};

#endif // VLMCPTCITYBROWSERMODEL_H
