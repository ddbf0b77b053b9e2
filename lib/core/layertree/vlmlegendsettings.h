#ifndef VLMLEGENDSETTINGS_H
#define VLMLEGENDSETTINGS_H

#include "velm_core.h"
#include "vlmlegendstyle.h"

#include <QColor>
#include <QFont>
#include <QMap>
#include <QSizeF>
#include <QStringList>

class QPainter;
class QRectF;

/**
 * The appearance and layout settings of a legend drawn by VlmLegendRenderer. All spacing and
 * sizes are in millimetres.
 */
class VELM_CORE_EXPORT VlmLegendSettings
{
  public:
    VlmLegendSettings();

    void setTitle( const QString &t ) { mTitle = t; }
    QString title() const { return mTitle; }
    Qt::AlignmentFlag titleAlignment() const { return mTitleAlignment; }
    void setTitleAlignment( Qt::AlignmentFlag alignment ) { mTitleAlignment = alignment; }

    //! The style of component \a s; the default style when none was stored.
    VlmLegendStyle style( VlmLegendStyle::Style s ) const
    {
      VlmLegendStyle result;
      const auto it = mStyleMap.constFind( s );
      if ( it != mStyleMap.constEnd() )
      {
        result = it.value();
      }
      return result;
    }
    void setStyle( VlmLegendStyle::Style s, const VlmLegendStyle &style )
    {
      VlmLegendStyle &entry = mStyleMap[s];
      entry = style;
    }

    double boxSpace() const { return mBoxSpace; }
    void setBoxSpace( double s ) { mBoxSpace = s; }
    void setWrapChar( const QString &t ) { mWrapChar = t; }
    QString wrapChar() const { return mWrapChar; }
    double columnSpace() const { return mColumnSpace; }
    void setColumnSpace( double s ) { mColumnSpace = s; }
    int columnCount() const { return mColumnCount; }
    void setColumnCount( int c ) { mColumnCount = c; }
    bool splitLayer() const { return mSplitLayer; }
    void setSplitLayer( bool s ) { mSplitLayer = s; }
    bool equalColumnWidth() const { return mEqualColumnWidth; }
    void setEqualColumnWidth( bool s ) { mEqualColumnWidth = s; }
    QColor fontColor() const { return mFontColor; }
    void setFontColor( const QColor &c ) { mFontColor = c; }
    QSizeF symbolSize() const { return mSymbolSize; }
    void setSymbolSize( QSizeF s ) { mSymbolSize = s; }
    bool drawRasterStroke() const { return mRasterSymbolStroke; }
    void setDrawRasterStroke( bool enabled ) { mRasterSymbolStroke = enabled; }
    QColor rasterStrokeColor() const { return mRasterStrokeColor; }
    void setRasterStrokeColor( const QColor &color ) { mRasterStrokeColor = color; }
    double rasterStrokeWidth() const { return mRasterStrokeWidth; }
    void setRasterStrokeWidth( double width ) { mRasterStrokeWidth = width; }
    QSizeF wmsLegendSize() const { return mWmsLegendSize; }
    void setWmsLegendSize( QSizeF s ) { mWmsLegendSize = s; }
    double lineSpacing() const { return mLineSpacing; }
    void setLineSpacing( double s ) { mLineSpacing = s; }
    double mmPerMapUnit() const { return mMmPerMapUnit; }
    void setMmPerMapUnit( double mmPerMapUnit ) { mMmPerMapUnit = mmPerMapUnit; }
    bool useAdvancedEffects() const { return mUseAdvancedEffects; }
    void setUseAdvancedEffects( bool use ) { mUseAdvancedEffects = use; }
    double mapScale() const { return mMapScale; }
    void setMapScale( double scale ) { mMapScale = scale; }
    int dpi() const { return mDpi; }
    void setDpi( int dpi ) { mDpi = dpi; }

    //! Splits \a stringToSplt at the wrap character; one line when the wrap character is empty.
    QStringList splitStringForWrapping( const QString &stringToSplt ) const;

    //! Draws \a text with its baseline at \a x, \a y (millimetres) on a painter scaled to millimetres.
    void drawText( QPainter *p, double x, double y, const QString &text, const QFont &font ) const;
    //! Draws \a text inside \a rect (millimetres).
    void drawText( QPainter *p, const QRectF &rect, const QString &text, const QFont &font, Qt::AlignmentFlag halignment = Qt::AlignLeft, Qt::AlignmentFlag valignment = Qt::AlignTop, int flags = Qt::TextWordWrap ) const;

    //! A copy of \a font sized in pixels and upscaled by FONT_WORKAROUND_SCALE.
    QFont scaledFontPixelSize( const QFont &font ) const;
    //! Converts a size in points to millimetres, the unit of the legend's painter.
    double pixelFontSize( double pointSize ) const;
    double textWidthMillimeters( const QFont &font, const QString &text ) const;
    double fontHeightCharacterMM( const QFont &font, QChar c ) const;
    double fontAscentMillimeters( const QFont &font ) const;
    double fontDescentMillimeters( const QFont &font ) const;

    //! Fonts are drawn this much larger on a painter scaled down by the same factor, so that
    //! font hinting at small pixel sizes does not distort the text.
    static constexpr double FONT_WORKAROUND_SCALE = 10.0;

  private:
    //! The stored style of component \a s, inserted when missing.
    VlmLegendStyle &rstyle( VlmLegendStyle::Style s );

    // the legend item hands out references to its styles
    friend class VlmLayoutItemLegend;

    QString mTitle;
    Qt::AlignmentFlag mTitleAlignment = Qt::AlignLeft;
    QString mWrapChar;
    QColor mFontColor;
    double mBoxSpace = 2;
    QSizeF mSymbolSize;
    QSizeF mWmsLegendSize;
    double mLineSpacing = 1.0;
    double mColumnSpace = 2;
    int mColumnCount = 1;
    bool mSplitLayer = false;
    bool mEqualColumnWidth = false;
    bool mRasterSymbolStroke = true;
    QColor mRasterStrokeColor;
    double mRasterStrokeWidth = 0.0;
    QMap<VlmLegendStyle::Style, VlmLegendStyle> mStyleMap;
    //! Whether texts are drawn as filled outlines (set by the legend item for vector exports).
    bool mTextAsOutlines = false;
    double mMmPerMapUnit = 1;
    bool mUseAdvancedEffects = true;
    double mMapScale = 1;
    int mDpi = 96;
};

#endif // VLMLEGENDSETTINGS_H
