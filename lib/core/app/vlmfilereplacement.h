#ifndef VLMFILEREPLACEMENT_H
#define VLMFILEREPLACEMENT_H

#include "velm_core.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>

/**
 * The steps that replace files on disk with new ones written beside them, and what differs
 * between the file systems that users keep their data on. A staged commit of a data set and the
 * staged files of an export both replace files through it:
 *
 * - keep(): the file about to be replaced is kept under a second name until the new one is in
 *   place (a hard link, or, where the file system has none, as on FAT, exFAT or SMB, the file
 *   itself renamed aside), so that it can be put back;
 * - place(): a new file is renamed over its target (or, across file systems, copied beside it
 *   first), after it has taken the mode, group and (where the process may) owner of the file it
 *   replaces;
 * - resolved(): a target reached through symbolic links is replaced where the links lead, and the
 *   links stay as they are;
 * - sync(): a file or a folder written to the disk;
 * - lock()/unlock(): one holder at a time, through flock() where the file system has it and an
 *   exclusively created lock file naming its process where it has not (NFS without a lock manager,
 *   some FUSE file systems); such a file left by a process of this host that is gone is taken
 *   over by one process alone.
 *
 * Library code only.
 */
class VELM_CORE_EXPORT VlmFileReplacement
{
  public:
    //! The path's bytes as the system takes them.
    static QByteArray native( const QString &path );
    //! The system's message for \a error.
    static QString systemError( int error );
    //! Whether something (a file, a folder, a link, even a broken one) is named \a path.
    static bool exists( const QString &path );
    //! Writes all of \a data to \a fd, again where a write is cut short; false with errno set.
    static bool writeAll( int fd, const QByteArray &data );

    /**
     * Where the file \a path really is: the end of its chain of symbolic links (even when that
     * end does not exist yet), else \a path itself.
     */
    static QString resolved( const QString &path );

    //! Whether a hard link failed with \a error because the file system makes none.
    static bool linksUnsupported( int error );

    /**
     * Whether the file system that holds \a path keeps a file's inode number for as long as the
     * file exists, so that the number tells one file from another over time. FAT and exFAT have
     * no inode numbers: their drivers, and FUSE file systems that number their files themselves
     * (an exFAT stick's among them), give a file a number while the kernel keeps it in its cache,
     * and a new one once the kernel dropped it there, which it does at any moment the file is not
     * open (under memory pressure). True where that cannot be told.
     */
    static bool keepsInodeNumbers( const QString &path );

    /**
     * Keeps the file \a path under the name \a keep: a hard link where the file system makes
     * them; else, when \a mayMove, the file is renamed to \a keep and \a moved says so. The errno
     * of the failure, 0 when kept.
     */
    static int keep( const QString &path, const QString &keep, bool mayMove, bool &moved );

    /**
     * Gives the new file \a path the owner (where permitted: as root or when it is the process's
     * own), group and mode of the file \a original was taken from. A group that cannot be kept
     * takes the group's permission bits away, so that the new file is never open to more people
     * than the original. The original's access control list \a acl (as acl() read it) is kept
     * too, where the group is. False when the new file is open to more people all the same (its
     * mode could not be set).
     */
    static bool copyAttributes( const QString &path, const struct stat &original, const QByteArray &acl = QByteArray() );

    //! The access control list of the file \a path (its extended attribute); empty when it has none.
    static QByteArray acl( const QString &path );

    //! The permission bits of a file that the process creates with 0666: its umask applied (0644 under umask 022).
    static mode_t newFileMode();

    /**
     * The attributes \a st (as stat() read them) and access control list \a acl that a new file
     * takes in place of the file \a path. Where \a path is a symbolic link that is replaced at its
     * name (not followed), the new file is a file of the link's folder: it keeps the owner and
     * group of the file the link led to, but a mode no more open than a new file of the process
     * (newFileMode()), and no access control list, since the mode of a file elsewhere is not
     * this one's (a file system that keeps no modes, such as exFAT, reports 0777 for every file).
     * False when there is no file at \a path.
     */
    static bool originalAttributes( const QString &path, struct stat &st, QByteArray &acl );

    /**
     * Moves the new file \a from over \a to (when \a original is given, with its attributes
     * and the access control list \a acl first: EPERM when it would be open to more people than the original). Across file systems
     * it is copied beside \a to and renamed over it from there. The errno of the failure, 0 when
     * done.
     */
    static int place( const QString &from, const QString &to, const struct stat *original, const QByteArray &acl = QByteArray() );

    //! Writes the file or folder \a path to the disk; the errno of the failure, 0 when done.
    static int sync( const QString &path, bool folder );

    /**
     * Takes the lock named by the lock file \a path, waiting at most \a waitMs for another
     * holder (\a name names what is locked in the message). A handle (>= 0) for unlock(), or -1
     * with \a error. A lock that cannot be taken leaves no lock file of its own behind.
     */
    static int lock( const QString &path, const QString &name, int waitMs, QString &error );
    //! Releases the lock \a handle taken on \a path (and removes the lock file).
    static void unlock( const QString &path, int &handle );
};

#endif // VLMFILEREPLACEMENT_H
