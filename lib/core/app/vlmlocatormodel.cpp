/*
 * Keeps locator results as a flat list of typed rows: filter titles, group titles and results.
 * addResult() appends in order of arrival and inserts a title before the first result of each new
 * filter or group; ordering is left to sort keys that data() exposes through custom roles. Two
 * lookup containers remember which titles exist and are emptied together with the rows. A
 * single-shot timer delays clearing, so old rows stay visible until new results come or the delay
 * ends.
 */
#include "vlmlocatormodel.h"

#include "vlmlocatorfilter.h"

VlmLocatorModel::VlmLocatorModel( QObject *parent )
  : QAbstractTableModel( parent )
{
  mDeferredClearTimer.setInterval( 100 );
  mDeferredClearTimer.setSingleShot( true );
  connect( &mDeferredClearTimer, &QTimer::timeout, this, &VlmLocatorModel::clear );
}

void VlmLocatorModel::clear()
{
  // Cancels a pending deferred clear, which would otherwise remove rows added after this reset.
  mDeferredClearTimer.stop();
  beginResetModel();
  mResults.clear();
  // Forgotten along with the rows, so that the next search gets its titles again.
  mFoundResultsFromFilterNames.clear();
  mFoundResultsFilterGroups.clear();
  endResetModel();
}

void VlmLocatorModel::deferredClear()
{
  mDeferredClearTimer.start();
}

int VlmLocatorModel::rowCount( const QModelIndex &parent ) const
{
  if ( parent.isValid() )
    return 0;
  return mResults.count();
}

int VlmLocatorModel::columnCount( const QModelIndex &parent ) const
{
  if ( parent.isValid() )
    return 0;
  return 2;
}

QVariant VlmLocatorModel::data( const QModelIndex &index, int role ) const
{
  if ( !index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= rowCount( QModelIndex() ) || index.column() >= columnCount( QModelIndex() ) )
    return QVariant();

  const Entry &entry = mResults.at( index.row() );
  switch ( role )
  {
    case Qt::DisplayRole:
    case Qt::EditRole:
      if ( index.column() == 0 )
      {
        switch ( entry.type )
        {
          case FilterTitle:
            return entry.filterTitle;
          case GroupTitle:
            return entry.groupTitle;
          case Result:
            return entry.result.displayString;
        }
      }
      // Reached only for column 1, since each type has returned above for column 0. Titles leave
      // this column empty.
      if ( entry.type == Result )
        return entry.result.description;
      return QVariant();

    case Qt::DecorationRole:
      if ( index.column() == 0 && entry.type == Result && !entry.result.icon.isNull() )
        return entry.result.icon;
      return QVariant();

    case ResultDataRole:
      if ( entry.type == Result )
        return QVariant::fromValue( entry.result );
      return QVariant();

    case ResultTypeRole:
      return static_cast<int>( entry.type );

    case ResultScoreRole:
      return entry.type == Result ? entry.result.score : 0.0;

    case ResultFilterPriorityRole:
      return entry.priority;

    case ResultFilterNameRole:
      return entry.filterTitle;

    case ResultFilterGroupSortingRole:
      return entry.groupSorting;
  }
  return QVariant();
}

Qt::ItemFlags VlmLocatorModel::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() || index.row() < 0 || index.column() < 0 || index.row() >= rowCount( QModelIndex() ) || index.column() >= columnCount( QModelIndex() ) )
    return QAbstractTableModel::flags( index );

  Qt::ItemFlags flags = QAbstractTableModel::flags( index );
  // Title rows are neither selectable nor enabled, so a view offers just the results.
  if ( mResults.at( index.row() ).type != Result )
    flags = flags & ~( Qt::ItemIsSelectable | Qt::ItemIsEnabled );
  return flags;
}

void VlmLocatorModel::addResult( const VlmLocatorResult &result )
{
  if ( mDeferredClearTimer.isActive() )
  {
    mDeferredClearTimer.stop();
    clear();
  }

  // The filter's names and priority are read now: the filter may be gone by the time a
  // view asks for them.
  const QString filterTitle = result.filter ? result.filter->displayName() : QString();
  const QString filterName = result.filter ? result.filter->name() : QString();
  const int priority = result.filter ? static_cast<int>( result.filter->priority() ) : static_cast<int>( VlmLocatorFilter::Medium );

  QList<Entry> newEntries;
  // Keyed by name() rather than by pointer, so results from another clone of the same filter add
  // no second title.
  if ( result.filter && !mFoundResultsFromFilterNames.contains( filterName ) )
  {
    Entry title;
    title.type = FilterTitle;
    title.filterTitle = filterTitle;
    title.priority = priority;
    title.groupSorting = 0;
    newEntries << title;
    mFoundResultsFromFilterNames.insert( filterName );
  }

  // Ungrouped results keep 9999 and therefore sort behind the groups, whose ranks start at 1.
  int groupSorting = NoGroup;
  if ( !result.group.isEmpty() )
  {
    QStringList &groups = mFoundResultsFilterGroups[result.filter];
    int groupIndex = groups.indexOf( result.group );
    if ( groupIndex < 0 )
    {
      groups << result.group;
      groupIndex = groups.count() - 1;
      Entry group;
      group.type = GroupTitle;
      group.filterTitle = filterTitle;
      group.groupTitle = result.group;
      group.priority = priority;
      // Rank 0 belongs to the filter title, so the first group gets 1, the second 2.
      group.groupSorting = groupIndex + 1;
      newEntries << group;
    }
    groupSorting = groupIndex + 1;
  }

  Entry entry;
  entry.type = Result;
  entry.result = result;
  entry.filterTitle = filterTitle;
  entry.groupTitle = result.group;
  entry.priority = priority;
  entry.groupSorting = groupSorting;
  newEntries << entry;

  // Title rows and result are announced as one insertion: with 4 rows present and 3 new ones, the
  // range is 4 to 6.
  const int first = mResults.count();
  beginInsertRows( QModelIndex(), first, first + newEntries.count() - 1 );
  mResults << newEntries;
  endInsertRows();
}
