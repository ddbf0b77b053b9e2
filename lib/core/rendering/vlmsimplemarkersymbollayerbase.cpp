/*
 * Supplies the geometry, names and placement shared by simple markers. Each shape is defined in a
 * unit space from -1 to 1 with y pointing down, as a closed polygon where straight edges allow it
 * and otherwise as a painter path. shapeToPath() covers both kinds by falling back to
 * shapeToPolygon(), and markerTransform() then scales, turns and moves the result to its place in
 * painter units. A single name table drives the listing, decoding and encoding of shapes, so the
 * three agree.
 */
#include "vlmsimplemarkersymbollayerbase.h"
#include "vlmrendercontext.h"
#include "vlmsymbolrendercontext.h"

#include <QTransform>
#include <QtMath>
#include <cmath>

namespace
{
  struct ShapeName
  {
    VlmSimpleMarkerSymbolLayerBase::Shape shape;
    const char *name;
  };
  // Names must be lower case, because decodeShape() lowers its input before comparing. They are
  // also what property maps store, so a renamed entry would make saved layers decode to Circle.
  // availableShapes() follows the order of this table.
  const ShapeName SHAPE_NAMES[] =
  {
    { VlmSimpleMarkerSymbolLayerBase::Square, "square" },
    { VlmSimpleMarkerSymbolLayerBase::Diamond, "diamond" },
    { VlmSimpleMarkerSymbolLayerBase::Pentagon, "pentagon" },
    { VlmSimpleMarkerSymbolLayerBase::Hexagon, "hexagon" },
    { VlmSimpleMarkerSymbolLayerBase::Triangle, "triangle" },
    { VlmSimpleMarkerSymbolLayerBase::EquilateralTriangle, "equilateral_triangle" },
    { VlmSimpleMarkerSymbolLayerBase::Star, "star" },
    { VlmSimpleMarkerSymbolLayerBase::Arrow, "arrow" },
    { VlmSimpleMarkerSymbolLayerBase::Circle, "circle" },
    { VlmSimpleMarkerSymbolLayerBase::Cross, "cross" },
    { VlmSimpleMarkerSymbolLayerBase::CrossFill, "cross_fill" },
    { VlmSimpleMarkerSymbolLayerBase::Cross2, "cross2" },
    { VlmSimpleMarkerSymbolLayerBase::Line, "line" },
    { VlmSimpleMarkerSymbolLayerBase::ArrowHead, "arrowhead" },
    { VlmSimpleMarkerSymbolLayerBase::ArrowHeadFilled, "filled_arrowhead" },
    { VlmSimpleMarkerSymbolLayerBase::SemiCircle, "semi_circle" },
    { VlmSimpleMarkerSymbolLayerBase::ThirdCircle, "third_circle" },
    { VlmSimpleMarkerSymbolLayerBase::QuarterCircle, "quarter_circle" },
    { VlmSimpleMarkerSymbolLayerBase::QuarterSquare, "quarter_square" },
    { VlmSimpleMarkerSymbolLayerBase::HalfSquare, "half_square" },
    { VlmSimpleMarkerSymbolLayerBase::DiagonalHalfSquare, "diagonal_half_square" },
    { VlmSimpleMarkerSymbolLayerBase::RightHalfTriangle, "right_half_triangle" },
    { VlmSimpleMarkerSymbolLayerBase::LeftHalfTriangle, "left_half_triangle" },
  };

  // Places n corners evenly on the unit circle and repeats the first to close the outline. The
  // default start of -90 degrees is the top, as y points down: n = 3 gives corners at -90, 30 and
  // 150 degrees. n must be at least 1, since first() needs a point.
  QPolygonF regular( int n, double startDegrees = -90.0 )
  {
    QPolygonF p;
    for ( int i = 0; i < n; ++i )
    {
      const double a = qDegreesToRadians( startDegrees + 360.0 * i / n );
      p << QPointF( std::cos( a ), std::sin( a ) );
    }
    p << p.first();
    return p;
  }
}

