/*
 * Maps a value from 0 to 1 to a colour, using a start colour, an end colour and stops between
 * them, either blended or as discrete classes. The lookup walks the stops in order, so they must
 * stay sorted by ascending offset; setStops() sorts them, and the methods that rebuild the list
 * produce it in order. A discrete class takes the colour at its lower bound, so inverting and
 * converting treat the two modes differently. create() and properties() read and write the same
 * text form, and addStopsToGradient() hands the ramp to Qt.
 */
#include "vlmgradientcolorramp.h"

#include <QGradient>

#include <algorithm>
#include <cmath>

namespace
{
  QString encodeColor( const QColor &color )
  {
    return QStringLiteral( "%1,%2,%3,%4" ).arg( color.red() ).arg( color.green() ).arg( color.blue() ).arg( color.alpha() );
  }

  // Accepts "r,g,b" or "r,g,b,a" with channels from 0 to 255; without the fourth, alpha is 255. On
  // failure the output colour is left untouched.
  bool decodeColor( const QString &text, QColor &color )
  {
    const QStringList parts = text.split( ',' );
    if ( parts.count() < 3 || parts.count() > 4 )
      return false;
    int channels[4] = { 0, 0, 0, 255 };
    for ( int i = 0; i < parts.count(); ++i )
    {
      bool ok = false;
      channels[i] = parts.at( i ).trimmed().toInt( &ok );
      if ( !ok || channels[i] < 0 || channels[i] > 255 )
        return false;
    }
    color = QColor( channels[0], channels[1], channels[2], channels[3] );
    return true;
  }

  QColor decodeColor( const QString &text, const QColor &fallback )
  {
    QColor color;
    return decodeColor( text, color ) ? color : fallback;
  }

  QColor interpolate( const QColor &c1, const QColor &c2, double t )
  {
    // Rounds to the nearest integer: halfway from 0 to 255 is 127.5, which gives 128.
    const auto mix = [t]( int a, int b ) { return static_cast<int>( std::lround( a + ( b - a ) * t ) ); };
    return QColor( mix( c1.red(), c2.red() ), mix( c1.green(), c2.green() ),
                   mix( c1.blue(), c2.blue() ), mix( c1.alpha(), c2.alpha() ) );
  }

  bool byOffset( const VlmGradientStop &a, const VlmGradientStop &b )
  {
    return a.offset < b.offset;
  }
}

VlmGradientColorRamp::VlmGradientColorRamp( const QColor &color1, const QColor &color2, bool discrete, const VlmGradientStopsList &stops )
  : mColor1( color1 )
  , mColor2( color2 )
  , mDiscrete( discrete )
{
  setStops( stops );
}

VlmColorRamp *VlmGradientColorRamp::create( const QMap<QString, QString> &properties )
{
  const QColor color1 = decodeColor( properties.value( QStringLiteral( "color1" ) ), DEFAULT_GRADIENT_COLOR1 );
  const QColor color2 = decodeColor( properties.value( QStringLiteral( "color2" ) ), DEFAULT_GRADIENT_COLOR2 );
  const bool discrete = properties.value( QStringLiteral( "discrete" ) ) == QLatin1String( "1" );

  // stops: "offset;r,g,b,a" items joined by ':'; malformed items are skipped
  VlmGradientStopsList stops;
  const QString stopsText = properties.value( QStringLiteral( "stops" ) );
  if ( !stopsText.isEmpty() )
  {
    const QStringList items = stopsText.split( ':' );
    for ( const QString &item : items )
    {
      const int sep = item.indexOf( ';' );
      // Splits "0.5;255,0,0,255" into the offset 0.5 and an opaque red.
      if ( sep < 0 )
        continue;
      bool ok = false;
      const double offset = item.left( sep ).toDouble( &ok );
      QColor color;
      if ( !ok || !std::isfinite( offset ) || !decodeColor( item.mid( sep + 1 ), color ) )
        continue;
      stops.append( VlmGradientStop( offset, color ) );
    }
  }

  VlmGradientColorRamp *ramp = new VlmGradientColorRamp( color1, color2, discrete, stops );

  QMap<QString, QString> info;
  for ( auto it = properties.constBegin(); it != properties.constEnd(); ++it )
  {
    // The prefix sets free-form information apart from the ramp's own keys; properties() puts it
    // back.
    if ( it.key().startsWith( QLatin1String( "info_" ) ) )
      info.insert( it.key().mid( 5 ), it.value() );
  }
  ramp->setInfo( info );
  return ramp;
}

