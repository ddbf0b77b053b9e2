#include "vlmlayoutitemmapgrid.h"
#include "vlmcoordinateformatter.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmlayout.h"
#include "vlmlayoutitemmap.h"
#include "vlmlayoutrendercontext.h"
#include "vlmlayoututils.h"
#include "vlmlinesymbol.h"
#include "vlmmarkersymbol.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <QLineF>
#include <QtMath>
#include <algorithm>
#include <cmath>

namespace
{
  // Grids of more lines than this are not drawn: a tiny interval would stall the drawing.
  constexpr int MAX_GRID_LINES = 1000;
  // Points per reprojected grid line.
  constexpr int REPROJECTED_LINE_POINTS = 50;
  //! How far (a fraction of the frame or extent) grid lines run past the map's sides.
  constexpr double LINE_OVERSHOOT = 0.01;

  const QList<VlmLayoutItemMapGrid::BorderSide> ALL_SIDES = { VlmLayoutItemMapGrid::Left, VlmLayoutItemMapGrid::Right, VlmLayoutItemMapGrid::Bottom, VlmLayoutItemMapGrid::Top };

  QString sideName( VlmLayoutItemMapGrid::BorderSide side )
  {
    switch ( side )
    {
      case VlmLayoutItemMapGrid::Left:
        return QStringLiteral( "left" );
      case VlmLayoutItemMapGrid::Right:
        return QStringLiteral( "right" );
      case VlmLayoutItemMapGrid::Bottom:
        return QStringLiteral( "bottom" );
      case VlmLayoutItemMapGrid::Top:
        return QStringLiteral( "top" );
    }
    return QString();
  }

  VlmLayoutItemMapGrid::FrameSideFlag sideFlag( VlmLayoutItemMapGrid::BorderSide side )
  {
    switch ( side )
    {
      case VlmLayoutItemMapGrid::Left:
        return VlmLayoutItemMapGrid::FrameLeft;
      case VlmLayoutItemMapGrid::Right:
        return VlmLayoutItemMapGrid::FrameRight;
      case VlmLayoutItemMapGrid::Bottom:
        return VlmLayoutItemMapGrid::FrameBottom;
      case VlmLayoutItemMapGrid::Top:
        return VlmLayoutItemMapGrid::FrameTop;
    }
    return VlmLayoutItemMapGrid::FrameLeft;
  }
}

VlmLayoutItemMapGrid::VlmLayoutItemMapGrid( const QString &name, VlmLayoutItemMap *map )
  : VlmLayoutItemMapItem( name, map )
{
  QMap<QString, QString> lineProperties;
  lineProperties.insert( QStringLiteral( "color" ), QStringLiteral( "0,0,0,255" ) );
  lineProperties.insert( QStringLiteral( "width" ), QStringLiteral( "0.3" ) );
  lineProperties.insert( QStringLiteral( "capstyle" ), QStringLiteral( "flat" ) );
  mGridLineSymbol.reset( VlmLineSymbol::createSimple( lineProperties ) );
  if ( mGridLineSymbol )
    mGridLineSymbol->setWidth( 0.3 );

  QMap<QString, QString> markerProperties;
  markerProperties.insert( QStringLiteral( "name" ), QStringLiteral( "circle" ) );
  markerProperties.insert( QStringLiteral( "color" ), QStringLiteral( "0,0,0,255" ) );
  mGridMarkerSymbol.reset( VlmMarkerSymbol::createSimple( markerProperties ) );
  if ( mGridMarkerSymbol )
    mGridMarkerSymbol->setSize( 1.0 );

  mGridAnnotationFont.setPointSizeF( 8 );
  for ( BorderSide side : ALL_SIDES )
  {
    mAnnotationDisplay.insert( side, ShowAll );
    mAnnotationPosition.insert( side, OutsideMapFrame );
    mAnnotationDirection.insert( side, Horizontal );
    mFrameDivisions.insert( side, ShowAll );
  }
}

VlmLayoutItemMapGrid::~VlmLayoutItemMapGrid() = default;

VlmExpressionContext VlmLayoutItemMapGrid::createExpressionContext() const
{
  VlmExpressionContext context = VlmLayoutItemMapItem::createExpressionContext();
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( tr( "Grid" ) );
  scope->setVariable( QStringLiteral( "grid_number" ), 0, true );
  scope->setVariable( QStringLiteral( "grid_axis" ), QStringLiteral( "x" ), true );
  context.appendScope( scope );
  return context;
}

bool VlmLayoutItemMapGrid::usesAdvancedEffects() const
{
  return mBlendMode != QPainter::CompositionMode_SourceOver;
}

void VlmLayoutItemMapGrid::setCrs( const VlmCoordinateReferenceSystem &crs )
{
  mCRS = crs;
}

void VlmLayoutItemMapGrid::setUnits( GridUnit unit )
{
  mGridUnit = unit;
}

void VlmLayoutItemMapGrid::setIntervalX( double interval )
{
  mGridIntervalX = interval;
}

void VlmLayoutItemMapGrid::setIntervalY( double interval )
{
  mGridIntervalY = interval;
}

void VlmLayoutItemMapGrid::setOffsetX( double offset )
{
  mGridOffsetX = offset;
}

void VlmLayoutItemMapGrid::setOffsetY( double offset )
{
  mGridOffsetY = offset;
}

void VlmLayoutItemMapGrid::setStyle( GridStyle style )
{
  mGridStyle = style;
}

void VlmLayoutItemMapGrid::setGridLineWidth( double width )
{
  if ( mGridLineSymbol )
    mGridLineSymbol->setWidth( width );
}

