#include "vlmtracer.h"
#include "vlmfeaturereadcheck.h"
#include "vlmgeometry.h"
#include "vlmtracergraph_p.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmvectorlayer.h"

VlmTracer::VlmTracer() = default;

VlmTracer::~VlmTracer() = default;

void VlmTracer::setLayers( const QList<VlmVectorLayer *> &layers )
{
  if ( mLayers == layers )
    return;

  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
  {
    if ( layer )
      disconnect( layer, nullptr, this, nullptr );
  }

  mLayers = layers;

  for ( VlmVectorLayer *layer : layers )
  {
    if ( !layer )
      continue;
    // the connections end with the tracer or the layer, whichever goes first
    connect( layer, &VlmVectorLayer::featureAdded, this, [this] { invalidateGraph(); } );
    connect( layer, &VlmMapLayer::willBeDeleted, this, [this, layer] { onLayerDestroyed( layer ); } );
  }

  invalidateGraph();
}

void VlmTracer::onLayerDestroyed( VlmVectorLayer *layer )
{
  // the layer is going: only its address is used here
  mLayers.removeAll( layer );
  invalidateGraph();
}

void VlmTracer::setDestinationCrs( const VlmCoordinateReferenceSystem &crs, const VlmCoordinateTransformContext &context )
{
  mCRS = crs;
  mTransformContext = context;
  invalidateGraph();
}

void VlmTracer::setExtent( const VlmRectangle &extent )
{
  if ( mExtent == extent )
    return;
  mExtent = extent;
  invalidateGraph();
}

void VlmTracer::setOffset( double offset )
{
  mOffset = offset;
}

void VlmTracer::offsetParameters( int &quadSegments, int &joinStyle, double &miterLimit )
{
  quadSegments = mOffsetSegments;
  joinStyle = mOffsetJoinStyle;
  miterLimit = mOffsetMiterLimit;
}

void VlmTracer::setOffsetParameters( int quadSegments, int joinStyle, double miterLimit )
{
  mOffsetSegments = quadSegments;
  mOffsetJoinStyle = joinStyle;
  mOffsetMiterLimit = miterLimit;
}

bool VlmTracer::init()
{
  if ( mGraph )
    return true;
  // configuration on demand: a subclass sets the tracer up only when the graph is really needed
  configure();
  return initGraph();
}

void VlmTracer::invalidateGraph()
{
  mGraph.reset();
}

bool VlmTracer::initGraph()
{
  if ( mGraph )
    return true;
  mHasTopologyProblem = false;

  // The lines of the graph are the features of the tracer's vector layers, transformed to the
  // destination reference system and limited to the extent: lines as they are, the rings of
  // polygons as closed lines; points add nothing.
  QVector<QVector<VlmPointXY>> lines;
  int featureCount = 0;
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
  {
    if ( !layer )
      continue;

    VlmCoordinateTransform ct;
    if ( mCRS.isValid() && layer->sourceCrs().isValid() && layer->sourceCrs() != mCRS )
      ct = VlmCoordinateTransform( layer->sourceCrs(), mCRS, mTransformContext );

    VlmFeatureRequest request;
    request.setSubsetOfAttributes( QList<int>() );
    if ( !mExtent.isEmpty() )
    {
      VlmRectangle layerExtent = mExtent;
      if ( ct.isValid() )
      {
        try
        {
          layerExtent = ct.transformBoundingBox( mExtent, VlmCoordinateTransform::ReverseTransform );
        }
        catch ( VlmCsException & )
        {
          // the extent cannot be expressed in the layer's system: read the whole layer
          layerExtent = VlmRectangle();
        }
      }
      if ( !layerExtent.isEmpty() )
      {
        request.setFilterRect( layerExtent );
        request.setFlags( VlmFeatureRequest::ExactIntersect );
      }
    }

    VlmFeatureIterator it = layer->getFeatures( request );
    VlmFeature feature;
    while ( it.nextFeature( feature ) )
    {
      if ( !feature.hasGeometry() )
        continue;
      // the limit counts the features read, before any of them is turned into lines
      if ( mMaxFeatureCount > 0 && ++featureCount > mMaxFeatureCount )
        return false;

      VlmGeometry geometry = feature.geometry();
      if ( ct.isValid() )
      {
        try
        {
          geometry.transform( ct );
        }
        catch ( VlmCsException & )
        {
          continue; // a feature that cannot be transformed cannot be traced
        }
      }
      if ( geometry.requiresConversionToStraightSegments() )
        geometry.convertToStraightSegment();
      geometry.convertToMultiType();

      switch ( geometry.type() )
      {
        case VlmWkbTypes::LineGeometry:
          for ( const VlmPolylineXY &line : geometry.asMultiPolyline() )
            if ( line.size() > 1 )
              lines << line;
          break;
        case VlmWkbTypes::PolygonGeometry:
          for ( const VlmPolygonXY &polygon : geometry.asMultiPolygon() )
            for ( const VlmPolylineXY &ring : polygon )
              if ( ring.size() > 1 )
                lines << ring;
          break;
        default:
          break;
      }
    }
    // a graph of the features that could be read would trace around the others
    if ( !VlmFeatureReadCheck::finish( it, layer, QObject::tr( "Reading the features to trace" ) ) )
      return false;
  }

  bool nodingFailed = false;
  mGraph.reset( new VlmTracerGraph( VlmTracerGraph::build( lines, true, &nodingFailed ) ) );
  mHasTopologyProblem = nodingFailed;
  return true;
}

QVector<VlmPointXY> VlmTracer::findShortestPath( const VlmPointXY &p1, const VlmPointXY &p2, PathError *error )
{
  PathError err = ErrNone;
  QVector<VlmPointXY> path;
  if ( !init() )
    err = ErrTooManyFeatures;
  else
  {
    VlmTracerGraph::SearchError searchError;
    path = mGraph->shortestPath( p1, p2, searchError );
    switch ( searchError )
    {
      case VlmTracerGraph::NoError:
        err = ErrNone;
        break;
      case VlmTracerGraph::FirstPointNotOnGraph:
        err = ErrPoint1;
        break;
      case VlmTracerGraph::SecondPointNotOnGraph:
        err = ErrPoint2;
        break;
      case VlmTracerGraph::NoPath:
        err = ErrNoPath;
        break;
    }
    if ( err == ErrNone && mOffset != 0 && path.size() > 1 )
    {
      // positive offsets go to the right, the offset curve's positive side is the left
      const VlmGeometry offsetLine = VlmGeometry::fromPolylineXY( path ).offsetCurve(
                                       -mOffset, mOffsetSegments, static_cast<VlmGeometry::JoinStyle>( mOffsetJoinStyle ), mOffsetMiterLimit );
      if ( !offsetLine.isNull() && !offsetLine.isMultipart() )
        path = offsetLine.asPolyline();
    }
  }
  if ( error )
    *error = err;
  return path;
}

bool VlmTracer::isPointSnapped( const VlmPointXY &pt )
{
  if ( !init() )
    return false;
  return mGraph->contains( pt );
}
