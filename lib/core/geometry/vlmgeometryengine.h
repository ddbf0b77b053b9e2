/*
 * Declares the operations an engine offers on one fixed geometry; apart from splitGeometry, whose
 * body reports that it is not implemented, the operations are pure virtual and come from a derived
 * class. The geometry pointer is set at construction and is the state that the operations share.
 * Calls pass the other geometry, if there is one, as an argument and can pass a QString for an
 * error text.
 */
#ifndef VLMGEOMETRYENGINE_H
#define VLMGEOMETRYENGINE_H

#include "velm_core.h"
#include "vlmlinestring.h"
#include "vlmpoint.h"

#include <QString>
#include <QVector>

class VlmAbstractGeometry;
// A forward declaration is enough because VlmGeometry appears here just as the element type of
// vectors passed by reference; code that touches the elements needs the full class.
class VlmGeometry;

/**
 * Contains geometry relation and modification algorithms: the interface through which one
 * geometry, the one the engine was created for, is evaluated against others.
 * The engine neither owns nor copies its geometry. Every geometry it returns belongs to the caller;
 * a null pointer means no result.
 */
class VELM_CORE_EXPORT VlmGeometryEngine
{
  public:
    // Only Success is zero, so a test against zero separates it from the rest. Counting goes on
    // from 1000: MethodNotImplemented is 1001 and SplitCannotSplitPoint 1006, and a value inserted
    // in between shifts those after it.
    enum EngineOperationResult
    {
      Success = 0,
      NothingHappened = 1000,
      MethodNotImplemented,
      EngineError,
      NodedGeometryError,
      InvalidBaseGeometry,
      InvalidInput,
      SplitCannotSplitPoint,
    };

    // Stores the pointer as it is, null included; the geometry must outlive the engine.
    explicit VlmGeometryEngine( const VlmAbstractGeometry *geometry ) : mGeometry( geometry ) {}
    virtual ~VlmGeometryEngine() = default;

    virtual void geometryChanged() = 0;
    virtual void prepareGeometry() = 0;

    // Default arguments follow the static type of the call, so an override that is called through
    // its own class must repeat the nullptr default.
    virtual VlmAbstractGeometry *intersection( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual VlmAbstractGeometry *difference( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual VlmAbstractGeometry *combine( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    // Unlike the other two overloads this one has no default for errorMsg, so callers must pass
    // it, if only as nullptr.
    virtual VlmAbstractGeometry *combine( const QVector<VlmAbstractGeometry *> &geomList, QString *errorMsg ) const = 0;
    virtual VlmAbstractGeometry *combine( const QVector<VlmGeometry> &geometries, QString *errorMsg = nullptr ) const = 0;
    virtual VlmAbstractGeometry *symDifference( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual VlmAbstractGeometry *buffer( double distance, int segments, QString *errorMsg = nullptr ) const = 0;
    virtual VlmAbstractGeometry *buffer( double distance, int segments, int endCapStyle, int joinStyle, double miterLimit, QString *errorMsg = nullptr ) const = 0;
    virtual VlmAbstractGeometry *simplify( double tolerance, QString *errorMsg = nullptr ) const = 0;
    virtual VlmAbstractGeometry *interpolate( double distance, QString *errorMsg = nullptr ) const = 0;
    virtual VlmAbstractGeometry *envelope( QString *errorMsg = nullptr ) const = 0;
    virtual VlmPoint *centroid( QString *errorMsg = nullptr ) const = 0;
    virtual VlmPoint *pointOnSurface( QString *errorMsg = nullptr ) const = 0;
    virtual VlmAbstractGeometry *convexHull( QString *errorMsg = nullptr ) const = 0;
    // A double or bool has no null to stand for failure, so errorMsg is the one other output of
    // these calls.
    virtual double distance( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool intersects( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool touches( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool crosses( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool within( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool overlaps( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool contains( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool disjoint( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual QString relate( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool relatePattern( const VlmAbstractGeometry *geom, const QString &pattern, QString *errorMsg = nullptr ) const = 0;
    virtual double area( QString *errorMsg = nullptr ) const = 0;
    virtual double length( QString *errorMsg = nullptr ) const = 0;
    virtual bool isValid( QString *errorMsg = nullptr ) const = 0;
    virtual bool isEqual( const VlmAbstractGeometry *geom, QString *errorMsg = nullptr ) const = 0;
    virtual bool isEmpty( QString *errorMsg ) const = 0;
    virtual bool isSimple( QString *errorMsg = nullptr ) const = 0;

    //! Splits the geometry by \a splitLine; the base implementation does nothing.
    virtual EngineOperationResult splitGeometry( const VlmLineString &splitLine, QVector<VlmGeometry> &newGeometries, bool topological,
                                                 QVector<VlmPoint> &topologyTestPoints, QString *errorMsg = nullptr ) const
    {
      // Q_UNUSED brings its own semicolon here, so the uses can stand in a row; both output
      // vectors stay as the caller passed them.
      Q_UNUSED( splitLine ) Q_UNUSED( newGeometries ) Q_UNUSED( topological ) Q_UNUSED( topologyTestPoints ) Q_UNUSED( errorMsg )
      return MethodNotImplemented;
    }

    virtual VlmAbstractGeometry *offsetCurve( double distance, int segments, int joinStyle, double miterLimit, QString *errorMsg = nullptr ) const = 0;

  protected:
    const VlmAbstractGeometry *mGeometry = nullptr;
};

#endif // VLMGEOMETRYENGINE_H
