/*
 * Compares the settings for deriving a value mapping's minimum and maximum, and converts them to
 * and from XML. writeXml() turns the three enumerations into fixed words through the string
 * functions, and readXml() takes the words back through the matching from-string functions. Those
 * words are part of the saved format, so both directions have to change together. Reading assigns
 * all six settings, so nothing of the object's earlier state survives it.
 */
#include "vlmrasterminmaxorigin.h"

#include <algorithm>
#include <cmath>

// The tolerance is an absolute 1e-12 while both magnitudes are at most 1 and grows with the larger
// one beyond that: at 1000 it is 1e-9. The a == b test also lets equal infinities match, whose
// difference would be NaN. A NaN equals nothing here.
static bool nearlyEqual( double a, double b )
{
  return a == b || std::fabs( a - b ) <= 1e-12 * std::max( 1.0, std::max( std::fabs( a ), std::fabs( b ) ) );
}

bool VlmRasterMinMaxOrigin::operator==( const VlmRasterMinMaxOrigin &other ) const
{
  return mLimits == other.mLimits && mExtent == other.mExtent && mAccuracy == other.mAccuracy
         && nearlyEqual( mCumulativeCutLower, other.mCumulativeCutLower )
         && nearlyEqual( mCumulativeCutUpper, other.mCumulativeCutUpper )
         && nearlyEqual( mStdDevFactor, other.mStdDevFactor );
}

QString VlmRasterMinMaxOrigin::limitsString( Limits limits )
{
  switch ( limits )
  {
    case MinMax:
      return QStringLiteral( "MinMax" );
    case StdDev:
      return QStringLiteral( "StdDev" );
    case CumulativeCut:
      return QStringLiteral( "CumulativeCut" );
    // None shares the return below with a value outside the enumeration.
    case None:
      break;
  }
  return QStringLiteral( "None" );
}

// The text "MinMax" needs no test, since the final return already gives it. The comparisons are
// case-sensitive, so "stddev" gives MinMax too.
VlmRasterMinMaxOrigin::Limits VlmRasterMinMaxOrigin::limitsFromString( const QString &limits )
{
  if ( limits == QLatin1String( "None" ) )
    return None;
  if ( limits == QLatin1String( "StdDev" ) )
    return StdDev;
  if ( limits == QLatin1String( "CumulativeCut" ) )
    return CumulativeCut;
  return MinMax;
}

QString VlmRasterMinMaxOrigin::extentString( Extent extent )
{
  switch ( extent )
  {
    case CurrentCanvas:
      return QStringLiteral( "CurrentCanvas" );
    case UpdatedCanvas:
      return QStringLiteral( "UpdatedCanvas" );
    case WholeRaster:
      break;
  }
  return QStringLiteral( "WholeRaster" );
}

VlmRasterMinMaxOrigin::Extent VlmRasterMinMaxOrigin::extentFromString( const QString &extent )
{
  if ( extent == QLatin1String( "CurrentCanvas" ) )
    return CurrentCanvas;
  if ( extent == QLatin1String( "UpdatedCanvas" ) )
    return UpdatedCanvas;
  return WholeRaster;
}

QString VlmRasterMinMaxOrigin::statAccuracyString( StatAccuracy accuracy )
{
  return accuracy == Exact ? QStringLiteral( "Exact" ) : QStringLiteral( "Estimated" );
}

VlmRasterMinMaxOrigin::StatAccuracy VlmRasterMinMaxOrigin::statAccuracyFromString( const QString &accuracy )
{
  return accuracy == QLatin1String( "Exact" ) ? Exact : Estimated;
}

void VlmRasterMinMaxOrigin::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "minMaxOrigin" ) );
  auto add = [&]( const QString &name, const QString &text )
  {
    QDomElement child = doc.createElement( name );
    child.appendChild( doc.createTextNode( text ) );
    elem.appendChild( child );
  };
  add( QStringLiteral( "limits" ), limitsString( mLimits ) );
  add( QStringLiteral( "extent" ), extentString( mExtent ) );
  add( QStringLiteral( "statAccuracy" ), statAccuracyString( mAccuracy ) );
  // Seventeen significant digits bring every finite double back unchanged: 0.98 is written as
  // 0.97999999999999998, which reads as the same double.
  add( QStringLiteral( "cumulativeCutLower" ), QString::number( mCumulativeCutLower, 'g', 17 ) );
  add( QStringLiteral( "cumulativeCutUpper" ), QString::number( mCumulativeCutUpper, 'g', 17 ) );
  add( QStringLiteral( "stdDevFactor" ), QString::number( mStdDevFactor, 'g', 17 ) );
  parentElem.appendChild( elem );
}

void VlmRasterMinMaxOrigin::readXml( const QDomElement &elem )
{
  QDomElement e = elem;
  // A caller may pass the element itself or its parent. If neither fits, e stays the element
  // passed in, and the settings are looked for directly under it.
  if ( e.tagName() != QLatin1String( "minMaxOrigin" ) )
  {
    const QDomElement child = e.firstChildElement( QStringLiteral( "minMaxOrigin" ) );
    if ( !child.isNull() )
      e = child;
  }
  auto text = [&]( const QString &name ) { return e.firstChildElement( name ).text(); };
  mLimits = limitsFromString( text( QStringLiteral( "limits" ) ) );
  mExtent = extentFromString( text( QStringLiteral( "extent" ) ) );
  mAccuracy = statAccuracyFromString( text( QStringLiteral( "statAccuracy" ) ) );
  bool ok = false;
  double v = text( QStringLiteral( "cumulativeCutLower" ) ).toDouble( &ok );
  mCumulativeCutLower = ok ? v : CUMULATIVE_CUT_LOWER;
  v = text( QStringLiteral( "cumulativeCutUpper" ) ).toDouble( &ok );
  mCumulativeCutUpper = ok ? v : CUMULATIVE_CUT_UPPER;
  v = text( QStringLiteral( "stdDevFactor" ) ).toDouble( &ok );
  mStdDevFactor = ok ? v : DEFAULT_STDDEV_FACTOR;
}
