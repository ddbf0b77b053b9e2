/*
 * Builds, draws and stores the legend of marker sizes that vary with the data. Classes come from
 * an explicit list or else from the size scale transformer, through effectiveClasses(). A
 * separated legend becomes one entry per class; a collapsed one becomes a single entry with a copy
 * of the settings, drawn as stacked markers with leader lines to their labels. The free functions
 * at the end serve renderers: they refresh a copy of the settings from the symbol and its size
 * property, and store the settings under the renderer's XML element.
 */
#include "vlmdatadefinedsizelegend.h"

#include "vlmmarkersymbol.h"
#include "vlmproperty.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmsizescaletransformer.h"
#include "vlmsymbollayerutils.h"
#include "vlmxmlutils.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPolygonF>

#include <algorithm>

namespace
{
  //! Millimetres of the space between the markers and the labels.
  constexpr double LABEL_GAP_MM = 2.0;
  //! Millimetres of the width of the leader lines.
  constexpr double LEADER_WIDTH_MM = 0.2;

  //! Text layout needs the font database of an application of the GUI kind.
  bool canLayOutText()
  {
    // The cast fails when there is no application object or one without GUI support; the legend is
    // then drawn without text.
    return qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) != nullptr;
  }

  //! \a font sized in the painter units of \a context (its point size read as physical points).
  QFont scaledFont( const QFont &font, const VlmRenderContext &context )
  {
    QFont f( font );
    // The size is first brought to millimetres, then to painter units: 12 points are 12 * 25.4 /
    // 72 = 4.23 mm, which at 4 units per millimetre gives 17 pixels. A font sized in pixels is
    // read at 96 per inch, and a font with neither size counts as 10 points.
    double sizeMM = 0;
    if ( font.pointSizeF() > 0 )
      sizeMM = font.pointSizeF() * 25.4 / 72.0;
    else if ( font.pixelSize() > 0 )
      sizeMM = font.pixelSize() * 25.4 / 96.0;
    else
      sizeMM = 10 * 25.4 / 72.0;
    f.setPixelSize( std::max( 1, qRound( sizeMM * context.scaleFactor() ) ) );
    return f;
  }

  QString alignmentName( Qt::AlignmentFlag flag )
  {
    if ( flag == Qt::AlignRight )
      return QStringLiteral( "right" );
    if ( flag == Qt::AlignHCenter )
      return QStringLiteral( "center" );
    return QStringLiteral( "left" );
  }

  Qt::AlignmentFlag alignmentFromName( const QString &name )
  {
    if ( name == QLatin1String( "right" ) )
      return Qt::AlignRight;
    if ( name == QLatin1String( "center" ) )
      return Qt::AlignHCenter;
    return Qt::AlignLeft;
  }
}

VlmDataDefinedSizeLegend::VlmDataDefinedSizeLegend() = default;

VlmDataDefinedSizeLegend::~VlmDataDefinedSizeLegend() = default;

// The symbol and the transformer are owned, so the copy gets clones and the two legends share
// neither. The VlmDeletionNotice base starts afresh instead of being copied.
VlmDataDefinedSizeLegend::VlmDataDefinedSizeLegend( const VlmDataDefinedSizeLegend &other )
  : VlmDeletionNotice()
  , mType( other.mType )
  , mTitleLabel( other.mTitleLabel )
  , mSizeClasses( other.mSizeClasses )
  , mSymbol( other.mSymbol ? other.mSymbol->clone() : nullptr )
  , mSizeScaleTransformer( other.mSizeScaleTransformer ? other.mSizeScaleTransformer->clone() : nullptr )
  , mVAlign( other.mVAlign )
  , mFont( other.mFont )
  , mTextColor( other.mTextColor )
  , mTextAlignment( other.mTextAlignment )
{
}

VlmDataDefinedSizeLegend &VlmDataDefinedSizeLegend::operator=( const VlmDataDefinedSizeLegend &other )
{
  if ( this == &other )
    return *this;
  mType = other.mType;
  mTitleLabel = other.mTitleLabel;
  mSizeClasses = other.mSizeClasses;
  mSymbol.reset( other.mSymbol ? other.mSymbol->clone() : nullptr );
  mSizeScaleTransformer.reset( other.mSizeScaleTransformer ? other.mSizeScaleTransformer->clone() : nullptr );
  mVAlign = other.mVAlign;
  mFont = other.mFont;
  mTextColor = other.mTextColor;
  mTextAlignment = other.mTextAlignment;
  return *this;
}

