/*
 * Turns raster values into colours through a list of items sorted by value, and builds that list
 * from a colour ramp. classifyColorRamp() samples the ramp into items and hands them to
 * setColorRampItemList(), which sorts them and has updateCache() flatten them into mValues and
 * mComponents. shade() reads its colours from these two arrays, not from the ramp, so a new ramp
 * or classification mode shows only after the next classification.
 */
#include "vlmcolorrampshader.h"
#include "vlmcolorbrewercolorramp.h"
#include "vlmcolorramp.h"
#include "vlmgradientcolorramp.h"
#include "vlmrandomcolorramp.h"
#include "vlmrasterinterface.h"

#include <algorithm>
#include <cmath>

// No items are made here, so shade() returns false until items are set or classified.
VlmColorRampShader::VlmColorRampShader( double minimumValue, double maximumValue, VlmColorRamp *colorRamp, Type type, ClassificationMode classificationMode )
  : VlmRasterShaderFunction( minimumValue, maximumValue )
  , mSourceColorRamp( colorRamp )
  , mColorRampType( type )
  , mClassificationMode( classificationMode )
{
}

// The ramp is held by a unique pointer, so the copy gets its own clone. The cached arrays are
// copied along with the items and match them without updateCache().
VlmColorRampShader::VlmColorRampShader( const VlmColorRampShader &other )
  : VlmRasterShaderFunction( other )
  , mSourceColorRamp( other.mSourceColorRamp ? other.mSourceColorRamp->clone() : nullptr )
  , mColorRampItemList( other.mColorRampItemList )
  , mColorRampType( other.mColorRampType )
  , mClassificationMode( other.mClassificationMode )
  , mValues( other.mValues )
  , mComponents( other.mComponents )
  , mClip( other.mClip )
{
}

VlmColorRampShader &VlmColorRampShader::operator=( const VlmColorRampShader &other )
{
  if ( this == &other )
    return *this;
  VlmRasterShaderFunction::operator=( other );
  mSourceColorRamp.reset( other.mSourceColorRamp ? other.mSourceColorRamp->clone() : nullptr );
  mColorRampItemList = other.mColorRampItemList;
  mValues = other.mValues;
  mComponents = other.mComponents;
  mColorRampType = other.mColorRampType;
  mClassificationMode = other.mClassificationMode;
  mClip = other.mClip;
  return *this;
}

VlmColorRampShader::~VlmColorRampShader() = default;

void VlmColorRampShader::setColorRampItemList( const QList<ColorRampItem> &list )
{
  mColorRampItemList = list.toVector();
  // shade() does a binary search, which needs ascending values. The stable sort keeps items of
  // equal value in the order given.
  std::stable_sort( mColorRampItemList.begin(), mColorRampItemList.end() );
  updateCache();
}

void VlmColorRampShader::updateCache()
{
  mValues.clear();
  mComponents.clear();
  for ( const ColorRampItem &item : std::as_const( mColorRampItemList ) )
  {
    mValues << item.value;
    mComponents << item.color.red() << item.color.green() << item.color.blue() << item.color.alpha();
  }
}

void VlmColorRampShader::setColorRampType( Type colorRampType )
{
  mColorRampType = colorRampType;
}

void VlmColorRampShader::setColorRampType( const QString &type )
{
  // Matching is case-sensitive, and text other than the first two names selects Exact.
  if ( type == QLatin1String( "INTERPOLATED" ) )
    mColorRampType = Interpolated;
  else if ( type == QLatin1String( "DISCRETE" ) )
    mColorRampType = Discrete;
  else
    mColorRampType = Exact;
}

QString VlmColorRampShader::colorRampTypeAsQString() const
{
  switch ( mColorRampType )
  {
    case Interpolated:
      return QStringLiteral( "INTERPOLATED" );
    case Discrete:
      return QStringLiteral( "DISCRETE" );
    case Exact:
      break;
  }
  return QStringLiteral( "EXACT" );
}

void VlmColorRampShader::setSourceColorRamp( VlmColorRamp *colorramp )
{
  // Resetting a unique pointer to the object it already holds would delete that object and leave
  // the pointer dangling, so setting the same ramp again does nothing.
  if ( colorramp != mSourceColorRamp.get() )
    mSourceColorRamp.reset( colorramp );
}

static QString valueLabel( double v )
{
  return QString::number( v, 'g', 6 );
}

