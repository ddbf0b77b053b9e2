/*
 * Maps raw band values to display intensities through a function object chosen by the algorithm.
 * The limits, the function and the lookup table have to agree: the setters pass new limits to the
 * function and mark the table dirty, and enhanceContrast() rebuilds a dirty table before it uses
 * it. The table only saves calls for small integer types; where it is empty or has no entry for a
 * value, the function is asked directly.
 */
#include "vlmcontrastenhancement.h"
#include "vlmcliptominmaxenhancement.h"
#include "vlmcontrastenhancementfunction.h"
#include "vlmlinearminmaxenhancement.h"
#include "vlmlinearminmaxenhancementwithclip.h"

#include <cfloat>
#include <cmath>
#include <limits>

// The limits start as the full range of the data type. The function is built from both limit
// members, so these must be declared before it in the class.
VlmContrastEnhancement::VlmContrastEnhancement( Velm::DataType datatype )
  : mMinimumValue( minimumValuePossible( datatype ) )
  , mMaximumValue( maximumValuePossible( datatype ) )
  , mRasterDataType( datatype )
  , mContrastEnhancementFunction( new VlmContrastEnhancementFunction( datatype, mMinimumValue, mMaximumValue ) )
{
  mEnhancementDirty = true;
}

VlmContrastEnhancement::VlmContrastEnhancement( const VlmContrastEnhancement &ce )
  : VlmDeletionNotice()
  , mContrastEnhancementAlgorithm( ce.mContrastEnhancementAlgorithm )
  , mMinimumValue( ce.mMinimumValue )
  , mMaximumValue( ce.mMaximumValue )
  , mRasterDataType( ce.mRasterDataType )
{
  if ( mContrastEnhancementAlgorithm == UserDefinedEnhancement )
  {
    // A user-defined function cannot be copied (it may be a Python object): the copy shares it.
    mContrastEnhancementFunction = ce.mContrastEnhancementFunction;
    mEnhancementDirty = true;
  }
  else
  {
    // Builds the copy its own function from the limits copied above, so later limit changes in one
    // object do not reach the other's function.
    setContrastEnhancementAlgorithm( mContrastEnhancementAlgorithm );
  }
}

VlmContrastEnhancement::~VlmContrastEnhancement() = default;

// Complex types use the range of one component; colour and unknown types end at the range of a
// double.
double VlmContrastEnhancement::maximumValuePossible( Velm::DataType dataType )
{
  switch ( dataType )
  {
    case Velm::Byte:
      return 255;
    case Velm::UInt16:
      return 65535;
    case Velm::Int16:
    case Velm::CInt16:
      return 32767;
    case Velm::UInt32:
      return 4294967295.0;
    case Velm::Int32:
    case Velm::CInt32:
      return 2147483647.0;
    case Velm::Float32:
    case Velm::CFloat32:
      return FLT_MAX;
    case Velm::Float64:
    case Velm::CFloat64:
      return DBL_MAX;
    case Velm::ARGB32:
    case Velm::ARGB32_Premultiplied:
    case Velm::UnknownDataType:
      break;
  }
  return DBL_MAX;
}

double VlmContrastEnhancement::minimumValuePossible( Velm::DataType dataType )
{
  switch ( dataType )
  {
    case Velm::Byte:
    case Velm::UInt16:
    case Velm::UInt32:
      return 0;
    case Velm::Int16:
    case Velm::CInt16:
      return -32768;
    case Velm::Int32:
    case Velm::CInt32:
      return -2147483648.0;
    case Velm::Float32:
    case Velm::CFloat32:
      // The negated maximum is the lowest float; FLT_MIN is the smallest positive normal number.
      return -FLT_MAX;
    case Velm::Float64:
    case Velm::CFloat64:
      return -DBL_MAX;
    case Velm::ARGB32:
    case Velm::ARGB32_Premultiplied:
    case Velm::UnknownDataType:
      break;
  }
  return -DBL_MAX;
}