void VlmDataDefinedSizeLegend::setSymbol( VlmMarkerSymbol *symbol )
{
  // Takes ownership. Passing the symbol already held must do nothing: reset() would delete it and
  // keep the dangling pointer.
  if ( symbol != mSymbol.get() )
    mSymbol.reset( symbol );
}

VlmMarkerSymbol *VlmDataDefinedSizeLegend::symbol() const
{
  return mSymbol.get();
}

void VlmDataDefinedSizeLegend::setSizeScaleTransformer( VlmSizeScaleTransformer *transformer )
{
  if ( transformer != mSizeScaleTransformer.get() )
    mSizeScaleTransformer.reset( transformer );
}

VlmSizeScaleTransformer *VlmDataDefinedSizeLegend::sizeScaleTransformer() const
{
  return mSizeScaleTransformer.get();
}

void VlmDataDefinedSizeLegend::updateFromSymbolAndProperty( const VlmMarkerSymbol *symbol, const VlmProperty &ddSize )
{
  if ( symbol )
  {
    // Cloned before mSymbol is reset, so the caller keeps its symbol, which may even be the one
    // held here.
    VlmMarkerSymbol *copy = symbol->clone();
    // the legend draws the classes at fixed sizes
    copy->setDataDefinedSize( VlmProperty() );
    mSymbol.reset( copy );
  }
  else
    mSymbol.reset();

  // This text becomes the title if none is set: the field or expression behind the size. Three
  // cases follow: a property with a size scale transformer, an expression that may encode such a
  // transformer, and anything else, which leaves the legend without one.
  QString source;
  const VlmPropertyTransformer *transformer = ddSize.transformer();
  if ( transformer && transformer->transformerType() == VlmPropertyTransformer::SizeScaleTransformer )
  {
    mSizeScaleTransformer.reset( static_cast<const VlmSizeScaleTransformer *>( transformer )->clone() );
    source = ddSize.propertyType() == VlmProperty::FieldBasedProperty ? ddSize.field() : ddSize.expressionString();
  }
  else if ( ddSize.propertyType() == VlmProperty::ExpressionBasedProperty )
  {
    // a scaling expression written by the size scale transformer carries the classes too
    QString baseExpression, fieldName;
    mSizeScaleTransformer.reset( VlmSizeScaleTransformer::fromExpression( ddSize.expressionString(), baseExpression, fieldName ) );
    // A parsed expression yields its inner field or, without one, its inner expression; an
    // expression that is not recognised is used in full.
    if ( mSizeScaleTransformer )
      source = fieldName.isEmpty() ? baseExpression : fieldName;
    else
      source = ddSize.expressionString();
  }
  else
  {
    mSizeScaleTransformer.reset();
    if ( ddSize.propertyType() == VlmProperty::FieldBasedProperty )
      source = ddSize.field();
  }

  if ( mTitleLabel.isEmpty() )
    mTitleLabel = source;
}

QList<VlmDataDefinedSizeLegend::SizeClass> VlmDataDefinedSizeLegend::effectiveClasses() const
{
  // Explicit classes win over the transformer; with neither, the returned list is empty.
  if ( !mSizeClasses.isEmpty() || !mSizeScaleTransformer )
    return mSizeClasses;

  // round values across the input range of the transformer
  const double minValue = mSizeScaleTransformer->minValue();
  const double maxValue = mSizeScaleTransformer->maxValue();
  QList<double> values;
  // An empty or reversed range is not divided, so the single value maxValue is used below.
  if ( maxValue > minValue )
  {
    // The filter keeps the breaks inside the range: for 3 to 97, breaks at 0, 20, 40, 60, 80 and
    // 100 would leave 20 to 80.
    const QList<double> breaks = VlmSymbolLayerUtils::prettyBreaks( minValue, maxValue, 4 );
    for ( double value : breaks )
      if ( value >= minValue && value <= maxValue )
        values << value;
  }
  if ( values.isEmpty() )
    values << maxValue;

  QList<SizeClass> classes;
  for ( double value : std::as_const( values ) )
  {
    const double size = mSizeScaleTransformer->size( value );
    // Values that map to a size of zero or less get no class, so the result can be empty even with
    // a transformer.
    if ( size > 0 )
      classes << SizeClass( size, QString::number( value ) );
  }
  return classes;
}

