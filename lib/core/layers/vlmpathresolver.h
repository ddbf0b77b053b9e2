#ifndef VLMPATHRESOLVER_H
#define VLMPATHRESOLVER_H

#include "velm_core.h"

#include <QString>

/**
 * Converts file paths between the form stored in a project file and absolute paths.
 *
 * A resolver is built around the path of the project file. Paths stored relative to the
 * project file start with "./" or "../". A data source has only the file path inside it
 * converted, whatever wraps it: the part before the first "|" options, the archive's path in
 * a /vsizip/, /vsitar/, /vsigzip/, /vsi7z/ or /vsirar/ chain (also an archive inside an archive
 * in braces), the file of a "DRIVER:" sub-dataset in GDAL's quoted and unquoted forms
 * (NETCDF:"file.nc":var, GPKG:file.gpkg:table, GTIFF_DIR:2:file.tif) and the sources that a
 * virtual layer's definition loads. URLs, network and memory file systems (/vsicurl/, /vsis3/,
 * /vsimem/ ...) and sources that are not paths are stored and read unchanged.
 */
class VELM_CORE_EXPORT VlmPathResolver
{
  public:

    /**
     * Creates a resolver for the project file \a baseFileName. A null or empty base file name
     * means no conversion between relative and absolute paths.
     */
    explicit VlmPathResolver( const QString &baseFileName = QString() );

    /**
     * Turns a path read from a project file into an absolute path: a path inside the source
     * that starts with "./" or "../" is taken relative to the folder of the project file.
     */
    QString readPath( const QString &filename ) const;

    /**
     * Prepares a path for storing in the project file: an absolute path becomes relative to
     * the folder of the project file, unless the resolver has no base file name (the project
     * stores absolute paths).
     */
    QString writePath( const QString &filename ) const;

    //! The project file the paths are relative to.
    QString baseFileName() const { return mBaseFileName; }

  private:
    QString mBaseFileName;
};

#endif // VLMPATHRESOLVER_H
