/*
 * Stores a property's source (static value, field or expression) with an optional transformer, and
 * evaluates it against an expression context. The typed getters call value(), which gets the raw
 * result from propertyValue(), runs it through the transformer and reports success through ok;
 * each getter then converts the result or falls back to its default. Copies share one data object:
 * a non-const access to it detaches, while the const methods work on the shared object and guard
 * its expression cache with a mutex. Calling prepare() before repeated evaluation avoids parsing
 * the expression again for each value.
 */
#include "vlmproperty.h"

#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmfeature.h"
#include "vlmgenericnumerictransformer.h"
#include "vlmpropertytransformer.h"

#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QVariantMap>

#include <cmath>

// The data that copies of a property share. It owns the transformer. A detached copy takes over
// the settings but not the expression cache, so after a change to a shared property, prepare() has
// to run again before evaluation can reuse a parsed expression.
class VlmPropertyPrivate : public QSharedData
{
  public:
    VlmPropertyPrivate() = default;

    // A detached copy gets its own transformer.
    VlmPropertyPrivate( const VlmPropertyPrivate &other )
      : QSharedData( other )
      , type( other.type )
      , active( other.active )
      , staticValue( other.staticValue )
      , fieldName( other.fieldName )
      , expressionString( other.expressionString )
      , transformer( other.transformer ? other.transformer->clone() : nullptr )
    {
    }

    // Memberwise assignment would leave two objects deleting the same transformer. VlmProperty's
    // own assignment only copies the shared pointer and never needs this.
    VlmPropertyPrivate &operator=( const VlmPropertyPrivate & ) = delete;

    ~VlmPropertyPrivate()
    {
      delete transformer;
    }

    // Holds a VlmProperty::Type, which decides which of the three value members below counts; the
    // setters leave the other two with whatever they held before.
    int type = VlmProperty::InvalidProperty;
    bool active = true;

    QVariant staticValue;
    QString fieldName;
    QString expressionString;

    // Owned; null when the calculated value is used as it is.
    VlmPropertyTransformer *transformer = nullptr;

    // The parsed expression, prepared by prepare(); evaluation works on copies of it, which
    // share the parsed tree.
    mutable QMutex expressionLock;
    // These cache members are mutable because prepare() is const and fills them without detaching,
    // so every property sharing this data sees the result. Read or write them only with
    // expressionLock held.
    mutable VlmExpression expression;
    // True only after a successful prepare(); setExpressionString() resets it.
    mutable bool expressionPrepared = false;
    mutable QSet<QString> expressionFields;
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

