#ifndef VLMRENDERERRANGE_H
#define VLMRENDERERRANGE_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QRegExp>
#include <QString>

#include <memory>

class VlmSymbol;

//! One class of a graduated renderer: a lower and an upper bound, a symbol, a label and a render switch.
class VELM_CORE_EXPORT VlmRendererRange
{
  public:
    //! Constructor for VlmRendererRange.
    VlmRendererRange() = default;
    //! The range takes symbol (which may be null).
    VlmRendererRange( double lowerValue, double upperValue, VlmSymbol *symbol, const QString &label, bool render = true );
    //! The copy holds a symbol of its own.
    VlmRendererRange( const VlmRendererRange &range );
    ~VlmRendererRange();
    VlmRendererRange &operator=( VlmRendererRange range );

    //! Ordered by lower value, then upper value.
    bool operator<( const VlmRendererRange &other ) const;

    double lowerValue() const { return mLowerValue; }
    double upperValue() const { return mUpperValue; }
    VlmSymbol *symbol() const { return mSymbol.get(); }
    QString label() const { return mLabel; }
    //! The range takes s and deletes the symbol it held.
    void setSymbol( VlmSymbol *s );
    void setLabel( const QString &label ) { mLabel = label; }
    void setLowerValue( double lowerValue ) { mLowerValue = lowerValue; }
    void setUpperValue( double upperValue ) { mUpperValue = upperValue; }
    bool renderState() const { return mRender; }
    void setRenderState( bool render ) { mRender = render; }
    QString dump() const;

    /**
     * Creates a DOM element representing the range in SLD format in element; props carries
     * "attribute". With firstRange the lower value is tested with "<=", otherwise "<".
     */
    void toSld( QDomDocument &doc, QDomElement &element, QMap<QString, QString> props, bool firstRange = false ) const;

    //! Exchanges the contents of the two ranges.
    void swap( VlmRendererRange &other );

  private:
    double mLowerValue = 0;
    double mUpperValue = 0;
    std::unique_ptr<VlmSymbol> mSymbol;
    QString mLabel;
    bool mRender = true;
};

typedef QList<VlmRendererRange> VlmRangeList;

/**
 * The label format of ranges: a template in which "%1" stands for the lower and "%2" for the
 * upper value, the number of decimal places and whether trailing zeroes are trimmed. A negative
 * precision rounds to tens, hundreds and so on.
 */
class VELM_CORE_EXPORT VlmRendererRangeLabelFormat
{
  public:
    VlmRendererRangeLabelFormat();
    VlmRendererRangeLabelFormat( const QString &format, int precision = 4, bool trimTrailingZeroes = false );

    bool operator==( const VlmRendererRangeLabelFormat &other ) const;
    bool operator!=( const VlmRendererRangeLabelFormat &other ) const;

    QString format() const { return mFormat; }
    void setFormat( const QString &format ) { mFormat = format; }
    int precision() const { return mPrecision; }
    //! Sets the precision, bounded to MIN_PRECISION..MAX_PRECISION.
    void setPrecision( int precision );
    bool trimTrailingZeroes() const { return mTrimTrailingZeroes; }
    void setTrimTrailingZeroes( bool trimTrailingZeroes ) { mTrimTrailingZeroes = trimTrailingZeroes; }

    //! The label of the range from lower to upper (labelForLowerUpper in Python bindings).
    QString labelForRange( double lower, double upper ) const;
    QString labelForRange( const VlmRendererRange &range ) const { return labelForRange( range.lowerValue(), range.upperValue() ); }
    QString formatNumber( double value ) const;

    void setFromDomElement( QDomElement &element );
    void saveToDomElement( QDomElement &element );

    static const int MAX_PRECISION;
    static const int MIN_PRECISION;

  protected:
    QString mFormat;
    int mPrecision = 4;
    bool mTrimTrailingZeroes = false;
    // values used to manage number formatting - precision and trailing zeroes
    double mNumberScale = 1.0;
    QString mNumberSuffix;
    QRegExp mReTrailingZeroes;
    QRegExp mReNegativeZero;
};

#endif // VLMRENDERERRANGE_H
