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
    // the words are the pieces between the line-break opportunities of the text's script
    // (spaces in most scripts, between ideographs in Chinese and Japanese), each with the
    // spaces that follow it, which a wrapped line drops at its end
    struct Word
    {
      QString text;
      QString spaces;
    };
    QVector<Word> words;
    QTextBoundaryFinder finder( QTextBoundaryFinder::Line, line );
    int prev = 0;
    while ( finder.toNextBoundary() != -1 )
    {
      const int pos = finder.position();
      if ( pos <= prev )
        continue;
      const QString piece = line.mid( prev, pos - prev );
      int end = piece.size();
      while ( end > 0 && piece.at( end - 1 ) == QLatin1Char( ' ' ) )
        --end;
      words << Word{ piece.left( end ), piece.mid( end ) };
      prev = pos;
    }
    QString current;
    QString currentSpaces;
    bool started = false;
    for ( const Word &word : qAsConst( words ) )
    {
      if ( !started )
      {
        current = word.text;
        currentSpaces = word.spaces;
        started = true;
        if ( !useMaxLineLengthWhenAutoWrapping && current.length() >= autoWrapLength )
        {
          wrapped << current;
          current.clear();
          currentSpaces.clear();
          started = false;
        }
        continue;
      }
      if ( useMaxLineLengthWhenAutoWrapping )
      {
        // the line stays below the length unless a single word is longer
        if ( current.length() + currentSpaces.length() + word.text.length() > autoWrapLength )
        {
          wrapped << current;
          current = word.text;
        }
        else
          current += currentSpaces + word.text;
        currentSpaces = word.spaces;
      }
      else
      {
        // the length is a minimum: a line ends once it reaches it
        current += currentSpaces + word.text;
        currentSpaces = word.spaces;
        if ( current.length() >= autoWrapLength )
        {
          wrapped << current;
          current.clear();
          currentSpaces.clear();
          started = false;
        }
      }
    }
    if ( started || line.isEmpty() || wrapped.isEmpty() )
      wrapped << current;
  }
  return wrapped;
}

bool VlmPalLabeling::staticWillUseLayer( VlmVectorLayer *layer )
{
  return layer && layer->labelsEnabled() && layer->labeling();
}
