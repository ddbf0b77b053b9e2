#ifndef VLMRANDOMCOLORRAMP_H
#define VLMRANDOMCOLORRAMP_H

#include "velm_core.h"
#include "vlmcolorramp.h"

#include <QList>

#define DEFAULT_RANDOM_COUNT   10
#define DEFAULT_RANDOM_HUE_MIN 0
#define DEFAULT_RANDOM_HUE_MAX 359
#define DEFAULT_RANDOM_VAL_MIN 200
#define DEFAULT_RANDOM_VAL_MAX 240
#define DEFAULT_RANDOM_SAT_MIN 100
#define DEFAULT_RANDOM_SAT_MAX 240

/**
 * A ramp of a fixed number of random colours, drawn inside hue, saturation and value ranges
 * (hue 0-359, saturation and value 0-255).
 */
class VELM_CORE_EXPORT VlmLimitedRandomColorRamp : public VlmColorRamp
{
  public:
    VlmLimitedRandomColorRamp( int count = DEFAULT_RANDOM_COUNT,
                               int hueMin = DEFAULT_RANDOM_HUE_MIN, int hueMax = DEFAULT_RANDOM_HUE_MAX,
                               int satMin = DEFAULT_RANDOM_SAT_MIN, int satMax = DEFAULT_RANDOM_SAT_MAX,
                               int valMin = DEFAULT_RANDOM_VAL_MIN, int valMax = DEFAULT_RANDOM_VAL_MAX );

    static VlmColorRamp *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    int count() const override { return mCount; }
    double value( int index ) const override;
    QColor color( double value ) const override;
    QString type() const override { return QStringLiteral( "random" ); }
    VlmLimitedRandomColorRamp *clone() const override;
    QMap<QString, QString> properties() const override;

    /**
     * Draws \a count colours inside the ranges, with their hues spread over the hue range so
     * that neighbouring colours differ. Reversed bounds are taken in ascending order.
     */
    static QList<QColor> randomColors( int count,
                                       int hueMax = DEFAULT_RANDOM_HUE_MAX, int hueMin = DEFAULT_RANDOM_HUE_MIN,
                                       int satMax = DEFAULT_RANDOM_SAT_MAX, int satMin = DEFAULT_RANDOM_SAT_MIN,
                                       int valMax = DEFAULT_RANDOM_VAL_MAX, int valMin = DEFAULT_RANDOM_VAL_MIN );

    //! Regenerates the colours from the current parameters.
    void updateColors();

    int hueMin() const { return mHueMin; }
    int hueMax() const { return mHueMax; }
    int satMin() const { return mSatMin; }
    int satMax() const { return mSatMax; }
    int valMin() const { return mValMin; }
    int valMax() const { return mValMax; }
    void setCount( int val ) { mCount = val; }
    void setHueMin( int val ) { mHueMin = val; }
    void setHueMax( int val ) { mHueMax = val; }
    void setSatMin( int val ) { mSatMin = val; }
    void setSatMax( int val ) { mSatMax = val; }
    void setValMin( int val ) { mValMin = val; }
    void setValMax( int val ) { mValMax = val; }

  private:
    int mCount = DEFAULT_RANDOM_COUNT;
    int mHueMin = DEFAULT_RANDOM_HUE_MIN;
    int mHueMax = DEFAULT_RANDOM_HUE_MAX;
    int mSatMin = DEFAULT_RANDOM_SAT_MIN;
    int mSatMax = DEFAULT_RANDOM_SAT_MAX;
    int mValMin = DEFAULT_RANDOM_VAL_MIN;
    int mValMax = DEFAULT_RANDOM_VAL_MAX;
    QList<QColor> mColors;
};

/**
 * A ramp of random colours with saturation and value inside the library's default ranges;
 * after setTotalColorCount() it hands out a pregenerated set of visually distinct colours.
 */
class VELM_CORE_EXPORT VlmRandomColorRamp : public VlmColorRamp
{
  public:
    VlmRandomColorRamp() = default;

    int count() const override { return -1; }
    double value( int index ) const override;
    QColor color( double value ) const override;
    QString type() const override { return QStringLiteral( "randomcolors" ); }
    VlmRandomColorRamp *clone() const override;
    QMap<QString, QString> properties() const override { return QMap<QString, QString>(); }

    //! Sets the total number of unique colours and pregenerates that many distinct colours.
    virtual void setTotalColorCount( int colorCount );

  protected:
    int mTotalColorCount = 0;
    QList<QColor> mPrecalculatedColors;
};

#endif // VLMRANDOMCOLORRAMP_H
