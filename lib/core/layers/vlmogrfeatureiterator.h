#ifndef VLMOGRFEATUREITERATOR_H
#define VLMOGRFEATUREITERATOR_H

#include "velm_core.h"
#include "vlmabstractfeatureiterator.h"
#include "vlmabstractfeaturesource.h"
#include "vlmdestinationrecttest_p.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransform.h"
#include "vlmfields.h"
#include "vlmgeometry.h"
#include "vlmwkbtypes.h"

class VlmExpression;
class OGRFeatureQuery;
struct VlmOgrRawGeometries;
struct VlmOgrGpkgGeometries;
struct sqlite3;

#include <gdal.h>
#include <ogr_api.h>

#include <QHash>
#include <QList>
#include <QMutex>
#include <QString>

#include <QRecursiveMutex>

#include <map>
#include <memory>
#include <vector>

/**
 * Datasets of one OGR data source kept open for reading. OGR datasets are not safe to share
 * between threads, so every iterator takes a dataset of its own for its lifetime and gives
 * it back; idle datasets are reused. Edits bump the generation, after which datasets opened
 * before are closed instead of reused, so that readers see the new data.
 */
class VELM_CORE_EXPORT VlmOgrConnectionPool
{
  public:
    explicit VlmOgrConnectionPool( const QString &path ) : mPath( path ) {}
    ~VlmOgrConnectionPool();

    //! An open dataset (null when the source cannot be opened) and its generation.
    GDALDatasetH acquire( int &generation );
    //! Gives back a dataset taken with acquire().
    void release( GDALDatasetH ds, int generation );
    //! Closes the idle datasets; datasets in use are closed when they are given back.
    void invalidate();
    /**
     * While \a dataset is set, every reader uses it (the connection of a running transaction,
     * so that reads see its writes), one at a time under \a lock; null goes back to datasets
     * of the pool's own.
     */
    void setShared( GDALDatasetH dataset, QRecursiveMutex *lock );

    QString path() const { return mPath; }

    /**
     * The gate of file replacements, held for writing while a commit puts new files in place of
     * a data set's: a shapefile's set is replaced file by file and has no .shp for a moment. The
     * pools open their datasets, and iterators read files by path beside them, holding it for
     * reading, so that no reader (a render job's on another thread, of this layer or of another
     * one on the same files) opens a data set in the middle of its replacement. The thread that
     * replaces files reads through the gate (a slot of a message logged meanwhile may read), and
     * a thread reads through it again while it holds it.
     */
    class VELM_CORE_EXPORT ReplacementReader
    {
      public:
        ReplacementReader();
        ~ReplacementReader();
        ReplacementReader( const ReplacementReader & ) = delete;
        ReplacementReader &operator=( const ReplacementReader & ) = delete;
    };
    //! Holds the gate of file replacements for writing while it exists: see ReplacementReader.
    class VELM_CORE_EXPORT ReplacementWriter
    {
      public:
        ReplacementWriter();
        ~ReplacementWriter();
        ReplacementWriter( const ReplacementWriter & ) = delete;
        ReplacementWriter &operator=( const ReplacementWriter & ) = delete;
    };

    /**
     * Whether the file the pool reads is still the one that its datasets of \a generation were
     * opened on, so that what an iterator reads of it by path agrees with its dataset; call it
     * holding a ReplacementReader.
     */
    bool isFileOfGeneration( int generation );

    //! Whether the dataset has a table of this name: 1 or 0 once looked up, -1 before.
    int hasTable( const QString &name );
    //! Records what a look-up found, until invalidate().
    void setHasTable( const QString &name, bool exists );

    /**
     * Whether GeoPackage table \a name was found to be read in the order of its id column: 1 or
     * 0 once looked up, -1 before.
     */
    int idOrdered( const QString &name );
    //! Records what a reader of datasets of \a generation found, until invalidate().
    void setIdOrdered( const QString &name, bool ordered, int generation );

    //! The bounding boxes that the file \a file stores for its features, null before setStoredBoxes().
    std::shared_ptr<const std::vector<double>> storedBoxes( const QString &file );
    //! Keeps \a boxes, read from \a file by a reader of datasets of \a generation, until invalidate().
    void setStoredBoxes( const QString &file, std::shared_ptr<const std::vector<double>> boxes, int generation );

  private:
    QString mPath;
    QMutex mMutex;
    QHash<QString, bool> mTables;
    QHash<QString, bool> mIdOrdered;
    std::map<QString, std::shared_ptr<const std::vector<double>>> mStoredBoxes;
    QList<GDALDatasetH> mIdle;
    int mGeneration = 0;
    GDALDatasetH mShared = nullptr;
    QRecursiveMutex *mSharedLock = nullptr;
    //! The lock of the last shared dataset, which readers that took it release.
    QRecursiveMutex *mLastSharedLock = nullptr;
    //! The identity (device and inode) of the file the idle datasets were opened on: a file
    //! replaced by another one (a shapefile commit moves a new set into place) is opened afresh.
    quint64 mFileDevice = 0;
    quint64 mFileInode = 0;
};

