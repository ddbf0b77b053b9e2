#ifndef VLMDATAITEMPROVIDER_H
#define VLMDATAITEMPROVIDER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QString>
#include <QVector>

class VlmDataItem;

/**
 * Creates browser items for paths. createDataItem() is called only when capabilities()
 * returns a non-zero value, on two occasions: to create root items (the path is empty and the
 * parent item is null), and to create items in the directory structure, for which
 * capabilities() must include File or Dir of VlmDataProvider::DataCapability; the path is
 * then the file or directory being inspected and the parent item a directory item.
 * Providers may be called from the worker threads that populate directories.
 */
class VELM_CORE_EXPORT VlmDataItemProvider : public VlmDeletionNotice
{
  public:
    VlmDataItemProvider() = default;
    VlmDataItemProvider( const VlmDataItemProvider & ) = default;
    virtual ~VlmDataItemProvider() = default;

    //! Human-readable name of the provider.
    virtual QString name() = 0;
    //! A combination of VlmDataProvider::DataCapability flags.
    virtual int capabilities() = 0;
    //! Creates a new item for \a path. Caller takes responsibility of deleting created items.
    virtual VlmDataItem *createDataItem( const QString &path, VlmDataItem *parentItem ) = 0;
    //! Creates several items for \a path; none by default.
    virtual QVector<VlmDataItem *> createDataItems( const QString &path, VlmDataItem *parentItem );
    //! True when the provider populates the directory at \a path itself.
    virtual bool handlesDirectoryPath( const QString &path );

  private:
    VlmDataItemProvider &operator=( const VlmDataItemProvider & ) = delete;
};

#endif // VLMDATAITEMPROVIDER_H
