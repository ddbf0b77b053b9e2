#ifndef VLMVECTORLAYERJOININFO_H
#define VLMVECTORLAYERJOININFO_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfield.h"
#include "vlmmaplayerref.h"
#include "vlmvectorlayer.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>

/**
 * Defines a left outer join from a vector layer (the target layer) to another vector layer:
 * [our layer].targetField = [join layer].joinField. A target feature gets the attributes
 * of the first joined feature whose join field equals its target field.
 */
class VELM_CORE_EXPORT VlmVectorLayerJoinInfo
{
  public:
    VlmVectorLayerJoinInfo() = default;
    VlmVectorLayerJoinInfo( const VlmVectorLayerJoinInfo &other ) = default;
    VlmVectorLayerJoinInfo &operator=( const VlmVectorLayerJoinInfo &other ) = default;
    ~VlmVectorLayerJoinInfo() = default;

    //! The joined layer; null when none is set, only its id is set or it has been deleted.
    VlmVectorLayer *joinLayer() const { return mJoinLayerRef.get(); }
    //! Sets the joined layer (a weak reference: the layer is not owned).
    void setJoinLayer( VlmVectorLayer *layer ) { mJoinLayerRef = _LayerRef<VlmVectorLayer>( layer ); }
    QString joinLayerId() const { return mJoinLayerRef.layerId; }
    //! Refers to the layer by id only; the layer itself is set by the join buffer's resolveReferences().
    void setJoinLayerId( const QString &layerId ) { mJoinLayerRef = _LayerRef<VlmVectorLayer>(); mJoinLayerRef.layerId = layerId; }

    void setTargetFieldName( const QString &fieldName ) { mTargetFieldName = fieldName; }
    QString targetFieldName() const { return mTargetFieldName; }
    void setJoinFieldName( const QString &fieldName ) { mJoinFieldName = fieldName; }
    QString joinFieldName() const { return mJoinFieldName; }

    //! The prefix of the joined field names; a null prefix means the joined layer's name and "_".
    void setPrefix( const QString &prefix ) { mPrefix = prefix; }
    QString prefix() const { return mPrefix; }

    void setUsingMemoryCache( bool enabled ) { mMemoryCache = enabled; }
    bool isUsingMemoryCache() const { return mMemoryCache; }

    bool isDynamicFormEnabled() const { return mDynamicForm; }
    void setDynamicFormEnabled( bool enabled ) { mDynamicForm = enabled; }

    bool isEditable() const { return mEditable; }
    //! Sets whether joined fields can be edited; a join that is not editable neither upserts nor cascades.
    void setEditable( bool enabled );

    bool hasUpsertOnEdit() const { return mUpsertOnEdit; }
    void setUpsertOnEdit( bool enabled ) { mUpsertOnEdit = enabled; }
    bool hasCascadedDelete() const { return mCascadedDelete; }
    void setCascadedDelete( bool enabled ) { mCascadedDelete = enabled; }

    //! The name the joined field \a field gets in the target layer.
    QString prefixedFieldName( const VlmField &field ) const;

    //! The joined feature held in the joined fields of the target feature \a feature.
    VlmFeature extractJoinedFeature( const VlmFeature &feature ) const;

    //! Sets the subset of joined fields; null means all fields. The definition shares it with its copies.
    void setJoinFieldNamesSubset( QStringList *fieldNamesSubset ) { mJoinFieldsSubset = std::shared_ptr<QStringList>( fieldNamesSubset ); }
    //! The subset of joined fields, or null when all fields are joined.
    QStringList *joinFieldNamesSubset() const { return mJoinFieldsSubset.get(); }

    void setJoinFieldNamesBlackList( const QStringList &blackList ) { mBlackList = blackList; }
    QStringList joinFieldNamesBlackList() const { return mBlackList; }

    //! True when a subset is set or, with \a blacklisted, when the black list is not empty.
    bool hasSubset( bool blacklisted = true ) const;

    //! The names of the joined fields to use, taking the black list (with \a blacklisted) and the subset into account.
    static QStringList joinFieldNamesSubset( const VlmVectorLayerJoinInfo &info, bool blacklisted = true );

    bool operator==( const VlmVectorLayerJoinInfo &other ) const
    {
      return mTargetFieldName == other.mTargetFieldName &&
             mJoinLayerRef.layerId == other.mJoinLayerRef.layerId &&
             mJoinFieldName == other.mJoinFieldName &&
             mJoinFieldsSubset == other.mJoinFieldsSubset &&
             mMemoryCache == other.mMemoryCache &&
             mPrefix == other.mPrefix;
    }
    bool operator!=( const VlmVectorLayerJoinInfo &other ) const { return !( *this == other ); }

  protected:
    QString mTargetFieldName;
    _LayerRef<VlmVectorLayer> mJoinLayerRef;
    QString mJoinFieldName;
    QString mPrefix;
    bool mMemoryCache = false;
    std::shared_ptr<QStringList> mJoinFieldsSubset;
    //! Whether the memory cache must be filled again before it is used.
    bool cacheDirty = true;
    bool mDynamicForm = false;
    bool mEditable = false;
    bool mUpsertOnEdit = false;
    bool mCascadedDelete = false;
    QStringList mBlackList;
    //! The joined attributes by the text of their join field value, filled by the join buffer.
    QHash<QString, VlmAttributes> cachedAttributes;

    friend class VlmVectorLayerJoinBuffer;
    friend class VlmVectorLayerFeatureIterator;
};

#endif // VLMVECTORLAYERJOININFO_H
