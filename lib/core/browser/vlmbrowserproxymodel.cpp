/*
 * Turns a filter string into match lists and uses them, with an optional layer type test, to
 * decide which browser rows are shown. The setters for string, syntax and case call
 * updateFilter(), which rebuilds mTexts or mMatchers and invalidates the filter; the layer type
 * setters leave the patterns alone and only invalidate. filterAcceptsRow() then tests source rows
 * against those lists by their display names.
 */
#include "vlmbrowserproxymodel.h"
#include "vlmwildcardpattern.h"

#include <QRegularExpression>

#include "vlmbrowsermodel.h"
#include "vlmdataitem.h"
#include "vlmlayeritem.h"

VlmBrowserProxyModel::VlmBrowserProxyModel( QObject *parent )
  : QSortFilterProxyModel( parent )
{
  setDynamicSortFilter( true );
  setSortRole( VlmBrowserModel::SortRole );
  setSortCaseSensitivity( Qt::CaseInsensitive );
  // The proxy keeps the source order until sort() is called; from here on dynamic sorting keeps
  // column 0 ordered as rows change.
  sort( 0 );
}

void VlmBrowserProxyModel::setBrowserModel( VlmBrowserModel *model )
{
  // Set before setSourceModel(), whose reset can make views ask for rows at once:
  // filterAcceptsRow() lets every row through while mModel and sourceModel() differ.
  mModel = model;
  setSourceModel( model );
}

VlmDataItem *VlmBrowserProxyModel::dataItem( const QModelIndex &index ) const
{
  if ( !mModel || !index.isValid() || index.model() != this )
    return nullptr;
  return mModel->dataItem( mapToSource( index ) );
}

void VlmBrowserProxyModel::setFilterSyntax( VlmBrowserProxyModel::FilterSyntax syntax )
{
  mPatternSyntax = syntax;
  updateFilter();
}

VlmBrowserProxyModel::FilterSyntax VlmBrowserProxyModel::filterSyntax() const
{
  return mPatternSyntax;
}

void VlmBrowserProxyModel::setFilterString( const QString &filter )
{
  mFilter = filter;
  updateFilter();
}

QString VlmBrowserProxyModel::filterString() const
{
  return mFilter;
}

void VlmBrowserProxyModel::setFilterCaseSensitivity( Qt::CaseSensitivity sensitivity )
{
  mCaseSensitivity = sensitivity;
  updateFilter();
}

Qt::CaseSensitivity VlmBrowserProxyModel::caseSensitivity() const
{
  return mCaseSensitivity;
}

void VlmBrowserProxyModel::setFilterByLayerType( bool enabled )
{
  mFilterByLayerType = enabled;
  invalidateFilter();
}

VlmMapLayer::LayerType VlmBrowserProxyModel::layerType() const
{
  return mLayerType;
}

void VlmBrowserProxyModel::setLayerType( VlmMapLayer::LayerType type )
{
  mLayerType = type;
  invalidateFilter();
}

void VlmBrowserProxyModel::updateFilter()
{
  mREList.clear();
  mTexts.clear();
  mMatchers.clear();
  const QRegularExpression::PatternOptions options = mCaseSensitivity == Qt::CaseInsensitive
      ? QRegularExpression::CaseInsensitiveOption : QRegularExpression::NoPatternOption;
  switch ( mPatternSyntax )
  {
    case Normal:
    case Wildcards:
    {
      // "roads | |rail" gives the patterns "roads" and "rail"; blank parts are dropped, since an
      // empty text would occur in every name.
      const QStringList parts = mFilter.split( '|', Qt::SkipEmptyParts );
      for ( const QString &part : parts )
      {
        const QString pattern = part.trimmed();
        if ( pattern.isEmpty() )
          continue;
        if ( mPatternSyntax == Normal )
          mTexts << pattern;
        else
          // a wildcard pattern matches the whole name
          mMatchers << QRegularExpression( QRegularExpression::anchoredPattern( VlmWildcardPattern::toRegularExpression( pattern ) ), options );
      }
      break;
    }
    // The string stays whole, so "|" is the expression's own alternation, and a match anywhere in
    // the name is enough.
    case RegularExpression:
      if ( !mFilter.isEmpty() )
        mMatchers << QRegularExpression( mFilter, options );
      break;
  }
  invalidateFilter();
}

bool VlmBrowserProxyModel::filterAcceptsString( const QString &value ) const
{
  // One matching pattern is enough. With both lists empty the result is false, so
  // filterAcceptsRow() deals with an empty filter beforehand.
  for ( const QString &text : mTexts )
    if ( value.contains( text, mCaseSensitivity ) )
      return true;
  // an invalid expression (or a pattern too large to compile) matches nothing
  for ( const QRegularExpression &re : mMatchers )
    if ( re.isValid() && re.match( value ).hasMatch() )
      return true;
  return false;
}

bool VlmBrowserProxyModel::isHiddenByLayerType( const QModelIndex &sourceIndex ) const
{
  if ( !mFilterByLayerType || !mModel )
    return false;
  // Items that are not layers give a null cast and stay visible.
  const VlmLayerItem *layer = qobject_cast<const VlmLayerItem *>( mModel->dataItem( sourceIndex ) );
  return layer && layer->mapLayerType() != mLayerType;
}

bool VlmBrowserProxyModel::filterAcceptsItem( const QModelIndex &sourceIndex ) const
{
  // Needed for descendants too: a layer of another type must not keep its parents visible by its
  // name.
  if ( isHiddenByLayerType( sourceIndex ) )
    return false;
  return filterAcceptsString( mModel->data( sourceIndex, Qt::DisplayRole ).toString() );
}

bool VlmBrowserProxyModel::filterAcceptsAncestor( const QModelIndex &sourceIndex ) const
{
  for ( QModelIndex parent = mModel->parent( sourceIndex ); parent.isValid(); parent = mModel->parent( parent ) )
  {
    if ( filterAcceptsString( mModel->data( parent, Qt::DisplayRole ).toString() ) )
      return true;
  }
  return false;
}

bool VlmBrowserProxyModel::filterAcceptsDescendant( const QModelIndex &sourceIndex ) const
{
  // only the children fetched so far: filtering never starts a population
  const int rows = mModel->rowCount( sourceIndex );
  for ( int i = 0; i < rows; ++i )
  {
    const QModelIndex child = mModel->index( i, 0, sourceIndex );
    if ( filterAcceptsItem( child ) || filterAcceptsDescendant( child ) )
      return true;
  }
  return false;
}

bool VlmBrowserProxyModel::filterAcceptsRow( int sourceRow, const QModelIndex &sourceParent ) const
{
  if ( !mModel || sourceModel() != mModel )
    return true;

  const QModelIndex sourceIndex = mModel->index( sourceRow, 0, sourceParent );
  // Tested before the names, so a layer of another type stays hidden even below a matching
  // ancestor.
  if ( isHiddenByLayerType( sourceIndex ) )
    return false;
  if ( mTexts.isEmpty() && mMatchers.isEmpty() )
    return true;

  // With the filter "rail", a folder "data" holding a fetched item "railways" is shown through its
  // descendant, and items below "railways" through their ancestor.
  return filterAcceptsItem( sourceIndex ) || filterAcceptsAncestor( sourceIndex ) || filterAcceptsDescendant( sourceIndex );
}
