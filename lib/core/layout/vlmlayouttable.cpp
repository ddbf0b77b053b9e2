/*
 * Lays out and draws a table of text cells that can run over several frames. refreshAttributes()
 * fetches the contents, measures columns and rows and then has distributeRows() give each frame a
 * range of rows; rowRange(), totalHeight() and render() read those ranges back. The measured maps
 * hold bare text sizes in millimetres, to which columnWidth(), headerHeight() and rowHeight() add
 * the cell margins. Row -1 stands for the header throughout. The maps and ranges go stale when
 * contents, fonts or columns change without another refreshAttributes().
 */
#include "vlmlayouttable.h"
#include "vlmlayout.h"
#include "vlmlayoutframe.h"
#include "vlmlayoutitem.h"
#include "vlmlayoututils.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"

#include <QPainter>

namespace
{
  // Gives the XML element name of a style group. Writing and reading both go through it, so a
  // changed name means that styles stored earlier are no longer found.
  const char *groupName( VlmLayoutTable::CellStyleGroup group )
  {
    switch ( group )
    {
      case VlmLayoutTable::OddColumns:
        return "oddColumns";
      case VlmLayoutTable::EvenColumns:
        return "evenColumns";
      case VlmLayoutTable::OddRows:
        return "oddRows";
      case VlmLayoutTable::EvenRows:
        return "evenRows";
      case VlmLayoutTable::FirstColumn:
        return "firstColumn";
      case VlmLayoutTable::LastColumn:
        return "lastColumn";
      case VlmLayoutTable::HeaderRow:
        return "headerRow";
      case VlmLayoutTable::FirstRow:
        return "firstRow";
      case VlmLayoutTable::LastRow:
        return "lastRow";
    }
    return "";
  }

  // The constructor, the writer and the reader loop over this list: a group left out of it gets no
  // initial style and is neither stored nor restored.
  const QList<VlmLayoutTable::CellStyleGroup> ALL_GROUPS
  {
    VlmLayoutTable::OddColumns, VlmLayoutTable::EvenColumns, VlmLayoutTable::OddRows, VlmLayoutTable::EvenRows,
    VlmLayoutTable::FirstColumn, VlmLayoutTable::LastColumn, VlmLayoutTable::HeaderRow, VlmLayoutTable::FirstRow, VlmLayoutTable::LastRow,
  };

  double maxLineWidth( const QFont &font, const QString &text )
  {
    double width = 0;
    const QStringList lines = text.split( QLatin1Char( '\n' ) );
    for ( const QString &line : lines )
      width = std::max( width, VlmLayoutUtils::textWidthMM( font, line ) );
    return width;
  }

  double linesHeight( const QFont &font, const QString &text )
  {
    // The first line takes ascent plus descent, further lines a full font height. With ascent 3,
    // descent 1 and font height 5, three lines need 4 + 2 * 5 = 14. Empty text still counts as one
    // line.
    const int lines = std::max( 1, text.count( QLatin1Char( '\n' ) ) + 1 );
    return VlmLayoutUtils::fontAscentMM( font ) + VlmLayoutUtils::fontDescentMM( font )
           + ( lines - 1 ) * VlmLayoutUtils::fontHeightMM( font );
  }
}

bool VlmLayoutTableStyle::writeXml( QDomElement &styleElem, QDomDocument & ) const
{
  styleElem.setAttribute( QStringLiteral( "cellBackgroundColor" ), cellBackgroundColor.name( QColor::HexArgb ) );
  styleElem.setAttribute( QStringLiteral( "enabled" ), enabled ? 1 : 0 );
  return true;
}

