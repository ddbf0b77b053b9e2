#ifndef VLMSORTORDER_P_H
#define VLMSORTORDER_P_H

#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmfeature.h"
#include "vlmfeaturerequest.h"

#include <QVariant>
#include <QVector>

#include <algorithm>
#include <vector>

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

  /**
   * -1, 0 or 1 as the sort keys \a a come before, with or after \b b under \a clauses: the
   * clauses in turn, each with its direction and its place for null keys.
   */
  int compareKeys( const VlmFeatureRequest::OrderBy &clauses, const QVector<QVariant> &a, const QVector<QVariant> &b );

  /**
   * The sort keys of \a feature: the attribute itself where a clause names a field
   * (\a fieldIndexes holds its index, else -1), otherwise the clause's prepared expression
   * evaluated in \a context.
   */
  QVector<QVariant> featureKeys( QVector<VlmExpression> &expressions, const QVector<int> &fieldIndexes,
                                 const VlmFeature &feature, VlmExpressionContext &context );

  /**
   * Adds \a row to \a rows so that with a \a limit (>= 0) only the best \a limit rows are kept,
   * \a rows then being a heap whose front is the worst kept row under \a before; without a
   * limit every row is kept in reading order.
   */
  template<class Row, class Before>
  void keepBest( std::vector<Row> &rows, Row &&row, long long limit, Before before )
  {
    if ( limit < 0 )
    {
      rows.push_back( std::move( row ) );
    }
    else if ( static_cast<long long>( rows.size() ) < limit )
    {
      rows.push_back( std::move( row ) );
      std::push_heap( rows.begin(), rows.end(), before );
    }
    else if ( !rows.empty() && before( row, rows.front() ) )
    {
      std::pop_heap( rows.begin(), rows.end(), before );
      rows.back() = std::move( row );
      std::push_heap( rows.begin(), rows.end(), before );
    }
  }
}

#endif