void VlmLayoutItemMapGrid::setGridLineColor( const QColor &color )
{
  if ( mGridLineSymbol )
    mGridLineSymbol->setColor( color );
}

void VlmLayoutItemMapGrid::setLineSymbol( VlmLineSymbol *symbol )
{
  // no symbol keeps the current one
  if ( !symbol || symbol == mGridLineSymbol.get() )
    return;
  mGridLineSymbol.reset( symbol );
}

const VlmLineSymbol *VlmLayoutItemMapGrid::lineSymbol() const
{
  return mGridLineSymbol.get();
}

VlmLineSymbol *VlmLayoutItemMapGrid::lineSymbol()
{
  return mGridLineSymbol.get();
}

void VlmLayoutItemMapGrid::setMarkerSymbol( VlmMarkerSymbol *symbol )
{
  if ( !symbol || symbol == mGridMarkerSymbol.get() )
    return;
  mGridMarkerSymbol.reset( symbol );
}

const VlmMarkerSymbol *VlmLayoutItemMapGrid::markerSymbol() const
{
  return mGridMarkerSymbol.get();
}

VlmMarkerSymbol *VlmLayoutItemMapGrid::markerSymbol()
{
  return mGridMarkerSymbol.get();
}

void VlmLayoutItemMapGrid::setAnnotationDisplay( DisplayMode display, BorderSide border )
{
  mAnnotationDisplay[border] = display;
}

VlmLayoutItemMapGrid::DisplayMode VlmLayoutItemMapGrid::annotationDisplay( BorderSide border ) const
{
  return mAnnotationDisplay.value( border, ShowAll );
}

void VlmLayoutItemMapGrid::setAnnotationPosition( AnnotationPosition position, BorderSide side )
{
  mAnnotationPosition[side] = position;
}

VlmLayoutItemMapGrid::AnnotationPosition VlmLayoutItemMapGrid::annotationPosition( BorderSide side ) const
{
  return mAnnotationPosition.value( side, OutsideMapFrame );
}

void VlmLayoutItemMapGrid::setAnnotationDirection( AnnotationDirection direction, BorderSide side )
{
  mAnnotationDirection[side] = direction;
}

void VlmLayoutItemMapGrid::setAnnotationDirection( AnnotationDirection direction )
{
  for ( BorderSide side : ALL_SIDES )
    mAnnotationDirection[side] = direction;
}

VlmLayoutItemMapGrid::AnnotationDirection VlmLayoutItemMapGrid::annotationDirection( BorderSide border ) const
{
  return mAnnotationDirection.value( border, Horizontal );
}

void VlmLayoutItemMapGrid::setFrameDivisions( DisplayMode divisions, BorderSide side )
{
  mFrameDivisions[side] = divisions;
}

VlmLayoutItemMapGrid::DisplayMode VlmLayoutItemMapGrid::frameDivisions( BorderSide side ) const
{
  return mFrameDivisions.value( side, ShowAll );
}

void VlmLayoutItemMapGrid::setFrameSideFlags( FrameSideFlags flags )
{
  mGridFrameSides = flags;
}

void VlmLayoutItemMapGrid::setFrameSideFlag( FrameSideFlag flag, bool on )
{
  if ( on )
    mGridFrameSides |= flag;
  else
    mGridFrameSides &= ~FrameSideFlags( flag );
}

VlmLayoutItemMapGrid::FrameSideFlags VlmLayoutItemMapGrid::frameSideFlags() const
{
  return mGridFrameSides;
}

bool VlmLayoutItemMapGrid::testFrameSideFlag( FrameSideFlag flag ) const
{
  return mGridFrameSides.testFlag( flag );
}

//
// geometry of the grid
//