//! What an OGR iterator needs of its provider: a snapshot that outlives it.
class VELM_CORE_EXPORT VlmOgrFeatureSource : public VlmAbstractFeatureSource
{
  public:
    VlmOgrFeatureSource( std::shared_ptr<VlmOgrConnectionPool> pool, const QString &layerName, int layerIndex,
                         const QString &subsetString, const VlmFields &fields, const VlmCoordinateReferenceSystem &crs,
                         bool hasGeometry, VlmWkbTypes::Type wkbType = VlmWkbTypes::Unknown, int family = -1, bool takesNoGeometry = true );

    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) override;

    /**
     * The ids of the first \a limit features (of the layer's filter) in the order of \a orderBy,
     * asked of the data source's own SQL where it orders exactly as the clauses do (GeoPackage
     * and SQLite, clauses naming number or text fields). False when the source cannot answer.
     */
    bool orderedIds( const VlmFeatureRequest::OrderBy &orderBy, long long limit, QList<VlmFeatureId> &ids ) const;
    /**
     * The ids of the first features of \a request (its order and limit) found by reading only
     * their sort keys, on drivers that read features in the order of their ids. False when
     * it cannot.
     */
    bool orderedIdsByReading( const VlmFeatureRequest &request, QList<VlmFeatureId> &ids ) const;
    //! \a request, reading only the ids that orderedIds() names when nothing but its order and limit narrow it.
    VlmFeatureRequest withOrderedIds( const VlmFeatureRequest &request ) const;

  private:
    std::shared_ptr<VlmOgrConnectionPool> mPool;
    QString mLayerName;
    int mLayerIndex = 0;
    QString mSubsetString;
    VlmFields mFields;
    VlmCoordinateReferenceSystem mCrs;
    bool mHasGeometry = true;
    //! The layer's type, which every returned geometry is given (Unknown: geometries as read).
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::Unknown;
    //! The geometry family (a VlmWkbTypes::GeometryType) that features must have, -1 for any.
    int mFamily = -1;
    //! Whether features without geometry are handed out when a family is asked for.
    bool mTakesNoGeometry = true;

    friend class VlmOgrFeatureIterator;
};

/**
 * Reads the features of one OGR layer. Only the attributes that the request (with its filter
 * expression and ordering) needs are read, the others are ignored by OGR; the geometry is
 * left out for requests without geometry. Id requests read features by id.
 */
class VELM_CORE_EXPORT VlmOgrFeatureIterator : public VlmAbstractFeatureIterator
{
  public:
    VlmOgrFeatureIterator( const VlmOgrFeatureSource &source, const VlmFeatureRequest &request );
    ~VlmOgrFeatureIterator() override;

    bool rewind() override;
    bool close() override;

    //! The OGR layer handle (null when the source could not be opened).
    OGRLayerH layerHandle() const { return mLayer; }

    //! A variant of \a field's type read from field \a ogrIndex of \a feature (null when unset).
    static QVariant readValue( OGRFeatureH feature, int ogrIndex, const VlmField &field );

    /**
     * The family of an OGR geometry type: points, lines (curves included) or polygons (surfaces
     * included) as a VlmWkbTypes::GeometryType; collections and unknown types are
     * UnknownGeometry, a missing geometry NullGeometry.
     */
    static VlmWkbTypes::GeometryType geometryFamily( OGRwkbGeometryType type );

  protected:
    bool fetchFeature( VlmFeature &f ) override;
    bool nextFeatureFilterExpression( VlmFeature &f ) override;
    bool prepareSimplification( const VlmSimplifyMethod &simplifyMethod ) override;

  public:
    /**
     * The OGR SQL where clause equivalent to the expression \a expression over \a fields, or
     * an empty string when the expression uses anything whose meaning could differ in OGR
     * (only comparisons of fields with literals of their kind, AND, OR and IS [NOT] NULL).
     * Texts are compared only where \a textCaseSensitive: OGR's own SQL (shapefiles, GeoJSON
     * and every driver without SQL of its own) compares texts without regard to case, where
     * the expression (and SQLite, under a GeoPackage) tells 'Africa' from 'africa'.
     */
    static QString compileExpression( const VlmExpression &expression, const VlmFields &fields, bool textCaseSensitive = false );

