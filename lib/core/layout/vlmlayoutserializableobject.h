#ifndef VLMLAYOUTSERIALIZABLEOBJECT_H
#define VLMLAYOUTSERIALIZABLEOBJECT_H

#include "velm_core.h"
#include "vlmlayoutundoobjectinterface.h"

#include <QDomDocument>
#include <QDomElement>

class VlmLayout;
class VlmReadWriteContext;

//! An interface for layout objects which can be stored and read from DOM elements.
class VELM_CORE_EXPORT VlmLayoutSerializableObject : public VlmLayoutUndoObjectInterface
{
  public:
    //! A unique, single-word, character-only string naming the object type ("LayoutGrid").
    virtual QString stringType() const = 0;

    //! The layout the object belongs to.
    virtual VlmLayout *layout() = 0;

    //! Stores the object's state in a DOM element below \a parentElement (the layout's element).
    virtual bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const = 0;

    //! Sets the object's state from \a element, the DOM node of the object.
    virtual bool readXml( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) = 0;

    /**
     * A command whose states are the object's XML: undoing it reads the state before the change
     * back through readXml().
     */
    VlmAbstractLayoutUndoCommand *createCommand( const QString &text, int id, QUndoCommand *parent = nullptr ) override;
};

#endif // VLMLAYOUTSERIALIZABLEOBJECT_H
