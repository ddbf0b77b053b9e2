/*
 * Filters the rows of a style model it creates and owns by entity kind, symbol type, tag, smart
 * group, favourites and search text; a row must pass every filter that is on. Tag, smart group and
 * favourite membership is looked up in the style by refreshCaches() and kept as names, so
 * filterAcceptsRow() needs no style query for it on each row. The setters store a value, then
 * either refresh these names or just run the filter again.
 */
#include "vlmstyleproxymodel.h"

#include "vlmstylemodel.h"

VlmStyleProxyModel::VlmStyleProxyModel( VlmStyle *style, QObject *parent )
  : QSortFilterProxyModel( parent )
  , mModel( new VlmStyleModel( style, this ) )
  , mStyle( style )
{
  setSortCaseSensitivity( Qt::CaseInsensitive );
  setSourceModel( mModel );
  if ( style )
  {
    // These connections are made after the model's own, so when tags change the model has rebuilt
    // its rows before the names are looked up again.
    connect( style, &VlmStyle::groupsModified, this, &VlmStyleProxyModel::refreshCaches );
    connect( style, &VlmStyle::entityTagsChanged, this, &VlmStyleProxyModel::refreshCaches );
    connect( style, &VlmStyle::favoritedChanged, this, &VlmStyleProxyModel::refreshCaches );
  }
}

// A negative id means no filter on that tag or group; 0 is already a filter. Clearing first leaves
// no old names behind when a filter is off or the style is gone, and invalidateFilter() comes last
// so that rows are tested against the new names.
void VlmStyleProxyModel::refreshCaches()
{
  mTaggedSymbolNames.clear();
  mSmartGroupSymbolNames.clear();
  mFavoritedSymbolNames.clear();
  mTaggedRamps.clear();
  mSmartGroupRamps.clear();
  mFavoriteRamps.clear();
  if ( mStyle )
  {
    auto toSet = []( const QStringList &names ) { return QSet<QString>( names.begin(), names.end() ); };
    if ( mTagId >= 0 )
    {
      mTaggedSymbolNames = mStyle->symbolsWithTag( VlmStyle::SymbolEntity, mTagId );
      mTaggedRamps = toSet( mStyle->symbolsWithTag( VlmStyle::ColorrampEntity, mTagId ) );
    }
    if ( mSmartGroupId >= 0 )
    {
      mSmartGroupSymbolNames = mStyle->symbolsOfSmartgroup( VlmStyle::SymbolEntity, mSmartGroupId );
      mSmartGroupRamps = toSet( mStyle->symbolsOfSmartgroup( VlmStyle::ColorrampEntity, mSmartGroupId ) );
    }
    if ( mFavoritesOnly )
    {
      mFavoritedSymbolNames = mStyle->symbolsOfFavorite( VlmStyle::SymbolEntity );
      mFavoriteRamps = toSet( mStyle->symbolsOfFavorite( VlmStyle::ColorrampEntity ) );
    }
  }
  invalidateFilter();
}

