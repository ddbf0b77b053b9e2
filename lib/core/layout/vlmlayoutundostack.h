#ifndef VLMLAYOUTUNDOSTACK_H
#define VLMLAYOUTUNDOSTACK_H

#include "velm_core.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUndoStack>
#include <memory>
#include <vector>

class VlmLayout;
class VlmLayoutItem;
class VlmLayoutUndoObjectInterface;
class VlmAbstractLayoutUndoCommand;

/**
 * The undo stack of a layout. A change of an undo-capable object is bracketed by
 * beginCommand() and endCommand() (or cancelCommand()); beginMacro() and endMacro() collapse
 * several commands into one undo step; recording can be blocked with blockCommands().
 */
class VELM_CORE_EXPORT VlmLayoutUndoStack : public QObject
{
    Q_OBJECT

  public:
    explicit VlmLayoutUndoStack( VlmLayout *layout );
    ~VlmLayoutUndoStack() override;

    //! Starts a macro: the commands until endMacro() form one undo step.
    void beginMacro( const QString &commandText );
    void endMacro();

    //! Begins a command for \a object, saving its state before the change.
    void beginCommand( VlmLayoutUndoObjectInterface *object, const QString &commandText, int id = 0 );
    //! Saves the object's state after the change and pushes the command (when it changed something).
    void endCommand();
    //! Discards the active command.
    void cancelCommand();

    //! The Qt undo stack holding the history.
    QUndoStack *stack() { return mUndoStack.get(); }

    //! Tells the stack that an undo or redo occurred for \a item.
    void notifyUndoRedoOccurred( VlmLayoutItem *item );

    //! Blocks (or, with false, unblocks) the recording of commands; calls nest.
    void blockCommands( bool blocked );
    bool isBlocked() const;

    //! Pushes \a command onto the history; the stack takes it (a blocked stack discards it).
    void push( QUndoCommand *command );

  signals:
    //! Emitted after an undo or redo that affected the items with these identifiers.
    void undoRedoOccurredForItems( const QSet<QString> &itemUuids );

  private slots:
    void indexChanged();

  private:
    QPointer<VlmLayout> mLayout;
    std::unique_ptr<QUndoStack> mUndoStack;
    std::vector<std::unique_ptr<VlmAbstractLayoutUndoCommand>> mActiveCommands;
    QSet<QString> mUndoRedoOccurredItemUuids;
    int mBlockedCommands = 0;
};

#endif // VLMLAYOUTUNDOSTACK_H
