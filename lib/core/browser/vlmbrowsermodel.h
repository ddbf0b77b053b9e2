#ifndef VLMBROWSERMODEL_H
#define VLMBROWSERMODEL_H

#include "velm_core.h"
#include "vlmdataitem.h"

#include <QAbstractItemModel>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>

class VlmDirectoryItem;
class VlmFavoritesItem;

/**
 * A model for showing available data sources and other items in a structured tree.
 *
 * The model's root items are, in this order, the project home (when the project has a home
 * path), the favourite directories, the user's home directory, one directory item for each
 * drive of the file system and the root items that the registered data item providers create.
 * The children of an item are created when a view asks for them (fetchMore()), in the
 * background unless the item is fast; the model follows the items' signals to tell the views
 * of inserted and removed rows and of changed states.
 */
class VELM_CORE_EXPORT VlmBrowserModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    //! Custom data roles of the model.
    enum ItemDataRole
    {
      PathRole = Qt::UserRole,       //!< the item's path
      CommentRole = Qt::UserRole + 1, //!< the item's comment (the comments of a layer item)
      SortRole,                       //!< the key the items are sorted by
    };
    Q_ENUM( ItemDataRole )

    /**
     * Constructor for VlmBrowserModel. The model is populated only when initialize() is
     * called.
     */
    explicit VlmBrowserModel( QObject *parent = nullptr );
    ~VlmBrowserModel() override;

    Qt::ItemFlags flags( const QModelIndex &index ) const override;
    QVariant data( const QModelIndex &index, int role = Qt::DisplayRole ) const override;
    bool setData( const QModelIndex &index, const QVariant &value, int role = Qt::EditRole ) override;
    QVariant headerData( int section, Qt::Orientation orientation, int role = Qt::DisplayRole ) const override;
    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex index( int row, int column, const QModelIndex &parent = QModelIndex() ) const override;
    QModelIndex parent( const QModelIndex &index ) const override;
    using QObject::parent;
    QStringList mimeTypes() const override;
    QMimeData *mimeData( const QModelIndexList &indexes ) const override;
    bool dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent ) override;
    bool hasChildren( const QModelIndex &parent = QModelIndex() ) const override;
    bool canFetchMore( const QModelIndex &parent ) const override;
    void fetchMore( const QModelIndex &parent ) override;

    //! The item at \a idx, or null.
    VlmDataItem *dataItem( const QModelIndex &idx ) const;

    //! The index of \a item, searched among the children of \a parent, or in the whole model without a parent.
    QModelIndex findItem( VlmDataItem *item, VlmDataItem *parent = nullptr ) const;

    /**
     * The index of the item with the given path, among the items fetched so far. With
     * Qt::MatchStartsWith the item whose path is the longest leading part of \a path is
     * found, to come as close and deep as possible to an item that was deleted.
     */
    QModelIndex findPath( const QString &path, Qt::MatchFlag matchFlag = Qt::MatchExactly );

    //! Deprecated: items are connected when they are added; does nothing.
    void connectItem( VlmDataItem *item );

    //! Whether initialize() has populated the model.
    bool initialized() const { return mInitialized; }

  signals:
    //! Connections changed in the browser, forwarded to the widget and used to notify the provider dialogs of a changed connection.
    void connectionsChanged();
    //! Emitted when the fetch of an item's children has finished; \a oldState is the item's state before.
    void stateChanged( const QModelIndex &index, VlmDataItem::State oldState );

  public slots:
    //! Reloads the whole model.
    void reload();
    //! Refreshes the item with the given path.
    void refresh( const QString &path );
    //! Refreshes the children of the item at \a index; of the root items without an index.
    void refresh( const QModelIndex &index = QModelIndex() );

    void beginInsertItems( VlmDataItem *parent, int first, int last );
    void endInsertItems();
    void beginRemoveItems( VlmDataItem *parent, int first, int last );
    void endRemoveItems();
    void itemDataChanged( VlmDataItem *item );
    void itemStateChanged( VlmDataItem *item, VlmDataItem::State oldState );

    //! Adds a favourite directory, named \a name, or after the directory without a name.
    void addFavoriteDirectory( const QString &directory, const QString &name = QString() );
    //! Removes the favourite directory at \a index.
    void removeFavorite( const QModelIndex &index );
    //! Brings the project home item up to date with the project's home path.
    void updateProjectHome();
    //! Hides the item's path in the browser and removes the item.
    void hidePath( VlmDataItem *item );
    //! Removes the items of removed drives and adds those of new drives.
    void refreshDrives();
    //! Populates the model; to be called once the data item provider registry is populated.
    void initialize();

  protected:
    //! Populates the model with its root items.
    void addRootItems();
    //! Removes the root items.
    void removeRootItems();

  private:
    void setupItemConnections( VlmDataItem *item );
    //! Adds a root item at \a row, telling the views unless the model is being reset.
    void insertRootItem( int row, VlmDataItem *item );
    //! Takes a root item out of the model and deletes it.
    void deleteRootItem( VlmDataItem *item );
    QModelIndex findItemIn( const QVector<VlmDataItem *> &items, VlmDataItem *item, const QModelIndex &parent ) const;

    QVector<VlmDataItem *> mRootItems;
    VlmFavoritesItem *mFavorites = nullptr;
    VlmDirectoryItem *mProjectHome = nullptr;
    QMap<QString, VlmDirectoryItem *> mDriveItems;
    //! For each begin of an insertion or removal, whether it was passed on to the views.
    QVector<bool> mPendingInsert;
    QVector<bool> mPendingRemove;
    bool mInitialized = false;
    bool mResetting = false;
};

#endif // VLMBROWSERMODEL_H
