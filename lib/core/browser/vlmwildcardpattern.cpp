/*
 * Translates a wildcard pattern in one pass from left to right, where each branch consumes its
 * characters and appends their regular expression.
 */
#include "vlmwildcardpattern.h"

#include <QRegularExpression>

QString VlmWildcardPattern::toRegularExpression( const QString &pattern )
{
  QString re;
  re.reserve( pattern.size() + 16 );
  const int n = pattern.size();
  for ( int i = 0; i < n; ++i )
  {
    const QChar c = pattern.at( i );
    if ( c == QLatin1Char( '*' ) )
    {
      // Consecutive stars are skipped so that a***b gives a.*b; repeated .* would match the same
      // but multiply the backtracking.
      while ( i + 1 < n && pattern.at( i + 1 ) == QLatin1Char( '*' ) )
        ++i;
      re += QLatin1String( ".*" );
    }
    else if ( c == QLatin1Char( '?' ) )
      re += QLatin1Char( '.' );
    else if ( c == QLatin1Char( '[' ) )
    {
      // a set runs to the next ']' (a ']' right after the '[' or a leading '^' belongs to it)
      int j = i + 1;
      if ( j < n && pattern.at( j ) == QLatin1Char( '^' ) )
        ++j;
      if ( j < n && pattern.at( j ) == QLatin1Char( ']' ) )
        ++j;
      while ( j < n && pattern.at( j ) != QLatin1Char( ']' ) )
        ++j;
      // Without a closing bracket the '[' stands for itself, and the scan resumes right after it:
      // "[ab" gives "\[ab".
      if ( j >= n )
      {
        re += QLatin1String( "\\[" );
        continue;
      }
      QString set = pattern.mid( i + 1, j - i - 1 );
      // Backslashes are doubled first, otherwise those added before '[' would be doubled too.
      set.replace( QLatin1Char( '\\' ), QLatin1String( "\\\\" ) ).replace( QLatin1Char( '[' ), QLatin1String( "\\[" ) );
      re += QLatin1Char( '[' ) + set + QLatin1Char( ']' );
      i = j;
    }
    else
      re += QRegularExpression::escape( QString( c ) );
  }
  return re;
}
