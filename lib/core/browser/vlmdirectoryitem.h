#ifndef VLMDIRECTORYITEM_H
#define VLMDIRECTORYITEM_H

#include "vlmdatacollectionitem.h"

#include <QDateTime>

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
    QString mDirPath;
    QDateTime mLastScan;
};

#endif // VLMDIRECTORYITEM_H
