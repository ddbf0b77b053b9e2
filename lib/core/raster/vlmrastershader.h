#ifndef VLMRASTERSHADER_H
#define VLMRASTERSHADER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QDomDocument>
#include <QDomElement>
#include <memory>

class VlmRasterShaderFunction;

/**
 * Holds a value range and one shader function (owned), and colours values through it.
 */
class VELM_CORE_EXPORT VlmRasterShader : public VlmDeletionNotice
{
  public:
    VlmRasterShader( double minimumValue = 0.0, double maximumValue = 255.0 );
    ~VlmRasterShader();

    double minimumValue() const { return mMinimumValue; }
    double maximumValue() const { return mMaximumValue; }
    void setMinimumValue( double value );
    void setMaximumValue( double value );

    VlmRasterShaderFunction *rasterShaderFunction() { return mRasterShaderFunction.get(); }
    const VlmRasterShaderFunction *rasterShaderFunction() const { return mRasterShaderFunction.get(); }
    //! Takes \a function over; the old one is deleted (once no copy of a renderer uses it).
    void setRasterShaderFunction( VlmRasterShaderFunction *function );
    //! Uses the function of \a other too, which cannot be copied (it may be written in Python):
    //! the copies of a renderer that a rendering makes colour through the same function.
    void shareRasterShaderFunction( const VlmRasterShader &other ) { mRasterShaderFunction = other.mRasterShaderFunction; }

    bool shade( double value, int *returnRedValue, int *returnGreenValue, int *returnBlueValue, int *returnAlpha ) const;
    bool shade( double redValue, double greenValue, double blueValue, double alphaValue,
                int *returnRedValue, int *returnGreenValue, int *returnBlueValue, int *returnAlpha ) const;

    //! Writes a "rastershader" element (with a colour-ramp shader's configuration) under \a parent.
    void writeXml( QDomDocument &doc, QDomElement &parent ) const;
    void readXml( const QDomElement &elem );

  private:
    double mMinimumValue;
    double mMaximumValue;
    std::shared_ptr<VlmRasterShaderFunction> mRasterShaderFunction;

    VlmRasterShader( const VlmRasterShader & ) = delete;
    VlmRasterShader &operator=( const VlmRasterShader & ) = delete;
};

#endif // VLMRASTERSHADER_H
