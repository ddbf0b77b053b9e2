/*
 * Keeps copies of a vector layer's features in a QCache bounded by a feature count and answers
 * feature requests from them when it can. A request first passes a check that the stored copies
 * hold the attributes and geometry it needs; then the registered indexes, or a complete cache, may
 * answer it, and otherwise the layer is read through a writer iterator with a request widened to
 * what the cache stores. Layer signals update, add or drop single entries, or empty the whole
 * cache when the copies may no longer match. An entry that leaves the store reports its id, which
 * keeps the indexes in step.
 */
#include "vlmvectorlayercache.h"
#include "vlmfeaturereadcheck.h"

#include "vlmabstractcacheindex.h"
#include "vlmcachedfeatureiterator.h"
#include "vlmgeometry.h"
#include "vlmvectorlayer.h"

#include <QSet>

#include <algorithm>
#include <climits>

VlmVectorLayerCache::VlmVectorLayerCache( VlmVectorLayer *layer, int cacheSize, QObject *parent )
  : QObject( parent )
  , mLayer( layer )
{
  // A negative size counts as 0, and with 0 cacheFeature() stores nothing.
  mCache.setMaxCost( std::max( 0, cacheSize ) );
  if ( !mLayer )
    return;
  mCacheGeometry = mLayer->isSpatial();
  connect( mLayer, &VlmVectorLayer::featureAdded, this, &VlmVectorLayerCache::onFeatureAdded );
  connect( mLayer, &VlmVectorLayer::featureDeleted, this, &VlmVectorLayerCache::onFeatureDeleted );
  connect( mLayer, &VlmVectorLayer::attributeValueChanged, this, &VlmVectorLayerCache::onAttributeValueChanged );
  connect( mLayer, &VlmVectorLayer::geometryChanged, this, &VlmVectorLayerCache::onGeometryChanged );
  connect( mLayer, &VlmVectorLayer::attributeAdded, this, &VlmVectorLayerCache::onAttributeAdded );
  connect( mLayer, &VlmVectorLayer::attributeDeleted, this, &VlmVectorLayerCache::onAttributeDeleted );
  // also emitted by a rollback (values the cache has not seen come back) and by a commit
  // (added features get their new ids)
  connect( mLayer, &VlmVectorLayer::updatedFields, this, &VlmVectorLayerCache::invalidate );
  connect( mLayer, &VlmVectorLayer::dataChanged, this, &VlmVectorLayerCache::invalidate );
  connect( mLayer, &VlmVectorLayer::dataSourceChanged, this, &VlmVectorLayerCache::invalidate );
  connect( mLayer, &VlmVectorLayer::subsetStringChanged, this, &VlmVectorLayerCache::invalidate );
  connect( mLayer, &VlmMapLayer::willBeDeleted, this, &VlmVectorLayerCache::onLayerDeleted );
}

VlmVectorLayerCache::~VlmVectorLayerCache()
{
  // the indexes go first: the entries dropped below tell no index any more
  const QList<VlmAbstractCacheIndex *> indexes = mCacheIndices;
  // The loop works on the local copy, so the member list is already empty when entry destructors
  // call featureRemoved().
  mCacheIndices.clear();
  for ( VlmAbstractCacheIndex *index : indexes )
  {
    index->mOwnerCache = nullptr;
    delete index;
  }
  // Done here and not left to member destruction: mCacheIndices is declared after mCache and so is
  // destroyed before it, while each entry's destructor still walks that list.
  mCache.clear();
}

void VlmVectorLayerCache::setCacheSize( int cacheSize )
{
  // Lowering the limit makes QCache delete entries at once, and each of them reaches the indexes
  // through featureRemoved().
  mCache.setMaxCost( std::max( 0, cacheSize ) );
}

int VlmVectorLayerCache::cacheSize()
{
  return mCache.maxCost();
}

void VlmVectorLayerCache::setCacheGeometry( bool cacheGeometry )
{
  const bool spatial = mLayer && mLayer->isSpatial();
  const bool newValue = cacheGeometry && spatial;
  // Only switching geometries on empties the cache. After switching them off, the stored copies
  // merely hold more than is needed.
  const bool mustInvalidate = newValue && !mCacheGeometry;
  mCacheGeometry = newValue;
  // the cached features were read without geometries: they cannot answer requests for them
  if ( mustInvalidate )
    invalidate();
}

void VlmVectorLayerCache::setCacheSubsetOfAttributes( const QList<int> &attributes )
{
  mCacheAllAttributes = false;
  mCachedAttributes = attributes;
  invalidate();
}