    // The alpha group is optional: "255, 0, 0" matches with an empty fourth capture and becomes
    // opaque red.
    static const QRegularExpression rgba( QStringLiteral( "^(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})(?:\\s*,\\s*(\\d{1,3}))?$" ) );
    const QRegularExpressionMatch match = rgba.match( text );
    if ( match.hasMatch() )
    {
      const int r = match.captured( 1 ).toInt();
      const int g = match.captured( 2 ).toInt();
      const int b = match.captured( 3 ).toInt();
      const int a = match.captured( 4 ).isEmpty() ? 255 : match.captured( 4 ).toInt();
      // Three digits allow up to 999, so the range is checked here: "300,0,0" gives an invalid
      // colour and is not tried as a colour name.
      if ( r > 255 || g > 255 || b > 255 || a > 255 )
        return QColor();
      return QColor( r, g, b, a );
    }
    return QColor( text );
  }

  QString quotedString( QString text )
  {
    // Backslashes must be doubled first; done later, this would also double the ones that the
    // newline and tab replacements insert. A quote is doubled instead: it's becomes 'it''s'.
    text.replace( '\\', QLatin1String( "\\\\" ) );
    text.replace( '\'', QLatin1String( "''" ) );
    text.replace( '\n', QLatin1String( "\\n" ) );
    text.replace( '\t', QLatin1String( "\\t" ) );
    return QStringLiteral( "'%1'" ).arg( text );
  }

  QString quotedColumnRef( QString name )
  {
    // Quotes inside the name are doubled, so a"b becomes "a""b". convertToTransformer() undoes
    // this when it recognises a column.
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
        // NaN and the infinities have no numeric literal, so they are written as NULL.
        if ( std::isnan( d ) || std::isinf( d ) )
          return QStringLiteral( "NULL" );
        // 17 significant digits are enough for any double to be read back as exactly the same
        // value, at the price of texts such as 0.10000000000000001 for 0.1.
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

// Compares only the value member that the type uses, since the others may hold leftovers from an
// earlier type. The transformers are compared by kind and saved state, not by pointer, because a
// detached copy has a clone. The test that both or neither exist must come before the one that
// dereferences them.
bool VlmProperty::operator==( const VlmProperty &other ) const
{
  return d->active == other.d->active
         && d->type == other.d->type
         && ( d->type != StaticProperty || d->staticValue == other.d->staticValue )
         && ( d->type != FieldBasedProperty || d->fieldName == other.d->fieldName )
         && ( d->type != ExpressionBasedProperty || d->expressionString == other.d->expressionString )
         && ( !d->transformer ) == ( !other.d->transformer )
         && ( !d->transformer || ( d->transformer->transformerType() == other.d->transformer->transformerType()
                                   && d->transformer->toVariant() == other.d->transformer->toVariant() ) );
}

bool VlmProperty::operator!=( const VlmProperty &other ) const
{
  return !( *this == other );
}

VlmProperty::operator bool() const
{
  // The active flag plays no part here: an inactive static property still converts to true,
  // although isActive() is false.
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
  // The flag starts out true even for an invalid property, so the type has to be checked as well.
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
  // The type check hides a value left over from before the property changed its type; field() and
  // expressionString() do the same.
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

// Drops the cached expression together with the old text; otherwise propertyValue() would go on
// evaluating the previously prepared one.
void VlmProperty::setExpressionString( const QString &expression )
{
  d->type = ExpressionBasedProperty;
  d->expressionString = expression;
  QMutexLocker locker( &d->expressionLock );
  d->expressionPrepared = false;
  d->expression = VlmExpression();
  d->expressionFields.clear();
}

QString VlmProperty::expressionString() const
{
  return d->type == ExpressionBasedProperty ? d->expressionString : QString();
}

// Builds the text for the source and lets the transformer wrap it, so a field "pop" with a numeric
// transformer becomes a coalesce(scale_linear("pop", ...), ...) call. An invalid property gives an
// empty string, and the active flag is not consulted.
QString VlmProperty::asExpression() const
{
  QString expression;
  switch ( d->type )
  {
    case StaticProperty:
      expression = quotedValue( d->staticValue );
      break;
    case FieldBasedProperty:
      expression = quotedColumnRef( d->fieldName );
      break;
    case ExpressionBasedProperty:
      expression = d->expressionString;
      break;
    default:
      return QString();
  }
  if ( d->transformer )
    expression = d->transformer->toExpression( expression );
  return expression;
}

bool VlmProperty::prepare( const VlmExpressionContext &context ) const
{
  if ( !isActive() )
    return true;
  if ( d->type != ExpressionBasedProperty )
    return true;

  // Parsing and preparing happen on a local expression, so the lock is held only while the results
  // are stored.
  VlmExpression expression( d->expressionString );
  if ( expression.hasParserError() )
    return false;
  const bool ok = expression.prepare( &context );
  const QSet<QString> fields = expression.referencedColumns();
  QMutexLocker locker( &d->expressionLock );
  d->expression = expression;
  d->expressionFields = fields;
  // Stored even when preparing fails; the false flag makes propertyValue() and referencedFields()
  // parse the text themselves.
  d->expressionPrepared = ok;
  return ok;
}

QSet<QString> VlmProperty::referencedFields( const VlmExpressionContext &context ) const
{
  if ( !isActive() )
    return QSet<QString>();
  switch ( d->type )
  {
    case FieldBasedProperty:
      if ( !d->fieldName.isEmpty() )
        return QSet<QString>() << d->fieldName;
      return QSet<QString>();
    case ExpressionBasedProperty:
    {
      {
        // The inner block releases the lock before the slower path below parses the expression.
        QMutexLocker locker( &d->expressionLock );
        if ( d->expressionPrepared )
          return d->expressionFields;
      }
      VlmExpression expression( d->expressionString );
      if ( expression.hasParserError() )
        return QSet<QString>();
      expression.prepare( &context );
      return expression.referencedColumns();
    }
    default:
      return QSet<QString>();
  }
}

// Calculates the value before any transformer. ok is set to true only where a source gives a
// result; an inactive property, a missing feature or field, and a parse, prepare or evaluation
// error all return defaultValue with ok false.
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
      // A null attribute still counts as calculated; the typed getters turn it into their default
      // later.
      return feature.attribute( index );
    }

    case ExpressionBasedProperty:
    {
      VlmExpression expression;
      bool prepared = false;
      {
        // Only the copy is made under the lock. Evaluation runs on that copy, so callers sharing
        // the data don't wait for each other's evaluation.
        QMutexLocker locker( &d->expressionLock );
        prepared = d->expressionPrepared;
        if ( prepared )
          expression = d->expression;
      }
      if ( !prepared )
      {
        // Without a successful prepare(), this parsing and preparing is repeated on each call and
        // the result is not cached.
        expression = VlmExpression( d->expressionString );
        if ( expression.hasParserError() || !expression.prepare( &context ) )
          return defaultValue;
      }
      const QVariant result = expression.evaluate( &context );
      if ( expression.hasEvalError() )
        return defaultValue;
      if ( ok )
        *ok = true;
      return result;
    }

    default:
      return defaultValue;
  }
}