void VlmLayoutItemMapGrid::computeGrid( QList<GridLine> &lines, QList<QPointF> &intersections ) const
{
  lines.clear();
  intersections.clear();
  if ( !mMap || mGridIntervalX <= 0 || mGridIntervalY <= 0 )
    return;
  const QRectF itemRect = mMap->rect();
  if ( itemRect.isEmpty() )
    return;

  if ( mGridUnit == MM || mGridUnit == CM )
  {
    // intervals on the paper, in millimetres of the item
    const double factor = ( mGridUnit == CM ? 10.0 : 1.0 ) / mMap->layoutUnitsToMillimeters();
    const double ix = mGridIntervalX * factor;
    const double iy = mGridIntervalY * factor;
    const VlmRectangle extent = mMap->extent();
    QList<double> xs, ys;
    for ( double x = std::fmod( mGridOffsetX * factor, ix ); x <= itemRect.width() && xs.count() < MAX_GRID_LINES; x += ix )
    {
      if ( x < 0 )
        continue;
      xs << x;
      GridLine line;
      // a little beyond the frame, so that the line's crossing with each side is found
      line.line << QPointF( x, -itemRect.height() * LINE_OVERSHOOT ) << QPointF( x, itemRect.height() * ( 1 + LINE_OVERSHOOT ) );
      line.coordinate = extent.xMinimum() + x / itemRect.width() * extent.width();
      line.axis = Longitude;
      lines << line;
    }
    for ( double y = std::fmod( mGridOffsetY * factor, iy ); y <= itemRect.height() && ys.count() < MAX_GRID_LINES; y += iy )
    {
      if ( y < 0 )
        continue;
      ys << y;
      GridLine line;
      line.line << QPointF( -itemRect.width() * LINE_OVERSHOOT, y ) << QPointF( itemRect.width() * ( 1 + LINE_OVERSHOOT ), y );
      line.coordinate = extent.yMaximum() - y / itemRect.height() * extent.height();
      line.axis = Latitude;
      lines << line;
    }
    for ( double x : qAsConst( xs ) )
      for ( double y : qAsConst( ys ) )
        intersections << QPointF( x, y );
    return;
  }

  const QPolygonF visible = mMap->visibleExtentPolygon();
  const QRectF visibleBounds = visible.boundingRect();
  VlmRectangle gridExtent( visibleBounds.left(), visibleBounds.top(), visibleBounds.right(), visibleBounds.bottom() );

  const bool reproject = mCRS.isValid() && mMap->crs().isValid() && mCRS != mMap->crs();
  VlmCoordinateTransform transform;
  if ( reproject )
  {
    transform = VlmCoordinateTransform( mCRS, mMap->crs(), mLayout ? mLayout->project() : nullptr );
    try
    {
      gridExtent = transform.transformBoundingBox( gridExtent, VlmCoordinateTransform::ReverseTransform );
    }
    catch ( const VlmCsException & )
    {
      return;
    }
  }

  const double firstX = std::ceil( ( gridExtent.xMinimum() - mGridOffsetX ) / mGridIntervalX ) * mGridIntervalX + mGridOffsetX;
  const double firstY = std::ceil( ( gridExtent.yMinimum() - mGridOffsetY ) / mGridIntervalY ) * mGridIntervalY + mGridOffsetY;
  if ( ( gridExtent.xMaximum() - firstX ) / mGridIntervalX > MAX_GRID_LINES || ( gridExtent.yMaximum() - firstY ) / mGridIntervalY > MAX_GRID_LINES )
    return;

  auto toItem = [&]( double x, double y, bool &ok ) -> QPointF {
    ok = true;
    if ( reproject )
    {
      try
      {
        const VlmPointXY p = transform.transform( VlmPointXY( x, y ) );
        x = p.x();
        y = p.y();
      }
      catch ( const VlmCsException & )
      {
        ok = false;
        return QPointF();
      }
      if ( !std::isfinite( x ) || !std::isfinite( y ) )
      {
        ok = false;
        return QPointF();
      }
    }
    return mMap->mapToItemCoords( QPointF( x, y ) );
  };

  // the lines run a little beyond the extent, so that a line ending on a side of the frame
  // still crosses it
  const int steps = reproject ? REPROJECTED_LINE_POINTS : 1;
  QList<double> xs, ys;
  for ( double x = firstX; x <= gridExtent.xMaximum(); x += mGridIntervalX )
  {
    xs << x;
    GridLine line;
    line.coordinate = x;
    line.axis = Longitude;
    for ( int i = 0; i <= steps; ++i )
    {
      bool ok = false;
      const QPointF p = toItem( x, gridExtent.yMinimum() - gridExtent.height() * LINE_OVERSHOOT + gridExtent.height() * ( 1 + 2 * LINE_OVERSHOOT ) * i / steps, ok );
      if ( ok )
        line.line << p;
    }
    if ( line.line.count() > 1 )
      lines << line;
  }
  for ( double y = firstY; y <= gridExtent.yMaximum(); y += mGridIntervalY )
  {
    ys << y;
    GridLine line;
    line.coordinate = y;
    line.axis = Latitude;
    for ( int i = 0; i <= steps; ++i )
    {
      bool ok = false;
      const QPointF p = toItem( gridExtent.xMinimum() - gridExtent.width() * LINE_OVERSHOOT + gridExtent.width() * ( 1 + 2 * LINE_OVERSHOOT ) * i / steps, y, ok );
      if ( ok )
        line.line << p;
    }
    if ( line.line.count() > 1 )
      lines << line;
  }
  for ( double x : qAsConst( xs ) )
  {
    for ( double y : qAsConst( ys ) )
    {
      bool ok = false;
      const QPointF p = toItem( x, y, ok );
      if ( ok && itemRect.contains( p ) )
        intersections << p;
    }
  }
}

QList<VlmLayoutItemMapGrid::Crossing> VlmLayoutItemMapGrid::borderCrossings( const QList<GridLine> &lines ) const
{
  QList<Crossing> crossings;
  if ( !mMap )
    return crossings;
  const QRectF r = mMap->rect();
  const QList<QPair<BorderSide, QLineF>> sides = {
    { Left, QLineF( r.topLeft(), r.bottomLeft() ) },
    { Right, QLineF( r.topRight(), r.bottomRight() ) },
    { Bottom, QLineF( r.bottomLeft(), r.bottomRight() ) },
    { Top, QLineF( r.topLeft(), r.topRight() ) },
  };
  for ( const GridLine &line : lines )
  {
    for ( int i = 0; i < line.line.count() - 1; ++i )
    {
      const QLineF segment( line.line.at( i ), line.line.at( i + 1 ) );
      for ( const auto &side : sides )
      {
        QPointF hit;
        if ( segment.intersects( side.second, &hit ) == QLineF::BoundedIntersection )
        {
          Crossing crossing;
          crossing.position = hit;
          crossing.coordinate = line.coordinate;
          crossing.axis = line.axis;
          crossing.side = side.first;
          crossings << crossing;
        }
      }
    }
  }
  return crossings;
}

bool VlmLayoutItemMapGrid::shouldShowForDisplayMode( AnnotationCoordinate axis, DisplayMode mode ) const
{
  return mode == ShowAll || ( mode == LatitudeOnly && axis == Latitude ) || ( mode == LongitudeOnly && axis == Longitude );
}

