/*
 * Turns a feature into a drawn diagram: a renderer picks the settings and size for the feature and
 * passes them to the VlmDiagram it owns. The base class holds the shared path, in which
 * renderDiagram asks the virtual diagramSettings for a copy, checks visibility, applies
 * data-defined overrides and then draws. The single category renderer gives the same settings for
 * each feature, while the interpolated one replaces the size with one worked out from the feature.
 * Loading starts in create, which picks the subclass by tag name; its readXml ends in _readXml,
 * which builds the diagram. Until a diagram is set, nothing is drawn and sizes are invalid.
 */
#include "vlmdiagramrenderer.h"
#include "vlmdatadefinedsizelegend.h"
#include "vlmdatadefinedsizelegendnode.h"
#include "vlmdiagram.h"
#include "vlmdiagramlayersettings.h"
#include "vlmexpression.h"
#include "vlmfeature.h"
#include "vlmmarkersymbol.h"
#include "vlmrendercontext.h"
#include "vlmsizescaletransformer.h"
#include "vlmsymbollegendnode.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

VlmDiagramRenderer::~VlmDiagramRenderer()
{
  // out of line: the diagram's type is complete here, so its destructor runs
  delete mDiagram;
}

// The diagram is cloned, so both renderers can delete their own. VlmDeletionNotice is
// default-constructed instead of copied, so the base's state in the other renderer is not carried
// over.
VlmDiagramRenderer::VlmDiagramRenderer( const VlmDiagramRenderer &other )
  : VlmDeletionNotice()
  , mDiagram( other.mDiagram ? other.mDiagram->clone() : nullptr )
  , mShowAttributeLegend( other.mShowAttributeLegend )
{
}

VlmDiagramRenderer &VlmDiagramRenderer::operator=( const VlmDiagramRenderer &other )
{
  if ( this != &other )
  {
    // Cloning comes first so that a throwing clone leaves this renderer with its old diagram
    // intact.
    VlmDiagram *d = other.mDiagram ? other.mDiagram->clone() : nullptr;
    delete mDiagram;
    mDiagram = d;
    mShowAttributeLegend = other.mShowAttributeLegend;
  }
  return *this;
}

// Takes ownership of the diagram and deletes the previous one. Null is accepted and leaves the
// renderer without a diagram.
void VlmDiagramRenderer::setDiagram( VlmDiagram *d )
{
  // Setting the same diagram again must not reach the delete below, which would leave mDiagram
  // dangling.
  if ( d == mDiagram )
    return;
  delete mDiagram;
  mDiagram = d;
}

// The settings are fetched for their unit and scale, the size comes from the subclass's
// diagramSize, and each side is converted by itself. An invalid QSizeF, with a negative side,
// means that no size could be found.
QSizeF VlmDiagramRenderer::sizeMapUnits( const VlmFeature &feature, const VlmRenderContext &c ) const
{
  VlmDiagramSettings s;
  if ( !diagramSettings( feature, c, s ) )
    return QSizeF();
  QSizeF size = diagramSize( feature, c );
  if ( !size.isValid() )
    return QSizeF();
  return QSizeF( c.convertToMapUnits( size.width(), s.sizeType, s.sizeScale ), c.convertToMapUnits( size.height(), s.sizeType, s.sizeScale ) );
}

// Unlike sizeMapUnits, this takes the size to be in millimetres whatever unit the settings use. An
// invalid size is left as it is, so callers can still recognise it.
void VlmDiagramRenderer::convertSizeToMapUnits( QSizeF &size, const VlmRenderContext &context ) const
{
  if ( !size.isValid() )
    return;
  size = QSizeF( context.convertToMapUnits( size.width(), VlmUnitTypes::RenderMillimeters ),
                 context.convertToMapUnits( size.height(), VlmUnitTypes::RenderMillimeters ) );
}

// Returns the horizontal resolution, or -1 when there is no painter or the painter has no device.
int VlmDiagramRenderer::dpiPaintDevice( const QPainter *painter )
{
  if ( !painter )
    return -1;
  const QPaintDevice *device = painter->device();
  return device ? device->logicalDpiX() : -1;
}

QSet<QString> VlmDiagramRenderer::referencedFields( const VlmExpressionContext & ) const
{
  QSet<QString> fields;
  if ( !mDiagram )
    return fields;
  // Category attributes are expressions, so one attribute can add several fields. One that does
  // not parse adds none and does not stop the others.
  for ( const QString &attribute : diagramAttributes() )
  {
    const VlmExpression e( attribute );
    if ( !e.hasParserError() )
      fields.unite( e.referencedColumns() );
  }
  return fields;
}