QVariant VlmProperty::value( const VlmExpressionContext &context, const QVariant &defaultValue, bool *ok ) const
{
  bool valueOk = false;
  QVariant result = propertyValue( context, defaultValue, &valueOk );
  // An active property without a value fails only when there is no transformer. With one, the
  // transformer receives an invalid variant and its output is returned with ok true, so
  // defaultValue is not used.
  if ( !isActive() || ( !valueOk && !d->transformer ) )
  {
    if ( ok )
      *ok = false;
    return defaultValue;
  }
  // A transformer also handles values that could not be calculated (its null output).
  if ( d->transformer )
    result = d->transformer->transform( context, valueOk ? result : QVariant() );
  if ( ok )
    *ok = true;
  return result;
}

QString VlmProperty::valueAsString( const VlmExpressionContext &context, const QString &defaultString, bool *ok ) const
{
  bool valueOk = false;
  // An invalid variant is passed as the default, so a failed calculation cannot be mistaken for a
  // value. The other typed getters follow the same pattern, and ok becomes true only once their
  // own conversion has succeeded.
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
    // The range is tested before the cast, since a double outside it has no int to convert to. The
    // text "5.7" fails toInt(), passes here as 5.7 and becomes 6; "3000000000" gives the default.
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
  // Text converts by Qt's rule: an empty string, "0" and "false" are false, other text is true.
  return val.toBool();
}

// Writes only the value that the current type uses, so leftovers from an earlier type are not
// saved.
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
  if ( d->transformer )
  {
    QVariantMap transformer;
    // The kind is stored beside the transformer's own state because loadVariant() must create the
    // right class before it can hand over that state.
    transformer.insert( QStringLiteral( "t" ), static_cast<int>( d->transformer->transformerType() ) );
    transformer.insert( QStringLiteral( "d" ), d->transformer->toVariant() );
    map.insert( QStringLiteral( "transformer" ), transformer );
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
  // A missing or non-numeric type is refused, as is a number outside the enum, before anything is
  // built from it.
  if ( !typeOk || type < InvalidProperty || type > ExpressionBasedProperty )
    return false;

  // Everything is loaded into a separate property and assigned at the end, so a failure at any
  // point leaves this one unchanged.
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
  // A map without the flag loads as active.
  loaded.setActive( map.value( QStringLiteral( "active" ), true ).toBool() );

  const QVariantMap transformer = map.value( QStringLiteral( "transformer" ) ).toMap();
  if ( !transformer.isEmpty() )
  {
    bool kindOk = false;
    const int kind = transformer.value( QStringLiteral( "t" ) ).toInt( &kindOk );
    VlmPropertyTransformer *t = kindOk ? VlmPropertyTransformer::create( static_cast<VlmPropertyTransformer::Type>( kind ) ) : nullptr;
    if ( t && !t->loadVariant( transformer.value( QStringLiteral( "d" ) ) ) )
    {
      delete t;
      t = nullptr;
    }
    // A transformer that is present but of unknown kind or with unreadable state fails the whole
    // load, rather than giving a property that silently yields unscaled values.
    if ( !t )
      return false;
    loaded.setTransformer( t );
  }
  *this = loaded;
  return true;
}

