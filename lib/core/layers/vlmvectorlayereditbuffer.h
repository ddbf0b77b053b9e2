#ifndef VLMVECTORLAYEREDITBUFFER_H
#define VLMVECTORLAYEREDITBUFFER_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfield.h"
#include "vlmfields.h"
#include "vlmgeometry.h"
#include "vlmvectordataprovider.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>

class VlmVectorLayer;
class VlmVectorLayerUndoCommand;

typedef QMap<VlmFeatureId, VlmFeature> VlmFeatureMap;

/**
 * The uncommitted edits of a vector layer: features added and deleted, attribute values and
 * geometries changed, fields added, deleted and renamed. Field indexes are those of the
 * layer as it is seen while editing (the provider's fields without the deleted ones, renamed,
 * followed by the added fields). commitChanges() writes everything to the data provider
 * inside one transaction where the provider has one; on failure nothing is removed from the
 * buffer.
 */
class VELM_CORE_EXPORT VlmVectorLayerEditBuffer : public QObject
{
    Q_OBJECT

  public:
    VlmVectorLayerEditBuffer() = default;
    explicit VlmVectorLayerEditBuffer( VlmVectorLayer *layer );
    ~VlmVectorLayerEditBuffer() override = default;

    //! Whether there are uncommitted edits.
    virtual bool isModified() const;
    //! Adds a feature; it gets a new negative id, written into \a f.
    virtual bool addFeature( VlmFeature &f );
    //! Adds copies of the features.
    virtual bool addFeatures( QList<VlmFeature> &features );
    virtual bool deleteFeature( VlmFeatureId fid );
    virtual bool deleteFeatures( const VlmFeatureIds &fid );
    virtual bool changeGeometry( VlmFeatureId fid, const VlmGeometry &geom );
    virtual bool changeAttributeValue( VlmFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue = QVariant() );
    virtual bool changeAttributeValues( VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues );
    virtual bool addAttribute( const VlmField &field );
    virtual bool deleteAttribute( int attr );
    virtual bool renameAttribute( int attr, const QString &newName );
    /**
     * Writes the edits to the provider in stages: add attributes, add features, change
     * attribute values, change geometries, delete features, delete attributes (renames go
     * with the added attributes). Messages are appended to \a commitErrors.
     */
    virtual bool commitChanges( QStringList &commitErrors );
    //! Discards every edit.
    virtual void rollBack();

    VlmFeatureMap addedFeatures() const { return mAddedFeatures; }
    bool isFeatureAdded( VlmFeatureId id ) const { return mAddedFeatures.contains( id ); }
    VlmChangedAttributesMap changedAttributeValues() const { return mChangedAttributeValues; }
    bool isFeatureAttributesChanged( VlmFeatureId id ) const { return mChangedAttributeValues.contains( id ); }
    VlmAttributeList deletedAttributeIds() const { return mDeletedAttributeIds; }
    bool isAttributeDeleted( int index ) const { return mDeletedAttributeIds.contains( index ); }
    QList<VlmField> addedAttributes() const { return mAddedAttributes; }
    VlmGeometryMap changedGeometries() const { return mChangedGeometries; }
    bool isFeatureGeometryChanged( VlmFeatureId id ) const { return mChangedGeometries.contains( id ); }
    VlmFeatureIds deletedFeatureIds() const { return mDeletedFeatureIds; }
    bool isFeatureDeleted( VlmFeatureId id ) const { return mDeletedFeatureIds.contains( id ); }

    //! The layer's fields as they are while editing.
    VlmFields editedFields() const;
    //! A provider feature as it is while editing (its attributes follow editedFields()).
    void applyEdits( VlmFeature &f ) const;

  signals:
    void layerModified();
    void featureAdded( VlmFeatureId fid );
    void featureDeleted( VlmFeatureId fid );
    void committedGeometriesChanges( const QString &layerId, const VlmGeometryMap &changedGeometries );
    void committedAttributeValuesChanges( const QString &layerId, const VlmChangedAttributesMap &changedAttributesValues );
    void committedFeaturesRemoved( const QString &layerId, const VlmFeatureIds &deletedFeatureIds );
    void committedFeaturesAdded( const QString &layerId, const QList<VlmFeature> &addedFeatures );
    void committedAttributesRenamed( const QString &layerId, const QMap<int, QString> &renamedAttributes );
    void committedAttributesAdded( const QString &layerId, const QList<VlmField> &addedAttributes );
    void committedAttributesDeleted( const QString &layerId, const VlmAttributeList &deletedAttributes );
    void attributeRenamed( int idx, const QString &newName );
    void attributeDeleted( int idx );
    void attributeAdded( int idx );
    void attributeValueChanged( VlmFeatureId fid, int idx, const QVariant &value );
    void geometryChanged( VlmFeatureId fid, const VlmGeometry &geom );

