#include "vlmdatabasefilterproxymodel.h"

#include <QRegularExpression>

VlmDatabaseFilterProxyModel::VlmDatabaseFilterProxyModel( QObject *parent )
  : QSortFilterProxyModel( parent )
{
}

void VlmDatabaseFilterProxyModel::_setFilterWildcard( const QString &pattern )
{
  // setting the pattern refilters the rows; a run of stars matches what one star matches,
  // and left as it is QRegExp takes time that grows with the cube of its length
  QSortFilterProxyModel::setFilterWildcard( QString( pattern ).replace( QRegularExpression( QStringLiteral( "\\*{2,}" ) ), QStringLiteral( "*" ) ) );
}

void VlmDatabaseFilterProxyModel::_setFilterRegExp( const QString &pattern )
{
  QSortFilterProxyModel::setFilterRegExp( pattern );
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
