#ifndef VLMSTAGEDCOMMIT_H
#define VLMSTAGEDCOMMIT_H

#include "velm_core.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

/**
 * Makes the commit of a file-based data set all or nothing. A shapefile is a set of files (.shp,
 * .shx, .dbf and their companions) that a commit changes one write after another, and so is a CSV
 * file with the .csvt that types its columns (and the .prj of its geometry); a GeoJSON file
 * (and any file OGR rewrites whole) is written from its first byte to its last. A process killed,
 * or a disk that fills up, in the middle would leave a file that holds part of the edits.
 * Instead, the data set is copied into a staging folder beside it ("." + the file's name +
 * ".velm-commit"), the edits are written to the copy, and the copy then replaces the data set:
 *
 * 1. a marker listing the new files and the originals (size, modification time, content hash) is
 *    written into the staging folder;
 * 2. the originals are linked into the staging folder's "old" folder, so that they can be put back
 *    (where the file system makes no hard links, the originals of a set are renamed there);
 * 3. the old main file of a set (a shapefile's .shp) goes first, so that from here a reader finds
 *    no data set rather than a mixed one; a single file is renamed over the old one in one step. This is the commit
 *    point: until an original leaves its place, the staged set is only a candidate that the next
 *    opening removes (a marker that could not be removed makes no commit);
 * 4. the other new files replace the old ones, and old companions the new set lacks are removed;
 * 5. the new main file comes last, after which the new set is complete: the commit is done, and
 *    what fails after it (a folder's sync, the removal of the staging folder) is only a warning.
 *
 * Each new file takes the mode, group, owner and access control list of the file it replaces
 * (VlmFileReplacement). A
 * data set reached through symbolic links is staged, locked and replaced where they lead, and the
 * links stay; a set only where each of its files is a link into one set elsewhere (else the
 * links are replaced by the new files at the given names, and the set they lead to stays whole). A commit that fails before step 5 puts the originals back; where that fails too, the
 * marker is renamed "UNDO", so that the next opening puts them back rather than completing a
 * commit that answered false. A process killed before the commit point leaves the data set
 * untouched and a staging folder that recover() removes; one killed after it leaves a folder
 * from which recover() completes the replacement, but only while the files are
 * still those the commit started from: a data set another program wrote since keeps its files and
 * the staged set is moved aside (".NAME.velm-stale-TIME", the newest one only kept). One commit at
 * a time runs on a data set, across processes: each holds the lock ".NAME.velm-lock" beside it.
 */
class VELM_CORE_EXPORT VlmStagedCommit
{
  public:
    /**
     * A commit of the data set whose main file is \a path: when \a fileSet, that file with its
     * companions (a shapefile's .shp with its .shx, .dbf ...; a CSV file with its .csvt and .prj),
     * else that file alone.
     */
    VlmStagedCommit( const QString &path, bool fileSet );

    /**
     * Whether the data set \a path is a set of files that commit together: a shapefile's .shp,
     * or a CSV file (.csv, .tsv, .psv), whose .csvt must list the columns the file has. Decided by
     * the name alone, so that a commit and the recovery of an interrupted one agree.
     */
    static bool isFileSet( const QString &path );
    //! Discards a staged set that was neither installed nor discarded, and releases the lock.
    ~VlmStagedCommit();

    VlmStagedCommit( const VlmStagedCommit & ) = delete;
    VlmStagedCommit &operator=( const VlmStagedCommit & ) = delete;

    //! How long stage() waits for the commit of another process or layer to end, in milliseconds.
    static constexpr int LOCK_WAIT_MS = 5000;

    /**
     * Completes, undoes or moves aside what an interrupted commit left beside the data set \a path
     * (nothing when no commit was interrupted, or while another commit holds the lock).
     */
    static void recover( const QString &path, bool fileSet );

