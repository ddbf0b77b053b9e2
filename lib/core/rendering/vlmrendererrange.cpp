/*
 * Implements the classes of a graduated renderer and the text of their labels. A range owns its
 * symbol, clones it when copied, and can write itself as an SLD rule whose filter selects the
 * values between its bounds. The label format rounds each bound, tidies its zeroes and fills a
 * template with the two results. Its precision has to be changed through setPrecision, because the
 * scale and suffix used by formatNumber are derived there.
 */
#include "vlmrendererrange.h"

#include "vlmsymbol.h"
#include "vlmsymbollayerutils.h"

#include <cmath>

const int VlmRendererRangeLabelFormat::MAX_PRECISION = 15;
const int VlmRendererRangeLabelFormat::MIN_PRECISION = -6;

VlmRendererRange::VlmRendererRange( double lowerValue, double upperValue, VlmSymbol *symbol, const QString &label, bool render )
  : mLowerValue( lowerValue )
  , mUpperValue( upperValue )
  , mSymbol( symbol )
  , mLabel( label )
  , mRender( render )
{
}

VlmRendererRange::VlmRendererRange( const VlmRendererRange &range )
  : mLowerValue( range.mLowerValue )
  , mUpperValue( range.mUpperValue )
  , mSymbol( range.mSymbol ? range.mSymbol->clone() : nullptr )
  , mLabel( range.mLabel )
  , mRender( range.mRender )
{
}

VlmRendererRange::~VlmRendererRange() = default;

VlmRendererRange &VlmRendererRange::operator=( VlmRendererRange range )
{
  // The parameter is already a copy with a cloned symbol, so a swap is enough: the old symbol
  // moves into range and is deleted with it. Assigning a range to itself works for the same
  // reason.
  swap( range );
  return *this;
}

bool VlmRendererRange::operator<( const VlmRendererRange &other ) const
{
  return lowerValue() < other.lowerValue() || ( lowerValue() == other.lowerValue() && upperValue() < other.upperValue() );
}

void VlmRendererRange::swap( VlmRendererRange &other )
{
  std::swap( mLowerValue, other.mLowerValue );
  std::swap( mUpperValue, other.mUpperValue );
  std::swap( mSymbol, other.mSymbol );
  std::swap( mLabel, other.mLabel );
  std::swap( mRender, other.mRender );
}

void VlmRendererRange::setSymbol( VlmSymbol *s )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the symbol and keep a
  // dangling pointer, so the same symbol is left alone.
  if ( mSymbol.get() != s )
    mSymbol.reset( s );
}

QString VlmRendererRange::dump() const
{
  return QStringLiteral( "%1 - %2::%3::%4\n" ).arg( mLowerValue ).arg( mUpperValue ).arg( mLabel, mSymbol ? mSymbol->dump() : QStringLiteral( "(no symbol)" ) );
}

void VlmRendererRange::toSld( QDomDocument &doc, QDomElement &element, QMap<QString, QString> props, bool firstRange ) const
{
  if ( !mSymbol || props.value( QStringLiteral( "attribute" ) ).isEmpty() )
    return;
  const QString attrName = props[QStringLiteral( "attribute" )];

  QDomElement ruleElem = doc.createElement( QStringLiteral( "se:Rule" ) );
  element.appendChild( ruleElem );
  QDomElement nameElem = doc.createElement( QStringLiteral( "se:Name" ) );
  nameElem.appendChild( doc.createTextNode( mLabel ) );
  ruleElem.appendChild( nameElem );
  QDomElement descrElem = doc.createElement( QStringLiteral( "se:Description" ) );
  QDomElement titleElem = doc.createElement( QStringLiteral( "se:Title" ) );
  const QString descrStr = QStringLiteral( "range: %1 - %2" ).arg( VlmSymbolLayerUtils::encodeRealVector( QVector<qreal>() << mLowerValue ), VlmSymbolLayerUtils::encodeRealVector( QVector<qreal>() << mUpperValue ) );
  titleElem.appendChild( doc.createTextNode( !mLabel.isEmpty() ? mLabel : descrStr ) );
  descrElem.appendChild( titleElem );
  ruleElem.appendChild( descrElem );

  QDomElement filterElem = doc.createElement( QStringLiteral( "ogc:Filter" ) );
  QDomElement andElem = doc.createElement( QStringLiteral( "ogc:And" ) );
  auto comparison = [&]( const QString & op, double value )
  {
    QDomElement e = doc.createElement( op );
    QDomElement prop = doc.createElement( QStringLiteral( "ogc:PropertyName" ) );
    prop.appendChild( doc.createTextNode( attrName ) );
    QDomElement lit = doc.createElement( QStringLiteral( "ogc:Literal" ) );
    // Seventeen significant digits are enough to read back the same double, so the bounds in the
    // filter equal those of the range.
    lit.appendChild( doc.createTextNode( QString::number( value, 'g', 17 ) ) );
    e.appendChild( prop );
    e.appendChild( lit );
    andElem.appendChild( e );
  };
  // Where neighbouring ranges share a bound, the open lower end keeps a value out of two rules:
  // with 0 to 10 and 10 to 20, the value 10 matches the first alone. The first range has no
  // neighbour below and so includes its lower bound, here 0.
  comparison( firstRange ? QStringLiteral( "ogc:PropertyIsGreaterThanOrEqualTo" ) : QStringLiteral( "ogc:PropertyIsGreaterThan" ), mLowerValue );
  comparison( QStringLiteral( "ogc:PropertyIsLessThanOrEqualTo" ), mUpperValue );
  filterElem.appendChild( andElem );
  ruleElem.appendChild( filterElem );

  VlmSymbolLayerUtils::applyScaleDependency( doc, ruleElem, props );
  mSymbol->toSld( doc, ruleElem, props );
}

