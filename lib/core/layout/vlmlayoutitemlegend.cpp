/*
 * Draws a layer legend in a print layout, listing either the project's layer tree or a private
 * copy of it. The tree feeds a legend model, applyFilter() narrows that model to the linked map or
 * the current atlas feature, and a renderer built for the occasion from the model and the settings
 * measures or paints the result, in millimetres whatever units the layout uses. Order matters: the
 * tree is set before the filter, and the filter before the box is fitted. Reading the properties
 * stores the linked map's uuid, and finalizeRestoreFromXml() turns it into a link.
 */
#include "vlmlayoutitemlegend.h"
#include "vlmlayoututils.h"
#include "vlmapplication.h"
#include "vlmgeometry.h"
#include "vlmlayertree.h"
#include "vlmlayout.h"
#include "vlmlayoutitemmap.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmlayoutrendercontext.h"
#include "vlmlayoutreportcontext.h"
#include "vlmlegendmodel.h"
#include "vlmlegendrenderer.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsymbollayerutils.h"

#include <QPainter>

VlmLayoutItemLegend::VlmLayoutItemLegend( VlmLayout *layout )
  : VlmLayoutItem( layout )
{
  // Without a layout or project the model starts on a null tree; updateLegend() looks the root up
  // again later.
  VlmLayerTree *root = layout && layout->project() ? layout->project()->layerTreeRoot() : nullptr;
  mLegendModel = std::make_unique<VlmLegendModel>( root );
  mTitle = tr( "Legend" );
  mSettings.setTitle( mTitle );
  // Changed entries can need more or less room, so the box is refitted before the repaint is
  // requested. Passing this as the context object ends the connection with the item, so the lambda
  // cannot run on a destroyed legend.
  connect( mLegendModel.get(), &QAbstractItemModel::dataChanged, this, [this] {
    if ( mSizeToContents )
      adjustBoxSize();
    update();
  } );
  connect( mLegendModel.get(), &QAbstractItemModel::rowsInserted, this, [this] { if ( mSizeToContents ) adjustBoxSize(); } );
  connect( mLegendModel.get(), &QAbstractItemModel::rowsRemoved, this, [this] { if ( mSizeToContents ) adjustBoxSize(); } );
  if ( layout )
    connect( layout->reportContext(), &VlmLayoutReportContext::changed, this, [this] {
      if ( mFilterOutAtlas )
        updateFilterByMap( true );
    } );
  // a new legend is as large as its content
  adjustBoxSize();
}

VlmLayoutItemLegend *VlmLayoutItemLegend::create( VlmLayout *layout )
{
  return new VlmLayoutItemLegend( layout );
}

int VlmLayoutItemLegend::type() const
{
  return VlmLayoutItemRegistry::LayoutLegend;
}

QIcon VlmLayoutItemLegend::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItemLegend.svg" ) );
}

VlmLayoutItem::Flags VlmLayoutItemLegend::itemFlags() const
{
  return VlmLayoutItem::itemFlags() | VlmLayoutItem::FlagOverridesPaint;
}

QString VlmLayoutItemLegend::displayName() const
{
  if ( !id().isEmpty() )
    return id();
  if ( !mTitle.isEmpty() )
    return mTitle;
  return tr( "<Legend>" );
}

void VlmLayoutItemLegend::paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget )
{
  VlmLayoutItem::paint( painter, itemStyle, pWidget );
}

// Has three outcomes. With the map filter on, the linked map limits the model; with atlas
// filtering on and a feature at hand, that feature's geometry does, alone or together with the
// map; otherwise, and whenever no map is linked, the filter is removed, which brings hidden
// entries back.
void VlmLayoutItemLegend::applyFilter()
{
  if ( !mLegendModel )
    return;
  // during an atlas rendering, only what lies within the current atlas feature
  VlmGeometry atlasGeometry;
  // The geometry is requested in the map's CRS, the one the map settings below use, so the two can
  // be compared. It stays null unless atlas filtering is on, a map is linked and the report has a
  // layer; null means no atlas filter.
  if ( mFilterOutAtlas && mMap && mLayout && mLayout->reportContext()->layer() )
    atlasGeometry = mLayout->reportContext()->currentGeometry( mMap->crs() );
  if ( ( mLegendFilterByMap || !atlasGeometry.isNull() ) && mMap )
  {
    // The last argument puts the map's layers and style overrides into the settings, so the filter
    // works on what the map draws. The 96 dpi set the pixel size: a map 254 mm wide counts as 960
    // pixels.
    const VlmMapSettings settings = mMap->mapSettings( mMap->extent(), mMap->rect().size(), 96.0, true );
    mLegendModel->setLegendFilter( &settings, mLegendFilterByMap, atlasGeometry );
  }
  else
  {
    mLegendModel->setLegendFilterByMap( nullptr );
  }
}

