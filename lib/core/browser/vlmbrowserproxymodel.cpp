#include "vlmbrowserproxymodel.h"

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
  sort( 0 );
}

void VlmBrowserProxyModel::setBrowserModel( VlmBrowserModel *model )
{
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
  switch ( mPatternSyntax )
  {
    case Normal:
    case Wildcards:
    {
      const QStringList parts = mFilter.split( '|', Qt::SkipEmptyParts );
      for ( const QString &part : parts )
      {
        const QString pattern = part.trimmed();
        if ( pattern.isEmpty() )
          continue;
        if ( mPatternSyntax == Normal )
        {
          mREList.append( QRegExp( pattern, mCaseSensitivity, QRegExp::FixedString ) );
          continue;
        }
        // A run of stars matches what one star matches; left as it is, QRegExp takes time
        // that grows with the cube of its length to compile and to match.
        mREList.append( QRegExp( QString( pattern ).replace( QRegularExpression( QStringLiteral( "\\*{2,}" ) ), QStringLiteral( "*" ) ),
                                 mCaseSensitivity, QRegExp::Wildcard ) );
      }
      break;
    }
    case RegularExpression:
      if ( !mFilter.isEmpty() )
        mREList.append( QRegExp( mFilter, mCaseSensitivity, QRegExp::RegExp ) );
      break;
  }
  invalidateFilter();
}

bool VlmBrowserProxyModel::filterAcceptsString( const QString &value ) const
{
  for ( const QRegExp &re : mREList )
  {
    switch ( mPatternSyntax )
    {
      case Normal:
        if ( value.contains( re.pattern(), mCaseSensitivity ) )
          return true;
        break;
      case Wildcards:
        if ( re.exactMatch( value ) )
          return true;
        break;
      case RegularExpression:
        // an invalid expression matches nothing
        if ( re.isValid() && re.indexIn( value ) >= 0 )
          return true;
        break;
    }
  }
  return false;
}

bool VlmBrowserProxyModel::isHiddenByLayerType( const QModelIndex &sourceIndex ) const
{
  if ( !mFilterByLayerType || !mModel )
    return false;
  const VlmLayerItem *layer = qobject_cast<const VlmLayerItem *>( mModel->dataItem( sourceIndex ) );
  return layer && layer->mapLayerType() != mLayerType;
}

bool VlmBrowserProxyModel::filterAcceptsItem( const QModelIndex &sourceIndex ) const
{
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
  if ( isHiddenByLayerType( sourceIndex ) )
    return false;
  if ( mREList.isEmpty() )
    return true;

  return filterAcceptsItem( sourceIndex ) || filterAcceptsAncestor( sourceIndex ) || filterAcceptsDescendant( sourceIndex );
}