// ---------------------------------------------------------------------------------------------

VlmRendererRangeLabelFormat::VlmRendererRangeLabelFormat()
  : mFormat( QStringLiteral( "%1 - %2" ) )
  , mReTrailingZeroes( "[.,]?0*$" )
  , mReNegativeZero( "^\\-0(?:[.,]0*)?$" )
{
}

VlmRendererRangeLabelFormat::VlmRendererRangeLabelFormat( const QString &format, int precision, bool trimTrailingZeroes )
  : mReTrailingZeroes( "[.,]?0*$" )
  , mReNegativeZero( "^\\-0(?:[.,]0*)?$" )
{
  setFormat( format );
  setPrecision( precision );
  setTrimTrailingZeroes( trimTrailingZeroes );
}

bool VlmRendererRangeLabelFormat::operator==( const VlmRendererRangeLabelFormat &other ) const
{
  return format() == other.format() && precision() == other.precision() && trimTrailingZeroes() == other.trimTrailingZeroes();
}

bool VlmRendererRangeLabelFormat::operator!=( const VlmRendererRangeLabelFormat &other ) const
{
  return !( *this == other );
}

void VlmRendererRangeLabelFormat::setPrecision( int precision )
{
  precision = qBound( MIN_PRECISION, precision, MAX_PRECISION );
  mPrecision = precision;
  // Scale and suffix start afresh, otherwise a second call would add to the first. A precision of
  // -2 ends with a scale of 0.01 and the suffix "00"; from 0 upwards the scale stays 1 and the
  // suffix empty.
  mNumberScale = 1.0;
  mNumberSuffix.clear();
  // negative precisions round to tens, hundreds...: scale down, round, and write the zeroes back
  while ( precision < 0 )
  {
    precision++;
    mNumberScale /= 10.0;
    mNumberSuffix.append( '0' );
  }
}

QString VlmRendererRangeLabelFormat::formatNumber( double value ) const
{
  if ( !std::isfinite( value ) )
    return QString::number( value );
  if ( mPrecision > 0 )
  {
    QString valueStr = QString::number( value, 'f', mPrecision );
    if ( mTrimTrailingZeroes )
    {
      // only the decimals are trimmed
      QRegExp re( mReTrailingZeroes );
      // The pattern takes the separator along when nothing but zeroes follows it: "2.50" becomes
      // "2.5" and "2.00" becomes "2".
      if ( valueStr.contains( '.' ) || valueStr.contains( ',' ) )
        valueStr = valueStr.remove( re );
    }
    // A small negative value can round to "-0.00", or to "-0" once trimmed; dropping the first
    // character leaves a plain zero.
    if ( QRegExp( mReNegativeZero ).exactMatch( valueStr ) )
      valueStr = valueStr.mid( 1 );
    return valueStr;
  }
  // With precision -2, 1234 is scaled to 12.34, rounded to "12" and given its zeroes back below as
  // "1200".
  QString valueStr = QString::number( value * mNumberScale, 'f', 0 );
  if ( valueStr == QLatin1String( "-0" ) )
    valueStr = '0';
  // Zero takes no suffix: 49 at precision -2 rounds to "0", which would otherwise turn into "000".
  if ( valueStr != QLatin1String( "0" ) )
    valueStr = valueStr + mNumberSuffix;
  return valueStr;
}

QString VlmRendererRangeLabelFormat::labelForRange( double lower, double upper ) const
{
  const QString lowerStr = formatNumber( lower );
  const QString upperStr = formatNumber( upper );
  QString legend( mFormat );
  return legend.replace( QLatin1String( "%1" ), lowerStr ).replace( QLatin1String( "%2" ), upperStr );
}

void VlmRendererRangeLabelFormat::setFromDomElement( QDomElement &element )
{
  // Without a format attribute the template is put together from prefix, separator and suffix. If
  // these are absent too, it is " %1 - %2 ", outer spaces included.
  mFormat = element.attribute( QStringLiteral( "format" ), element.attribute( QStringLiteral( "prefix" ), QStringLiteral( " " ) ) + "%1" +
                               element.attribute( QStringLiteral( "separator" ), QStringLiteral( " - " ) ) + "%2" +
                               element.attribute( QStringLiteral( "suffix" ), QStringLiteral( " " ) ) );
  // Going through setPrecision bounds the number read and updates scale and suffix with it. Text
  // that is not an integer counts as 0.
  setPrecision( element.attribute( QStringLiteral( "decimalplaces" ), QStringLiteral( "4" ) ).toInt() );
  mTrimTrailingZeroes = element.attribute( QStringLiteral( "trimtrailingzeroes" ), QStringLiteral( "false" ) ) == QLatin1String( "true" );
}

void VlmRendererRangeLabelFormat::saveToDomElement( QDomElement &element )
{
  element.setAttribute( QStringLiteral( "format" ), mFormat );
  element.setAttribute( QStringLiteral( "decimalplaces" ), mPrecision );
  element.setAttribute( QStringLiteral( "trimtrailingzeroes" ), mTrimTrailingZeroes ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
}
