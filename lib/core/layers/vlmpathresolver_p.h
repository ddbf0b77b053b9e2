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

/*
 * Whether a layer of \a layerType ("vector" or "raster", as a layer element's type attribute
 * says) with the provider \a provider opens its source through GDAL, where a relative path is
 * taken from the working folder: "ogr" (the default of vector layers), "virtual" and "gdal"
 * (the default of raster layers).
 */
bool vlmProviderOpensFilesFromWorkingFolder( const QString &layerType, const QString &provider );

/*
 * The length of the file path that starts the data source \a source ("PATH|key=value|…"). A
 * "|" separates the path from the provider's options, but a file or folder name may hold one
 * ("pi|pe/nc.gpkg|layername=nc"): where a longer part of the source, up to a "|" or the whole
 * of it, names an existing file or folder, that part is the path; otherwise the path ends at
 * the first "|". A relative path is looked up in \a folder (the working folder when empty).
 */
int vlmSourcePathLength( const QString &source, const QString &folder = QString() );

#endif // VLMPATHRESOLVER_P_H
