#include "vlmlayoutmultiframe.h"
#include "vlmapplication.h"
#include "vlmlayout.h"
#include "vlmlayoutundocommand.h"
#include "vlmreadwritecontext.h"

#include <QUuid>

namespace
{
  class MultiFrameUndoCommand : public VlmAbstractLayoutUndoCommand
  {
    public:
      MultiFrameUndoCommand( VlmLayoutMultiFrame *frame, const QString &text, int id, QUndoCommand *parent )
        : VlmAbstractLayoutUndoCommand( text, id, parent )
        , mLayout( frame->layout() )
        , mUuid( frame->uuid() )
      {}

      void saveState( QDomDocument &stateDoc ) const override
      {
        stateDoc.clear();
        QDomElement root = stateDoc.createElement( QStringLiteral( "MultiFrameState" ) );
        if ( mLayout )
        {
          if ( VlmLayoutMultiFrame *frame = mLayout->multiFrameByUuid( mUuid ) )
            frame->writeXml( root, stateDoc, VlmReadWriteContext() );
        }
        stateDoc.appendChild( root );
      }

      void restoreState( QDomDocument &stateDoc ) override
      {
        if ( !mLayout )
          return;
        if ( VlmLayoutMultiFrame *frame = mLayout->multiFrameByUuid( mUuid ) )
          frame->readXml( stateDoc.documentElement().firstChildElement(), stateDoc, VlmReadWriteContext() );
      }

    private:
      QPointer<VlmLayout> mLayout;
      QString mUuid;
  };
}

VlmLayoutMultiFrame::VlmLayoutMultiFrame( VlmLayout *layout )
  : VlmLayoutObject( layout )
  , mUuid( QUuid::createUuid().toString() )
{
}

QIcon VlmLayoutMultiFrame::icon() const
{
  return QIcon();
}

bool VlmLayoutMultiFrame::writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  QDomElement element = document.createElement( QStringLiteral( "LayoutMultiFrame" ) );
  element.setAttribute( QStringLiteral( "type" ), type() );
  element.setAttribute( QStringLiteral( "uuid" ), mUuid );
  writeObjectPropertiesToElement( element, document, context );
  if ( !writePropertiesToElement( element, document, context ) )
    return false;
  parentElement.appendChild( element );
  return true;
}

bool VlmLayoutMultiFrame::readXml( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context )
{
  if ( element.nodeName() != QLatin1String( "LayoutMultiFrame" ) )
    return false;
  mUuid = element.attribute( QStringLiteral( "uuid" ), QUuid::createUuid().toString() );
  readObjectPropertiesFromElement( element, document, context );
  return readPropertiesFromElement( element, document, context );
}

VlmAbstractLayoutUndoCommand *VlmLayoutMultiFrame::createCommand( const QString &text, int id, QUndoCommand *parent )
{
  return new MultiFrameUndoCommand( this, text, id, parent );
}

bool VlmLayoutMultiFrame::writePropertiesToElement( QDomElement &, QDomDocument &, const VlmReadWriteContext & ) const
{
  return true;
}

bool VlmLayoutMultiFrame::readPropertiesFromElement( const QDomElement &, const QDomDocument &, const VlmReadWriteContext & )
{
  return true;
}
