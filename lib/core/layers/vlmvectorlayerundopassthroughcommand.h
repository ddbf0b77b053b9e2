#ifndef VLMVECTORLAYERUNDOPASSTHROUGHCOMMAND_H
#define VLMVECTORLAYERUNDOPASSTHROUGHCOMMAND_H

#include "velm_core.h"
#include "vlmvectorlayerundocommand.h"

class VlmTransaction;

/**
 * Base class of the undo commands of edits that go straight to the data provider inside a
 * transaction: before its edit, a command takes a savepoint of the transaction, and undoing
 * it rolls back to that savepoint. A failed edit rolls back too and marks the command.
 */
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommand : public VlmVectorLayerUndoCommand
{
  public:
    /**
     * \a text is shown in the undo list; with \a autocreate the savepoint is taken now.
     */
    VlmVectorLayerUndoPassthroughCommand( VlmVectorLayerEditBuffer *buffer, const QString &text, bool autocreate = true );

    //! Whether the command's edit failed.
    bool hasError() const { return mHasError; }

    // Members for the commands, public for the bindings.
    //! Rolls the transaction back to the command's savepoint; true on success.
    bool rollBackToSavePoint();
    //! Takes a savepoint (a new one when \a savePointId is empty and the last one is dirty).
    bool setSavePoint( const QString &savePointId = QString() );
    void setError();
    void setErrorMessage( const QString &errorMessage );
    QString errorMessage() const { return mError; }

    /**
     * Tells that the edit has been run already (before the command went onto the undo stack, so
     * that a refused edit leaves the stack and its redo history alone): the next redo() does
     * nothing.
     */
    void setRedone() { mSkipRedo = true; }
    //! The savepoint that undoing the command rolls back to.
    QString savePointId() const { return mSavePointId; }
    /**
     * The next redo() runs the edit again in a transaction that began anew (the database had
     * dropped the one it ran in), whatever the command did before.
     */
    void prepareReplay();

  protected:
    //! The transaction of the buffer's layer, or null.
    VlmTransaction *transaction() const;
    //! The provider of the buffer's layer, or null.
    VlmVectorDataProvider *provider() const;
    //! Ends a redo(): a failed edit rolls back and makes the command obsolete.
    void finishRedo( bool ok );
    //! True (once) when the edit has already been run for this redo(): see setRedone(); else
    //! the command's savepoint is taken again before the edit runs once more.
    bool skipRedo();
    //! Takes the command's savepoint again, under the same name.
    void retakeSavePoint();
    //! The other layers of the transaction read their fields again after a change of the schema.
    void schemaChanged();

    QString mSavePointId;
    QString mError;
    bool mHasError = false;
    bool mRecreateSavePoint = false;
    bool mSkipRedo = false;
    //! Whether the edit has run once: a later redo() follows an undo().
    bool mRan = false;
    //! See prepareReplay().
    bool mReplay = false;
    //! The command's text before setError() marked it.
    QString mTextBeforeError;
};

//! Adds features straight to the provider.
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommandAddFeatures : public VlmVectorLayerUndoPassthroughCommand
{
  public:
    VlmVectorLayerUndoPassthroughCommandAddFeatures( VlmVectorLayerEditBuffer *buffer, QList<VlmFeature> &features );
    void undo() override;
    void redo() override;
    //! The features with the ids the provider gave them.
    QList<VlmFeature> features() const { return mFeatures; }

  private:
    QList<VlmFeature> mFeatures;
    QList<VlmFeature> mInitialFeatures;
};

//! Deletes features straight in the provider.
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommandDeleteFeatures : public VlmVectorLayerUndoPassthroughCommand
{
  public:
    VlmVectorLayerUndoPassthroughCommandDeleteFeatures( VlmVectorLayerEditBuffer *buffer, const VlmFeatureIds &fids );
    void undo() override;
    void redo() override;
    //! The ids of the deleted features.
    VlmFeatureIds fids() const { return mFids; }

  private:
    VlmFeatureIds mFids;
};

//! Changes a geometry straight in the provider.
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommandChangeGeometry : public VlmVectorLayerUndoPassthroughCommand
{
  public:
    VlmVectorLayerUndoPassthroughCommandChangeGeometry( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, const VlmGeometry &geom );
    void undo() override;
    void redo() override;
    VlmFeatureId fid() const { return mFid; }
    //! The geometry the feature was given.
    VlmGeometry newGeometry() const { return mNewGeom; }

  private:
    VlmFeatureId mFid;
    VlmGeometry mNewGeom;
    VlmGeometry mOldGeom;
};

//! Changes one attribute value straight in the provider.
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommandChangeAttribute : public VlmVectorLayerUndoPassthroughCommand
{
  public:
    VlmVectorLayerUndoPassthroughCommandChangeAttribute( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, int field, const QVariant &newValue );
    void undo() override;
    void redo() override;
    VlmFeatureId fid() const { return mFid; }
    int field() const { return mField; }
    QVariant newValue() const { return mNewValue; }

  private:
    VlmFeatureId mFid;
    int mField;
    QVariant mNewValue;
    QVariant mOldValue;
};

//! Changes several attribute values straight in the provider.
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommandChangeAttributes : public VlmVectorLayerUndoPassthroughCommand
{
  public:
    VlmVectorLayerUndoPassthroughCommandChangeAttributes( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues = VlmAttributeMap() );
    void undo() override;
    void redo() override;
    VlmFeatureId fid() const { return mFid; }
    VlmAttributeMap newValues() const { return mNewValues; }

  private:
    VlmFeatureId mFid;
    VlmAttributeMap mNewValues;
    VlmAttributeMap mOldValues;
};

//! Adds a field straight to the provider.
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommandAddAttribute : public VlmVectorLayerUndoPassthroughCommand
{
  public:
    VlmVectorLayerUndoPassthroughCommandAddAttribute( VlmVectorLayerEditBuffer *buffer, const VlmField &field );
    void undo() override;
    void redo() override;
    VlmField field() const { return mField; }

  private:
    VlmField mField;
};

//! Deletes a field straight in the provider.
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommandDeleteAttribute : public VlmVectorLayerUndoPassthroughCommand
{
  public:
    VlmVectorLayerUndoPassthroughCommandDeleteAttribute( VlmVectorLayerEditBuffer *buffer, int attr );
    void undo() override;
    void redo() override;
    //! The index the field had.
    int attr() const { return mAttr; }

  private:
    int mAttr;
    VlmField mField;
};

//! Renames a field straight in the provider.
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommandRenameAttribute : public VlmVectorLayerUndoPassthroughCommand
{
  public:
    VlmVectorLayerUndoPassthroughCommandRenameAttribute( VlmVectorLayerEditBuffer *buffer, int attr, const QString &newName );
    void undo() override;
    void redo() override;
    int attr() const { return mAttr; }
    QString newName() const { return mNewName; }

  private:
    int mAttr;
    QString mNewName;
    QString mOldName;
};

//! Records an SQL statement run in the transaction: undoing it rolls back, redoing runs it again.
class VELM_CORE_EXPORT VlmVectorLayerUndoPassthroughCommandUpdate : public VlmVectorLayerUndoPassthroughCommand
{
  public:
    VlmVectorLayerUndoPassthroughCommandUpdate( VlmVectorLayerEditBuffer *buffer, VlmTransaction *transaction, const QString &sql, const QString &name );
    void undo() override;
    void redo() override;

  private:
    VlmTransaction *mTransaction = nullptr;
    QString mSql;
    bool mUndone = false;
};

#endif // VLMVECTORLAYERUNDOPASSTHROUGHCOMMAND_H
