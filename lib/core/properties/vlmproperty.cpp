#include "vlmproperty.h"

#include "vlmexpressioncontext.h"
#include "vlmfeature.h"

#include <QRegularExpression>
#include <QVariantMap>

#include <cmath>

class VlmPropertyPrivate : public QSharedData
{
  public:
    VlmPropertyPrivate() = default;
    VlmPropertyPrivate( const VlmPropertyPrivate &other ) = default;

    int type = VlmProperty::InvalidProperty;
    bool active = true;

    QVariant staticValue;
    QString fieldName;
    QString expressionString;
};

namespace
{
  // A colour from a colour value or from a text: "r,g,b[,a]" with integers 0-255, a colour
  // name or a hex code. Invalid when the value is none of these.
  QColor colorFromVariant( const QVariant &value )
  {
    if ( value.userType() == QMetaType::QColor )
      return value.value<QColor>();

    const QString text = value.toString().trimmed();
    if ( text.isEmpty() )
      return QColor();

    static const QRegularExpression rgba( QStringLiteral( "^(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})(?:\\s*,\\s*(\\d{1,3}))?$" ) );
    const QRegularExpressionMatch match = rgba.match( text );
    if ( match.hasMatch() )
    {
      const int r = match.captured( 1 ).toInt();
      const int g = match.captured( 2 ).toInt();
      const int b = match.captured( 3 ).toInt();
      const int a = match.captured( 4 ).isEmpty() ? 255 : match.captured( 4 ).toInt();
      if ( r > 255 || g > 255 || b > 255 || a > 255 )
        return QColor();
      return QColor( r, g, b, a );
    }
    return QColor( text );
  }

  QString quotedString( QString text )
  {
    text.replace( '\\', QLatin1String( "\\\\" ) );
    text.replace( '\'', QLatin1String( "''" ) );
    text.replace( '\n', QLatin1String( "\\n" ) );
    text.replace( '\t', QLatin1String( "\\t" ) );
    return QStringLiteral( "'%1'" ).arg( text );
  }

  QString quotedColumnRef( QString name )
  {
    return QStringLiteral( "\"%1\"" ).arg( name.replace( '"', QLatin1String( "\"\"" ) ) );
  }

  // The literal of an expression that yields \a value.
  QString quotedValue( const QVariant &value )
  {
    if ( value.isNull() )
      return QStringLiteral( "NULL" );
    switch ( value.type() )
    {
      case QVariant::Int:
      case QVariant::LongLong:
      case QVariant::UInt:
      case QVariant::ULongLong:
        return value.toString();
      case QVariant::Double:
      {
        const double d = value.toDouble();
        if ( std::isnan( d ) || std::isinf( d ) )
          return QStringLiteral( "NULL" );
        return QString::number( d, 'g', 17 );
      }
      case QVariant::Bool:
        return value.toBool() ? QStringLiteral( "TRUE" ) : QStringLiteral( "FALSE" );
      default:
        return quotedString( value.toString() );
    }
  }
}

VlmProperty::VlmProperty()
  : d( new VlmPropertyPrivate() )
{
}

VlmProperty::~VlmProperty() = default;

VlmProperty::VlmProperty( const VlmProperty &other ) = default;

VlmProperty &VlmProperty::operator=( const VlmProperty &other ) = default;

bool VlmProperty::operator==( const VlmProperty &other ) const
{
  return d->active == other.d->active
         && d->type == other.d->type
         && ( d->type != StaticProperty || d->staticValue == other.d->staticValue )
         && ( d->type != FieldBasedProperty || d->fieldName == other.d->fieldName )
         && ( d->type != ExpressionBasedProperty || d->expressionString == other.d->expressionString );
}

bool VlmProperty::operator!=( const VlmProperty &other ) const
{
  return !( *this == other );
}

VlmProperty::operator bool() const
{
  return d->type != InvalidProperty;
}

VlmProperty VlmProperty::fromExpression( const QString &expression, bool isActive )
{
  VlmProperty p;
  p.setExpressionString( expression );
  p.setActive( isActive );
  return p;
}

VlmProperty VlmProperty::fromField( const QString &fieldName, bool isActive )
{
  VlmProperty p;
  p.setField( fieldName );
  p.setActive( isActive );
  return p;
}

VlmProperty VlmProperty::fromValue( const QVariant &value, bool isActive )
{
  VlmProperty p;
  p.setStaticValue( value );
  p.setActive( isActive );
  return p;
}

VlmProperty::Type VlmProperty::propertyType() const
{
  return static_cast<Type>( d->type );
}

bool VlmProperty::isActive() const
{
  return d->type != InvalidProperty && d->active;
}

void VlmProperty::setActive( bool active )
{
  d->active = active;
}

void VlmProperty::setStaticValue( const QVariant &value )
{
  d->type = StaticProperty;
  d->staticValue = value;
}

QVariant VlmProperty::staticValue() const
{
  return d->type == StaticProperty ? d->staticValue : QVariant();
}

void VlmProperty::setField( const QString &field )
{
  d->type = FieldBasedProperty;
  d->fieldName = field;
}

QString VlmProperty::field() const
{
  return d->type == FieldBasedProperty ? d->fieldName : QString();
}

void VlmProperty::setExpressionString( const QString &expression )
{
  d->type = ExpressionBasedProperty;
  d->expressionString = expression;
}

QString VlmProperty::expressionString() const
{
  return d->type == ExpressionBasedProperty ? d->expressionString : QString();
}

QString VlmProperty::asExpression() const
{
  switch ( d->type )
  {
    case StaticProperty:
      return quotedValue( d->staticValue );
    case FieldBasedProperty:
      return quotedColumnRef( d->fieldName );
    case ExpressionBasedProperty:
      return d->expressionString;
    default:
      return QString();
  }
}

