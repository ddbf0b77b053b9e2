/*
 * Builds rectangles from a centre and size or from WKT, writes them as text, and moves, scales and
 * snaps them. The operations that return a rectangle leave this one unchanged: + and - copy it and
 * apply the in-place operator, and scaled() does the same with scale(). Moving and scaling do not
 * normalize, whereas results made through the four-bound constructor do.
 */
#include "vlmrectangle.h"
#include "vlmbox3d.h"
#include "vlmnumberformat_p.h"

#include <QRegularExpression>

// A negative size gives the same rectangle as its absolute value: center x 0 and width -4 give
// bounds 2 and -2, which the constructor swaps.
VlmRectangle VlmRectangle::fromCenterAndSize( VlmPointXY center, double width, double height )
{
  const double xMin = center.x() - width / 2.0;
  const double xMax = xMin + width;
  const double yMin = center.y() - height / 2.0;
  const double yMax = yMin + height;
  return VlmRectangle( xMin, yMin, xMax, yMax );
}

VlmRectangle VlmRectangle::fromWkt( const QString &wkt )
{
  // an axis-aligned ring of four or five corners, e.g. POLYGON((0 0, 1 0, 1 1, 0 1, 0 0))
  static const QRegularExpression polygonRx( QStringLiteral( "^\\s*POLYGON\\s*\\(\\s*\\((.*)\\)\\s*\\)\\s*$" ),
      QRegularExpression::CaseInsensitiveOption );
  const QRegularExpressionMatch m = polygonRx.match( wkt );
  if ( !m.hasMatch() )
    return VlmRectangle();
  // A polygon with a hole leaves parentheses in the captured text, so it fails here on the vertex
  // count or below on the number parsing.
  const QStringList vertices = m.captured( 1 ).split( QLatin1Char( ',' ) );
  if ( vertices.size() < 4 || vertices.size() > 5 )
    return VlmRectangle();
  QVector<VlmPointXY> pts;
  for ( const QString &v : vertices )
  {
    const QStringList c = v.trimmed().split( QRegularExpression( QStringLiteral( "\\s+" ) ) );
    // Ordinates after the second are ignored, so "1 2 3" reads as (1, 2).
    if ( c.size() < 2 )
      return VlmRectangle();
    bool okX = false, okY = false;
    const double x = c.at( 0 ).toDouble( &okX );
    const double y = c.at( 1 ).toDouble( &okY );
    if ( !okX || !okY )
      return VlmRectangle();
    pts << VlmPointXY( x, y );
  }
  // Five vertices must form a closed ring; four are taken as an open ring, closed by the modulo
  // below.
  if ( pts.size() == 5 && pts.first() != pts.last() )
    return VlmRectangle();
  // every edge must be horizontal or vertical
  for ( int i = 0; i < 4; ++i )
  {
    const VlmPointXY &a = pts.at( i );
    const VlmPointXY &b = pts.at( ( i + 1 ) % 4 );
    if ( a.x() != b.x() && a.y() != b.y() )
      return VlmRectangle();
  }
  VlmRectangle r;
  // Accumulation must start from the inverted state: starting from the null rectangle would pull
  // the origin into a ring spanning 10 to 20.
  r.setMinimal();
  for ( const VlmPointXY &p : pts )
  {
    r.setXMinimum( std::min( r.xMinimum(), p.x() ) );
    r.setXMaximum( std::max( r.xMaximum(), p.x() ) );
    r.setYMinimum( std::min( r.yMinimum(), p.y() ) );
    r.setYMaximum( std::max( r.yMaximum(), p.y() ) );
  }
  return r;
}

// A null center scales around this rectangle's own center; a negative factor leaves the bounds
// inverted.
VlmRectangle VlmRectangle::scaled( double scaleFactor, const VlmPointXY *center ) const
{
  VlmRectangle r( *this );
  r.scale( scaleFactor, center );
  return r;
}

QString VlmRectangle::asWktCoordinates() const
{
  return QStringLiteral( "%1 %2, %3 %4" ).arg( VlmNumberFormat::toString( mXmin ), VlmNumberFormat::toString( mYmin ),
         VlmNumberFormat::toString( mXmax ), VlmNumberFormat::toString( mYmax ) );
}