void VlmDiagramRenderer::renderDiagram( const VlmFeature &feature, VlmRenderContext &c, QPointF pos, const VlmPropertyCollection &properties ) const
{
  if ( !mDiagram || !c.painter() )
    return;
  // This is a local copy for one feature. The overrides below change only this copy, so one
  // feature's colours never leak into the next or into the stored settings.
  VlmDiagramSettings s;
  if ( !diagramSettings( feature, c, s ) || !s.enabled )
    return;
  if ( s.scaleBasedVisibility )
  {
    // a scale is a denominator: the minimum scale is the most zoomed out one; 0 leaves a side open
    const double scale = c.rendererScale();
    // With a minimum scale of 100000 and a maximum of 1000, a scale of 250000 or 500 skips the
    // diagram and 5000 draws it. A scale equal to a limit is still drawn.
    if ( ( s.minimumScale > 0 && scale > s.minimumScale ) || ( s.maximumScale > 0 && scale < s.maximumScale ) )
      return;
  }
  // The feature context is built only when some property is active, which spares that work for
  // plain layers. Each call passes the current setting as its default value. These overrides come
  // after the enabled and scale checks, so they cannot affect either.
  if ( properties.hasActiveProperties() )
  {
    const VlmExpressionContext context = vlmDiagramFeatureContext( c, feature );
    s.backgroundColor = properties.valueAsColor( VlmDiagramLayerSettings::BackgroundColor, context, s.backgroundColor );
    s.penColor = properties.valueAsColor( VlmDiagramLayerSettings::StrokeColor, context, s.penColor );
    s.penWidth = properties.valueAsDouble( VlmDiagramLayerSettings::StrokeWidth, context, s.penWidth );
    s.rotationOffset = properties.valueAsDouble( VlmDiagramLayerSettings::StartAngle, context, s.rotationOffset );
  }
  mDiagram->renderDiagram( feature, c, s, pos );
}

// The base has no legend of its own; the subclasses override this.
QList<VlmLayerTreeModelLegendNode *> VlmDiagramRenderer::legendItems( VlmLayerTreeLayer * ) const
{
  return QList<VlmLayerTreeModelLegendNode *>();
}

