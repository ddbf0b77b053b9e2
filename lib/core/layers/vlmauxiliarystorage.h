#ifndef VLMAUXILIARYSTORAGE_H
#define VLMAUXILIARYSTORAGE_H

#include "velm_core.h"
#include "vlmdatasourceuri.h"
#include "vlmfield.h"

#include <QString>

class VlmAuxiliaryLayer;
class VlmProject;
class VlmVectorLayer;

/**
 * The auxiliary database of a project: a SQLite file beside the project file (extension
 * "vlx") that holds auxiliary data of vector layers, one table per layer. Without copy
 * mode the changes go straight into the file at the path (created when it does not
 * exist); with copy mode they go to a temporary copy, and save() writes it to the path.
 * An empty path always gives a database in a temporary file. A file that is not a
 * database is reported (isValid() false, errorString()) and left as it is.
 *
 * The temporary file is made only once the database is used (a layer's auxiliary layer
 * is created, the current file is asked for, the database is saved): reading a project
 * whose layers keep no auxiliary data leaves nothing in the temporary folder, also when
 * the process is killed.
 */
class VELM_CORE_EXPORT VlmAuxiliaryStorage
{
  public:
    //! The storage beside the file of \a project.
    VlmAuxiliaryStorage( const VlmProject &project, bool copy = true );
    //! The storage of the database \a filename.
    VlmAuxiliaryStorage( const QString &filename = QString(), bool copy = true );
    VlmAuxiliaryStorage( const VlmAuxiliaryStorage &other );
    VlmAuxiliaryStorage &operator=( const VlmAuxiliaryStorage &other );
    virtual ~VlmAuxiliaryStorage();

    bool isValid() const { return mValid; }
    //! The target file name of the database.
    QString fileName() const { return mFileName; }
    //! The path of the database in use; differs from the target in copy mode.
    QString currentFileName() const;
    //! The error of the last saveAs(), or of opening the database.
    QString errorString() const { return mErrorString; }

    //! Saves the current database to its target file.
    bool save() const;
    //! Saves the current database to \a filename, which becomes the target.
    bool saveAs( const QString &filename );
    //! Saves the current database beside the current file of \a project.
    bool saveAs( const VlmProject &project );

    //! Creates the auxiliary layer of \a layer (and its table when needed), joined on \a field; null on error.
    VlmAuxiliaryLayer *createAuxiliaryLayer( const VlmField &field, VlmVectorLayer *layer ) const;
    //! The auxiliary layer of \a layer when its table exists already, else null.
    VlmAuxiliaryLayer *loadAuxiliaryLayer( const VlmField &field, VlmVectorLayer *layer ) const;

    //! Removes the table named by \a uri (its database and table).
    static bool deleteTable( const VlmDataSourceUri &uri );
    //! Copies the table named by \a uri with its content to \a newTable.
    static bool duplicateTable( const VlmDataSourceUri &uri, const QString &newTable );
    //! Whether the auxiliary database of \a project exists.
    static bool exists( const VlmProject &project );
    //! The extension of auxiliary database files, without the dot.
    static QString extension();

    //! Whether the database holds any table.
    bool hasTables() const;

    //! The table of \a layer inside an auxiliary database.
    static QString tableName( const VlmVectorLayer *layer );

  private:
    void initTmpFileName();
    bool open( const QString &path, bool create ) const;
    //! Makes the temporary database (a copy of the source, or an empty one) unless it exists.
    bool materialize() const;
    //! The database to read tables from without making the temporary one.
    QString readableFileName() const;
    static QString filenameForProject( const VlmProject &project );
    static bool tableExists( const QString &database, const QString &table );

    mutable bool mValid = false;
    QString mFileName;
    QString mTmpFileName;
    //! The database the temporary one is copied from (empty: it starts empty).
    QString mSourceFileName;
    bool mCopy = true;
    mutable QString mErrorString;
};

#endif // VLMAUXILIARYSTORAGE_H
