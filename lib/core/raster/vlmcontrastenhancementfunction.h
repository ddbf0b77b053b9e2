#ifndef VLMCONTRASTENHANCEMENTFUNCTION_H
#define VLMCONTRASTENHANCEMENTFUNCTION_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "velm.h"

/**
 * Maps one band value into the displayable range 0 to 255. The base function scales the whole
 * range of the data type; subclasses stretch or clip between a minimum and a maximum.
 */
class VELM_CORE_EXPORT VlmContrastEnhancementFunction : public VlmDeletionNotice
{
  public:
    VlmContrastEnhancementFunction( Velm::DataType dataType, double minimumValue, double maximumValue );
    VlmContrastEnhancementFunction( const VlmContrastEnhancementFunction &f ) = default;
    virtual ~VlmContrastEnhancementFunction() = default;

    //! The display value of \a value, 0 to 255 (-1 where a clipping function drops it).
    virtual int enhance( double value );
    //! Whether \a value lies inside the displayable range.
    virtual bool isValueInDisplayableRange( double value );

    double maximumValue() const { return mMaximumValue; }
    double minimumValue() const { return mMinimumValue; }
    void setMaximumValue( double value );
    void setMinimumValue( double value );

  protected:
    double mMaximumValue;
    double mMinimumValue;
    double mMinimumMaximumRange;
    Velm::DataType mVlmRasterDataType;
};

#endif // VLMCONTRASTENHANCEMENTFUNCTION_H
