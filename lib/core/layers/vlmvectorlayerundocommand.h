#ifndef VLMVECTORLAYERUNDOCOMMAND_H
#define VLMVECTORLAYERUNDOCOMMAND_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfield.h"
#include "vlmgeometry.h"
#include "vlmmaplayer.h"
#include "vlmvectorlayereditbuffer.h"
#include "vlmdeletionnotice.h"

#include <QUndoCommand>
#include <QVariant>

class VlmVectorLayer;

class VlmVectorLayerUndoCommand;

/**
 * Held by an edit command while it changes its buffer and emits the buffer's signals (in its
 * redo() and undo()): a slot that rolls the layer back waits until the command returned
 * (VlmVectorLayer::rollBack()), and one that removes the layer from its project does not
 * delete it under the command (VlmMapLayer::deleteWhenIdle()).
 */
class VELM_CORE_EXPORT VlmVectorLayerEditCommandScope
{
  public:
    explicit VlmVectorLayerEditCommandScope( VlmVectorLayerUndoCommand *command );
    ~VlmVectorLayerEditCommandScope();
    VlmVectorLayerEditCommandScope( const VlmVectorLayerEditCommandScope & ) = delete;
    VlmVectorLayerEditCommandScope &operator=( const VlmVectorLayerEditCommandScope & ) = delete;

  private:
    VlmVectorLayer *mLayer = nullptr;
    VlmMapLayerInUse mInUse;
};

/**
 * Base class for undo commands within a VlmVectorLayerEditBuffer. The command does not own
 * its buffer. The stack that holds it deletes it: it tells of its deletion (VlmDeletionNotice).
 */
class VELM_CORE_EXPORT VlmVectorLayerUndoCommand : public QUndoCommand, public VlmDeletionNotice
{
  public:
    //! \a buffer is the associated edit buffer.
    VlmVectorLayerUndoCommand( VlmVectorLayerEditBuffer *buffer )
      : QUndoCommand()
      , mBuffer( buffer )
    {}

    //! Returns the layer associated with the undo command.
    inline VlmVectorLayer *layer() { return mBuffer ? mBuffer->L : nullptr; }

    int id() const override { return -1; }
    bool mergeWith( const QUndoCommand * ) override { return false; }

  protected:
    /**
     * Whether undo() and redo() change the buffer: it has one, and its layer is editing and not
     * writing a commit. An undo asked for by a slot of the committed... signals, or the next
     * steps of a setIndex() whose first step a slot committed, would change a buffer that the
     * commit has emptied after the edits were written, and the next session would find them.
     */
    bool changesBuffer() const;

    VlmVectorLayerEditBuffer *mBuffer = nullptr;
};

//! Undo command for adding a feature to a vector layer.
class VELM_CORE_EXPORT VlmVectorLayerUndoCommandAddFeature : public VlmVectorLayerUndoCommand
{
  public:
    //! The feature gets the buffer's next new id, written into \a f.
    VlmVectorLayerUndoCommandAddFeature( VlmVectorLayerEditBuffer *buffer, VlmFeature &f );
    void undo() override;
    void redo() override;

  private:
    VlmFeature mFeature;
};

//! Undo command for deleting a feature from a vector layer.
class VELM_CORE_EXPORT VlmVectorLayerUndoCommandDeleteFeature : public VlmVectorLayerUndoCommand
{
  public:
    VlmVectorLayerUndoCommandDeleteFeature( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid );
    void undo() override;
    void redo() override;

  private:
    VlmFeatureId mFid;
    VlmFeature mOldAddedFeature;
    bool mWasAdded = false;
    VlmAttributeMap mOldChangedValues;
    bool mHadChangedValues = false;
    VlmGeometry mOldChangedGeometry;
    bool mHadChangedGeometry = false;
};

//! Undo command for modifying the geometry of a feature from a vector layer.
class VELM_CORE_EXPORT VlmVectorLayerUndoCommandChangeGeometry : public VlmVectorLayerUndoCommand
{
  public:
    VlmVectorLayerUndoCommandChangeGeometry( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, const VlmGeometry &newGeom );
    int id() const override;
    bool mergeWith( const QUndoCommand *other ) override;
    void undo() override;
    void redo() override;

  private:
    VlmFeatureId mFid;
    VlmGeometry mOldGeom;
    VlmGeometry mNewGeom;
    bool mHadOldGeom = false;
};

//! Undo command for modifying an attribute of a feature from a vector layer.
class VELM_CORE_EXPORT VlmVectorLayerUndoCommandChangeAttribute : public VlmVectorLayerUndoCommand
{
  public:
    VlmVectorLayerUndoCommandChangeAttribute( VlmVectorLayerEditBuffer *buffer, VlmFeatureId fid, int fieldIndex, const QVariant &newValue, const QVariant &oldValue );
    void undo() override;
    void redo() override;

  private:
    VlmFeatureId mFid;
    int mFieldIndex;
    QVariant mOldValue;
    QVariant mNewValue;
    //! The value buffered before this change; invalid with mFirstChange.
    QVariant mBufferedValue;
    bool mFirstChange = true;
};

//! Undo command for adding a new attribute to a vector layer.
class VELM_CORE_EXPORT VlmVectorLayerUndoCommandAddAttribute : public VlmVectorLayerUndoCommand
{
  public:
    VlmVectorLayerUndoCommandAddAttribute( VlmVectorLayerEditBuffer *buffer, const VlmField &field );
    void undo() override;
    void redo() override;

  private:
    VlmField mField;
    int mFieldIndex = -1;
};

//! Undo command for removing an existing attribute from a vector layer.
class VELM_CORE_EXPORT VlmVectorLayerUndoCommandDeleteAttribute : public VlmVectorLayerUndoCommand
{
  public:
    VlmVectorLayerUndoCommandDeleteAttribute( VlmVectorLayerEditBuffer *buffer, int fieldIndex );
    void undo() override;
    void redo() override;

  private:
    int mFieldIndex;
    //! The buffer's edits before the deletion, given back by undo.
    VlmFeatureIds mDeletedFeatureIds;
    VlmFeatureMap mAddedFeatures;
    VlmChangedAttributesMap mChangedAttributeValues;
    VlmAttributeList mDeletedAttributeIds;
    QList<VlmField> mAddedAttributes;
    QMap<int, QString> mRenamedAttributes;
};

//! Undo command for renaming an existing attribute of a vector layer.
class VELM_CORE_EXPORT VlmVectorLayerUndoCommandRenameAttribute : public VlmVectorLayerUndoCommand
{
  public:
    VlmVectorLayerUndoCommandRenameAttribute( VlmVectorLayerEditBuffer *buffer, int fieldIndex, const QString &newName );
    void undo() override;
    void redo() override;

  private:
    int mFieldIndex;
    QString mOldName;
    QString mNewName;
};

#endif // VLMVECTORLAYERUNDOCOMMAND_H
