#ifndef VLMFILEUTILS_H
#define VLMFILEUTILS_H

#include "velm_core.h"

#include <QStringList>

//! Functions on file names, file filters, paths and file sizes.
class VELM_CORE_EXPORT VlmFileUtils
{
  public:
    //! Returns a size in bytes in a form for people to read ("1.5 MB").
    static QString representFileSize( qint64 bytes );

    //! Returns the extensions named in a file \a filter such as "Images (*.png *.jpg)", without ".".
    static QStringList extensionsFromFilter( const QString &filter );

    //! Returns \a fileName ending with an extension taken from \a filter.
    static QString ensureFileNameHasExtension( const QString &fileName, const QStringList &extensions );

    //! Returns \a fileName ending with one of \a extensions (the first when none matches).
    static QString addExtensionFromFilter( const QString &fileName, const QString &filter );

    //! Returns \a string with every character that is unsafe in a file name replaced by "_".
    static QString stringToSafeFilename( const QString &string );

    //! Returns the nearest existing folder of \a path: itself or an ancestor.
    static QString findClosestExistingPath( const QString &path );
};

#endif // VLMFILEUTILS_H
