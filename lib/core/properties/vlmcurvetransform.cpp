/*
 * Evaluates a smooth curve through control points and converts those points to and from XML and
 * variant maps. The points and their second derivatives form one state: y() reads both by the same
 * index, so each change of the points ends in calcSecondDerivatives(). setControlPoints() and
 * addControlPoint() keep x finite, ascending and distinct, which the solver and y() need because
 * they divide by the gaps between neighbours. Both loaders parse into a temporary list and call
 * setControlPoints() once it is complete, so bad input leaves the curve as it was.
 */
#include "vlmcurvetransform.h"

#include <QDomDocument>
#include <QDomElement>
#include <QStringList>
#include <QVariantMap>

#include <algorithm>
#include <cmath>

namespace
{
  // The tolerance is relative for large values and absolute below a magnitude of 1: near 1000 it
  // is 1e-9, near 0.001 it stays 1e-12. removeControlPoint() uses it for y as well.
  bool sameX( double a, double b )
  {
    return std::fabs( a - b ) <= 1e-12 * std::max( 1.0, std::max( std::fabs( a ), std::fabs( b ) ) );
  }

  QString joinNumbers( const QList<VlmPointXY> &points, bool xs )
  {
    QStringList parts;
    // 17 significant digits are enough to read back the identical double. QString::number() writes
    // a point as decimal separator whatever the locale, so the comma is free to part the values.
    for ( const VlmPointXY &p : points )
      parts << QString::number( xs ? p.x() : p.y(), 'g', 17 );
    return parts.join( ',' );
  }

  bool splitNumbers( const QString &text, QList<double> &numbers )
  {
    numbers.clear();
    // An empty text is a valid empty list, as joinNumbers() writes it for a curve without points.
    // Splitting it would yield one empty part, which fails as a number, just as the gap in "1,,2"
    // does.
    if ( text.trimmed().isEmpty() )
      return true;
    const QStringList parts = text.split( ',' );
    for ( const QString &part : parts )
    {
      bool ok = false;
      const double value = part.trimmed().toDouble( &ok );
      if ( !ok || !std::isfinite( value ) )
        return false;
      numbers << value;
    }
    return true;
  }

  bool pointsFromLists( const QString &xText, const QString &yText, QList<VlmPointXY> &points )
  {
    QList<double> xs;
    QList<double> ys;
    // Each x needs its y, so lists of different lengths are refused before the output list is
    // touched.
    if ( !splitNumbers( xText, xs ) || !splitNumbers( yText, ys ) || xs.count() != ys.count() )
      return false;
    points.clear();
    for ( int i = 0; i < xs.count(); ++i )
      points << VlmPointXY( xs.at( i ), ys.at( i ) );
    return true;
  }
}

VlmCurveTransform::VlmCurveTransform()
{
  mControlPoints << VlmPointXY( 0, 0 ) << VlmPointXY( 1, 1 );
  calcSecondDerivatives();
}

VlmCurveTransform::VlmCurveTransform( const QList<VlmPointXY> &controlPoints )
{
  setControlPoints( controlPoints );
}

VlmCurveTransform::VlmCurveTransform( const VlmCurveTransform &other )
  : mControlPoints( other.mControlPoints )
  , mSecondDerivatives( other.mSecondDerivatives )
{
}

VlmCurveTransform &VlmCurveTransform::operator=( const VlmCurveTransform &other )
{
  if ( this != &other )
  {
    mControlPoints = other.mControlPoints;
    mSecondDerivatives = other.mSecondDerivatives;
  }
  return *this;
}

VlmCurveTransform::~VlmCurveTransform() = default;

