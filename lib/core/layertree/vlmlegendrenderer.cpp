/*
 * Measures and paints legend entries from one list of items. collectItems walks the layer tree
 * depth first and turns titles and legend nodes into measured items; layout spreads them over
 * columns and adds up the total size. minimumSize returns that size alone, while drawLegend runs
 * layout again and paints from the columns it computed, so no measurement is kept between calls.
 * Measuring and painting must count the same margins, line gaps and symbol widths: a change in
 * textItemSize or collectItems needs its match in drawTitle or drawItem.
 */
#include "vlmlegendrenderer.h"

#include "vlmlayertree.h"
#include "vlmlayertreelayer.h"
#include "vlmlayertreemodel.h"
#include "vlmlayertreemodellegendnode.h"

#include <QPainter>

static const QString STYLE_KEY = QStringLiteral( "legend/title-style" );

// The model is held by a QPointer, which turns null when the model is destroyed; layout and
// nodeTitle test for that.
VlmLegendRenderer::VlmLegendRenderer( VlmLayerTreeModel *legendModel, const VlmLegendSettings &settings )
  : mLegendModel( legendModel )
  , mSettings( settings )
{
}

// A style name stored on the node wins over the default for its kind. A null model is accepted and
// only skips the test for an embedded legend node, so such a layer then counts as Subgroup.
VlmLegendStyle::Style VlmLegendRenderer::nodeLegendStyle( VlmLayerTreeNode *node, VlmLayerTreeModel *model )
{
  if ( !node )
    return VlmLegendStyle::Undefined;
  const QString styleName = node->customProperty( STYLE_KEY ).toString();
  if ( !styleName.isEmpty() )
  {
    const VlmLegendStyle::Style style = VlmLegendStyle::styleFromName( styleName );
    // A stored name that maps to Undefined is ignored, and the defaults below apply.
    if ( style != VlmLegendStyle::Undefined )
      return style;
  }
  if ( VlmLayerTree::isGroup( node ) )
    return VlmLegendStyle::Group;
  if ( VlmLayerTree::isLayer( node ) )
  {
    // a layer whose only legend node is its icon shows that node with the layer's name instead
    if ( model && model->legendNodeEmbeddedInParent( static_cast<VlmLayerTreeLayer *>( node ) ) )
      return VlmLegendStyle::Hidden;
    return VlmLegendStyle::Subgroup;
  }
  return VlmLegendStyle::Undefined;
}

void VlmLegendRenderer::setNodeLegendStyle( VlmLayerTreeNode *node, VlmLegendStyle::Style style )
{
  if ( !node )
    return;
  // Undefined is kept as the absence of the property, so that nodeLegendStyle derives the style
  // from the node again.
  if ( style == VlmLegendStyle::Undefined )
    node->removeCustomProperty( STYLE_KEY );
  else
    node->setCustomProperty( STYLE_KEY, VlmLegendStyle::styleName( style ) );
}

QString VlmLegendRenderer::nodeTitle( VlmLayerTreeNode *node ) const
{
  if ( !node )
    return QString();
  if ( mLegendModel )
  {
    // With a VlmLegendModel this text is the node's own legend title when one is set. The plain
    // node name serves when the model is gone or has no index for the node.
    const QModelIndex index = mLegendModel->node2index( node );
    if ( index.isValid() )
      return mLegendModel->data( index, Qt::DisplayRole ).toString();
  }
  return node->name();
}

// Size of the wrapped text without style margins. The gap of line spacing plus descent lies
// between lines, not after the last: three lines of height 4 with spacing 1 and descent 1 take 3 *
// 4 + 2 * 2 = 16.
QSizeF VlmLegendRenderer::textItemSize( const QString &text, VlmLegendStyle::Style style ) const
{
  const QFont font = mSettings.style( style ).font();
  const QStringList lines = mSettings.splitStringForWrapping( text );
  double width = 0;
  for ( const QString &line : lines )
    width = std::max( width, mSettings.textWidthMillimeters( font, line ) );
  // The digit 0 stands in for the height of any line, so lines are evenly spaced whatever letters
  // they hold.
  const double lineHeight = mSettings.fontHeightCharacterMM( font, QChar( '0' ) );
  const double height = lines.count() * lineHeight + ( lines.count() - 1 ) * ( mSettings.lineSpacing() + mSettings.fontDescentMillimeters( font ) );
  return QSizeF( width, height );
}