std::unique_ptr<VlmMarkerSymbol> VlmDataDefinedSizeLegend::drawingSymbol() const
{
  // Returns a fresh clone, so callers can resize it while the legend's own symbol stays unchanged;
  // without a symbol a simple circle stands in.
  if ( mSymbol )
    return std::unique_ptr<VlmMarkerSymbol>( mSymbol->clone() );
  QMap<QString, QString> props;
  props.insert( QStringLiteral( "name" ), QStringLiteral( "circle" ) );
  return std::unique_ptr<VlmMarkerSymbol>( VlmMarkerSymbol::createSimple( props ) );
}

VlmLegendSymbolList VlmDataDefinedSizeLegend::legendSymbolList() const
{
  VlmLegendSymbolList list;
  if ( mType == LegendCollapsed )
  {
    // the symbols are set afterwards: the entries name no symbol of a renderer as their key
    VlmLegendSymbolItem item( nullptr, mTitleLabel, QStringLiteral( "data-defined-size" ) );
    item.setSymbol( mSymbol.get() );
    item.setDataDefinedSizeLegendSettings( new VlmDataDefinedSizeLegend( *this ) );
    list << item;
    return list;
  }

  if ( !mTitleLabel.isEmpty() )
    list << VlmLegendSymbolItem( nullptr, mTitleLabel, QStringLiteral( "data-defined-size-title" ) );

  const QList<SizeClass> classes = effectiveClasses();
  std::unique_ptr<VlmMarkerSymbol> s = drawingSymbol();
  for ( int i = 0; i < classes.count(); ++i )
  {
    s->setSize( classes.at( i ).size );
    // The keys follow the position in the list, so they shift when a class is inserted or removed
    // before them.
    VlmLegendSymbolItem item( nullptr, classes.at( i ).label, QStringLiteral( "data-defined-size-%1" ).arg( i ), false );
    item.setSymbol( s.get() );
    list << item;
  }
  return list;
}

