#include "vlmpallabeling.h"
#include "vlmexception.h"
#include "vlmrendercontext.h"
#include "vlmvectorlayer.h"

#include <QTextBoundaryFinder>

bool VlmPalLabeling::geometryRequiresPreparation( const VlmGeometry &geometry, VlmRenderContext &, const VlmCoordinateTransform &ct, const VlmGeometry &clipGeometry )
{
  if ( geometry.isNull() )
    return false;
  if ( ct.isValid() && !ct.isShortCircuited() )
    return true;
  if ( !clipGeometry.isNull() && !clipGeometry.isEmpty() && !clipGeometry.boundingBox().contains( geometry.boundingBox() ) )
    return true;
  return !geometry.isGeosValid();
}

VlmGeometry VlmPalLabeling::prepareGeometry( const VlmGeometry &geometry, VlmRenderContext &, const VlmCoordinateTransform &ct, const VlmGeometry &clipGeometry )
{
  if ( geometry.isNull() )
    return VlmGeometry();
  VlmGeometry g = geometry;
  if ( !clipGeometry.isNull() && !clipGeometry.isEmpty() )
  {
    if ( !clipGeometry.boundingBox().contains( g.boundingBox() ) )
    {
      // polygons that are not valid are mended before they are cut
      if ( g.type() == VlmWkbTypes::PolygonGeometry && !g.isGeosValid() )
        g = g.buffer( 0, 0 );
      g = g.intersection( clipGeometry );
    }
  }
  if ( ct.isValid() && !ct.isShortCircuited() )
  {
    try
    {
      g.transform( ct );
    }
    catch ( const VlmCsException & )
    {
      return VlmGeometry();
    }
  }
  return g;
}

QStringList VlmPalLabeling::splitToGraphemes( const QString &text )
{
  QStringList graphemes;
  QTextBoundaryFinder finder( QTextBoundaryFinder::Grapheme, text );
  int prev = 0;
  while ( finder.toNextBoundary() != -1 )
  {
    const int pos = finder.position();
    if ( pos > prev )
      graphemes << text.mid( prev, pos - prev );
    prev = pos;
  }
  return graphemes;
}

QStringList VlmPalLabeling::splitToLines( const QString &text, const QString &wrapCharacter, int autoWrapLength, bool useMaxLineLengthWhenAutoWrapping )
{
  QStringList lines = text.split( QLatin1Char( '\n' ) );
  if ( !wrapCharacter.isEmpty() && wrapCharacter != QLatin1String( "\n" ) )
  {
    QStringList split;
    for ( const QString &line : lines )
      split << line.split( wrapCharacter );
    lines = split;
  }
  if ( autoWrapLength <= 0 )
    return lines;

  QStringList wrapped;
  for ( const QString &line : lines )
  {
    const QStringList words = line.split( QLatin1Char( ' ' ) );
    QString current;
    for ( const QString &word : words )
    {
      if ( current.isEmpty() )
      {
        current = word;
        if ( !useMaxLineLengthWhenAutoWrapping && current.length() >= autoWrapLength )
        {
          wrapped << current;
          current.clear();
        }
        continue;
      }
      if ( useMaxLineLengthWhenAutoWrapping )
      {
        // the line stays below the length unless a single word is longer
        if ( current.length() + 1 + word.length() > autoWrapLength )
        {
          wrapped << current;
          current = word;
        }
        else
          current += QLatin1Char( ' ' ) + word;
      }
      else
      {
        // the length is a minimum: a line ends once it reaches it
        current += QLatin1Char( ' ' ) + word;
        if ( current.length() >= autoWrapLength )
        {
          wrapped << current;
          current.clear();
        }
      }
    }
    if ( !current.isEmpty() || line.isEmpty() || wrapped.isEmpty() )
      wrapped << current;
  }
  return wrapped;
}

bool VlmPalLabeling::staticWillUseLayer( VlmVectorLayer *layer )
{
  return layer && layer->labelsEnabled() && layer->labeling();
}
