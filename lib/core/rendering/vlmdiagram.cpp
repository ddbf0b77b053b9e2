/*
 * Draws a feature's values as a pie, as numbers in a shape or as a histogram, and works out how
 * large such a diagram is. The sizing methods turn a classification value, or for histograms the
 * largest category value, into a size in the settings' units. Drawing takes no interpolation
 * settings and uses s.size as it stands, so an interpolated size has to be in the settings before
 * renderDiagram runs. Sizing and drawing share the prepared expressions in mExpressions, looked up
 * by their text.
 */
#include "vlmdiagram.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfeature.h"
#include "vlmrendercontext.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>

VlmExpressionContext vlmDiagramFeatureContext( const VlmRenderContext &c, const VlmFeature &feature )
{
  // the render context's scopes, and one of the feature's own on top
  VlmExpressionContext context = c.expressionContext();
  // The scope is put on top before the feature and its fields are set, so that they land on it and
  // not on a scope of the render context.
  context.appendScope( new VlmExpressionContextScope( QStringLiteral( "Diagram" ) ) );
  context.setFeature( feature );
  context.setFields( feature.fields() );
  return context;
}

// The cache holds owning pointers that clearCache deletes, so copying it would leave two diagrams
// deleting the same expressions.
VlmDiagram::VlmDiagram( const VlmDiagram & )
  : VlmDeletionNotice()
{
  // prepared expressions belong to one diagram: the copy prepares its own
}

void VlmDiagram::clearCache()
{
  // The expressions go first, since clear() drops just the pointers. Pointers that getExpression
  // returned earlier dangle after this.
  qDeleteAll( mExpressions );
  mExpressions.clear();
}

// Prepares an expression on its first use and returns the cached one afterwards. The cache owns
// the result, so callers must not delete it. The key is the text alone: on a later call with the
// same text the context plays no part here.
VlmExpression *VlmDiagram::getExpression( const QString &expression, const VlmExpressionContext &context )
{
  auto it = mExpressions.constFind( expression );
  if ( it != mExpressions.constEnd() )
    return it.value();
  VlmExpression *e = new VlmExpression( expression );
  e->prepare( &context );
  mExpressions.insert( expression, e );
  return e;
}

void VlmDiagram::setPenWidth( QPen &pen, const VlmDiagramSettings &s, const VlmRenderContext &c )
{
  // QPen measures in painter coordinates, hence the conversion. In Qt a width of 0 gives a
  // cosmetic pen, one pixel wide at any scale.
  pen.setWidthF( c.convertToPainterUnits( s.penWidth, s.lineSizeUnit, s.lineSizeScale ) );
}

// Converts with the size unit and scale, whereas the overload for a single length uses the line
// unit and scale.
QSizeF VlmDiagram::sizePainterUnits( QSizeF size, const VlmDiagramSettings &s, const VlmRenderContext &c )
{
  return QSizeF( c.convertToPainterUnits( size.width(), s.sizeType, s.sizeScale ),
                 c.convertToPainterUnits( size.height(), s.sizeType, s.sizeScale ) );
}

double VlmDiagram::sizePainterUnits( double l, const VlmDiagramSettings &s, const VlmRenderContext &c )
{
  // lengths (bar widths, distances) are given in the settings' line unit
  return c.convertToPainterUnits( l, s.lineSizeUnit, s.lineSizeScale );
}

QFont VlmDiagram::scaledFont( const VlmDiagramSettings &s, const VlmRenderContext &c )
{
  QFont f = s.font;
  // the font's point size is a print size: points are 1/72 inch
  const double pointSize = f.pointSizeF() > 0 ? f.pointSizeF() : 10.0;
  // 25.4 / 72 turns points into millimetres: 10 pt is about 3.53 mm, or 35 pixels at 10 painter
  // units per millimetre. A font set in pixels reports a point size of -1 and so counts as 10 pt.
  const double pixels = c.convertToPainterUnits( pointSize * 25.4 / 72.0, VlmUnitTypes::RenderMillimeters );
  // The upper bound applies before rounding, so the cast to int cannot overflow; the lower bound
  // is there because Qt rejects pixel sizes of 0 or less.
  f.setPixelSize( std::max( 1, static_cast<int>( std::lround( std::min( pixels, 10000.0 ) ) ) ) );
  return f;
}