  protected:
    //! After a command of \a layer was pushed: the rollback a slot asked for, a cleared stack once editing ended.
    static void editPushed( VlmVectorLayer *layer );
    //! False once the buffer's layer left editing mode or edits with another buffer.
    bool acceptsEdits() const;
    //! Emits the committed... signals of a commit that wrote these changes, each only where it has content.
    void emitCommitted( const QString &layerId, const QList<VlmField> &addedFields, const QMap<int, QString> &renamedFields,
                        const VlmAttributeList &deletedFields, const QList<VlmFeature> &addedFeatures,
                        const VlmChangedAttributesMap &values, const VlmGeometryMap &geometries, const VlmFeatureIds &deleted );
    //! Updates the feature with the uncommitted geometry change.
    void updateFeatureGeometry( VlmFeature &f ) const;
    //! Updates the feature with the uncommitted attribute changes.
    void updateChangedAttributes( VlmFeature &f ) const;

    // helpers of the field bookkeeping, protected in use
    //! Called when the position on the undo stack changes: the layer is told it was modified.
    void undoIndexChanged( int index );
    //! Applies the buffer's field changes (deleted, renamed, added fields) to \a fields, taken as the provider's fields.
    void updateFields( VlmFields &fields ) const;
    //! Makes room in the added features and the changed values for a field added at \a index.
    void handleAttributeAdded( int index );
    //! Removes the field at \a index from the added features and the changed values.
    void handleAttributeDeleted( int index );
    //! Moves the keys from \a index on by \a offset.
    void updateAttributeMapIndex( VlmAttributeMap &attrs, int index, int offset ) const;
    //! Tells the layer to rebuild its fields.
    void updateLayerFields();

    VlmVectorLayer *L = nullptr;
    //! Deleted provider feature ids.
    VlmFeatureIds mDeletedFeatureIds;
    VlmFeatureMap mAddedFeatures;
    VlmChangedAttributesMap mChangedAttributeValues;
    //! Deleted provider field indexes, sorted.
    VlmAttributeList mDeletedAttributeIds;
    QList<VlmField> mAddedAttributes;
    //! Provider field index to its new name.
    QMap<int, QString> mRenamedAttributes;
    VlmGeometryMap mChangedGeometries;

  private:
    //! Runs the command's edit and puts it on the layer's undo stack (without a layer it is run and dropped).
    void pushCommand( VlmVectorLayerUndoCommand *command );
    void doAddAttribute( const VlmField &field );
    void doDeleteAttribute( int attr );
    //! Renames the field and returns its previous name.
    QString doRenameAttribute( int attr, const QString &newName );
    VlmFeatureId nextFid() { return mNextFid--; }
    VlmVectorDataProvider *provider() const;
    /**
     * Whether an edit of a feature or field that the provider already has is refused because
     * another writer changed the file since editing started (its ids may name other features
     * now). The reason goes to the message log and to the provider's errors, which the layer
     * raises.
     */
    bool refusedAfterAnotherWriter() const;
    //! Provider fields still present, by provider index, in layer order.
    QList<int> keptProviderIndexes() const;
    //! Whether the provider stores feature \a fid, whatever its subset string shows.
    bool providerStores( VlmFeatureId fid ) const;
    /**
     * Writes the field changes that come before the features: the deleted fields whose names an
     * added or renamed field takes (so that the name is free when it is used again), the renames
     * (through temporary names where one takes the name another gives up), then the added fields.
     * \a earlyDeleted receives the provider indexes deleted here (as they were before).
     */
    bool writeFieldsBeforeFeatures( VlmVectorDataProvider *p, QStringList &commitErrors, QList<int> &earlyDeleted );
    VlmFeatureId mNextFid = -1;

    friend class VlmVectorLayerUndoCommand;
    friend class VlmVectorLayerUndoCommandAddFeature;
    friend class VlmVectorLayerUndoCommandDeleteFeature;
    friend class VlmVectorLayerUndoCommandChangeGeometry;
    friend class VlmVectorLayerUndoCommandChangeAttribute;
    friend class VlmVectorLayerUndoCommandAddAttribute;
    friend class VlmVectorLayerUndoCommandDeleteAttribute;
    friend class VlmVectorLayerUndoCommandRenameAttribute;
};

#endif // VLMVECTORLAYEREDITBUFFER_H
