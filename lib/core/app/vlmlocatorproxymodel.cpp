/*
 * Orders the rows of the locator model for display, comparing one sort key after another until two
 * rows differ. Since title rows carry the same priority and filter title as their results, each
 * title ends up above the rows it heads.
 */
#include "vlmlocatorproxymodel.h"

#include "vlmlocatormodel.h"

VlmLocatorProxyModel::VlmLocatorProxyModel( QObject *parent )
  : QSortFilterProxyModel( parent )
{
  setDynamicSortFilter( true );
  setSortLocaleAware( true );
  setFilterCaseSensitivity( Qt::CaseInsensitive );
  // Dynamic sorting needs a chosen sort column to act on; with column 0 set here, rows added later
  // are placed without another call.
  sort( 0 );
}

bool VlmLocatorProxyModel::lessThan( const QModelIndex &left, const QModelIndex &right ) const
{
  QAbstractItemModel *model = sourceModel();
  if ( !model )
    return false;

  // first by filter priority
  const int leftPriority = model->data( left, VlmLocatorModel::ResultFilterPriorityRole ).toInt();
  const int rightPriority = model->data( right, VlmLocatorModel::ResultFilterPriorityRole ).toInt();
  // The enum runs from Highest at 0 to Lowest at 4, so the smaller number comes first.
  if ( leftPriority != rightPriority )
    return leftPriority < rightPriority;

  // then by filter
  const QString leftFilter = model->data( left, VlmLocatorModel::ResultFilterNameRole ).toString();
  const QString rightFilter = model->data( right, VlmLocatorModel::ResultFilterNameRole ).toString();
  if ( leftFilter != rightFilter )
    return QString::localeAwareCompare( leftFilter, rightFilter ) < 0;

  // then by group, the filter title before all
  const int leftType = model->data( left, VlmLocatorModel::ResultTypeRole ).toInt();
  const int rightType = model->data( right, VlmLocatorModel::ResultTypeRole ).toInt();
  if ( ( leftType == 0 ) != ( rightType == 0 ) )
    return leftType == 0;
  const int leftGroup = model->data( left, VlmLocatorModel::ResultFilterGroupSortingRole ).toInt();
  const int rightGroup = model->data( right, VlmLocatorModel::ResultFilterGroupSortingRole ).toInt();
  if ( leftGroup != rightGroup )
    return leftGroup < rightGroup;
  // Within a group, its title (1) goes above its results (2).
  if ( leftType != rightType )
    return leftType < rightType;

  // then by score, best first
  const double leftScore = model->data( left, VlmLocatorModel::ResultScoreRole ).toDouble();
  const double rightScore = model->data( right, VlmLocatorModel::ResultScoreRole ).toDouble();
  // The comparison is reversed here: 0.9 goes above 0.5.
  if ( leftScore != rightScore )
    return leftScore > rightScore;

  // then alphabetically
  const QString leftText = model->data( left, Qt::DisplayRole ).toString();
  const QString rightText = model->data( right, Qt::DisplayRole ).toString();
  return QString::localeAwareCompare( leftText, rightText ) < 0;
}
