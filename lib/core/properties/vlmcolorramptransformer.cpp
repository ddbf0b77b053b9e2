/*
 * Turns a number into a colour by scaling it to a position from 0 to 1 on a ramp, and stores,
 * reloads or writes out that mapping as an expression. transform() sorts out null and non-numeric
 * input, runs the number through transformNumeric() and hands it to color(), which scales it and
 * asks the ramp. The object owns its ramp through a raw pointer, so copies clone it, while
 * assignment and loading go through setColorRamp(), which deletes the ramp it replaces. The null
 * colour is stored as text by encodeColor() and read back by decodeColor().
 */
#include "vlmcolorramptransformer.h"
#include "vlmcolorramp.h"
#include "vlmgradientcolorramp.h"
#include "vlmtransformerformat_p.h"

#include <QVariantMap>

#include <cmath>

namespace
{
  QString encodeColor( const QColor &color )
  {
    return QStringLiteral( "%1,%2,%3,%4" ).arg( color.red() ).arg( color.green() ).arg( color.blue() ).arg( color.alpha() );
  }

  // Rejects the text as a whole instead of repairing single channels: "255, 0,0,128" passes
  // because each part is trimmed, while "300,0,0,255" or an empty text gives the fallback.
  QColor decodeColor( const QString &text, const QColor &fallback )
  {
    const QStringList parts = text.split( ',' );
    if ( parts.count() != 4 )
      return fallback;
    int channels[4];
    for ( int i = 0; i < 4; ++i )
    {
      bool ok = false;
      channels[i] = parts.at( i ).trimmed().toInt( &ok );
      if ( !ok || channels[i] < 0 || channels[i] > 255 )
        return fallback;
    }
    return QColor( channels[0], channels[1], channels[2], channels[3] );
  }
}

VlmColorRampTransformer::VlmColorRampTransformer( double minValue, double maxValue, VlmColorRamp *ramp, const QColor &nullColor )
  : VlmPropertyTransformer( minValue, maxValue )
  , mGradientRamp( ramp )
  , mNullColor( nullColor )
{
}

// Cloning gives each object its own ramp to delete; with a shared pointer both destructors would
// delete the same one.
VlmColorRampTransformer::VlmColorRampTransformer( const VlmColorRampTransformer &other )
  : VlmPropertyTransformer( other )
  , mGradientRamp( other.mGradientRamp ? other.mGradientRamp->clone() : nullptr )
  , mNullColor( other.mNullColor )
  , mRampName( other.mRampName )
{
}

VlmColorRampTransformer &VlmColorRampTransformer::operator=( const VlmColorRampTransformer &other )
{
  if ( this == &other )
    return *this;
  VlmPropertyTransformer::operator=( other );
  setColorRamp( other.mGradientRamp ? other.mGradientRamp->clone() : nullptr );
  mNullColor = other.mNullColor;
  mRampName = other.mRampName;
  return *this;
}

VlmColorRampTransformer::~VlmColorRampTransformer()
{
  delete mGradientRamp;
}

VlmColorRampTransformer *VlmColorRampTransformer::clone() const
{
  return new VlmColorRampTransformer( *this );
}

QVariant VlmColorRampTransformer::toVariant() const
{
  QVariantMap map = VlmPropertyTransformer::toVariant().toMap();
  // Without a ramp the key is left out, which loadVariant() reads back as no ramp.
  if ( mGradientRamp )
  {
    QVariantMap ramp;
    ramp.insert( QStringLiteral( "type" ), mGradientRamp->type() );
    const QMap<QString, QString> properties = mGradientRamp->properties();
    QVariantMap props;
    for ( auto it = properties.constBegin(); it != properties.constEnd(); ++it )
      props.insert( it.key(), it.value() );
    ramp.insert( QStringLiteral( "properties" ), props );
    map.insert( QStringLiteral( "colorramp" ), ramp );
  }
  map.insert( QStringLiteral( "nullColor" ), encodeColor( mNullColor ) );
  map.insert( QStringLiteral( "rampName" ), mRampName );
  return map;
}

bool VlmColorRampTransformer::loadVariant( const QVariant &definition )
{
  // The base class loads first, so that its failure returns before the ramp, null colour or name
  // has changed.
  if ( !VlmPropertyTransformer::loadVariant( definition ) )
    return false;
  const QVariantMap map = definition.toMap();

  VlmColorRamp *ramp = nullptr;
  const QVariantMap rampMap = map.value( QStringLiteral( "colorramp" ) ).toMap();
  if ( rampMap.value( QStringLiteral( "type" ) ).toString() == QLatin1String( "gradient" ) )
  {
    QMap<QString, QString> properties;
    const QVariantMap props = rampMap.value( QStringLiteral( "properties" ) ).toMap();
    for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
      properties.insert( it.key(), it.value().toString() );
    ramp = VlmGradientColorRamp::create( properties );
  }
  // Also called with null, so a definition without a gradient ramp drops the ramp held before.
  setColorRamp( ramp );
  mNullColor = decodeColor( map.value( QStringLiteral( "nullColor" ) ).toString(), QColor( 0, 0, 0, 0 ) );
  mRampName = map.value( QStringLiteral( "rampName" ) ).toString();
  return true;
}

QColor VlmColorRampTransformer::color( double value ) const
{
  if ( !mGradientRamp || std::isnan( value ) )
    return mNullColor;
  double fraction = 0.0;
  // An empty range keeps the fraction at 0 and avoids a division by zero. For a range of 10 to 30,
  // the input 15 gives (15 - 10) / 20 = 0.25, and 50 is clamped to 30 and gives 1.
  if ( mMaxValue != mMinValue )
    fraction = ( vlmtransformer::clamp( value, mMinValue, mMaxValue ) - mMinValue ) / ( mMaxValue - mMinValue );
  return mGradientRamp->color( fraction );
}

QVariant VlmColorRampTransformer::transform( const VlmExpressionContext &, const QVariant &value ) const
{
  if ( !value.isValid() || value.isNull() )
    return mNullColor;
  bool ok = false;
  const double number = value.toDouble( &ok );
  if ( !ok )
    return mNullColor;
  return color( transformNumeric( number ) );
}

QString VlmColorRampTransformer::toExpression( const QString &baseExpression ) const
{
  using vlmtransformer::number;
  // The expression refers to the ramp by name, not by its stored colours, and coalesce supplies
  // the null colour when ramp_color yields null. Passing all texts to one arg() call matters: a
  // "%2" inside the ramp name or base expression is then not taken for a placeholder.
  return QStringLiteral( "coalesce(ramp_color(%1, scale_linear(%2, %3, %4, 0, 1)), %5)" )
         .arg( vlmtransformer::quoted( mRampName ), baseExpression, number( mMinValue ), number( mMaxValue ),
               vlmtransformer::quoted( encodeColor( mNullColor ) ) );
}

VlmColorRamp *VlmColorRampTransformer::colorRamp() const
{
  return mGradientRamp;
}

void VlmColorRampTransformer::setColorRamp( VlmColorRamp *ramp )
{
  // Setting the ramp already held must do nothing, or the code below would delete the ramp it has
  // just stored.
  if ( ramp == mGradientRamp )
    return;
  VlmColorRamp *previous = mGradientRamp;
  mGradientRamp = ramp;
  delete previous;
}

VlmColorRamp *VlmColorRampTransformer::releaseColorRamp()
{
  VlmColorRamp *previous = mGradientRamp;
  // Clearing the member keeps the destructor and later setters from deleting a ramp that the
  // caller now owns.
  mGradientRamp = nullptr;
  return previous;
}