QString VlmLayoutItemMapGrid::gridAnnotationString( double value, AnnotationCoordinate coord ) const
{
  const bool isLongitude = coord == Longitude;
  switch ( mGridAnnotationFormat )
  {
    case Decimal:
      return QString::number( value, 'f', std::max( 0, mGridAnnotationPrecision ) );

    case DecimalWithSuffix:
    {
      QString suffix;
      if ( isLongitude )
        suffix = value < 0 ? QStringLiteral( "W" ) : value > 0 ? QStringLiteral( "E" ) : QString();
      else
        suffix = value < 0 ? QStringLiteral( "S" ) : value > 0 ? QStringLiteral( "N" ) : QString();
      return QString::number( std::fabs( value ), 'f', std::max( 0, mGridAnnotationPrecision ) ) + suffix;
    }

    case CustomFormat:
    {
      VlmExpressionContext context = createExpressionContext();
      VlmExpressionContextScope *scope = new VlmExpressionContextScope();
      scope->setVariable( QStringLiteral( "grid_number" ), value, true );
      scope->setVariable( QStringLiteral( "grid_axis" ), isLongitude ? QStringLiteral( "x" ) : QStringLiteral( "y" ), true );
      context.appendScope( scope );
      if ( !mGridAnnotationExpression )
      {
        mGridAnnotationExpression.reset( new VlmExpression( mGridAnnotationExpressionString ) );
        mGridAnnotationExpression->prepare( &context );
      }
      if ( mGridAnnotationExpression->hasParserError() )
        return QString();
      return mGridAnnotationExpression->evaluate( &context ).toString();
    }

    default:
      break;
  }

  VlmCoordinateFormatter::Format format = VlmCoordinateFormatter::FormatDegreesMinutes;
  VlmCoordinateFormatter::FormatFlags flags = VlmCoordinateFormatter::FlagDegreesUseStringSuffix;
  switch ( mGridAnnotationFormat )
  {
    case DegreeMinute:
      break;
    case DegreeMinuteNoSuffix:
      flags = VlmCoordinateFormatter::FormatFlags();
      break;
    case DegreeMinutePadded:
      flags |= VlmCoordinateFormatter::FlagDegreesPadMinutesSeconds;
      break;
    case DegreeMinuteSecond:
      format = VlmCoordinateFormatter::FormatDegreesMinutesSeconds;
      break;
    case DegreeMinuteSecondNoSuffix:
      format = VlmCoordinateFormatter::FormatDegreesMinutesSeconds;
      flags = VlmCoordinateFormatter::FormatFlags();
      break;
    case DegreeMinuteSecondPadded:
      format = VlmCoordinateFormatter::FormatDegreesMinutesSeconds;
      flags |= VlmCoordinateFormatter::FlagDegreesPadMinutesSeconds;
      break;
    default:
      break;
  }
  const int precision = std::max( 0, mGridAnnotationPrecision );
  return isLongitude ? VlmCoordinateFormatter::formatX( value, format, precision, flags )
                     : VlmCoordinateFormatter::formatY( value, format, precision, flags );
}

double VlmLayoutItemMapGrid::frameOutside( BorderSide side ) const
{
  if ( !testFrameSideFlag( sideFlag( side ) ) )
    return 0.0;
  switch ( mGridFrameStyle )
  {
    case Zebra:
      return mGridFrameWidth + mGridFramePenThickness / 2.0;
    case ExteriorTicks:
    case InteriorExteriorTicks:
      return mGridFrameWidth;
    case LineBorder:
      return mGridFramePenThickness / 2.0;
    default:
      return 0.0;
  }
}

QRectF VlmLayoutItemMapGrid::annotationBounds( const Crossing &crossing, const QString &text ) const
{
  // the box the annotation takes, in item coordinates
  const double textWidth = VlmLayoutUtils::textWidthMM( mGridAnnotationFont, text );
  const double textHeight = VlmLayoutUtils::fontAscentMM( mGridAnnotationFont );
  const AnnotationDirection direction = annotationDirection( crossing.side );
  const bool sideVertical = crossing.side == Left || crossing.side == Right;
  const bool textVertical = direction == Vertical || direction == VerticalDescending || ( direction == BoundaryDirection && sideVertical );
  const double boxWidth = textVertical ? textHeight : textWidth;
  const double boxHeight = textVertical ? textWidth : textHeight;
  const bool outside = annotationPosition( crossing.side ) == OutsideMapFrame;
  const double distance = mAnnotationFrameDistance + ( outside ? frameOutside( crossing.side ) : 0.0 );
  const double sign = outside ? 1.0 : -1.0;
  QPointF center = crossing.position;
  switch ( crossing.side )
  {
    case Left:
      center.rx() -= sign * ( distance + boxWidth / 2.0 );
      break;
    case Right:
      center.rx() += sign * ( distance + boxWidth / 2.0 );
      break;
    case Top:
      center.ry() -= sign * ( distance + boxHeight / 2.0 );
      break;
    case Bottom:
      center.ry() += sign * ( distance + boxHeight / 2.0 );
      break;
  }
  return QRectF( center.x() - boxWidth / 2.0, center.y() - boxHeight / 2.0, boxWidth, boxHeight );
}

void VlmLayoutItemMapGrid::drawLines( QPainter *painter, VlmRenderContext &context, double pixelsPerUnit, const QList<GridLine> &lines ) const
{
  QList<QPointF> dummy;
  Q_UNUSED( dummy )
  const QTransform toPixels = QTransform::fromScale( pixelsPerUnit, pixelsPerUnit );
  if ( mGridStyle == Solid && mGridLineSymbol )
  {
    mGridLineSymbol->startRender( context );
    for ( const GridLine &line : lines )
      mGridLineSymbol->renderPolyline( toPixels.map( line.line ), nullptr, context );
    mGridLineSymbol->stopRender( context );
  }
  Q_UNUSED( painter )
}

