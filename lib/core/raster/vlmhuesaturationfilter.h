/*
 * Declares a filter that sits between a colour-producing input and whatever reads its blocks,
 * altering colours but not transparency. Some settings are stored along with values derived from
 * them, so those must be changed through their setters, not by assigning the member.
 */
#ifndef VLMHUESATURATIONFILTER_H
#define VLMHUESATURATIONFILTER_H

#include "velm_core.h"
#include "vlmrasterinterface.h"

#include <QColor>

/**
 * Changes the saturation (-100 to 100) of the rendered image of its input, converts it to
 * grayscale, or colorizes it with a colour at a strength in percent.
 */
class VELM_CORE_EXPORT VlmHueSaturationFilter : public VlmRasterInterface
{
  public:
    // The numbers are written to XML, so renumbering would change the meaning of stored settings.
    // readXml() accepts 0 to 3, and a new mode needs that limit raised.
    enum GrayscaleMode
    {
      GrayscaleOff = 0,
      GrayscaleLightness = 1,
      GrayscaleLuminosity = 2,
      GrayscaleAverage = 3
    };

    VlmHueSaturationFilter( VlmRasterInterface *input = nullptr );

    VlmHueSaturationFilter *clone() const override;
    int bandCount() const override;
    Velm::DataType dataType( int bandNo ) const override;
    bool setInput( VlmRasterInterface *input ) override;
    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;

    //! Sets the saturation, bounded to -100 ... 100.
    void setSaturation( int saturation );
    int saturation() const { return mSaturation; }
    void setGrayscaleMode( GrayscaleMode grayscaleMode ) { mGrayscaleMode = grayscaleMode; }
    GrayscaleMode grayscaleMode() const { return mGrayscaleMode; }
    void setColorizeOn( bool colorizeOn ) { mColorizeOn = colorizeOn; }
    bool colorizeOn() const { return mColorizeOn; }
    void setColorizeColor( const QColor &colorizeColor );
    QColor colorizeColor() const { return mColorizeColor; }
    void setColorizeStrength( int colorizeStrength ) { mColorizeStrength = colorizeStrength; }
    int colorizeStrength() const { return mColorizeStrength; }

    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    void readXml( const QDomElement &filterElem ) override;

  private:
    int mSaturation = 0;
    // Factor on the HSL saturation, from 0 to 2; setSaturation() keeps it in step with
    // mSaturation.
    double mSaturationScale = 1;
    GrayscaleMode mGrayscaleMode = GrayscaleOff;
    bool mColorizeOn = false;
    QColor mColorizeColor = QColor::fromRgb( 255, 128, 128 );
    // Hue and saturation of mColorizeColor, worked out once in setColorizeColor() instead of for
    // every pixel.
    int mColorizeH = 0;
    int mColorizeS = 50;
    int mColorizeStrength = 100;
};

#endif // VLMHUESATURATIONFILTER_H
