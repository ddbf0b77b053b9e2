/*
 * Creates transformers by kind or from an expression, and supplies the state and numeric reshaping
 * that subclasses share. The base owns its curve, so copies duplicate it and replacement goes
 * through setCurveTransform(), which deletes the old one. Saving and loading handle the range and
 * the optional curve through saveBaseState() and loadBaseState(), which subclasses can reuse.
 */
#include "vlmpropertytransformer.h"
#include "vlmcolorramptransformer.h"
#include "vlmgenericnumerictransformer.h"
#include "vlmsizescaletransformer.h"

#include <QVariantMap>

#include <algorithm>
#include <cmath>

VlmPropertyTransformer *VlmPropertyTransformer::create( VlmPropertyTransformer::Type type )
{
  switch ( type )
  {
    case GenericNumericTransformer:
      return new VlmGenericNumericTransformer();
    case SizeScaleTransformer:
      return new VlmSizeScaleTransformer();
    case ColorRampTransformer:
      return new VlmColorRampTransformer();
  }
  return nullptr;
}

VlmPropertyTransformer *VlmPropertyTransformer::fromExpression( const QString &expression, QString &baseExpression, QString &fieldName )
{
  baseExpression.clear();
  fieldName.clear();
  if ( VlmSizeScaleTransformer *size = VlmSizeScaleTransformer::fromExpression( expression, baseExpression, fieldName ) )
    return size;
  return VlmGenericNumericTransformer::fromExpression( expression, baseExpression, fieldName );
}

VlmPropertyTransformer::VlmPropertyTransformer( double minValue, double maxValue )
  : mMinValue( minValue )
  , mMaxValue( maxValue )
{
}

VlmPropertyTransformer::VlmPropertyTransformer( const VlmPropertyTransformer &other )
  : mMinValue( other.mMinValue )
  , mMaxValue( other.mMaxValue )
  , mCurveTransform( other.mCurveTransform ? new VlmCurveTransform( *other.mCurveTransform ) : nullptr )
{
}

VlmPropertyTransformer &VlmPropertyTransformer::operator=( const VlmPropertyTransformer &other )
{
  if ( this == &other )
    return *this;
  mMinValue = other.mMinValue;
  mMaxValue = other.mMaxValue;
  setCurveTransform( other.mCurveTransform ? new VlmCurveTransform( *other.mCurveTransform ) : nullptr );
  return *this;
}

VlmPropertyTransformer::~VlmPropertyTransformer()
{
  delete mCurveTransform;
}

bool VlmPropertyTransformer::loadVariant( const QVariant &transformer )
{
  if ( transformer.type() != QVariant::Map )
    return false;
  loadBaseState( transformer.toMap() );
  return true;
}

QVariant VlmPropertyTransformer::toVariant() const
{
  QVariantMap map;
  saveBaseState( map );
  return map;
}

void VlmPropertyTransformer::saveBaseState( QVariantMap &map ) const
{
  map.insert( QStringLiteral( "minValue" ), mMinValue );
  map.insert( QStringLiteral( "maxValue" ), mMaxValue );
  if ( mCurveTransform )
    map.insert( QStringLiteral( "curve" ), mCurveTransform->toVariant() );
}

void VlmPropertyTransformer::loadBaseState( const QVariantMap &map )
{
  bool ok = false;
  double value = map.value( QStringLiteral( "minValue" ) ).toDouble( &ok );
  // A missing or unconvertible number falls back to the constructor's default rather than failing:
  // an empty map yields the range 0 to 1.
  mMinValue = ok ? value : 0.0;
  value = map.value( QStringLiteral( "maxValue" ) ).toDouble( &ok );
  mMaxValue = ok ? value : 1.0;

  VlmCurveTransform *curve = nullptr;
  if ( map.contains( QStringLiteral( "curve" ) ) )
  {
    curve = new VlmCurveTransform();
    if ( !curve->loadVariant( map.value( QStringLiteral( "curve" ) ) ) )
    {
      delete curve;
      curve = nullptr;
    }
  }
  // Also run with null, so that loading a state without a usable curve removes one held before.
  setCurveTransform( curve );
}

double VlmPropertyTransformer::transformNumeric( double input ) const
{
  if ( !mCurveTransform )
    return input;
  // The clamp below would hide NaN: its comparisons are false, so the input would come out as the
  // upper bound.
  if ( std::isnan( input ) )
    return input;
  // A range of zero width would divide by zero below.
  if ( mMaxValue == mMinValue )
    return mMinValue;
  // A range may run backwards, so the clamp needs sorted bounds while the normalising does not:
  // with minimum 10 and maximum 0, input 2 gives (2 - 10) / (0 - 10) = 0.8.
  const double low = std::min( mMinValue, mMaxValue );
  const double high = std::max( mMinValue, mMaxValue );
  const double clamped = std::max( low, std::min( high, input ) );
  const double normalised = ( clamped - mMinValue ) / ( mMaxValue - mMinValue );
  // For a range of 10 to 30, input 25 is normalised to 0.75; if the curve maps that to 0.5, the
  // result is 0.5 * 20 + 10 = 20.
  return mCurveTransform->y( normalised ) * ( mMaxValue - mMinValue ) + mMinValue;
}
