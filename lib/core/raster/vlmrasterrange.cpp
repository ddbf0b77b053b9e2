/*
 * Compares two value ranges and formats one as text, treating a NaN bound as unlimited on its side
 * and letting the bounds type decide whether an end value belongs.
 */
#include "vlmrasterrange.h"

bool VlmRasterRange::overlaps( const VlmRasterRange &other ) const
{
  // Each range reaches the other when one of its bounds lies inside the other range, or
  // when one range is open on a side where the other extends.
  const double thisMin = std::isnan( mMin ) ? -std::numeric_limits<double>::infinity() : mMin;
  const double thisMax = std::isnan( mMax ) ? std::numeric_limits<double>::infinity() : mMax;
  const double otherMin = std::isnan( other.mMin ) ? -std::numeric_limits<double>::infinity() : other.mMin;
  const double otherMax = std::isnan( other.mMax ) ? std::numeric_limits<double>::infinity() : other.mMax;
  if ( thisMax < otherMin || otherMax < thisMin )
    return false;
  // Ranges that only touch share a value only if both include it: 0 to 10 with IncludeMinAndMax
  // and 10 to 20 with IncludeMax meet at 10, which the second leaves out, so the result is false.
  if ( thisMax == otherMin )
    return ( mType == IncludeMinAndMax || mType == IncludeMax ) && ( other.mType == IncludeMinAndMax || other.mType == IncludeMin );
  if ( otherMax == thisMin )
    return ( other.mType == IncludeMinAndMax || other.mType == IncludeMax ) && ( mType == IncludeMinAndMax || mType == IncludeMin );
  return true;
}

QString VlmRasterRange::asText() const
{
  // Seventeen significant digits let a double be read back unchanged, at the price of text such as
  // 0.10000000000000001 for 0.1.
  const QString minText = std::isnan( mMin ) ? QStringLiteral( "-∞" ) : QString::number( mMin, 'g', 17 );
  const QString maxText = std::isnan( mMax ) ? QStringLiteral( "∞" ) : QString::number( mMax, 'g', 17 );
  // An unlimited side gets "<" whatever the bounds type, so a default range reads "-∞ < x < ∞".
  const QString lower = ( mType == IncludeMinAndMax || mType == IncludeMin ) && !std::isnan( mMin ) ? QStringLiteral( "≤" ) : QStringLiteral( "<" );
  const QString upper = ( mType == IncludeMinAndMax || mType == IncludeMax ) && !std::isnan( mMax ) ? QStringLiteral( "≤" ) : QStringLiteral( "<" );
  return QStringLiteral( "%1 %2 x %3 %4" ).arg( minText, lower, upper, maxText );
}