// Index 0 is the start, 1 to n are the stops and n + 1 is the end. With one stop at 0.3 the values
// are 0, 0.3 and 1, and an index outside the range gives the nearer end.
double VlmGradientColorRamp::value( int index ) const
{
  if ( index <= 0 )
    return 0.0;
  if ( index >= mStops.count() + 1 )
    return 1.0;
  return mStops.at( index - 1 ).offset;
}

QColor VlmGradientColorRamp::color( double value ) const
{
  // NaN gives an invalid colour; other values outside the range are clamped to it.
  if ( std::isnan( value ) )
    return QColor();
  value = std::max( 0.0, std::min( 1.0, value ) );
  if ( value >= 1.0 )
    return mColor2;

  // walk the segments [lowerOffset, upperOffset) of start colour, stops and end colour
  double lowerOffset = 0.0;
  QColor lowerColor = mColor1;
  for ( const VlmGradientStop &stop : mStops )
  {
    // The comparison is strict, so a value equal to a stop's offset already belongs to the segment
    // that begins there. Where two stops share an offset, the later one wins from that point on,
    // which makes a hard edge.
    if ( stop.offset > value )
    {
      if ( mDiscrete )
        return lowerColor;
      const double width = stop.offset - lowerOffset;
      // With a first stop at 0.4, the value 0.1 gives t = 0.25, a quarter of the way from the
      // start colour to the stop's colour.
      const double t = width > 0 ? ( value - lowerOffset ) / width : 0.0;
      return interpolate( lowerColor, stop.color, t );
    }
    lowerOffset = stop.offset;
    lowerColor = stop.color;
  }
  if ( mDiscrete )
    return lowerColor;
  // Past the last stop the blend runs to the end colour: with that stop at 0.4, the value 0.7
  // gives 0.3 / 0.6 = 0.5.
  const double width = 1.0 - lowerOffset;
  const double t = width > 0 ? ( value - lowerOffset ) / width : 1.0;
  return interpolate( lowerColor, mColor2, t );
}

void VlmGradientColorRamp::setStops( const VlmGradientStopsList &stops )
{
  mStops = stops;
  // A stable sort keeps stops with equal offsets in the order given, which decides the side of a
  // hard edge each colour falls on.
  std::stable_sort( mStops.begin(), mStops.end(), byOffset );
}

void VlmGradientColorRamp::invert()
{
  if ( !mDiscrete || mStops.isEmpty() )
  {
    std::swap( mColor1, mColor2 );
    VlmGradientStopsList inverted;
    // Walks backwards so that the mirrored offsets ascend again: 0.2 and 0.7 become 0.3 and 0.8.
    for ( int i = mStops.count() - 1; i >= 0; --i )
      inverted.append( VlmGradientStop( 1.0 - mStops.at( i ).offset, mStops.at( i ).color ) );
    mStops = inverted;
    return;
  }

  // A discrete ramp shows the colour of each class from its lower bound: classes are
  // [0, o1), [o1, o2), ... [on, 1] with colours color1, s1 ... sn. Inverted, the class
  // bounds mirror and the colours run backwards; the end colour repeats the last class.
  QList<double> bounds;
  QList<QColor> colors;
  bounds << 0.0;
  colors << mColor1;
  for ( const VlmGradientStop &stop : std::as_const( mStops ) )
  {
    bounds << stop.offset;
    colors << stop.color;
  }
  const int classes = colors.count();
  VlmGradientStopsList inverted;
  // Take colours A, B, C with bounds 0, 0.2 and 0.6. The new stops are B at 1 - 0.6 = 0.4 and A at
  // 1 - 0.2 = 0.8, and C becomes the start colour, so the class widths move with their colours.
  for ( int i = 1; i < classes; ++i )
    inverted.append( VlmGradientStop( 1.0 - bounds.at( classes - i ), colors.at( classes - 1 - i ) ) );
  mColor1 = colors.last();
  mColor2 = colors.first();
  mStops = inverted;
}