QSizeF VlmDiagram::sizeForValue( double value, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) const
{
  // clamp to the interpolation range, then interpolate linearly (by area when asked)
  const double lo = std::min( is.lowerValue, is.upperValue );
  // The range may run backwards, and std::clamp is undefined when its low bound exceeds its high
  // one, so the bounds are sorted first.
  const double hi = std::max( is.lowerValue, is.upperValue );
  value = std::clamp( value, lo, hi );
  // The unsorted values keep the direction: from 100 down to 0, a value of 25 gives t = 0.75,
  // nearer the upper size. An empty range would divide by zero and takes the upper size instead.
  double t = std::fabs( is.upperValue - is.lowerValue ) < 1e-12 ? 1.0 : ( value - is.lowerValue ) / ( is.upperValue - is.lowerValue );
  QSizeF size;
  if ( s.scaleByArea )
  {
    // Interpolates the area and scales the upper size to match, so the result has the upper size's
    // proportions. From 0 x 0 to 20 x 10 with t = 0.25, the area is 50 of 200, k is 0.5 and the
    // size 10 x 5.
    const double a0 = is.lowerSize.width() * is.lowerSize.height();
    const double a1 = is.upperSize.width() * is.upperSize.height();
    const double area = a0 + t * ( a1 - a0 );
    // Keeps the division below defined when the upper size has no area.
    const double a1safe = a1 > 0 ? a1 : 1.0;
    const double k = std::sqrt( std::max( 0.0, area ) / a1safe );
    size = QSizeF( is.upperSize.width() * k, is.upperSize.height() * k );
  }
  else
  {
    // Width and height move independently here: the same 0 x 0 to 20 x 10 with t = 0.25 gives 5 x
    // 2.5.
    size = QSizeF( is.lowerSize.width() + t * ( is.upperSize.width() - is.lowerSize.width() ),
                   is.lowerSize.height() + t * ( is.upperSize.height() - is.lowerSize.height() ) );
  }
  // The minimum is tested against the width, and the height grows by the same factor: 4 x 2 with a
  // minimum of 8 becomes 8 x 4. A zero width has no factor to apply, so the result is a square of
  // the minimum size.
  if ( s.minimumSize > 0 && size.width() < s.minimumSize )
  {
    const double k = size.width() > 0 ? s.minimumSize / size.width() : 0.0;
    size = k > 0 ? QSizeF( s.minimumSize, size.height() * k ) : QSizeF( s.minimumSize, s.minimumSize );
  }
  return size;
}

QList<double> VlmDiagram::categoryValues( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramSettings &s )
{
  VlmExpressionContext context = vlmDiagramFeatureContext( c, feature );
  QList<double> values;
  for ( const QString &attribute : s.categoryAttributes )
  {
    VlmExpression *e = getExpression( attribute, context );
    bool ok = false;
    const double v = e->evaluate( &context ).toDouble( &ok );
    // Text, nulls that do not convert, NaN and infinity become 0 rather than being dropped, so
    // index i still matches the category and its colour.
    values << ( ok && std::isfinite( v ) ? v : 0.0 );
  }
  return values;
}

double VlmDiagram::classificationValue( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramInterpolationSettings &is )
{
  // The feature context is built just for the expression case; a plain field is read straight from
  // the feature. Both ways end in 0 for a value that is not a finite number.
  if ( is.classificationAttributeIsExpression )
  {
    VlmExpressionContext context = vlmDiagramFeatureContext( c, feature );
    bool ok = false;
    const double v = getExpression( is.classificationAttributeExpression, context )->evaluate( &context ).toDouble( &ok );
    return ok && std::isfinite( v ) ? v : 0.0;
  }
  bool ok = false;
  const double v = feature.attribute( is.classificationField ).toDouble( &ok );
  return ok && std::isfinite( v ) ? v : 0.0;
}

