/*
 * Answers snap queries by asking one point locator per layer and keeping the best match. A query
 * turns the configuration into a list of layers with types and tolerances, lets prepareIndex()
 * build the missing indexes, then fetches a locator through locatorForQuery() and compares its
 * matches with replaceIfBetter(). The strategy decides whether that locator is the lasting one in
 * mLocators or one made for the query in mTemporaryLocators. Locators are built for the
 * destination system of the map settings, so a change of that system discards them all.
 */
#include "vlmsnappingutils.h"
#include "vlmrendercontext.h"
#include "vlmvectorlayer.h"

#include <limits>

namespace
{
  // layers with more features than this are indexed around each query under the hybrid strategy
  constexpr int HYBRID_MAX_FEATURES = 1000000;

  //! Replaces \a best by \a candidate when that is closer; a vertex within tolerance wins over an edge.
  void replaceIfBetter( VlmPointLocator::Match &best, const VlmPointLocator::Match &candidate, double maxDistance )
  {
    // maxDistance is inclusive: a match exactly at the tolerance still counts.
    if ( !candidate.isValid() || candidate.distance() > maxDistance )
      return;
    // A vertex is never displaced by an edge, however near. With a tolerance of 10, an edge at 1
    // gives way to a vertex at 8; a later edge at 0.5 is then refused, while a vertex at 5
    // replaces the one at 8. On equal distance the earlier match stays.
    if ( best.isValid() && best.hasVertex() && !candidate.hasVertex() )
      return;
    if ( !best.isValid() || ( candidate.hasVertex() && !best.hasVertex() ) || candidate.distance() < best.distance() )
      best = candidate;
  }
}

VlmSnappingUtils::VlmSnappingUtils( QObject *parent, bool enableSnappingForInvisibleFeature )
  : QObject( parent )
  , mEnableSnappingForInvisibleFeature( enableSnappingForInvisibleFeature )
{
}

VlmSnappingUtils::~VlmSnappingUtils()
{
  clearAllLocators();
}

void VlmSnappingUtils::clearAllLocators()
{
  qDeleteAll( mLocators );
  mLocators.clear();
  qDeleteAll( mTemporaryLocators );
  mTemporaryLocators.clear();
  // The record of oversized layers goes too, so under the hybrid strategy each layer is tried
  // whole again.
  mHybridNonindexable.clear();
}

VlmPointLocator::Types VlmSnappingUtils::typeFromConfig( VlmSnappingConfig::SnappingType type )
{
  switch ( type )
  {
    case VlmSnappingConfig::Vertex:
      return VlmPointLocator::Vertex;
    case VlmSnappingConfig::VertexAndSegment:
      return VlmPointLocator::Types( VlmPointLocator::Vertex | VlmPointLocator::Edge );
    case VlmSnappingConfig::Segment:
      return VlmPointLocator::Edge;
  }
  // Reached only for a value outside the cases above.
  return VlmPointLocator::Vertex;
}

// Tells a locator which features count as visible. A null context is set when invisible features
// may be snapped to; otherwise the context is built from the current map settings, so it has to be
// applied again when those settings or the flag change.
void VlmSnappingUtils::applyRenderContext( VlmPointLocator *loc )
{
  if ( mEnableSnappingForInvisibleFeature )
  {
    loc->setRenderContext( nullptr );
  }
  else
  {
    const VlmRenderContext ctx = VlmRenderContext::fromMapSettings( mMapSettings );
    VlmRenderContext layerCtx( ctx );
    VlmVectorLayer *vl = loc->layer();
    if ( vl )
    {
      // The visible extent is in map coordinates and is converted to the layer's own, alongside
      // the transform that belongs to the layer.
      layerCtx.setExtent( mMapSettings.outputExtentToLayerExtent( vl, mMapSettings.visibleExtent() ) );
      layerCtx.setCoordinateTransform( mMapSettings.layerTransform( vl ) );
    }
    loc->setRenderContext( &layerCtx );
  }
}

