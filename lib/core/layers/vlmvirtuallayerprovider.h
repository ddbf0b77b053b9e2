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

#include <atomic>
#include <memory>
#include <vector>

class VlmVectorLayer;
struct sqlite3;

/**
 * The "virtual" provider: the features of an SQL query over other layers. Its data source is
 * the text of a VlmVirtualLayerDefinition (VlmVirtualLayerDefinition::toString()).
 *
 * Each source layer becomes an SQLite virtual table named after the source layer, whose rows
 * are the layer's features: the feature id as the row id, one column per field and a
 * "geometry" column holding the geometry as WKB. The query runs as written over these tables;
 * the names the provider writes into SQL itself (table and column names) are quoted. Spatial
 * functions over WKB geometries are available in the query: st_geomfromtext, st_astext,
 * st_makepoint, st_intersects, st_contains, st_within, st_touches, st_disjoint, st_distance,
 * st_area, st_length, st_buffer and st_centroid.
 *
 * The query runs again whenever features are read, so the features follow the source layers.
 * A query that SQLite refuses makes the provider invalid with the SQLite error text. A lazy
 * definition postpones everything until reloadData(). The definition's file path, when given,
 * names an existing SQLite database in which the tables are made (in its temporary schema, so
 * the file is not changed); a missing file makes the provider invalid.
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
    //! The project layers that the definition refers to by id: the view shows their data.
    QSet<VlmMapLayerDependency> dependencies() const override;

    //! The definition the provider was made with.
    VlmVirtualLayerDefinition definition() const { return mDefinition; }

    //! \a name quoted as an SQL identifier.
    static QString quotedIdentifier( const QString &name );

  private:
    bool loadData();
    void closeDatabase();
    bool runQuery( QMap<VlmFeatureId, VlmFeature> &features, QString &error ) const;
    void fail( const QString &message );

    VlmVirtualLayerDefinition mDefinition;
    mutable QMutex mMutex;
    sqlite3 *mDb = nullptr;

    bool mValid = false;
    VlmFields mFields;
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::NoGeometry;
    VlmCoordinateReferenceSystem mCrs;
    int mGeometryColumn = -1;
    int mUidColumn = -1;
    QList<int> mFieldColumns;
    mutable VlmRectangle mExtent;
    mutable bool mExtentDirty = true;
    // the layers the definition loads itself, owned here
    std::vector<std::unique_ptr<VlmVectorLayer>> mOwnedLayers;

  public:
    // Set by cancelReload(): the running (or next) statement stops at SQLite's next progress check.
    mutable std::atomic<bool> mCancelRequested{ false };
    // The layers behind the virtual tables, by the key the table was created with; read by
    // the virtual table module only.
    struct SourceTable
    {
      QPointer<VlmVectorLayer> layer;
      QString name;
    };
    QHash<QString, SourceTable> mSourceTables;
    QHash<long long, VlmCoordinateReferenceSystem> mSridCrs;
};

#endif // VLMVIRTUALLAYERPROVIDER_H