namespace
{
  QColor withOpacity( QColor color, double opacity )
  {
    // Opacity multiplies the colour's own alpha: 0.5 with an opacity of 0.5 gives 0.25. An invalid
    // colour passes through unchanged.
    if ( color.isValid() )
      color.setAlphaF( std::clamp( color.alphaF() * opacity, 0.0, 1.0 ) );
    return color;
  }

  //! A pen from the settings; no pen for an invalid colour.
  QPen settingsPen( VlmDiagram *d, const VlmDiagramSettings &s, const VlmRenderContext &c )
  {
    if ( !s.penColor.isValid() )
      return QPen( Qt::NoPen );
    QPen pen( withOpacity( s.penColor, s.opacity ) );
    d->setPenWidth( pen, s, c );
    return pen;
  }

  //! The rectangle of a diagram of the settings' size whose lower left corner is at position,
  //! in painter units (bounded, so that a huge size cannot overflow the painter).
  QRectF diagramRect( VlmDiagram *d, QPointF position, const VlmDiagramSettings &s, const VlmRenderContext &c )
  {
    const QSizeF size = d->sizePainterUnits( s.size, s, c );
    // Each side is capped on its own, so proportions change once one passes the cap. Painter y
    // grows downwards, which is why the top edge is position.y() - h.
    const double w = std::min( size.width(), 100000.0 );
    const double h = std::min( size.height(), 100000.0 );
    return QRectF( position.x(), position.y() - h, w, h );
  }

  //! The legend size of a diagram drawn in a square or circle: its larger side.
  double largerSide( const QSizeF &size )
  {
    return std::max( size.width(), size.height() );
  }
}

// pie

QSizeF VlmPieDiagram::diagramSize( const VlmAttributes &, const VlmRenderContext &, const VlmDiagramSettings &s )
{
  return s.size;
}

QSizeF VlmPieDiagram::diagramSize( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is )
{
  return sizeForValue( classificationValue( feature, c, is ), s, is );
}

// Goes through the same sizeForValue as the feature overload of diagramSize, so legend and map
// agree on the size for a value.
double VlmPieDiagram::legendSize( double value, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) const
{
  return largerSide( sizeForValue( value, s, is ) );
}

void VlmPieDiagram::renderDiagram( const VlmFeature &feature, VlmRenderContext &c, const VlmDiagramSettings &s, QPointF position )
{
  QPainter *p = c.painter();
  // isValid() rejects negative sides but lets zero through. Leaving before save() means there is
  // nothing to restore.
  if ( !p || !s.size.isValid() )
    return;
  const QList<double> values = categoryValues( feature, c, s );
  double total = 0.0;
  for ( double v : values )
    total += std::max( 0.0, v );
  const QRectF rect = diagramRect( this, position, s, c );
  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  p->setPen( settingsPen( this, s, c ) );
  // Also keeps the division by total in the slice loop from meeting zero. This early return needs
  // its own restore() to balance save().
  if ( total <= 0.0 )
  {
    // nothing to share out: the outline only
    p->setBrush( Qt::NoBrush );
    p->drawEllipse( rect );
    p->restore();
    return;
  }
  // slices run clockwise from the rotation offset, which is measured clockwise from east
  double start = s.rotationOffset;
  for ( int i = 0; i < values.size(); ++i )
  {
    const double v = std::max( 0.0, values.at( i ) );
    if ( v <= 0.0 )
      continue;
    // Values 1 and 3 give 90 and 270 degrees. drawPie counts sixteenths of a degree, positive
    // anticlockwise, so the angles are multiplied by 16 and negated to run clockwise: the spans
    // become -1440 and -4320.
    const double span = 360.0 * v / total;
    // The colour follows the category index, so skipped zero or negative values do not shift the
    // colours of later slices.
    p->setBrush( withOpacity( s.categoryColors.value( i, Qt::black ), s.opacity ) );
    // A sole positive value fills the whole circle; drawPie would add a radius line to it.
    if ( span >= 360.0 - 1e-9 )
      p->drawEllipse( rect );
    else
      p->drawPie( rect, static_cast<int>( std::lround( -start * 16 ) ), static_cast<int>( std::lround( -span * 16 ) ) );
    // The running angle stays unrounded, so rounding to sixteenths does not add up from slice to
    // slice.
    start += span;
  }
  p->restore();
}