void VlmVectorLayerCache::setCacheAddedAttributes( bool cacheAddedAttributes )
{
  mCacheAddedAttributes = cacheAddedAttributes;
}

void VlmVectorLayerCache::setFullCache( bool fullCache )
{
  mFullCache = fullCache;
  // Passing false only clears the flag: the cached features stay, and so does a limit raised
  // earlier.
  if ( !mFullCache || !mLayer )
    return;
  const long long count = mLayer->featureCount();
  // An unknown (negative) count lifts the limit to INT_MAX, and a larger count is capped there
  // because the size is an int. The limit only grows: 500 features raise a size of 100 to 500, but
  // leave a size of 1000 alone.
  const long long wanted = count < 0 ? INT_MAX : std::min<long long>( count, INT_MAX );
  if ( wanted > cacheSize() )
    setCacheSize( static_cast<int>( wanted ) );
  VlmFeatureIterator it( new VlmCachedFeatureWriterIterator( this, cachingRequest() ) );
  VlmFeature f;
  // The body is empty because the writer iterator stores the features as they pass through it.
  while ( it.nextFeature( f ) )
    ;
  // the features that could be read are not all of the layer's: the cache is not full
  if ( !VlmFeatureReadCheck::finish( it, mLayer, tr( "Filling the cache" ) ) )
  {
    mFullCache = false;
    return;
  }
  mFullCache = true;
  emit finished();
}

void VlmVectorLayerCache::addCacheIndex( VlmAbstractCacheIndex *cacheIndex )
{
  // An index that already has an owner is ignored, since the destructor deletes the registered
  // indexes and two owners would delete the same one twice.
  if ( !cacheIndex || mCacheIndices.contains( cacheIndex ) || cacheIndex->mOwnerCache )
    return;
  cacheIndex->mOwnerCache = this;
  mCacheIndices.append( cacheIndex );
}

VlmFeatureIterator VlmVectorLayerCache::cachedIterator( const VlmFeatureRequest &featureRequest )
{
  return VlmFeatureIterator( new VlmCachedFeatureIterator( this, featureRequest ) );
}

VlmFeatureIterator VlmVectorLayerCache::getFeatures( const VlmFeatureRequest &featureRequest )
{
  // Neither an index nor a full cache is asked unless the stored copies carry enough data. An
  // index knows which ids match, not whether their copies hold the wanted attributes. The first
  // index that accepts the request decides.
  if ( checkInformationCovered( featureRequest ) )
  {
    for ( VlmAbstractCacheIndex *index : std::as_const( mCacheIndices ) )
    {
      VlmFeatureIterator candidate;
      if ( index->getCacheIterator( candidate, featureRequest ) )
      {
        // an index that vouches for the request without an iterator of its own: the cached
        // features answer it
        if ( candidate.isClosed() && !candidate.isValid() )
          return cachedIterator( featureRequest );
        return candidate;
      }
    }
    if ( mFullCache )
      return cachedIterator( featureRequest );
  }
  if ( !mLayer )
    return VlmFeatureIterator();

  // from the layer: fetch what the cache keeps as well, so that the fetched features can be cached
  VlmFeatureRequest request( featureRequest );
  if ( featureRequest.flags() & VlmFeatureRequest::SubsetOfAttributes )
  {
    if ( mCacheAllAttributes )
      request.setFlags( request.flags() & ~VlmFeatureRequest::Flags( VlmFeatureRequest::SubsetOfAttributes ) );
    else
    {
      // The union of both lists is read: a request for 2 and 5 with 1 and 2 cached fetches 2, 5
      // and 1. Without the extra fields the stored copy would lack values that
      // checkInformationCovered() later reports as present.
      QList<int> attributes = featureRequest.subsetOfAttributes();
      for ( int a : std::as_const( mCachedAttributes ) )
      {
        if ( !attributes.contains( a ) )
          attributes.append( a );
      }
      request.setSubsetOfAttributes( attributes );
    }
  }
  // Geometries are read even for a caller that declined them, because while mCacheGeometry is on,
  // later requests rely on the entries having them.
  if ( mCacheGeometry )
    request.setFlags( request.flags() & ~VlmFeatureRequest::Flags( VlmFeatureRequest::NoGeometry ) );
  return VlmFeatureIterator( new VlmCachedFeatureWriterIterator( this, request ) );
}

