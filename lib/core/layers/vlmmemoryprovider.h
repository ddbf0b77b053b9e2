#ifndef VLMMEMORYPROVIDER_H
#define VLMMEMORYPROVIDER_H

#include "velm_core.h"
#include "vlmvectordataprovider.h"

#include <QMap>
#include <QMutex>
#include <QReadWriteLock>
#include <QVector>

/**
 * The "memory" provider: keeps its features in memory. Its data source is a geometry type
 * word ("point", "linestring", "polygon", "multipoint", "multilinestring", "multipolygon",
 * "none", or any WKB type name such as "PointZ") optionally followed by query items: "crs",
 * "index=yes" and "field=name:type(length,precision)", repeatable, with the types "integer",
 * "long", "double", "string", "bool", "date", "time" and "datetime". The provider is fully
 * editable; its subset string is an expression.
 */
class VELM_CORE_EXPORT VlmMemoryProvider : public VlmVectorDataProvider
{
    Q_OBJECT

  public:
    explicit VlmMemoryProvider( const QString &uri = QString(),
                                const VlmDataProvider::ProviderOptions &options = VlmDataProvider::ProviderOptions() );
    ~VlmMemoryProvider() override;

    //! The provider key, "memory".
    static QString providerKey() { return QStringLiteral( "memory" ); }

    VlmAbstractFeatureSource *featureSource() const override;
    QString storageType() const override { return QStringLiteral( "Memory storage" ); }
    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const override;
    VlmWkbTypes::Type wkbType() const override { return mWkbType; }
    long long featureCount() const override;
    VlmFields fields() const override;
    bool addFeatures( QList<VlmFeature> &flist, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeatures;
    bool deleteFeatures( const VlmFeatureIds &id ) override;
    bool addAttributes( const QList<VlmField> &attributes ) override;
    bool renameAttributes( const QMap<int, QString> &renamedAttributes ) override;
    bool deleteAttributes( const VlmAttributeIds &attributes ) override;
    bool changeAttributeValues( const VlmChangedAttributesMap &attr_map ) override;
    bool changeGeometryValues( const VlmGeometryMap &geometry_map ) override;
    bool truncate() override;
    bool createSpatialIndex() override;
    VlmVectorDataProvider::Capabilities capabilities() const override;
    VlmFeatureIds allFeatureIds() const override;

    QString subsetString() const override;
    bool setSubsetString( const QString &theSQL, bool updateFeatureCount = true ) override;
    bool supportsSubsetString() const override { return true; }

    QString name() const override { return providerKey(); }
    QString description() const override { return QStringLiteral( "Memory provider" ); }
    VlmRectangle extent() const override;
    void updateExtents() override;
    bool isValid() const override { return mValid; }
    VlmCoordinateReferenceSystem crs() const override { return mCrs; }

    //! Whether feature \a fid is stored, whatever the subset string shows.
    bool storesFeature( VlmFeatureId fid ) const override;

    //! The memory data source that describes \a fields, \a wkbType and \a crs.
    static QString createMemoryUri( const VlmFields &fields, VlmWkbTypes::Type wkbType,
                                    const VlmCoordinateReferenceSystem &crs );

    /**
     * A commit of a layer's edits changes the provider wholly or not at all: beginCommit() keeps
     * the stored fields and features, rollBackCommit() returns to them after a stage of the
     * commit failed, endCommit() lets them go.
     */
    void beginCommit();
    void rollBackCommit();
    void endCommit();

  private:
    bool parseUri( const QString &uri );
    VlmFeatureIds matchingIdsLocked() const;
    //! The features in id order as a vector, made again after a change; called with the lock held.
    QVector<VlmFeature> orderedFeaturesLocked() const;

    mutable QReadWriteLock mLock;
    QMap<VlmFeatureId, VlmFeature> mFeatures;
    // The features of the map in id order, which iterators walk faster than the map. Emptied
    // before every change of the features (so that the map's features are not shared when
    // they change), made again by the next reader under its own mutex.
    mutable QVector<VlmFeature> mOrdered;
    mutable bool mOrderedValid = false;
    mutable QMutex mOrderedMutex;
    VlmFeatureId mNextFeatureId = 1;
    VlmFields mFields;
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::Unknown;
    VlmCoordinateReferenceSystem mCrs;
    QString mSubsetString;
    mutable VlmRectangle mExtent;
    mutable bool mExtentDirty = true;
    bool mValid = false;
    bool mSpatialIndex = false;
    //! What beginCommit() kept.
    struct Saved
    {
      bool active = false;
      QMap<VlmFeatureId, VlmFeature> features;
      VlmFields fields;
      VlmFeatureId nextFeatureId = 1;
    } mSaved;
};

#endif // VLMMEMORYPROVIDER_H