bool VlmStyleProxyModel::filterAcceptsRow( int source_row, const QModelIndex &source_parent ) const
{
  const QModelIndex index = sourceModel()->index( source_row, VlmStyleModel::Name, source_parent );
  if ( !index.isValid() )
    return false;
  const VlmStyle::StyleEntity entity = static_cast<VlmStyle::StyleEntity>( sourceModel()->data( index, VlmStyleModel::TypeRole ).toInt() );
  const QString name = sourceModel()->data( index, Qt::DisplayRole ).toString();
  const bool isSymbol = entity == VlmStyle::SymbolEntity;

  if ( mEntityFilterEnabled && entity != mEntityFilter )
    return false;
  // Ramps have no symbol type and pass this test; a symbol whose type cannot be read is rejected.
  if ( mSymbolTypeFilterEnabled && isSymbol )
  {
    const QVariant type = sourceModel()->data( index, VlmStyleModel::SymbolTypeRole );
    if ( !type.isValid() || type.toInt() != static_cast<int>( mSymbolType ) )
      return false;
  }
  // A symbol and a ramp may share a name, so each kind is looked up among its own names.
  if ( mTagId >= 0 && !( isSymbol ? mTaggedSymbolNames.contains( name ) : mTaggedRamps.contains( name ) ) )
    return false;
  if ( mSmartGroupId >= 0 && !( isSymbol ? mSmartGroupSymbolNames.contains( name ) : mSmartGroupRamps.contains( name ) ) )
    return false;
  if ( mFavoritesOnly && !( isSymbol ? mFavoritedSymbolNames.contains( name ) : mFavoriteRamps.contains( name ) ) )
    return false;

  if ( !mFilterString.isEmpty() )
  {
    // Every word must be found in the name or in one of the tags.
    const QStringList tags = sourceModel()->data( index, VlmStyleModel::TagRole ).toStringList();
    // Empty parts are skipped, so a filter of spaces alone accepts the row. For "red road", a
    // symbol named "Red line" with the tag "roads" passes: words may match in different places and
    // inside longer words.
    const QStringList words = mFilterString.split( QLatin1Char( ' ' ), Qt::SkipEmptyParts );
    for ( const QString &word : words )
    {
      bool found = name.contains( word, Qt::CaseInsensitive );
      for ( int i = 0; !found && i < tags.size(); ++i )
        found = tags.at( i ).contains( word, Qt::CaseInsensitive );
      if ( !found )
        return false;
    }
  }
  return true;
}

void VlmStyleProxyModel::setFilterString( const QString &filter )
{
  mFilterString = filter;
  invalidateFilter();
}

// The kept names belong to the previous id, so they must be fetched again; invalidateFilter()
// alone would test rows against the old tag.
void VlmStyleProxyModel::setTagId( int id )
{
  mTagId = id;
  refreshCaches();
}

int VlmStyleProxyModel::tagId() const
{
  return mTagId;
}

void VlmStyleProxyModel::setSmartGroupId( int id )
{
  mSmartGroupId = id;
  refreshCaches();
}

int VlmStyleProxyModel::smartGroupId() const
{
  return mSmartGroupId;
}

void VlmStyleProxyModel::setFavoritesOnly( bool favoritesOnly )
{
  mFavoritesOnly = favoritesOnly;
  refreshCaches();
}

bool VlmStyleProxyModel::favoritesOnly() const
{
  return mFavoritesOnly;
}

void VlmStyleProxyModel::setEntityFilterEnabled( bool enabled )
{
  mEntityFilterEnabled = enabled;
  invalidateFilter();
}

bool VlmStyleProxyModel::entityFilterEnabled() const
{
  return mEntityFilterEnabled;
}

// The value is kept while the entity filter is disabled and decides about rows once it is enabled.
void VlmStyleProxyModel::setEntityFilter( VlmStyle::StyleEntity filter )
{
  mEntityFilter = filter;
  invalidateFilter();
}

VlmStyle::StyleEntity VlmStyleProxyModel::entityFilter() const
{
  return mEntityFilter;
}

void VlmStyleProxyModel::setSymbolTypeFilterEnabled( bool enabled )
{
  mSymbolTypeFilterEnabled = enabled;
  invalidateFilter();
}

bool VlmStyleProxyModel::symbolTypeFilterEnabled() const
{
  return mSymbolTypeFilterEnabled;
}

void VlmStyleProxyModel::setSymbolType( VlmSymbol::SymbolType type )
{
  mSymbolType = type;
  invalidateFilter();
}

VlmSymbol::SymbolType VlmStyleProxyModel::symbolType() const
{
  return mSymbolType;
}

void VlmStyleProxyModel::addDesiredIconSize( QSize size )
{
  mModel->addDesiredIconSize( size );
}
