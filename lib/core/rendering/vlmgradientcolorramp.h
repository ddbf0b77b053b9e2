#ifndef VLMGRADIENTCOLORRAMP_H
#define VLMGRADIENTCOLORRAMP_H

#include "velm_core.h"
#include "vlmcolorramp.h"

#define DEFAULT_GRADIENT_COLOR1 QColor(0,0,255)
#define DEFAULT_GRADIENT_COLOR2 QColor(0,255,0)

/**
 * A colour ramp running from a start colour at 0.0 to an end colour at 1.0, interpolated
 * smoothly or, when discrete, in two steps.
 */
class VELM_CORE_EXPORT VlmGradientColorRamp : public VlmColorRamp
{
  public:
    VlmGradientColorRamp( const QColor &color1 = DEFAULT_GRADIENT_COLOR1, const QColor &color2 = DEFAULT_GRADIENT_COLOR2, bool discrete = false );

    //! Creates a ramp from a map of properties (as properties() writes them).
    static VlmColorRamp *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    int count() const override { return 2; }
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

  private:
    QColor mColor1;
    QColor mColor2;
    bool mDiscrete = false;
};

#endif // VLMGRADIENTCOLORRAMP_H