// Lays out the whole legend first and reports its size and label offset, then draws if the context
// has a painter. A caller can therefore measure with a null painter, as collapsedLegendImage()
// does. Coordinates start at 0, 0, with the title on top, the markers on the left and the labels
// on the right.
void VlmDataDefinedSizeLegend::drawCollapsedLegend( VlmRenderContext &context, QSize *outputSize, int *labelXOffset ) const
{
  if ( mType != LegendCollapsed )
  {
    // the size stays as it was; the offset is always defined
    if ( labelXOffset )
      *labelXOffset = 0;
    return;
  }

  QList<SizeClass> classes = effectiveClasses();
  // the largest marker is drawn first so that the smaller ones stay on top of it
  std::stable_sort( classes.begin(), classes.end(), []( const SizeClass &a, const SizeClass &b ) { return a.size > b.size; } );

  std::unique_ptr<VlmMarkerSymbol> symbol = drawingSymbol();
  QList<QSizeF> markerSizes;
  double maxWidth = 0, maxHeight = 0;
  for ( const SizeClass &c : std::as_const( classes ) )
  {
    symbol->setSize( c.size );
    QSizeF size = symbol->bounds( QPointF( 0, 0 ), context ).size();
    // A symbol without usable bounds is taken as a square of its nominal size, so that it still
    // gets room.
    if ( !size.isValid() || size.isEmpty() )
    {
      const double d = context.convertToPainterUnits( c.size, symbol->sizeUnit(), symbol->sizeMapUnitScale() );
      size = QSizeF( d, d );
    }
    // Kept parallel to classes: one index serves markerSizes, centers, tops and labelYs below.
    markerSizes << size;
    maxWidth = std::max( maxWidth, size.width() );
    maxHeight = std::max( maxHeight, size.height() );
  }

  // Without a GUI application the text measures stay 0; markers and leaders are still laid out and
  // drawn, and the text step is skipped.
  const bool withText = canLayOutText();
  const QFont font = scaledFont( mFont, context );
  double textHeight = 0;
  double maxLabelWidth = 0;
  double titleWidth = 0;
  QStringList titleLines;
  if ( withText )
  {
    const QFontMetricsF fm( font );
    textHeight = fm.height();
    for ( const SizeClass &c : std::as_const( classes ) )
      maxLabelWidth = std::max( maxLabelWidth, fm.horizontalAdvance( c.label ) );
    if ( !mTitleLabel.isEmpty() )
    {
      titleLines = mTitleLabel.split( QLatin1Char( '\n' ) );
      for ( const QString &line : std::as_const( titleLines ) )
        titleWidth = std::max( titleWidth, fm.horizontalAdvance( line ) );
    }
  }
  const double gap = LABEL_GAP_MM * context.scaleFactor();
  // Two title lines of 20 units and a gap of 8 take 2 * 20 + 4 = 44 units above the markers.
  const double titleHeight = titleLines.isEmpty() ? 0 : titleLines.count() * textHeight + gap / 2;

  // marker tops, from the largest marker down; each label sits at its marker's top unless
  // that would overlap the label above it
  const double markersTop = titleHeight;
  QList<double> centers, tops, labelYs;
  double previousLabel = markersTop - textHeight;
  for ( const QSizeF &size : std::as_const( markerSizes ) )
  {
    // AlignBottom puts the marker bottoms on one line; otherwise the markers share a centre. With
    // heights 40 and 10 and markersTop 0, the centres are 20 and 35 in the first case, 20 and 20
    // in the second.
    const double center = mVAlign == AlignBottom ? markersTop + maxHeight - size.height() / 2 : markersTop + maxHeight / 2;
    const double top = center - size.height() / 2;
    // The result is the label's vertical centre, and the last bound keeps the first label from
    // rising above markersTop. With a text height of 12 and bottom-aligned markers 40, 36 and 20
    // high, the tops are 0, 4 and 20, and the labels land at 6, 18 and 30.
    const double labelY = std::max( { top, previousLabel + textHeight, markersTop + textHeight / 2 } );
    centers << center;
    tops << top;
    labelYs << labelY;
    previousLabel = labelY;
  }

  const double labelX = classes.isEmpty() ? 0 : maxWidth + gap;
  const double markersBottom = markersTop + maxHeight;
  // The last label is the lowest, because each one is placed at least a text height below the one
  // before. Labels pushed down this way can end below the markers.
  const double labelsBottom = labelYs.isEmpty() ? 0 : labelYs.last() + textHeight / 2;
  const double width = std::max( titleWidth, labelX + maxLabelWidth );
  const double height = std::max( { titleHeight, markersBottom, labelsBottom } );

  if ( outputSize )
    *outputSize = QSize( static_cast<int>( std::ceil( width ) ), static_cast<int>( std::ceil( height ) ) );
  if ( labelXOffset )
    *labelXOffset = static_cast<int>( std::round( labelX ) );

  QPainter *p = context.painter();
  if ( !p )
    return;

  p->save();
  p->setRenderHint( QPainter::Antialiasing, true );

  symbol->startRender( context );
  for ( int i = 0; i < classes.count(); ++i )
  {
    symbol->setSize( classes.at( i ).size );
    symbol->renderPoint( QPointF( maxWidth / 2, centers.at( i ) ), nullptr, context );
  }
  symbol->stopRender( context );

  QPen pen( mTextColor );
  pen.setWidthF( std::max( 1.0, LEADER_WIDTH_MM * context.scaleFactor() ) );
  p->setPen( pen );
  p->setBrush( Qt::NoBrush );
  for ( int i = 0; i < classes.count(); ++i )
  {
    QPolygonF leader;
    // The leader runs flat from the marker's top to just past the widest marker, then slants to
    // its label. With maxWidth 40 and gap 8 its x values are 20, 42.4 and 46.4, and the label
    // starts at 48.
    leader << QPointF( maxWidth / 2, tops.at( i ) ) << QPointF( maxWidth + gap * 0.3, tops.at( i ) )
           << QPointF( labelX - gap * 0.2, labelYs.at( i ) );
    p->drawPolyline( leader );
  }

  if ( withText )
  {
    p->setFont( font );
    p->setPen( mTextColor );
    double y = 0;
    for ( const QString &line : std::as_const( titleLines ) )
    {
      p->drawText( QRectF( 0, y, width, textHeight ), mTextAlignment | Qt::AlignVCenter, line );
      y += textHeight;
    }
    for ( int i = 0; i < classes.count(); ++i )
      p->drawText( QRectF( labelX, labelYs.at( i ) - textHeight / 2, maxLabelWidth, textHeight ), mTextAlignment | Qt::AlignVCenter, classes.at( i ).label );
  }
  p->restore();
}

