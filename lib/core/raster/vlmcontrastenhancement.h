#ifndef VLMCONTRASTENHANCEMENT_H
#define VLMCONTRASTENHANCEMENT_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "velm.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>
#include <QVector>
#include <memory>

class VlmContrastEnhancementFunction;

/**
 * Maps the values of one band into the displayable range by one of five algorithms. For
 * integer bands of at most 16 bits the mapping is kept in a lookup table.
 */
class VELM_CORE_EXPORT VlmContrastEnhancement : public VlmDeletionNotice
{
  public:
    enum ContrastEnhancementAlgorithm
    {
      NoEnhancement = 0,
      StretchToMinimumMaximum = 1,
      StretchAndClipToMinimumMaximum = 2,
      ClipToMinimumMaximum = 3,
      UserDefinedEnhancement = 4
    };

    VlmContrastEnhancement( Velm::DataType datatype = Velm::Byte );
    VlmContrastEnhancement( const VlmContrastEnhancement &ce );
    ~VlmContrastEnhancement();

    static double maximumValuePossible( Velm::DataType dataType );
    static double minimumValuePossible( Velm::DataType dataType );
    static QString contrastEnhancementAlgorithmString( ContrastEnhancementAlgorithm algorithm );
    //! The algorithm named by the text; NoEnhancement for a text that names none.
    static ContrastEnhancementAlgorithm contrastEnhancementAlgorithmFromString( const QString &contrastEnhancementString );

    ContrastEnhancementAlgorithm contrastEnhancementAlgorithm() const { return mContrastEnhancementAlgorithm; }
    double minimumValue() const { return mMinimumValue; }
    double maximumValue() const { return mMaximumValue; }
    Velm::DataType dataType() const { return mRasterDataType; }

    //! The display value of \a value (0 to 255), or -1 where the value is clipped.
    int enhanceContrast( double value );
    bool isValueInDisplayableRange( double value );

    void setContrastEnhancementAlgorithm( ContrastEnhancementAlgorithm algorithm, bool generateTable = true );
    //! Installs \a function (taken over; null keeps the current one).
    void setContrastEnhancementFunction( VlmContrastEnhancementFunction *function );
    void setMaximumValue( double value, bool generateTable = true );
    void setMinimumValue( double value, bool generateTable = true );

    //! Writes minValue, maxValue and algorithm elements under \a parentElem.
    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const;
    void readXml( const QDomElement &elem );

  private:
    ContrastEnhancementAlgorithm mContrastEnhancementAlgorithm = NoEnhancement;
    double mMinimumValue = 0;
    double mMaximumValue = 255;
    Velm::DataType mRasterDataType = Velm::Byte;
    // Shared by copies: a user-defined function (which may be written in Python) cannot be copied.
    std::shared_ptr<VlmContrastEnhancementFunction> mContrastEnhancementFunction;
    QVector<int> mLookupTable;
    double mLookupTableOffset = 0;
    bool mEnhancementDirty = false;

    void generateLookupTable();
    VlmContrastEnhancement &operator=( const VlmContrastEnhancement & ) = delete;
};

#endif // VLMCONTRASTENHANCEMENT_H
