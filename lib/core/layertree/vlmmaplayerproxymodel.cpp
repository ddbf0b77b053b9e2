/*
 * Decides, row by row, which layers of the source model show and in what order. The setters store
 * a filter setting and then call invalidateFilter(), which makes Qt run filterAcceptsRow() over
 * the source rows again; lessThan() gives the order once the proxy is sorted. Layers are reached
 * through the layer role of the current source model, so a source other than the one made in the
 * constructor works too.
 */
#include "vlmmaplayerproxymodel.h"

#include "vlmmaplayer.h"
#include "vlmmaplayermodel.h"
#include "vlmrasterlayer.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"

VlmMapLayerProxyModel::VlmMapLayerProxyModel( QObject *parent )
  : QSortFilterProxyModel( parent )
  , mFilters( All )
  , mModel( new VlmMapLayerModel( this ) )
{
  // The model is a child of the proxy. A later setSourceModel() changes what is filtered, but
  // sourceLayerModel() goes on returning this one.
  setSourceModel( mModel );
  setDynamicSortFilter( true );
  setSortLocaleAware( true );
  setFilterCaseSensitivity( Qt::CaseInsensitive );
  // no sort() here: it would filter the rows at once, before a Python subclass's
  // filterAcceptsRow can be reached; sort( 0 ) sorts the layers by name
}

VlmMapLayerProxyModel *VlmMapLayerProxyModel::setFilters( Filters filters )
{
  mFilters = filters;
  invalidateFilter();
  return this;
}

// Keeps the order of the list. The returned pointers are no longer guarded, so they are for
// immediate use, not for storing.
QList<VlmMapLayer *> VlmMapLayerProxyModel::alive( const QList<QPointer<VlmMapLayer>> &list )
{
  QList<VlmMapLayer *> layers;
  for ( const QPointer<VlmMapLayer> &layer : list )
    if ( layer )
      layers << layer.data();
  return layers;
}

bool VlmMapLayerProxyModel::listed( const QList<QPointer<VlmMapLayer>> &list, VlmMapLayer *layer )
{
  for ( const QPointer<VlmMapLayer> &l : list )
    if ( l && l.data() == layer )
      return true;
  return false;
}

// Called for each layer put in either list; Qt::UniqueConnection keeps it to one connection
// however often the layer is listed. QObject clears guarded pointers before it emits destroyed, so
// the filtering that the signal starts no longer finds the layer in the lists.
void VlmMapLayerProxyModel::watchListedLayer( VlmMapLayer *layer )
{
  // A listed layer that is deleted drops out of its list (the lists hold guarded pointers):
  // the rows are filtered again against what the lists now hold. The map layer model, which
  // took the layer before it could be listed, has removed its row by then.
  connect( layer, &QObject::destroyed, this, &VlmMapLayerProxyModel::invalidateFilter, Qt::UniqueConnection );
}

void VlmMapLayerProxyModel::setLayerWhitelist( const QList<VlmMapLayer *> &layers )
{
  // Null entries are skipped below; an empty list, or one of nulls alone, turns the whitelist off.
  mLayerWhitelist.clear();
  for ( VlmMapLayer *layer : layers )
    if ( layer )
    {
      mLayerWhitelist << layer;
      watchListedLayer( layer );
    }
  invalidateFilter();
}

void VlmMapLayerProxyModel::setExceptedLayerList( const QList<VlmMapLayer *> &exceptList )
{
  mExceptList.clear();
  for ( VlmMapLayer *layer : exceptList )
    if ( layer )
    {
      mExceptList << layer;
      watchListedLayer( layer );
    }
  invalidateFilter();
}

// The ids are resolved once, against the rows the source has now: an id without a layer is
// dropped, and a layer added later under that id is not excepted. The search runs over the source,
// not the proxy, so layers that are filtered out at the moment are found too.
void VlmMapLayerProxyModel::setExceptedLayerIds( const QStringList &ids )
{
  mExceptList.clear();
  for ( const QString &id : ids )
  {
    const QAbstractItemModel *source = sourceModel();
    for ( int row = 0; source && row < source->rowCount(); ++row )
    {
      VlmMapLayer *layer = layerAt( source->index( row, 0 ) );
      // The listed() check keeps an id given twice from listing its layer twice.
      if ( layer && layer->id() == id && !listed( mExceptList, layer ) )
      {
        mExceptList << layer;
        watchListedLayer( layer );
      }
    }
  }
  invalidateFilter();
}

QStringList VlmMapLayerProxyModel::exceptedLayerIds() const
{
  QStringList lst;
  for ( VlmMapLayer *layer : alive( mExceptList ) )
    lst << layer->id();
  return lst;
}

void VlmMapLayerProxyModel::setExcludedProviders( const QStringList &providers )
{
  mExcludedProviders = providers;
  invalidateFilter();
}