void VlmLayoutItemMapGrid::drawFrame( QPainter *painter, const QList<Crossing> &crossings ) const
{
  if ( mGridFrameStyle == NoFrame || !mMap )
    return;
  const QRectF r = mMap->rect();
  QPen pen( mGridFramePenColor );
  pen.setWidthF( mGridFramePenThickness );
  pen.setJoinStyle( Qt::MiterJoin );
  pen.setCapStyle( Qt::SquareCap );
  painter->save();
  painter->setPen( pen );
  for ( BorderSide side : ALL_SIDES )
  {
    if ( !testFrameSideFlag( sideFlag( side ) ) )
      continue;
    const bool vertical = side == Left || side == Right;
    const double length = vertical ? r.height() : r.width();
    QList<double> positions;
    for ( const Crossing &crossing : crossings )
    {
      if ( crossing.side == side && shouldShowForDisplayMode( crossing.axis, frameDivisions( side ) ) )
        positions << ( vertical ? crossing.position.y() : crossing.position.x() );
    }
    std::sort( positions.begin(), positions.end() );
    const double w = mGridFrameWidth;

    if ( mGridFrameStyle == Zebra )
    {
      QList<double> edges;
      edges << 0.0 << positions << length;
      bool first = true;
      for ( int i = 0; i < edges.count() - 1; ++i )
      {
        const double a = edges.at( i );
        const double b = edges.at( i + 1 );
        if ( b <= a )
          continue;
        QRectF box;
        switch ( side )
        {
          case Left:
            box = QRectF( -w, a, w, b - a );
            break;
          case Right:
            box = QRectF( r.width(), a, w, b - a );
            break;
          case Top:
            box = QRectF( a, -w, b - a, w );
            break;
          case Bottom:
            box = QRectF( a, r.height(), b - a, w );
            break;
        }
        painter->setBrush( first ? mGridFrameFillColor1 : mGridFrameFillColor2 );
        painter->drawRect( box );
        first = !first;
      }
    }
    else if ( mGridFrameStyle == LineBorder )
    {
      switch ( side )
      {
        case Left:
          painter->drawLine( r.topLeft(), r.bottomLeft() );
          break;
        case Right:
          painter->drawLine( r.topRight(), r.bottomRight() );
          break;
        case Top:
          painter->drawLine( r.topLeft(), r.topRight() );
          break;
        case Bottom:
          painter->drawLine( r.bottomLeft(), r.bottomRight() );
          break;
      }
    }
    else
    {
      const double inner = ( mGridFrameStyle == InteriorTicks || mGridFrameStyle == InteriorExteriorTicks ) ? w : 0.0;
      const double outer = ( mGridFrameStyle == ExteriorTicks || mGridFrameStyle == InteriorExteriorTicks ) ? w : 0.0;
      for ( double p : qAsConst( positions ) )
      {
        switch ( side )
        {
          case Left:
            painter->drawLine( QPointF( -outer, p ), QPointF( inner, p ) );
            break;
          case Right:
            painter->drawLine( QPointF( r.width() - inner, p ), QPointF( r.width() + outer, p ) );
            break;
          case Top:
            painter->drawLine( QPointF( p, -outer ), QPointF( p, inner ) );
            break;
          case Bottom:
            painter->drawLine( QPointF( p, r.height() - inner ), QPointF( p, r.height() + outer ) );
            break;
        }
      }
    }
  }
  painter->restore();
}

void VlmLayoutItemMapGrid::drawAnnotations( QPainter *painter, const QList<Crossing> &crossings ) const
{
  if ( !mShowGridAnnotation )
    return;
  const bool outlines = VlmLayoutUtils::textAsOutlines( painter, mLayout );
  for ( const Crossing &crossing : crossings )
  {
    if ( !shouldShowForDisplayMode( crossing.axis, annotationDisplay( crossing.side ) ) )
      continue;
    const QString text = gridAnnotationString( crossing.coordinate, crossing.axis );
    if ( text.isEmpty() )
      continue;
    const QRectF box = annotationBounds( crossing, text );
    const double textWidth = VlmLayoutUtils::textWidthMM( mGridAnnotationFont, text );
    const double textHeight = VlmLayoutUtils::fontAscentMM( mGridAnnotationFont );
    const AnnotationDirection direction = annotationDirection( crossing.side );
    double rotation = 0.0;
    if ( direction == Vertical )
      rotation = -90.0;
    else if ( direction == VerticalDescending )
      rotation = 90.0;
    else if ( direction == BoundaryDirection )
      rotation = crossing.side == Left ? -90.0 : crossing.side == Right ? 90.0 : 0.0;
    painter->save();
    painter->translate( box.center() );
    painter->rotate( rotation );
    VlmLayoutUtils::drawText( painter, QPointF( -textWidth / 2.0, textHeight / 2.0 ), text, mGridAnnotationFont, mGridAnnotationFontColor, outlines );
    painter->restore();
  }
}