// Shared tail of the subclasses' readXml. The type names compared here are the ones diagramName()
// returns and _writeXml stores, so a new diagram type needs a branch here with the same name.
void VlmDiagramRenderer::_readXml( const QDomElement &elem, const VlmReadWriteContext & )
{
  const QString type = elem.attribute( QStringLiteral( "diagramType" ) );
  VlmDiagram *d = nullptr;
  if ( type == QLatin1String( "Pie" ) )
    d = new VlmPieDiagram();
  else if ( type == QLatin1String( "Text" ) )
  {
    VlmTextDiagram *t = new VlmTextDiagram();
    // Clamping keeps the cast within the Shape values 0 to 2: a stored 7 becomes Triangle and -3
    // becomes Circle.
    t->setShape( static_cast<VlmTextDiagram::Shape>( std::clamp( elem.attribute( QStringLiteral( "textShape" ), QStringLiteral( "0" ) ).toInt(), 0, 2 ) ) );
    // Only 0 gives Horizontal; a missing attribute or another number gives Vertical.
    t->setOrientation( elem.attribute( QStringLiteral( "textOrientation" ), QStringLiteral( "1" ) ).toInt() == 0 ? VlmTextDiagram::Horizontal : VlmTextDiagram::Vertical );
    d = t;
  }
  else if ( type == QLatin1String( "Histogram" ) )
    d = new VlmHistogramDiagram();
  // An unknown or missing type gets here with null, which removes a diagram left from before
  // instead of keeping one that does not match the element.
  setDiagram( d );
  mShowAttributeLegend = elem.attribute( QStringLiteral( "attributeLegend" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
}

void VlmDiagramRenderer::_writeXml( QDomElement &rendererElem, QDomDocument &, const VlmReadWriteContext & ) const
{
  if ( mDiagram )
  {
    rendererElem.setAttribute( QStringLiteral( "diagramType" ), mDiagram->diagramName() );
    // Only the text diagram has state of its own to store, hence the cast. Without a diagram no
    // type is written, and reading that element gives a renderer without a diagram again.
    if ( const VlmTextDiagram *t = dynamic_cast<const VlmTextDiagram *>( mDiagram ) )
    {
      rendererElem.setAttribute( QStringLiteral( "textShape" ), static_cast<int>( t->shape() ) );
      rendererElem.setAttribute( QStringLiteral( "textOrientation" ), static_cast<int>( t->orientation() ) );
    }
  }
  rendererElem.setAttribute( QStringLiteral( "attributeLegend" ), mShowAttributeLegend ? 1 : 0 );
}

// Returns a new renderer that the caller must delete, or null for an unknown tag. The tag names
// must match the elements that the subclasses' writeXml creates.
VlmDiagramRenderer *VlmDiagramRenderer::create( const QDomElement &elem, const VlmReadWriteContext &context )
{
  VlmDiagramRenderer *r = nullptr;
  if ( elem.tagName() == QLatin1String( "SingleCategoryDiagramRenderer" ) )
    r = new VlmSingleCategoryDiagramRenderer();
  else if ( elem.tagName() == QLatin1String( "LinearlyInterpolatedDiagramRenderer" ) )
    r = new VlmLinearlyInterpolatedDiagramRenderer();
  if ( r )
    r->readXml( elem, context );
  return r;
}

// single category

QList<VlmDiagramSettings> VlmSingleCategoryDiagramRenderer::diagramSettings() const
{
  return QList<VlmDiagramSettings>() << mSettings;
}

// The feature plays no part, so this always succeeds with the stored settings.
bool VlmSingleCategoryDiagramRenderer::diagramSettings( const VlmFeature &, const VlmRenderContext &, VlmDiagramSettings &s ) const
{
  s = mSettings;
  return true;
}

QSizeF VlmSingleCategoryDiagramRenderer::diagramSize( const VlmFeature &feature, const VlmRenderContext &c ) const
{
  if ( !mDiagram )
    return QSizeF();
  // Uses the overload without interpolation settings, which takes the feature's attribute values
  // only.
  return mDiagram->diagramSize( feature.attributes(), c, mSettings );
}

void VlmSingleCategoryDiagramRenderer::readXml( const QDomElement &elem, const VlmReadWriteContext &context )
{
  // If the category element is missing, mSettings keeps its present values; the diagram and the
  // legend flag are read in either case.
  const QDomElement category = elem.firstChildElement( QStringLiteral( "DiagramCategory" ) );
  if ( !category.isNull() )
    mSettings.readXml( category );
  _readXml( elem, context );
}

void VlmSingleCategoryDiagramRenderer::writeXml( QDomElement &layerElem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "SingleCategoryDiagramRenderer" ) );
  mSettings.writeXml( e, doc );
  _writeXml( e, doc, context );
  layerElem.appendChild( e );
}

QList<VlmLayerTreeModelLegendNode *> VlmSingleCategoryDiagramRenderer::legendItems( VlmLayerTreeLayer *nodeLayer ) const
{
  if ( !mShowAttributeLegend )
    return QList<VlmLayerTreeModelLegendNode *>();
  return mSettings.legendItems( nodeLayer );
}

// linearly interpolated

VlmLinearlyInterpolatedDiagramRenderer::VlmLinearlyInterpolatedDiagramRenderer() = default;

// The size legend is copied into a new object because each renderer owns its own; the base
// constructor does the same for the diagram.
VlmLinearlyInterpolatedDiagramRenderer::VlmLinearlyInterpolatedDiagramRenderer( const VlmLinearlyInterpolatedDiagramRenderer &other )
  : VlmDiagramRenderer( other )
  , mSettings( other.mSettings )
  , mInterpolationSettings( other.mInterpolationSettings )
  , mDataDefinedSizeLegend( other.mDataDefinedSizeLegend ? new VlmDataDefinedSizeLegend( *other.mDataDefinedSizeLegend ) : nullptr )
{
}

// Defaulted here, where the header of VlmDataDefinedSizeLegend is included, because deleting the
// owned legend needs its complete type.
VlmLinearlyInterpolatedDiagramRenderer::~VlmLinearlyInterpolatedDiagramRenderer() = default;

