/*
 * Holds the feature and the layer a report is on and hands out the feature's geometry in a
 * requested CRS. Transformed geometries are kept in a cache that currentGeometry() fills on
 * demand; setFeature() and setLayer() empty it, because the geometry or its source CRS may differ
 * afterwards.
 */
#include "vlmlayoutreportcontext.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmlayout.h"
#include "vlmvectorlayer.h"

#include <algorithm>

VlmLayoutReportContext::VlmLayoutReportContext( VlmLayout *layout )
  : QObject( layout )
  , mLayout( layout )
{
}

void VlmLayoutReportContext::setFeature( const VlmFeature &feature )
{
  mGeometryCache.clear();
  mFeature = feature;
  emit changed();
}

VlmGeometry VlmLayoutReportContext::currentGeometry( const VlmCoordinateReferenceSystem &crs ) const
{
  if ( !crs.isValid() || !mLayer )
    return mFeature.geometry();
  const qint64 key = static_cast<qint64>( qHash( crs.authid() ) );
  auto it = mGeometryCache.constFind( key );
  if ( it != mGeometryCache.constEnd() )
    return it.value();
  VlmGeometry transformed = mFeature.geometry();
  if ( mLayer->crs() != crs )
  {
    try
    {
      transformed.transform( VlmCoordinateTransform( mLayer->crs(), crs, mLayout ? mLayout->project() : nullptr ) );
    }
    catch ( VlmCsException & )
    {
      // A failed transform falls back to the untransformed geometry and is not cached, so the next
      // call tries again.
      return mFeature.geometry();
    }
  }
  mGeometryCache.insert( key, transformed );
  return transformed;
}

VlmVectorLayer *VlmLayoutReportContext::layer() const { return mLayer; }

void VlmLayoutReportContext::setLayer( VlmVectorLayer *layer )
{
  // Compared before the assignment: layerChanged() needs a different layer, while changed()
  // follows every call.
  const bool differs = layer != mLayer;
  mLayer = layer;
  mGeometryCache.clear();
  if ( differs )
    emit layerChanged( layer );
  emit changed();
}

void VlmLayoutReportContext::setPredefinedScales( const QVector<qreal> &scales )
{
  mPredefinedScales = scales;
  std::sort( mPredefinedScales.begin(), mPredefinedScales.end() );
  emit changed();
}