void VlmLayoutItemMapGrid::draw( QPainter *painter )
{
  if ( !mEnabled || !mEvaluatedEnabled || !mMap || !painter || !painter->isActive() )
    return;

  QList<GridLine> lines;
  QList<QPointF> intersections;
  computeGrid( lines, intersections );
  const QList<Crossing> crossings = borderCrossings( lines );

  const double pixelsPerUnit = mMap->pixelsPerLayoutUnit();
  const QRectF itemRect = mMap->rect();

  painter->save();
  painter->setCompositionMode( mBlendMode );

  if ( mGridStyle != FrameAnnotationsOnly )
  {
    painter->save();
    painter->setClipRect( itemRect );
    painter->scale( 1.0 / pixelsPerUnit, 1.0 / pixelsPerUnit );
    VlmRenderContext context = VlmLayoutUtils::createRenderContextForMap( mMap.data(), painter, mLayout ? mLayout->renderContext()->dpi() : -1 );
    const QTransform toPixels = QTransform::fromScale( pixelsPerUnit, pixelsPerUnit );
    if ( mGridStyle == Solid )
    {
      drawLines( painter, context, pixelsPerUnit, lines );
    }
    else if ( mGridStyle == Cross && mGridLineSymbol )
    {
      // short segments along the map's axes, turned with the map rotation
      const double angle = qDegreesToRadians( mMap->mapRotation() );
      const QPointF ux( std::cos( angle ) * mCrossLength, std::sin( angle ) * mCrossLength );
      const QPointF uy( -std::sin( angle ) * mCrossLength, std::cos( angle ) * mCrossLength );
      mGridLineSymbol->startRender( context );
      for ( const QPointF &p : qAsConst( intersections ) )
      {
        QPolygonF horizontal;
        horizontal << toPixels.map( p - ux ) << toPixels.map( p + ux );
        QPolygonF vertical;
        vertical << toPixels.map( p - uy ) << toPixels.map( p + uy );
        mGridLineSymbol->renderPolyline( horizontal, nullptr, context );
        mGridLineSymbol->renderPolyline( vertical, nullptr, context );
      }
      mGridLineSymbol->stopRender( context );
    }
    else if ( mGridStyle == Markers && mGridMarkerSymbol )
    {
      mGridMarkerSymbol->startRender( context );
      for ( const QPointF &p : qAsConst( intersections ) )
        mGridMarkerSymbol->renderPoint( toPixels.map( p ), nullptr, context );
      mGridMarkerSymbol->stopRender( context );
    }
    painter->restore();
  }

  drawFrame( painter, crossings );
  drawAnnotations( painter, crossings );
  painter->restore();
}

void VlmLayoutItemMapGrid::calculateMaxExtension( double &top, double &right, double &bottom, double &left ) const
{
  top = right = bottom = left = 0.0;
  if ( !mMap || !mEnabled )
    return;
  QMap<BorderSide, double> extension;
  for ( BorderSide side : ALL_SIDES )
    extension[side] = frameOutside( side );

  if ( mShowGridAnnotation )
  {
    QList<GridLine> lines;
    QList<QPointF> intersections;
    computeGrid( lines, intersections );
    const QRectF r = mMap->rect();
    for ( const Crossing &crossing : borderCrossings( lines ) )
    {
      if ( annotationPosition( crossing.side ) != OutsideMapFrame || !shouldShowForDisplayMode( crossing.axis, annotationDisplay( crossing.side ) ) )
        continue;
      const QString text = gridAnnotationString( crossing.coordinate, crossing.axis );
      if ( text.isEmpty() )
        continue;
      const QRectF box = annotationBounds( crossing, text );
      switch ( crossing.side )
      {
        case Left:
          extension[Left] = std::max( extension[Left], -box.left() );
          break;
        case Right:
          extension[Right] = std::max( extension[Right], box.right() - r.width() );
          break;
        case Top:
          extension[Top] = std::max( extension[Top], -box.top() );
          break;
        case Bottom:
          extension[Bottom] = std::max( extension[Bottom], box.bottom() - r.height() );
          break;
      }
    }
  }
  top = extension[Top];
  right = extension[Right];
  bottom = extension[Bottom];
  left = extension[Left];
}

double VlmLayoutItemMapGrid::maxExtension() const
{
  double top, right, bottom, left;
  calculateMaxExtension( top, right, bottom, left );
  return std::max( std::max( top, right ), std::max( bottom, left ) );
}

//
// XML
//