// text

QSizeF VlmTextDiagram::diagramSize( const VlmAttributes &, const VlmRenderContext &, const VlmDiagramSettings &s )
{
  return s.size;
}

QSizeF VlmTextDiagram::diagramSize( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is )
{
  return sizeForValue( classificationValue( feature, c, is ), s, is );
}

double VlmTextDiagram::legendSize( double value, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) const
{
  return largerSide( sizeForValue( value, s, is ) );
}

void VlmTextDiagram::renderDiagram( const VlmFeature &feature, VlmRenderContext &c, const VlmDiagramSettings &s, QPointF position )
{
  QPainter *p = c.painter();
  if ( !p || !s.size.isValid() )
    return;
  const QList<double> values = categoryValues( feature, c, s );
  const QRectF rect = diagramRect( this, position, s, c );
  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  p->setPen( settingsPen( this, s, c ) );
  p->setBrush( s.backgroundColor.isValid() ? QBrush( withOpacity( s.backgroundColor, s.opacity ) ) : QBrush( Qt::NoBrush ) );
  // Each shape below may narrow this to a part that lies inside its outline; the rectangle uses it
  // whole.
  QRectF textArea = rect;
  switch ( mShape )
  {
    case Circle:
      // Dividing the sides by the square root of 2 puts the corners of the text area on the
      // outline: a circle 100 wide leaves about 70.7 for the text.
      p->drawEllipse( rect );
      // the square inside the circle
      textArea = QRectF( rect.center().x() - rect.width() / 2.0 / M_SQRT2, rect.center().y() - rect.height() / 2.0 / M_SQRT2, rect.width() / M_SQRT2, rect.height() / M_SQRT2 );
      break;
    case Rectangle:
      p->drawRect( rect );
      break;
    case Triangle:
    {
      QPolygonF triangle;
      triangle << QPointF( rect.left(), rect.bottom() ) << QPointF( rect.right(), rect.bottom() ) << QPointF( rect.center().x(), rect.top() );
      p->drawPolygon( triangle );
      // Halfway down, the triangle is half as wide as its base, so this box touches both slanted
      // sides: for 100 x 80 it spans 25 to 75 across and 40 to 80 down.
      textArea = QRectF( rect.left() + rect.width() / 4.0, rect.top() + rect.height() / 2.0, rect.width() / 2.0, rect.height() / 2.0 );
      break;
    }
  }
  const int n = values.size();
  if ( n > 0 )
  {
    p->setFont( scaledFont( s, c ) );
    // The cells share the text area equally: three values in a vertical area 90 high get 30 each.
    for ( int i = 0; i < n; ++i )
    {
      // vertical: the values one above the other; horizontal: side by side
      const QRectF cell = mOrientation == Vertical
                          ? QRectF( textArea.left(), textArea.top() + i * textArea.height() / n, textArea.width(), textArea.height() / n )
                          : QRectF( textArea.left() + i * textArea.width() / n, textArea.top(), textArea.width() / n, textArea.height() );
      // Text is drawn with the pen, so this replaces the outline pen; the shape must already be
      // drawn by now.
      p->setPen( withOpacity( s.categoryColors.value( i, Qt::black ), s.opacity ) );
      // Six significant digits: 1234567 shows as 1.23457e+06.
      p->drawText( cell, Qt::AlignCenter, QString::number( values.at( i ), 'g', 6 ) );
    }
  }
  p->restore();
}

// histogram

QSizeF VlmHistogramDiagram::diagramSize( const VlmAttributes &, const VlmRenderContext &, const VlmDiagramSettings &s )
{
  const int n = s.categoryAttributes.size();
  const bool horizontal = s.diagramOrientation == VlmDiagramSettings::Left || s.diagramOrientation == VlmDiagramSettings::Right;
  // bars are barWidth wide, in the size unit
  const double across = n * s.barWidth;
  // The bar length comes from the height setting in every orientation and becomes the width when
  // bars lie sideways. Three bars 5 wide with a height of 20 give 15 x 20 upright and 20 x 15
  // sideways.
  const double along = s.size.height();
  return horizontal ? QSizeF( along, across ) : QSizeF( across, along );
}

