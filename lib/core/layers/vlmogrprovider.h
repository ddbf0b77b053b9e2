#ifndef VLMOGRPROVIDER_H
#define VLMOGRPROVIDER_H

#include "velm_core.h"
#include "vlmvectordataprovider.h"
#include "vlmextentaccumulator_p.h"
#include "vlmogrcsvcolumns.h"

#include <gdal.h>

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QRecursiveMutex>

#include "vlmtransaction.h"

#include <memory>
#include <atomic>

class VlmOgrConnectionPool;
class VlmStagedCommit;
class QTextCodec;

/**
 * The "ogr" provider: vector data of the files, databases and services that GDAL/OGR reads.
 * Its data source is the OGR connection string (a file path, for example), optionally followed
 * by "|layername=NAME" or "|layerid=N" to choose a layer of a multi-layer source and
 * "|subset=WHERE" (the subset string, an OGR SQL where clause). Edits are written through a
 * dataset opened for update when the format allows it.
 */
class VELM_CORE_EXPORT VlmOgrProvider : public VlmVectorDataProvider
{
    Q_OBJECT

  public:
    explicit VlmOgrProvider( const QString &uri = QString(),
                             const VlmDataProvider::ProviderOptions &options = VlmDataProvider::ProviderOptions() );
    ~VlmOgrProvider() override;

    //! The provider key, "ogr".
    static QString providerKey() { return QStringLiteral( "ogr" ); }

    VlmAbstractFeatureSource *featureSource() const override;
    QString storageType() const override;
    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const override;
    VlmWkbTypes::Type wkbType() const override { return mWkbType; }
    long long featureCount() const override;
    VlmFields fields() const override;
    VlmFeatureIds allFeatureIds() const override;
    QStringList subLayers() const override;
    uint subLayerCount() const override;

