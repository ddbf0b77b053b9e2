/*
 * Converts numbers from an input range to an output range, and the same settings to and from a
 * variant map and an expression text. transform() filters out null and non-numeric values, applies
 * the base class's transformNumeric() and passes the result to value(), which does the scaling.
 * The exponent chooses the form in both value() and toExpression(): exactly 1 is linear, anything
 * else is a power curve.
 */
#include "vlmgenericnumerictransformer.h"
#include "vlmtransformerformat_p.h"

#include <QVariantMap>

#include <cmath>

VlmGenericNumericTransformer::VlmGenericNumericTransformer( double minValue, double maxValue, double minOutput, double maxOutput, double nullOutput, double exponent )
  : VlmPropertyTransformer( minValue, maxValue )
  , mMinOutput( minOutput )
  , mMaxOutput( maxOutput )
  , mNullOutput( nullOutput )
  , mExponent( exponent )
{
}

VlmGenericNumericTransformer *VlmGenericNumericTransformer::clone() const
{
  return new VlmGenericNumericTransformer( *this );
}

QVariant VlmGenericNumericTransformer::toVariant() const
{
  QVariantMap map = VlmPropertyTransformer::toVariant().toMap();
  map.insert( QStringLiteral( "minOutput" ), mMinOutput );
  map.insert( QStringLiteral( "maxOutput" ), mMaxOutput );
  map.insert( QStringLiteral( "nullOutput" ), mNullOutput );
  map.insert( QStringLiteral( "exponent" ), mExponent );
  return map;
}

bool VlmGenericNumericTransformer::loadVariant( const QVariant &definition )
{
  // The base class reads its part first; if it refuses the definition, the members here keep their
  // old values.
  if ( !VlmPropertyTransformer::loadVariant( definition ) )
    return false;
  const QVariantMap map = definition.toMap();
  // Missing keys fall back to the constructor's default arguments.
  mMinOutput = map.value( QStringLiteral( "minOutput" ), 0.0 ).toDouble();
  mMaxOutput = map.value( QStringLiteral( "maxOutput" ), 1.0 ).toDouble();
  mNullOutput = map.value( QStringLiteral( "nullOutput" ), 0.0 ).toDouble();
  mExponent = map.value( QStringLiteral( "exponent" ), 1.0 ).toDouble();
  return true;
}

double VlmGenericNumericTransformer::value( double input ) const
{
  if ( std::isnan( input ) )
    return mNullOutput;
  // An empty input range would divide by zero below.
  if ( mMaxValue == mMinValue )
    return mMinOutput;
  // For inputs 0 to 100 and outputs 1 to 10, an input of 50 gives the fraction 0.5: 1 + 0.5 * 9 =
  // 5.5 linearly, 1 + 0.25 * 9 = 3.25 with exponent 2.
  const double fraction = ( vlmtransformer::clamp( input, mMinValue, mMaxValue ) - mMinValue ) / ( mMaxValue - mMinValue );
  if ( mExponent == 1.0 )
    return mMinOutput + fraction * ( mMaxOutput - mMinOutput );
  return mMinOutput + std::pow( fraction, mExponent ) * ( mMaxOutput - mMinOutput );
}

QVariant VlmGenericNumericTransformer::transform( const VlmExpressionContext &, const QVariant &v ) const
{
  if ( !v.isValid() || v.isNull() )
    return mNullOutput;
  bool ok = false;
  const double number = v.toDouble( &ok );
  if ( !ok )
    return mNullOutput;
  return value( transformNumeric( number ) );
}

QString VlmGenericNumericTransformer::toExpression( const QString &baseExpression ) const
{
  using vlmtransformer::number;
  if ( mExponent == 1.0 )
    return QStringLiteral( "coalesce(scale_linear(%1, %2, %3, %4, %5), %6)" )
           .arg( baseExpression, number( mMinValue ), number( mMaxValue ), number( mMinOutput ), number( mMaxOutput ), number( mNullOutput ) );
  return QStringLiteral( "coalesce(scale_exp(%1, %2, %3, %4, %5, %6), %7)" )
         .arg( baseExpression, number( mMinValue ), number( mMaxValue ), number( mMinOutput ), number( mMaxOutput ), number( mExponent ), number( mNullOutput ) );
}

VlmGenericNumericTransformer *VlmGenericNumericTransformer::fromExpression( const QString &expression, QString &baseExpression, QString &fieldName )
{
  // Both outputs are cleared first, so they are empty when nullptr is returned.
  baseExpression.clear();
  fieldName.clear();
  vlmtransformer::ScaleExpression parsed;
  if ( !vlmtransformer::parseScaleExpression( expression, parsed ) )
    return nullptr;
  baseExpression = parsed.baseExpression;
  fieldName = parsed.fieldName;
  // The caller owns the new transformer.
  return new VlmGenericNumericTransformer( parsed.values[0], parsed.values[1], parsed.values[2], parsed.values[3],
         parsed.nullValue, parsed.exponential ? parsed.exponent : 1.0 );
}