  private:
    /**
     * Tells OGR which fields it may skip: every field but those the request reads and those
     * that \a where, the attribute filter given to OGR, reads; the geometry unless it is read
     * or the filter reads it. OGR's own SQL evaluates its attribute filter on the features as
     * read, where a skipped field is NULL: the fields it uses must be read (GDAL's rule). The
     * filters of drivers with SQL of their own (GeoPackage, SQLite) run in that SQL.
     */
    void applyIgnoredFields( const QString &where );
    //! Whether the feature \a hFeat, read by id (which no attribute filter passes), passes the layer's subset string.
    bool passesSubset( OGRFeatureH hFeat );
    //! The layer's attribute filter runs in the driver's own SQL (GeoPackage, SQLite), not in OGR's.
    bool mSqlFilter = false;
    //! The subset string as OGR's SQL evaluates it, for features read by id.
    std::unique_ptr<OGRFeatureQuery> mSubsetQuery;
    bool mSubsetQueryFailed = false;
    //! The attribute filter given to OGR.
    QString mAppliedFilter;
    //! A request with ExactIntersect in a destination system: the candidates tested there.
    VlmDestinationRectTest mDestinationTest;
    //! Reads the next matching feature from the OGR layer.
    bool fetchFromLayer( VlmFeature &f );
    /**
     * Whether the read that just ended with no feature failed: the dataset's SQLite connection
     * (GeoPackage, SQLite) reports a failure, or GDAL reports an I/O failure (other drivers).
     * Records it with setError() and returns true; the error state of GDAL is reset before each
     * read. \a byId: a read by id, which the SQLite drivers fail without a message.
     */
    bool readFailed( bool byId );
    //! Records a failed read of the layer for the reason \a reason.
    void failRead( const QString &reason );
    //! The SQLite connection of a GeoPackage or SQLite dataset, null for other drivers.
    sqlite3 *mDb = nullptr;
    //! Inside a running transaction the features are read at once and served from here.
    bool mPrefetchedMode = false;
    QList<VlmFeature> mPrefetched;
    int mNextPrefetched = 0;
    bool readFeature( OGRFeatureH hFeat, VlmFeature &f );
    //! The feature of the GeoPackage row the cursor of mTableRows stands on, read as OGR reads it.
    bool readTableRow( VlmFeature &f );
    /**
     * Gives \a f its geometry (\a direct, made by the library, with its box \a box; or OGR's
     * \a geom; or none) and makes the filter's, transform's and simplification's work; false when
     * the feature does not pass the filter.
     */
    bool takeGeometry( VlmFeature &f, OGRGeometryH geom, VlmAbstractGeometry *direct, VlmRectangle &box );
    //! Writes \a geom into the WKB buffer in the layer's type (promoted to multi, dimensions matched).
    void exportInLayerType( OGRGeometryH geom );
    /**
     * \a geom in the layer's type, its coordinates copied straight from OGR's arrays: lines,
     * polygons and their multi forms that need no conversion but promotion to multi. Null for
     * anything else (and for empty parts), which goes through WKB. \a box is set to its bounding box.
     */
    VlmAbstractGeometry *directGeometry( OGRGeometryH geom, VlmRectangle &box );
    /**
     * Whether the geometry \a g meets the filter rectangle; \a direct: \a g was made by
     * directGeometry(), whose bounding box is \a directBox.
     */
    bool meetsFilter( const VlmGeometry &g, const VlmRectangle &directBox, bool direct ) const;
    //! The OGR form of the layer's type; wkbUnknown when geometries are returned as read.
    OGRwkbGeometryType mTargetType = wkbUnknown;
    bool mExpressionCompiled = false;

    VlmOgrFeatureSource mSource;
    GDALDatasetH mDs = nullptr;
    int mGeneration = 0;
    OGRLayerH mLayer = nullptr;
    QList<int> mAttributes; // the library indexes of the attributes read
    QVector<int> mOgrIndexes; // their OGR field indexes
    bool mFetchGeometry = true;
    bool mUseIds = false;
    QList<VlmFeatureId> mIds;
    int mNextId = 0;
    VlmCoordinateTransform mTransform;
    VlmRectangle mFilterRect;
    //! The filter rectangle's pieces in the source's system (two across the antimeridian)
    QVector<VlmRectangle> mFilterPieces;
    VlmGeometry mFilterGeometry;
    //! Prepared for the exact test against mFilterGeometry
    std::shared_ptr<VlmGeometryEngine> mFilterEngine;
    /**
     * OGR's spatial filter is the filter rectangle itself and the driver tests every candidate's
     * geometry against it through GEOS, the test of an exact request: what it returns needs no
     * second test.
     */
    bool mOgrTestsExactly = false;
    /**
     * OGR is given no spatial filter where it would test exactly: the iterator reads the table
     * and makes that test itself, for requests by bounding box too, so that they select as
     * OGR would.
     */
    bool mOwnExactTest = false;
    /**
     * The features of the rectangle are read by id from mCandidates: those whose bounding box,
     * as the file keeps it (shapefile records, a FlatGeobuf file's tree), meets the rectangle.
     */
    bool mFromFileBoxes = false;
    std::vector<GIntBig> mCandidates;
    size_t mNextCandidate = 0;
    bool mSimplify = false;
    double mSimplifyTolerance = 0;
    bool mEmpty = false;
    QByteArray mWkbBuffer;
    /**
     * A GeoPackage table, a FlatGeobuf file or a shapefile read in order without filters: OGR
     * skips the geometry, which is read from the file beside OGR's reading (null otherwise).
     */
    std::unique_ptr<VlmOgrRawGeometries> mRawGeometries;
    /**
     * A GeoPackage table read whole in order whose read fields all have an exact SQLite reading:
     * the cursor of mRawGeometries (this one) reads the attributes of each row beside its
     * geometry and OGR reads nothing (null otherwise).
     */
    VlmOgrGpkgGeometries *mTableRows = nullptr;
    //! How each of mAttributes is read from its column of mTableRows
    QVector<int> mRowKinds;
};

#endif // VLMOGRFEATUREITERATOR_H
