#ifndef VLMLAYOUTUNDOCOMMAND_H
#define VLMLAYOUTUNDOCOMMAND_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QDomDocument>
#include <QUndoCommand>

/**
 * Base class for commands that undo and redo changes of layouts and layout objects. A
 * command keeps the object's state before and after the change as DOM documents; subclasses
 * say how the state is saved (saveState) and restored (restoreState). The stack that holds a
 * command deletes it: it tells of its deletion (VlmDeletionNotice).
 */
class VELM_CORE_EXPORT VlmAbstractLayoutUndoCommand : public QUndoCommand, public VlmDeletionNotice
{
  public:
    /**
     * Constructor with the command's \a text and \a parent. The \a id of the source event
     * decides whether undo command compression applies to the command.
     */
    VlmAbstractLayoutUndoCommand( const QString &text, int id = 0, QUndoCommand *parent = nullptr );

    void undo() override;
    void redo() override;
    int id() const override { return mId; }

    //! Saves the current state of the object as the state before the change.
    void saveBeforeState();
    //! Saves the current state of the object as the state after the change.
    void saveAfterState();

    QDomDocument beforeState() const { return mBeforeState.cloneNode().toDocument(); }
    QDomDocument afterState() const { return mAfterState.cloneNode().toDocument(); }

    //! True when both states are stored and they differ.
    virtual bool containsChange() const;

    //! Saves the object's state into \a stateDoc.
    virtual void saveState( QDomDocument &stateDoc ) const = 0;
    //! Restores the object's state from \a stateDoc.
    virtual void restoreState( QDomDocument &stateDoc ) = 0;

    //! Sets the state after the change directly (normally saveAfterState() does it).
    void setAfterState( const QDomDocument &stateDoc );

  private:
    QDomDocument mBeforeState;
    QDomDocument mAfterState;
    int mId = 0;
    // The first redo() is the push onto the stack: the change has already been made.
    bool mFirstRun = true;
};

#endif // VLMLAYOUTUNDOCOMMAND_H
