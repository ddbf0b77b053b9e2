#ifndef VLMCURVE_H
#define VLMCURVE_H

#include <QPainterPath>
#include <QPolygonF>

#include "velm_core.h"
#include "vlmabstractgeometry.h"
#include "vlmpoint.h"

class VlmLineString;

/**
 * Abstract curve: a one-dimensional geometry made of a sequence of points.
 */
class VELM_CORE_EXPORT VlmCurve : public VlmAbstractGeometry
{
    Q_GADGET

  public:
    enum Orientation
    {
      Clockwise = 0,
      CounterClockwise
    };
    Q_ENUM( Orientation )

    VlmCurve() = default;
    VlmCurve( const VlmCurve &other ) = default;
    VlmCurve &operator=( const VlmCurve &other ) = default;

    bool operator==( const VlmAbstractGeometry &other ) const override;
    bool operator!=( const VlmAbstractGeometry &other ) const override;

    //! Checks whether \a other is the same curve, vertex by vertex.
    virtual bool equals( const VlmCurve &other ) const = 0;
    VlmCurve *clone() const override = 0;
    VlmCurve *snappedToGrid( double hSpacing, double vSpacing, double dSpacing = 0, double mSpacing = 0 ) const override = 0;
    VlmCurve *createEmptyWithSameType() const override = 0;
    virtual VlmPoint startPoint() const = 0;
    virtual VlmPoint endPoint() const = 0;
    virtual bool isClosed() const;
    virtual bool isRing() const;
    //! Returns a segmentized copy; ownership to the caller.
    virtual VlmLineString *curveToLine( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const = 0;
    virtual void addToPainterPath( QPainterPath &path ) const = 0;
    virtual void drawAsPolygon( QPainter &p ) const = 0;
    //! Returns the points of the curve in \a pt.
    virtual void points( VlmPointSequence &pt ) const;
    virtual int numPoints() const = 0;
    //! Adds the signed area contribution (shoelace) of the curve to \a sum.
    virtual void sumUpArea( double &sum ) const = 0;
    virtual bool pointAt( int node, VlmPoint &point, VlmVertexId::VertexType &type ) const = 0;
    virtual VlmCurve *reversed() const = 0;
    virtual double xAt( int index ) const = 0;
    virtual double yAt( int index ) const = 0;
    virtual QPolygonF asQPolygonF() const;
    virtual VlmPoint *interpolatePoint( double distance ) const = 0;
    virtual VlmCurve *curveSubstring( double startDistance, double endDistance ) const = 0;

    VlmAbstractGeometry *boundary() const override;
    VlmRectangle boundingBox() const override;
    int vertexNumberFromVertexId( VlmVertexId id ) const override;
    bool nextVertex( VlmVertexId &id, VlmPoint &vertex ) const override;
    void adjacentVertices( VlmVertexId vertex, VlmVertexId &previousVertex, VlmVertexId &nextVertex ) const override;
    VlmCoordinateSequence coordinateSequence() const override;
    VlmPoint vertexAt( VlmVertexId id ) const override;
    VlmCurve *toCurveType() const override;
    int vertexCount( int part = 0, int ring = 0 ) const override;
    int ringCount( int part = 0 ) const override;
    int partCount() const override;
    VlmCurve *segmentize( double tolerance = M_PI_2 / 90, SegmentationToleranceType toleranceType = MaximumAngle ) const override;

    //! Orientation of a closed curve, from the sign of its area.
    Orientation orientation() const;
    //! Length divided by the straight distance between start and end.
    double sinuosity() const;
    //! Straight distance between start and end.
    double straightDistance2d() const;

  protected:
    int childCount() const override;
    VlmPoint childPoint( int index ) const override;
    void clearCache() const override;

    //! Bounding box cache: xmin, ymin, xmax, ymax; valid when mHasBBox.
    mutable double mBBox[4] = { 0.0, 0.0, 0.0, 0.0 };
    mutable bool mHasBBox = false;
};

#endif // VLMCURVE_H