QString VlmRectangle::asWktPolygon() const
{
  const QString x0 = VlmNumberFormat::toString( mXmin );
  const QString y0 = VlmNumberFormat::toString( mYmin );
  const QString x1 = VlmNumberFormat::toString( mXmax );
  const QString y1 = VlmNumberFormat::toString( mYmax );
  // The ring starts and ends at the minimum corner and runs counter-clockwise, in a form fromWkt()
  // accepts.
  return QStringLiteral( "POLYGON((%1 %2, %3 %2, %3 %4, %1 %4, %1 %2))" ).arg( x0, y0, x1, y1 );
}

QString VlmRectangle::toString( int precision ) const
{
  if ( isNull() )
    return QStringLiteral( "Null" );
  if ( precision < 0 )
  {
    // enough decimals to tell the bounds apart
    precision = 0;
    // The smaller side decides: a span of 0.05 gives ceil(1.3) + 1 = 3 decimals, a span of 5 gives
    // 1, and 10 or more gives 0.
    const double span = std::min( std::fabs( width() ), std::fabs( height() ) );
    if ( span > 0 && span < 10 )
      precision = std::min( 16, static_cast<int>( std::ceil( -std::log10( span ) ) ) + 1 );
  }
  precision = VlmNumberFormat::clampDecimals( precision );
  return QStringLiteral( "%1,%2 : %3,%4" )
         .arg( mXmin, 0, 'f', precision )
         .arg( mYmin, 0, 'f', precision )
         .arg( mXmax, 0, 'f', precision )
         .arg( mYmax, 0, 'f', precision );
}

// Gives bare coordinates without the POLYGON wrapper, in clockwise order, the opposite of
// asWktPolygon().
QString VlmRectangle::asPolygon() const
{
  const QString x0 = VlmNumberFormat::toString( mXmin, 8 );
  const QString y0 = VlmNumberFormat::toString( mYmin, 8 );
  const QString x1 = VlmNumberFormat::toString( mXmax, 8 );
  const QString y1 = VlmNumberFormat::toString( mYmax, 8 );
  return QStringLiteral( "%1 %2, %1 %4, %3 %4, %3 %2, %1 %2" ).arg( x0, y0, x1, y1 );
}

VlmRectangle VlmRectangle::operator-( VlmVector v ) const
{
  VlmRectangle r( *this );
  r -= v;
  return r;
}

VlmRectangle VlmRectangle::operator+( VlmVector v ) const
{
  VlmRectangle r( *this );
  r += v;
  return r;
}

VlmRectangle &VlmRectangle::operator-=( VlmVector v )
{
  mXmin -= v.x();
  mXmax -= v.x();
  mYmin -= v.y();
  mYmax -= v.y();
  return *this;
}

// Moving the null rectangle turns it into a point rectangle, which is no longer null.
VlmRectangle &VlmRectangle::operator+=( VlmVector v )
{
  mXmin += v.x();
  mXmax += v.x();
  mYmin += v.y();
  mYmax += v.y();
  return *this;
}

VlmRectangle VlmRectangle::snappedToGrid( double spacing ) const
{
  // The negated comparison also catches a NaN spacing, which would pass a plain test for spacing
  // <= 0.
  if ( !( spacing > 0 ) || !std::isfinite( spacing ) )
    return *this;
  // Halves round away from zero: with spacing 10, 15 becomes 20 and -15 becomes -20. Bounds 11 and
  // 14 both become 10, so a narrow rectangle can collapse.
  auto snap = [spacing]( double v ) { return std::round( v / spacing ) * spacing; };
  return VlmRectangle( snap( mXmin ), snap( mYmin ), snap( mXmax ), snap( mYmax ) );
}

VlmBox3d VlmRectangle::toBox3d( double zMin, double zMax ) const
{
  return VlmBox3d( mXmin, mYmin, zMin, mXmax, mYmax, zMax );
}

VlmRectangle::operator QVariant() const
{
  // The id is kept across calls so that registration is normally done once; QVariant copies the
  // object, so the result outlives this rectangle.
  static int sTypeId = 0;
  if ( sTypeId == 0 )
    sTypeId = qRegisterMetaType<VlmRectangle>( "VlmRectangle" );
  return QVariant( sTypeId, this, 0 );
}