void VlmMapLayerProxyModel::setFilterString( const QString &filter )
{
  mFilterString = filter;
  invalidateFilter();
}

VlmMapLayer *VlmMapLayerProxyModel::layerAt( const QModelIndex &sourceIndex ) const
{
  if ( !sourceModel() || !sourceIndex.isValid() )
    return nullptr;
  return qobject_cast<VlmMapLayer *>( sourceModel()->data( sourceIndex, VlmMapLayerModel::LayerRole ).value<QObject *>() );
}

// The name compared, case-sensitively, with the excluded providers. A layer that is neither vector
// nor raster gets a null string, so a list of real provider names leaves it in.
static QString providerKey( VlmMapLayer *layer )
{
  if ( VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer ) )
    return vl->providerType();
  if ( VlmRasterLayer *rl = qobject_cast<VlmRasterLayer *>( layer ) )
    return rl->providerType();
  return QString();
}

bool VlmMapLayerProxyModel::filterAcceptsRow( int source_row, const QModelIndex &source_parent ) const
{
  if ( mFilters.testFlag( All ) && mExceptList.isEmpty() && mLayerWhitelist.isEmpty() && mExcludedProviders.isEmpty() && mFilterString.isEmpty() )
    return true;

  const QModelIndex index = sourceModel()->index( source_row, 0, source_parent );
  if ( sourceModel()->data( index, VlmMapLayerModel::EmptyRole ).toBool()
       || sourceModel()->data( index, VlmMapLayerModel::AdditionalRole ).toBool() )
    return true;

  // the layer of whatever source was given (a map layer model of its own, or one set with
  // setSourceModel, directly or through another proxy), through its layer role
  VlmMapLayer *layer = layerAt( index );
  if ( !layer )
    return false;

  // The living entries count, not the stored ones: once all whitelisted layers are deleted, the
  // whitelist no longer restricts anything.
  if ( !alive( mLayerWhitelist ).isEmpty() && !listed( mLayerWhitelist, layer ) )
    return false;
  if ( listed( mExceptList, layer ) )
    return false;
  if ( mExcludedProviders.contains( providerKey( layer ) ) )
    return false;
  if ( !mFilterString.isEmpty() && !layer->name().contains( mFilterString, Qt::CaseInsensitive ) )
    return false;

  VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer );
  if ( mFilters.testFlag( WritableLayer ) )
  {
    // One of the editing capabilities is enough; layers that are not vector layers are refused
    // here.
    if ( !vl || !vl->dataProvider() || !( vl->dataProvider()->capabilities() & VlmVectorDataProvider::EditingCapabilities ) )
      return false;
  }

  // the kind filters: no kind flag at all accepts every kind
  const Filters kinds = mFilters & All;
  // WritableLayer (64) lies outside All (63), so with WritableLayer alone the kinds are 64 & 63 =
  // 0 and a writable layer of any geometry passes.
  if ( kinds == Filters() || kinds == Filters( All ) )
    return true;
  if ( kinds.testFlag( RasterLayer ) && layer->type() == VlmMapLayer::RasterLayer )
    return true;
  if ( kinds.testFlag( PluginLayer ) && layer->type() == VlmMapLayer::PluginLayer )
    return true;
  if ( vl )
  {
    // Whatever is not point, line or polygon falls under NoGeometry. With HasGeometry (4 + 8 + 16
    // = 28) a plain table is therefore refused.
    switch ( vl->geometryType() )
    {
      case VlmWkbTypes::PointGeometry:
        return kinds.testFlag( PointLayer );
      case VlmWkbTypes::LineGeometry:
        return kinds.testFlag( LineLayer );
      case VlmWkbTypes::PolygonGeometry:
        return kinds.testFlag( PolygonLayer );
      default:
        return kinds.testFlag( NoGeometry );
    }
  }
  return false;
}

bool VlmMapLayerProxyModel::lessThan( const QModelIndex &left, const QModelIndex &right ) const
{
  // the empty item first, additional items last
  if ( sourceModel()->data( left, VlmMapLayerModel::EmptyRole ).toBool() )
    return true;
  if ( sourceModel()->data( right, VlmMapLayerModel::EmptyRole ).toBool() )
    return false;
  const bool leftAdditional = sourceModel()->data( left, VlmMapLayerModel::AdditionalRole ).toBool();
  const bool rightAdditional = sourceModel()->data( right, VlmMapLayerModel::AdditionalRole ).toBool();
  // If only the left item is additional, this returns false and it goes after the right one; two
  // additional items are compared by name below.
  if ( leftAdditional != rightAdditional )
    return rightAdditional;
  const QString leftName = sourceModel()->data( left, Qt::DisplayRole ).toString();
  const QString rightName = sourceModel()->data( right, Qt::DisplayRole ).toString();
  return QString::localeAwareCompare( leftName, rightName ) < 0;
}
