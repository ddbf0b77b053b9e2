#include "vlmdatabasefilterproxymodel.h"
#include "vlmwildcardpattern.h"

#include <QRegExp>
#include <QRegularExpression>

VlmDatabaseFilterProxyModel::VlmDatabaseFilterProxyModel( QObject *parent )
  : QSortFilterProxyModel( parent )
{
}

void VlmDatabaseFilterProxyModel::_setFilterWildcard( const QString &pattern )
{
  // setting the pattern refilters the rows. The pattern becomes a regular expression of the
  // same meaning: compiling a long wildcard pattern with QRegExp takes time that grows with the
  // square of its length (seconds for a few hundred thousand characters), the regular
  // expression engine's is linear
  QRegularExpression re( VlmWildcardPattern::toRegularExpression( pattern ), filterCaseSensitivity() == Qt::CaseInsensitive
                         ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption );
  QSortFilterProxyModel::setFilterRegularExpression( re );
}

void VlmDatabaseFilterProxyModel::_setFilterRegExp( const QString &pattern )
{
  // the proxy's own QRegExp filter, so that filterRegExp() reads the pattern back
  QSortFilterProxyModel::setFilterRegExp( QRegExp( pattern, filterCaseSensitivity(), QRegExp::RegExp ) );
}

bool VlmDatabaseFilterProxyModel::filterAcceptsRow( int row, const QModelIndex &source_parent ) const
{
  // A row is accepted when it or one of its descendants matches.
  if ( QSortFilterProxyModel::filterAcceptsRow( row, source_parent ) )
    return true;

  const QAbstractItemModel *model = sourceModel();
  if ( !model )
    return false;

  const QModelIndex index = model->index( row, 0, source_parent );
  const int children = model->rowCount( index );
  for ( int i = 0; i < children; ++i )
  {
    if ( filterAcceptsRow( i, index ) )
      return true;
  }
  return false;
}
