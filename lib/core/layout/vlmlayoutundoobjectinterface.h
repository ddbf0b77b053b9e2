#ifndef VLMLAYOUTUNDOOBJECTINTERFACE_H
#define VLMLAYOUTUNDOOBJECTINTERFACE_H

#include "velm_core.h"

#include <QString>

class QUndoCommand;
class VlmAbstractLayoutUndoCommand;

//! Interface for layout objects which support undo/redo commands.
class VELM_CORE_EXPORT VlmLayoutUndoObjectInterface
{
  public:
    virtual ~VlmLayoutUndoObjectInterface() = default;

    /**
     * Creates a new layout undo command with the given \a text and \a parent. The \a id of
     * the source event decides whether command compression applies to the command.
     */
    virtual VlmAbstractLayoutUndoCommand *createCommand( const QString &text, int id = 0, QUndoCommand *parent = nullptr ) = 0;
};

#endif // VLMLAYOUTUNDOOBJECTINTERFACE_H
