#ifndef VLMDATACOLLECTIONITEM_H
#define VLMDATACOLLECTIONITEM_H

#include "vlmdataitem.h"

//! A logical collection of layers or sub-collections, e.g. a GRASS location or a database.
class VELM_CORE_EXPORT VlmDataCollectionItem : public VlmDataItem
{
    Q_OBJECT

  public:
    VlmDataCollectionItem( VlmDataItem *parent, const QString &name, const QString &path = QString() );
    ~VlmDataCollectionItem() override;

    //! Appends \a item to the children and nothing else: no parent, no connection, no signal.
    void addChild( VlmDataItem *item ) { mChildren.append( item ); }

    static QIcon iconDataCollection();
    static QIcon iconDir();

    // protected in the library interface, public for the bindings
    //! Shared open directory icon.
    static QIcon openDirIcon();
    //! Shared home directory icon.
    static QIcon homeDirIcon();
};

#endif // VLMDATACOLLECTIONITEM_H
