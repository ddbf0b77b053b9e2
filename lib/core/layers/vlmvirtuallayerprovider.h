#ifndef VLMVIRTUALLAYERPROVIDER_H
#define VLMVIRTUALLAYERPROVIDER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfeature.h"
#include "vlmfields.h"
#include "vlmrectangle.h"
#include "vlmvectordataprovider.h"
#include "vlmvirtuallayerdefinition.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QVector>

#include <atomic>
#include <memory>
#include <vector>

class VlmVectorLayer;
class VlmVectorLayerSnapshot;
struct sqlite3;
struct sqlite3_stmt;

/**
 * The "virtual" provider: the features of an SQL query over other layers. Its data source is
 * the text of a VlmVirtualLayerDefinition (VlmVirtualLayerDefinition::toString()).
 *
 * Each source layer becomes an SQLite virtual table named after the source layer, whose rows
 * are the layer's features: the feature id as the row id, one column per field and a
 * "geometry" column holding the geometry as WKB (named "geometry_2", "geometry_3" ... when the
 * layer has an attribute of that name). The query runs as written over these tables; the
 * names the provider writes into SQL itself (table and column names) are quoted. Spatial
 * functions over WKB geometries are available in the query: st_geomfromtext, st_astext,
 * st_makepoint, st_intersects, st_contains, st_within, st_touches, st_disjoint, st_distance,
 * st_area, st_length, st_buffer and st_centroid. A table offers SQLite its row id and its
 * columns for equality look-ups, so that joins are planned with look-ups instead of scans. A
 * statement reads each source layer once, with the columns it uses, for all its uses of the
 * table.
 *
 * The query can only read: the definition's file is opened read-only, attaching databases is
 * refused, and a statement that is not a query (or that would write anything) makes the
 * provider invalid with an error that says so.
 *
 * Every column of the result becomes a field; a name that repeats (ignoring case) gets "_2",
 * "_3" ... appended. A field's type is the type SQLite declares for the column where every
 * row's value is of that type, otherwise the type that keeps every value: integers, numbers
 * (integers and reals), text (any text among them) or binary (any BLOB). The geometry is the
 * first column that SQLite declares as a geometry, or whose every value reads as WKB; the
 * layer's geometry type is the one type of all rows (single and multi forms of one type give
 * the multi type; different types give a collection). A uid column must hold a distinct
 * integer in every row; otherwise the provider is invalid with an error naming the value.
 *
 * The query runs again whenever features are read, so the features follow the source layers;
 * the feature count is kept from the last run until a source layer reports a change. A lazy
 * definition postpones everything until reloadData(). The definition's file path, when given,
 * names an existing SQLite database in which the tables are made (in its temporary schema);
 * the file is never changed, and a missing file makes the provider invalid.
 */
class VELM_CORE_EXPORT VlmVirtualLayerProvider : public VlmVectorDataProvider
{
    Q_OBJECT

  public:
    explicit VlmVirtualLayerProvider( const QString &uri = QString(),
                                      const VlmDataProvider::ProviderOptions &options = VlmDataProvider::ProviderOptions() );
    ~VlmVirtualLayerProvider() override;

    //! The provider key, "virtual".
    static QString providerKey() { return QStringLiteral( "virtual" ); }

    VlmAbstractFeatureSource *featureSource() const override;
    QString storageType() const override { return QStringLiteral( "No storage per se, view data from other data sources" ); }
    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const override;
    VlmWkbTypes::Type wkbType() const override { return mWkbType; }
    long long featureCount() const override;
    VlmFields fields() const override { return mFields; }
    VlmVectorDataProvider::Capabilities capabilities() const override
    {
      return VlmVectorDataProvider::SelectAtId | VlmVectorDataProvider::CancelSupport;
    }
    //! Stops the query that is running (or the next one), from any thread.
    bool cancelReload() override;
    QString name() const override { return providerKey(); }
    QString description() const override { return QStringLiteral( "Virtual layer data provider" ); }
    VlmRectangle extent() const override;
    void updateExtents() override;
    bool isValid() const override { return mValid; }
    VlmCoordinateReferenceSystem crs() const override { return mCrs; }
    //! Runs the definition again: the source layers, the detection of columns and types.
    void reloadData() override;
    //! The subset: an SQLite WHERE clause over the query's columns.
    QString subsetString() const override;
    /**
     * Sets a WHERE clause over the query's result (the query runs as
     * SELECT * FROM (query) WHERE (subset)); an empty one shows every row. A clause SQLite
     * cannot prepare is refused: the provider's errors and the message log say why, and the
     * subset in use stays.
     */
    bool setSubsetString( const QString &subset, bool updateFeatureCount = true ) override;
    bool supportsSubsetString() const override { return true; }
    //! The project layers that the definition refers to by id: the view shows their data.
    QSet<VlmMapLayerDependency> dependencies() const override;