bool VlmLayoutTableStyle::readXml( const QDomElement &styleElem )
{
  // An unreadable colour becomes opaque white, the same as a missing one; a missing enabled
  // attribute leaves the style off.
  const QColor color( styleElem.attribute( QStringLiteral( "cellBackgroundColor" ), QStringLiteral( "#ffffffff" ) ) );
  cellBackgroundColor = color.isValid() ? color : QColor( 255, 255, 255, 255 );
  enabled = styleElem.attribute( QStringLiteral( "enabled" ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  return true;
}

VlmLayoutTable::VlmLayoutTable( VlmLayout *layout )
  : VlmLayoutMultiFrame( layout )
{
  // Gives every listed group a disabled or default style up front, so that cellStyle() finds an
  // entry for it.
  for ( CellStyleGroup group : ALL_GROUPS )
    mCellStyles.insert( group, VlmLayoutTableStyle() );
}

VlmLayoutTable::~VlmLayoutTable()
{
  // The table owns its columns, see setColumns().
  qDeleteAll( mColumns );
  mColumns.clear();
}

// An unchanged value returns early and saves fetching and measuring the contents again. Otherwise
// the layout is redone before changed() is emitted, so that listeners find sizes that match the
// new value. This goes for colours as well, although they don't alter a size.
#define VLM_TABLE_SETTER( NAME, TYPE, MEMBER ) \
  void VlmLayoutTable::NAME( TYPE value ) \
  { \
    if ( MEMBER == value ) \
      return; \
    MEMBER = value; \
    refreshAttributes(); \
    emit changed(); \
  }

VLM_TABLE_SETTER( setCellMargin, double, mCellMargin )
VLM_TABLE_SETTER( setEmptyTableBehavior, EmptyTableMode, mEmptyTableMode )
VLM_TABLE_SETTER( setEmptyTableMessage, const QString &, mEmptyTableMessage )
VLM_TABLE_SETTER( setShowEmptyRows, bool, mShowEmptyRows )
VLM_TABLE_SETTER( setHeaderFont, const QFont &, mHeaderFont )
VLM_TABLE_SETTER( setHeaderFontColor, const QColor &, mHeaderFontColor )
VLM_TABLE_SETTER( setHeaderHAlignment, HeaderHAlignment, mHeaderHAlignment )
VLM_TABLE_SETTER( setHeaderMode, HeaderMode, mHeaderMode )
VLM_TABLE_SETTER( setContentFont, const QFont &, mContentFont )
VLM_TABLE_SETTER( setContentFontColor, const QColor &, mContentFontColor )
VLM_TABLE_SETTER( setShowGrid, bool, mShowGrid )
VLM_TABLE_SETTER( setGridStrokeWidth, double, mGridStrokeWidth )
VLM_TABLE_SETTER( setGridColor, const QColor &, mGridColor )
VLM_TABLE_SETTER( setHorizontalGrid, bool, mHorizontalGrid )
VLM_TABLE_SETTER( setVerticalGrid, bool, mVerticalGrid )
VLM_TABLE_SETTER( setBackgroundColor, const QColor &, mBackgroundColor )
VLM_TABLE_SETTER( setWrapBehavior, WrapBehavior, mWrapBehavior )

#undef VLM_TABLE_SETTER

void VlmLayoutTable::setColumns( const VlmLayoutTableColumns &columns )
{
  // The new list may share columns with the old one, so the old list is kept aside and a column is
  // deleted only when it was not taken over. Null pointers and repeats are dropped; a column
  // listed twice would be deleted twice by the destructor.
  const VlmLayoutTableColumns previous = mColumns;
  mColumns.clear();
  for ( VlmLayoutTableColumn *column : columns )
  {
    if ( column && !mColumns.contains( column ) )
    {
      // Without a parent, no other object deletes the column along with itself; that is left to
      // the table.
      column->setParent( nullptr );
      mColumns << column;
    }
  }
  for ( VlmLayoutTableColumn *column : previous )
  {
    if ( !mColumns.contains( column ) )
      delete column;
  }
  refreshAttributes();
  emit changed();
}

void VlmLayoutTable::setCellStyle( CellStyleGroup group, const VlmLayoutTableStyle &style )
{
  // A style holds a background colour and a switch, neither of which affects sizes, so a repaint
  // is enough and nothing is measured again.
  mCellStyles[group] = style;
  update();
  emit changed();
}

const VlmLayoutTableStyle *VlmLayoutTable::cellStyle( CellStyleGroup group ) const
{
  auto it = mCellStyles.constFind( group );
  // The pointer leads into mCellStyles and is not the caller's to delete.
  return it == mCellStyles.constEnd() ? nullptr : &it.value();
}

QMap<int, QString> VlmLayoutTable::headerLabels() const
{
  QMap<int, QString> labels;
  for ( int i = 0; i < mColumns.size(); ++i )
    labels.insert( i, mColumns.at( i )->heading() );
  return labels;
}

QString VlmLayoutTable::cellText( const QVariant &value ) const
{
  // Null is tested apart from invalid because a null number would otherwise be printed as 0.
  if ( !value.isValid() || value.isNull() )
    return QString();
  return value.toString();
}

QString VlmLayoutTable::wrappedText( const QString &text, double width, const QFont &font ) const
{
  // A column without a fixed width has nothing to wrap to.
  if ( width <= 0 )
    return text;
  QStringList out;
  const QStringList paragraphs = text.split( QLatin1Char( '\n' ) );
  for ( const QString &paragraph : paragraphs )
  {
    const QStringList words = paragraph.split( QLatin1Char( ' ' ) );
    QString line;
    for ( const QString &word : words )
    {
      const QString candidate = line.isEmpty() ? word : line + QLatin1Char( ' ' ) + word;
      // Words join the line for as long as they fit. With a width of 20, spaces of 1 and words of
      // 12, 6 and 9, the first two make 19 and the third, at 29, starts a new line. A word wider
      // than the column stands alone on its line and is not broken; the test for an empty line
      // prevents a blank line before it.
      if ( !line.isEmpty() && VlmLayoutUtils::textWidthMM( font, candidate ) > width )
      {
        out << line;
        line = word;
      }
      else
        line = candidate;
    }
    // Also runs for an empty paragraph, which keeps blank lines in the text.
    out << line;
  }
  return out.join( QLatin1Char( '\n' ) );
}

bool VlmLayoutTable::calculateMaxColumnWidths()
{
  mMaxColumnWidthMap.clear();
  const QMap<int, QString> labels = headerLabels();
  for ( int c = 0; c < mColumns.size(); ++c )
  {
    // Headings count towards the width unless headers are switched off, even if only the first
    // frame shows them. The text is measured unwrapped, since columnWidth() uses this value just
    // for columns without a fixed width.
    double width = mHeaderMode != NoHeaders ? maxLineWidth( mHeaderFont, labels.value( c ) ) : 0.0;
    for ( const VlmLayoutTableRow &row : qAsConst( mTableContents ) )
      width = std::max( width, maxLineWidth( mContentFont, cellText( row.value( c ) ) ) );
    mMaxColumnWidthMap.insert( c, width );
  }
  return true;
}

bool VlmLayoutTable::calculateMaxRowHeights()
{
  mMaxRowHeightMap.clear();
  const QMap<int, QString> labels = headerLabels();
  double header = 0;
  for ( int c = 0; c < mColumns.size(); ++c )
    header = std::max( header, linesHeight( mHeaderFont, labels.value( c ) ) );
  // The header height is filed under -1, beside the content rows that start at 0. Headings are
  // measured without wrapping, as render() draws them.
  mMaxRowHeightMap.insert( -1, header );
  for ( int r = 0; r < mTableContents.size(); ++r )
  {
    // Starts from one line of text, so a row whose cells are empty keeps a height. rowsVisible()
    // stops at a row without one.
    double height = linesHeight( mContentFont, QString() );
    for ( int c = 0; c < mColumns.size(); ++c )
    {
      QString text = cellText( mTableContents.at( r ).value( c ) );
      // render() wraps under the same condition and to the same width. The two must stay alike, or
      // the drawn text would need another height than the row has.
      if ( mWrapBehavior == WrapText && mColumns.at( c )->width() > 0 )
        text = wrappedText( text, mColumns.at( c )->width(), mContentFont );
      height = std::max( height, linesHeight( mContentFont, text ) );
    }
    mMaxRowHeightMap.insert( r, height );
  }
  return true;
}

double VlmLayoutTable::columnWidth( int column ) const
{
  // A fixed width is the width of the content, and the margins come on top: 30 with a margin of 1
  // gives a column of 32. A column index out of range yields a null column and falls through to
  // the map, which gives 0.
  const VlmLayoutTableColumn *c = mColumns.value( column );
  const double content = c && c->width() > 0 ? c->width() : mMaxColumnWidthMap.value( column );
  return content + 2 * mCellMargin;
}

double VlmLayoutTable::headerHeight() const
{
  return mMaxRowHeightMap.value( -1 ) + 2 * mCellMargin;
}

double VlmLayoutTable::rowHeight( int row ) const
{
  // Rows outside the contents, such as fillers below the last row, get the height of a single line
  // of content text.
  if ( row >= 0 && row < mTableContents.size() )
    return mMaxRowHeightMap.value( row, linesHeight( mContentFont, QString() ) ) + 2 * mCellMargin;
  return emptyRowHeight();
}

double VlmLayoutTable::emptyRowHeight() const
{
  return linesHeight( mContentFont, QString() ) + 2 * mCellMargin;
}

double VlmLayoutTable::totalWidth()
{
  // There is one more vertical line than there are columns. Columns of 20 and 30 with a stroke of
  // 0.5 give 0.5 + 20.5 + 30.5 = 51.5.
  const double gv = mShowGrid && mVerticalGrid ? mGridStrokeWidth : 0;
  double width = gv;
  for ( int c = 0; c < mColumns.size(); ++c )
    width += columnWidth( c ) + gv;
  return width;
}

bool VlmLayoutTable::headerShownIn( int frameIndex ) const
{
  // Layout and drawing both ask this method, so the room reserved for a header and the header
  // drawn always agree.
  if ( mColumns.isEmpty() )
    return false;
  if ( mTableContents.isEmpty() && mEmptyTableMode == HideTable )
    return false;
  switch ( mHeaderMode )
  {
    case FirstFrame:
      return frameIndex < 1;
    case AllFrames:
      return true;
    case NoHeaders:
      return false;
  }
  return false;
}

int VlmLayoutTable::rowsVisible( double frameHeight, int firstRow, bool includeHeader, bool includeEmptyRows ) const
{
  // Adds up lines and rows until the next row no longer fits. In a frame 20 high with a line of
  // 0.5, header and rows of 6, the header brings the sum to 7 and two rows to 13.5 and 20; a third
  // is refused.
  const double gh = mShowGrid && mHorizontalGrid ? mGridStrokeWidth : 0;
  double height = gh;
  if ( includeHeader )
    height += headerHeight() + gh;
  int count = 0;
  // the message of an empty table takes one row
  const int rows = mTableContents.isEmpty() && mEmptyTableMode == ShowMessage ? 1 : mTableContents.size();
  for ( int r = std::max( 0, firstRow ); ; ++r )
  {
    // With empty rows included the contents set no limit, and the loop runs on until the height is
    // used up.
    if ( r >= rows && !includeEmptyRows )
      break;
    const double rh = r < rows ? ( mTableContents.isEmpty() ? emptyRowHeight() : rowHeight( r ) ) : emptyRowHeight();
    // A row without height would fit forever. The 1e-9 absorbs rounding in the sum, so a frame
    // made exactly as high as its rows keeps the last one.
    if ( rh <= 0 || height + rh + gh > frameHeight + 1e-9 )
      break;
    height += rh + gh;
    ++count;
    // Bounds the loop when the rows are tiny compared with the frame.
    if ( count > 100000 )
      break;
  }
  return count;
}

int VlmLayoutTable::rowsVisible( int frameIndex, int firstRow, bool includeEmptyRows ) const
{
  const VlmLayoutFrame *f = frame( frameIndex );
  if ( !f )
    return 0;
  return rowsVisible( f->rect().height(), firstRow, headerShownIn( frameIndex ), includeEmptyRows );
}

QPair<int, int> VlmLayoutTable::rowRange( int frameIndex ) const
{
  // Ranges are half open, from the first row up to but not including the second. An index that has
  // not been laid out gives an empty range.
  if ( frameIndex < 0 || frameIndex >= mFrameRows.size() )
    return qMakePair( 0, 0 );
  return mFrameRows.at( frameIndex );
}

double VlmLayoutTable::totalHeight()
{
  const double gh = mShowGrid && mHorizontalGrid ? mGridStrokeWidth : 0;
  if ( mTableContents.isEmpty() && mEmptyTableMode == HideTable )
    return 0;
  double height = 0;
  const int rows = mTableContents.isEmpty() && mEmptyTableMode == ShowMessage ? 1 : mTableContents.size();
  // Without frames the table is measured as one unbroken piece with its header counted once. With
  // frames, the header and the top line count again in each frame that shows them.
  if ( frameCount() == 0 )
  {
    height = gh + ( mHeaderMode != NoHeaders && !mColumns.isEmpty() ? headerHeight() + gh : 0 );
    for ( int r = 0; r < rows; ++r )
      height += ( mTableContents.isEmpty() ? emptyRowHeight() : rowHeight( r ) ) + gh;
    return height;
  }
  for ( int i = 0; i < mFrameRows.size(); ++i )
  {
    const QPair<int, int> range = mFrameRows.at( i );
    const bool header = headerShownIn( i );
    // The same rule as in distributeRows(): a frame without rows takes no height, except the first
    // one when it shows a header. The two must match for this sum to equal the content sections.
    if ( range.second <= range.first && !( header && i == 0 ) )
      continue;
    height += gh + ( header ? headerHeight() + gh : 0 );
    for ( int r = range.first; r < range.second; ++r )
      height += ( mTableContents.isEmpty() ? emptyRowHeight() : rowHeight( r ) ) + gh;
  }
  return height;
}

QSizeF VlmLayoutTable::totalSize() const
{
  return mTableSize;
}

// The cast is there because totalWidth() is not const; it changes no member.
QSizeF VlmLayoutTable::fixedFrameSize( int ) const
{
  // frames take the table's width; their height is free
  return QSizeF( const_cast<VlmLayoutTable *>( this )->totalWidth(), 0 );
}

// Room for the header, where this frame shows one, and for row 0. The top grid line is added at
// the end, and only if there is something to enclose.
QSizeF VlmLayoutTable::minFrameSize( int frameIndex ) const
{
  double height = 0;
  const double gh = mShowGrid && mHorizontalGrid ? mGridStrokeWidth : 0;
  if ( headerShownIn( frameIndex ) )
    height += headerHeight() + gh;
  if ( !mTableContents.isEmpty() )
    height += rowHeight( 0 ) + gh;
  return QSizeF( 0, height > 0 ? height + gh : 0 );
}

void VlmLayoutTable::distributeRows()
{
  mFrameRows.clear();
  const int rows = mTableContents.isEmpty() && mEmptyTableMode == ShowMessage ? 1 : mTableContents.size();
  const double width = totalWidth();
  int done = 0;
  double y = 0;
  const double gh = mShowGrid && mHorizontalGrid ? mGridStrokeWidth : 0;
  // Gives a frame the next rows that fit and the strip of the table they fill. done and y carry
  // over from call to call, so frames must be placed in ascending order, which also keeps the
  // indexes of mFrameRows equal to the frame indexes. If two frames fit 5 and 7 of 12 rows, their
  // ranges are 0 to 5 and 5 to 12.
  auto place = [&]( int index ) -> int
  {
    VlmLayoutFrame *f = frame( index );
    const bool header = headerShownIn( index );
    const int n = rowsVisible( f->rect().height(), done, header, false );
    mFrameRows << qMakePair( done, done + n );
    double height = 0;
    if ( n > 0 || ( header && index == 0 ) )
    {
      height = gh + ( header ? headerHeight() + gh : 0 );
      for ( int r = done; r < done + n; ++r )
        height += ( mTableContents.isEmpty() ? emptyRowHeight() : rowHeight( r ) ) + gh;
    }
    // The section is as high as the rows placed, not as the frame, so the sections follow one
    // another without gaps.
    f->setContentSection( QRectF( 0, y, width, height ) );
    y += height;
    done += n;
    return n;
  };

  for ( int i = 0; i < frameCount(); ++i )
    place( i );

  // In the other resize modes the frames stay as they are, and rows that don't fit belong to no
  // range.
  const bool grows = resizeMode() == ExtendToNextPage || resizeMode() == RepeatUntilFinished;
  if ( grows && frameCount() > 0 )
  {
    int guard = 0;
    // The guard ends the loop after 1000 added frames even if rows remain.
    while ( done < rows && guard++ < 1000 )
    {
      VlmLayoutFrame *next = extendWithNewFrame();
      if ( !next )
        break;
      // The frame just added has an empty range then, and the loop below removes it again.
      if ( place( frameCount() - 1 ) == 0 )
        break; // a frame too small for one row: stop rather than add pages forever
    }
    // frames left without rows go, with the pages they leave empty
    for ( int i = frameCount() - 1; i > 0; --i )
    {
      // Walks back from the end, so a removal does not shift the indexes still to be tested, and
      // stops at the first frame that holds rows. Frame 0 stays even when it is empty.
      if ( mFrameRows.value( i ).second > mFrameRows.value( i ).first )
        break;
      // The range goes along with its frame to keep both lists in step.
      mFrameRows.removeAt( i );
      removeFrame( i, true );
    }
  }
  mTableSize = QSizeF( width, y );
}

void VlmLayoutTable::recalculateFrameSizes()
{
  // Laying out rows can add and remove frames. While the lock is held, a call that comes back here
  // returns at once and does not start a second distribution inside the first.
  if ( frameSizesLocked() )
    return;
  setFrameSizesLocked( true );
  distributeRows();
  setFrameSizesLocked( false );
  update();
  emit contentsChanged();
}

void VlmLayoutTable::recalculateTableSize()
{
  if ( frameSizesLocked() )
    return;
  setFrameSizesLocked( true );
  recalculateFrameRects();
  // The lock must be released before the next call, because recalculateFrameSizes() does nothing
  // while it is held and the rows would not be distributed to the new frame rectangles.
  setFrameSizesLocked( false );
  recalculateFrameSizes();
}

void VlmLayoutTable::refreshAttributes()
{
  // The order matters: both measurements read the contents, and the frame layout reads the
  // measurements.
  mTableContents.clear();
  getTableContents( mTableContents );
  calculateMaxColumnWidths();
  calculateMaxRowHeights();
  recalculateTableSize();
}

void VlmLayoutTable::refresh()
{
  VlmLayoutMultiFrame::refresh();
  refreshAttributes();
}

bool VlmLayoutTable::contentsContainsRow( const VlmLayoutTableContents &contents, const VlmLayoutTableRow &row ) const
{
  return contents.contains( row );
}

// Takes the row index, -1 for the header or -2 for a filler row below the contents. With both
// OddRows and FirstRow enabled, row 0 ends up in the colour of FirstRow, because it is applied
// later.
QColor VlmLayoutTable::cellBackground( int row, int column ) const
{
  QColor color = mBackgroundColor;
  auto apply = [&]( CellStyleGroup group, bool applies )
  {
    const VlmLayoutTableStyle &style = mCellStyles[group];
    if ( applies && style.enabled )
      color = style.cellBackgroundColor;
  };
  // later groups win over earlier ones
  apply( OddColumns, column % 2 == 0 );
  // Odd and even count from one, so index 0 is the first and therefore an odd column; the rows
  // follow the same rule.
  apply( EvenColumns, column % 2 == 1 );
  // The test for row >= 0 keeps header and filler rows out of the row groups, while the column
  // groups still colour them.
  apply( OddRows, row >= 0 && row % 2 == 0 );
  apply( EvenRows, row >= 0 && row % 2 == 1 );
  apply( FirstColumn, column == 0 );
  apply( LastColumn, column == mColumns.size() - 1 );
  apply( HeaderRow, row == -1 );
  apply( FirstRow, row == 0 );
  // In an empty table the last index is -1, which is also the header's; row >= 0 stops the header
  // from passing as the last row.
  apply( LastRow, row >= 0 && row == mTableContents.size() - 1 );
  return color;
}

void VlmLayoutTable::drawHorizontalGridLines( QPainter *painter, int firstRow, int lastRow, bool drawHeaderLines ) const
{
  if ( !painter || !painter->isActive() || !mShowGrid || !mHorizontalGrid || mGridStrokeWidth <= 0 )
    return;
  // rows past the contents are empty rows; no frame holds more than a few thousand
  firstRow = std::max( 0, firstRow );
  lastRow = std::min( lastRow, firstRow + 10000 );
  const double gh = mGridStrokeWidth;
  const double width = const_cast<VlmLayoutTable *>( this )->totalWidth();
  painter->save();
  // Lines are drawn as filled rectangles one stroke high, not with a pen. A pen stroke would
  // straddle its position, whereas these fill exactly the space the layout sets aside between
  // rows.
  painter->setPen( Qt::NoPen );
  painter->setBrush( mGridColor );
  double y = 0;
  painter->drawRect( QRectF( 0, y, width, gh ) );
  y += gh;
  if ( drawHeaderLines )
  {
    y += headerHeight();
    painter->drawRect( QRectF( 0, y, width, gh ) );
    y += gh;
  }
  for ( int r = firstRow; r < lastRow; ++r )
  {
    y += mTableContents.isEmpty() ? emptyRowHeight() : rowHeight( r );
    painter->drawRect( QRectF( 0, y, width, gh ) );
    y += gh;
  }
  painter->restore();
}

void VlmLayoutTable::render( VlmLayoutItemRenderContext &context, const QRectF &, int frameIndex )
{
  QPainter *painter = context.renderContext().painter();
  const bool outlines = VlmLayoutUtils::textAsOutlines( painter, mLayout );
  const VlmLayoutFrame *f = frame( frameIndex );
  if ( !painter || !f )
    return;
  if ( mTableContents.isEmpty() && mEmptyTableMode == HideTable )
    return;

  const QPair<int, int> range = rowRange( frameIndex );
  const bool header = headerShownIn( frameIndex );
  const bool message = mTableContents.isEmpty() && mEmptyTableMode == ShowMessage;
  // A later frame without rows draws nothing, not even a header, unless empty rows are wanted. The
  // first frame goes on, since it can show the header alone.
  if ( frameIndex > 0 && range.second <= range.first && !mShowEmptyRows )
    return;
  int emptyRows = 0;
  // The fillers are what fits in the frame from its first row on, less the rows it holds. With
  // room for 8 rows and a range from 10 to 13, that leaves 5.
  if ( mShowEmptyRows )
    emptyRows = std::max( 0, rowsVisible( f->rect().height(), range.first, header, true ) - ( range.second - range.first ) );

  const double gh = mShowGrid && mHorizontalGrid ? mGridStrokeWidth : 0;
  const double gv = mShowGrid && mVerticalGrid ? mGridStrokeWidth : 0;
  const double width = totalWidth();

  // Matched by the restore at the end; the returns above come before it, so they leave the painter
  // balanced.
  painter->save();
  // painter units become millimetres
  const double scale = context.renderContext().scaleFactor();
  painter->scale( scale, scale );
  painter->setPen( Qt::NoPen );

  const QMap<int, QString> labels = headerLabels();
  // Cells start below the top grid line and, in x, right of the left one. Without a grid both
  // offsets are 0.
  double y = gh;
  if ( header )
  {
    double x = gv;
    for ( int c = 0; c < mColumns.size(); ++c )
    {
      const double cw = columnWidth( c );
      painter->fillRect( QRectF( x, y, cw, headerHeight() ), cellBackground( -1, c ) );
      // The column's own alignment applies unless the header setting names left, centre or right.
      Qt::AlignmentFlag align = mColumns.at( c )->hAlignment();
      if ( mHeaderHAlignment == HeaderLeft )
        align = Qt::AlignLeft;
      else if ( mHeaderHAlignment == HeaderCenter )
        align = Qt::AlignHCenter;
      else if ( mHeaderHAlignment == HeaderRight )
        align = Qt::AlignRight;
      const QRectF textRect( x + mCellMargin, y + mCellMargin, cw - 2 * mCellMargin, headerHeight() - 2 * mCellMargin );
      VlmLayoutUtils::drawText( painter, textRect, labels.value( c ), mHeaderFont, mHeaderFontColor, align, Qt::AlignVCenter, 0, outlines );
      x += cw + gv;
    }
    y += headerHeight() + gh;
  }

  if ( message )
  {
    // The message fills a single row across the columns, between the outer grid lines, and takes
    // the background of cell 0, 0.
    const double rh = emptyRowHeight();
    painter->fillRect( QRectF( gv, y, width - 2 * gv, rh ), cellBackground( 0, 0 ) );
    VlmLayoutUtils::drawText( painter, QRectF( gv + mCellMargin, y + mCellMargin, width - 2 * gv - 2 * mCellMargin, rh - 2 * mCellMargin ),
                              mEmptyTableMessage, mContentFont, mContentFontColor, Qt::AlignHCenter, Qt::AlignVCenter, 0, outlines );
    y += rh + gh;
  }
  else
  {
    for ( int r = range.first; r < range.second + emptyRows; ++r )
    {
      const bool real = r < mTableContents.size();
      const double rh = real ? rowHeight( r ) : emptyRowHeight();
      double x = gv;
      for ( int c = 0; c < mColumns.size(); ++c )
      {
        const double cw = columnWidth( c );
        const QRectF cell( x, y, cw, rh );
        // -2 matches neither the header nor a row group, so a filler cell gets the table
        // background or a column style.
        painter->fillRect( cell, cellBackground( real ? r : -2, c ) );
        if ( real )
        {
          QString text = cellText( mTableContents.at( r ).value( c ) );
          if ( mWrapBehavior == WrapText && mColumns.at( c )->width() > 0 )
            text = wrappedText( text, mColumns.at( c )->width(), mContentFont );
          painter->save();
          // Text too long for its cell is cut at the cell's edge. Intersecting keeps a clip
          // already set on the painter in force, and the save and restore around it lift the
          // cell's clip before the next one.
          painter->setClipRect( cell, Qt::IntersectClip );
          VlmLayoutUtils::drawText( painter, cell.adjusted( mCellMargin, mCellMargin, -mCellMargin, -mCellMargin ), text, mContentFont, mContentFontColor,
                                    mColumns.at( c )->hAlignment(), mColumns.at( c )->vAlignment(), 0, outlines );
          painter->restore();
        }
        x += cw + gv;
      }
      y += rh + gh;
    }
  }

  // the grid over the drawn cells
  if ( mShowGrid && mGridStrokeWidth > 0 )
  {
    const int drawnRows = message ? 1 : range.second - range.first + emptyRows;
    if ( mHorizontalGrid )
    {
      // These rows are walked here, with the same heights the cells above were drawn with; plain
      // contents are left to drawHorizontalGridLines().
      if ( message || emptyRows > 0 || mTableContents.isEmpty() )
      {
        // rows of the message or of empty rows have the empty-row height
        double yy = 0;
        painter->setBrush( mGridColor );
        painter->drawRect( QRectF( 0, yy, width, gh ) );
        yy += gh;
        if ( header )
        {
          yy += headerHeight();
          painter->drawRect( QRectF( 0, yy, width, gh ) );
          yy += gh;
        }
        for ( int r = range.first; r < range.first + drawnRows; ++r )
        {
          yy += ( !message && r < mTableContents.size() ) ? rowHeight( r ) : emptyRowHeight();
          painter->drawRect( QRectF( 0, yy, width, gh ) );
          yy += gh;
        }
      }
      else
        drawHorizontalGridLines( painter, range.first, range.second, header );
    }
    if ( mVerticalGrid )
    {
      double x = 0;
      // y has moved past the last row and its grid line, so the vertical lines reach down to the
      // lower edge of that line.
      const double bottom = y;
      painter->fillRect( QRectF( x, 0, gv, bottom ), mGridColor );
      // The loop below draws nothing when there are no columns, and this line then closes the
      // message row on the right.
      if ( message )
        painter->fillRect( QRectF( width - gv, 0, gv, bottom ), mGridColor );
      for ( int c = 0; c < mColumns.size(); ++c )
      {
        x += gv + columnWidth( c );
        // the message row spans every column: its inner lines stop at the header
        const double lineBottom = message && c < mColumns.size() - 1 ? ( header ? gh + headerHeight() + gh : 0 ) : bottom;
        painter->fillRect( QRectF( x, 0, gv, lineBottom ), mGridColor );
      }
    }
  }
  painter->restore();
}

bool VlmLayoutTable::writePropertiesToElement( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext & ) const
{
  // 17 digits bring the double back unchanged. The enumerations below are stored as their numbers,
  // so giving an enumerator another number changes what stored tables mean. Colours are written
  // with alpha, which the plain name() form would drop.
  elem.setAttribute( QStringLiteral( "cellMargin" ), QString::number( mCellMargin, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "emptyTableMode" ), static_cast<int>( mEmptyTableMode ) );
  elem.setAttribute( QStringLiteral( "emptyTableMessage" ), mEmptyTableMessage );
  elem.setAttribute( QStringLiteral( "showEmptyRows" ), mShowEmptyRows ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "headerFont" ), mHeaderFont.toString() );
  elem.setAttribute( QStringLiteral( "headerFontColor" ), mHeaderFontColor.name( QColor::HexArgb ) );
  elem.setAttribute( QStringLiteral( "headerHAlignment" ), static_cast<int>( mHeaderHAlignment ) );
  elem.setAttribute( QStringLiteral( "headerMode" ), static_cast<int>( mHeaderMode ) );
  elem.setAttribute( QStringLiteral( "contentFont" ), mContentFont.toString() );
  elem.setAttribute( QStringLiteral( "contentFontColor" ), mContentFontColor.name( QColor::HexArgb ) );
  elem.setAttribute( QStringLiteral( "gridStrokeWidth" ), QString::number( mGridStrokeWidth, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "gridColor" ), mGridColor.name( QColor::HexArgb ) );
  elem.setAttribute( QStringLiteral( "horizontalGrid" ), mHorizontalGrid ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "verticalGrid" ), mVerticalGrid ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "showGrid" ), mShowGrid ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "backgroundColor" ), mBackgroundColor.name( QColor::HexArgb ) );
  elem.setAttribute( QStringLiteral( "wrapBehavior" ), static_cast<int>( mWrapBehavior ) );

  QDomElement columnsElem = doc.createElement( QStringLiteral( "displayColumns" ) );
  for ( const VlmLayoutTableColumn *column : mColumns )
  {
    QDomElement columnElem = doc.createElement( QStringLiteral( "column" ) );
    column->writeXml( columnElem, doc );
    columnsElem.appendChild( columnElem );
  }
  elem.appendChild( columnsElem );

  QDomElement stylesElem = doc.createElement( QStringLiteral( "cellStyles" ) );
  for ( CellStyleGroup group : ALL_GROUPS )
  {
    QDomElement styleElem = doc.createElement( QLatin1String( groupName( group ) ) );
    mCellStyles[group].writeXml( styleElem, doc );
    stylesElem.appendChild( styleElem );
  }
  elem.appendChild( stylesElem );
  return true;
}