QSizeF VlmLegendRenderer::titleSize() const
{
  // An empty title takes no room, not even its bottom margin, so the columns then start right at
  // the box space.
  if ( mSettings.title().isEmpty() )
    return QSizeF( 0, 0 );
  const QSizeF text = textItemSize( mSettings.title(), VlmLegendStyle::Title );
  VlmLegendStyle style = mSettings.style( VlmLegendStyle::Title );
  return QSizeF( text.width(), text.height() + style.margin( VlmLegendStyle::Bottom ) );
}

// Needs a model: mLegendModel is used here without a test, which layout makes first. The counter
// goes through the recursion by reference, so no number is used twice: a group with two layers
// yields runs 1, 2 and 3.
void VlmLegendRenderer::collectItems( VlmLayerTreeGroup *group, QList<Item> &items, int &run )
{
  for ( VlmLayerTreeNode *node : group->children() )
  {
    if ( VlmLayerTree::isGroup( node ) )
    {
      VlmLayerTreeGroup *child = static_cast<VlmLayerTreeGroup *>( node );
      const VlmLegendStyle::Style style = nodeLegendStyle( node, mLegendModel );
      ++run;
      // A hidden group loses only its title; its children are still collected below.
      if ( style != VlmLegendStyle::Hidden )
      {
        Item item;
        item.node = node;
        item.style = style;
        item.run = run;
        item.size = textItemSize( nodeTitle( node ), style );
        VlmLegendStyle s = mSettings.style( style );
        // Both margins count here because drawLegend adds the top one and drawItem returns the
        // bottom one.
        item.fullHeight = s.margin( VlmLegendStyle::Top ) + item.size.height() + s.margin( VlmLegendStyle::Bottom );
        items << item;
      }
      collectItems( child, items, run );
    }
    else if ( VlmLayerTree::isLayer( node ) )
    {
      VlmLayerTreeLayer *nodeLayer = static_cast<VlmLayerTreeLayer *>( node );
      ++run;
      const VlmLegendStyle::Style style = nodeLegendStyle( node, mLegendModel );
      const QList<VlmLayerTreeModelLegendNode *> legendNodes = mLegendModel->layerLegendNodes( nodeLayer );
      if ( style != VlmLegendStyle::Hidden || legendNodes.isEmpty() )
      {
        if ( style != VlmLegendStyle::Hidden )
        {
          Item item;
          item.node = node;
          item.style = style;
          item.run = run;
          item.size = textItemSize( nodeTitle( node ), style );
          VlmLegendStyle s = mSettings.style( style );
          item.fullHeight = s.margin( VlmLegendStyle::Top ) + item.size.height() + s.margin( VlmLegendStyle::Bottom );
          items << item;
        }
      }
      // Legend nodes share the run of their layer and are listed even when the layer's title is
      // hidden.
      for ( VlmLayerTreeModelLegendNode *legendNode : legendNodes )
      {
        Item item;
        item.node = node;
        item.legendNode = legendNode;
        item.style = VlmLegendStyle::Symbol;
        item.run = run;
        // Without a context the call serves for its metrics alone; drawItem calls it again with a
        // painter.
        const VlmLayerTreeModelLegendNode::ItemMetrics m = legendNode->draw( mSettings, nullptr );
        // an embedded node is drawn with the layer's name as its label
        const QSizeF labelSize = m.labelSize.isValid() ? m.labelSize : QSizeF( 0, 0 );
        const QSizeF symbolSize = m.symbolSize.isValid() ? m.symbolSize : QSizeF( 0, 0 );
        item.symbolWidth = symbolSize.width();
        // Symbol and label stand side by side, so widths add up and the taller one gives the
        // height. A symbol 7 wide, margins of 0 and 2 and a label 20 wide make 29.
        item.size = QSizeF( symbolSize.width() + mSettings.style( VlmLegendStyle::Symbol ).margin( VlmLegendStyle::Right )
                            + mSettings.style( VlmLegendStyle::SymbolLabel ).margin( VlmLegendStyle::Left ) + labelSize.width(),
                            std::max( symbolSize.height(), labelSize.height() ) );
        // No bottom margin is counted, in step with the height that drawItem returns for legend
        // nodes.
        item.fullHeight = mSettings.style( VlmLegendStyle::Symbol ).margin( VlmLegendStyle::Top ) + item.size.height();
        items << item;
      }
    }
  }
}

