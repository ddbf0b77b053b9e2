#ifndef VLMBRIGHTNESSCONTRASTFILTER_H
#define VLMBRIGHTNESSCONTRASTFILTER_H

#include "velm_core.h"
#include "vlmrasterinterface.h"

#include <algorithm>

/**
 * Shifts the brightness (-255 to 255, added to each component) and the contrast (-100 to 100,
 * a scale about the middle gray) of the rendered image of its input.
 */
class VELM_CORE_EXPORT VlmBrightnessContrastFilter : public VlmRasterInterface
{
  public:
    VlmBrightnessContrastFilter( VlmRasterInterface *input = nullptr );

    VlmBrightnessContrastFilter *clone() const override;
    int bandCount() const override;
    Velm::DataType dataType( int bandNo ) const override;
    //! Accepts inputs of one colour band (or no input).
    bool setInput( VlmRasterInterface *input ) override;
    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;

    void setBrightness( int brightness ) { mBrightness = std::clamp( brightness, -255, 255 ); }
    int brightness() const { return mBrightness; }
    void setContrast( int contrast ) { mContrast = static_cast< double >( std::clamp( contrast, -100, 100 ) ); }
    int contrast() const { return static_cast< int >( mContrast ); }

    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    void readXml( const QDomElement &filterElem ) override;

  private:
    int mBrightness = 0;
    double mContrast = 0;
};

#endif // VLMBRIGHTNESSCONTRASTFILTER_H