void VlmLayoutItemLegend::draw( VlmLayoutItemRenderContext &context )
{
  QPainter *painter = context.renderContext().painter();
  if ( !painter )
    return;
  applyFilter();
  // Works on a copy, so that values valid for this drawing, such as map scale and dpi, do not end
  // up in the legend's own settings.
  VlmLegendSettings settings = mSettings;
  settings.setTitle( mTitle );
  settings.setColumnCount( mColumnCount );
  settings.setUseAdvancedEffects( !mLayout || mLayout->renderContext()->testFlag( VlmLayoutRenderContext::FlagUseAdvancedEffects ) );
  if ( mMap )
  {
    settings.setMapScale( mMap->scale() );
    // Layout units per map unit times millimetres per layout unit. A map 20 cm wide in a
    // centimetre layout that shows 1000 map units gives 0.02 * 10 = 0.2 mm per map unit.
    settings.setMmPerMapUnit( mMap->mapUnitsToLayoutUnits() * ( mMap->layoutUnitsToMillimeters() ) );
  }
  // scaleFactor() counts dots per millimetre, so 25.4 turns it into dots per inch: 10 dots per
  // millimetre are 254 dpi.
  settings.setDpi( static_cast<int>( context.renderContext().scaleFactor() * 25.4 ) );
  settings.mTextAsOutlines = VlmLayoutUtils::textAsOutlines( painter, mLayout );

  VlmLegendRenderer renderer( mLegendModel.get(), settings );
  // rect() is in layout units, but the renderer wants millimetres. In a centimetre layout the
  // factor is 10, and a box of 8 x 5 is passed on as 80 x 50. Without a layout the units count as
  // millimetres.
  const double mmPerUnit = mLayout ? VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), mLayout->renderContext()->dpi() ) : 1.0;
  renderer.setLegendSize( rect().size() * mmPerUnit );

  // Saving and restoring the painter keeps the millimetre scale from affecting what is painted
  // after the legend.
  painter->save();
  // the legend renderer draws in millimetres
  const double dotsPerMM = context.renderContext().scaleFactor();
  painter->scale( dotsPerMM, dotsPerMM );
  renderer.drawLegend( painter );
  painter->restore();
}

// Asks a temporary renderer for the smallest size that holds the content and resizes the item to
// it. The flag mSizeToContents is not looked at here; the methods that react to changes test it
// before calling.
void VlmLayoutItemLegend::adjustBoxSize()
{
  VlmLegendSettings settings = mSettings;
  settings.setTitle( mTitle );
  settings.setColumnCount( mColumnCount );
  VlmLegendRenderer renderer( mLegendModel.get(), settings );
  const QSizeF size = renderer.minimumSize();
  // An invalid size or one without area is ignored, so the item keeps its present box instead of
  // collapsing.
  if ( size.isValid() && size.width() > 0 && size.height() > 0 )
    attemptResize( VlmLayoutSize( size.width(), size.height(), VlmUnitTypes::LayoutMillimeters ) );
}

// Stores the flag without resizing. The box is fitted at the next content change, or at once by
// calling adjustBoxSize().
void VlmLayoutItemLegend::setResizeToContents( bool enabled )
{
  mSizeToContents = enabled;
}

bool VlmLayoutItemLegend::resizeToContents() const
{
  return mSizeToContents;
}

