#ifndef VLMSORTORDER_P_H
#define VLMSORTORDER_P_H

#include <QVariant>

/**
 * The one total order of attribute values that ordering and summaries use, the order SQLite
 * gives a column: NULL (and NaN, which SQLite stores as NULL) before numbers, numbers (compared
 * by value, integers exactly) before texts, texts by their code points (SQLite's binary
 * collation of UTF-8) before binary values. Dates and times of one type compare in time.
 */
namespace VlmSortOrder
{
  //! Whether \a v sorts where NULL does (an invalid or null value, a NaN).
  bool isNullKey( const QVariant &v );

  //! -1, 0 or 1 as \a a sorts before, with or after \a b; neither may be a null key.
  int compare( const QVariant &a, const QVariant &b );

  //! -1, 0 or 1 for any two values, null keys first.
  inline int compareWithNulls( const QVariant &a, const QVariant &b )
  {
    const bool na = isNullKey( a ), nb = isNullKey( b );
    if ( na || nb )
      return na == nb ? 0 : ( na ? -1 : 1 );
    return compare( a, b );
  }
}

#endif