    //! The definition the provider was made with.
    VlmVirtualLayerDefinition definition() const { return mDefinition; }

    //! \a name quoted as an SQL identifier.
    static QString quotedIdentifier( const QString &name );

    /**
     * Takes, on the calling thread, a snapshot of each layer that the definition references
     * in the project, for the next load, which may run on another thread: that load reads the
     * snapshots and never the live layers. The layers are watched for changes from here.
     */
    void prepareSourceSnapshots();
    //! Drops the snapshots of the last load: the queries read the live layers again.
    void releaseSourceSnapshots();

  private:
    //! Drops the kept count and extent whenever \a layer reports a change.
    void watchSource( VlmVectorLayer *layer );
    bool loadData();
    void closeDatabase();
    //! Runs the query into \a ordered, and into \a features by id when \a byId is set; the
    //! geometries are read only \a withGeometry.
    bool runQuery( QMap<VlmFeatureId, VlmFeature> &features, QVector<VlmFeature> &ordered, QString &error, bool byId = true,
                   bool withGeometry = true ) const;
    //! Prepares the query (with the subset \a withSubset), refusing any statement that is not a
    //! read-only query.
    bool prepareQuery( sqlite3_stmt **stmt, QString &error, bool withSubset = true ) const;
    //! The error of a step that returned \a rc.
    QString stepError( int rc ) const;
    //! The query's text: the definition's, or a plain read of its only source layer; with the
    //! subset \a subset as a WHERE around it when there is one.
    QString queryText( const QString &subset = QString() ) const;
    //! Drops the kept feature count after a source layer changed.
    void sourceChanged();
    void fail( const QString &message );

    VlmVirtualLayerDefinition mDefinition;
    //! The WHERE clause around the query (guarded by mMutex).
    QString mSubsetString;
    mutable QMutex mMutex;
    sqlite3 *mDb = nullptr;

    bool mValid = false;
    VlmFields mFields;
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::NoGeometry;
    VlmCoordinateReferenceSystem mCrs;
    int mGeometryColumn = -1;
    int mUidColumn = -1;
    QList<int> mFieldColumns;
    // the feature count of the last run of the query; -1 when it must be counted again
    mutable std::atomic<long long> mFeatureCount{ -1 };
    mutable VlmRectangle mExtent;
    mutable bool mExtentDirty = true;
    // the layers the definition loads itself, owned here
    std::vector<std::unique_ptr<VlmVectorLayer>> mOwnedLayers;

  public:
    // Set by cancelReload(): the running (or next) statement stops at SQLite's next progress check.
    mutable std::atomic<bool> mCancelRequested{ false };
    struct SourceRows;
    // The layers behind the virtual tables, by the key the table was created with; read by
    // the virtual table module only.
    struct SourceTable
    {
      QPointer<VlmVectorLayer> layer;
      //! What the table reads instead of the layer while a load from snapshots runs.
      std::shared_ptr<VlmVectorLayerSnapshot> snapshot;
      QString name;
      //! Whether the table has a layer or a snapshot to read.
      bool available() const;
      VlmFields fields() const;
      bool isSpatial() const;
      long long featureCount() const;
      VlmCoordinateReferenceSystem crs() const;
      VlmWkbTypes::Type wkbType() const;
      VlmFeatureIterator getFeatures( const VlmFeatureRequest &request ) const;
      // The rows read from the layer for the running statement, shared by all its cursors over
      // the table. Rows replaced while the statement runs (more columns were asked for) are
      // kept until it ends: SQLite holds values of theirs without copying them.
      mutable std::shared_ptr<SourceRows> rows;
      mutable std::vector<std::shared_ptr<SourceRows>> retired;
    };
    //! Drops the rows the tables read, once the statement that read them is finished.
    void releaseSourceRows() const;
    // Counts the rows read into the tables, so that a reader of their bytes sees new ones.
    unsigned mSourceRowsGeneration = 0;
    QHash<QString, SourceTable> mSourceTables;
    //! The snapshots of referenced layers for the next load, by layer id.
    QHash<QString, SourceTable> mSourceSnapshots;
    QHash<long long, VlmCoordinateReferenceSystem> mSridCrs;
    // While set, the authorizer lets the provider's own statements through (the tables it makes).
    mutable bool mAuthorizeAll = false;
    // The action the authorizer refused last, for the error message.
    mutable QString mRefusedAction;
};

#endif // VLMVIRTUALLAYERPROVIDER_H