// Takes ownership of rootGroup; null makes the legend follow the project's tree. Do not pass the
// tree that is already held: reset() would delete it and keep the dangling pointer.
void VlmLayoutItemLegend::setCustomLayerTree( VlmLayerTree *rootGroup )
{
  // the model leaves the old tree before the tree goes
  VlmLayerTree *root = rootGroup;
  if ( !root )
    root = mLayout && mLayout->project() ? mLayout->project()->layerTreeRoot() : nullptr;
  mLegendModel->setRootGroup( root );
  mCustomLayerTree.reset( rootGroup );
}

// Switches between the project's tree and a private copy. The early return matters for false:
// without it a second call would clone the project's tree again and discard the edits made to the
// present copy.
void VlmLayoutItemLegend::setAutoUpdateModel( bool autoUpdate )
{
  if ( autoUpdate == autoUpdateModel() )
    return;
  if ( autoUpdate )
  {
    setCustomLayerTree( nullptr );
  }
  else
  {
    VlmLayerTree *projectRoot = mLayout && mLayout->project() ? mLayout->project()->layerTreeRoot() : nullptr;
    // Without a project an empty tree is used, because a null pointer would mean following the
    // project, and autoUpdateModel() would still return true.
    setCustomLayerTree( projectRoot ? projectRoot->clone() : new VlmLayerTree() );
  }
  if ( mSizeToContents )
    adjustBoxSize();
  update();
}

// No separate flag is kept: owning a tree is itself the sign that automatic updates are off, so
// the two cannot disagree.
bool VlmLayoutItemLegend::autoUpdateModel() const
{
  return !mCustomLayerTree;
}

// The filter, and the box if it follows the content, change at once, but false leaves the repaint
// to the caller. setLegendFilterOutAtlas() does the same.
void VlmLayoutItemLegend::setLegendFilterByMapEnabled( bool enabled )
{
  mLegendFilterByMap = enabled;
  updateFilterByMap( false );
}

void VlmLayoutItemLegend::setLegendFilterOutAtlas( bool doFilter )
{
  mFilterOutAtlas = doFilter;
  updateFilterByMap( false );
}

bool VlmLayoutItemLegend::legendFilterOutAtlas() const
{
  return mFilterOutAtlas;
}

// mTitle is what drawing, measuring and saving read, while the copy in mSettings serves users of
// legendSettings(). The column count is kept in the same double way, so a setter has to write
// both.
void VlmLayoutItemLegend::setTitle( const QString &title )
{
  mTitle = title;
  mSettings.setTitle( title );
  if ( mSizeToContents )
    adjustBoxSize();
  update();
}

QString VlmLayoutItemLegend::title() const
{
  return mTitle;
}

Qt::AlignmentFlag VlmLayoutItemLegend::titleAlignment() const
{
  return mSettings.titleAlignment();
}

// Changes the settings and nothing else, like the style, spacing, size and column setters that
// follow. After a batch of such calls, adjustBoxSize() and update() bring the item on screen in
// line with them.
void VlmLayoutItemLegend::setTitleAlignment( Qt::AlignmentFlag alignment )
{
  mSettings.setTitleAlignment( alignment );
}

// Returns a reference into mSettings, so writing to it changes the legend directly, whereas
// style() returns a copy. The reference must not outlive the item.
VlmLegendStyle &VlmLayoutItemLegend::rstyle( VlmLegendStyle::Style s )
{
  return mSettings.rstyle( s );
}

VlmLegendStyle VlmLayoutItemLegend::style( VlmLegendStyle::Style s ) const
{
  return mSettings.style( s );
}

void VlmLayoutItemLegend::setStyle( VlmLegendStyle::Style component, const VlmLegendStyle &style )
{
  mSettings.setStyle( component, style );
}

QFont VlmLayoutItemLegend::styleFont( VlmLegendStyle::Style component ) const
{
  return mSettings.style( component ).font();
}

void VlmLayoutItemLegend::setStyleFont( VlmLegendStyle::Style component, const QFont &font )
{
  mSettings.rstyle( component ).setFont( font );
}

void VlmLayoutItemLegend::setStyleMargin( VlmLegendStyle::Style component, double margin )
{
  mSettings.rstyle( component ).setMargin( margin );
}

