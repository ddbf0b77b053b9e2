#ifndef VLMSCALEBARSETTINGS_H
#define VLMSCALEBARSETTINGS_H

#include "velm_core.h"
#include "vlmtextformat.h"
#include "vlmunittypes.h"

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <QString>

/**
 * The appearance and layout settings of a scale bar drawn by a scale bar renderer: segments,
 * units, colours, pen and brushes, text format, spacings and alignment.
 */
class VELM_CORE_EXPORT VlmScaleBarSettings
{
  public:
    //! Where the scale bar is drawn within its box.
    enum Alignment
    {
      AlignLeft = 0,
      AlignMiddle,
      AlignRight,
    };

    //! How the width of a segment is chosen.
    enum SegmentSizeMode
    {
      SegmentSizeFixed = 0,
      SegmentSizeFitWidth = 1,
    };

    //! Constructor for VlmScaleBarSettings.
    VlmScaleBarSettings()
    {
      mPen = QPen( mLineColor );
      mPen.setJoinStyle( mLineJoinStyle );
      mPen.setCapStyle( mLineCapStyle );
      mPen.setWidthF( mLineWidth );

      mBrush.setColor( mFillColor );
      mBrush.setStyle( Qt::SolidPattern );

      mBrush2.setColor( mFillColor2 );
      mBrush2.setStyle( Qt::SolidPattern );

      mTextFormat.setSize( 12.0 );
      mTextFormat.setSizeUnit( VlmUnitTypes::RenderPoints );
      mTextFormat.setColor( QColor( 0, 0, 0 ) );
    }

    int numberOfSegments() const { return mNumSegments; }
    void setNumberOfSegments( int segments ) { mNumSegments = segments; }

    int numberOfSegmentsLeft() const { return mNumSegmentsLeft; }
    void setNumberOfSegmentsLeft( int segments ) { mNumSegmentsLeft = segments; }

    //! The number of scale bar units per segment.
    double unitsPerSegment() const { return mNumUnitsPerSegment; }
    void setUnitsPerSegment( double units ) { mNumUnitsPerSegment = units; }

    SegmentSizeMode segmentSizeMode() const { return mSegmentSizeMode; }
    void setSegmentSizeMode( SegmentSizeMode mode ) { mSegmentSizeMode = mode; }

    //! The minimum width of a segment (mm), used in the fit-width mode only.
    double minimumBarWidth() const { return mMinBarWidth; }
    void setMinimumBarWidth( double width ) { mMinBarWidth = width; }

    //! The maximum width of a segment (mm), used in the fit-width mode only.
    double maximumBarWidth() const { return mMaxBarWidth; }
    void setMaximumBarWidth( double width ) { mMaxBarWidth = width; }

    double mapUnitsPerScaleBarUnit() const { return mNumMapUnitsPerScaleBarUnit; }
    void setMapUnitsPerScaleBarUnit( double units ) { mNumMapUnitsPerScaleBarUnit = units; }

    QString unitLabel() const { return mUnitLabel; }
    void setUnitLabel( const QString &label ) { mUnitLabel = label; }

    //! The text format of the labels; it belongs to the settings.
    VlmTextFormat &textFormat() { return mTextFormat; }
    const VlmTextFormat &textFormat() const { return mTextFormat; }
    void setTextFormat( const VlmTextFormat &format ) { mTextFormat = format; }

    //! Deprecated: use textFormat().
    QFont font() const { return mTextFormat.font(); }
    //! Deprecated: use setTextFormat(). A font with a size sets the text format's size too.
    void setFont( const QFont &font )
    {
      mTextFormat.setFont( font );
      if ( font.pointSizeF() > 0 )
      {
        mTextFormat.setSize( font.pointSizeF() );
        mTextFormat.setSizeUnit( VlmUnitTypes::RenderPoints );
      }
      else if ( font.pixelSize() > 0 )
      {
        mTextFormat.setSize( font.pixelSize() );
        mTextFormat.setSizeUnit( VlmUnitTypes::RenderPixels );
      }
    }

