#ifndef VLMPATHRESOLVER_P_H
#define VLMPATHRESOLVER_P_H

#include <QString>

/*
 * The data source \a source with each relative file path inside it (found by the path
 * resolver's rule: through archive chains, "DRIVER:" sub-dataset prefixes, "|" options and
 * virtual layer definitions) made absolute against the working folder, where GDAL opens a
 * relative path. Only paths that name an existing file or folder there are changed, so that
 * connection strings and other texts that are not paths pass unchanged.
 */
QString vlmSourceAgainstWorkingFolder( const QString &source );

#endif // VLMPATHRESOLVER_P_H
