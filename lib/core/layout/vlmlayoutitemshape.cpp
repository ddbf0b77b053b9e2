/*
 * Draws a rectangle, ellipse or triangle as one polygon filled with a symbol the item owns, and
 * saves and restores that state as XML. Sizes are held in layout units, the symbol's overhang in
 * millimetres, and both become pixels only while drawing. Replacing the symbol measures its
 * overhang anew, and the bounding rectangle grows the item's rectangle by that amount so strokes
 * on the edge fall inside it. Restoring from XML goes through the same symbol setter, which keeps
 * overhang and symbol in step.
 */
#include "vlmlayoutitemshape.h"
#include "vlmapplication.h"
#include "vlmfillsymbol.h"
#include "vlmlayout.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayerutils.h"

#include <QPainterPath>

VlmLayoutItemShape::VlmLayoutItemShape( VlmLayout *layout )
  : VlmLayoutItem( layout )
{
  QMap<QString, QString> properties;
  properties.insert( QStringLiteral( "color" ), QStringLiteral( "255,255,255,255" ) );
  properties.insert( QStringLiteral( "style" ), QStringLiteral( "solid" ) );
  properties.insert( QStringLiteral( "outline_style" ), QStringLiteral( "solid" ) );
  properties.insert( QStringLiteral( "outline_color" ), QStringLiteral( "0,0,0,255" ) );
  properties.insert( QStringLiteral( "outline_width" ), QStringLiteral( "0.3" ) );
  properties.insert( QStringLiteral( "joinstyle" ), QStringLiteral( "miter" ) );
  mShapeStyleSymbol.reset( VlmFillSymbol::createSimple( properties ) );
  // Half of the 0.3 outline width above, in millimetres. It is set by hand because the symbol is
  // installed without setSymbol(), so the two values must change together.
  mMaxSymbolBleed = 0.15;
  connect( this, &VlmLayoutItem::sizePositionChanged, this, [this] { updateBoundingRect(); } );
}

// Defined here because the header only forward-declares VlmFillSymbol, and unique_ptr needs the
// complete type to delete it.
VlmLayoutItemShape::~VlmLayoutItemShape() = default;

VlmLayoutItemShape *VlmLayoutItemShape::create( VlmLayout *layout )
{
  return new VlmLayoutItemShape( layout );
}

int VlmLayoutItemShape::type() const
{
  return VlmLayoutItemRegistry::LayoutShape;
}

QIcon VlmLayoutItemShape::icon() const
{
  switch ( mShape )
  {
    case Ellipse:
      return VlmApplication::getThemeIcon( QStringLiteral( "/mActionAddBasicCircle.svg" ) );
    case Triangle:
      return VlmApplication::getThemeIcon( QStringLiteral( "/mActionAddBasicTriangle.svg" ) );
    case Rectangle:
      break;
  }
  return VlmApplication::getThemeIcon( QStringLiteral( "/mActionAddBasicRectangle.svg" ) );
}

QString VlmLayoutItemShape::displayName() const
{
  // An id given to the item wins over the generic shape name.
  if ( !id().isEmpty() )
    return id();
  switch ( mShape )
  {
    case Ellipse:
      return tr( "<Ellipse>" );
    case Triangle:
      return tr( "<Triangle>" );
    case Rectangle:
      break;
  }
  return tr( "<Rectangle>" );
}

void VlmLayoutItemShape::setShapeType( VlmLayoutItemShape::Shape type )
{
  if ( type == mShape )
    return;
  mShape = type;
  update();
}

void VlmLayoutItemShape::setSymbol( VlmFillSymbol *symbol )
{
  // The clone is made before the old symbol is released, so passing the item's own symbol() works
  // too.
  mShapeStyleSymbol.reset( symbol ? symbol->clone() : nullptr );

  // Half the widest stroke of the symbol lies outside the shape.
  mMaxSymbolBleed = 0.0;
  if ( mShapeStyleSymbol )
  {
    VlmRenderContext millimetres;
    // At one pixel per millimetre the estimated bleeds come out in millimetres, the unit
    // estimatedFrameBleed() converts from.
    millimetres.setScaleFactor( 1.0 );
    for ( VlmSymbolLayer *layer : mShapeStyleSymbol->symbolLayers() )
      mMaxSymbolBleed = std::max( mMaxSymbolBleed, layer->estimateMaxBleed( millimetres ) );
  }
  updateBoundingRect();
  update();
  emit frameChanged();
}

double VlmLayoutItemShape::estimatedFrameBleed() const
{
  // Inverts the millimetres-per-unit factor: in a centimetre layout a bleed of 0.15 mm becomes
  // 0.015. Without a layout, units count as millimetres.
  const double toLayout = mLayout ? 1.0 / VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), 96.0 ) : 1.0;
  // Frame and symbol strokes overlap on the same edge, so the larger bleed is taken, not the sum.
  return std::max( VlmLayoutItem::estimatedFrameBleed(), mMaxSymbolBleed * toLayout );
}

void VlmLayoutItemShape::updateBoundingRect()
{
  const double bleed = estimatedFrameBleed();
  const QRectF bounds = rect().adjusted( -bleed, -bleed, bleed, bleed );
  if ( bounds != mCurrentRectangle )
  {
    prepareGeometryChange();
    mCurrentRectangle = bounds;
  }
}