bool VlmProperty::prepare( const VlmExpressionContext & ) const
{
  return isActive();
}

QSet<QString> VlmProperty::referencedFields( const VlmExpressionContext & ) const
{
  if ( !isActive() )
    return QSet<QString>();
  if ( d->type == FieldBasedProperty && !d->fieldName.isEmpty() )
    return QSet<QString>() << d->fieldName;
  return QSet<QString>();
}

QVariant VlmProperty::propertyValue( const VlmExpressionContext &context, const QVariant &defaultValue, bool *ok ) const
{
  if ( ok )
    *ok = false;
  if ( !isActive() )
    return defaultValue;

  switch ( d->type )
  {
    case StaticProperty:
      if ( ok )
        *ok = true;
      return d->staticValue;

    case FieldBasedProperty:
    {
      const VlmFeature feature = context.feature();
      if ( !feature.isValid() )
        return defaultValue;
      const int index = feature.fieldNameIndex( d->fieldName );
      if ( index < 0 )
        return defaultValue;
      if ( ok )
        *ok = true;
      return feature.attribute( index );
    }

    default:
      return defaultValue;
  }
}

QVariant VlmProperty::value( const VlmExpressionContext &context, const QVariant &defaultValue, bool *ok ) const
{
  bool valueOk = false;
  const QVariant result = propertyValue( context, defaultValue, &valueOk );
  if ( ok )
    *ok = valueOk;
  return valueOk ? result : defaultValue;
}

QString VlmProperty::valueAsString( const VlmExpressionContext &context, const QString &defaultString, bool *ok ) const
{
  bool valueOk = false;
  const QVariant val = value( context, QVariant(), &valueOk );
  if ( ok )
    *ok = false;
  if ( !valueOk || val.isNull() )
    return defaultString;
  if ( ok )
    *ok = true;
  return val.toString();
}

QColor VlmProperty::valueAsColor( const VlmExpressionContext &context, const QColor &defaultColor, bool *ok ) const
{
  bool valueOk = false;
  const QVariant val = value( context, QVariant(), &valueOk );
  if ( ok )
    *ok = false;
  if ( !valueOk || val.isNull() )
    return defaultColor;
  const QColor color = colorFromVariant( val );
  if ( !color.isValid() )
    return defaultColor;
  if ( ok )
    *ok = true;
  return color;
}

double VlmProperty::valueAsDouble( const VlmExpressionContext &context, double defaultValue, bool *ok ) const
{
  bool valueOk = false;
  const QVariant val = value( context, QVariant(), &valueOk );
  if ( ok )
    *ok = false;
  if ( !valueOk || val.isNull() )
    return defaultValue;
  bool convertOk = false;
  const double result = val.toDouble( &convertOk );
  if ( !convertOk )
    return defaultValue;
  if ( ok )
    *ok = true;
  return result;
}

int VlmProperty::valueAsInt( const VlmExpressionContext &context, int defaultValue, bool *ok ) const
{
  bool valueOk = false;
  const QVariant val = value( context, QVariant(), &valueOk );
  if ( ok )
    *ok = false;
  if ( !valueOk || val.isNull() )
    return defaultValue;
  bool convertOk = false;
  int result = val.toInt( &convertOk );
  if ( !convertOk )
  {
    // "5.7" and 5.7 round to the nearest integer, within the range of an int.
    const double dbl = val.toDouble( &convertOk );
    if ( !convertOk || std::isnan( dbl ) || dbl > std::numeric_limits<int>::max() || dbl < std::numeric_limits<int>::min() )
      return defaultValue;
    result = static_cast<int>( std::lround( dbl ) );
  }
  if ( ok )
    *ok = true;
  return result;
}

bool VlmProperty::valueAsBool( const VlmExpressionContext &context, bool defaultValue, bool *ok ) const
{
  bool valueOk = false;
  const QVariant val = value( context, QVariant(), &valueOk );
  if ( ok )
    *ok = false;
  if ( !valueOk || val.isNull() )
    return defaultValue;
  if ( ok )
    *ok = true;
  return val.toBool();
}

QVariant VlmProperty::toVariant() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "type" ), d->type );
  map.insert( QStringLiteral( "active" ), d->active );
  switch ( d->type )
  {
    case StaticProperty:
      map.insert( QStringLiteral( "val" ), d->staticValue );
      break;
    case FieldBasedProperty:
      map.insert( QStringLiteral( "field" ), d->fieldName );
      break;
    case ExpressionBasedProperty:
      map.insert( QStringLiteral( "expression" ), d->expressionString );
      break;
    default:
      break;
  }
  return map;
}

bool VlmProperty::loadVariant( const QVariant &property )
{
  if ( property.type() != QVariant::Map )
    return false;
  const QVariantMap map = property.toMap();
  bool typeOk = false;
  const int type = map.value( QStringLiteral( "type" ) ).toInt( &typeOk );
  if ( !typeOk || type < InvalidProperty || type > ExpressionBasedProperty )
    return false;

  VlmProperty loaded;
  switch ( type )
  {
    case StaticProperty:
      loaded.setStaticValue( map.value( QStringLiteral( "val" ) ) );
      break;
    case FieldBasedProperty:
      loaded.setField( map.value( QStringLiteral( "field" ) ).toString() );
      break;
    case ExpressionBasedProperty:
      loaded.setExpressionString( map.value( QStringLiteral( "expression" ) ).toString() );
      break;
    default:
      break;
  }
  loaded.setActive( map.value( QStringLiteral( "active" ), true ).toBool() );
  *this = loaded;
  return true;
}

bool VlmProperty::convertToTransformer()
{
  return false;
}