// Creates the locator on first use and returns the stored one afterwards. Creation alone does not
// build the index here; prepareIndex() calls init() for that.
VlmPointLocator *VlmSnappingUtils::locatorForLayer( VlmVectorLayer *vl )
{
  if ( !vl )
    return nullptr;
  auto it = mLocators.constFind( vl );
  if ( it != mLocators.constEnd() )
    return *it;
  VlmPointLocator *loc = new VlmPointLocator( vl, mMapSettings.destinationCrs(), mMapSettings.transformContext() );
  applyRenderContext( loc );
  mLocators.insert( vl, loc );
  // a deleted layer takes its locators with it
  connect( vl, &QObject::destroyed, this, [this, vl]
  {
    // take() gives null for a key that is absent and deleting null does nothing, so this also
    // works when the locators were already cleared. The layer pointer serves only as a key here
    // and is not dereferenced.
    delete mLocators.take( vl );
    delete mTemporaryLocators.take( vl );
    mHybridNonindexable.remove( vl );
    if ( mCurrentLayer.isNull() )
      mCurrentLayer = nullptr;
  } );
  return loc;
}

VlmPointLocator *VlmSnappingUtils::temporaryLocator( VlmVectorLayer *vl, const VlmRectangle &area )
{
  // At most one temporary locator is kept per layer, so a pointer returned for an earlier query on
  // that layer is invalid from here on.
  delete mTemporaryLocators.take( vl );
  locatorForLayer( vl ); // makes sure that the layer's deletion is watched
  VlmPointLocator *loc = new VlmPointLocator( vl, mMapSettings.destinationCrs(), mMapSettings.transformContext(), &area );
  applyRenderContext( loc );
  mTemporaryLocators.insert( vl, loc );
  return loc;
}

VlmPointLocator *VlmSnappingUtils::locatorForQuery( VlmVectorLayer *vl, const VlmPointXY &point, double tolerance )
{
  // A square around the point with sides of twice the tolerance: point (100, 50) and tolerance 2
  // give 98 to 102 in x and 48 to 52 in y.
  const VlmRectangle around( point.x() - tolerance, point.y() - tolerance, point.x() + tolerance, point.y() + tolerance );
  switch ( mStrategy )
  {
    case IndexAlwaysFull:
      return locatorForLayer( vl );
    case IndexNeverFull:
      return temporaryLocator( vl, around );
    case IndexHybrid:
      // The set is filled by prepareIndex(), which therefore has to run before this for the hybrid
      // choice to be right.
      if ( mHybridNonindexable.contains( vl ) )
        return temporaryLocator( vl, around );
      return locatorForLayer( vl );
    case IndexExtent:
    {
      VlmPointLocator *loc = locatorForLayer( vl );
      const VlmRectangle visible = mMapSettings.visibleExtent();
      // The extent is set only when it differs from the visible one, so repeated queries on an
      // unchanged view leave the locator as it is.
      if ( !loc->extent() || *loc->extent() != visible )
        loc->setExtent( &visible );
      return loc;
    }
  }
  return locatorForLayer( vl );
}

// Builds the missing indexes of the lasting locators in one go. Layers that get a temporary
// locator for each query are left out, and the progress hooks are not called when nothing is left
// to do.
void VlmSnappingUtils::prepareIndex( const QList<LayerAndArea> &layers )
{
  // which of the layers still need an index
  QList<LayerAndArea> todo;
  for ( const LayerAndArea &la : layers )
  {
    if ( !la.layer )
      continue;
    if ( mStrategy == IndexNeverFull || ( mStrategy == IndexHybrid && mHybridNonindexable.contains( la.layer ) ) )
      continue; // indexed per query
    VlmPointLocator *loc = locatorForLayer( la.layer );
    if ( mStrategy == IndexExtent )
    {
      // The extent is brought up to date before hasIndex() is asked, so that a following init()
      // works on the current view.
      const VlmRectangle visible = mMapSettings.visibleExtent();
      if ( !loc->extent() || *loc->extent() != visible )
        loc->setExtent( &visible );
    }
    if ( !loc->hasIndex() )
      todo << la;
  }
  if ( todo.isEmpty() )
    return;

  prepareIndexStarting( todo.count() );
  int i = 0;
  for ( const LayerAndArea &la : qAsConst( todo ) )
  {
    VlmPointLocator *loc = locatorForLayer( la.layer );
    if ( mStrategy == IndexHybrid )
    {
      // init() gets the feature limit here, and a false result marks the layer as too big. Later
      // queries then go to temporaryLocator() for it.
      if ( !loc->init( HYBRID_MAX_FEATURES ) )
        mHybridNonindexable.insert( la.layer );
    }
    else
    {
      loc->init();
    }
    // Counts from 1, so for three layers the hooks see a start with 3 and then 1, 2 and 3. A layer
    // that turned out too big is counted as well.
    prepareIndexProgress( ++i );
  }
}