// Builds parallel lists of ramp positions (for the colours) and values, then joins them into
// items. Continuous mode follows the ramp's stops and ignores classes. An inverted range or too
// large a class count returns with the current items untouched.
void VlmColorRampShader::classifyColorRamp( int classes, int band, const VlmRectangle &extent, VlmRasterInterface *input )
{
  if ( mMinimumValue > mMaximumValue )
    return;
  // One item per value of a 16-bit band at most: each item has a colour and a label (and a
  // quantile class a pass over the band), so a count near INT_MAX (asked for, or the count of
  // a ramp) would take gigabytes and hours. A larger count leaves the items as they are.
  constexpr int MAX_CLASSES = 1 << 16;
  const VlmColorRamp *ramp = mSourceColorRamp.get();
  QVector<double> positions; // ramp positions 0..1
  QVector<double> values;
  const double range = mMaximumValue - mMinimumValue;

  if ( mClassificationMode == Continuous )
  {
    if ( ramp && ramp->count() > 1 )
    {
      // a ramp of more stops (a random ramp of any count, a ramp written in Python) is
      // sampled evenly over them, the first and the last kept
      const int count = ramp->count();
      const int n = std::min( count, MAX_CLASSES );
      for ( int k = 0; k < n; ++k )
      {
        // With 131071 stops and 65536 samples the step is 131070 / 65535 = 2, so k = 1 takes stop
        // 2 and the last k takes stop 131070. The ramp has at least 2 stops here, so n - 1 is not
        // zero.
        const int i = n == count ? k : static_cast<int>( std::llround( static_cast<double>( k ) * ( count - 1 ) / ( n - 1 ) ) );
        const double pos = ramp->value( i );
        positions << pos;
        values << mMinimumValue + range * pos;
      }
    }
    else
    {
      positions << 0.0 << 1.0;
      values << mMinimumValue << mMaximumValue;
    }
  }
  else
  {
    if ( classes <= 0 )
      classes = ramp ? std::max( 2, ramp->count() ) : 5;
    if ( classes > MAX_CLASSES )
      return;
    const bool discrete = mColorRampType == Discrete;
    // For equal intervals over 0 to 100 with 4 classes, discrete items get the values 25, 50, 75
    // and 100, interpolated ones 0, 33.3, 66.7 and 100. Colour positions are 0, 1/3, 2/3 and 1
    // either way, so both ramp ends are used.
    for ( int i = 0; i < classes; ++i )
    {
      // Interpolated ramps put an item at both ends; discrete ramps give the upper class bounds.
      const double fraction = discrete ? double( i + 1 ) / classes : ( classes > 1 ? double( i ) / ( classes - 1 ) : 0.0 );
      positions << ( classes > 1 ? double( i ) / ( classes - 1 ) : 0.0 );
      if ( mClassificationMode == Quantile && input && band > 0 )
      {
        double lower = std::numeric_limits<double>::quiet_NaN();
        double upper = std::numeric_limits<double>::quiet_NaN();
        input->cumulativeCut( band, 0.0, fraction, lower, upper, extent );
        values << upper;
      }
      else
      {
        values << mMinimumValue + range * fraction;
      }
    }
  }

  QList<ColorRampItem> items;
  for ( int i = 0; i < values.size(); ++i )
  {
    // Without a ramp the hue runs from 0.7 (blue) down to 0 (red).
    const QColor color = ramp ? ramp->color( positions.at( i ) ) : QColor::fromHsvF( 0.7 * ( 1.0 - positions.at( i ) ), 1.0, 1.0 );
    QString label = valueLabel( values.at( i ) );
    if ( mColorRampType == Discrete )
      label = ( i == values.size() - 1 && mClassificationMode == Continuous ) ? QStringLiteral( "> " ) + valueLabel( values.value( i - 1 ) ) : QStringLiteral( "<= " ) + label;
    items << ColorRampItem( values.at( i ), color, label );
  }
  // The last continuous class is open-ended, so its bound becomes infinity once its label is made.
  // Values 0, 50 and 100 give the classes "<= 0", "<= 50" and "> 50".
  if ( mColorRampType == Discrete && !items.isEmpty() && mClassificationMode == Continuous )
    items.last().value = std::numeric_limits<double>::infinity();
  setColorRampItemList( items );
}

void VlmColorRampShader::classifyColorRampV2( int band, const VlmRectangle &extent, VlmRasterInterface *input )
{
  // An item count below 2 is replaced by the ramp's stop count, at least 2, or by 5 without a
  // ramp.
  int classes = mColorRampItemList.size();
  if ( classes < 2 )
    classes = mSourceColorRamp ? std::max( 2, mSourceColorRamp->count() ) : 5;
  classifyColorRamp( classes, band, extent, input );
}

