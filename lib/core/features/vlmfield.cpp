/*
 * Implements the field's comparison, display text and value conversion over one shared private
 * data block. The three value methods branch on the declared type: isNumeric() classifies it,
 * displayString() formats by it, and convertCompatible() coerces a variant to it. Conversion
 * changes the caller's variant only once it has succeeded, so a false result leaves the input
 * usable.
 */
#include "vlmfield.h"

#include <cmath>
#include <limits>

VlmField::VlmField( const QString &name, QVariant::Type type, const QString &typeName, int len, int prec,
                    const QString &comment, QVariant::Type subType )
  : d( new VlmFieldPrivate )
{
  d->name = name;
  d->type = type;
  d->typeName = typeName;
  d->length = len;
  d->precision = prec;
  d->comment = comment;
  d->subType = subType;
}

bool VlmField::operator==( const VlmField &other ) const
{
  // Copies that still share their data are equal without comparing the members.
  if ( d == other.d )
    return true;
  return d->name == other.d->name && d->type == other.d->type && d->subType == other.d->subType
         && d->typeName == other.d->typeName && d->length == other.d->length
         && d->precision == other.d->precision && d->comment == other.d->comment
         && d->alias == other.d->alias && d->defaultValueDefinition == other.d->defaultValueDefinition
         && d->constraints == other.d->constraints && d->editorWidgetSetup == other.d->editorWidgetSetup;
}

bool VlmField::isNumeric() const
{
  switch ( d->type )
  {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
      return true;
    default:
      return false;
  }
}

QString VlmField::displayString( const QVariant &v ) const
{
  if ( v.isNull() )
    return QStringLiteral( "NULL" );
  // Only a positive precision fixes the decimals: with precision 2, 3.14159 gives "3.14". With
  // precision 0, or a value that does not parse as a number, the variant's own text is used.
  if ( d->type == QVariant::Double && d->precision > 0 && v.canConvert( QVariant::Double ) )
  {
    bool ok = false;
    const double value = v.toDouble( &ok );
    if ( ok )
      return QString::number( value, 'f', d->precision );
  }
  return v.toString();
}

bool VlmField::convertCompatible( QVariant &v ) const
{
  // A field without a type accepts any value as it is, and a value of the right type, null
  // included, needs no work.
  if ( d->type == QVariant::Invalid || v.type() == d->type )
    return true;
  if ( v.isNull() )
  {
    v = QVariant( d->type );
    return true;
  }

  switch ( d->type )
  {
    case QVariant::Int:
    case QVariant::LongLong:
    case QVariant::UInt:
    case QVariant::ULongLong:
    {
      // through a double so that "3.0" and 3.0 convert while 3.5 and "x" do not
      bool ok = false;
      const double value = v.toDouble( &ok );
      // NaN and infinities are refused here, as no integer type can hold them.
      if ( !ok || !std::isfinite( value ) || std::trunc( value ) != value )
        return false;
      // The bounds depend on the target: 3000000000 passes for UInt but fails for Int, whose
      // maximum is 2147483647, and -1 fails for both unsigned types.
      double lo = 0, hi = 0;
      if ( d->type == QVariant::Int ) { lo = std::numeric_limits<int>::min(); hi = std::numeric_limits<int>::max(); }
      else if ( d->type == QVariant::UInt ) { lo = 0; hi = std::numeric_limits<unsigned int>::max(); }
      else if ( d->type == QVariant::LongLong ) { lo = -9223372036854775808.0; hi = 9223372036854775807.0; }
      else { lo = 0; hi = 18446744073709551615.0; }
      if ( value < lo || value > hi )
        return false;
      QVariant converted = v;
      // Text goes on as the parsed double because Qt does not convert the string "3.0" straight to
      // an integer. Other types convert from the original variant, so a large 64-bit integer is
      // not rounded through the double.
      if ( v.type() == QVariant::String )
        converted = QVariant( value );
      if ( !converted.convert( d->type ) )
        return false;
      v = converted;
      return true;
    }
    case QVariant::Double:
    {
      bool ok = false;
      const double value = v.toDouble( &ok );
      if ( !ok )
        return false;
      v = QVariant( value );
      return true;
    }
    case QVariant::String:
      if ( !v.canConvert( QVariant::String ) )
        return false;
      v = QVariant( v.toString() );
      return true;
    default:
    {
      // A failed convert() clears the variant it works on, so a copy is converted and assigned
      // back only on success.
      QVariant converted = v;
      if ( !converted.convert( d->type ) )
        return false;
      v = converted;
      return true;
    }
  }
}