VlmPointLocator::Match VlmSnappingUtils::snapToMap( QPoint point, VlmPointLocator::MatchFilter *filter )
{
  return snapToMap( mMapSettings.mapToPixel().toMapCoordinates( point ), filter );
}

VlmPointLocator::Match VlmSnappingUtils::snapToMap( const VlmPointXY &pointMap, VlmPointLocator::MatchFilter *filter )
{
  // An invalid match is the answer for "nothing to snap to", here and when no layer is configured.
  if ( !mSnappingConfig.enabled() || !mMapSettings.hasValidSettings() )
    return VlmPointLocator::Match();

  QList<LayerConfig> configs;
  switch ( mSnappingConfig.mode() )
  {
    case VlmSnappingConfig::ActiveLayer:
      // mCurrentLayer is a QPointer and turns null when the layer is deleted, so this also covers
      // a layer that has gone.
      if ( mCurrentLayer )
        configs << LayerConfig( mCurrentLayer, typeFromConfig( mSnappingConfig.type() ), mSnappingConfig.tolerance(), mSnappingConfig.units() );
      break;
    case VlmSnappingConfig::AllLayers:
      for ( VlmMapLayer *ml : mMapSettings.layers() )
      {
        // Layers that are not vector layers fail the cast and are passed over.
        if ( VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( ml ) )
          configs << LayerConfig( vl, typeFromConfig( mSnappingConfig.type() ), mSnappingConfig.tolerance(), mSnappingConfig.units() );
      }
      break;
    case VlmSnappingConfig::AdvancedConfiguration:
      configs = mLayers;
      break;
  }
  if ( configs.isEmpty() )
    return VlmPointLocator::Match();

  // All layers are indexed in a first pass, so the progress hooks get one total and the oversized
  // layers are known before any locator is chosen below.
  QList<LayerAndArea> toIndex;
  for ( const LayerConfig &c : qAsConst( configs ) )
  {
    const double tol = VlmTolerance::toleranceInProjectUnits( c.tolerance, c.layer, mMapSettings, c.unit );
    toIndex << LayerAndArea{ c.layer, VlmRectangle( pointMap.x() - tol, pointMap.y() - tol, pointMap.x() + tol, pointMap.y() + tol ) };
  }
  prepareIndex( toIndex );

  VlmPointLocator::Match best;
  for ( const LayerConfig &c : qAsConst( configs ) )
  {
    if ( !c.layer )
      continue;
    // Each layer may have its own tolerance and unit, so the search radius in project units is
    // worked out layer by layer.
    const double tol = VlmTolerance::toleranceInProjectUnits( c.tolerance, c.layer, mMapSettings, c.unit );
    VlmPointLocator *loc = locatorForQuery( c.layer, pointMap, tol );
    if ( !loc )
      continue;
    // best is carried across layers, so a vertex in a later layer beats an edge found in an
    // earlier one.
    if ( c.type & VlmPointLocator::Vertex )
      replaceIfBetter( best, loc->nearestVertex( pointMap, tol, filter ), tol );
    if ( c.type & VlmPointLocator::Edge )
      replaceIfBetter( best, loc->nearestEdge( pointMap, tol, filter ), tol );
    if ( ( c.type & VlmPointLocator::Area ) && !best.isValid() )
      replaceIfBetter( best, loc->nearestArea( pointMap, tol, filter ), tol );
  }
  return best;
}

