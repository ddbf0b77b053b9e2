#ifndef VLMSHAPEFILECOMMIT_H
#define VLMSHAPEFILECOMMIT_H

#include "velm_core.h"

#include <QString>
#include <QStringList>

/**
 * Makes the commit of a shapefile all or nothing. A shapefile is a set of files (.shp, .shx,
 * .dbf and their companions) that a commit changes one write after another; a process killed
 * in the middle would leave a set that holds part of the edits. Instead, the set is copied into
 * a staging folder beside it ("." + the .shp's name + ".velm-commit"), the edits are written to
 * the copy, and the copy then replaces the set:
 *
 * 1. a marker listing the new set is written into the staging folder (the commit point);
 * 2. the old .shp goes first, so that from here a reader finds no shapefile rather than a mixed set;
 * 3. the other new files replace the old ones, and old companions the new set lacks are removed;
 * 4. the new .shp comes last, after which the new set is complete.
 *
 * A process killed before the marker leaves the original set untouched and a staging folder
 * that recover() removes; one killed after it leaves a folder from which recover() completes the
 * replacement. The staging folder holds a lock while its commit runs, so that a running commit of
 * another process is never recovered.
 */
class VELM_CORE_EXPORT VlmShapefileCommit
{
  public:
    //! A commit of the shapefile whose .shp is \a shpPath.
    explicit VlmShapefileCommit( const QString &shpPath );
    //! Discards a staged set that was neither installed nor discarded.
    ~VlmShapefileCommit();

    VlmShapefileCommit( const VlmShapefileCommit & ) = delete;
    VlmShapefileCommit &operator=( const VlmShapefileCommit & ) = delete;

    /**
     * Completes or removes what an interrupted commit left beside the shapefile \a shpPath (nothing
     * when no commit was interrupted, or when another process's commit is running).
     */
    static void recover( const QString &shpPath );

    //! Copies the file set into the staging folder; false (with \a error) when it cannot.
    bool stage( QString &error );
    //! The path of the staged .shp, which the edits are written to.
    QString stagedShpPath() const;
    //! Replaces the file set by the staged one; false (with \a error) when it could not be done.
    bool install( QString &error );
    //! Removes the staged set; the file set stays as it was.
    void discard();

    //! The names of the files of the shapefile set \a base (the .shp's name without extension) in \a dir.
    static QStringList setFiles( const QString &dir, const QString &base );

  private:
    QString mDir;
    QString mShpName;
    QString mBase;
    QString mStaging;
    int mLockFd = -1;
};

#endif // VLMSHAPEFILECOMMIT_H
