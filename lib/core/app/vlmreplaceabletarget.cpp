/*
 * Asks the file system what a path finally leads to and decides from the file type alone whether a
 * new file may take its place, putting the type found into words when the answer is no.
 */
#include "vlmreplaceabletarget.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <sys/stat.h>

bool vlmTargetMayBeReplaced( const QString &path, QString *reason )
{
  // An empty path or a failed stat() returns true and leaves reason untouched.
  struct stat st;
  // stat() follows the links: what would be replaced is where they lead
  if ( path.isEmpty() || ::stat( QFile::encodeName( path ).constData(), &st ) != 0 || S_ISREG( st.st_mode ) )
    return true;
  QString kind;
  if ( S_ISCHR( st.st_mode ) )
    kind = QStringLiteral( "a character device" );
  else if ( S_ISBLK( st.st_mode ) )
    kind = QStringLiteral( "a block device" );
  else if ( S_ISFIFO( st.st_mode ) )
    kind = QStringLiteral( "a FIFO" );
  else if ( S_ISSOCK( st.st_mode ) )
    kind = QStringLiteral( "a socket" );
  else if ( S_ISDIR( st.st_mode ) )
    kind = QStringLiteral( "a folder" );
  else
    kind = QStringLiteral( "not a regular file" );
  if ( reason )
    *reason = QStringLiteral( "%1 is %2, not a regular file: it is not replaced by the file written" ).arg( QDir::toNativeSeparators( path ), kind );
  return false;
}