    //! Deprecated: use textFormat().
    QColor fontColor() const { return mTextFormat.color(); }
    //! Deprecated: use setTextFormat().
    void setFontColor( const QColor &color ) { mTextFormat.setColor( color ); }

    QColor fillColor() const { return mFillColor; }
    void setFillColor( const QColor &color )
    {
      mFillColor = color;
      mBrush.setColor( color );
    }

    QColor fillColor2() const { return mFillColor2; }
    void setFillColor2( const QColor &color )
    {
      mFillColor2 = color;
      mBrush2.setColor( color );
    }

    QColor lineColor() const { return mLineColor; }
    void setLineColor( const QColor &color )
    {
      mLineColor = color;
      mPen.setColor( mLineColor );
    }

    //! The line width in millimetres.
    double lineWidth() const { return mLineWidth; }
    void setLineWidth( double width )
    {
      mLineWidth = width;
      mPen.setWidthF( width );
    }

    QPen pen() const { return mPen; }
    void setPen( const QPen &pen ) { mPen = pen; }

    QBrush brush() const { return mBrush; }
    void setBrush( const QBrush &brush ) { mBrush = brush; }

    QBrush brush2() const { return mBrush2; }
    void setBrush2( const QBrush &brush ) { mBrush2 = brush; }

    //! The height of the bar, in millimetres.
    double height() const { return mHeight; }
    void setHeight( double height ) { mHeight = height; }

    //! The space between the labels and the bar, in millimetres.
    double labelBarSpace() const { return mLabelBarSpace; }
    void setLabelBarSpace( double space ) { mLabelBarSpace = space; }

    //! The margin between the box and its content, in millimetres.
    double boxContentSpace() const { return mBoxContentSpace; }
    void setBoxContentSpace( double space ) { mBoxContentSpace = space; }

    Alignment alignment() const { return mAlignment; }
    void setAlignment( Alignment alignment ) { mAlignment = alignment; }

    VlmUnitTypes::DistanceUnit units() const { return mUnits; }
    void setUnits( VlmUnitTypes::DistanceUnit units ) { mUnits = units; }

    Qt::PenJoinStyle lineJoinStyle() const { return mLineJoinStyle; }
    void setLineJoinStyle( Qt::PenJoinStyle style )
    {
      mLineJoinStyle = style;
      mPen.setJoinStyle( style );
    }

    Qt::PenCapStyle lineCapStyle() const { return mLineCapStyle; }
    void setLineCapStyle( Qt::PenCapStyle style )
    {
      mLineCapStyle = style;
      mPen.setCapStyle( style );
    }

  private:
    int mNumSegments = 2;
    int mNumSegmentsLeft = 0;
    double mNumUnitsPerSegment = 0;
    double mNumMapUnitsPerScaleBarUnit = 1.0;
    SegmentSizeMode mSegmentSizeMode = SegmentSizeFixed;
    double mMinBarWidth = 50.0;
    double mMaxBarWidth = 150.0;
    QString mUnitLabel;
    VlmTextFormat mTextFormat;
    QColor mFillColor = QColor( 0, 0, 0 );
    QColor mFillColor2 = QColor( 255, 255, 255 );
    QColor mLineColor = QColor( 0, 0, 0 );
    double mLineWidth = 0.3;
    QPen mPen;
    QBrush mBrush;
    QBrush mBrush2;
    double mHeight = 3.0;
    double mLabelBarSpace = 3.0;
    double mBoxContentSpace = 1.0;
    Alignment mAlignment = AlignLeft;
    VlmUnitTypes::DistanceUnit mUnits = VlmUnitTypes::DistanceMeters;
    Qt::PenJoinStyle mLineJoinStyle = Qt::MiterJoin;
    Qt::PenCapStyle mLineCapStyle = Qt::SquareCap;
};

#endif // VLMSCALEBARSETTINGS_H
