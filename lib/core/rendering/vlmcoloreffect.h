#ifndef VLMCOLOREFFECT_H
#define VLMCOLOREFFECT_H

#include "velm_core.h"
#include "vlmimageoperation.h"
#include "vlmpainteffect.h"

#include <QColor>

#include <algorithm>

/**
 * A paint effect which alters the colours of a source picture: brightness, contrast,
 * saturation, grayscale and colorizing.
 */
class VELM_CORE_EXPORT VlmColorEffect : public VlmPaintEffect
{
  public:
    VlmColorEffect();

    //! A new colour effect from a property map.
    static VlmPaintEffect *create( const QMap<QString, QString> &map );

    QString type() const override { return QStringLiteral( "color" ); }
    VlmColorEffect *clone() const override;
    QMap<QString, QString> properties() const override;
    void readProperties( const QMap<QString, QString> &props ) override;
    using VlmPaintEffect::readProperties;

    void setOpacity( double opacity ) { mOpacity = opacity; }
    double opacity() const { return mOpacity; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    //! 0 no change, negative values darken, positive lighten; kept within -255 to 255.
    void setBrightness( int brightness ) { mBrightness = std::min( std::max( brightness, -255 ), 255 ); }
    int brightness() const { return mBrightness; }
    //! 0 no change, negative values lower the contrast, positive raise it; kept within -100 to 100.
    void setContrast( int contrast ) { mContrast = std::min( std::max( contrast, -100 ), 100 ); }
    int contrast() const { return mContrast; }
    //! 1.0 no change, 0.0 grayscale, larger values more saturated.
    void setSaturation( double saturation ) { mSaturation = saturation; }
    double saturation() const { return mSaturation; }
    void setGrayscaleMode( VlmImageOperation::GrayscaleMode grayscaleMode ) { mGrayscaleMode = grayscaleMode; }
    VlmImageOperation::GrayscaleMode grayscaleMode() const { return mGrayscaleMode; }
    void setColorizeOn( bool colorizeOn ) { mColorizeOn = colorizeOn; }
    bool colorizeOn() const { return mColorizeOn; }
    //! The colour towards which the picture is colorized.
    void setColorizeColor( const QColor &colorizeColor );
    QColor colorizeColor() const { return mColorizeColor; }
    //! 0 to 100.
    void setColorizeStrength( int colorizeStrength ) { mColorizeStrength = colorizeStrength; }
    int colorizeStrength() const { return mColorizeStrength; }

  protected:
    void draw( VlmRenderContext &context ) override;

  private:
    double mOpacity = 1.0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    int mBrightness = 0;
    int mContrast = 0;
    double mSaturation = 1.0;
    VlmImageOperation::GrayscaleMode mGrayscaleMode = VlmImageOperation::GrayscaleOff;
    bool mColorizeOn = false;
    QColor mColorizeColor;
    int mColorizeStrength = 100;
};

#endif // VLMCOLOREFFECT_H
