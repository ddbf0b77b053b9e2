#ifndef VLMVECTORLAYEREDITPASSTHROUGH_H
#define VLMVECTORLAYEREDITPASSTHROUGH_H

#include "velm_core.h"
#include "vlmvectorlayereditbuffer.h"

#include <functional>

class VlmTransaction;
class VlmVectorLayerUndoPassthroughCommand;

/**
 * The edit buffer of a layer in a running transaction: every edit goes straight to the data
 * provider, inside the transaction, as an undo command that rolls back to a savepoint. Nothing
 * is buffered; committing the layer keeps the edits in the transaction, rolling it back
 * returns to the state editing started from.
 */
class VELM_CORE_EXPORT VlmVectorLayerEditPassthrough : public VlmVectorLayerEditBuffer
{
    Q_OBJECT

  public:
    explicit VlmVectorLayerEditPassthrough( VlmVectorLayer *layer );

    bool isModified() const override;
    bool addFeature( VlmFeature &f ) override;
    bool addFeatures( QList<VlmFeature> &features ) override;
    bool deleteFeature( VlmFeatureId fid ) override;
    bool deleteFeatures( const VlmFeatureIds &fids ) override;
    bool changeGeometry( VlmFeatureId fid, const VlmGeometry &geom ) override;
    bool changeAttributeValue( VlmFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue = QVariant() ) override;
    bool changeAttributeValues( VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues ) override;
    bool addAttribute( const VlmField &field ) override;
    bool deleteAttribute( int attr ) override;
    bool renameAttribute( int attr, const QString &newName ) override;
    /**
     * The edits are in the transaction already: nothing to write. Fails with the reason when the
     * transaction group has just failed to commit the transaction (the edits stay in it). Once
     * the transaction is committed (a transaction group commits it before its layers leave
     * editing), the session's edits are reported as a commit without a transaction reports
     * them: a SUCCESS line for each kind in \a commitErrors and the committed... signals.
     */
    bool commitChanges( QStringList &commitErrors ) override;
    //! Rolls the transaction back to the savepoint taken when editing started.
    void rollBack() override;

    /**
     * Records an SQL statement already run in \a transaction as an undoable command named
     * \a name; true when it was added to the undo stack.
     */
    bool update( VlmTransaction *transaction, const QString &sql, const QString &name );

    //! The savepoint taken when editing started, which a rollback of the layer returns to.
    QString startSavePoint() const { return mStartSavePoint; }

  private:
    //! The SUCCESS lines and committed... signals of the edits the layer's undo stack holds.
    void reportCommitted( QStringList &commitErrors );
    bool modify( VlmVectorLayerUndoPassthroughCommand *command );
    //! Runs the command through the undo stack; \a afterSuccess runs while it still exists.
    bool push( VlmVectorLayerUndoPassthroughCommand *command, const std::function<void()> &afterSuccess = std::function<void()>() );

    bool mModified = false;
    QString mStartSavePoint;
};

#endif // VLMVECTORLAYEREDITPASSTHROUGH_H
