/*
 * Decides how opaque a pixel is by looking its value up in two lists, one of single-band ranges
 * and one of colour triples. The alphaValue() overloads each walk their own list in order and stop
 * at the first match, so the order of entries matters where ranges overlap. A match scales the
 * given global alpha down by the entry's percentage, and without a match that alpha comes back
 * unchanged. The XML methods write and restore both lists.
 */
#include "vlmrastertransparency.h"

#include <algorithm>
#include <cmath>

void VlmRasterTransparency::initializeTransparentPixelList( double value )
{
  mTransparentThreeValuePixelList.clear();
  mTransparentSingleValuePixelList.clear();
  // NaN cannot be matched by a range, so it leaves both lists empty.
  if ( !std::isnan( value ) )
    mTransparentSingleValuePixelList.append( TransparentSingleValuePixel{ value, value, 100.0 } );
}

void VlmRasterTransparency::initializeTransparentPixelList( double redValue, double greenValue, double blueValue )
{
  mTransparentSingleValuePixelList.clear();
  mTransparentThreeValuePixelList.clear();
  mTransparentThreeValuePixelList.append( TransparentThreeValuePixel{ redValue, greenValue, blueValue, 100.0 } );
}

// Percentages count transparency, not opacity: a global alpha of 255 with 25 percent gives 255 *
// 0.75 = 191.25, rounded to 191. The clamp keeps the result within 0 to 255 even if a percentage
// lies outside 0 to 100.
static int scaledAlpha( int globalTransparency, double percentTransparent )
{
  const double a = globalTransparency * ( 1.0 - percentTransparent / 100.0 );
  return static_cast< int >( std::lround( std::clamp( a, 0.0, 255.0 ) ) );
}

int VlmRasterTransparency::alphaValue( double value, int globalTransparency ) const
{
  // Returns early because a NaN would fail the comparisons below anyway.
  if ( std::isnan( value ) )
    return globalTransparency;
  for ( const TransparentSingleValuePixel &p : mTransparentSingleValuePixelList )
  {
    // The bounds may be stored in either order; a range entered as 10 to 5 still matches 7.
    const double lo = std::min( p.min, p.max );
    const double hi = std::max( p.min, p.max );
    // The tolerance absorbs floating-point noise at the bounds and grows with the value: 1e-9 for
    // magnitudes up to 1, about 1e-6 for a value of 1000. Both ends of the range are inclusive.
    const double eps = 1e-9 * std::max( 1.0, std::fabs( value ) );
    if ( value >= lo - eps && value <= hi + eps )
      return scaledAlpha( globalTransparency, p.percentTransparent );
  }
  return globalTransparency;
}

int VlmRasterTransparency::alphaValue( double redValue, double greenValue, double blueValue, int globalTransparency ) const
{
  for ( const TransparentThreeValuePixel &p : mTransparentThreeValuePixelList )
  {
    // All three channels must lie strictly within half a unit of the entry. For an entry of 100, a
    // channel of 100.4 matches and 100.5 does not.
    if ( std::fabs( p.red - redValue ) < 0.5 && std::fabs( p.green - greenValue ) < 0.5 && std::fabs( p.blue - blueValue ) < 0.5 )
      return scaledAlpha( globalTransparency, p.percentTransparent );
  }
  return globalTransparency;
}

bool VlmRasterTransparency::isEmpty() const
{
  return mTransparentSingleValuePixelList.isEmpty() && mTransparentThreeValuePixelList.isEmpty();
}

void VlmRasterTransparency::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "rasterTransparency" ) );
  // Both list elements are written even when they hold no entries.
  QDomElement single = doc.createElement( QStringLiteral( "singleValuePixelList" ) );
  for ( const TransparentSingleValuePixel &p : mTransparentSingleValuePixelList )
  {
    QDomElement e = doc.createElement( QStringLiteral( "pixelListEntry" ) );
    e.setAttribute( QStringLiteral( "min" ), QString::number( p.min, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "max" ), QString::number( p.max, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "percentTransparent" ), QString::number( p.percentTransparent, 'g', 17 ) );
    single.appendChild( e );
  }
  elem.appendChild( single );
  QDomElement three = doc.createElement( QStringLiteral( "threeValuePixelList" ) );
  for ( const TransparentThreeValuePixel &p : mTransparentThreeValuePixelList )
  {
    QDomElement e = doc.createElement( QStringLiteral( "pixelListEntry" ) );
    e.setAttribute( QStringLiteral( "red" ), QString::number( p.red, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "green" ), QString::number( p.green, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "blue" ), QString::number( p.blue, 'g', 17 ) );
    e.setAttribute( QStringLiteral( "percentTransparent" ), QString::number( p.percentTransparent, 'g', 17 ) );
    three.appendChild( e );
  }
  elem.appendChild( three );
  parentElem.appendChild( elem );
}

void VlmRasterTransparency::readXml( const QDomElement &elem )
{
  QDomElement e = elem;
  // Accepts the rasterTransparency element itself or its direct parent.
  if ( e.tagName() != QLatin1String( "rasterTransparency" ) && !e.firstChildElement( QStringLiteral( "rasterTransparency" ) ).isNull() )
    e = e.firstChildElement( QStringLiteral( "rasterTransparency" ) );
  // Entries are appended below, so the old ones have to go first or a second read would add to
  // them.
  mTransparentSingleValuePixelList.clear();
  mTransparentThreeValuePixelList.clear();
  // A missing list element yields a null first entry, so the loop ends at once and the list stays
  // empty.
  for ( QDomElement p = e.firstChildElement( QStringLiteral( "singleValuePixelList" ) ).firstChildElement( QStringLiteral( "pixelListEntry" ) );
        !p.isNull(); p = p.nextSiblingElement( QStringLiteral( "pixelListEntry" ) ) )
  {
    mTransparentSingleValuePixelList.append( TransparentSingleValuePixel{ p.attribute( QStringLiteral( "min" ) ).toDouble(),
        p.attribute( QStringLiteral( "max" ) ).toDouble(), p.attribute( QStringLiteral( "percentTransparent" ) ).toDouble() } );
  }
  for ( QDomElement p = e.firstChildElement( QStringLiteral( "threeValuePixelList" ) ).firstChildElement( QStringLiteral( "pixelListEntry" ) );
        !p.isNull(); p = p.nextSiblingElement( QStringLiteral( "pixelListEntry" ) ) )
  {
    mTransparentThreeValuePixelList.append( TransparentThreeValuePixel{ p.attribute( QStringLiteral( "red" ) ).toDouble(),
        p.attribute( QStringLiteral( "green" ) ).toDouble(), p.attribute( QStringLiteral( "blue" ) ).toDouble(),
        p.attribute( QStringLiteral( "percentTransparent" ) ).toDouble() } );
  }
}
