#ifndef VLMGDALDATAITEMPROVIDER_H
#define VLMGDALDATAITEMPROVIDER_H

#include "vlmdataitemprovider.h"

#include <QSet>

#include <functional>

class VlmDataCollectionItem;

/**
 * The built-in provider of layer items for the files that GDAL/OGR open: raster files through
 * the "gdal" provider, vector files through "ogr" (one item per layer of a multi-layer file).
 * Paths inside archives use GDAL's virtual file systems (/vsizip/).
 */
class VELM_CORE_EXPORT VlmGdalDataItemProvider : public VlmDataItemProvider
{
  public:
    QString name() override;
    int capabilities() override;
    VlmDataItem *createDataItem( const QString &path, VlmDataItem *parentItem ) override;

    /**
     * The item for a file (or a /vsizip/ path) that GDAL/OGR open, or null: \a name is its
     * text and \a itemPath its path in the tree; \a vector and \a raster say which kinds of
     * layers are taken.
     */
    static VlmDataItem *itemForFile( const QString &path, const QString &name, const QString &itemPath,
                                     bool vector = true, bool raster = true );

    /**
     * True for a file that is part of another file's layer or that no layer stands for: the
     * sidecar files of a shapefile (its .shx, .prj, .cpg, spatial indexes, and its .dbf when
     * the .shp is beside it), projects, archives, auxiliary files. \a fileName is the path of
     * the file, \a siblingExists tells whether a file of the same folder exists (given its path).
     */
    /**
     * The URI of the layer \a layerName, at \a layerIndex in the file \a path: by its name,
     * or by its index where the name cannot be written in a URI.
     */
    static QString layerUri( const QString &path, const QString &layerName, int layerIndex );

    //! The file name suffixes (lower case) that GDAL's raster and vector drivers read.
    static QSet<QString> dataFileSuffixes();

    static bool isSkippedFile( const QString &fileName, const std::function<bool( const QString & )> &siblingExists );
};

#endif // VLMGDALDATAITEMPROVIDER_H