bool VlmLayoutItemMapGrid::writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  if ( elem.isNull() )
    return false;
  QDomElement mapGridElem = doc.createElement( QStringLiteral( "ComposerMapGrid" ) );
  mapGridElem.setAttribute( QStringLiteral( "gridStyle" ), mGridStyle );
  mapGridElem.setAttribute( QStringLiteral( "intervalX" ), QString::number( mGridIntervalX, 'g', 17 ) );
  mapGridElem.setAttribute( QStringLiteral( "intervalY" ), QString::number( mGridIntervalY, 'g', 17 ) );
  mapGridElem.setAttribute( QStringLiteral( "offsetX" ), QString::number( mGridOffsetX, 'g', 17 ) );
  mapGridElem.setAttribute( QStringLiteral( "offsetY" ), QString::number( mGridOffsetY, 'g', 17 ) );
  mapGridElem.setAttribute( QStringLiteral( "crossLength" ), QString::number( mCrossLength, 'g', 17 ) );
  mapGridElem.setAttribute( QStringLiteral( "unit" ), mGridUnit );
  mapGridElem.setAttribute( QStringLiteral( "blendMode" ), static_cast<int>( mBlendMode ) );
  mapGridElem.setAttribute( QStringLiteral( "frameStyle" ), mGridFrameStyle );
  mapGridElem.setAttribute( QStringLiteral( "frameWidth" ), QString::number( mGridFrameWidth, 'g', 17 ) );
  mapGridElem.setAttribute( QStringLiteral( "framePenThickness" ), QString::number( mGridFramePenThickness, 'g', 17 ) );
  mapGridElem.setAttribute( QStringLiteral( "framePenColor" ), VlmSymbolLayerUtils::encodeColor( mGridFramePenColor ) );
  mapGridElem.setAttribute( QStringLiteral( "frameFillColor1" ), VlmSymbolLayerUtils::encodeColor( mGridFrameFillColor1 ) );
  mapGridElem.setAttribute( QStringLiteral( "frameFillColor2" ), VlmSymbolLayerUtils::encodeColor( mGridFrameFillColor2 ) );
  mapGridElem.setAttribute( QStringLiteral( "frameSides" ), static_cast<int>( mGridFrameSides ) );
  mapGridElem.setAttribute( QStringLiteral( "showAnnotation" ), mShowGridAnnotation );
  mapGridElem.setAttribute( QStringLiteral( "annotationFormat" ), mGridAnnotationFormat );
  mapGridElem.setAttribute( QStringLiteral( "annotationExpression" ), mGridAnnotationExpressionString );
  mapGridElem.setAttribute( QStringLiteral( "frameAnnotationDistance" ), QString::number( mAnnotationFrameDistance, 'g', 17 ) );
  mapGridElem.setAttribute( QStringLiteral( "annotationPrecision" ), mGridAnnotationPrecision );
  mapGridElem.setAttribute( QStringLiteral( "annotationFont" ), mGridAnnotationFont.toString() );
  mapGridElem.setAttribute( QStringLiteral( "annotationFontColor" ), VlmSymbolLayerUtils::encodeColor( mGridAnnotationFontColor ) );
  for ( BorderSide side : ALL_SIDES )
  {
    const QString name = sideName( side );
    mapGridElem.setAttribute( name + QStringLiteral( "AnnotationDisplay" ), annotationDisplay( side ) );
    mapGridElem.setAttribute( name + QStringLiteral( "AnnotationPosition" ), annotationPosition( side ) );
    mapGridElem.setAttribute( name + QStringLiteral( "AnnotationDirection" ), annotationDirection( side ) );
    mapGridElem.setAttribute( name + QStringLiteral( "FrameDivisions" ), frameDivisions( side ) );
  }
  if ( mCRS.isValid() )
  {
    QDomElement crsElem = doc.createElement( QStringLiteral( "crs" ) );
    mCRS.writeXml( crsElem, doc );
    mapGridElem.appendChild( crsElem );
  }
  if ( mGridLineSymbol )
  {
    QDomElement lineStyle = doc.createElement( QStringLiteral( "lineStyle" ) );
    lineStyle.appendChild( VlmSymbolLayerUtils::saveSymbol( QString(), mGridLineSymbol.get(), doc, context ) );
    mapGridElem.appendChild( lineStyle );
  }
  if ( mGridMarkerSymbol )
  {
    QDomElement markerStyle = doc.createElement( QStringLiteral( "markerStyle" ) );
    markerStyle.appendChild( VlmSymbolLayerUtils::saveSymbol( QString(), mGridMarkerSymbol.get(), doc, context ) );
    mapGridElem.appendChild( markerStyle );
  }
  const bool ok = VlmLayoutItemMapItem::writeXml( mapGridElem, doc, context );
  elem.appendChild( mapGridElem );
  return ok;
}

bool VlmLayoutItemMapGrid::readXml( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context )
{
  if ( itemElem.isNull() )
    return false;
  const bool ok = VlmLayoutItemMapItem::readXml( itemElem, doc, context );
  auto d = [&]( const char *name, double def ) {
    bool converted = false;
    const double value = itemElem.attribute( QLatin1String( name ) ).toDouble( &converted );
    return converted ? value : def;
  };
  auto i = [&]( const char *name, int def ) {
    bool converted = false;
    const int value = itemElem.attribute( QLatin1String( name ) ).toInt( &converted );
    return converted ? value : def;
  };
  mGridStyle = static_cast<GridStyle>( i( "gridStyle", Solid ) );
  mGridIntervalX = d( "intervalX", 0 );
  mGridIntervalY = d( "intervalY", 0 );
  mGridOffsetX = d( "offsetX", 0 );
  mGridOffsetY = d( "offsetY", 0 );
  mCrossLength = d( "crossLength", 3 );
  mGridUnit = static_cast<GridUnit>( i( "unit", MapUnit ) );
  mBlendMode = static_cast<QPainter::CompositionMode>( i( "blendMode", QPainter::CompositionMode_SourceOver ) );
  mGridFrameStyle = static_cast<FrameStyle>( i( "frameStyle", NoFrame ) );
  mGridFrameWidth = d( "frameWidth", 2.0 );
  mGridFramePenThickness = d( "framePenThickness", 0.3 );
  mGridFramePenColor = VlmSymbolLayerUtils::decodeColor( itemElem.attribute( QStringLiteral( "framePenColor" ), QStringLiteral( "0,0,0,255" ) ) );
  mGridFrameFillColor1 = VlmSymbolLayerUtils::decodeColor( itemElem.attribute( QStringLiteral( "frameFillColor1" ), QStringLiteral( "255,255,255,255" ) ) );
  mGridFrameFillColor2 = VlmSymbolLayerUtils::decodeColor( itemElem.attribute( QStringLiteral( "frameFillColor2" ), QStringLiteral( "0,0,0,255" ) ) );
  mGridFrameSides = FrameSideFlags( i( "frameSides", FrameLeft | FrameRight | FrameTop | FrameBottom ) );
  mShowGridAnnotation = i( "showAnnotation", 0 ) != 0;
  mGridAnnotationFormat = static_cast<AnnotationFormat>( i( "annotationFormat", Decimal ) );
  setAnnotationExpression( itemElem.attribute( QStringLiteral( "annotationExpression" ) ) );
  mAnnotationFrameDistance = d( "frameAnnotationDistance", 1.0 );
  mGridAnnotationPrecision = i( "annotationPrecision", 3 );
  if ( itemElem.hasAttribute( QStringLiteral( "annotationFont" ) ) )
    mGridAnnotationFont.fromString( itemElem.attribute( QStringLiteral( "annotationFont" ) ) );
  mGridAnnotationFontColor = VlmSymbolLayerUtils::decodeColor( itemElem.attribute( QStringLiteral( "annotationFontColor" ), QStringLiteral( "0,0,0,255" ) ) );
  for ( BorderSide side : ALL_SIDES )
  {
    const QString name = sideName( side );
    mAnnotationDisplay[side] = static_cast<DisplayMode>( itemElem.attribute( name + QStringLiteral( "AnnotationDisplay" ), QStringLiteral( "0" ) ).toInt() );
    mAnnotationPosition[side] = static_cast<AnnotationPosition>( itemElem.attribute( name + QStringLiteral( "AnnotationPosition" ), QStringLiteral( "1" ) ).toInt() );
    mAnnotationDirection[side] = static_cast<AnnotationDirection>( itemElem.attribute( name + QStringLiteral( "AnnotationDirection" ), QStringLiteral( "0" ) ).toInt() );
    mFrameDivisions[side] = static_cast<DisplayMode>( itemElem.attribute( name + QStringLiteral( "FrameDivisions" ), QStringLiteral( "0" ) ).toInt() );
  }
  const QDomElement crsElem = itemElem.firstChildElement( QStringLiteral( "crs" ) );
  if ( !crsElem.isNull() )
    mCRS.readXml( crsElem );
  else
    mCRS = VlmCoordinateReferenceSystem();
  const QDomElement lineSymbolElem = itemElem.firstChildElement( QStringLiteral( "lineStyle" ) ).firstChildElement( QStringLiteral( "symbol" ) );
  if ( !lineSymbolElem.isNull() )
  {
    std::unique_ptr<VlmSymbol> symbol( VlmSymbolLayerUtils::loadSymbol( lineSymbolElem, context ) );
    if ( VlmLineSymbol *line = dynamic_cast<VlmLineSymbol *>( symbol.get() ) )
    {
      symbol.release();
      mGridLineSymbol.reset( line );
    }
  }
  const QDomElement markerSymbolElem = itemElem.firstChildElement( QStringLiteral( "markerStyle" ) ).firstChildElement( QStringLiteral( "symbol" ) );
  if ( !markerSymbolElem.isNull() )
  {
    std::unique_ptr<VlmSymbol> symbol( VlmSymbolLayerUtils::loadSymbol( markerSymbolElem, context ) );
    if ( VlmMarkerSymbol *marker = dynamic_cast<VlmMarkerSymbol *>( symbol.get() ) )
    {
      symbol.release();
      mGridMarkerSymbol.reset( marker );
    }
  }
  return ok;
}