VlmSimpleMarkerSymbolLayerBase::VlmSimpleMarkerSymbolLayerBase( Shape shape, double size, double angle, VlmSymbol::ScaleMethod scaleMethod )
  : mShape( shape )
{
  mSize = size;
  mAngle = angle;
  mScaleMethod = scaleMethod;
}

QList<VlmSimpleMarkerSymbolLayerBase::Shape> VlmSimpleMarkerSymbolLayerBase::availableShapes()
{
  QList<Shape> shapes;
  for ( const ShapeName &s : SHAPE_NAMES )
    shapes << s.shape;
  return shapes;
}

bool VlmSimpleMarkerSymbolLayerBase::shapeIsFilled( Shape shape )
{
  switch ( shape )
  {
    case Cross:
    case Cross2:
    case Line:
    case ArrowHead:
      return false;
    default:
      return true;
  }
}

// Ignores case and surrounding spaces. An unknown name returns Circle, so a caller that must tell
// it from a real circle has to pass ok, which may be null.
VlmSimpleMarkerSymbolLayerBase::Shape VlmSimpleMarkerSymbolLayerBase::decodeShape( const QString &name, bool *ok )
{
  const QString cleaned = name.trimmed().toLower();
  for ( const ShapeName &s : SHAPE_NAMES )
  {
    if ( cleaned == QLatin1String( s.name ) )
    {
      if ( ok )
        *ok = true;
      return s.shape;
    }
  }
  // An accepted alias that isn't in the table, so encodeShape() writes such a shape back as
  // "square".
  if ( cleaned == QLatin1String( "rectangle" ) )
  {
    if ( ok )
      *ok = true;
    return Square;
  }
  if ( ok )
    *ok = false;
  return Circle;
}

QString VlmSimpleMarkerSymbolLayerBase::encodeShape( Shape shape )
{
  for ( const ShapeName &s : SHAPE_NAMES )
    if ( s.shape == shape )
      return QString::fromLatin1( s.name );
  // A shape without a table entry gives a null string.
  return QString();
}

// Returns false with an empty polygon for shapes made of arcs or open lines, which shapeToPath()
// builds itself. The polygons repeat their first point at the end, so that the stroke closes.
bool VlmSimpleMarkerSymbolLayerBase::shapeToPolygon( Shape shape, QPolygonF &polygon )
{
  polygon.clear();
  switch ( shape )
  {
    case Square:
      polygon = QPolygonF( QRectF( QPointF( -1, -1 ), QPointF( 1, 1 ) ) );
      return true;
    case QuarterSquare:
      polygon = QPolygonF( QRectF( QPointF( -1, -1 ), QPointF( 0, 0 ) ) );
      return true;
    case HalfSquare:
      polygon = QPolygonF( QRectF( QPointF( -1, -1 ), QPointF( 0, 1 ) ) );
      return true;
    case DiagonalHalfSquare:
      polygon << QPointF( -1, -1 ) << QPointF( 1, 1 ) << QPointF( 1, -1 ) << QPointF( -1, -1 );
      return true;
    case Diamond:
      polygon << QPointF( -1, 0 ) << QPointF( 0, 1 ) << QPointF( 1, 0 ) << QPointF( 0, -1 ) << QPointF( -1, 0 );
      return true;
    case Pentagon:
      polygon = regular( 5 );
      return true;
    case Hexagon:
      polygon = regular( 6 );
      return true;
    case Triangle:
      polygon << QPointF( -1, 1 ) << QPointF( 1, 1 ) << QPointF( 0, -1 ) << QPointF( -1, 1 );
      return true;
    case EquilateralTriangle:
      polygon = regular( 3 );
      return true;
    // This half covers x from 0 to 1, and RightHalfTriangle covers x from -1 to 0.
    case LeftHalfTriangle:
      polygon << QPointF( 0, 1 ) << QPointF( 1, 1 ) << QPointF( 0, -1 ) << QPointF( 0, 1 );
      return true;
    case RightHalfTriangle:
      polygon << QPointF( -1, 1 ) << QPointF( 0, 1 ) << QPointF( 0, -1 ) << QPointF( -1, 1 );
      return true;
    case Star:
    {
      const double inner = 0.38;
      for ( int i = 0; i < 10; ++i )
      {
        // Ten corners, 36 degrees apart, alternate between radius 1 and the inner radius. Corner 0
        // is the tip at (0, -1), and corner 1 lies at -54 degrees, about (0.22, -0.31).
        const double a = qDegreesToRadians( -90.0 + 36.0 * i );
        const double r = i % 2 ? inner : 1.0;
        polygon << QPointF( r * std::cos( a ), r * std::sin( a ) );
      }
      polygon << polygon.first();
      return true;
    }
    case Arrow:
      polygon << QPointF( 0, -1 ) << QPointF( 0.5, -0.5 ) << QPointF( 0.25, -0.5 ) << QPointF( 0.25, 1 ) << QPointF( -0.25, 1 )
              << QPointF( -0.25, -0.5 ) << QPointF( -0.5, -0.5 ) << QPointF( 0, -1 );
      return true;
    // The tip is at the origin rather than at the edge of the unit square, so without an offset it
    // touches the marked point. ArrowHead in shapeToPath() is placed the same way.
    case ArrowHeadFilled:
      polygon << QPointF( 0, 0 ) << QPointF( -1, 1 ) << QPointF( -1, -1 ) << QPointF( 0, 0 );
      return true;
    case CrossFill:
      polygon << QPointF( -1, -0.2 ) << QPointF( -1, 0.2 ) << QPointF( -0.2, 0.2 ) << QPointF( -0.2, 1 ) << QPointF( 0.2, 1 )
              << QPointF( 0.2, 0.2 ) << QPointF( 1, 0.2 ) << QPointF( 1, -0.2 ) << QPointF( 0.2, -0.2 ) << QPointF( 0.2, -1 )
              << QPointF( -0.2, -1 ) << QPointF( -0.2, -0.2 ) << QPointF( -1, -0.2 );
      return true;
    default:
      return false;
  }
}

