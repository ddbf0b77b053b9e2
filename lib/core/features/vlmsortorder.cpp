/*
 * Orders attribute values of mixed types for sorting. A value is ranked as number, text or binary,
 * and content is compared only within one rank. For sorting by several clauses, featureKeys()
 * collects one key per clause and compareKeys() walks them until one decides. Null keys are
 * handled before compare() is reached, because a NaN there would tie with every number and the
 * order would no longer be consistent.
 */
#include "vlmsortorder_p.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cmath>
#include <cstring>

namespace
{
  // The numeric values are the sort order: 42 comes before the text "1", which comes before any
  // byte array.
  enum Rank
  {
    Number = 1,
    Text = 2,
    Blob = 3,
  };

  bool isIntegral( const QVariant &v )
  {
    switch ( v.type() )
    {
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
      case QVariant::Bool:
        return true;
      default:
        return false;
    }
  }

  int rankOf( const QVariant &v )
  {
    // QVariant::Type has no Float entry, hence the cast to the QMetaType enumeration.
    if ( isIntegral( v ) || v.type() == QVariant::Double || static_cast<QMetaType::Type>( v.type() ) == QMetaType::Float )
      return Number;
    if ( v.type() == QVariant::ByteArray )
      return Blob;
    // Dates, times and the remaining types land here too; compare() treats dates and times
    // specially when both sides have the same type.
    return Text;
  }

  // UTF-16 code units compared as code points: the surrogates (which stand for code points
  // above U+FFFF) sort after U+E000..U+FFFF
  inline ushort codePointKey( ushort u )
  {
    // Swaps the two upper ranges. U+1F600 begins with 0xD83D, which becomes 0xF83D, while U+FF21
    // becomes 0xF721, so the emoji sorts after the letter although its raw unit is smaller.
    if ( u >= 0xD800 )
      return u >= 0xE000 ? static_cast<ushort>( u - 0x800 ) : static_cast<ushort>( u + 0x2000 );
    return u;
  }

  int compareCodePoints( const QString &a, const QString &b )
  {
    const int n = std::min( a.size(), b.size() );
    const QChar *pa = a.constData();
    const QChar *pb = b.constData();
    for ( int i = 0; i < n; ++i )
    {
      const ushort ua = pa[i].unicode(), ub = pb[i].unicode();
      if ( ua != ub )
        return codePointKey( ua ) < codePointKey( ub ) ? -1 : 1;
    }
    // With a common prefix the shorter text comes first: "ab" before "abc".
    return a.size() == b.size() ? 0 : ( a.size() < b.size() ? -1 : 1 );
  }

  int compareNumbers( const QVariant &a, const QVariant &b )
  {
    if ( isIntegral( a ) && isIntegral( b ) )
    {
      if ( a.type() == QVariant::ULongLong || b.type() == QVariant::ULongLong )
      {
        // one may be beyond the range of a signed integer
        const bool negA = a.type() != QVariant::ULongLong && a.toLongLong() < 0;
        const bool negB = b.type() != QVariant::ULongLong && b.toLongLong() < 0;
        // Signs are settled before the unsigned comparison, where -1 would turn into
        // 18446744073709551615 and sort as the largest value.
        if ( negA != negB )
          return negA ? -1 : 1;
        if ( negA )
          return a.toLongLong() < b.toLongLong() ? -1 : ( a.toLongLong() > b.toLongLong() ? 1 : 0 );
        const qulonglong ua = a.toULongLong(), ub = b.toULongLong();
        return ua < ub ? -1 : ( ua > ub ? 1 : 0 );
      }
      const qlonglong ia = a.toLongLong(), ib = b.toLongLong();
      return ia < ib ? -1 : ( ia > ib ? 1 : 0 );
    }
    const double da = a.toDouble(), db = b.toDouble();
    if ( da < db )
      return -1;
    if ( da > db )
      return 1;
    // equal as doubles: an integer beyond 2^53 still differs from the double next to it
    if ( isIntegral( a ) != isIntegral( b ) && std::fabs( da ) >= 9007199254740992.0 && std::fabs( da ) < 9.2e18 )
    {
      // Example: 9007199254740993 rounds to 9007199254740992.0 as a double, so the two looked
      // equal above; compared as integers they differ by one. The 9.2e18 limit keeps the cast of
      // the double within the range of qlonglong.
      const qlonglong i = isIntegral( a ) ? a.toLongLong() : b.toLongLong();
      const qlonglong d = static_cast<qlonglong>( isIntegral( a ) ? db : da );
      if ( i != d )
        return ( isIntegral( a ) ? i < d : d < i ) ? -1 : 1;
    }
    return 0;
  }