// On false the outputs are left as they were, so callers must check the result before using them.
bool VlmColorRampShader::shade( double value, int *r, int *g, int *b, int *a ) const
{
  const int n = mValues.size();
  if ( n == 0 || std::isnan( value ) || std::isinf( value ) )
    return false;

  const double *values = mValues.constData();
  const int *c = mComponents.constData();
  auto out = [&]( int idx )
  {
    *r = c[4 * idx];
    *g = c[4 * idx + 1];
    *b = c[4 * idx + 2];
    *a = c[4 * idx + 3];
    return true;
  };

  // First item whose value is not below the value.
  const int idx = static_cast< int >( std::lower_bound( values, values + n, value ) - values );
  // Tolerance for rounding errors: 1e-9 up to a magnitude of 1, then relative, such as 0.002 at
  // 2000000.
  const double eps = 1e-9 * std::max( 1.0, std::fabs( value ) );

  switch ( mColorRampType )
  {
    case Interpolated:
    {
      // Values at or below the first item take its colour; with clipping, one that lies below it
      // by more than the tolerance gets none.
      if ( idx == 0 )
      {
        if ( mClip && value < values[0] - eps )
          return false;
        return out( 0 );
      }
      if ( idx == n )
      {
        if ( mClip && value > values[n - 1] + eps )
          return false;
        return out( n - 1 );
      }
      const double span = values[idx] - values[idx - 1];
      // The search leaves the value above item idx - 1 and at most at item idx. Between items at
      // 10 and 20, a value of 15 gives t = 0.5; components 0 and 255 then mix to 127.5, and the
      // added 0.5 makes the cast round to 128.
      const double t = span > 0 ? ( value - values[idx - 1] ) / span : 1.0;
      const int *lo = c + 4 * ( idx - 1 );
      const int *hi = c + 4 * idx;
      *r = static_cast< int >( lo[0] + t * ( hi[0] - lo[0] ) + 0.5 );
      *g = static_cast< int >( lo[1] + t * ( hi[1] - lo[1] ) + 0.5 );
      *b = static_cast< int >( lo[2] + t * ( hi[2] - lo[2] ) + 0.5 );
      *a = static_cast< int >( lo[3] + t * ( hi[3] - lo[3] ) + 0.5 );
      return true;
    }
    case Discrete:
    {
      // Each item value is the inclusive upper bound of its class: with bounds 10 and 20, 10 takes
      // the first colour and 10.5 the second. 25 also takes the second, or none with clipping.
      if ( idx == n )
      {
        if ( mClip )
          return false;
        return out( n - 1 );
      }
      return out( idx );
    }
    case Exact:
    {
      // A value slightly above an item makes the search land on the next one, so both neighbours
      // are compared: 1.0000000001 matches an item at 1 through idx - 1.
      if ( idx < n && std::fabs( values[idx] - value ) <= eps )
        return out( idx );
      if ( idx > 0 && std::fabs( values[idx - 1] - value ) <= eps )
        return out( idx - 1 );
      return false;
    }
  }
  return false;
}

bool VlmColorRampShader::shade( double, double, double, double, int *r, int *g, int *b, int *a ) const
{
  *r = *g = *b = *a = 0;
  return false;
}

void VlmColorRampShader::legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const
{
  for ( const ColorRampItem &item : mColorRampItemList )
    symbolItems.append( qMakePair( item.label.isEmpty() ? valueLabel( item.value ) : item.label, item.color ) );
}

QDomElement VlmColorRampShader::rampToXml( const VlmColorRamp *ramp, QDomDocument &doc )
{
  QDomElement elem = doc.createElement( QStringLiteral( "colorramp" ) );
  if ( !ramp )
    return elem;
  elem.setAttribute( QStringLiteral( "type" ), ramp->type() );
  const QMap<QString, QString> props = ramp->properties();
  for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
  {
    QDomElement prop = doc.createElement( QStringLiteral( "prop" ) );
    prop.setAttribute( QStringLiteral( "k" ), it.key() );
    prop.setAttribute( QStringLiteral( "v" ), it.value() );
    elem.appendChild( prop );
  }
  return elem;
}

