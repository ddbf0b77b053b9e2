/*
 * Combines the answers of the registered filters into one restriction per layer: permissions and
 * edit checks need the consent of every filter, expressions and subset strings are joined with
 * AND, and attribute lists shrink from filter to filter. Null filters are skipped.
 * resolveFilterFeatures() can store the expressions by layer id beforehand for filterFeatures() to
 * use; for a layer without a stored one, the filters are asked on the spot. Registering a filter
 * drops the stored expressions, so resolve after registering.
 */
#include "vlmaccesscontrol.h"
#include "vlmmaplayer.h"
#include "vlmvectorlayer.h"

VlmAccessControl::VlmAccessControl()
  : mPluginsAccessControls( new VlmAccessControlFilterMap() )
{
}

// The map itself is copied, so a later registration in one object does not show in the other, but
// the filter pointers are shared and must stay valid while either object uses them.
VlmAccessControl::VlmAccessControl( const VlmAccessControl &copy )
  : VlmFeatureFilterProvider( copy )
  , mPluginsAccessControls( new VlmAccessControlFilterMap( *copy.mPluginsAccessControls ) )
  , mFilterFeaturesExpressions( copy.mFilterFeaturesExpressions )
  , mResolved( copy.mResolved )
{
}

VlmAccessControl &VlmAccessControl::operator=( const VlmAccessControl &other )
{
  if ( this != &other )
  {
    *mPluginsAccessControls = *other.mPluginsAccessControls;
    mFilterFeaturesExpressions = other.mFilterFeaturesExpressions;
    mResolved = other.mResolved;
  }
  return *this;
}

VlmAccessControl::~VlmAccessControl()
{
  delete mPluginsAccessControls;
}

QString VlmAccessControl::resolveFilterExpression( const VlmVectorLayer *layer ) const
{
  QStringList expressions;
  for ( auto it = mPluginsAccessControls->constBegin(); it != mPluginsAccessControls->constEnd(); ++it )
  {
    if ( !it.value() )
      continue;
    // Clears a failure left on this thread by an earlier hook, which would otherwise be blamed on
    // this filter.
    VlmAccessControlFilter::takeHookFailure();
    const QString expression = it.value()->layerFilterExpression( layer );
    // Tested before the expression is looked at, since the empty answer of a failed hook would
    // read as no restriction. One failure replaces all that was collected and skips the remaining
    // filters.
    if ( VlmAccessControlFilter::takeHookFailure() )
      return denyAllExpression();
    if ( !expression.isEmpty() )
      expressions << expression;
  }
  if ( expressions.isEmpty() )
    return QString();
  // The inner brackets keep an OR within one filter's expression: "a = 1 OR b = 2" and "c = 3"
  // give "((a = 1 OR b = 2) AND (c = 3))".
  return QStringLiteral( "((" ) + expressions.join( QStringLiteral( ") AND (" ) ) + QStringLiteral( "))" );
}

void VlmAccessControl::resolveFilterFeatures( const QList<VlmMapLayer *> &layers )
{
  for ( VlmMapLayer *layer : layers )
  {
    const VlmVectorLayer *vl = qobject_cast<const VlmVectorLayer *>( layer );
    if ( !vl )
      continue;
    // Empty expressions are stored too, so that filterFeatures() can tell a layer without
    // restriction from one that was not resolved.
    mFilterFeaturesExpressions[vl->id()] = resolveFilterExpression( vl );
  }
  mResolved = true;
}

void VlmAccessControl::filterFeatures( const VlmVectorLayer *layer, VlmFeatureRequest &featureRequest ) const
{
  QString expression;
  if ( mResolved && layer && mFilterFeaturesExpressions.contains( layer->id() ) )
    expression = mFilterFeaturesExpressions.value( layer->id() );
  else
    expression = resolveFilterExpression( layer );
  if ( !expression.isEmpty() )
    featureRequest.combineFilterExpression( expression );
}

VlmFeatureFilterProvider *VlmAccessControl::clone() const
{
  return new VlmAccessControl( *this );
}