void VlmCurveTransform::setControlPoints( const QList<VlmPointXY> &points )
{
  mControlPoints.clear();
  for ( const VlmPointXY &p : points )
  {
    // A NaN would break the ordering that the sort relies on, and an infinite coordinate would
    // spoil the spline's slopes.
    if ( !std::isfinite( p.x() ) || !std::isfinite( p.y() ) )
      continue;
    mControlPoints << p;
  }
  // Stable, so that of two points at the same x the later one given wins below.
  std::stable_sort( mControlPoints.begin(), mControlPoints.end(), []( const VlmPointXY & a, const VlmPointXY & b )
  {
    return a.x() < b.x();
  } );
  // Going backwards keeps the last of a run of equal x: for (1, 5), (1, 7) the first is removed
  // and 7 stays. The survivor moves down to i - 1, where the next pass compares it with its new
  // neighbour.
  for ( int i = mControlPoints.count() - 1; i > 0; --i )
  {
    if ( sameX( mControlPoints.at( i - 1 ).x(), mControlPoints.at( i ).x() ) )
      mControlPoints.removeAt( i - 1 );
  }
  calcSecondDerivatives();
}

void VlmCurveTransform::addControlPoint( double x, double y )
{
  if ( !std::isfinite( x ) || !std::isfinite( y ) )
    return;
  int i = 0;
  for ( ; i < mControlPoints.count(); ++i )
  {
    // Equality is tested before the order, so an x within the tolerance on either side replaces
    // the point instead of adding a near-duplicate with a tiny gap.
    if ( sameX( mControlPoints.at( i ).x(), x ) )
    {
      mControlPoints[i] = VlmPointXY( x, y );
      calcSecondDerivatives();
      return;
    }
    if ( mControlPoints.at( i ).x() > x )
      break;
  }
  // When the loop ends without a break, i equals the count and the point is appended.
  mControlPoints.insert( i, VlmPointXY( x, y ) );
  calcSecondDerivatives();
}

void VlmCurveTransform::removeControlPoint( double x, double y )
{
  for ( int i = 0; i < mControlPoints.count(); ++i )
  {
    if ( sameX( mControlPoints.at( i ).x(), x ) && sameX( mControlPoints.at( i ).y(), y ) )
    {
      mControlPoints.removeAt( i );
      break;
    }
  }
  calcSecondDerivatives();
}

void VlmCurveTransform::calcSecondDerivatives()
{
  // Natural cubic spline: the second derivative is 0 at both ends; the inner ones solve a
  // tridiagonal system (Thomas algorithm).
  const int n = mControlPoints.count();
  mSecondDerivatives = QVector<double>( n, 0.0 );
  // With fewer than three points the zeros stay, which leaves y() with plain linear interpolation.
  if ( n < 3 )
    return;

  QVector<double> sub( n, 0.0 );
  QVector<double> diag( n, 1.0 );
  QVector<double> sup( n, 0.0 );
  QVector<double> rhs( n, 0.0 );
  // Rows 0 and n - 1 keep their initial values, which state that the end derivatives are 0. An
  // inner row sets the weighted derivatives against the change of slope: for (0, 0), (1, 1), (2,
  // 0) the middle row has diag 2/3 and rhs -1 - 1 = -2, so its derivative is -3.
  for ( int i = 1; i < n - 1; ++i )
  {
    const double h0 = mControlPoints.at( i ).x() - mControlPoints.at( i - 1 ).x();
    const double h1 = mControlPoints.at( i + 1 ).x() - mControlPoints.at( i ).x();
    sub[i] = h0 / 6.0;
    diag[i] = ( h0 + h1 ) / 3.0;
    sup[i] = h1 / 6.0;
    rhs[i] = ( mControlPoints.at( i + 1 ).y() - mControlPoints.at( i ).y() ) / h1
             - ( mControlPoints.at( i ).y() - mControlPoints.at( i - 1 ).y() ) / h0;
  }
  // Forward elimination needs no row swaps: with positive gaps each inner diagonal entry exceeds
  // the sum of its two neighbours, so the divisor stays above zero.
  for ( int i = 1; i < n; ++i )
  {
    const double m = sub[i] / diag[i - 1];
    diag[i] -= m * sup[i - 1];
    rhs[i] -= m * rhs[i - 1];
  }
  mSecondDerivatives[n - 1] = rhs[n - 1] / diag[n - 1];
  // Runs from the end because each value depends on the one after it.
  for ( int i = n - 2; i >= 0; --i )
    mSecondDerivatives[i] = ( rhs[i] - sup[i] * mSecondDerivatives[i + 1] ) / diag[i];
}