QImage VlmDataDefinedSizeLegend::collapsedLegendImage( VlmRenderContext &context, const QColor &backgroundColor, double paddingMM ) const
{
  if ( mType != LegendCollapsed )
    return QImage();

  // Two passes: the first, without a painter, finds the size of the image, and the second draws
  // into it. Both use copies of the context, so the caller's context keeps its painter.
  VlmRenderContext measure( context );
  measure.setPainter( nullptr );
  QSize size;
  drawCollapsedLegend( measure, &size );
  const int padding = static_cast<int>( std::ceil( paddingMM * context.scaleFactor() ) );
  // A padding of 1 mm at 3.78 units per millimetre is rounded up to 4, which adds 8 to width and
  // height. The floor of 1 avoids a null image when there is nothing to show.
  QImage image( std::max( 1, size.width() + 2 * padding ), std::max( 1, size.height() + 2 * padding ), QImage::Format_ARGB32_Premultiplied );
  image.fill( backgroundColor );

  QPainter painter( &image );
  painter.translate( padding, padding );
  VlmRenderContext drawing( context );
  drawing.setPainter( &painter );
  drawCollapsedLegend( drawing );
  painter.end();
  return image;
}

// Returns null for a null element or an unknown type, otherwise a new legend owned by the caller.
// The child elements are optional: a missing one leaves its members as the class sets them.
VlmDataDefinedSizeLegend *VlmDataDefinedSizeLegend::readXml( const QDomElement &elem, const VlmReadWriteContext &context )
{
  if ( elem.isNull() )
    return nullptr;
  const QString type = elem.attribute( QStringLiteral( "type" ) );
  if ( type != QLatin1String( "separated" ) && type != QLatin1String( "collapsed" ) )
    return nullptr;

  VlmDataDefinedSizeLegend *legend = new VlmDataDefinedSizeLegend;
  legend->mType = type == QLatin1String( "collapsed" ) ? LegendCollapsed : LegendSeparated;
  legend->mVAlign = elem.attribute( QStringLiteral( "valign" ) ) == QLatin1String( "center" ) ? AlignCenter : AlignBottom;
  if ( elem.hasAttribute( QStringLiteral( "title" ) ) )
    legend->mTitleLabel = elem.attribute( QStringLiteral( "title" ) );

  const QDomElement symbolElem = elem.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !symbolElem.isNull() )
  {
    VlmSymbol *symbol = VlmSymbolLayerUtils::loadSymbol( symbolElem, context );
    // The type test makes the cast valid; a loaded symbol of another type is deleted, since it is
    // owned here.
    if ( symbol && symbol->type() == VlmSymbol::Marker )
      legend->mSymbol.reset( static_cast<VlmMarkerSymbol *>( symbol ) );
    else
      delete symbol;
  }

  const QDomElement transformerElem = elem.firstChildElement( QStringLiteral( "size-scale-transformer" ) );
  if ( !transformerElem.isNull() )
  {
    std::unique_ptr<VlmSizeScaleTransformer> transformer( new VlmSizeScaleTransformer );
    // Kept only if the stored values load; otherwise the unique_ptr frees it and the legend has no
    // transformer.
    if ( transformer->loadVariant( VlmXmlUtils::readVariant( transformerElem.firstChildElement() ) ) )
      legend->mSizeScaleTransformer = std::move( transformer );
  }

  const QDomElement classesElem = elem.firstChildElement( QStringLiteral( "classes" ) );
  for ( QDomElement c = classesElem.firstChildElement( QStringLiteral( "class" ) ); !c.isNull(); c = c.nextSiblingElement( QStringLiteral( "class" ) ) )
    legend->mSizeClasses << SizeClass( c.attribute( QStringLiteral( "size" ) ).toDouble(), c.attribute( QStringLiteral( "label" ) ) );

  const QDomElement textElem = elem.firstChildElement( QStringLiteral( "text-style" ) );
  if ( !textElem.isNull() )
  {
    QFont font;
    if ( font.fromString( textElem.attribute( QStringLiteral( "font" ) ) ) )
      legend->mFont = font;
    legend->mTextColor = VlmSymbolLayerUtils::decodeColor( textElem.attribute( QStringLiteral( "color" ) ) );
    legend->mTextAlignment = alignmentFromName( textElem.attribute( QStringLiteral( "align" ) ) );
  }
  return legend;
}

