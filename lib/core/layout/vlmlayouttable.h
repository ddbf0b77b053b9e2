#ifndef VLMLAYOUTTABLE_H
#define VLMLAYOUTTABLE_H

#include "velm_core.h"
#include "vlmlayoutmultiframe.h"
#include "vlmlayouttablecolumn.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QPair>
#include <QVariant>
#include <QVector>

class QPainter;

//! The body rows of a table: a row is one value per column.
typedef QVector<QVariant> VlmLayoutTableRow;
typedef QVector<VlmLayoutTableRow> VlmLayoutTableContents;
//! The columns of a table; the table owns them.
typedef QVector<VlmLayoutTableColumn *> VlmLayoutTableColumns;

//! Styling option for a layout table's cells.
class VELM_CORE_EXPORT VlmLayoutTableStyle
{
  public:
    VlmLayoutTableStyle() = default;

    //! Whether the style is used.
    bool enabled = false;
    //! The background colour of the cells.
    QColor cellBackgroundColor = QColor( 255, 255, 255, 255 );

    bool writeXml( QDomElement &styleElem, QDomDocument &doc ) const;
    bool readXml( const QDomElement &styleElem );
};

/**
 * A class to display a table in the print layout, and allow the table to span over multiple
 * frames. Subclasses give the body rows through getTableContents().
 */
class VELM_CORE_EXPORT VlmLayoutTable : public VlmLayoutMultiFrame
{
    Q_OBJECT

  public:
    enum HeaderHAlignment
    {
      FollowColumn,
      HeaderLeft,
      HeaderCenter,
      HeaderRight,
    };

    enum HeaderMode
    {
      FirstFrame = 0,
      AllFrames,
      NoHeaders,
    };

    enum EmptyTableMode
    {
      HeadersOnly = 0,
      HideTable,
      ShowMessage,
    };

    enum WrapBehavior
    {
      TruncateText = 0,
      WrapText,
    };

    enum CellStyleGroup
    {
      OddColumns,
      EvenColumns,
      OddRows,
      EvenRows,
      FirstColumn,
      LastColumn,
      HeaderRow,
      FirstRow,
      LastRow,
    };

    VlmLayoutTable( VlmLayout *layout );
    ~VlmLayoutTable() override;

    void setCellMargin( double margin );
    double cellMargin() const { return mCellMargin; }

    void setEmptyTableBehavior( EmptyTableMode mode );
    EmptyTableMode emptyTableBehavior() const { return mEmptyTableMode; }
    void setEmptyTableMessage( const QString &message );
    QString emptyTableMessage() const { return mEmptyTableMessage; }

    //! Sets whether empty rows fill the rest of the frames (tables hide them by default).
    void setShowEmptyRows( bool showEmpty );
    bool showEmptyRows() const { return mShowEmptyRows; }

    void setHeaderFont( const QFont &font );
    QFont headerFont() const { return mHeaderFont; }
    void setHeaderFontColor( const QColor &color );
    QColor headerFontColor() const { return mHeaderFontColor; }
    void setHeaderHAlignment( HeaderHAlignment alignment );
    HeaderHAlignment headerHAlignment() const { return mHeaderHAlignment; }
    void setHeaderMode( HeaderMode mode );
    HeaderMode headerMode() const { return mHeaderMode; }

    void setContentFont( const QFont &font );
    QFont contentFont() const { return mContentFont; }
    void setContentFontColor( const QColor &color );
    QColor contentFontColor() const { return mContentFontColor; }

    void setShowGrid( bool showGrid );
    bool showGrid() const { return mShowGrid; }
    void setGridStrokeWidth( double width );
    double gridStrokeWidth() const { return mGridStrokeWidth; }
    void setGridColor( const QColor &color );
    QColor gridColor() const { return mGridColor; }
    void setHorizontalGrid( bool horizontalGrid );
    bool horizontalGrid() const { return mHorizontalGrid; }
    void setVerticalGrid( bool verticalGrid );
    bool verticalGrid() const { return mVerticalGrid; }

    void setBackgroundColor( const QColor &color );
    QColor backgroundColor() const { return mBackgroundColor; }

    void setWrapBehavior( WrapBehavior behavior );
    WrapBehavior wrapBehavior() const { return mWrapBehavior; }

