#include "vlmlayoutatlas.h"
#include "vlmlayout.h"
#include "vlmreadwritecontext.h"

VlmLayoutAtlas::VlmLayoutAtlas( VlmLayout *layout )
  : QObject( layout )
  , mLayout( layout )
{
}

bool VlmLayoutAtlas::writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext & ) const
{
  QDomElement element = document.createElement( QStringLiteral( "Atlas" ) );
  element.setAttribute( QStringLiteral( "enabled" ), mEnabled ? 1 : 0 );
  parentElement.appendChild( element );
  return true;
}

bool VlmLayoutAtlas::readXml( const QDomElement &e, const QDomDocument &, const VlmReadWriteContext & )
{
  QDomElement element = e;
  if ( element.nodeName() != QLatin1String( "Atlas" ) )
    element = e.firstChildElement( QStringLiteral( "Atlas" ) );
  if ( element.isNull() )
    return false;
  mEnabled = element.attribute( QStringLiteral( "enabled" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  return true;
}