// Takes ownership of the legend; null removes it. The check keeps the object alive when the
// pointer already held is passed in again.
void VlmLinearlyInterpolatedDiagramRenderer::setDataDefinedSizeLegend( VlmDataDefinedSizeLegend *settings )
{
  if ( settings != mDataDefinedSizeLegend.get() )
    mDataDefinedSizeLegend.reset( settings );
}

VlmDataDefinedSizeLegend *VlmLinearlyInterpolatedDiagramRenderer::dataDefinedSizeLegend() const
{
  return mDataDefinedSizeLegend.get();
}

QList<QString> VlmLinearlyInterpolatedDiagramRenderer::diagramAttributes() const
{
  return mSettings.categoryAttributes;
}

// Adds the field or expression that drives the size to the category fields from the base. The two
// sources exclude each other: in expression mode classificationField is ignored, even if it is
// set. The size fields are added even without a diagram, when the base returns an empty set.
QSet<QString> VlmLinearlyInterpolatedDiagramRenderer::referencedFields( const VlmExpressionContext &context ) const
{
  QSet<QString> fields = VlmDiagramRenderer::referencedFields( context );
  if ( mInterpolationSettings.classificationAttributeIsExpression )
  {
    const VlmExpression e( mInterpolationSettings.classificationAttributeExpression );
    if ( !e.hasParserError() )
      fields.unite( e.referencedColumns() );
  }
  else if ( !mInterpolationSettings.classificationField.isEmpty() )
    fields.insert( mInterpolationSettings.classificationField );
  return fields;
}

QList<VlmDiagramSettings> VlmLinearlyInterpolatedDiagramRenderer::diagramSettings() const
{
  return QList<VlmDiagramSettings>() << mSettings;
}

bool VlmLinearlyInterpolatedDiagramRenderer::diagramSettings( const VlmFeature &feature, const VlmRenderContext &c, VlmDiagramSettings &s ) const
{
  s = mSettings;
  // The interpolated size replaces the fixed one, so renderDiagram hands the diagram settings
  // already sized for this feature. Without a diagram the size is invalid while the result is
  // still true, which is why sizeMapUnits also checks the size.
  s.size = diagramSize( feature, c );
  return true;
}

QSizeF VlmLinearlyInterpolatedDiagramRenderer::diagramSize( const VlmFeature &feature, const VlmRenderContext &c ) const
{
  if ( !mDiagram )
    return QSizeF();
  return mDiagram->diagramSize( feature, c, mSettings, mInterpolationSettings );
}

void VlmLinearlyInterpolatedDiagramRenderer::readXml( const QDomElement &elem, const VlmReadWriteContext &context )
{
  mInterpolationSettings.lowerValue = elem.attribute( QStringLiteral( "lowerValue" ), QStringLiteral( "0" ) ).toDouble();
  mInterpolationSettings.upperValue = elem.attribute( QStringLiteral( "upperValue" ), QStringLiteral( "0" ) ).toDouble();
  // A missing width or height becomes -1, which makes the size invalid, as a default-constructed
  // QSizeF is.
  mInterpolationSettings.lowerSize = QSizeF( elem.attribute( QStringLiteral( "lowerWidth" ), QStringLiteral( "-1" ) ).toDouble(),
                                             elem.attribute( QStringLiteral( "lowerHeight" ), QStringLiteral( "-1" ) ).toDouble() );
  mInterpolationSettings.upperSize = QSizeF( elem.attribute( QStringLiteral( "upperWidth" ), QStringLiteral( "-1" ) ).toDouble(),
                                             elem.attribute( QStringLiteral( "upperHeight" ), QStringLiteral( "-1" ) ).toDouble() );
  // The attribute's presence alone selects expression mode, even if its text is empty. writeXml
  // relies on this and leaves the attribute out in field mode.
  mInterpolationSettings.classificationAttributeIsExpression = elem.hasAttribute( QStringLiteral( "classificationAttributeExpression" ) );
  mInterpolationSettings.classificationAttributeExpression = elem.attribute( QStringLiteral( "classificationAttributeExpression" ) );
  mInterpolationSettings.classificationField = elem.attribute( QStringLiteral( "classificationField" ) );
  // The owned pointer takes over the loaded legend and deletes the one held before.
  mDataDefinedSizeLegend.reset( vlmLoadDataDefinedSizeLegend( elem, context ) );
  const QDomElement category = elem.firstChildElement( QStringLiteral( "DiagramCategory" ) );
  if ( !category.isNull() )
    mSettings.readXml( category );
  _readXml( elem, context );
}