QPainterPath VlmSimpleMarkerSymbolLayerBase::shapeToPath( Shape shape )
{
  QPainterPath path;
  switch ( shape )
  {
    case Circle:
      path.addEllipse( QRectF( -1, -1, 2, 2 ) );
      break;
    case SemiCircle:
      // arcTo() first draws a line from the current position, which is (0, 0) in a new path, and
      // the lineTo() after it closes the sector. Qt measures angles counter-clockwise from three
      // o'clock, so 0 to 180 is the upper half, and the sectors below start at the top and sweep
      // to the left.
      path.arcTo( QRectF( -1, -1, 2, 2 ), 0, 180 );
      path.lineTo( 0, 0 );
      break;
    case ThirdCircle:
      path.arcTo( QRectF( -1, -1, 2, 2 ), 90, 120 );
      path.lineTo( 0, 0 );
      break;
    case QuarterCircle:
      path.arcTo( QRectF( -1, -1, 2, 2 ), 90, 90 );
      path.lineTo( 0, 0 );
      break;
    case Cross:
      path.moveTo( -1, 0 );
      path.lineTo( 1, 0 );
      path.moveTo( 0, -1 );
      path.lineTo( 0, 1 );
      break;
    case Cross2:
      path.moveTo( -1, -1 );
      path.lineTo( 1, 1 );
      path.moveTo( 1, -1 );
      path.lineTo( -1, 1 );
      break;
    case Line:
      path.moveTo( 0, -1 );
      path.lineTo( 0, 1 );
      break;
    case ArrowHead:
      path.moveTo( -1, -1 );
      path.lineTo( 0, 0 );
      path.lineTo( -1, 1 );
      break;
    default:
    {
      QPolygonF polygon;
      // A shape that has neither a case above nor a polygon leaves the path empty.
      if ( shapeToPolygon( shape, polygon ) )
        path.addPolygon( polygon );
      break;
    }
  }
  return path;
}

double VlmSimpleMarkerSymbolLayerBase::scaledSize( VlmSymbolRenderContext &context ) const
{
  return context.renderContext().convertToPainterUnits( mSize, mSizeUnit, mSizeMapUnitScale );
}