void VlmLayoutItemLegend::setStyleMargin( VlmLegendStyle::Style component, VlmLegendStyle::Side side, double margin )
{
  mSettings.rstyle( component ).setMargin( side, margin );
}

double VlmLayoutItemLegend::lineSpacing() const { return mSettings.lineSpacing(); }
void VlmLayoutItemLegend::setLineSpacing( double spacing ) { mSettings.setLineSpacing( spacing ); }
double VlmLayoutItemLegend::boxSpace() const { return mSettings.boxSpace(); }
void VlmLayoutItemLegend::setBoxSpace( double space ) { mSettings.setBoxSpace( space ); }
double VlmLayoutItemLegend::columnSpace() const { return mSettings.columnSpace(); }
void VlmLayoutItemLegend::setColumnSpace( double spacing ) { mSettings.setColumnSpace( spacing ); }
QColor VlmLayoutItemLegend::fontColor() const { return mSettings.fontColor(); }
void VlmLayoutItemLegend::setFontColor( const QColor &color ) { mSettings.setFontColor( color ); }
double VlmLayoutItemLegend::symbolWidth() const { return mSettings.symbolSize().width(); }
// Width and height are stored as one size, so setting one side has to carry the other over: 7 x 4
// with a new width of 10 becomes 10 x 4. The WMS legend size is handled alike.
void VlmLayoutItemLegend::setSymbolWidth( double width ) { mSettings.setSymbolSize( QSizeF( width, mSettings.symbolSize().height() ) ); }
double VlmLayoutItemLegend::symbolHeight() const { return mSettings.symbolSize().height(); }
void VlmLayoutItemLegend::setSymbolHeight( double height ) { mSettings.setSymbolSize( QSizeF( mSettings.symbolSize().width(), height ) ); }
double VlmLayoutItemLegend::wmsLegendWidth() const { return mSettings.wmsLegendSize().width(); }
void VlmLayoutItemLegend::setWmsLegendWidth( double width ) { mSettings.setWmsLegendSize( QSizeF( width, mSettings.wmsLegendSize().height() ) ); }
double VlmLayoutItemLegend::wmsLegendHeight() const { return mSettings.wmsLegendSize().height(); }
void VlmLayoutItemLegend::setWmsLegendHeight( double height ) { mSettings.setWmsLegendSize( QSizeF( mSettings.wmsLegendSize().width(), height ) ); }
void VlmLayoutItemLegend::setWrapString( const QString &string ) { mSettings.setWrapChar( string ); }
QString VlmLayoutItemLegend::wrapString() const { return mSettings.wrapChar(); }
int VlmLayoutItemLegend::columnCount() const { return mColumnCount; }
void VlmLayoutItemLegend::setColumnCount( int count )
{
  mColumnCount = count;
  mSettings.setColumnCount( count );
}
bool VlmLayoutItemLegend::splitLayer() const { return mSettings.splitLayer(); }
void VlmLayoutItemLegend::setSplitLayer( bool enabled ) { mSettings.setSplitLayer( enabled ); }
bool VlmLayoutItemLegend::equalColumnWidth() const { return mSettings.equalColumnWidth(); }
void VlmLayoutItemLegend::setEqualColumnWidth( bool equalize ) { mSettings.setEqualColumnWidth( equalize ); }
bool VlmLayoutItemLegend::drawRasterStroke() const { return mSettings.drawRasterStroke(); }
void VlmLayoutItemLegend::setDrawRasterStroke( bool enabled ) { mSettings.setDrawRasterStroke( enabled ); }
QColor VlmLayoutItemLegend::rasterStrokeColor() const { return mSettings.rasterStrokeColor(); }
void VlmLayoutItemLegend::setRasterStrokeColor( const QColor &color ) { mSettings.setRasterStrokeColor( color ); }
double VlmLayoutItemLegend::rasterStrokeWidth() const { return mSettings.rasterStrokeWidth(); }
void VlmLayoutItemLegend::setRasterStrokeWidth( double width ) { mSettings.setRasterStrokeWidth( width ); }

