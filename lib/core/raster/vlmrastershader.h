#ifndef VLMRASTERSHADER_H
#define VLMRASTERSHADER_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>

class VlmRasterShaderFunction;

/**
 * Holds a value range and one shader function (owned), and colours values through it.
 */
class VELM_CORE_EXPORT VlmRasterShader
{
  public:
    VlmRasterShader( double minimumValue = 0.0, double maximumValue = 255.0 );
    ~VlmRasterShader();

    double minimumValue() const { return mMinimumValue; }
    double maximumValue() const { return mMaximumValue; }
    void setMinimumValue( double value );
    void setMaximumValue( double value );

    VlmRasterShaderFunction *rasterShaderFunction() { return mRasterShaderFunction; }
    const VlmRasterShaderFunction *rasterShaderFunction() const { return mRasterShaderFunction; }
    //! Takes \a function over; the old one is deleted.
    void setRasterShaderFunction( VlmRasterShaderFunction *function );

    bool shade( double value, int *returnRedValue, int *returnGreenValue, int *returnBlueValue, int *returnAlpha ) const;
    bool shade( double redValue, double greenValue, double blueValue, double alphaValue,
                int *returnRedValue, int *returnGreenValue, int *returnBlueValue, int *returnAlpha ) const;

    //! Writes a "rastershader" element (with a colour-ramp shader's configuration) under \a parent.
    void writeXml( QDomDocument &doc, QDomElement &parent ) const;
    void readXml( const QDomElement &elem );

  private:
    double mMinimumValue;
    double mMaximumValue;
    VlmRasterShaderFunction *mRasterShaderFunction = nullptr;

    VlmRasterShader( const VlmRasterShader & ) = delete;
    VlmRasterShader &operator=( const VlmRasterShader & ) = delete;
};

#endif // VLMRASTERSHADER_H