// Refills all three lists. Without a model or root group the result is just the title and the box
// space.
QSizeF VlmLegendRenderer::layout( QList<Item> &items, QList<double> &columnWidths, QList<double> &columnSymbolWidths )
{
  items.clear();
  columnWidths.clear();
  columnSymbolWidths.clear();
  if ( mLegendModel && mLegendModel->rootGroup() )
  {
    int run = 0;
    collectItems( mLegendModel->rootGroup(), items, run );
  }

  // A column count of zero or less is taken as one, which also keeps the division below defined.
  const int columnCount = std::max( 1, mSettings.columnCount() );
  double totalHeight = 0;
  for ( const Item &item : std::as_const( items ) )
    totalHeight += item.fullHeight;
  // This is a goal, not a limit: a run that may not break, or the last column, can grow past it.
  const double targetHeight = totalHeight / columnCount;

  // fill the columns one after the other; a new column starts at the start of a run (or at
  // any item when layers may be split) once the current one reached its share of the height
  int column = 0;
  double columnHeight = 0;
  QList<double> columnHeights;
  columnHeights << 0;
  for ( int i = 0; i < items.count(); ++i )
  {
    Item &item = items[i];
    const bool runStart = i == 0 || items.at( i - 1 ).run != item.run;
    // A split inside a layer needs legend nodes on both sides, so a layer title stays with its
    // first symbol. For the first item runStart is true and the item before it is not read.
    const bool mayBreak = runStart || ( mSettings.splitLayer() && item.legendNode && items.at( i - 1 ).legendNode );
    // Breaks when more than half of the item would lie beyond the target. With a target of 30 and
    // 25 filled, an item 12 high moves on (25 + 6 = 31), while one 8 high stays (25 + 4 = 29).
    if ( i > 0 && mayBreak && column < columnCount - 1 && columnHeight > 0 && columnHeight + item.fullHeight / 2 > targetHeight )
    {
      ++column;
      columnHeight = 0;
      columnHeights << 0;
      item.columnStart = true;
    }
    item.column = column;
    // the top margin of the first item of a column is not drawn
    const double h = columnHeight == 0 ? item.fullHeight - mSettings.style( item.style ).margin( VlmLegendStyle::Top ) : item.fullHeight;
    columnHeight += h;
    columnHeights.last() = columnHeight;
  }
  // The loop marks only the starts of later columns, so the first item gets its mark here.
  if ( !items.isEmpty() && !items.first().columnStart )
    items.first().columnStart = true;

  const int usedColumns = columnHeights.count();
  for ( int c = 0; c < usedColumns; ++c )
  {
    columnWidths << 0;
    columnSymbolWidths << 0;
  }
  // The widest symbol of a column must be known before the item widths below can be computed,
  // hence a pass of its own.
  for ( const Item &item : std::as_const( items ) )
  {
    columnSymbolWidths[item.column] = std::max( columnSymbolWidths.at( item.column ), item.symbolWidth );
  }
  for ( const Item &item : std::as_const( items ) )
  {
    double width = item.size.width();
    // Labels start behind the column's widest symbol, so a narrower one adds the difference: with
    // a column symbol width of 10, an item 29 wide whose symbol takes 7 needs 32.
    if ( item.legendNode )
      width += columnSymbolWidths.at( item.column ) - item.symbolWidth;
    columnWidths[item.column] = std::max( columnWidths.at( item.column ), width );
  }
  if ( mSettings.equalColumnWidth() && !columnWidths.isEmpty() )
  {
    const double maxWidth = *std::max_element( columnWidths.begin(), columnWidths.end() );
    for ( double &w : columnWidths )
      w = maxWidth;
  }

  double contentWidth = 0;
  for ( int c = 0; c < columnWidths.count(); ++c )
    contentWidth += columnWidths.at( c ) + ( c > 0 ? mSettings.columnSpace() : 0 );
  const double contentHeight = columnHeights.isEmpty() ? 0 : *std::max_element( columnHeights.begin(), columnHeights.end() );

  const QSizeF title = titleSize();
  const double width = std::max( contentWidth, title.width() ) + 2 * mSettings.boxSpace();
  const double height = title.height() + contentHeight + 2 * mSettings.boxSpace();
  return QSizeF( width, height );
}