  template <typename T>
  int threeWay( const T &a, const T &b )
  {
    return a < b ? -1 : ( b < a ? 1 : 0 );
  }
} // namespace

bool VlmSortOrder::isNullKey( const QVariant &v )
{
  if ( !v.isValid() || v.isNull() )
    return true;
  // Only floating-point types are tested, so the text "nan" remains an ordinary text.
  if ( v.type() == QVariant::Double )
    return std::isnan( v.toDouble() );
  if ( static_cast<QMetaType::Type>( v.type() ) == QMetaType::Float )
    return std::isnan( v.toFloat() );
  return false;
}

int VlmSortOrder::compare( const QVariant &a, const QVariant &b )
{
  const int ra = rankOf( a ), rb = rankOf( b );
  if ( ra != rb )
    return ra < rb ? -1 : 1;
  switch ( ra )
  {
    case Number:
      return compareNumbers( a, b );
    case Blob:
    {
      const QByteArray ba = a.toByteArray(), bb = b.toByteArray();
      // memcmp() compares unsigned bytes, so 0x80 sorts after 0x7F. Its result can be any non-zero
      // number and is reduced to -1 or 1.
      const int c = std::memcmp( ba.constData(), bb.constData(), static_cast<size_t>( std::min( ba.size(), bb.size() ) ) );
      if ( c != 0 )
        return c < 0 ? -1 : 1;
      return ba.size() == bb.size() ? 0 : ( ba.size() < bb.size() ? -1 : 1 );
    }
    default:
      break;
  }
  if ( a.type() == b.type() )
  {
    switch ( a.type() )
    {
      case QVariant::Date:
        return threeWay( a.toDate(), b.toDate() );
      case QVariant::DateTime:
        return threeWay( a.toDateTime(), b.toDateTime() );
      case QVariant::Time:
        return threeWay( a.toTime(), b.toTime() );
      default:
        break;
    }
  }
  return compareCodePoints( a.toString(), b.toString() );
}

int VlmSortOrder::compareKeys( const VlmFeatureRequest::OrderBy &clauses, const QVector<QVariant> &a, const QVector<QVariant> &b )
{
  // Both key vectors need an entry for each clause, in clause order.
  for ( int c = 0; c < clauses.size(); ++c )
  {
    const QVariant &va = a.at( c );
    const QVariant &vb = b.at( c );
    const bool nullA = isNullKey( va );
    const bool nullB = isNullKey( vb );
    if ( nullA && nullB )
      continue;
    // Returned before the direction is applied: with nullsFirst() a null key leads in descending
    // order as well.
    if ( nullA || nullB )
      return ( clauses.at( c ).nullsFirst() ? nullA : nullB ) ? -1 : 1;
    const int cmp = compare( va, vb );
    if ( cmp != 0 )
      return clauses.at( c ).ascending() ? cmp : -cmp;
  }
  return 0;
}

QVector<QVariant> VlmSortOrder::featureKeys( QVector<VlmExpression> &expressions, const QVector<int> &fieldIndexes,
    const VlmFeature &feature, VlmExpressionContext &context )
{
  QVector<QVariant> keys;
  keys.reserve( expressions.size() );
  // The context receives the feature at most once, and not at all when every clause names a field.
  bool contextSet = false;
  for ( int c = 0; c < expressions.size(); ++c )
  {
    // The two vectors run in parallel: entry c of both belongs to clause c.
    if ( fieldIndexes.at( c ) >= 0 )
      keys << feature.attribute( fieldIndexes.at( c ) );
    else
    {
      if ( !contextSet )
      {
        context.setFeature( feature );
        contextSet = true;
      }
      keys << expressions[c].evaluate( &context );
    }
  }
  return keys;
}