VlmGradientColorRamp *VlmGradientColorRamp::clone() const
{
  return new VlmGradientColorRamp( *this );
}

QMap<QString, QString> VlmGradientColorRamp::properties() const
{
  QMap<QString, QString> map;
  map.insert( QStringLiteral( "color1" ), encodeColor( mColor1 ) );
  map.insert( QStringLiteral( "color2" ), encodeColor( mColor2 ) );
  map.insert( QStringLiteral( "discrete" ), mDiscrete ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  if ( !mStops.isEmpty() )
  {
    QStringList items;
    // Seventeen significant digits are enough for a double to be read back exactly.
    for ( const VlmGradientStop &stop : mStops )
      items << QStringLiteral( "%1;%2" ).arg( QString::number( stop.offset, 'g', 17 ), encodeColor( stop.color ) );
    map.insert( QStringLiteral( "stops" ), items.join( ':' ) );
  }
  for ( auto it = mInfo.constBegin(); it != mInfo.constEnd(); ++it )
    map.insert( QStringLiteral( "info_" ) + it.key(), it.value() );
  return map;
}

// Stops are respaced evenly in both directions, so converting there and back does not restore
// uneven offsets.
void VlmGradientColorRamp::convertToDiscrete( bool discrete )
{
  if ( discrete == mDiscrete )
    return;

  if ( discrete )
  {
    // n colours become n classes of equal width; the last class's colour is the end colour
    const int classes = mStops.count() + 2;
    VlmGradientStopsList converted;
    for ( int i = 0; i < mStops.count(); ++i )
      converted.append( VlmGradientStop( static_cast<double>( i + 1 ) / classes, mStops.at( i ).color ) );
    converted.append( VlmGradientStop( static_cast<double>( classes - 1 ) / classes, mColor2 ) );
    mStops = converted;
  }
  else if ( !mStops.isEmpty() )
  {
    // the last stop repeats the end colour's class: drop it and spread the others evenly
    mColor2 = mStops.takeLast().color;
    const int count = mStops.count();
    for ( int i = 0; i < count; ++i )
      mStops[i].offset = static_cast<double>( i + 1 ) / ( count + 1 );
  }
  mDiscrete = discrete;
}

void VlmGradientColorRamp::addStopsToGradient( QGradient *gradient, double opacity ) const
{
  if ( !gradient )
    return;

  // Scales each colour's own alpha by the opacity and clamps the result, as setAlphaF() expects a
  // value from 0 to 1.
  const auto faded = [opacity]( QColor c ) { c.setAlphaF( std::max( 0.0, std::min( 1.0, c.alphaF() * opacity ) ) ); return c; };
  QGradientStops stops;
  stops.append( QGradientStop( 0.0, faded( mColor1 ) ) );
  QColor previous = mColor1;
  for ( const VlmGradientStop &stop : mStops )
  {
    const double offset = std::max( 0.0, std::min( 1.0, stop.offset ) );
    // QGradient keeps one colour per position: the previous class ends just below the stop
    if ( mDiscrete && offset > 0.0 )
      stops.append( QGradientStop( std::nextafter( offset, 0.0 ), faded( previous ) ) );
    stops.append( QGradientStop( offset, faded( stop.color ) ) );
    previous = stop.color;
  }
  if ( mDiscrete )
    stops.append( QGradientStop( 1.0, faded( previous ) ) );
  else
    stops.append( QGradientStop( 1.0, faded( mColor2 ) ) );
  gradient->setStops( stops );
}
