#ifndef VLMZIPITEM_H
#define VLMZIPITEM_H

#include "vlmdatacollectionitem.h"

#include <QStringList>

//! A zip file: contains layers, reached through GDAL's virtual file systems.
class VELM_CORE_EXPORT VlmZipItem : public VlmDataCollectionItem
{
    Q_OBJECT

  public:
    VlmZipItem( VlmDataItem *parent, const QString &name, const QString &path );
    VlmZipItem( VlmDataItem *parent, const QString &name, const QString &filePath, const QString &path );
    ~VlmZipItem() override;

    QVector<VlmDataItem *> createChildren() override;
    //! The files in the archive (folders left out).
    QStringList getZipFileList();

    //! The keys of the providers whose layers are shown inside archives ("ogr", "gdal").
    static QStringList sProviderNames;
    //! A copy of sProviderNames, read under the lock that populations on worker threads take.
    static QStringList providerNames();
    //! Sets sProviderNames under that lock.
    static void setProviderNames( const QStringList &names );

    static QString vsiPrefix( const QString &uri );

    //! A zip item for the archive at \a path, or null when it is no archive.
    static VlmDataItem *itemFromPath( VlmDataItem *parent, const QString &path, const QString &name );
    //! A zip item for the archive at \a filePath with the tree path \a path, or null.
    static VlmDataItem *itemFromPath( VlmDataItem *parent, const QString &filePath, const QString &name, const QString &path );

    static QIcon iconZip();
    QIcon icon() override { return iconZip(); }

  protected:
    QString mFilePath;
    QString mVsiPrefix;
    QStringList mZipFileList;

  private:
    //! Why the archive cannot be read (libzip's message); empty when it can.
    QString unreadableReason() const;
};

#endif // VLMZIPITEM_H
