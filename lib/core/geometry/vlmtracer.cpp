#include "vlmtracer.h"
#include "vlmgeometry.h"
#include "vlmtracergraph_p.h"

VlmTracer::VlmTracer() = default;

VlmTracer::~VlmTracer() = default;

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
  // destination reference system and limited to the extent. The layers are handed to the tracer
  // by setLayers(), which comes with the vector layer class; until then the graph is empty.
  QVector<QVector<VlmPointXY>> lines;
  const int featureCount = lines.size();
  if ( mMaxFeatureCount > 0 && featureCount > mMaxFeatureCount )
    return false;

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
