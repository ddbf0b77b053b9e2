#ifndef VLMDIRECTORYITEM_H
#define VLMDIRECTORYITEM_H

#include "vlmdatacollectionitem.h"

#include <QDateTime>
#include <QMutex>

#include <memory>

//! A directory: contains subdirectories and layers.
class VELM_CORE_EXPORT VlmDirectoryItem : public VlmDataCollectionItem
{
    Q_OBJECT

  public:
    enum Column
    {
      Name,
      Size,
      Date,
      Permissions,
      Owner,
      Group,
      Type,
    };

    VlmDirectoryItem( VlmDataItem *parent, const QString &name, const QString &path );

    /**
     * \a name is the directory name, \a dirPath the path of the directory in the file system
     * and \a path the item's path in the tree, \a dirPath itself or with a prefix such as
     * "favorites:".
     */
    VlmDirectoryItem( VlmDataItem *parent, const QString &name, const QString &dirPath, const QString &path );
    ~VlmDirectoryItem() override;

    void setState( VlmDataItem::State state ) override;
    QVector<VlmDataItem *> createChildren() override;
    QString dirPath() const { return mDirPath; }
    bool equal( const VlmDataItem *other ) override;
    QIcon icon() override;
    QWidget *paramWidget() override;
    QList<QAction *> actions( QWidget *parent ) override;

    //! Whether \a path is hidden from the browser model (the settings' "browser/hiddenPaths").
    static bool hiddenPath( const QString &path );

    //! Sets the function that creates the parameter widget of directory items.
    static void setParamWidgetFactory( std::function<QWidget *( VlmDirectoryItem * )> factory );

  public slots:
    void childrenCreated() override;
    void directoryChanged();

  public:
    // protected in the library interface, public for the bindings
    void init();

  private:
    //! A real folder (links resolved) and the real folder the walk came from to reach it.
    struct RealFolder
    {
      QString path;
      std::shared_ptr<const RealFolder> up;
    };

    /**
     * The real folders that the walk went through to reach this one, this one first: resolved
     * once per item, from its parent's when the parent made it, else from its own path.
     */
    std::shared_ptr<const RealFolder> realFolders() const;

    QString mDirPath;
    QDateTime mLastScan;
    mutable QMutex mRealFoldersMutex;
    mutable std::shared_ptr<const RealFolder> mRealFolders;
};

#endif // VLMDIRECTORYITEM_H
