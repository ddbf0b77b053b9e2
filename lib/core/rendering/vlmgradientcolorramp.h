#ifndef VLMGRADIENTCOLORRAMP_H
#define VLMGRADIENTCOLORRAMP_H

#include "velm_core.h"
#include "vlmcolorramp.h"

#include <QList>

class QGradient;

#define DEFAULT_GRADIENT_COLOR1 QColor(0,0,255)
#define DEFAULT_GRADIENT_COLOR2 QColor(0,255,0)

//! One intermediate colour stop of a gradient ramp.
class VELM_CORE_EXPORT VlmGradientStop
{
  public:
    VlmGradientStop( double offset, const QColor &color )
      : offset( offset )
      , color( color )
    {}

    //! Position of the stop, between 0 and 1.0.
    double offset;
    //! Colour of the stop.
    QColor color;

    /**
     * Equal when the colours are equal and the offsets lie within a small tolerance band
     * (closed at the top, open at the bottom) of each other.
     */
    bool operator==( const VlmGradientStop &other ) const
    {
      if ( other.color != color )
        return false;
      const double d = other.offset - offset;
      const double e = 8.881784197001252e-16;
      return d > -e && d <= e;
    }
    bool operator!=( const VlmGradientStop &other ) const { return !( *this == other ); }
};

typedef QList<VlmGradientStop> VlmGradientStopsList;

/**
 * A colour ramp running from a start colour at 0.0 to an end colour at 1.0 through optional
 * intermediate stops, interpolated smoothly or, when discrete, in steps.
 */
class VELM_CORE_EXPORT VlmGradientColorRamp : public VlmColorRamp
{
  public:
    VlmGradientColorRamp( const QColor &color1 = DEFAULT_GRADIENT_COLOR1, const QColor &color2 = DEFAULT_GRADIENT_COLOR2,
                          bool discrete = false, const VlmGradientStopsList &stops = VlmGradientStopsList() );

    //! Creates a ramp from a map of properties (as properties() writes them).
    static VlmColorRamp *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    int count() const override { return mStops.count() + 2; }
    double value( int index ) const override;
    QColor color( double value ) const override;
    QString type() const override { return QStringLiteral( "gradient" ); }
    void invert() override;
    VlmGradientColorRamp *clone() const override;
    QMap<QString, QString> properties() const override;

    QColor color1() const { return mColor1; }
    QColor color2() const { return mColor2; }
    void setColor1( const QColor &color ) { mColor1 = color; }
    void setColor2( const QColor &color ) { mColor2 = color; }
    bool isDiscrete() const { return mDiscrete; }
    void setDiscrete( bool discrete ) { mDiscrete = discrete; }

    //! Replaces all stops, ordered by ascending offset (stops of equal offset keep their order).
    void setStops( const VlmGradientStopsList &stops );
    VlmGradientStopsList stops() const { return mStops; }

    QMap<QString, QString> info() const { return mInfo; }
    void setInfo( const QMap<QString, QString> &info ) { mInfo = info; }

    /**
     * Converts the stops to or from discrete interpolation. To discrete: the n colours of the
     * ramp become n classes of equal width. From discrete: the duplicated end colour is dropped
     * and the remaining stops are spread evenly.
     */
    void convertToDiscrete( bool discrete );

    //! Copies the ramp's colours into \a gradient, multiplying each alpha by \a opacity.
    void addStopsToGradient( QGradient *gradient, double opacity = 1 ) const;

  private:
    QColor mColor1;
    QColor mColor2;
    bool mDiscrete = false;
    VlmGradientStopsList mStops;
    QMap<QString, QString> mInfo;
};

#endif // VLMGRADIENTCOLORRAMP_H