QRectF VlmLayoutItemShape::boundingRect() const
{
  const double bleed = estimatedFrameBleed();
  return rect().adjusted( -bleed, -bleed, bleed, bleed );
}

// The radius affects rectangles only. Curves are flattened to line segments in painter units, so
// size and radius must already be scaled to pixels.
QPolygonF VlmLayoutItemShape::shapePolygon( QSizeF size, double radius ) const
{
  switch ( mShape )
  {
    case Ellipse:
    {
      QPainterPath path;
      path.addEllipse( QRectF( 0, 0, size.width(), size.height() ) );
      return path.toFillPolygon();
    }
    case Triangle:
    {
      QPolygonF triangle;
      // The first point is repeated to close the ring. A size of 100 by 50 gives (0,50), (50,0),
      // (100,50), (0,50), with the apex at the top because y grows downwards.
      triangle << QPointF( 0, size.height() ) << QPointF( size.width() / 2.0, 0 )
               << QPointF( size.width(), size.height() ) << QPointF( 0, size.height() );
      return triangle;
    }
    case Rectangle:
      break;
  }
  if ( radius > 0 )
  {
    QPainterPath path;
    // Qt limits each radius to half the side, so an oversized radius yields fully rounded ends.
    path.addRoundedRect( QRectF( 0, 0, size.width(), size.height() ), radius, radius );
    return path.toFillPolygon();
  }
  return QPolygonF( QRectF( 0, 0, size.width(), size.height() ) );
}

void VlmLayoutItemShape::draw( VlmLayoutItemRenderContext &context )
{
  VlmRenderContext &renderContext = context.renderContext();
  if ( !renderContext.painter() || !mShapeStyleSymbol )
    return;

  // Painter units are pixels: layout units to millimetres, then millimetres to pixels.
  const double dpi = renderContext.scaleFactor() * 25.4;
  // At 300 dpi the scale factor is about 11.81 pixels per millimetre, so a 10 cm wide item in a
  // centimetre layout becomes 10 x 10 x 11.81, about 1181 pixels.
  const double toPixels = renderContext.scaleFactor()
                          * ( mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi ) : 1.0 );
  VlmLayoutMeasurementConverter converter;
  converter.setDpi( dpi );
  // The radius carries its own unit, independent of the layout's, so it is converted separately; 2
  // mm at 300 dpi ends up as about 23.6 pixels.
  const VlmLayoutMeasurement radiusMm = converter.convert( mCornerRadius, VlmUnitTypes::LayoutMillimeters );
  const QSizeF size( rect().width() * toPixels, rect().height() * toPixels );
  const QPolygonF polygon = shapePolygon( size, radiusMm.length() * renderContext.scaleFactor() );

  mShapeStyleSymbol->startRender( renderContext );
  mShapeStyleSymbol->renderPolygon( polygon, nullptr, nullptr, renderContext );
  mShapeStyleSymbol->stopRender( renderContext );
}

bool VlmLayoutItemShape::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  // The enum is stored as its number (Ellipse 0, Rectangle 1, Triangle 2), so reordering Shape
  // would change the meaning of saved layouts.
  element.setAttribute( QStringLiteral( "shapeType" ), mShape );
  element.setAttribute( QStringLiteral( "cornerRadiusMeasure" ), mCornerRadius.encodeMeasurement() );
  if ( mShapeStyleSymbol )
    element.appendChild( VlmSymbolLayerUtils::saveSymbol( QString(), mShapeStyleSymbol.get(), document, context ) );
  return true;
}

bool VlmLayoutItemShape::readPropertiesFromElement( const QDomElement &element, const QDomDocument &, const VlmReadWriteContext &context )
{
  const int shape = element.attribute( QStringLiteral( "shapeType" ), QString::number( Rectangle ) ).toInt();
  // A number outside the enum, such as 7, falls back to Rectangle, as does a missing attribute.
  mShape = ( shape >= Ellipse && shape <= Triangle ) ? static_cast<Shape>( shape ) : Rectangle;
  if ( element.hasAttribute( QStringLiteral( "cornerRadiusMeasure" ) ) )
    mCornerRadius = VlmLayoutMeasurement::decodeMeasurement( element.attribute( QStringLiteral( "cornerRadiusMeasure" ) ) );
  else
    mCornerRadius = VlmLayoutMeasurement( 0.0 );

  const QDomElement symbolElement = element.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbolElement.isNull() )
  {
    std::unique_ptr<VlmSymbol> loaded( VlmSymbolLayerUtils::loadSymbol( symbolElement, context ) );
    // setSymbol() clones, so the loaded symbol can be freed at the end of this block. A symbol of
    // another kind fails the cast and leaves the current one in place.
    if ( VlmFillSymbol *fill = dynamic_cast<VlmFillSymbol *>( loaded.get() ) )
    {
      setSymbol( fill );
    }
  }
  else
  {
    // No symbol element means the item was saved without one, so the constructor's default must be
    // cleared too.
    setSymbol( nullptr );
  }
  update();
  return true;
}