// The caller owns the returned ramp. A null element, or a type other than the three handled below,
// gives null.
VlmColorRamp *VlmColorRampShader::rampFromXml( const QDomElement &elem )
{
  if ( elem.isNull() )
    return nullptr;
  QMap<QString, QString> props;
  for ( QDomElement p = elem.firstChildElement( QStringLiteral( "prop" ) ); !p.isNull(); p = p.nextSiblingElement( QStringLiteral( "prop" ) ) )
    props.insert( p.attribute( QStringLiteral( "k" ) ), p.attribute( QStringLiteral( "v" ) ) );
  const QString type = elem.attribute( QStringLiteral( "type" ) );
  if ( type == QLatin1String( "gradient" ) )
    return VlmGradientColorRamp::create( props );
  if ( type == QLatin1String( "colorbrewer" ) )
    return VlmColorBrewerColorRamp::create( props );
  if ( type == QLatin1String( "random" ) )
    return VlmLimitedRandomColorRamp::create( props );
  return nullptr;
}

QDomElement VlmColorRampShader::writeXml( QDomDocument &doc ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "colorrampshader" ) );
  elem.setAttribute( QStringLiteral( "colorRampType" ), colorRampTypeAsQString() );
  elem.setAttribute( QStringLiteral( "classificationMode" ), static_cast< int >( mClassificationMode ) );
  elem.setAttribute( QStringLiteral( "clip" ), mClip ? 1 : 0 );
  // Seventeen significant digits bring a double back unchanged.
  elem.setAttribute( QStringLiteral( "minimumValue" ), QString::number( mMinimumValue, 'g', 17 ) );
  elem.setAttribute( QStringLiteral( "maximumValue" ), QString::number( mMaximumValue, 'g', 17 ) );
  if ( mSourceColorRamp )
    elem.appendChild( rampToXml( mSourceColorRamp.get(), doc ) );
  for ( const ColorRampItem &item : mColorRampItemList )
  {
    QDomElement e = doc.createElement( QStringLiteral( "item" ) );
    e.setAttribute( QStringLiteral( "value" ), QString::number( item.value, 'g', 17 ) );
    // HexRgb leaves out the alpha, which therefore has its own attribute.
    e.setAttribute( QStringLiteral( "color" ), item.color.name( QColor::HexRgb ) );
    e.setAttribute( QStringLiteral( "alpha" ), item.color.alpha() );
    e.setAttribute( QStringLiteral( "label" ), item.label );
    elem.appendChild( e );
  }
  return elem;
}

void VlmColorRampShader::readXml( const QDomElement &elem )
{
  QDomElement e = elem;
  // Accepts the shader element itself or a parent that holds it.
  if ( e.tagName() != QLatin1String( "colorrampshader" ) && !e.firstChildElement( QStringLiteral( "colorrampshader" ) ).isNull() )
    e = e.firstChildElement( QStringLiteral( "colorrampshader" ) );
  setColorRampType( e.attribute( QStringLiteral( "colorRampType" ), QStringLiteral( "INTERPOLATED" ) ) );
  const int mode = e.attribute( QStringLiteral( "classificationMode" ), QStringLiteral( "1" ) ).toInt();
  mClassificationMode = mode == 2 ? EqualInterval : mode == 3 ? Quantile : Continuous;
  mClip = e.attribute( QStringLiteral( "clip" ), QStringLiteral( "0" ) ).toInt() != 0;
  if ( e.hasAttribute( QStringLiteral( "minimumValue" ) ) )
    setMinimumValue( e.attribute( QStringLiteral( "minimumValue" ) ).toDouble() );
  if ( e.hasAttribute( QStringLiteral( "maximumValue" ) ) )
    setMaximumValue( e.attribute( QStringLiteral( "maximumValue" ) ).toDouble() );
  setSourceColorRamp( rampFromXml( e.firstChildElement( QStringLiteral( "colorramp" ) ) ) );
  QList<ColorRampItem> items;
  for ( QDomElement i = e.firstChildElement( QStringLiteral( "item" ) ); !i.isNull(); i = i.nextSiblingElement( QStringLiteral( "item" ) ) )
  {
    QColor c( i.attribute( QStringLiteral( "color" ) ) );
    c.setAlpha( i.attribute( QStringLiteral( "alpha" ), QStringLiteral( "255" ) ).toInt() );
    items << ColorRampItem( i.attribute( QStringLiteral( "value" ) ).toDouble(), c, i.attribute( QStringLiteral( "label" ) ) );
  }
  // The items are restored as saved, without classifying again; this call sorts them and refills
  // the arrays that shade() reads.
  setColorRampItemList( items );
}
