#ifndef VLMPROJECTSTORAGE_H
#define VLMPROJECTSTORAGE_H

#include "velm_core.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

class QIODevice;
class VlmReadWriteContext;

/**
 * A back-end that stores projects somewhere else than in plain files. Each back-end has a
 * unique type string; every project file name that begins with that type followed by ":"
 * is read and written through it.
 */
class VELM_CORE_EXPORT VlmProjectStorage
{
  public:

    //! What a back-end reports about a stored project.
    class Metadata
    {
      public:
        //! The name of the project.
        QString name;
        //! When the project was last changed.
        QDateTime lastModified;
    };

    VlmProjectStorage() = default;
    VlmProjectStorage( const VlmProjectStorage & ) = default;
    VlmProjectStorage &operator=( const VlmProjectStorage & ) = default;
    virtual ~VlmProjectStorage() = default;

    //! The unique identifier of the storage type.
    virtual QString type() = 0;

    //! All projects for the given \a uri, in a form specific to the back-end.
    virtual QStringList listProjects( const QString &uri ) = 0;

    /**
     * Writes the project file content stored at \a uri into \a device (empty when passed),
     * then rewinds it with seek(0) so that the project can read it.
     */
    virtual bool readProject( const QString &uri, QIODevice *device, VlmReadWriteContext &context ) = 0;

    /**
     * Reads the whole project file content from \a device (positioned at its start) up to its
     * end and stores it at \a uri.
     */
    virtual bool writeProject( const QString &uri, QIODevice *device, VlmReadWriteContext &context ) = 0;

    //! Removes the project at \a uri; true on success.
    virtual bool removeProject( const QString &uri ) = 0;

    //! Moves the project at \a uri to \a uriNew; true on success. The default does nothing and returns false.
    virtual bool renameProject( const QString &uri, const QString &uriNew );

    /**
     * Fills \a metadata (for example the last-modified time) where the back-end supports it;
     * true on success. The default returns false and leaves the record untouched.
     */
    virtual bool readProjectStorageMetadata( const QString &uri, VlmProjectStorage::Metadata &metadata );

    /**
     * A human-readable name for the menus of the desktop application; an empty name means that
     * the back-end has no user interface. The default is empty.
     */
    virtual QString visibleName();

    //! Lets the user pick a project to load: the chosen URI, or empty when cancelled.
    virtual QString showLoadGui();

    //! Lets the user pick where to save a project: the chosen URI, or empty when cancelled.
    virtual QString showSaveGui();
};

#endif // VLMPROJECTSTORAGE_H