QSizeF VlmLegendRenderer::minimumSize()
{
  QList<Item> items;
  QList<double> widths, symbolWidths;
  return layout( items, widths, symbolWidths );
}

void VlmLegendRenderer::drawTitle( QPainter *painter, double width )
{
  if ( mSettings.title().isEmpty() )
    return;
  const QFont font = mSettings.style( VlmLegendStyle::Title ).font();
  const QStringList lines = mSettings.splitStringForWrapping( mSettings.title() );
  const double lineHeight = mSettings.fontHeightCharacterMM( font, QChar( '0' ) );
  // Text is placed by its baseline, so the first line sits one line height below the box space.
  double y = mSettings.boxSpace() + lineHeight;
  for ( const QString &line : lines )
  {
    const double textWidth = mSettings.textWidthMillimeters( font, line );
    double x = mSettings.boxSpace();
    if ( mSettings.titleAlignment() == Qt::AlignHCenter )
      x = ( width - textWidth ) / 2;
    else if ( mSettings.titleAlignment() == Qt::AlignRight )
      x = width - mSettings.boxSpace() - textWidth;
    mSettings.drawText( painter, x, y, line, font );
    y += lineHeight + mSettings.lineSpacing() + mSettings.fontDescentMillimeters( font );
  }
}

// Draws an item whose top is at y and returns how far to move down after it. The top margin is not
// included, since drawLegend has already added it.
double VlmLegendRenderer::drawItem( QPainter *painter, const Item &item, double x, double y, double columnWidth, double symbolWidth )
{
  Q_UNUSED( columnWidth )
  if ( item.legendNode )
  {
    VlmLayerTreeModelLegendNode::ItemContext ctx;
    ctx.painter = painter;
    ctx.point = QPointF( x, y );
    // The column's widest symbol, not this item's own, so that labels line up within the width
    // layout reserved.
    ctx.labelXOffset = symbolWidth;
    const VlmLayerTreeModelLegendNode::ItemMetrics m = item.legendNode->draw( mSettings, &ctx );
    const double symbolHeight = m.symbolSize.isValid() ? m.symbolSize.height() : 0;
    const double labelHeight = m.labelSize.isValid() ? m.labelSize.height() : 0;
    return std::max( symbolHeight, labelHeight );
  }

  const QFont font = mSettings.style( item.style ).font();
  const QStringList lines = mSettings.splitStringForWrapping( nodeTitle( item.node ) );
  const double lineHeight = mSettings.fontHeightCharacterMM( font, QChar( '0' ) );
  double lineY = y + lineHeight;
  for ( const QString &line : lines )
  {
    mSettings.drawText( painter, x, lineY, line, font );
    lineY += lineHeight + mSettings.lineSpacing() + mSettings.fontDescentMillimeters( font );
  }
  VlmLegendStyle s = mSettings.style( item.style );
  return item.size.height() + s.margin( VlmLegendStyle::Bottom );
}

void VlmLegendRenderer::drawLegend( QPainter *painter )
{
  if ( !painter )
    return;
  QList<Item> items;
  QList<double> columnWidths, columnSymbolWidths;
  const QSizeF minSize = layout( items, columnWidths, columnSymbolWidths );
  // An unset, invalid or null preferred size gives way to the minimum size. The choice affects
  // only the title's alignment; columns keep their widths from layout.
  const QSizeF size = mLegendSize.isValid() && !mLegendSize.isNull() ? mLegendSize : minSize;

  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, mSettings.useAdvancedEffects() );
  drawTitle( painter, size.width() );

  const double top = mSettings.boxSpace() + titleSize().height();
  double x = mSettings.boxSpace();
  double y = top;
  int column = 0;
  for ( const Item &item : std::as_const( items ) )
  {
    if ( item.column != column )
    {
      // Uses the width of the column being left, so it must run before column changes. One step is
      // enough because layout raises the number by one at a time. From x = 2, a width of 40 and a
      // space of 2 lead to 44.
      x += columnWidths.at( column ) + mSettings.columnSpace();
      column = item.column;
      y = top;
    }
    // layout left this margin out of the column height for column starts, so it is skipped here
    // too.
    if ( !item.columnStart )
      y += mSettings.style( item.style ).margin( VlmLegendStyle::Top );
    y += drawItem( painter, item, x, y, columnWidths.at( column ), columnSymbolWidths.at( column ) );
  }
  painter->restore();
}
