/*
 * Turns margins into comma-separated text and back; 17 significant digits bring a finite double
 * back unchanged.
 */
#include "vlmmargins.h"

#include <QStringList>

QString VlmMargins::toString() const
{
  return QStringLiteral( "%1,%2,%3,%4" ).arg( mLeft, 0, 'g', 17 ).arg( mTop, 0, 'g', 17 ).arg( mRight, 0, 'g', 17 ).arg( mBottom, 0, 'g', 17 );
}

VlmMargins VlmMargins::fromString( const QString &string )
{
  // Empty parts are kept, so "1,2,,4" has four parts and fails at the third.
  const QStringList parts = string.split( ',' );
  if ( parts.count() != 4 )
    return VlmMargins();
  double v[4];
  for ( int i = 0; i < 4; ++i )
  {
    bool ok = false;
    v[i] = parts.at( i ).trimmed().toDouble( &ok );
    if ( !ok )
      return VlmMargins();
  }
  return VlmMargins( v[0], v[1], v[2], v[3] );
}
