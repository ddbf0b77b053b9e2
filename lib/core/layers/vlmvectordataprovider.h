#ifndef VLMVECTORDATAPROVIDER_H
#define VLMVECTORDATAPROVIDER_H

#include "velm_core.h"
#include "vlmaggregatecalculator.h"
#include "vlmdataprovider.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmfeaturesink.h"
#include "vlmfeaturesource.h"
#include "vlmfieldconstraints.h"
#include "vlmfields.h"
#include "vlmgeometry.h"
#include "vlmmaplayerdependency.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QSet>
#include <QStringList>

class VlmAbstractFeatureSource;
class VlmFeedback;
class QTextCodec;
class VlmVectorLayer;
#include "vlmrelation.h"
class VlmFeatureRenderer;

//! Attribute values by field index.
typedef QMap<int, QVariant> VlmAttributeMap;
//! Changed attribute values by feature id.
typedef QMap<VlmFeatureId, VlmAttributeMap> VlmChangedAttributesMap;
//! Geometries by feature id.
typedef QMap<VlmFeatureId, VlmGeometry> VlmGeometryMap;
//! A set of field indexes.
typedef QSet<int> VlmAttributeIds;
//! A list of field indexes.
typedef QList<int> VlmAttributeList;
//! Field indexes by field name.
typedef QMap<QString, int> VlmFieldNameMap;

/**
 * Base class of the vector data providers: the objects that read features, fields and
 * extents from one data source and, where the source supports it, write features,
 * attributes and geometries back. A provider's feature sources are independent of it, so
 * that they can be iterated on other threads while the provider changes.
 */
class VlmTransaction;

class VELM_CORE_EXPORT VlmVectorDataProvider : public VlmDataProvider, public VlmFeatureSink, public VlmFeatureSource
{
    Q_OBJECT

  public:
    enum Capability
    {
      NoCapabilities = 0,
      AddFeatures = 1,
      DeleteFeatures = 1 << 1,
      ChangeAttributeValues = 1 << 2,
      AddAttributes = 1 << 3,
      DeleteAttributes = 1 << 4,
      CreateSpatialIndex = 1 << 6,
      SelectAtId = 1 << 7,
      ChangeGeometries = 1 << 8,
      CreateAttributeIndex = 1 << 12,
      SelectEncoding = 1 << 13,
      SimplifyGeometries = 1 << 14,
      SimplifyGeometriesWithTopologicalValidation = 1 << 15,
      TransactionSupport = 1 << 16,
      CircularGeometries = 1 << 17,
      ChangeFeatures = 1 << 18,
      RenameAttributes = 1 << 19,
      FastTruncate = 1 << 20,
      ReadLayerMetadata = 1 << 21,
      WriteLayerMetadata = 1 << 22,
      CancelSupport = 1 << 23,
      CreateRenderer = 1 << 24,
    };
    Q_DECLARE_FLAGS( Capabilities, Capability )

    //! Bitmask of all editing capabilities.
    static const int EditingCapabilities = AddFeatures | DeleteFeatures | ChangeAttributeValues | AddAttributes
                                           | DeleteAttributes | ChangeGeometries | RenameAttributes;

    enum FeatureCountState
    {
      Uncounted = -2,
      UnknownCount = -1,
    };

    //! One native field type that a provider supports.
    struct NativeType
    {
      NativeType( const QString &typeDesc, const QString &typeName, QVariant::Type type, int minLen = 0, int maxLen = 0,
                  int minPrec = 0, int maxPrec = 0, QVariant::Type subType = QVariant::Invalid )
        : mTypeDesc( typeDesc ), mTypeName( typeName ), mType( type ), mMinLen( minLen ), mMaxLen( maxLen )
        , mMinPrec( minPrec ), mMaxPrec( maxPrec ), mSubType( subType )
      {}

      QString mTypeDesc;
      QString mTypeName;
      QVariant::Type mType;
      int mMinLen;
      int mMaxLen;
      int mMinPrec;
      int mMaxPrec;
      QVariant::Type mSubType;
    };

    explicit VlmVectorDataProvider( const QString &uri = QString(),
                                    const VlmDataProvider::ProviderOptions &options = VlmDataProvider::ProviderOptions() );
    ~VlmVectorDataProvider() override;

