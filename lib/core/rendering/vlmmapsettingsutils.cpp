#include "vlmmapsettingsutils.h"
#include "vlmmaplayer.h"
#include "vlmmapsettings.h"

#include <QPainter>

namespace
{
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
  const VlmPointXY px = m2p.toMapCoordinates( half + step, half );
  const VlmPointXY py = m2p.toMapCoordinates( half, half + step );
  const double a = px.x() - p0.x();
  const double d = px.y() - p0.y();
  const double b = py.x() - p0.x();
  const double e = py.y() - p0.y();
  QString content;
  content += number( a ) + QStringLiteral( "\r\n" );
  content += number( d ) + QStringLiteral( "\r\n" );
  content += number( b ) + QStringLiteral( "\r\n" );
  content += number( e ) + QStringLiteral( "\r\n" );
  content += number( p0.x() ) + QStringLiteral( "\r\n" );
  content += number( p0.y() ) + QStringLiteral( "\r\n" );
  return content;
}
