#ifndef VLMSTAGEDOUTPUT_H
#define VLMSTAGEDOUTPUT_H

#include "velm_core.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

/**
 * The files of one export, written beside their targets and put in place only when every one
 * of them is complete.
 *
 * stage() gives, for a target file, a path of the same file name in a hidden folder beside
 * it; the writer writes there (with any side files it makes, which go along). commit() syncs
 * every staged file to disk, then renames each over its target and syncs the folders: the
 * targets hold either what they held before or the whole new output. A target reached through
 * symbolic links is replaced where they lead (a link that leads to nothing yet creates its
 * target), and each file replaced passes its mode, group, owner and access control list on to
 * the new one (VlmFileReplacement). When anything fails the
 * targets replaced so far are restored and the staged files removed; a new target that could
 * not be written is never created. Whatever is neither committed nor discarded is discarded
 * by the destructor. Library code only.
 */
class VELM_CORE_EXPORT VlmStagedOutput
{
  public:
    VlmStagedOutput() = default;
    VlmStagedOutput( const VlmStagedOutput & ) = delete;
    VlmStagedOutput &operator=( const VlmStagedOutput & ) = delete;
    ~VlmStagedOutput();

    /**
     * The path to write instead of \a target, in a staging folder beside it that is made the
     * first time the target's folder is named. Empty when the folder cannot be made (error()
     * says why).
     */
    QString stage( const QString &target );

    //! Writes \a data whole into the staged file of \a target; false (with error()) on any failure.
    bool write( const QString &target, const QByteArray &data );

    /**
     * Names a file that the commit removes unless a staged file replaces it (an old side file
     * of a data set that the new one does not have); it is restored when the commit fails.
     */
    void replaces( const QString &path );

    /**
     * Names every file of the GDAL data set \a dataset (its side files: an index, overviews,
     * auxiliary metadata) as replaced, as GDAL itself deletes them before it creates a data set
     * of that name. Nothing when there is no such data set.
     */
    void replacesFilesOf( const QString &dataset );

    /**
     * Names the target \a main as the main file of a set whose files must stay one set (a
     * shapefile's .shp, .shx, .dbf and side files): the staged and replaced files of its folder
     * whose names are its base name and a dot and one of \a extensions (compared in lower case).
     * Their links are followed only where each of them that exists is a symbolic link, each of
     * \a required among them, all into one folder under one base name; the side files of that
     * name there that the new set does not have are then removed from there too. Otherwise the
     * links are replaced at the given names by the new files, and what they lead to stays as it
     * is (another data set's files).
     */
    void keepsTogether( const QString &main, const QStringList &extensions, const QStringList &required );

    //! Puts every staged file in place; false, with the targets as before, when anything fails.
    bool commit();

    //! Removes every staged file; the targets are left as they are.
    void discard();

    //! The reason of the last failure, with the file and the system's own message.
    QString error() const { return mError; }
    //! The file the last failure was on.
    QString failedFile() const { return mFailedFile; }

  private:
    struct Folder
    {
      QString target;  //!< the folder of the targets
      QString staging; //!< the hidden folder beside them
    };
    struct Move
    {
      QString from;
      QString to;
      QString backup; //!< where the file replaced was kept, empty when the target was new
      bool besideTarget = false; //!< kept beside the target rather than in a staging folder
      bool done = false;
      bool placed = false; //!< where its links lead (or not) is settled by the set it belongs to
      bool hasOriginal = false;
      struct stat original; //!< of the file replaced, when hasOriginal
      QByteArray acl; //!< the access control list of the file replaced
    };

    bool fail( const QString &what, const QString &path, int error );
    void rollBack( QList<Move> &moves );
    void removeStaging();

    struct Set
    {
      QString main;
      QStringList extensions;
      QStringList required;
    };
    //! Settles where the files of \a set go (followed links or the given names) in \a moves.
    void placeSet( const Set &set, QList<Move> &moves );

    QList<Folder> mFolders;
    QList<Set> mSets;
    QStringList mReplaced;
    QString mError;
    QString mFailedFile;
};

#endif // VLMSTAGEDOUTPUT_H
