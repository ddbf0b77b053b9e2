/*
 * Saves the arrow settings of a vector group as attributes of one XML element and restores them.
 * Numbers of type double go through a small helper in each direction, and the attribute names on
 * both sides must match. Absent attributes fall back to the defaults.
 */
#include "vlmmeshrenderervectorsettings.h"

QDomElement VlmMeshRendererVectorSettings::writeXml( QDomDocument &doc ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "vector-settings" ) );
  // Writing 17 significant digits lets get() in readXml() recover the same double.
  auto set = [&]( const char *name, double v ) { elem.setAttribute( QLatin1String( name ), QString::number( v, 'g', 17 ) ); };
  set( "line-width", mLineWidth );
  set( "filter-min", mFilterMin );
  set( "filter-max", mFilterMax );
  set( "min-shaft-length", mMinShaftLength );
  set( "max-shaft-length", mMaxShaftLength );
  set( "scale-factor", mScaleFactor );
  set( "fixed-shaft-length", mFixedShaftLength );
  set( "arrow-head-width-ratio", mArrowHeadWidthRatio );
  set( "arrow-head-length-ratio", mArrowHeadLengthRatio );
  elem.setAttribute( QStringLiteral( "color" ), mColor.name( QColor::HexArgb ) );
  // The enum is stored as its number, so the values of ArrowScalingMethod must stay fixed for
  // saved settings to keep their meaning.
  elem.setAttribute( QStringLiteral( "shaft-length-method" ), static_cast< int >( mShaftLengthMethod ) );
  elem.setAttribute( QStringLiteral( "user-grid-enabled" ), mOnUserDefinedGrid ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "user-grid-width" ), mUserGridCellWidth );
  elem.setAttribute( QStringLiteral( "user-grid-height" ), mUserGridCellHeight );
  return elem;
}

void VlmMeshRendererVectorSettings::readXml( const QDomElement &elem )
{
  // A default-built object supplies the fallbacks, so the doubles and the colour take theirs from
  // the member initialisers in the class.
  const VlmMeshRendererVectorSettings defaults;
  // A missing attribute is an empty string, which fails to convert just as malformed text does;
  // both give the fallback. A "scale-factor" of "abc" thus becomes 10.
  auto get = [&]( const char *name, double fallback )
  {
    bool ok = false;
    const double v = elem.attribute( QLatin1String( name ) ).toDouble( &ok );
    return ok ? v : fallback;
  };
  mLineWidth = get( "line-width", defaults.mLineWidth );
  mFilterMin = get( "filter-min", defaults.mFilterMin );
  mFilterMax = get( "filter-max", defaults.mFilterMax );
  mMinShaftLength = get( "min-shaft-length", defaults.mMinShaftLength );
  mMaxShaftLength = get( "max-shaft-length", defaults.mMaxShaftLength );
  mScaleFactor = get( "scale-factor", defaults.mScaleFactor );
  mFixedShaftLength = get( "fixed-shaft-length", defaults.mFixedShaftLength );
  mArrowHeadWidthRatio = get( "arrow-head-width-ratio", defaults.mArrowHeadWidthRatio );
  mArrowHeadLengthRatio = get( "arrow-head-length-ratio", defaults.mArrowHeadLengthRatio );
  const QColor c( elem.attribute( QStringLiteral( "color" ) ) );
  mColor = c.isValid() ? c : defaults.mColor;
  const int method = elem.attribute( QStringLiteral( "shaft-length-method" ), QStringLiteral( "0" ) ).toInt();
  // Any number other than 1 or 2 ends as MinMax, so an unknown value such as 7 cannot produce an
  // invalid enum.
  mShaftLengthMethod = method == 1 ? Scaled : method == 2 ? Fixed : MinMax;
  mOnUserDefinedGrid = elem.attribute( QStringLiteral( "user-grid-enabled" ), QStringLiteral( "0" ) ).toInt() != 0;
  mUserGridCellWidth = elem.attribute( QStringLiteral( "user-grid-width" ), QStringLiteral( "10" ) ).toInt();
  mUserGridCellHeight = elem.attribute( QStringLiteral( "user-grid-height" ), QStringLiteral( "10" ) ).toInt();
}
