#ifndef VLMVECTORLAYERJOINBUFFER_H
#define VLMVECTORLAYERJOINBUFFER_H

#include "velm_core.h"
#include "vlmfeaturesink.h"
#include "vlmfields.h"
#include "vlmvectorlayerjoininfo.h"

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>

class VlmProject;
class VlmVectorLayer;

typedef QList<VlmVectorLayerJoinInfo> VlmVectorJoinList;

/**
 * Manages joined fields for a vector layer: the join definitions, the joined fields that
 * are appended to the layer's fields, their XML in project files, and the edits of joined
 * fields that reach the joined layers.
 */
class VELM_CORE_EXPORT VlmVectorLayerJoinBuffer : public QObject, public VlmFeatureSink
{
    Q_OBJECT

  public:
    explicit VlmVectorLayerJoinBuffer( VlmVectorLayer *layer = nullptr );

    /**
     * Adds a join; false when it is refused: a join to the layer itself, a join whose
     * joined layer joins this layer (directly or through other joins), or a second join to
     * the same layer.
     */
    bool addJoin( const VlmVectorLayerJoinInfo &joinInfo );
    //! Removes the join to the layer with the id \a joinLayerId; true when one was removed.
    bool removeJoin( const QString &joinLayerId );

    //! Appends the joined fields to \a fields.
    void updateFields( VlmFields &fields );

    //! Fills the memory cache of every join that uses one ("Calls cacheJoinLayer() for all vector joins").
    void createJoinCaches();

    //! Writes the joins below the layer node.
    void writeXml( QDomNode &layer_node, QDomDocument &document ) const;
    //! Reads the joins from the layer node; call resolveReferences() afterwards.
    void readXml( const QDomNode &layer_node );
    //! Sets the joined layers from their ids, looked up in \a project.
    void resolveReferences( VlmProject *project );

    bool containsJoins() const { return !mVectorJoins.isEmpty(); }
    const VlmVectorJoinList &vectorJoins() const { return mVectorJoins; }

    //! The join that gives the field \a index of \a fields, or null; \a sourceFieldIndex receives its index in the joined layer.
    const VlmVectorLayerJoinInfo *joinForFieldIndex( int index, const VlmFields &fields, int &sourceFieldIndex ) const;
    //! The index of the first field of \a info in \a fields; -1 when the join is not there.
    int joinedFieldsOffset( const VlmVectorLayerJoinInfo *info, const VlmFields &fields );
    //! The indexes in \a joinLayer of the fields named in \a joinFieldsSubset.
    static QVector<int> joinSubsetIndices( VlmVectorLayer *joinLayer, const QStringList &joinFieldsSubset );
    //! The indexes in \a joinFields of the fields named in \a joinFieldsSubset.
    static QVector<int> joinSubsetIndices( const VlmFields &joinFields, const QStringList &joinFieldsSubset );

    //! The joins whose target field is \a field.
    QList<const VlmVectorLayerJoinInfo *> joinsWhereFieldIsId( const VlmField &field ) const;
    //! The joined feature of the target feature \a feature; an invalid feature when there is none.
    VlmFeature joinedFeatureOf( const VlmVectorLayerJoinInfo *info, const VlmFeature &feature ) const;
    //! The target feature of the joined feature \a feature; an invalid feature when there is none.
    VlmFeature targetedFeatureOf( const VlmVectorLayerJoinInfo *info, const VlmFeature &feature ) const;

    //! Whether \a info is the join to the layer's auxiliary layer.
    bool isAuxiliaryJoin( const VlmVectorLayerJoinInfo &info ) const;

    //! A new buffer with the same layer and joins; the caller owns it.
    VlmVectorLayerJoinBuffer *clone() const;

    /**
     * Adds or updates the joined features of features added to the target layer, for the
     * editable joins with upsert on edit; a joined feature whose fields would all be empty
     * is not created. \a flags are ignored.
     */
    bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeature;

    //! Changes one joined attribute of the target feature \a fid in its joined layer.
    bool changeAttributeValue( VlmFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue = QVariant() );
    //! Changes several joined attributes of the target feature \a fid.
    bool changeAttributeValues( VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues = VlmAttributeMap() );
    //! Deletes the joined features of the target feature \a fid for the joins with cascaded delete.
    bool deleteFeature( VlmFeatureId fid ) const;
    bool deleteFeatures( const VlmFeatureIds &fids ) const;

    /**
     * Commits the edits of the joined layers that the target layer's edit session put into
     * editing mode (edits of joined fields go into the joined layers' edit buffers), after the
     * target layer committed; the errors of a joined layer that fails are added to \a errors.
     */
    bool commitJoinedEdits( QStringList &errors );
    //! Rolls back the edits of those joined layers, with the target layer's.
    void rollBackJoinedEdits();
    //! Whether those joined layers hold uncommitted edits.
    bool hasJoinedEdits() const;

  signals:
    //! Emitted whenever the list of joined fields changes.
    void joinedFieldsChanged();

  private:
    void cacheJoinLayer( VlmVectorLayerJoinInfo &joinInfo );
    void connectJoinedLayer( VlmVectorLayer *layer );
    //! Whether \a from joins \a to, directly or through its own joins.
    static bool reachesLayer( const VlmVectorLayer *from, const VlmVectorLayer *to, int depth = 0 );
    /**
     * Runs \a edit on the joined layer \a layer in editing mode: a layer not being edited is put
     * into editing mode, and committed and rolled back with the target layer. The edit is one
     * step of the target layer's undo stack too. Nothing reaches the joined layer's provider.
     */
    template <class Edit> bool editJoinedLayer( VlmVectorLayer *layer, Edit edit ) const;
    //! Adds a feature to the joined layer's edit buffer.
    bool addJoinedFeature( VlmVectorLayer *layer, VlmFeature &feature ) const;
    bool changeJoinedValues( VlmVectorLayer *layer, VlmFeatureId fid, const VlmAttributeMap &values ) const;
    bool deleteJoinedFeature( VlmVectorLayer *layer, VlmFeatureId fid ) const;

    VlmVectorJoinList mVectorJoins;
    mutable QMutex mMutex;
    VlmVectorLayer *mLayer = nullptr;
    //! The joined layers put into editing mode for the target layer's edit session.
    mutable QList<QPointer<VlmVectorLayer>> mStartedEditing;
};

#endif // VLMVECTORLAYERJOINBUFFER_H