VlmFeature VlmVectorLayerCache::getFeature( VlmFeatureId fid )
{
  VlmFeature feature( 0 );
  VlmFeatureIterator it = getFeatures( VlmFeatureRequest( fid ) );
  if ( !it.nextFeature( feature ) )
    VlmFeatureReadCheck::finish( it, mLayer, tr( "Reading feature %1" ).arg( fid ) );
  return feature;
}

bool VlmVectorLayerCache::featureAtId( VlmFeatureId featureId, VlmFeature &feature, bool skipCache )
{
  if ( !skipCache && cachedFeature( featureId, feature ) )
    return true;
  if ( !mLayer )
    return false;
  // The request asks for what the cache stores, so the result has no geometry when geometries are
  // not cached, and only the cached attributes when a subset is set.
  VlmFeatureRequest request = cachingRequest();
  request.setFilterFid( featureId );
  // Reading into a local leaves the caller's feature untouched when the layer delivers nothing.
  VlmFeature f;
  VlmFeatureIterator it = mLayer->getFeatures( request );
  if ( !it.nextFeature( f ) )
  {
    VlmFeatureReadCheck::finish( it, mLayer, tr( "Reading feature %1" ).arg( featureId ) );
    return false;
  }
  cacheFeature( f );
  feature = f;
  return true;
}

bool VlmVectorLayerCache::isFidCached( VlmFeatureId fid ) const
{
  return mCache.contains( fid );
}

bool VlmVectorLayerCache::removeCachedFeature( VlmFeatureId fid )
{
  // Removing the entry runs its destructor, which makes the indexes forget the id as well.
  return mCache.remove( fid );
}

long long VlmVectorLayerCache::featureCount() const
{
  return mLayer ? mLayer->featureCount() : -1;
}

VlmVectorLayer *VlmVectorLayerCache::layer()
{
  return mLayer;
}

VlmFields VlmVectorLayerCache::fields() const
{
  return mLayer ? mLayer->fields() : VlmFields();
}

VlmCoordinateReferenceSystem VlmVectorLayerCache::sourceCrs() const
{
  return mLayer ? mLayer->crs() : VlmCoordinateReferenceSystem();
}

VlmWkbTypes::Type VlmVectorLayerCache::wkbType() const
{
  return mLayer ? mLayer->wkbType() : VlmWkbTypes::Unknown;
}

void VlmVectorLayerCache::requestCompleted( const VlmFeatureRequest &featureRequest, const VlmFeatureIds &fids )
{
  // a request larger than the cache would index features that are gone already
  if ( fids.count() > mCache.size() )
    return;
  for ( VlmAbstractCacheIndex *index : std::as_const( mCacheIndices ) )
    index->requestCompleted( featureRequest, fids );
  // Only a request without filter, rectangle or limit (a negative limit means none) names the
  // whole layer, so only such a request can prove the cache complete.
  if ( featureRequest.filterType() == VlmFeatureRequest::FilterNone && featureRequest.filterRect().isNull()
       && featureRequest.limit() < 0 && checkInformationCovered( featureRequest ) )
  {
    // every feature of the layer went through the cache and is still in it
    bool all = true;
    for ( VlmFeatureId fid : fids )
    {
      if ( !mCache.contains( fid ) )
      {
        all = false;
        break;
      }
    }
    if ( all )
      mFullCache = true;
  }
}

// Called from the entry's destructor, thus in the middle of an insert, remove, resize or clear of
// mCache. The indexes' flushFeature() must therefore not modify the store.
void VlmVectorLayerCache::featureRemoved( VlmFeatureId fid )
{
  for ( VlmAbstractCacheIndex *index : std::as_const( mCacheIndices ) )
    index->flushFeature( fid );
}

bool VlmVectorLayerCache::checkInformationCovered( const VlmFeatureRequest &featureRequest )
{
  if ( !mCacheAllAttributes )
  {
    QList<int> requested;
    // A request without the subset flag wants all the fields, so a cached subset covers it only if
    // it names each one.
    if ( featureRequest.flags() & VlmFeatureRequest::SubsetOfAttributes )
      requested = featureRequest.subsetOfAttributes();
    else
      requested = fields().allAttributesList();
    // The filter's columns count too, even when the caller does not ask for them: a request for
    // field 0 filtered on field 3 needs both in the cache. Names that match no field are skipped.
    if ( VlmExpression *expression = featureRequest.filterExpression() )
    {
      const VlmFields layerFields = fields();
      const QSet<QString> columns = expression->referencedColumns();
      for ( const QString &column : columns )
      {
        const int index = layerFields.lookupField( column );
        if ( index >= 0 )
          requested.append( index );
      }
    }
    for ( int a : std::as_const( requested ) )
    {
      if ( !mCachedAttributes.contains( a ) )
        return false;
    }
  }
  // A rectangle filter has to compare geometries, so it needs them even with NoGeometry set.
  const bool needsGeometry = !( featureRequest.flags() & VlmFeatureRequest::NoGeometry ) || !featureRequest.filterRect().isNull();
  // A layer that is not spatial has no geometries to miss, so the request still counts as covered.
  if ( needsGeometry && !mCacheGeometry && mLayer && mLayer->isSpatial() )
    return false;
  return true;
}