// Links the legend to a map, or to none if map is null. The map can be deleted at any time: the
// QPointer then turns null by itself, which is why the other methods test mMap before using it.
void VlmLayoutItemLegend::setLinkedMap( VlmLayoutItemMap *map )
{
  if ( mMap == map )
    return;
  // Removes the old map's connections to this item, including the lambda, which has this as its
  // context. Left in place, the old map would go on refiltering the legend.
  if ( mMap )
    disconnect( mMap, nullptr, this, nullptr );
  mMap = map;
  mMapUuid = map ? map->uuid() : QString();
  if ( map )
  {
    connect( map, &VlmLayoutItemMap::extentChanged, this, [this] { updateFilterByMap( true ); } );
    connect( map, &VlmLayoutItemMap::layerStyleOverridesChanged, this, &VlmLayoutItemLegend::mapLayerStyleOverridesChanged );
  }
  updateFilterByMap( false );
}

void VlmLayoutItemLegend::mapLayerStyleOverridesChanged()
{
  updateFilterByMap( true );
}

// Looks the root up afresh, so a project tree that was not there at construction is found now, and
// hands it to the model again before the entries are filtered.
void VlmLayoutItemLegend::updateLegend()
{
  if ( mLegendModel )
    mLegendModel->setRootGroup( mCustomLayerTree ? mCustomLayerTree.get() : ( mLayout && mLayout->project() ? mLayout->project()->layerTreeRoot() : nullptr ) );
  applyFilter();
  if ( mSizeToContents )
    adjustBoxSize();
  update();
}

void VlmLayoutItemLegend::updateFilterByMap( bool redraw )
{
  applyFilter();
  if ( mSizeToContents )
    adjustBoxSize();
  if ( redraw )
    update();
}

void VlmLayoutItemLegend::refresh()
{
  VlmLayoutItem::refresh();
  updateLegend();
}

void VlmLayoutItemLegend::refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property )
{
  const VlmExpressionContext context = createExpressionContext();
  const bool all = property == VlmLayoutObject::AllProperties;
  if ( ( all || property == VlmLayoutObject::LegendTitle ) && mDataDefinedProperties.isActive( VlmLayoutObject::LegendTitle ) )
    mSettings.setTitle( mDataDefinedProperties.valueAsString( VlmLayoutObject::LegendTitle, context, mTitle ) );
  if ( ( all || property == VlmLayoutObject::LegendColumnCount ) && mDataDefinedProperties.isActive( VlmLayoutObject::LegendColumnCount ) )
    mSettings.setColumnCount( mDataDefinedProperties.valueAsInt( VlmLayoutObject::LegendColumnCount, context, mColumnCount ) );
  VlmLayoutItem::refreshDataDefinedProperty( property );
}

// Links the map at this late point because the map may stand after the legend in the file, where a
// lookup during reading would not find it.
void VlmLayoutItemLegend::finalizeRestoreFromXml()
{
  VlmLayoutItem::finalizeRestoreFromXml();
  // layers loaded after the legend was read: the nodes that found none yet find them now, and
  // the model lists their entries when each node reports its layer loaded
  if ( mCustomLayerTree && mLayout && mLayout->project() )
    mCustomLayerTree->resolveReferences( mLayout->project(), true );
  if ( !mMapUuid.isEmpty() && mLayout )
  {
    const QString uuid = mMapUuid;
    // The cast gives null if the uuid belongs to no item or to one that is not a map; the legend
    // is then left without a link.
    setLinkedMap( qobject_cast<VlmLayoutItemMap *>( mLayout->itemByUuid( uuid, true ) ) );
  }
}

