#ifndef VLMTRACER_H
#define VLMTRACER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmpointxy.h"
#include "vlmrectangle.h"

#include <QObject>
#include <QVector>
#include <memory>

class VlmTracerGraph;

/**
 * Utility class that constructs a planar graph from the input vector layers and provides
 * shortest path search for tracing of existing features.
 *
 * The graph is built when it is first needed (by init() or findShortestPath()), after the
 * virtual configure() has been called, so that a subclass can set the tracer up only then.
 */
class VELM_CORE_EXPORT VlmTracer : public QObject
{
    Q_OBJECT

  public:
    //! Possible errors that may happen when calling findShortestPath()
    enum PathError
    {
      ErrNone, //!< No error
      ErrTooManyFeatures, //!< Max feature count threshold was reached while reading features
      ErrPoint1, //!< Start point cannot be joined to the graph
      ErrPoint2, //!< End point cannot be joined to the graph
      ErrNoPath, //!< Points are not connected in the graph
    };

    //! Constructor for VlmTracer.
    VlmTracer();
    ~VlmTracer() override;

    //! Returns the CRS used for tracing.
    VlmCoordinateReferenceSystem destinationCrs() const { return mCRS; }
    //! Sets the \a crs and transform \a context used for tracing.
    void setDestinationCrs( const VlmCoordinateReferenceSystem &crs, const VlmCoordinateTransformContext &context );

    //! Gets the extent to which graph's features will be limited (empty extent means no limit)
    VlmRectangle extent() const { return mExtent; }
    //! Sets the \a extent to which graph's features will be limited (empty extent means no limit)
    void setExtent( const VlmRectangle &extent );

    //! Gets the offset to the traced line (map units; positive on the right side, negative on the left)
    double offset() const { return mOffset; }
    //! Sets the offset to the traced line
    void setOffset( double offset );

    //! Gets the offset curve parameters: segments per quarter circle, join style, miter limit
    void offsetParameters( int &quadSegments, int &joinStyle, double &miterLimit );
    //! Sets the offset curve parameters (used when the offset is not zero)
    void setOffsetParameters( int quadSegments, int joinStyle, double miterLimit );

    //! Gets the maximum number of features to read into the graph (0: no limit)
    int maxFeatureCount() const { return mMaxFeatureCount; }
    //! Sets the maximum number of features; an existing graph stays as it is
    void setMaxFeatureCount( int count ) { mMaxFeatureCount = count; }

    //! Builds the internal data structures (calling configure() first); returns whether it succeeded.
    bool init();

    //! Whether the internal data structures have been initialized
    bool isInitialized() const { return static_cast< bool >( mGraph ); }

    //! Whether there was an error during graph creation due to noding exception
    bool hasTopologyProblem() const { return mHasTopologyProblem; }

    /**
     * Given two points, finds the shortest path along the graph and returns it as a sequence of
     * points; an empty vector when the search fails, with the reason in \a error.
     */
    QVector<VlmPointXY> findShortestPath( const VlmPointXY &p1, const VlmPointXY &p2, PathError *error = nullptr );

    //! Finds out whether the point is snapped to a vertex or edge (i.e. it can be used for tracing start/stop)
    bool isPointSnapped( const VlmPointXY &pt );

  protected:
    //! Called when the graph is about to be built; the base implementation does nothing.
    virtual void configure() {}

    //! Destroy the existing graph structure if any (de-initialize)
    void invalidateGraph();

  private:
    bool initGraph();

    //! The graph, null until it is built
    std::unique_ptr<VlmTracerGraph> mGraph;
    VlmCoordinateReferenceSystem mCRS;
    VlmCoordinateTransformContext mTransformContext;
    VlmRectangle mExtent;
    double mOffset = 0;
    int mOffsetSegments = 8;
    int mOffsetJoinStyle = 2;
    double mOffsetMiterLimit = 5.;
    int mMaxFeatureCount = 0;
    bool mHasTopologyProblem = false;
};

#endif
