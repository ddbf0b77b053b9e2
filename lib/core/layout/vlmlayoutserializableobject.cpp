/*
 * Gives a serializable layout object undo support by using its XML as the state of a command.
 * saveState() puts what writeXml() produces under a root element, and restoreState() passes the
 * first child of that root back to readXml().
 */
#include "vlmlayoutserializableobject.h"
#include "vlmlayoutundocommand.h"
#include "vlmreadwritecontext.h"

namespace
{
  // Keeps the object's XML element under a root element of its state document.
  class SerializableObjectUndoCommand : public VlmAbstractLayoutUndoCommand
  {
    public:
      SerializableObjectUndoCommand( VlmLayoutSerializableObject *object, const QString &text, int id, QUndoCommand *parent )
        : VlmAbstractLayoutUndoCommand( text, id, parent )
        , mObject( object )
      {}

      bool mergeWith( const QUndoCommand *command ) override
      {
        const SerializableObjectUndoCommand *other = dynamic_cast< const SerializableObjectUndoCommand * >( command );
        // Merging needs the same object and the same positive id; with an id of 0 or below,
        // commands stay separate. The merged command takes over the later after state and leaves
        // its own before state alone, so one undo goes back past both changes.
        if ( !other || other->mObject != mObject || id() <= 0 || other->id() != id() )
          return false;
        setAfterState( other->afterState() );
        return true;
      }

      void saveState( QDomDocument &stateDoc ) const override
      {
        stateDoc.clear();
        QDomElement root = stateDoc.createElement( QStringLiteral( "LayoutObjectState" ) );
        mObject->writeXml( root, stateDoc, VlmReadWriteContext() );
        stateDoc.appendChild( root );
      }

      void restoreState( QDomDocument &stateDoc ) override
      {
        const QDomElement element = stateDoc.documentElement().firstChildElement();
        if ( !element.isNull() )
          mObject->readXml( element, stateDoc, VlmReadWriteContext() );
      }

    private:
      VlmLayoutSerializableObject *mObject = nullptr;
  };
}

VlmAbstractLayoutUndoCommand *VlmLayoutSerializableObject::createCommand( const QString &text, int id, QUndoCommand *parent )
{
  return new SerializableObjectUndoCommand( this, text, id, parent );
}