bool VlmLayoutItemLegend::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  element.setAttribute( QStringLiteral( "title" ), mTitle );
  element.setAttribute( QStringLiteral( "titleAlignment" ), QString::number( static_cast<int>( mSettings.titleAlignment() ) ) );
  element.setAttribute( QStringLiteral( "columnCount" ), mColumnCount );
  element.setAttribute( QStringLiteral( "splitLayer" ), mSettings.splitLayer() );
  element.setAttribute( QStringLiteral( "equalColumnWidth" ), mSettings.equalColumnWidth() );
  // Seventeen significant digits let a double come back from text unchanged, so sizes do not drift
  // when a layout is saved repeatedly.
  element.setAttribute( QStringLiteral( "boxSpace" ), QString::number( mSettings.boxSpace(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "columnSpace" ), QString::number( mSettings.columnSpace(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "lineSpacing" ), QString::number( mSettings.lineSpacing(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "symbolWidth" ), QString::number( mSettings.symbolSize().width(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "symbolHeight" ), QString::number( mSettings.symbolSize().height(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "wmsLegendWidth" ), QString::number( mSettings.wmsLegendSize().width(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "wmsLegendHeight" ), QString::number( mSettings.wmsLegendSize().height(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "wrapChar" ), mSettings.wrapChar() );
  // HexArgb keeps the alpha channel: half-transparent red is written as #80ff0000, while the short
  // form would lose the transparency.
  element.setAttribute( QStringLiteral( "fontColor" ), mSettings.fontColor().name( QColor::HexArgb ) );
  element.setAttribute( QStringLiteral( "rasterBorder" ), mSettings.drawRasterStroke() );
  element.setAttribute( QStringLiteral( "rasterBorderColor" ), VlmSymbolLayerUtils::encodeColor( mSettings.rasterStrokeColor() ) );
  element.setAttribute( QStringLiteral( "rasterBorderWidth" ), QString::number( mSettings.rasterStrokeWidth(), 'g', 17 ) );
  element.setAttribute( QStringLiteral( "resizeToContents" ), mSizeToContents );
  element.setAttribute( QStringLiteral( "legendFilterByMap" ), mLegendFilterByMap );
  element.setAttribute( QStringLiteral( "legendFilterByAtlas" ), mFilterOutAtlas );
  // Left out when no map is linked; the reader then gets an empty uuid and
  // finalizeRestoreFromXml() makes no link.
  if ( mMap )
    element.setAttribute( QStringLiteral( "map_uuid" ), mMap->uuid() );

  QDomElement stylesElem = document.createElement( QStringLiteral( "styles" ) );
  // The name written with a style tells the reader which style to fill. A style added to the enum
  // must be added to this list too, or it is not saved.
  for ( VlmLegendStyle::Style s : { VlmLegendStyle::Title, VlmLegendStyle::Group, VlmLegendStyle::Subgroup, VlmLegendStyle::Symbol, VlmLegendStyle::SymbolLabel } )
    mSettings.style( s ).writeXml( VlmLegendStyle::styleName( s ), stylesElem, document );
  element.appendChild( stylesElem );

  // The presence of this element is what tells the reader that the legend has its own tree and
  // does not follow the project.
  if ( mCustomLayerTree )
  {
    QDomElement treeElem = document.createElement( QStringLiteral( "layerTreeCustom" ) );
    mCustomLayerTree->writeXml( treeElem, context );
    element.appendChild( treeElem );
  }
  return true;
}

bool VlmLayoutItemLegend::readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context )
{
  mTitle = element.attribute( QStringLiteral( "title" ) );
  mSettings.setTitle( mTitle );
  // As with line spacing and font color below, a missing attribute leaves the current value alone
  // instead of setting a fixed default.
  if ( element.hasAttribute( QStringLiteral( "titleAlignment" ) ) )
    mSettings.setTitleAlignment( static_cast<Qt::AlignmentFlag>( element.attribute( QStringLiteral( "titleAlignment" ) ).toInt() ) );
  // Text that is not a number gives 0 from toInt(); the check below raises that, and negative
  // counts, to 1.
  mColumnCount = element.attribute( QStringLiteral( "columnCount" ), QStringLiteral( "1" ) ).toInt();
  if ( mColumnCount < 1 )
    mColumnCount = 1;
  mSettings.setColumnCount( mColumnCount );
  // Flags are written as 1 or 0, and any text other than 0 is read as on. A missing attribute
  // means off here, but on for the raster stroke and for resizing to the contents.
  mSettings.setSplitLayer( element.attribute( QStringLiteral( "splitLayer" ), QStringLiteral( "0" ) ) != QLatin1String( "0" ) );
  mSettings.setEqualColumnWidth( element.attribute( QStringLiteral( "equalColumnWidth" ), QStringLiteral( "0" ) ) != QLatin1String( "0" ) );
  mSettings.setBoxSpace( element.attribute( QStringLiteral( "boxSpace" ), QStringLiteral( "2" ) ).toDouble() );
  mSettings.setColumnSpace( element.attribute( QStringLiteral( "columnSpace" ), QStringLiteral( "2" ) ).toDouble() );
  mSettings.setLineSpacing( element.attribute( QStringLiteral( "lineSpacing" ), QString::number( mSettings.lineSpacing() ) ).toDouble() );
  mSettings.setSymbolSize( QSizeF( element.attribute( QStringLiteral( "symbolWidth" ), QStringLiteral( "7" ) ).toDouble(),
                                   element.attribute( QStringLiteral( "symbolHeight" ), QStringLiteral( "4" ) ).toDouble() ) );
  mSettings.setWmsLegendSize( QSizeF( element.attribute( QStringLiteral( "wmsLegendWidth" ), QStringLiteral( "50" ) ).toDouble(),
                                      element.attribute( QStringLiteral( "wmsLegendHeight" ), QStringLiteral( "25" ) ).toDouble() ) );
  mSettings.setWrapChar( element.attribute( QStringLiteral( "wrapChar" ) ) );
  if ( element.hasAttribute( QStringLiteral( "fontColor" ) ) )
    mSettings.setFontColor( QColor( element.attribute( QStringLiteral( "fontColor" ) ) ) );
  mSettings.setDrawRasterStroke( element.attribute( QStringLiteral( "rasterBorder" ), QStringLiteral( "1" ) ) != QLatin1String( "0" ) );
  mSettings.setRasterStrokeColor( VlmSymbolLayerUtils::decodeColor( element.attribute( QStringLiteral( "rasterBorderColor" ), QStringLiteral( "0,0,0,255" ) ) ) );
  mSettings.setRasterStrokeWidth( element.attribute( QStringLiteral( "rasterBorderWidth" ), QStringLiteral( "0" ) ).toDouble() );
  mSizeToContents = element.attribute( QStringLiteral( "resizeToContents" ), QStringLiteral( "1" ) ) != QLatin1String( "0" );
  mLegendFilterByMap = element.attribute( QStringLiteral( "legendFilterByMap" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mFilterOutAtlas = element.attribute( QStringLiteral( "legendFilterByAtlas" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  mMapUuid = element.attribute( QStringLiteral( "map_uuid" ) );

  const QDomElement stylesElem = element.firstChildElement( QStringLiteral( "styles" ) );
  for ( QDomElement styleElem = stylesElem.firstChildElement( QStringLiteral( "style" ) ); !styleElem.isNull();
        styleElem = styleElem.nextSiblingElement( QStringLiteral( "style" ) ) )
  {
    VlmLegendStyle style;
    style.readXml( styleElem, document );
    const VlmLegendStyle::Style s = VlmLegendStyle::styleFromName( styleElem.attribute( QStringLiteral( "name" ) ) );
    if ( s != VlmLegendStyle::Undefined )
      mSettings.setStyle( s, style );
  }

  QDomElement treeElem = element.firstChildElement( QStringLiteral( "layerTreeCustom" ) );
  if ( !treeElem.isNull() )
  {
    QDomElement rootElem = treeElem.firstChildElement();
    // the tree's layer nodes name their layers by id: they find them in the project before
    // the model builds their legend entries (and again once the layout is read, below)
    VlmLayerTree *tree = VlmLayerTree::readXml( rootElem, context );
    if ( tree && mLayout && mLayout->project() )
      tree->resolveReferences( mLayout->project(), true );
    // The item owns the tree from here on. If no tree could be read, the null pointer makes the
    // legend follow the project.
    setCustomLayerTree( tree );
  }
  else
  {
    // Drops a private tree the item may hold from before the reading; otherwise the legend would
    // go on showing that old copy.
    setCustomLayerTree( nullptr );
  }
  update();
  return true;
}
