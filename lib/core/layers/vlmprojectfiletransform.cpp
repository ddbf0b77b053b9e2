#include "vlmprojectfiletransform.h"

#include <QDebug>
#include <QDomElement>
#include <QDomNode>

namespace
{
  struct Step
  {
    VlmProjectVersion to;
    void ( VlmProjectFileTransform::*apply )();
  };
}

bool VlmProjectFileTransform::updateRevision( const VlmProjectVersion &version )
{
  QDomElement root = mDom.documentElement();
  if ( root.isNull() || root.tagName() != QLatin1String( "velm" ) )
    return false;
  if ( mCurrentVersion > version )
    return false;

  // the revisions in which the form of the project file changed, oldest first
  const Step steps[] =
  {
    { VlmProjectVersion( 0, 0, 2 ), &VlmProjectFileTransform::transform000To002 },
    { VlmProjectVersion( 0, 1, 0 ), &VlmProjectFileTransform::transform002To010 },
  };
  for ( const Step &step : steps )
  {
    if ( step.to > mCurrentVersion && !( step.to > version ) )
    {
      ( this->*step.apply )();
      mCurrentVersion = step.to;
    }
  }
  mCurrentVersion = version;
  root.setAttribute( QStringLiteral( "version" ), version.text() );
  return true;
}

void VlmProjectFileTransform::dump()
{
  qDebug( "Current project file version is %s", mCurrentVersion.text().toUtf8().constData() );
  qDebug( "%s", mDom.toString( 2 ).toUtf8().constData() );
}

// Before 0.0.2 the project title was the text of a "title" element under the root; it is the
// root's "projectname" attribute since.
void VlmProjectFileTransform::transform000To002()
{
  QDomElement root = mDom.documentElement();
  const QDomElement title = root.firstChildElement( QStringLiteral( "title" ) );
  if ( title.isNull() )
    return;
  if ( !root.hasAttribute( QStringLiteral( "projectname" ) ) )
    root.setAttribute( QStringLiteral( "projectname" ), title.text() );
  root.removeChild( title );
}

// Before 0.1.0 the layer elements ("maplayer") were children of the root; they are children
// of the "projectlayers" element since.
void VlmProjectFileTransform::transform002To010()
{
  QDomElement root = mDom.documentElement();
  QDomElement layers = root.firstChildElement( QStringLiteral( "projectlayers" ) );
  if ( layers.isNull() )
  {
    layers = mDom.createElement( QStringLiteral( "projectlayers" ) );
    root.appendChild( layers );
  }
  QDomElement layer = root.firstChildElement( QStringLiteral( "maplayer" ) );
  while ( !layer.isNull() )
  {
    const QDomElement next = layer.nextSiblingElement( QStringLiteral( "maplayer" ) );
    layers.appendChild( layer );
    layer = next;
  }
}