void VlmLinearlyInterpolatedDiagramRenderer::writeXml( QDomElement &layerElem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "LinearlyInterpolatedDiagramRenderer" ) );
  // Seventeen significant digits keep a finite double exact: 0.1 is written as 0.10000000000000001
  // and reads back as the same value.
  e.setAttribute( QStringLiteral( "lowerValue" ), QString::number( mInterpolationSettings.lowerValue, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "upperValue" ), QString::number( mInterpolationSettings.upperValue, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "lowerWidth" ), QString::number( mInterpolationSettings.lowerSize.width(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "lowerHeight" ), QString::number( mInterpolationSettings.lowerSize.height(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "upperWidth" ), QString::number( mInterpolationSettings.upperSize.width(), 'g', 17 ) );
  e.setAttribute( QStringLiteral( "upperHeight" ), QString::number( mInterpolationSettings.upperSize.height(), 'g', 17 ) );
  // Must stay conditional: written in field mode, it would make readXml switch to expression mode.
  if ( mInterpolationSettings.classificationAttributeIsExpression )
    e.setAttribute( QStringLiteral( "classificationAttributeExpression" ), mInterpolationSettings.classificationAttributeExpression );
  e.setAttribute( QStringLiteral( "classificationField" ), mInterpolationSettings.classificationField );
  vlmSaveDataDefinedSizeLegend( mDataDefinedSizeLegend.get(), e, context );
  mSettings.writeXml( e, doc );
  _writeXml( e, doc, context );
  layerElem.appendChild( e );
}

// Lists the category entries first, then the entries for the diagram sizes. The attribute legend
// flag controls only the first group, so size entries can appear without category entries.
QList<VlmLayerTreeModelLegendNode *> VlmLinearlyInterpolatedDiagramRenderer::legendItems( VlmLayerTreeLayer *nodeLayer ) const
{
  QList<VlmLayerTreeModelLegendNode *> nodes;
  if ( mShowAttributeLegend )
    nodes = mSettings.legendItems( nodeLayer );
  if ( !mDataDefinedSizeLegend || !mDiagram )
    return nodes;

  // the sizes of the diagrams: the interpolation range mapped onto the diagram widths
  VlmDataDefinedSizeLegend legend( *mDataDefinedSizeLegend );
  // The symbol and the transformer filled in below go into the local copy of the legend, so the
  // stored legend keeps its unset values and later changes to the interpolation range still show.
  // The default symbol is a circle with a transparent fill and a black outline.
  if ( !legend.symbol() )
  {
    QMap<QString, QString> props;
    props.insert( QStringLiteral( "name" ), QStringLiteral( "circle" ) );
    props.insert( QStringLiteral( "color" ), QStringLiteral( "255,255,255,0" ) );
    props.insert( QStringLiteral( "outline_color" ), QStringLiteral( "0,0,0,255" ) );
    legend.setSymbol( VlmMarkerSymbol::createSimple( props ) );
  }
  // Has to follow the block above, which makes sure there is a symbol to call. It also applies to
  // a symbol that the legend already had, so legend sizes use the same unit as the diagrams.
  legend.symbol()->setSizeUnit( mSettings.sizeType );
  if ( !legend.sizeScaleTransformer() )
  {
    // Only the widths are used, not the heights. With values from 0 to 100 and widths from 2 to
    // 10, the transformer is given exactly these two ranges. A transformer already set on the
    // legend is kept instead.
    legend.setSizeScaleTransformer( new VlmSizeScaleTransformer( mSettings.scaleByArea ? VlmSizeScaleTransformer::Area : VlmSizeScaleTransformer::Linear,
                                    mInterpolationSettings.lowerValue, mInterpolationSettings.upperValue,
                                    mInterpolationSettings.lowerSize.width(), mInterpolationSettings.upperSize.width() ) );
  }

  // A collapsed legend is a single node that receives the whole legend; otherwise each symbol item
  // gets a node of its own.
  if ( legend.legendType() == VlmDataDefinedSizeLegend::LegendCollapsed )
  {
    nodes << new VlmDataDefinedSizeLegendNode( nodeLayer, legend );
  }
  else
  {
    const VlmLegendSymbolList items = legend.legendSymbolList();
    for ( const VlmLegendSymbolItem &item : items )
      nodes << new VlmSymbolLegendNode( nodeLayer, item );
  }
  return nodes;
}