QString VlmAccessControl::extraSubsetString( const VlmVectorLayer *layer ) const
{
  QStringList subsets;
  for ( auto it = mPluginsAccessControls->constBegin(); it != mPluginsAccessControls->constEnd(); ++it )
  {
    if ( !it.value() )
      continue;
    VlmAccessControlFilter::takeHookFailure();
    const QString subset = it.value()->layerFilterSubsetString( layer );
    if ( VlmAccessControlFilter::takeHookFailure() )
      return denyAllSubsetString();
    if ( !subset.isEmpty() )
      subsets << subset;
  }
  if ( subsets.isEmpty() )
    return QString();
  return QStringLiteral( "((" ) + subsets.join( QStringLiteral( ") AND (" ) ) + QStringLiteral( "))" );
}

namespace
{
  template <typename F>
  bool allGrant( const VlmAccessControlFilterMap *map, F permission )
  {
    for ( auto it = map->constBegin(); it != map->constEnd(); ++it )
    {
      // The first refusal ends the loop, so later filters are not asked; with no filter registered
      // the permission is granted.
      if ( it.value() && !permission( it.value() ) )
        return false;
    }
    return true;
  }
}

bool VlmAccessControl::layerReadPermission( const VlmMapLayer *layer ) const
{
  return allGrant( mPluginsAccessControls, [layer]( VlmAccessControlFilter * f ) { return f->layerPermissions( layer ).canRead; } );
}

bool VlmAccessControl::layerInsertPermission( const VlmVectorLayer *layer ) const
{
  return allGrant( mPluginsAccessControls, [layer]( VlmAccessControlFilter * f ) { return f->layerPermissions( layer ).canInsert; } );
}

bool VlmAccessControl::layerUpdatePermission( const VlmVectorLayer *layer ) const
{
  return allGrant( mPluginsAccessControls, [layer]( VlmAccessControlFilter * f ) { return f->layerPermissions( layer ).canUpdate; } );
}

bool VlmAccessControl::layerDeletePermission( const VlmVectorLayer *layer ) const
{
  return allGrant( mPluginsAccessControls, [layer]( VlmAccessControlFilter * f ) { return f->layerPermissions( layer ).canDelete; } );
}

QStringList VlmAccessControl::layerAttributes( const VlmVectorLayer *layer, const QStringList &attributes ) const
{
  QStringList result = attributes;
  for ( auto it = mPluginsAccessControls->constBegin(); it != mPluginsAccessControls->constEnd(); ++it )
  {
    if ( it.value() )
    {
      const QStringList allowed = it.value()->authorizedLayerAttributes( layer, result );
      // a filter can only take attributes away
      QStringList kept;
      // With a, b, c in the result and c, a, x allowed, a and c stay: the order of the request is
      // kept and x is not added.
      for ( const QString &a : result )
        if ( allowed.contains( a ) )
          kept << a;
      result = kept;
    }
  }
  return result;
}

bool VlmAccessControl::allowToEdit( const VlmVectorLayer *layer, const VlmFeature &feature ) const
{
  return allGrant( mPluginsAccessControls, [layer, &feature]( VlmAccessControlFilter * f ) { return f->allowToEdit( layer, feature ); } );
}

bool VlmAccessControl::fillCacheKey( QStringList &cacheKey ) const
{
  for ( auto it = mPluginsAccessControls->constBegin(); it != mPluginsAccessControls->constEnd(); ++it )
  {
    if ( !it.value() )
      continue;
    const QString key = it.value()->cacheKey();
    if ( key.isEmpty() )
    {
      // One filter without a key rules caching out, so the whole list goes, including entries the
      // caller had put in.
      cacheKey.clear();
      return false;
    }
    cacheKey << key;
  }
  return true;
}

void VlmAccessControl::registerAccessControl( VlmAccessControlFilter *accessControl, int priority )
{
  // The map is a multimap, so filters of equal priority stand side by side; lower numbers are
  // asked first.
  mPluginsAccessControls->insert( priority, accessControl );
  mResolved = false;
  mFilterFeaturesExpressions.clear();
}