//
// VlmLayoutItemMapGridStack
//

VlmLayoutItemMapGridStack::VlmLayoutItemMapGridStack( VlmLayoutItemMap *map )
  : VlmLayoutItemMapItemStack( map )
{
}

void VlmLayoutItemMapGridStack::addGrid( VlmLayoutItemMapGrid *grid )
{
  addItem( grid );
}

void VlmLayoutItemMapGridStack::removeGrid( const QString &gridId )
{
  removeItem( gridId );
}

void VlmLayoutItemMapGridStack::moveGridUp( const QString &gridId )
{
  moveItemUp( gridId );
}

void VlmLayoutItemMapGridStack::moveGridDown( const QString &gridId )
{
  moveItemDown( gridId );
}

VlmLayoutItemMapGrid *VlmLayoutItemMapGridStack::grid( const QString &gridId ) const
{
  return qobject_cast<VlmLayoutItemMapGrid *>( item( gridId ) );
}

VlmLayoutItemMapGrid *VlmLayoutItemMapGridStack::grid( int index ) const
{
  return qobject_cast<VlmLayoutItemMapGrid *>( item( index ) );
}

VlmLayoutItemMapGrid &VlmLayoutItemMapGridStack::operator[]( int index )
{
  return *grid( index );
}

QList<VlmLayoutItemMapGrid *> VlmLayoutItemMapGridStack::asList() const
{
  QList<VlmLayoutItemMapGrid *> list;
  for ( VlmLayoutItemMapItem *item : liveItems() )
  {
    if ( VlmLayoutItemMapGrid *grid = qobject_cast<VlmLayoutItemMapGrid *>( item ) )
      list << grid;
  }
  return list;
}

bool VlmLayoutItemMapGridStack::readXml( const QDomElement &elem, const QDomDocument &doc, const VlmReadWriteContext &context )
{
  removeItems();
  for ( QDomElement gridElem = elem.firstChildElement( QStringLiteral( "ComposerMapGrid" ) ); !gridElem.isNull();
        gridElem = gridElem.nextSiblingElement( QStringLiteral( "ComposerMapGrid" ) ) )
  {
    VlmLayoutItemMapGrid *grid = new VlmLayoutItemMapGrid( gridElem.attribute( QStringLiteral( "name" ) ), mMap );
    grid->readXml( gridElem, doc, context );
    addItem( grid );
  }
  return true;
}

double VlmLayoutItemMapGridStack::maxGridExtension() const
{
  double top, right, bottom, left;
  calculateMaxGridExtension( top, right, bottom, left );
  return std::max( std::max( top, right ), std::max( bottom, left ) );
}

void VlmLayoutItemMapGridStack::calculateMaxGridExtension( double &top, double &right, double &bottom, double &left ) const
{
  top = right = bottom = left = 0.0;
  for ( VlmLayoutItemMapGrid *grid : asList() )
  {
    double t, r, b, l;
    grid->calculateMaxExtension( t, r, b, l );
    top = std::max( top, t );
    right = std::max( right, r );
    bottom = std::max( bottom, b );
    left = std::max( left, l );
  }
}