void VlmVectorLayerCache::cacheFeature( const VlmFeature &feature )
{
  if ( mCache.maxCost() <= 0 )
    return;
  // Each entry has QCache's default cost of 1, which is why the maximum cost equals a number of
  // features. An entry already stored for the id is destroyed and replaced, and a full cache
  // evicts its least recently used entries.
  mCache.insert( feature.id(), new CachedFeature( feature, this ) );
}

bool VlmVectorLayerCache::cachedFeature( VlmFeatureId fid, VlmFeature &feature )
{
  // object() also marks the entry as recently used, which delays its eviction.
  CachedFeature *cached = mCache.object( fid );
  if ( !cached )
    return false;
  feature = cached->mFeature;
  return true;
}

VlmFeatureRequest VlmVectorLayerCache::cachingRequest() const
{
  VlmFeatureRequest request;
  if ( !mCacheGeometry )
    request.setFlags( VlmFeatureRequest::NoGeometry );
  if ( !mCacheAllAttributes )
    request.setSubsetOfAttributes( mCachedAttributes );
  return request;
}

void VlmVectorLayerCache::invalidate()
{
  // Clearing first reports the entries one by one; flush() then resets what the indexes know
  // beyond single features. The full flag has to fall too, or an empty cache would answer requests
  // as if the layer had no features. The signal comes last, so its slots see the finished state.
  mCache.clear();
  mFullCache = false;
  for ( VlmAbstractCacheIndex *index : std::as_const( mCacheIndices ) )
    index->flush();
  emit invalidated();
}

void VlmVectorLayerCache::onFeatureAdded( VlmFeatureId fid )
{
  // A full cache at its limit grows by one, say from 100 to 101, because storing the new feature
  // would otherwise evict another one and the cache would no longer be complete.
  if ( mFullCache && mLayer && cacheSize() <= mCache.size() )
    setCacheSize( cacheSize() + 1 );
  VlmFeature f;
  featureAtId( fid, f, true );
  emit featureAdded( fid );
}

void VlmVectorLayerCache::onAttributeValueChanged( VlmFeatureId fid, int field, const QVariant &value )
{
  if ( CachedFeature *cached = mCache.object( fid ) )
    cached->mFeature.setAttribute( field, value );
  emit attributeValueChanged( fid, field, value );
}

void VlmVectorLayerCache::onGeometryChanged( VlmFeatureId fid, const VlmGeometry &geometry )
{
  // The copy is changed in place, without a new read from the layer; a feature that is not cached
  // needs nothing.
  if ( CachedFeature *cached = mCache.object( fid ) )
    cached->mFeature.setGeometry( geometry );
}

void VlmVectorLayerCache::onFeatureDeleted( VlmFeatureId fid )
{
  mCache.remove( fid );
}

void VlmVectorLayerCache::onAttributeAdded( int field )
{
  if ( !mCacheAllAttributes && mCacheAddedAttributes )
    mCachedAttributes.append( field );
  invalidate();
}

void VlmVectorLayerCache::onAttributeDeleted( int field )
{
  if ( !mCacheAllAttributes )
  {
    // the fields after the deleted one move down by one
    QList<int> attributes;
    // With 1, 3 and 5 cached, deleting field 3 leaves 1 and 4: the deleted index drops out and 5
    // becomes 4.
    for ( int a : std::as_const( mCachedAttributes ) )
    {
      if ( a < field )
        attributes.append( a );
      else if ( a > field )
        attributes.append( a - 1 );
    }
    mCachedAttributes = attributes;
  }
  invalidate();
}

void VlmVectorLayerCache::onLayerDeleted()
{
  emit cachedLayerDeleted();
  // Needs the pointer, so it comes before mLayer is set to null. From then on the accessors return
  // their defaults, such as a count of -1.
  disconnect( mLayer, nullptr, this, nullptr );
  mCache.clear();
  mLayer = nullptr;
}