// Uses the vertex search radius and the caller's types. The snapping configuration is not
// consulted, so this works with snapping switched off too.
VlmPointLocator::Match VlmSnappingUtils::snapToCurrentLayer( QPoint point, VlmPointLocator::Types type, VlmPointLocator::MatchFilter *filter )
{
  if ( !mCurrentLayer || !mMapSettings.hasValidSettings() )
    return VlmPointLocator::Match();
  const VlmPointXY pointMap = mMapSettings.mapToPixel().toMapCoordinates( point );
  const double tol = VlmTolerance::vertexSearchRadius( mMapSettings );
  prepareIndex( QList<LayerAndArea>() << LayerAndArea{ mCurrentLayer, VlmRectangle( pointMap.x() - tol, pointMap.y() - tol, pointMap.x() + tol, pointMap.y() + tol ) } );
  VlmPointLocator *loc = locatorForQuery( mCurrentLayer, pointMap, tol );
  VlmPointLocator::Match best;
  if ( !loc )
    return best;
  if ( type & VlmPointLocator::Vertex )
    replaceIfBetter( best, loc->nearestVertex( pointMap, tol, filter ), tol );
  if ( type & VlmPointLocator::Edge )
    replaceIfBetter( best, loc->nearestEdge( pointMap, tol, filter ), tol );
  // An area match is a last resort, looked up only if neither a vertex nor an edge was found.
  if ( ( type & VlmPointLocator::Area ) && !best.isValid() )
    replaceIfBetter( best, loc->nearestArea( pointMap, tol, filter ), tol );
  return best;
}

void VlmSnappingUtils::setCurrentLayer( VlmVectorLayer *layer )
{
  mCurrentLayer = layer;
}

void VlmSnappingUtils::setMapSettings( const VlmMapSettings &settings )
{
  // Compared before the assignment below, which overwrites the old system. Locators keep the
  // system they were created with, so they cannot be reused after a change.
  const bool crsChanged = !( settings.destinationCrs() == mMapSettings.destinationCrs() );
  mMapSettings = settings;
  if ( crsChanged )
    clearAllLocators();
  else if ( !mEnableSnappingForInvisibleFeature )
  {
    // Only the lasting locators need the new context, since temporary ones are made afresh for
    // each query and get it then.
    for ( VlmPointLocator *loc : qAsConst( mLocators ) )
      applyRenderContext( loc );
  }
}

void VlmSnappingUtils::setEnableSnappingForInvisibleFeature( bool enable )
{
  if ( enable == mEnableSnappingForInvisibleFeature )
    return;
  mEnableSnappingForInvisibleFeature = enable;
  for ( VlmPointLocator *loc : qAsConst( mLocators ) )
    applyRenderContext( loc );
}

// Derives mLayers from the per-layer settings, keeping those that are valid and enabled. QHash
// iterates in no fixed order, so the order of the list must not be relied on.
void VlmSnappingUtils::rebuildLayers()
{
  mLayers.clear();
  const QHash<VlmVectorLayer *, VlmSnappingConfig::IndividualLayerSettings> settings = mSnappingConfig.individualLayerSettings();
  for ( auto it = settings.constBegin(); it != settings.constEnd(); ++it )
  {
    if ( it.value().valid() && it.value().enabled() )
      mLayers << LayerConfig( it.key(), typeFromConfig( it.value().type() ), it.value().tolerance(), it.value().units() );
  }
}

void VlmSnappingUtils::setConfig( const VlmSnappingConfig &snappingConfig )
{
  if ( snappingConfig == mSnappingConfig )
    return;
  mSnappingConfig = snappingConfig;
  // Done before the signal, so that slots calling layers() see the list that matches the new
  // configuration.
  rebuildLayers();
  emit configChanged( mSnappingConfig );
}

void VlmSnappingUtils::toggleEnabled()
{
  // The layer list does not depend on this switch, so it needs no rebuild.
  mSnappingConfig.setEnabled( !mSnappingConfig.enabled() );
  emit configChanged( mSnappingConfig );
}

QString VlmSnappingUtils::dump()
{
  QString msg;
  msg += QStringLiteral( "snapping %1, mode %2, strategy %3\n" ).arg( mSnappingConfig.enabled() ? QStringLiteral( "on" ) : QStringLiteral( "off" ) )
         .arg( static_cast<int>( mSnappingConfig.mode() ) ).arg( static_cast<int>( mStrategy ) );
  // Lists the lasting locators only; those made for single queries are not shown.
  for ( auto it = mLocators.constBegin(); it != mLocators.constEnd(); ++it )
  {
    VlmPointLocator *loc = it.value();
    msg += QStringLiteral( "layer %1: %2 (%3 geometries)\n" ).arg( loc->layer() ? loc->layer()->name() : QString(),
           loc->hasIndex() ? QStringLiteral( "indexed" ) : QStringLiteral( "not indexed" ) ).arg( loc->cachedGeometryCount() );
  }
  return msg;
}