double VlmCurveTransform::y( double x ) const
{
  const int n = mControlPoints.count();
  if ( n == 0 )
    return x;
  // NaN must leave here: it fails both range checks below, and the search would then return the
  // end and lead to an index past the last point.
  if ( std::isnan( x ) )
    return x;
  if ( n == 1 || x <= mControlPoints.first().x() )
    return mControlPoints.first().y();
  if ( x >= mControlPoints.last().x() )
    return mControlPoints.last().y();

  // The segment [x(i), x(i+1)] holding x.
  auto it = std::upper_bound( mControlPoints.constBegin(), mControlPoints.constEnd(), x, []( double value, const VlmPointXY & p )
  {
    return value < p.x();
  } );
  // The end checks guarantee a point at or before x and one after it, so i and i + 1 both exist.
  const int i = static_cast<int>( it - mControlPoints.constBegin() ) - 1;
  const VlmPointXY &p0 = mControlPoints.at( i );
  const VlmPointXY &p1 = mControlPoints.at( i + 1 );
  const double h = p1.x() - p0.x();
  const double a = ( p1.x() - x ) / h;
  const double b = ( x - p0.x() ) / h;
  // The weights a and b blend the end values linearly, and the cubic part bends the result while
  // vanishing at both ends. For (0, 0), (1, 1), (2, 0) at x = 0.5, the line gives 0.5 and the
  // derivative -3 adds -0.375 * -3 / 6 = 0.1875, making 0.6875.
  return a * p0.y() + b * p1.y()
         + ( ( a * a * a - a ) * mSecondDerivatives.at( i ) + ( b * b * b - b ) * mSecondDerivatives.at( i + 1 ) ) * h * h / 6.0;
}

QVector<double> VlmCurveTransform::y( const QVector<double> &x ) const
{
  QVector<double> result;
  result.reserve( x.size() );
  for ( double value : x )
    result << y( value );
  return result;
}

bool VlmCurveTransform::readXml( const QDomElement &elem, const QDomDocument & )
{
  const QDomElement curve = elem.firstChildElement( QStringLiteral( "curve" ) );
  if ( curve.isNull() )
    return false;
  QList<VlmPointXY> points;
  // Missing attributes read as empty text, so a "curve" element with neither list loads as a curve
  // without points.
  if ( !pointsFromLists( curve.attribute( QStringLiteral( "x" ) ), curve.attribute( QStringLiteral( "y" ) ), points ) )
    return false;
  setControlPoints( points );
  return true;
}

bool VlmCurveTransform::writeXml( QDomElement &transformElem, QDomDocument &doc ) const
{
  if ( transformElem.isNull() )
    return false;
  QDomElement curve = doc.createElement( QStringLiteral( "curve" ) );
  curve.setAttribute( QStringLiteral( "x" ), joinNumbers( mControlPoints, true ) );
  curve.setAttribute( QStringLiteral( "y" ), joinNumbers( mControlPoints, false ) );
  transformElem.appendChild( curve );
  return true;
}

QVariant VlmCurveTransform::toVariant() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "x" ), joinNumbers( mControlPoints, true ) );
  map.insert( QStringLiteral( "y" ), joinNumbers( mControlPoints, false ) );
  return map;
}

bool VlmCurveTransform::loadVariant( const QVariant &transformer )
{
  if ( transformer.type() != QVariant::Map )
    return false;
  const QVariantMap map = transformer.toMap();
  // Both keys must be present, though their texts may be empty, which is how toVariant() stores a
  // curve without points.
  if ( !map.contains( QStringLiteral( "x" ) ) || !map.contains( QStringLiteral( "y" ) ) )
    return false;
  QList<VlmPointXY> points;
  if ( !pointsFromLists( map.value( QStringLiteral( "x" ) ).toString(), map.value( QStringLiteral( "y" ) ).toString(), points ) )
    return false;
  setControlPoints( points );
  return true;
}
