#ifndef VLMARCHIVE_H
#define VLMARCHIVE_H

#include "velm_core.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

/**
 * A set of files that is packed into, or unpacked from, a zip file, with a private
 * temporary folder that the unpacked files live in. The folder and everything in it are
 * removed when the archive is cleared or destroyed.
 */
class VELM_CORE_EXPORT VlmArchive
{
  public:

    //! Constructor
    VlmArchive();

    /**
     * Copy constructor: the copy has a temporary folder of its own, with copies of the
     * files that live in the temporary folder of \a other.
     */
    VlmArchive( const VlmArchive &other );

    VlmArchive &operator=( const VlmArchive &other );

    virtual ~VlmArchive();

    //! Zips the content of the archive into \a zipFilename (replacing it); false when something goes wrong.
    bool zip( const QString &zipFilename );

    /**
     * Clears the current content of the archive and unpacks \a zipFilename into the temporary
     * folder; true on success.
     */
    virtual bool unzip( const QString &zipFilename );

    //! Clears the content of the archive and creates a new temporary folder.
    void clear();

    //! Adds a file, which becomes part of the zip file written by zip().
    void addFile( const QString &filename );

    /**
     * Removes the file from the archive and from the file system; true when it was removed
     * from the file system. Only a file of the archive is removed.
     */
    bool removeFile( const QString &filename );

    //! The files of the archive.
    QStringList files() const;

    //! The current temporary folder.
    QString dir() const;

  private:
    QStringList mFiles;
    std::unique_ptr<QTemporaryDir> mDir;

    void copyFrom( const VlmArchive &other );
};

#endif // VLMARCHIVE_H
