#ifndef VLMCURVETRANSFORM_H
#define VLMCURVETRANSFORM_H

#include "velm_core.h"
#include "vlmpointxy.h"

#include <QList>
#include <QVariant>
#include <QVector>

class QDomDocument;
class QDomElement;

/**
 * Maps input values to output values along a natural cubic spline through a set of control
 * points (x is the input, y the output). Two points give a straight line, one point a
 * constant, no point the identity. Inputs left of the first control point give the first
 * point's y, inputs right of the last give the last point's y.
 *
 * Control points are kept sorted by x; a point added at the x of an existing point replaces it.
 */
class VELM_CORE_EXPORT VlmCurveTransform
{
  public:
    //! The default curve: a straight line through (0, 0) and (1, 1).
    VlmCurveTransform();

    //! A curve through \a controlPoints.
    VlmCurveTransform( const QList<VlmPointXY> &controlPoints );

    VlmCurveTransform( const VlmCurveTransform &other );
    VlmCurveTransform &operator=( const VlmCurveTransform &other );
    ~VlmCurveTransform();

    //! The control points, sorted by x.
    QList<VlmPointXY> controlPoints() const { return mControlPoints; }

    //! Replaces the control points.
    void setControlPoints( const QList<VlmPointXY> &points );

    //! Adds the control point (\a x, \a y), replacing a point at the same x.
    void addControlPoint( double x, double y );

    //! Removes the control point (\a x, \a y) if there is one.
    void removeControlPoint( double x, double y );

    //! The output for the input \a x.
    double y( double x ) const;

    //! The outputs for the inputs \a x; faster than calling y() for each value.
    QVector<double> y( const QVector<double> &x ) const;

    //! Reads the curve from the "curve" child of \a elem; false when there is none.
    bool readXml( const QDomElement &elem, const QDomDocument &doc );

    //! Writes the curve as a "curve" child of \a transformElem.
    bool writeXml( QDomElement &transformElem, QDomDocument &doc ) const;

    //! The curve as a variant map of "x" and "y" (comma-separated numbers).
    QVariant toVariant() const;

    //! Loads the curve from a variant made by toVariant(); false (curve unchanged) on a bad variant.
    bool loadVariant( const QVariant &transformer );

  private:
    void calcSecondDerivatives();

    QList<VlmPointXY> mControlPoints;
    // Second derivatives of the spline at the control points.
    QVector<double> mSecondDerivatives;
};

#endif // VLMCURVETRANSFORM_H