    //! The table's columns (owned by the table).
    VlmLayoutTableColumns &columns() { return mColumns; }
    const VlmLayoutTableColumns &columns() const { return mColumns; }
    /**
     * Replaces the columns by \a columns, which the table takes (a column already held stays);
     * the columns no longer held are deleted.
     */
    void setColumns( const VlmLayoutTableColumns &columns );

    //! Sets the cell style of a group of cells (copied).
    void setCellStyle( CellStyleGroup group, const VlmLayoutTableStyle &style );
    //! The table's own style of a cell group.
    const VlmLayoutTableStyle *cellStyle( CellStyleGroup group ) const;

    //! The header texts, one per column.
    virtual QMap<int, QString> headerLabels() const;

    //! Fetches the body rows into \a contents; false when they cannot be fetched.
    virtual bool getTableContents( VlmLayoutTableContents &contents ) = 0;

    //! The current body rows, header excluded.
    VlmLayoutTableContents &contents() { return mTableContents; }
    const VlmLayoutTableContents &contents() const { return mTableContents; }

    QSizeF fixedFrameSize( int frameIndex = -1 ) const override;
    QSizeF minFrameSize( int frameIndex = -1 ) const override;
    QSizeF totalSize() const override;
    void render( VlmLayoutItemRenderContext &context, const QRectF &renderExtent, int frameIndex ) override;

  public slots:
    void refresh() override;
    //! Fetches new contents, which may change the column widths and the table size.
    virtual void refreshAttributes();
    void recalculateFrameSizes() override;
    //! Recalculates and updates the size of the table and all its frames.
    void recalculateTableSize();

  protected:
    virtual bool calculateMaxColumnWidths();
    virtual bool calculateMaxRowHeights();
    //! The total width of the table, in mm.
    double totalWidth();
    //! The total height of the table over its frames, in mm.
    double totalHeight();
    //! How many body rows a frame of \a frameHeight shows from \a firstRow.
    int rowsVisible( double frameHeight, int firstRow, bool includeHeader, bool includeEmptyRows ) const;
    //! How many body rows frame \a frameIndex shows from \a firstRow.
    int rowsVisible( int frameIndex, int firstRow, bool includeEmptyRows ) const;
    //! The body rows (first, one past the last) that frame \a frameIndex shows.
    QPair<int, int> rowRange( int frameIndex ) const;
    //! Draws the horizontal grid lines of the rows \a firstRow to \a lastRow (painter in mm, at the table's top left).
    void drawHorizontalGridLines( QPainter *painter, int firstRow, int lastRow, bool drawHeaderLines ) const;
    bool contentsContainsRow( const VlmLayoutTableContents &contents, const VlmLayoutTableRow &row ) const;
    //! The text of a cell value as drawn (subclasses change line breaks).
    virtual QString cellText( const QVariant &value ) const;

    bool writePropertiesToElement( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context ) override;

    //! The widest text of each column, in mm.
    QMap<int, double> mMaxColumnWidthMap;
    //! The tallest text of each body row (and -1 for the header), in mm.
    QMap<int, double> mMaxRowHeightMap;

  private:
    bool headerShownIn( int frameIndex ) const;
    double headerHeight() const;
    double rowHeight( int row ) const;
    double emptyRowHeight() const;
    double columnWidth( int column ) const;
    QString wrappedText( const QString &text, double width, const QFont &font ) const;
    QColor cellBackground( int row, int column ) const;
    void distributeRows();

    double mCellMargin = 1.0;
    EmptyTableMode mEmptyTableMode = HeadersOnly;
    QString mEmptyTableMessage;
    bool mShowEmptyRows = false;
    QFont mHeaderFont;
    QColor mHeaderFontColor = Qt::black;
    HeaderHAlignment mHeaderHAlignment = FollowColumn;
    HeaderMode mHeaderMode = FirstFrame;
    QFont mContentFont;
    QColor mContentFontColor = Qt::black;
    bool mShowGrid = true;
    double mGridStrokeWidth = 0.5;
    QColor mGridColor = Qt::black;
    bool mHorizontalGrid = true;
    bool mVerticalGrid = true;
    QColor mBackgroundColor = Qt::white;
    WrapBehavior mWrapBehavior = TruncateText;
    VlmLayoutTableColumns mColumns;
    VlmLayoutTableContents mTableContents;
    QMap<CellStyleGroup, VlmLayoutTableStyle> mCellStyles;
    QVector<QPair<int, int>> mFrameRows;
    QSizeF mTableSize;
};

#endif // VLMLAYOUTTABLE_H