bool VlmLayoutTable::readPropertiesFromElement( const QDomElement &itemElem, const QDomDocument &, const VlmReadWriteContext & )
{
  // An absent flag takes the default passed in; text other than 0 means on.
  auto flag = [&itemElem]( const char *name, bool def )
  {
    return itemElem.attribute( QLatin1String( name ), def ? QStringLiteral( "1" ) : QStringLiteral( "0" ) ) != QLatin1String( "0" );
  };
  auto color = [&itemElem]( const char *name, const QColor & def )
  {
    // An absent attribute yields an empty string, which is no valid colour, so the default
    // applies.
    const QColor c( itemElem.attribute( QLatin1String( name ) ) );
    return c.isValid() ? c : def;
  };
  // Sets members only. The measured sizes and frame ranges stay as they were until
  // refreshAttributes() runs.
  mCellMargin = itemElem.attribute( QStringLiteral( "cellMargin" ), QStringLiteral( "1" ) ).toDouble();
  mEmptyTableMode = static_cast<EmptyTableMode>( itemElem.attribute( QStringLiteral( "emptyTableMode" ), QStringLiteral( "0" ) ).toInt() );
  mEmptyTableMessage = itemElem.attribute( QStringLiteral( "emptyTableMessage" ) );
  mShowEmptyRows = flag( "showEmptyRows", false );
  // Without the attribute the current font is kept, unlike the other settings, which go back to a
  // default.
  if ( itemElem.hasAttribute( QStringLiteral( "headerFont" ) ) )
    mHeaderFont.fromString( itemElem.attribute( QStringLiteral( "headerFont" ) ) );
  mHeaderFontColor = color( "headerFontColor", Qt::black );
  mHeaderHAlignment = static_cast<HeaderHAlignment>( itemElem.attribute( QStringLiteral( "headerHAlignment" ), QStringLiteral( "0" ) ).toInt() );
  mHeaderMode = static_cast<HeaderMode>( itemElem.attribute( QStringLiteral( "headerMode" ), QStringLiteral( "0" ) ).toInt() );
  if ( itemElem.hasAttribute( QStringLiteral( "contentFont" ) ) )
    mContentFont.fromString( itemElem.attribute( QStringLiteral( "contentFont" ) ) );
  mContentFontColor = color( "contentFontColor", Qt::black );
  mGridStrokeWidth = itemElem.attribute( QStringLiteral( "gridStrokeWidth" ), QStringLiteral( "0.5" ) ).toDouble();
  mGridColor = color( "gridColor", Qt::black );
  mHorizontalGrid = flag( "horizontalGrid", true );
  mVerticalGrid = flag( "verticalGrid", true );
  mShowGrid = flag( "showGrid", true );
  mBackgroundColor = color( "backgroundColor", Qt::white );
  mWrapBehavior = static_cast<WrapBehavior>( itemElem.attribute( QStringLiteral( "wrapBehavior" ), QStringLiteral( "0" ) ).toInt() );

  const QDomElement columnsElem = itemElem.firstChildElement( QStringLiteral( "displayColumns" ) );
  // Stored columns replace the present ones, which are deleted first because the table owns them.
  // Without a displayColumns element the present ones stay.
  if ( !columnsElem.isNull() )
  {
    qDeleteAll( mColumns );
    mColumns.clear();
    for ( QDomElement e = columnsElem.firstChildElement( QStringLiteral( "column" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "column" ) ) )
    {
      VlmLayoutTableColumn *column = new VlmLayoutTableColumn();
      column->readXml( e );
      mColumns << column;
    }
  }
  const QDomElement stylesElem = itemElem.firstChildElement( QStringLiteral( "cellStyles" ) );
  for ( CellStyleGroup group : ALL_GROUPS )
  {
    const QDomElement styleElem = stylesElem.firstChildElement( QLatin1String( groupName( group ) ) );
    // A group without an element, or a table without cellStyles, gets a fresh style, so settings
    // from before the read don't linger.
    VlmLayoutTableStyle style;
    if ( !styleElem.isNull() )
      style.readXml( styleElem );
    mCellStyles[group] = style;
  }
  return true;
}
