/*
 * Turns a number into a size: the value is clamped to the input range, expressed as a fraction of
 * it, shaped by an exponent and stretched between the smallest and largest size. transform()
 * filters out unusable input and applies the inherited transformNumeric() before it calls size().
 * The settings travel in two forms, a variant map and a scale_linear or scale_exp expression, and
 * each has a writer and a reader here.
 */
#include "vlmsizescaletransformer.h"
#include "vlmtransformerformat_p.h"

#include <QVariantMap>

#include <cmath>

VlmSizeScaleTransformer::VlmSizeScaleTransformer( VlmSizeScaleTransformer::ScaleType type, double minValue, double maxValue, double minSize, double maxSize, double nullSize, double exponent )
  : VlmPropertyTransformer( minValue, maxValue )
  , mMinSize( minSize )
  , mMaxSize( maxSize )
  , mNullSize( nullSize )
  , mExponent( exponent )
{
  // Overrides the exponent argument for the fixed methods: Area built with an exponent of 3 still
  // ends up with 0.5.
  setType( type );
  // An explicit exponent is kept for the exponential method.
  if ( type == Exponential )
    mExponent = exponent;
}

VlmSizeScaleTransformer *VlmSizeScaleTransformer::clone() const
{
  return new VlmSizeScaleTransformer( *this );
}

QVariant VlmSizeScaleTransformer::toVariant() const
{
  QVariantMap map = VlmPropertyTransformer::toVariant().toMap();
  map.insert( QStringLiteral( "scaleType" ), static_cast<int>( mType ) );
  map.insert( QStringLiteral( "minSize" ), mMinSize );
  map.insert( QStringLiteral( "maxSize" ), mMaxSize );
  map.insert( QStringLiteral( "nullSize" ), mNullSize );
  map.insert( QStringLiteral( "exponent" ), mExponent );
  return map;
}

bool VlmSizeScaleTransformer::loadVariant( const QVariant &definition )
{
  if ( !VlmPropertyTransformer::loadVariant( definition ) )
    return false;
  const QVariantMap map = definition.toMap();
  const int type = map.value( QStringLiteral( "scaleType" ), 0 ).toInt();
  // A number outside the enum, such as 7 or -1, falls back to Linear rather than being cast to an
  // undefined method.
  mType = type >= Linear && type <= Exponential ? static_cast<ScaleType>( type ) : Linear;
  mMinSize = map.value( QStringLiteral( "minSize" ), 0.0 ).toDouble();
  mMaxSize = map.value( QStringLiteral( "maxSize" ), 1.0 ).toDouble();
  mNullSize = map.value( QStringLiteral( "nullSize" ), 0.0 ).toDouble();
  mExponent = map.value( QStringLiteral( "exponent" ), 1.0 ).toDouble();
  return true;
}

void VlmSizeScaleTransformer::setType( VlmSizeScaleTransformer::ScaleType type )
{
  mType = type;
  switch ( type )
  {
    case Linear:
      mExponent = 1.0;
      break;
    case Area:
      mExponent = 0.5;
      break;
    case Flannery:
      mExponent = 0.57;
      break;
    case Exponential:
      break;
  }
}

double VlmSizeScaleTransformer::size( double value ) const
{
  // Comparisons with NaN are false, so the clamp below would turn NaN into the upper end of the
  // range instead of passing it on.
  if ( std::isnan( value ) )
    return mNullSize;
  // Equal ends would make the division below 0 / 0.
  if ( mMaxValue == mMinValue )
    return mMinSize;
  // The range may run backwards: from 10 to 0, the value 4 gives (4 - 10) / (0 - 10) = 0.6.
  // Clamping keeps the fraction within 0 to 1, so pow() never gets a negative base.
  const double fraction = ( vlmtransformer::clamp( value, mMinValue, mMaxValue ) - mMinValue ) / ( mMaxValue - mMinValue );
  if ( mType == Linear )
    return mMinSize + fraction * ( mMaxSize - mMinSize );
  // For the range 0 to 100, sizes 2 to 10 and Area, the value 25 gives 2 + 0.25^0.5 * 8 = 6, where
  // Linear would give 4.
  return mMinSize + std::pow( fraction, mExponent ) * ( mMaxSize - mMinSize );
}

QVariant VlmSizeScaleTransformer::transform( const VlmExpressionContext &, const QVariant &value ) const
{
  if ( !value.isValid() || value.isNull() )
    return mNullSize;
  bool ok = false;
  const double number = value.toDouble( &ok );
  if ( !ok )
    return mNullSize;
  return size( transformNumeric( number ) );
}

QString VlmSizeScaleTransformer::toExpression( const QString &baseExpression ) const
{
  using vlmtransformer::number;
  if ( mType == Linear )
    return QStringLiteral( "coalesce(scale_linear(%1, %2, %3, %4, %5), %6)" )
           .arg( baseExpression, number( mMinValue ), number( mMaxValue ), number( mMinSize ), number( mMaxSize ), number( mNullSize ) );
  return QStringLiteral( "coalesce(scale_exp(%1, %2, %3, %4, %5, %6), %7)" )
         .arg( baseExpression, number( mMinValue ), number( mMaxValue ), number( mMinSize ), number( mMaxSize ), number( mExponent ), number( mNullSize ) );
}

VlmSizeScaleTransformer *VlmSizeScaleTransformer::fromExpression( const QString &expression, QString &baseExpression, QString &fieldName )
{
  // Cleared first so that a failed parse leaves no text from an earlier call.
  baseExpression.clear();
  fieldName.clear();
  vlmtransformer::ScaleExpression parsed;
  if ( !vlmtransformer::parseScaleExpression( expression, parsed ) )
    return nullptr;
  baseExpression = parsed.baseExpression;
  fieldName = parsed.fieldName;

  ScaleType type = Linear;
  if ( parsed.exponential )
  {
    // The expression holds only the exponent, so the method is inferred from it. Exact comparison
    // works because number() writes text that reads back as the same double. An Exponential
    // transformer with exponent 0.5 therefore returns as Area, with the same sizes.
    if ( parsed.exponent == 0.5 )
      type = Area;
    else if ( parsed.exponent == 0.57 )
      type = Flannery;
    else
      type = Exponential;
  }
  // The caller owns the result. The four parsed values come in the order of the constructor: input
  // range first, then size range.
  return new VlmSizeScaleTransformer( type, parsed.values[0], parsed.values[1], parsed.values[2], parsed.values[3],
                                      parsed.nullValue, parsed.exponential ? parsed.exponent : 1.0 );
}