// QTransform applies the last operation added to a point first, so the shape is scaled, then
// rotated, then moved. With size 10, no angle, off (2, 0) and point (100, 50), the corner (1, 1)
// becomes (5, 5) and ends at (107, 55). The offset is turned by the same angle beforehand, because
// the translation isn't affected by the later rotate().
QTransform VlmSimpleMarkerSymbolLayerBase::markerTransform( QPointF point, VlmSymbolRenderContext &context ) const
{
  const double half = scaledSize( context ) / 2.0;
  double offsetX = 0;
  double offsetY = 0;
  markerOffset( context, offsetX, offsetY );
  const double angle = mAngle + mLineAngle;
  const QPointF off = _rotatedOffset( QPointF( offsetX, offsetY ), angle );
  QTransform t;
  t.translate( point.x() + off.x(), point.y() + off.y() );
  if ( !qFuzzyIsNull( angle ) )
    t.rotate( angle );
  t.scale( half, half );
  return t;
}

QRectF VlmSimpleMarkerSymbolLayerBase::bounds( QPointF point, VlmSymbolRenderContext &context )
{
  // The rectangle encloses the outline of mShape without its stroke. An unrotated Line therefore
  // gives a rectangle of zero width.
  return markerTransform( point, context ).map( shapeToPath( mShape ) ).boundingRect();
}

// The result is in the unit of mSize, not in painter units. hasDataDefinedSize reports that the
// property is active, and stays true when its value can't be used and mSize is returned instead.
double VlmSimpleMarkerSymbolLayerBase::calculateSize( VlmSymbolRenderContext &context, bool &hasDataDefinedSize ) const
{
  hasDataDefinedSize = mDataDefinedProperties.isActive( PropertySize );
  if ( !hasDataDefinedSize )
    return mSize;
  bool ok = false;
  double size = mDataDefinedProperties.valueAsDouble( PropertySize, context.renderContext().expressionContext(), mSize, &ok );
  if ( !ok || !std::isfinite( size ) )
    return mSize;
  // Scaling by area: the data-defined value is an area, the size its side.
  if ( mScaleMethod == VlmSymbol::ScaleArea )
    size = std::sqrt( std::max( 0.0, size ) );
  // Under ScaleArea a value of 16 gives a size of 4, and a negative value gives 0. mSize itself is
  // returned above without taking a root.
  return size;
}

void VlmSimpleMarkerSymbolLayerBase::calculateOffsetAndRotation( VlmSymbolRenderContext &context, double scaledSize, bool &hasDataDefinedRotation,
    QPointF &offset, double &angle ) const
{
  Q_UNUSED( scaledSize )
  double offsetX = 0, offsetY = 0;
  markerOffset( context, offsetX, offsetY );
  offset = QPointF( offsetX, offsetY );
  hasDataDefinedRotation = mDataDefinedProperties.isActive( PropertyAngle );
  // mLineAngle is added to whichever angle applies: a data-defined 30 with a line angle of 15
  // gives 45. If the value fails or isn't finite, the sum with mAngle set here remains.
  angle = mAngle + mLineAngle;
  if ( hasDataDefinedRotation )
  {
    bool ok = false;
    const double value = mDataDefinedProperties.valueAsDouble( PropertyAngle, context.renderContext().expressionContext(), mAngle, &ok );
    if ( ok && std::isfinite( value ) )
      angle = value + mLineAngle;
  }
  // The offset is turned last, once the final angle is known, so that it follows a data-defined
  // rotation too.
  if ( !qFuzzyIsNull( angle ) )
    offset = _rotatedOffset( offset, angle );
}

bool VlmSimpleMarkerSymbolLayerBase::prepareMarkerShape( Shape shape )
{
  // On failure mPolygon is left empty, as shapeToPolygon() clears it first. The points stay in
  // unit space, without size or rotation.
  return shapeToPolygon( shape, mPolygon );
}

bool VlmSimpleMarkerSymbolLayerBase::prepareMarkerPath( Shape symbol )
{
  // mPath is replaced even when the result is empty, so a false return leaves no earlier shape in
  // it.
  mPath = shapeToPath( symbol );
  return !mPath.isEmpty();
}