    /**
     * Takes the data set's lock (waiting at most LOCK_WAIT_MS) and copies the data set into the
     * staging folder; false (with \a error, the system's reason included) when it cannot.
     */
    bool stage( QString &error );
    //! The path of the staged main file, which the edits are written to.
    QString stagedPath() const;
    /**
     * The path through which GDAL writes the staged main file: every write, flush, resize and
     * close that fails there is recorded for takeWriteFailure().
     */
    QString stagedGdalPath() const;
    //! The first write to the staged copy through stagedGdalPath() that failed (and why); empty when none did.
    QString takeWriteFailure() const;
    /**
     * Replaces the data set by the staged one; false (with \a error) when it could not be done, in
     * which case the data set is as it was before.
     */
    bool install( QString &error );
    //! Removes the staged set; the data set stays as it was.
    void discard();

    /**
     * What identifies the current state of the files of the data set \a path: each file's name,
     * identity (its inode number where the file system keeps one: see
     * VlmFileReplacement::keepsInodeNumbers()), size, modification time and change time (which
     * no writer can put back). Any writer that changes a file changes it.
     */
    static QByteArray fingerprint( const QString &path, bool fileSet );

    /**
     * What identifies the content of the files of the data set \a path: each file's name and the
     * hash of its bytes (empty when a file cannot be read). A file that was only touched, or
     * copied over with the same bytes, keeps it.
     */
    static QByteArray contentPrint( const QString &path, bool fileSet );

    //! The names of the files of the shapefile set \a base (the .shp's name without extension) in \a dir.
    static QStringList setFiles( const QString &dir, const QString &base );
    //! The paths of the files of the set whose main file is \a path (see isFileSet()), the main file first.
    static QStringList setFilesOf( const QString &path );

    //! One file of a data set as the commit marker records it.
    struct Entry
    {
      QString name;
      qint64 size = -1;
      qint64 mtimeNs = 0;
      qint64 inode = 0;
      QByteArray hash; //!< of the content (originals only)
    };

  private:
    //! What recovery does with a commit that was made and not completed.
    enum class Plan
    {
      Forward, //!< completes it
      Back,    //!< puts the originals back
      Aside,   //!< moves the staged set aside (another writer changed the files)
    };

    //! The files of the data set now in \a dir.
    QStringList files( const QString &dir ) const;
    //! The names of the files in \a dir named \a base followed by a dot and one of \a extensions (in lower case).
    static QStringList filesWith( const QString &dir, const QString &base, const QStringList &extensions );
    //! The extensions (in lower case) of the files of a set whose main file is named \a mainName.
    static QStringList setExtensions( const QString &mainName );
    //! Where the file \a name of the data set really is (the end of its symbolic link, if it is one).
    QString target( const QString &name ) const;
    QString lockPath() const;
    //! The attributes that the new file \a name takes: those of its original, else the main file's.
    const struct stat *attributesFor( const QString &name ) const;
    //! The access control list that the new file \a name takes: its original's, else the main file's.
    QByteArray aclFor( const QString &name ) const;
    /**
     * Whether the files, whose identity, size or time changed since they were copied, hold the
     * bytes that were copied all the same; if so their new times are the ones recorded.
     */
    bool sameContentAsStaged();
    bool writeMarker( const QList<Entry> &added, QString &error );
    //! With the lock held: completes, undoes, moves aside or removes what is in the staging folder.
    void resolve();
    Plan plan( const QList<Entry> &added, const QList<Entry> &originals, bool undo, QString *why = nullptr ) const;
    //! Moves the staging folder aside (the newest only is kept) and logs where it is.
    void moveAside( const QString &why );

    QString mDir;
    QString mName;
    QString mBase;
    //! The folder and name of the main file where its links lead: staging, lock and leftovers live there.
    QString mHome;
    QString mHomeName;
    //! The base name of the set there (a shapefile's files may be linked under another name).
    QString mHomeBase;
    //! Whether a shapefile's files are all links into one set elsewhere, which the commit replaces.
    bool mFollowLinks = false;
    bool mFileSet = false;
    //! The extensions of the set's files (in lower case), when mFileSet.
    QStringList mExtensions;
    QString mStaging;
    int mLockFd = -1;
    QList<Entry> mOriginals;
    QHash<QString, struct stat> mOriginalStats;
    QHash<QString, QByteArray> mOriginalAcls;
    QByteArray mStagedFingerprint;
};

#endif // VLMSTAGEDCOMMIT_H