QSizeF VlmHistogramDiagram::diagramSize( const VlmFeature &feature, const VlmRenderContext &c, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is )
{
  const QList<double> values = categoryValues( feature, c, s );
  // Starting from zero makes an all-negative or empty list count as 0.
  double maxValue = 0.0;
  for ( double v : values )
    maxValue = std::max( maxValue, v );
  VlmDiagramSettings linear = s;
  // Bars show their value by length, so area scaling is switched off, on a copy that leaves the
  // caller's settings alone.
  linear.scaleByArea = false;
  const double along = sizeForValue( maxValue, linear, is ).height();
  const double across = values.size() * s.barWidth;
  const bool horizontal = s.diagramOrientation == VlmDiagramSettings::Left || s.diagramOrientation == VlmDiagramSettings::Right;
  return horizontal ? QSizeF( along, across ) : QSizeF( across, along );
}

double VlmHistogramDiagram::legendSize( double value, const VlmDiagramSettings &s, const VlmDiagramInterpolationSettings &is ) const
{
  VlmDiagramSettings linear = s;
  linear.scaleByArea = false;
  // The length of a bar for this value, not the larger side as for the pie and text diagrams.
  return sizeForValue( value, linear, is ).height();
}

void VlmHistogramDiagram::renderDiagram( const VlmFeature &feature, VlmRenderContext &c, const VlmDiagramSettings &s, QPointF position )
{
  QPainter *p = c.painter();
  if ( !p || !s.size.isValid() )
    return;
  const QList<double> values = categoryValues( feature, c, s );
  double maxValue = 0.0;
  for ( double v : values )
    maxValue = std::max( maxValue, v );
  // Without a positive value there is no bar to draw, and the scaling below would divide by zero.
  if ( values.isEmpty() || maxValue <= 0.0 )
    return;
  const bool horizontal = s.diagramOrientation == VlmDiagramSettings::Left || s.diagramOrientation == VlmDiagramSettings::Right;
  // the tallest bar is the diagram's length along the bars
  const QSizeF size = sizePainterUnits( s.size, s, c );
  // Takes the side that diagramSize fills with the bar length: the width for sideways bars, the
  // height otherwise.
  const double length = std::min( horizontal ? size.width() : size.height(), 100000.0 );
  // Uses the size unit, as diagramSize does when it combines bar widths with the height, so the
  // drawn bars add up to the reported size.
  const double bar = std::min( c.convertToPainterUnits( s.barWidth, s.sizeType, s.sizeScale ), 100000.0 );
  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );
  p->setPen( settingsPen( this, s, c ) );
  const double x0 = position.x();
  const double y0 = position.y();
  for ( int i = 0; i < values.size(); ++i )
  {
    // Scaled to the largest value: with a length of 40, the values 2, -1 and 4 give 20, 0 and 40.
    // A negative value keeps its slot as an empty bar.
    const double l = length * std::max( 0.0, values.at( i ) ) / maxValue;
    QRectF r;
    switch ( s.diagramOrientation )
    {
      case VlmDiagramSettings::Up:
        r = QRectF( x0 + i * bar, y0 - l, bar, l );
        break;
      // Bars hang from the top edge, which lies one full length above the position.
      case VlmDiagramSettings::Down:
        r = QRectF( x0 + i * bar, y0 - length, bar, l );
        break;
      // Bars stack upwards from the position, the first category lowest.
      case VlmDiagramSettings::Right:
        r = QRectF( x0, y0 - ( i + 1 ) * bar, l, bar );
        break;
      // Bars start at the right edge, x0 + length, and grow leftwards, so a shorter bar begins
      // further right.
      case VlmDiagramSettings::Left:
        r = QRectF( x0 + length - l, y0 - ( i + 1 ) * bar, l, bar );
        break;
    }
    p->setBrush( withOpacity( s.categoryColors.value( i, Qt::black ), s.opacity ) );
    p->drawRect( r );
  }
  p->restore();
}