    //! A new feature source over the provider's data; the caller owns it.
    virtual VlmAbstractFeatureSource *featureSource() const = 0;
    //! The permanent storage type, as a friendly name.
    virtual QString storageType() const;
    VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const override = 0;
    VlmWkbTypes::Type wkbType() const override = 0;
    long long featureCount() const override = 0;
    //! True when the source has no feature.
    virtual bool empty() const;
    VlmFeatureSource::FeatureAvailability hasFeatures() const override;
    VlmFields fields() const override = 0;
    VlmCoordinateReferenceSystem sourceCrs() const override;
    VlmRectangle sourceExtent() const override;
    QString sourceName() const override { return QString(); }
    //! A short comment on the data.
    virtual QString dataComment() const;
    //! The smallest value of a field; the default walks the features once and caches minimum and maximum.
    QVariant minimumValue( int index ) const override;
    //! The largest value of a field.
    QVariant maximumValue( int index ) const override;
    /**
     * Whether feature \a fid is stored, whatever the subset string shows (a hidden feature can
     * still be changed or deleted). The base implementation asks for the feature by its id.
     */
    virtual bool storesFeature( VlmFeatureId fid ) const;
    //! The unique strings of a field that contain \a substring without regard to case.
    virtual QStringList uniqueStringsMatching( int index, const QString &substring, int limit = -1,
        VlmFeedback *feedback = nullptr ) const;
    //! An aggregate that the provider computes itself; \a ok is false when it cannot.
    virtual QVariant aggregate( VlmAggregateCalculator::Aggregate aggregate, int index,
                                const VlmAggregateCalculator::AggregateParameters &parameters,
                                VlmExpressionContext *context, bool &ok ) const;
    //! The possible values of an enumeration field; \a enumList is emptied when the field is not one.
    virtual void enumValues( int index, QStringList &enumList ) const
    {
      Q_UNUSED( index )
      enumList.clear();
    }

    //! The layers the data source depends on (for example those whose edits change its data); none by default.
    virtual QSet<VlmMapLayerDependency> dependencies() const { return QSet<VlmMapLayerDependency>(); }