QString VlmContrastEnhancement::contrastEnhancementAlgorithmString( ContrastEnhancementAlgorithm algorithm )
{
  switch ( algorithm )
  {
    case StretchToMinimumMaximum:
      return QStringLiteral( "StretchToMinimumMaximum" );
    case StretchAndClipToMinimumMaximum:
      return QStringLiteral( "StretchAndClipToMinimumMaximum" );
    case ClipToMinimumMaximum:
      return QStringLiteral( "ClipToMinimumMaximum" );
    case UserDefinedEnhancement:
      return QStringLiteral( "UserDefinedEnhancement" );
    case NoEnhancement:
      break;
  }
  return QStringLiteral( "NoEnhancement" );
}

VlmContrastEnhancement::ContrastEnhancementAlgorithm VlmContrastEnhancement::contrastEnhancementAlgorithmFromString( const QString &s )
{
  // Compares with the names that writeXml() stores, so reading and writing cannot drift apart. An
  // unknown name means NoEnhancement.
  for ( ContrastEnhancementAlgorithm a : { StretchToMinimumMaximum, StretchAndClipToMinimumMaximum, ClipToMinimumMaximum, UserDefinedEnhancement } )
    if ( s == contrastEnhancementAlgorithmString( a ) )
      return a;
  return NoEnhancement;
}

void VlmContrastEnhancement::generateLookupTable()
{
  // The table is emptied before the early returns, so entries of an earlier algorithm cannot
  // linger: enhanceContrast() takes an empty table as the sign to call the function.
  mEnhancementDirty = false;
  mLookupTable.clear();
  // Only for the small integer types, and never through a user-defined function: that one may
  // be written in Python and is asked for every value instead.
  if ( !mContrastEnhancementFunction || mContrastEnhancementAlgorithm == NoEnhancement || mContrastEnhancementAlgorithm == UserDefinedEnhancement )
    return;
  if ( mRasterDataType != Velm::Byte && mRasterDataType != Velm::UInt16 && mRasterDataType != Velm::Int16 )
    return;
  mLookupTableOffset = minimumValuePossible( mRasterDataType );
  // Int16 gives 32767 + 32768 + 1 = 65536 entries, with value -32768 at index 0; Byte gives 256.
  const int size = static_cast< int >( maximumValuePossible( mRasterDataType ) - mLookupTableOffset ) + 1;
  mLookupTable.resize( size );
  for ( int i = 0; i < size; ++i )
    mLookupTable[i] = mContrastEnhancementFunction->enhance( i + mLookupTableOffset );
}

int VlmContrastEnhancement::enhanceContrast( double value )
{
  if ( mEnhancementDirty )
    generateLookupTable();
  // NaN is singled out because std::clamp lets it through and converting it to int is undefined.
  // Otherwise 300 becomes 255 and 12.7 becomes 12.
  if ( mContrastEnhancementAlgorithm == NoEnhancement )
    return std::isnan( value ) ? 0 : static_cast< int >( std::clamp( value, 0.0, 255.0 ) );
  // The table has entries for whole numbers only; a fraction or NaN fails this comparison and goes
  // to the function.
  if ( !mLookupTable.isEmpty() && value == std::floor( value ) )
  {
    const double idx = value - mLookupTableOffset;
    // Tested as a double before the cast, since an infinity passes the whole number test but fits
    // no int. A value outside the table, such as 300 for Byte, goes to the function.
    if ( idx >= 0 && idx < mLookupTable.size() )
      return mLookupTable.at( static_cast< int >( idx ) );
  }
  return mContrastEnhancementFunction ? mContrastEnhancementFunction->enhance( value ) : 0;
}

bool VlmContrastEnhancement::isValueInDisplayableRange( double value )
{
  return mContrastEnhancementFunction ? mContrastEnhancementFunction->isValueInDisplayableRange( value ) : false;
}

