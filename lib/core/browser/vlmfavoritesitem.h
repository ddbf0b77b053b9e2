#ifndef VLMFAVORITESITEM_H
#define VLMFAVORITESITEM_H

#include "vlmdatacollectionitem.h"

class VlmDirectoryItem;

/**
 * Contains the directories marked as favourites. The favourites are kept in the settings
 * ("browser/favourites"), not in the item: every favourites item shows the same list.
 */
class VELM_CORE_EXPORT VlmFavoritesItem : public VlmDataCollectionItem
{
    Q_OBJECT

  public:
    VlmFavoritesItem( VlmDataItem *parent, const QString &name, const QString &path = QString() );
    ~VlmFavoritesItem() override;

    QVector<VlmDataItem *> createChildren() override;

    //! Adds \a directory to the favourites; an empty \a name names it after the directory.
    void addDirectory( const QString &directory, const QString &name = QString() );
    //! Removes an existing directory from the favourites.
    void removeDirectory( VlmDirectoryItem *item );
    //! Gives the stored favourite with the \a path the new \a name.
    void renameFavorite( const QString &path, const QString &name );

    static QIcon iconFavorites();
    QVariant sortKey() const override;

  private:
    VlmDirectoryItem *createItem( const QString &directory, const QString &name );
};

#endif // VLMFAVORITESITEM_H