    bool addFeatures( QList<VlmFeature> &flist, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeatures;
    bool deleteFeatures( const VlmFeatureIds &id ) override;
    bool addAttributes( const QList<VlmField> &attributes ) override;
    bool deleteAttributes( const VlmAttributeIds &attributes ) override;
    bool renameAttributes( const QMap<int, QString> &renamedAttributes ) override;
    bool changeAttributeValues( const VlmChangedAttributesMap &attr_map ) override;
    bool changeGeometryValues( const VlmGeometryMap &geometry_map ) override;
    bool createSpatialIndex() override;
    /**
     * The default a field of the file has (a GeoPackage's DEFAULT clause): literals as values of
     * the field's type, CURRENT_TIMESTAMP, CURRENT_DATE and CURRENT_TIME as the current time.
     */
    QVariant defaultValue( int fieldIndex ) const override;
    //! The DEFAULT clause of a field that is not a literal (CURRENT_TIMESTAMP, an expression).
    QString defaultValueClause( int fieldIndex ) const override;
    //! The foreign keys of a GeoPackage table that reference the tables of \a layers in the same file.
    QList<VlmRelation> discoverRelations( const VlmVectorLayer *self, const QList<VlmVectorLayer *> &layers ) const override;
    VlmVectorDataProvider::Capabilities capabilities() const override;
    QString editingRefusal() const override;

    QString subsetString() const override { return mSubsetString; }
    bool setSubsetString( const QString &theSQL, bool updateFeatureCount = true ) override;
    bool supportsSubsetString() const override { return true; }

    QString name() const override { return providerKey(); }
    //! A GeoPackage keeps layer styles in its "layer_styles" table.
    bool isSaveAndLoadStyleToDatabaseSupported() const override { return mDriverName == QLatin1String( "GPKG" ); }
    bool isDeleteStyleFromDatabaseSupported() const override { return isSaveAndLoadStyleToDatabaseSupported(); }
    QString description() const override { return QStringLiteral( "OGR data provider" ); }
    QString fileVectorFilters() const override;
    VlmRectangle extent() const override;
    void updateExtents() override;
    bool isValid() const override { return mValid; }
    VlmCoordinateReferenceSystem crs() const override { return mCrs; }
    bool enterUpdateMode() override;
    bool leaveUpdateMode() override;
    void reloadData() override;

    /**
     * The parts of an OGR data source: "path", "layerName", "layerId", "geometryType" (the
     * "|geometrytype=" part, which picks one geometry family of a table holding several) and
     * "subset".
     */
    static QVariantMap decodeUri( const QString &uri );

    /**
     * Opens a dataset transaction around several writes (an edit session's commit); false
     * when the format has none, in which case every write commits on its own. The writes of a
     * shapefile, and of a file OGR writes whole (GeoJSON, CSV), go to a staged copy that replaces
     * the files when the transaction ends (see VlmStagedCommit); where no copy can be made, false
     * with the reason in editTransactionError(), and the commit must not go on.
     */
    bool startEditTransaction();
    //! Ends the transaction of startEditTransaction(), writing (\a commit) or discarding it.
    bool finishEditTransaction( bool commit );

    /**
     * Checks the values of an edit session before any of them is written: \a features (with
     * attributes in the order of the provider's fields followed by \a addedFields) and \a changes
     * (by provider field index). False, with one message in \a errors per value that its field
     * cannot hold (naming the field and the value), when a write would have to refuse one.
     */
    bool checkEditValues( const QList<VlmField> &addedFields, const QList<VlmFeature> &features,
                          const VlmChangedAttributesMap &changes, QStringList &errors );
    /**
     * Checks the field names of an edit session before anything is written: \a renamed (provider
     * index to new name) as the file would keep them, beside the fields kept (all but \a deleted)
     * and \a addedFields. False, with a message per name in \a errors, where the file would refuse
     * a rename (a shapefile keeps the first 10 bytes of a name, which may be another field's).
     */
    bool checkFieldNames( const QMap<int, QString> &renamed, const QList<int> &deleted, const QList<VlmField> &addedFields,
                          QStringList &errors );
    /**
     * Why the running commit must not go on when the file was written by another writer (another
     * layer, another process) since editing started: ids may name other features now, so edits
     * addressed by id (\a idAddressedEdits) are refused, and new features are refused when the
     * fields changed. Empty when the commit can go on (also for formats whose ids stay).
     */
    QString fileChangedSinceEditing( bool idAddressedEdits );
    /**
     * Why an edit of a feature or field that the file already has (addressed by its id or index)
     * is refused when it is made: the file was written by another writer since editing started,
     * so the id may name another feature now, and the commit would refuse the edit. Empty when
     * the edit can be made.
     */
    QString editByIdRefusal();
    //! Why the layer's format takes no new field (a GeoJSON sequence); empty when it takes them.
    QString fieldAdditionRefusal() const;
    /**
     * Why the last startEditTransaction() refused the commit: a format that is only written
     * through a staged copy could not make one (no room, no permission, another commit holding
     * the lock). Empty when it did not refuse; a commit must then not write in place.
     */
    QString editTransactionError() const;
    //! The warnings OGR gave while writing since the last call (a name or a value it changed).
    QStringList takeWriteWarnings();
    /**
     * The ids deleted by the last deleteFeatures(), in ascending order, when the format numbers
     * its features afresh after a deletion (a shapefile once repacked, a GeoJSON file whose
     * features carry no ids): a feature kept with id \a i has the id i - (deleted ids below i)
     * from then on. Empty where ids stay as they are. The list is cleared by the call.
     */
    QList<VlmFeatureId> takeRenumberingDeletions();
    /**
     * Whether feature \a fid is stored in the file, whatever the subset string shows.
     */
    bool storesFeature( VlmFeatureId fid ) const override;

    VlmTransaction *transaction() const override;
    bool setTransaction( VlmTransaction *transaction ) override;
    //! The path of the data source, without the layer and subset parts: what transactions share.
    QString dataSourcePath() const { return mPath; }
    /**
     * Reads and writes through \a dataset (the connection of a running transaction, guarded by
     * \a lock) until it is called with null, which goes back to the provider's own connections.
     */
    void useTransactionDataset( GDALDatasetH dataset, QRecursiveMutex *lock );
    /**
     * Reads the fields again from the data source (through the running transaction's dataset
     * while there is one): a field change made through another layer of the transaction, or the
     * end of the transaction, changes them. True when they differ from the fields held before.
     */
    bool refreshFields();
    //! The OGR sub-types (Int16, Float32, JSON ...) of the fields of the data source that have one, by field name.
    QHash<QString, OGRFieldSubType> ogrFieldSubTypes() const;
    /**
     * Inside a transaction that has been rolled back to a savepoint taken before the field
     * \a name was deleted from this layer: the table holds the field again, at \a index, while
     * the dataset's own description of the table does not. Makes the description, and the
     * provider's fields, hold it again without changing the table's values.
     */
    bool restoreDeletedField( int index, const QString &name );
    //! Forgets the definition kept of the field \a name deleted last (a deletion that undid an addition).
    void discardDeletedField( const QString &name );

    //! The geometry types found in one layer's features, one entry per geometry family.
    struct FamilyScan
    {
      int family = 0; //!< a VlmWkbTypes::GeometryType (collections are UnknownGeometry)
      QList<int> flatTypes; //!< the flat OGR types seen
      bool hasZ = false;
      bool hasM = false;
      long long count = 0;
      VlmExtentAccumulator extent; //!< the boxes of the family's non-empty geometries
      //! The type of the family: the one type seen, else the family's multi type.
      VlmWkbTypes::Type wkbType( bool complete ) const;
    };
    struct LayerScan
    {
      QList<FamilyScan> families; //!< in the order in which the features show them
      bool complete = true; //!< false when the time allowed ran out before the last feature
      long long withoutGeometry = 0; //!< the features read that have no geometry
    };
    //! Reads the geometry types of \a layer's features (nothing else), for at most \a budgetMs.
    static LayerScan scanGeometryTypes( OGRLayerH layer, qint64 budgetMs );

  private:
    //! Whether an update through GDAL's LIBKML driver would turn the layer's 2D features into 3D ones.
    bool libKmlAddsAltitudes() const;
    bool open();
    /**
     * \a geometry as a commit writes it to the file: in the layer's type, and where the file
     * declares the single form of that type, a geometry of one part in that form.
     */
    VlmGeometry geometryForFile( const VlmGeometry &geometry ) const;
    //! The provider's layer in \a ds: by its name, or by its index where it has none.
    OGRLayerH layerIn( GDALDatasetH ds ) const;
    //! Reads the fields of \a layer (names, types, defaults, constraints) into mFields.
    void readFieldDefinitions( OGRLayerH layer );
    /**
     * Another provider (another layer on the same file) may have written the file since this
     * one read it: its cached connections, counts and extents are dropped, and the fields are
     * read again when this provider is not itself editing.
     */
    void followFileChanges() const;
    //! Reads the fields again from the file as a new reader of it would.
    void readFieldsFromFile();
    //! Computes the extent that the file keeps of the layer (a shapefile's, a GeoPackage's) again.
    void recomputeStoredExtent();
    //! The record numbers of a shapefile's layer that no feature has (deleted records), ascending.
    static QList<VlmFeatureId> shapefileRecordGaps( OGRLayerH layer );
    //! The editing capabilities that \a layer, opened for update, offers.
    static int writeCapabilitiesOf( OGRLayerH layer, const QString &driver );
    //! The editing capabilities of the files of \a driver (asked once of a small file in memory).
    static int writeCapabilitiesOfDriver( const QString &driver );
    //! Whether the driver parses the whole file at each opening (GeoJSON, KML, GML ...).
    bool parsedWholeAtOpening() const;
    //! Writes null into the fields at \a fieldIndexes of every feature of \a layer.
    //! False when a feature could not be written back.
    bool writeNullValues( OGRLayerH layer, const QList<int> &fieldIndexes );
    //! Tells the other providers of the file that it was written.
    void announceFileWritten();
    //! The data source string of this layer with \a subset as its subset part.
    QString buildUri( const QString &subset ) const;
    OGRLayerH updateLayer();
    //! The dataset that writes go through: the transaction's while one runs, else the update dataset.
    GDALDatasetH updateDataset() const { return mTransactionDs ? mTransactionDs : mUpdateDs; }
    void dataWritten();
    //! Runs \a edit (a callable taking the update layer and returning success) inside a layer
    //! transaction where the format has one, then marks the data written. False without an
    //! update layer.
    template <class Edit> bool editUpdateLayer( Edit edit );
    /**
     * After one write inside a transaction on a SQLite-based data source (a GeoPackage, a SQLite
     * file): true when the writing must stop. A write that failed, or that the dataset reported
     * an error for while answering success (a full disk, an I/O error), can have made the
     * database drop the whole transaction, and every later write would reach the file on its
     * own; the error is kept, and the transaction is then rolled back.
     */
    bool stopWritingAfter( bool failed );

  public:
    /**
     * While \a allowed is not null, the SQLite connection behind \a dataset commits only while
     * *\a allowed is true: a statement that the database would commit on its own (after it
     * dropped the transaction the statement was meant for) fails instead of reaching the file.
     * Null takes the guard away. False for a dataset without such a connection.
     */
    static bool guardCommits( GDALDatasetH dataset, const bool *allowed );

  private:
    bool setOgrFields( OGRFeatureH f, const VlmAttributes &attributes, OGRFeatureDefnH defn );
    //! Writes one value, converted to what the field holds; false (and an error) when it cannot hold it.
    bool setOgrField( OGRFeatureH f, int index, const QVariant &value, OGRFieldDefnH fld, QTextCodec *codec );
    bool checkFieldValue( OGRFieldDefnH fld, const QVariant &value, QTextCodec *codec, QStringList &errors ) const;
    //! The code page OGR recodes a shapefile's text to; null where text is written as it is.
    QTextCodec *writeCodec();
    bool geoJsonFeaturesHaveIds();
    /**
     * The index of the integer property that gives the features of a GeoJSON \a layer their
     * ids (OGR's FID column: an "id" member of the properties, when the features have no id of
     * their own), or -1.
     */
    static int geoJsonIdProperty( OGRLayerH layer );
    /**
     * The ids of all features of \a layer (its attribute filter is cleared), in the order they are read; with \a valueCounts, the
     * number of features that hold a value (not null) of each field, by field name.
     */
    static QList<qint64> featureIdsOf( OGRLayerH layer, QHash<QString, qint64> *valueCounts = nullptr );
    //! Why the \a written copy of a GeoJSON file does not hold the features' ids and values as expected; empty when it does.
    QString idsReadBackError( OGRLayerH written, const QList<qint64> &expectedIds, const QHash<QString, qint64> &expectedValues ) const;
    //! Closes the dataset opened for a write that did not happen, unless update mode keeps it.
    void closeIdleUpdateDataset();
    //! Whether commits go through a staged copy (see VlmStagedCommit): a shapefile, a file written whole.
    bool stagesCommits() const;
    //! startEditTransaction() of such a file: the writes go to a staged copy.
    bool startStagedCommit();
    //! finishEditTransaction() of such a file: the staged copy replaces the files, or goes.
    bool finishStagedCommit( bool commit );
    //! Records what the file is when editing starts, to find writes of others before the commit.
    void recordEditBase();
    //! Records the fingerprint of the files (and, when they changed, their content) as the edits' base.
    void recordEditBaseFiles();
    //! Whether another writer wrote the file since editing started (the edit base was recorded).
    bool changedByAnotherWriter() const;
    /**
     * The same as changedByAnotherWriter(), at the cost of a few stat calls while nothing in the
     * data set's folder changed: an edit asks it each time it is made.
     */
    bool changedByAnotherWriterSinceProbe();
    //! The state of the files mEditProbeFiles names: the data set's folder and its files.
    QByteArray editProbe() const;
    //! The names, types and widths of the fields of \a layer.
    static QStringList fieldSignature( OGRLayerH layer );

    std::shared_ptr<VlmOgrConnectionPool> mPool;
    //! A write of the provider's own runs inside a layer transaction (see editUpdateLayer()).
    bool mInLayerTransaction = false;
    //! Whether the edit transaction's connection may commit now (see guardCommits()).
    bool mCommitAllowed = false;
    QString mPath;
    QString mLayerName;
    int mLayerIndex = 0;
    QString mSubsetString;
    QString mDriverName;
    VlmFields mFields;
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::Unknown;
    //! The type the file declares for the layer (Unknown where it declares none).
    VlmWkbTypes::Type mDeclaredType = VlmWkbTypes::Unknown;
    VlmCoordinateReferenceSystem mCrs;
    bool mValid = false;
    //! Whether the path named a file (not a folder, nor one inside an archive) when the provider opened.
    bool mNamesFile = false;
    mutable QMutex mMutex;
    mutable long long mFeatureCount = -2;
    mutable VlmRectangle mExtent;
    mutable bool mExtentValid = false;
    GDALDatasetH mUpdateDs = nullptr;
    bool mUpdateTried = false;
    int mUpdateMode = 0;
    bool mEditTransaction = false;
    mutable QStringList mSubLayers;
    mutable bool mSubLayersListed = false;
    //! The geometry family this layer shows of a table holding several (-1: every feature).
    int mFamilyFilter = -1;
    /**
     * Whether the features without geometry belong to this layer: to every layer of a table of
     * one family, and to the first family's sub-layer only of a table holding several, so that
     * writing every sub-layer writes each feature once.
     */
    bool mTakesNoGeometry = true;
    //! The "geometrytype=" part of the data source.
    QString mGeometryTypeName;
    //! What the features' geometries showed when the format declares no type.
    LayerScan mScan;
    bool mScanned = false;
    //! False once the data are written: the scan's counts and extents no longer hold.
    bool mScanCurrent = false;
    mutable int mCapabilities = -1;
    QPointer<VlmTransaction> mTransaction;
    GDALDatasetH mTransactionDs = nullptr;
    QRecursiveMutex *mTransactionLock = nullptr;
    QStringList mWriteWarnings;
    //! The DEFAULT clause of each field as OGR reports it (empty: none).
    QStringList mDefaults;
    //! Whether the features of a GeoJSON file carry ids (-1: not looked at yet).
    int mGeoJsonIds = -1;
    //! Copies of the definitions of the fields deleted inside the running transaction, newest last.
    QList<OGRFieldDefnH> mDeletedFieldDefns;
    //! The staged copy a commit writes to, while it runs.
    VlmStagedCommit *mStagedCommit = nullptr;
    //! The errors GDAL reported while a staged commit wrote: any refuses it.
    QStringList mStagedFailures;
    //! The staged shapefile is repacked before it replaces the files (features were deleted, geometries rewritten).
    bool mStagedRepack = false;
    //! Why startEditTransaction() refused the commit.
    QString mEditTransactionError;
    //! What the file was when editing started (formats with staged commits).
    bool mEditBaseValid = false;
    // (mutable: a file found only touched, its content the same, becomes the new base)
    mutable QByteArray mEditBaseFingerprint;
    //! The content of the files when editing started, and the fingerprint it was read at.
    QByteArray mEditBaseContent;
    mutable QByteArray mEditBaseContentFingerprint;
    int mEditBaseWrites = 0;
    QStringList mEditBaseFields;
    // what editProbe() gave when the files were last found to be the edit base's: while the
    // probe gives the same, the files are still those (the fingerprint lists a folder)
    QByteArray mEditProbe;
    QByteArray mProbedFingerprint;
    QList<QByteArray> mEditProbeFiles;
    //! How often the file was written by the providers of this process (shared by them all).
    std::shared_ptr<std::atomic<int>> mFileWrites;
    //! The count of writes that this provider's connections and fields reflect.
    mutable std::atomic<int> mSeenWrites { 0 };
    //! The fields were changed since update mode began: they are read from the file at its end.
    bool mFieldsWritten = false;
    //! Whether the staged commit running now added fields to a GeoJSON file.
    bool mStagedFieldsCreated = false;
    QList<VlmFeatureId> mRenumberingDeletions;
    //! The columns of a CSV file that hold its geometry, as the dataset written to has them.
    VlmOgrCsvColumns mCsvColumns;
};

#endif // VLMOGRPROVIDER_H