void VlmDataDefinedSizeLegend::writeXml( QDomElement &elem, const VlmReadWriteContext &context ) const
{
  QDomDocument doc = elem.ownerDocument();
  elem.setAttribute( QStringLiteral( "type" ), mType == LegendCollapsed ? QStringLiteral( "collapsed" ) : QStringLiteral( "separated" ) );
  elem.setAttribute( QStringLiteral( "valign" ), mVAlign == AlignCenter ? QStringLiteral( "center" ) : QStringLiteral( "bottom" ) );
  // A null title is left out while an empty one is written, matching the hasAttribute() test in
  // readXml().
  if ( !mTitleLabel.isNull() )
    elem.setAttribute( QStringLiteral( "title" ), mTitleLabel );

  if ( mSymbol )
    elem.appendChild( VlmSymbolLayerUtils::saveSymbol( QStringLiteral( "source" ), mSymbol.get(), doc, context ) );

  if ( mSizeScaleTransformer )
  {
    QDomElement transformerElem = doc.createElement( QStringLiteral( "size-scale-transformer" ) );
    transformerElem.appendChild( VlmXmlUtils::writeVariant( mSizeScaleTransformer->toVariant(), doc ) );
    elem.appendChild( transformerElem );
  }

  if ( !mSizeClasses.isEmpty() )
  {
    QDomElement classesElem = doc.createElement( QStringLiteral( "classes" ) );
    for ( const SizeClass &c : mSizeClasses )
    {
      QDomElement classElem = doc.createElement( QStringLiteral( "class" ) );
      // 17 significant digits let a double survive the trip through text unchanged.
      classElem.setAttribute( QStringLiteral( "size" ), QString::number( c.size, 'g', 17 ) );
      classElem.setAttribute( QStringLiteral( "label" ), c.label );
      classesElem.appendChild( classElem );
    }
    elem.appendChild( classesElem );
  }

  QDomElement textElem = doc.createElement( QStringLiteral( "text-style" ) );
  textElem.setAttribute( QStringLiteral( "font" ), mFont.toString() );
  textElem.setAttribute( QStringLiteral( "color" ), VlmSymbolLayerUtils::encodeColor( mTextColor ) );
  textElem.setAttribute( QStringLiteral( "align" ), alignmentName( mTextAlignment ) );
  elem.appendChild( textElem );
}

VlmLegendSymbolList vlmDataDefinedSizeLegendItems( const VlmDataDefinedSizeLegend *settings, const VlmSymbol *symbol,
    const QList<const VlmSymbol *> &classSymbols )
{
  if ( !settings || !symbol || symbol->type() != VlmSymbol::Marker )
    return VlmLegendSymbolList();
  const VlmMarkerSymbol *marker = static_cast<const VlmMarkerSymbol *>( symbol );
  const VlmProperty ddSize = marker->dataDefinedSize();
  if ( !ddSize || !ddSize.isActive() )
    return VlmLegendSymbolList();
  // the sizes of the legend hold only when every class is sized by the same property
  for ( const VlmSymbol *s : classSymbols )
  {
    // The type test comes before the cast; a null, non-marker or differently sized symbol ends the
    // search with no entries.
    if ( !s || s->type() != VlmSymbol::Marker || static_cast<const VlmMarkerSymbol *>( s )->dataDefinedSize() != ddSize )
      return VlmLegendSymbolList();
  }
  // The update works on a copy, so the title, symbol and transformer in the caller's settings stay
  // as they are.
  VlmDataDefinedSizeLegend legend( *settings );
  legend.updateFromSymbolAndProperty( marker, ddSize );
  return legend.legendSymbolList();
}

void vlmSaveDataDefinedSizeLegend( const VlmDataDefinedSizeLegend *settings, QDomElement &rendererElem, const VlmReadWriteContext &context )
{
  // Without settings no element is written, and vlmLoadDataDefinedSizeLegend() then returns null
  // because readXml() gets a null element.
  if ( !settings )
    return;
  QDomElement elem = rendererElem.ownerDocument().createElement( QStringLiteral( "data-defined-size-legend" ) );
  settings->writeXml( elem, context );
  rendererElem.appendChild( elem );
}

VlmDataDefinedSizeLegend *vlmLoadDataDefinedSizeLegend( const QDomElement &rendererElem, const VlmReadWriteContext &context )
{
  return VlmDataDefinedSizeLegend::readXml( rendererElem.firstChildElement( QStringLiteral( "data-defined-size-legend" ) ), context );
}