// Access through d detaches first, so other copies of the property keep their transformer.
void VlmProperty::setTransformer( VlmPropertyTransformer *transformer )
{
  // Setting the transformer already held must do nothing: going on would delete the object that
  // was just stored.
  if ( d->transformer == transformer )
    return;
  VlmPropertyTransformer *previous = d->transformer;
  d->transformer = transformer;
  delete previous;
}

// The pointer is only good while the property's data keeps this transformer; setTransformer()
// deletes it when another takes its place.
const VlmPropertyTransformer *VlmProperty::transformer() const
{
  return d->transformer;
}

VlmPropertyTransformer *VlmProperty::releaseTransformer()
{
  VlmPropertyTransformer *previous = d->transformer;
  d->transformer = nullptr;
  return previous;
}

// Matches the expression text against the two scaling forms, builds the transformer from the
// captured numbers, and makes the inner expression the new source. For example,
// coalesce(scale_linear("pop",0,100,1,10),0) becomes the field pop with a transformer from 0-100
// to 1-10 and null output 0. The property is changed only after all checks have passed, and its
// active flag is kept.
bool VlmProperty::convertToTransformer()
{
  if ( d->type != ExpressionBasedProperty || d->transformer )
    return false;

  // The forms that the numeric transformer writes:
  // coalesce(scale_linear(base, minIn, maxIn, minOut, maxOut), null)
  // coalesce(scale_exp(base, minIn, maxIn, minOut, maxOut, exponent), null)
  static const QString num = QStringLiteral( "\\s*([-+]?(?:\\d+\\.?\\d*|\\.\\d+)(?:[eE][-+]?\\d+)?)\\s*" );
  // The base is matched greedily, so it may contain commas itself, as in max("a","b"): the
  // captured numbers are the last ones of the call.
  static const QRegularExpression linear( QStringLiteral( "^\\s*coalesce\\(\\s*scale_linear\\((.+),%1,%1,%1,%1\\),%1\\)\\s*$" ).arg( num ),
                                          QRegularExpression::CaseInsensitiveOption );
  static const QRegularExpression exponential( QStringLiteral( "^\\s*coalesce\\(\\s*scale_exp\\((.+),%1,%1,%1,%1,%1\\),%1\\)\\s*$" ).arg( num ),
      QRegularExpression::CaseInsensitiveOption );

  QString base;
  VlmPropertyTransformer *transformer = nullptr;
  QRegularExpressionMatch match = linear.match( d->expressionString );
  if ( match.hasMatch() )
  {
    base = match.captured( 1 ).trimmed();
    transformer = new VlmGenericNumericTransformer( match.captured( 2 ).toDouble(), match.captured( 3 ).toDouble(),
        match.captured( 4 ).toDouble(), match.captured( 5 ).toDouble(), match.captured( 6 ).toDouble(), 1.0 );
  }
  else if ( ( match = exponential.match( d->expressionString ) ).hasMatch() )
  {
    base = match.captured( 1 ).trimmed();
    // The expression has the exponent before the null output, while the constructor takes them the
    // other way round, hence capture 7 before capture 6.
    transformer = new VlmGenericNumericTransformer( match.captured( 2 ).toDouble(), match.captured( 3 ).toDouble(),
        match.captured( 4 ).toDouble(), match.captured( 5 ).toDouble(), match.captured( 7 ).toDouble(), match.captured( 6 ).toDouble() );
  }
  if ( !transformer )
    return false;

  // The base must be an expression on its own.
  const VlmExpression baseExpression( base );
  // The greedy match can also span two scaling calls added together, which leaves a base with
  // unbalanced parentheses. Such a base does not parse, and the property stays an expression.
  if ( base.isEmpty() || baseExpression.hasParserError() )
  {
    delete transformer;
    return false;
  }

  // Matches a single quoted column and nothing else: "a" + "b" has lone quotes inside and stays an
  // expression, as does an unquoted name.
  static const QRegularExpression columnRef( QStringLiteral( "^\"((?:[^\"]|\"\")*)\"$" ) );
  const QRegularExpressionMatch column = columnRef.match( base );
  if ( column.hasMatch() )
    setField( column.captured( 1 ).replace( QLatin1String( "\"\"" ), QLatin1String( "\"" ) ) );
  else
    setExpressionString( base );
  // The property takes ownership here; until this point the transformer is local and has to be
  // deleted on failure.
  setTransformer( transformer );
  return true;
}