// The built-in functions are created with the current limits. With generateTable false the rebuild
// waits for the next enhanceContrast(), which spares work when several settings change in a row:
// an Int16 table takes 65536 function calls.
void VlmContrastEnhancement::setContrastEnhancementAlgorithm( ContrastEnhancementAlgorithm algorithm, bool generateTable )
{
  switch ( algorithm )
  {
    case StretchToMinimumMaximum:
      mContrastEnhancementFunction.reset( new VlmLinearMinMaxEnhancement( mRasterDataType, mMinimumValue, mMaximumValue ) );
      break;
    case StretchAndClipToMinimumMaximum:
      mContrastEnhancementFunction.reset( new VlmLinearMinMaxEnhancementWithClip( mRasterDataType, mMinimumValue, mMaximumValue ) );
      break;
    case ClipToMinimumMaximum:
      mContrastEnhancementFunction.reset( new VlmClipToMinMaxEnhancement( mRasterDataType, mMinimumValue, mMaximumValue ) );
      break;
    case UserDefinedEnhancement:
      // The installed function stays.
      if ( !mContrastEnhancementFunction )
        mContrastEnhancementFunction.reset( new VlmContrastEnhancementFunction( mRasterDataType, mMinimumValue, mMaximumValue ) );
      break;
    case NoEnhancement:
      mContrastEnhancementFunction.reset( new VlmContrastEnhancementFunction( mRasterDataType, mMinimumValue, mMaximumValue ) );
      break;
  }
  mContrastEnhancementAlgorithm = algorithm;
  mEnhancementDirty = true;
  if ( generateTable )
    generateLookupTable();
}

void VlmContrastEnhancement::setContrastEnhancementFunction( VlmContrastEnhancementFunction *function )
{
  if ( !function )
    return;
  mContrastEnhancementFunction.reset( function );
  mContrastEnhancementAlgorithm = UserDefinedEnhancement;
  mEnhancementDirty = true;
  // Builds nothing for a user-defined function, but drops the table of the previous one.
  generateLookupTable();
}

void VlmContrastEnhancement::setMaximumValue( double value, bool generateTable )
{
  // Capped at the type's maximum: 300 for Byte becomes 255.
  mMaximumValue = std::min( value, maximumValuePossible( mRasterDataType ) );
  if ( mContrastEnhancementFunction )
    mContrastEnhancementFunction->setMaximumValue( mMaximumValue );
  mEnhancementDirty = true;
  if ( generateTable )
    generateLookupTable();
}

void VlmContrastEnhancement::setMinimumValue( double value, bool generateTable )
{
  mMinimumValue = std::max( value, minimumValuePossible( mRasterDataType ) );
  if ( mContrastEnhancementFunction )
    mContrastEnhancementFunction->setMinimumValue( mMinimumValue );
  mEnhancementDirty = true;
  if ( generateTable )
    generateLookupTable();
}

void VlmContrastEnhancement::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  auto add = [&]( const QString &name, const QString &text )
  {
    QDomElement e = doc.createElement( name );
    e.appendChild( doc.createTextNode( text ) );
    parentElem.appendChild( e );
  };
  add( QStringLiteral( "minValue" ), QString::number( mMinimumValue, 'g', 17 ) );
  add( QStringLiteral( "maxValue" ), QString::number( mMaximumValue, 'g', 17 ) );
  add( QStringLiteral( "algorithm" ), contrastEnhancementAlgorithmString( mContrastEnhancementAlgorithm ) );
}

void VlmContrastEnhancement::readXml( const QDomElement &elem )
{
  // The limits are read before the algorithm because setting the algorithm builds a function from
  // them. A missing element keeps the current value.
  const QDomElement minElem = elem.firstChildElement( QStringLiteral( "minValue" ) );
  if ( !minElem.isNull() )
    mMinimumValue = minElem.text().toDouble();
  const QDomElement maxElem = elem.firstChildElement( QStringLiteral( "maxValue" ) );
  if ( !maxElem.isNull() )
    mMaximumValue = maxElem.text().toDouble();
  const QDomElement algElem = elem.firstChildElement( QStringLiteral( "algorithm" ) );
  if ( !algElem.isNull() )
    setContrastEnhancementAlgorithm( contrastEnhancementAlgorithmFromString( algElem.text() ) );
}
