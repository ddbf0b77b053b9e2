/*
 * Brings a project document up to a newer form by editing its tree in place. updateRevision()
 * checks the root and the version, runs the private steps that fall between the two versions, then
 * stamps the new version on the root. The steps reach the tree through mDom, which shares it with
 * the caller's document, so the changes show there at once. convertRasterProperties() stands
 * apart: it is static and works on the nodes it is given.
 */
#include "vlmprojectfiletransform.h"
#include "vlmrasterlayer.h"

#include <QDebug>

#include <algorithm>
#include <QDomElement>
#include <QDomNode>
#include <QRegularExpression>

namespace
{
  // One upgrade: the revision it brings the tree to and the member function that does it. Steps
  // run in table order, so the entries must stay sorted by revision.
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
  // Both refusals come before any edit, so a false result leaves the document as it was.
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
    // Picks the steps above the document's version and up to the requested one: from 0.0.2 to
    // 0.1.0 the first is skipped and the second runs, while from 0.0.1 to 0.0.5 only the first
    // does.
    if ( step.to > mCurrentVersion && !( step.to > version ) )
    {
      ( this->*step.apply )();
      mCurrentVersion = step.to;
    }
  }
  // The requested version may lie past the last step, so it is recorded even when no step ran.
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
  // An existing attribute wins over the old element, which is removed in either case.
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
    // The next sibling is fetched before the move: appendChild() takes the layer out of the root
    // and makes it the last child of its new parent, where it has no next sibling, so the loop
    // would stop after one layer.
    const QDomElement next = layer.nextSiblingElement( QStringLiteral( "maplayer" ) );
    layers.appendChild( layer );
    layer = next;
  }
}

//! The band number of an old band name: "Band N", else the layer's band of that name; -1 if none.
static int oldBandNumber( const QDomElement &rasterPropertiesElem, const QString &tag, VlmRasterLayer *rlayer )
{
  const QString name = rasterPropertiesElem.firstChildElement( tag ).text().trimmed();
  if ( name.isEmpty() || name == QLatin1String( "Not Set" ) )
    return -1;
  if ( rlayer )
  {
    // The layer's own names come before the "Band N" pattern, so a layer whose third band is named
    // "Band 1" gives 3. Bands count from 1.
    for ( int band = 1; band <= rlayer->bandCount(); ++band )
      if ( rlayer->bandName( band ) == name )
        return band;
  }
  static const QRegularExpression bandRe( QStringLiteral( "^Band\\s*(\\d+)$" ), QRegularExpression::CaseInsensitiveOption );
  const QRegularExpressionMatch match = bandRe.match( name );
  return match.hasMatch() ? match.captured( 1 ).toInt() : -1;
}

void VlmProjectFileTransform::convertRasterProperties( QDomDocument &doc, QDomNode &parentNode, QDomElement &rasterPropertiesElem, VlmRasterLayer *rlayer )
{
  if ( rasterPropertiesElem.isNull() || parentNode.isNull() )
    return;

  const QString drawingStyle = rasterPropertiesElem.firstChildElement( QStringLiteral( "mDrawingStyle" ) ).text().trimmed();
  QDomElement rendererElem = doc.createElement( QStringLiteral( "rasterrenderer" ) );
  if ( drawingStyle == QLatin1String( "MultiBandColor" ) )
  {
    rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "multibandcolor" ) );
    // A colour channel whose band name cannot be resolved is written as -1; only the grey band
    // below falls back to band 1.
    rendererElem.setAttribute( QStringLiteral( "redBand" ), oldBandNumber( rasterPropertiesElem, QStringLiteral( "mRedBandName" ), rlayer ) );
    rendererElem.setAttribute( QStringLiteral( "greenBand" ), oldBandNumber( rasterPropertiesElem, QStringLiteral( "mGreenBandName" ), rlayer ) );
    rendererElem.setAttribute( QStringLiteral( "blueBand" ), oldBandNumber( rasterPropertiesElem, QStringLiteral( "mBlueBandName" ), rlayer ) );
  }
  else
  {
    // every other old style draws one band in grey; an inverted colour map draws white to black
    rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "singlebandgray" ) );
    int band = oldBandNumber( rasterPropertiesElem, QStringLiteral( "mGrayBandName" ), rlayer );
    rendererElem.setAttribute( QStringLiteral( "grayBand" ), band < 0 ? 1 : band );
    const QDomElement invertElem = rasterPropertiesElem.firstChildElement( QStringLiteral( "mInvertColor" ) );
    const bool invert = invertElem.attribute( QStringLiteral( "boolean" ) ) == QLatin1String( "true" ) || invertElem.text().trimmed() == QLatin1String( "true" );
    rendererElem.setAttribute( QStringLiteral( "gradient" ), invert ? QStringLiteral( "WhiteToBlack" ) : QStringLiteral( "BlackToWhite" ) );
  }

  // the old transparency level ran from 0 (transparent) to 255 (opaque), kept on the layer element
  double opacity = 1.0;
  const QDomElement layerElem = parentNode.toElement();
  const QDomElement transparencyElem = layerElem.firstChildElement( QStringLiteral( "transparencyLevelInt" ) );
  if ( !transparencyElem.isNull() )
  {
    // Level 51 gives 0.2, and 300 is clamped to 255 and gives 1. Text that is not a number leaves
    // the layer opaque.
    bool ok = false;
    const int level = transparencyElem.text().toInt( &ok );
    if ( ok )
      opacity = std::clamp( level, 0, 255 ) / 255.0;
  }
  // Seventeen significant digits let the double be read back unchanged.
  rendererElem.setAttribute( QStringLiteral( "opacity" ), QString::number( opacity, 'g', 17 ) );

  QDomElement pipeElem = parentNode.firstChildElement( QStringLiteral( "pipe" ) );
  if ( pipeElem.isNull() )
  {
    pipeElem = doc.createElement( QStringLiteral( "pipe" ) );
    parentNode.appendChild( pipeElem );
  }
  // Replacing the renderer keeps the pipe's other children and stops a repeated conversion from
  // adding a second one.
  const QDomElement oldRenderer = pipeElem.firstChildElement( QStringLiteral( "rasterrenderer" ) );
  if ( !oldRenderer.isNull() )
    pipeElem.replaceChild( rendererElem, oldRenderer );
  else
    pipeElem.appendChild( rendererElem );
}
