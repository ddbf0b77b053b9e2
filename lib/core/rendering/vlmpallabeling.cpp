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

namespace
{
  //! The character of \a text that ends at \a pos (before) or starts there (after).
  uint codePointAt( const QString &text, int pos, bool before )
  {
    if ( before )
    {
      if ( pos >= 2 && text.at( pos - 1 ).isLowSurrogate() && text.at( pos - 2 ).isHighSurrogate() )
        return QChar::surrogateToUcs4( text.at( pos - 2 ), text.at( pos - 1 ) );
      return pos >= 1 ? text.at( pos - 1 ).unicode() : 0;
    }
    if ( pos + 1 < text.size() && text.at( pos ).isHighSurrogate() && text.at( pos + 1 ).isLowSurrogate() )
      return QChar::surrogateToUcs4( text.at( pos ), text.at( pos + 1 ) );
    return pos < text.size() ? text.at( pos ).unicode() : 0;
  }

  //! Whether the character belongs to a script whose words are not set apart by spaces.
  bool writtenWithoutSpaces( uint c )
  {
    // the punctuation and the full-width forms of Chinese and Japanese text
    if ( ( c >= 0x3000 && c <= 0x303F ) || ( c >= 0xFF00 && c <= 0xFFEF ) || c == 0x30FC )
      return true;
    switch ( QChar::script( c ) )
    {
      case QChar::Script_Han:
      case QChar::Script_Hiragana:
      case QChar::Script_Katakana:
      case QChar::Script_Bopomofo:
      case QChar::Script_Yi:
      case QChar::Script_Thai:
      case QChar::Script_Lao:
      case QChar::Script_Khmer:
      case QChar::Script_Myanmar:
      case QChar::Script_Tibetan:
        return true;
      default:
        return false;
    }
  }

  //! Whether the character is one a line is broken at and drops where it breaks (a space, a tab, a zero-width space).
  bool breakingSpace( QChar c )
  {
    return c == QLatin1Char( ' ' ) || c == QLatin1Char( '\t' ) || c == QChar( 0x200B );
  }

  //! Whether the character shows where a line breaks after it: a hyphen or a dash.
  bool showsBreak( QChar c )
  {
    switch ( c.unicode() )
    {
      case '-':
      case 0x2010: // hyphen
      case 0x2011: // non-breaking hyphen
      case 0x2013: // en dash
      case 0x2014: // em dash
        return true;
      default:
        return false;
    }
  }

  /**
   * Whether a line-break opportunity at \a pos of \a text (as Qt finds them) is a place where
   * a label's line breaks: after a space, a tab or a zero-width space, after a hyphen, a soft
   * hyphen, an en dash or an em dash, or next to a character of a script that is written
   * without spaces. Within words of other scripts (after a slash, a full stop or a vertical
   * bar) lines do not break.
   */
  bool breaksBetweenWords( const QString &text, int pos )
  {
    const uint before = codePointAt( text, pos, true );
    switch ( before )
    {
      case ' ':
      case '\t':
      case 0x200B: // zero-width space
      case '-':
      case 0x00AD: // soft hyphen
      case 0x2010: // hyphen
      case 0x2013: // en dash
      case 0x2014: // em dash
        return true;
      default:
        return writtenWithoutSpaces( before ) || writtenWithoutSpaces( codePointAt( text, pos, false ) );
    }
  }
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
    // the words are the runs of text between the places where a line may break: after spaces,
    // tabs, zero-width spaces, hyphens, soft hyphens and dashes, and where a script that is
    // written without spaces (Chinese, Japanese, Thai) lets a line break; each word comes with
    // the spaces that follow it, which a wrapped line drops at its end (and a line drops at
    // its start)
    struct Word
    {
      QString text;
      QString spaces;
    };
    QVector<Word> words;
    QTextBoundaryFinder finder( QTextBoundaryFinder::Line, line );
    int prev = 0;
    while ( prev < line.size() && breakingSpace( line.at( prev ) ) )
      ++prev;
    while ( finder.toNextBoundary() != -1 )
    {
      const int pos = finder.position();
      if ( pos <= prev || ( pos < line.size() && !breaksBetweenWords( line, pos ) ) )
        continue;
      const QString piece = line.mid( prev, pos - prev );
      int end = piece.size();
      while ( end > 0 && breakingSpace( piece.at( end - 1 ) ) )
        --end;
      words << Word{ piece.left( end ), piece.mid( end ) };
      prev = pos;
    }
    // the lines of this line of the text, each with whether it ends at a soft hyphen (not at
    // spaces after one)
    QStringList broken;
    QVector<bool> atSoftHyphen;
    auto endLine = [&]( const QString & text, const QString & spaces )
    {
      broken << text;
      atSoftHyphen << ( spaces.isEmpty() && text.endsWith( QChar( 0x00AD ) ) );
    };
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
          endLine( current, currentSpaces );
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
          endLine( current, currentSpaces );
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
          endLine( current, currentSpaces );
          current.clear();
          currentSpaces.clear();
          started = false;
        }
      }
    }
    if ( started || line.isEmpty() || ( wrapped.isEmpty() && broken.isEmpty() ) )
      endLine( current, currentSpaces );
    // a line broken at a soft hyphen shows a hyphen there, unless it ends with a hyphen or a
    // dash already (a soft hyphen right after one): then the soft hyphens it ends with go, and
    // the line ends with that one; elsewhere (within a line, at the end of the text) a soft
    // hyphen stays as it is, and is not drawn
    for ( int i = 0; i + 1 < broken.size(); ++i )
    {
      if ( !atSoftHyphen.at( i ) )
        continue;
      QString &shown = broken[i];
      int end = shown.size();
      while ( end > 0 && shown.at( end - 1 ) == QChar( 0x00AD ) )
        --end;
      if ( end > 0 && showsBreak( shown.at( end - 1 ) ) )
        shown.truncate( end );
      else
        shown[shown.size() - 1] = QLatin1Char( '-' );
    }
    wrapped << broken;
  }
  return wrapped;
}

bool VlmPalLabeling::staticWillUseLayer( VlmVectorLayer *layer )
{
  return layer && layer->labelsEnabled() && layer->labeling();
}
