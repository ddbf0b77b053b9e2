#include "vlmmapsettingsutils.h"
#include "vlmmaplayer.h"
#include "vlmmapsettings.h"

#include <QPainter>

#include <cmath>

namespace
{
  // cos(90°) is not exactly 0 in floating point
  bool mapRotationIsRight( double degrees )
  {
    const double m = std::fmod( std::fabs( degrees ), 180.0 );
    return m == 90.0;
  }

  // 17 decimal places, without trailing zeros
  QString number( double v )
  {
    QString s = QString::number( v, 'f', 17 );
    if ( s.contains( QLatin1Char( '.' ) ) )
    {
      while ( s.endsWith( QLatin1Char( '0' ) ) )
        s.chop( 1 );
      if ( s.endsWith( QLatin1Char( '.' ) ) )
        s.chop( 1 );
    }
    if ( s == QLatin1String( "-0" ) )
      s = QStringLiteral( "0" );
    return s;
  }
}

QStringList VlmMapSettingsUtils::containsAdvancedEffects( const VlmMapSettings &mapSettings )
{
  QStringList names;
  for ( VlmMapLayer *layer : mapSettings.layers() )
  {
    if ( layer && layer->blendMode() != QPainter::CompositionMode_SourceOver )
      names << layer->name();
  }
  return names;
}

QString VlmMapSettingsUtils::worldFileContent( const VlmMapSettings &mapSettings )
{
  // the map position of the centre of the first pixel and the steps along a row and a column
  const VlmMapToPixel &m2p = mapSettings.mapToPixel();
  const double dpr = mapSettings.devicePixelRatio() > 0 ? mapSettings.devicePixelRatio() : 1.0;
  const double half = 0.5 / dpr;
  const double step = 1.0 / dpr;
  const VlmPointXY p0 = m2p.toMapCoordinates( half, half );
  // one pixel along a row and along a column, in map units, turned with the map
  const double mup = m2p.mapUnitsPerPixel() * step;
  const double r = m2p.mapRotation() * M_PI / 180.0;
  const double cosr = mapRotationIsRight( m2p.mapRotation() ) ? 0.0 : std::cos( r );
  const double sinr = std::sin( r );
  const double a = mup * cosr;
  const double d = mup * sinr;
  const double b = mup * sinr;
  const double e = -mup * cosr;
  QString content;
  content += number( a ) + QStringLiteral( "\r\n" );
  content += number( d ) + QStringLiteral( "\r\n" );
  content += number( b ) + QStringLiteral( "\r\n" );
  content += number( e ) + QStringLiteral( "\r\n" );
  content += number( p0.x() ) + QStringLiteral( "\r\n" );
  content += number( p0.y() ) + QStringLiteral( "\r\n" );
  return content;
}
