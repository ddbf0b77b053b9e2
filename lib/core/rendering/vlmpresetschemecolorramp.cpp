/*
 * Keeps a list of colour and name pairs and serves it both as a ramp and as an editable scheme.
 * Both sides read and write the one list mColors, so setColors() and invert() change what color()
 * returns straight away. value() and color() are inverse mappings between an index and a position
 * in [0, 1], and properties() writes the string map that create() reads back.
 */
#include "vlmpresetschemecolorramp.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace
{
  QString encodeColor( const QColor &color )
  {
    return QStringLiteral( "%1,%2,%3,%4" ).arg( color.red() ).arg( color.green() ).arg( color.blue() ).arg( color.alpha() );
  }

  // Takes "r,g,b" or "r,g,b,a" with each channel in 0-255, so "255,0,0" gives opaque red while
  // "256,0,0" is refused. color is written only on success.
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
}

VlmPresetSchemeColorRamp::VlmPresetSchemeColorRamp( const QList<QColor> &colors )
{
  mColors.reserve( colors.count() );
  for ( const QColor &color : colors )
    mColors << qMakePair( color, QString() );
}

VlmPresetSchemeColorRamp::VlmPresetSchemeColorRamp( const VlmNamedColorList &colors )
  : mColors( colors )
{
}

VlmColorRamp *VlmPresetSchemeColorRamp::create( const QMap<QString, QString> &properties )
{
  // "preset_color_<i>" and "preset_color_name_<i>" for i = 0, 1, ... until the first
  // missing or unreadable colour.
  VlmNamedColorList colors;
  for ( int i = 0;; ++i )
  {
    // A gap ends the list: with preset_color_0 and preset_color_2 but no preset_color_1, only the
    // first colour is read. An empty map gives an empty ramp.
    const auto it = properties.constFind( QStringLiteral( "preset_color_%1" ).arg( i ) );
    QColor color;
    if ( it == properties.constEnd() || !decodeColor( it.value(), color ) )
      break;
    colors << qMakePair( color, properties.value( QStringLiteral( "preset_color_name_%1" ).arg( i ) ) );
  }
  return new VlmPresetSchemeColorRamp( colors );
}

QList<QColor> VlmPresetSchemeColorRamp::colors() const
{
  QList<QColor> result;
  result.reserve( mColors.count() );
  for ( const auto &pair : mColors )
    result << pair.first;
  return result;
}

double VlmPresetSchemeColorRamp::value( int index ) const
{
  // colours spread evenly over [0, 1]; a single colour sits at 0
  if ( index < 0 || index >= mColors.count() )
    return 0.0;
  if ( mColors.count() == 1 )
    return 0.0;
  // With five colours index 1 sits at 1 / 4 = 0.25. The check for a single colour above keeps the
  // divisor from being zero.
  return static_cast<double>( index ) / ( mColors.count() - 1 );
}

QColor VlmPresetSchemeColorRamp::color( double value ) const
{
  // the colour whose position is nearest to value; value( i ) gives back colour i
  if ( mColors.isEmpty() || std::isnan( value ) )
    return QColor();
  const double clamped = std::clamp( value, 0.0, 1.0 );
  // With five colours 0.3 gives 0.3 * 4 = 1.2, rounded to index 1. The clamping keeps the index
  // inside the list; NaN would pass through it, which is why it is turned away first.
  const int index = static_cast<int>( std::lround( clamped * ( mColors.count() - 1 ) ) );
  return mColors.at( index ).first;
}

void VlmPresetSchemeColorRamp::invert()
{
  std::reverse( mColors.begin(), mColors.end() );
}

VlmPresetSchemeColorRamp *VlmPresetSchemeColorRamp::clone() const
{
  return new VlmPresetSchemeColorRamp( mColors );
}

QMap<QString, QString> VlmPresetSchemeColorRamp::properties() const
{
  QMap<QString, QString> props;
  for ( int i = 0; i < mColors.count(); ++i )
  {
    props.insert( QStringLiteral( "preset_color_%1" ).arg( i ), encodeColor( mColors.at( i ).first ) );
    props.insert( QStringLiteral( "preset_color_name_%1" ).arg( i ), mColors.at( i ).second );
  }
  return props;
}

bool VlmPresetSchemeColorRamp::setColors( const VlmNamedColorList &colors, const QString &, const QColor & )
{
  mColors = colors;
  return true;
}

VlmNamedColorList VlmPresetSchemeColorRamp::fetchColors( const QString &, const QColor & )
{
  return mColors;
}