    bool addFeatures( QList<VlmFeature> &flist, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeatures;
    //! Deletes the features with the ids \a id.
    virtual bool deleteFeatures( const VlmFeatureIds &id );
    //! Removes every feature.
    virtual bool truncate();
    //! Cancels a reload in progress.
    virtual bool cancelReload();
    //! Adds fields; the layer's field list must be updated afterwards.
    virtual bool addAttributes( const QList<VlmField> &attributes );
    //! Deletes the fields with the indexes \a attributes.
    virtual bool deleteAttributes( const VlmAttributeIds &attributes );
    //! Renames fields (index to new name).
    virtual bool renameAttributes( const QMap<int, QString> &renamedAttributes );
    //! Changes attribute values.
    virtual bool changeAttributeValues( const VlmChangedAttributesMap &attr_map );
    //! Changes attribute values and geometries in one call.
    virtual bool changeFeatures( const VlmChangedAttributesMap &attr_map, const VlmGeometryMap &geometry_map );
    //! The literal default value of a field.
    virtual QVariant defaultValue( int fieldIndex ) const;
    //! The default value clause of a field.
    virtual QString defaultValueClause( int fieldIndex ) const;
    //! Whether a constraint check may be skipped for a field.
    virtual bool skipConstraintCheck( int fieldIndex, VlmFieldConstraints::Constraint constraint, const QVariant &value = QVariant() ) const;
    //! Changes geometries.
    virtual bool changeGeometryValues( const VlmGeometryMap &geometry_map );
    //! Creates a spatial index on the source.
    virtual bool createSpatialIndex();

    //! The transaction the provider takes part in, or null; the provider does not own it.
    virtual VlmTransaction *transaction() const { return nullptr; }
    /**
     * Lets the provider take part in \a transaction (null leaves it): its reads and writes
     * then go through the transaction's connection while the transaction runs. False when the
     * provider has no transactions.
     */
    virtual bool setTransaction( VlmTransaction *transaction ) { Q_UNUSED( transaction ) return false; }
    //! Creates an index on one field.
    virtual bool createAttributeIndex( int field );
    //! The capabilities of the provider.
    virtual VlmVectorDataProvider::Capabilities capabilities() const;
    //! Why the data cannot be edited, for a provider that offers no editing of data it could hold (empty: no reason known).
    virtual QString editingRefusal() const { return QString(); }
    //! The capabilities in readable form, comma separated.
    QString capabilitiesString() const;
    //! Sets the text encoding of the data.
    virtual void setEncoding( const QString &e );
    //! The text encoding of the data.
    QString encoding() const;
    //! The index of a field name; -1 when there is none.
    int fieldNameIndex( const QString &fieldName ) const;
    //! Field indexes by name.
    QMap<QString, int> fieldNameMap() const;
    //! The indexes of all fields.
    virtual VlmAttributeList attributeIndexes() const;
    //! The indexes of the primary key fields.
    virtual VlmAttributeList pkAttributeIndexes() const { return VlmAttributeList(); }
    /**
     * The N-1 relations between \a self (the layer that uses this provider) and \a layers,
     * discovered from the source's own constraints; none by default.
     */
    virtual QList<VlmRelation> discoverRelations( const VlmVectorLayer *self, const QList<VlmVectorLayer *> &layers ) const;
    //! Field names for labeling, by index.
    virtual QMap<int, QString> palAttributeIndexNames() const;
    //! The constraints the source itself places on a field.
    VlmFieldConstraints::Constraints fieldConstraints( int fieldIndex ) const;
    //! The native types the provider supports.
    QList<VlmVectorDataProvider::NativeType> nativeTypes() const;
    //! Whether the type of \a field is supported.
    bool supportedType( const VlmField &field ) const;
    //! Whether features of another geometry type are refused.
    virtual bool doesStrictFeatureTypeCheck() const { return true; }
    //! A new renderer built from the provider's own style information; null without CreateRenderer.
    virtual VlmFeatureRenderer *createRenderer( const QVariantMap &configuration = QVariantMap() ) const
    {
      Q_UNUSED( configuration )
      return nullptr;
    }
    //! The encodings that can be chosen.
    static QStringList availableEncodings();
    //! Whether errors are recorded.
    bool hasErrors() const;
    //! Clears the recorded errors.
    void clearErrors();
    //! The recorded error strings.
    QStringList errors() const;
    //! Whether styles can be saved to and loaded from the source's database.
    virtual bool isSaveAndLoadStyleToDatabaseSupported() const;
    //! Whether styles can be deleted from the source's database.
    virtual bool isDeleteStyleFromDatabaseSupported() const;
    //! A string converted to a value of \a type.
    static QVariant convertValue( QVariant::Type type, const QString &value );
    //! Reopens the source.
    virtual void forceReload() {}
    //! Whether the source has metadata.
    virtual bool hasMetadata() const { return true; }
    //! Provider-specific metadata.
    virtual QVariantMap metadata() const { return QVariantMap(); }
    //! The translated metadata key.
    virtual QString translateMetadataKey( const QString &mdKey ) const { return mdKey; }
    //! The translated metadata value.
    virtual QString translateMetadataValue( const QString &mdKey, const QVariant &value ) const
    {
      Q_UNUSED( mdKey )
      return value.toString();
    }

  signals:
    //! An error in this provider.
    void raiseError( const QString &msg ) const;

  public: // protected in use; callable on any provider
    //! Invalidates the min/max cache.
    void clearMinMaxCache();
    //! Fills the min/max cache.
    void fillMinMaxCache() const;
    //! Records an error that needs the user's attention.
    void pushError( const QString &msg ) const;
    //! The geometry converted to the provider's geometry type.
    VlmGeometry convertToProviderType( const VlmGeometry &geom ) const;
    //! Sets the supported native types.
    void setNativeTypes( const QList<VlmVectorDataProvider::NativeType> &nativeTypes );
    //! The codec in use.
    QTextCodec *textEncoding() const;

  private:
    mutable bool mCacheMinMaxDirty = true;
    mutable QMap<int, QVariant> mCacheMinValues;
    mutable QMap<int, QVariant> mCacheMaxValues;
    mutable QMutex mMinMaxMutex;
    QTextCodec *mEncoding = nullptr;
    mutable QStringList mErrors;
    QList<NativeType> mNativeTypes;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmVectorDataProvider::Capabilities )

#endif // VLMVECTORDATAPROVIDER_H
