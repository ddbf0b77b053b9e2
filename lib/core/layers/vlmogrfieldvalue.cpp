/*
 * Maps Qt variant types to OGR field types, writes variants into OGR features and produces OGR's
 * text of a value. The text is made by storing the value in a temporary one-field feature and
 * reading it back: text() asks fieldType() for the field's type and set() to fill it. In turn,
 * set() calls text() for field types without a case of their own. This cannot loop, because text()
 * returns the string, integer and real types early, and the other types it passes on each have a
 * case in set().
 */
#include "vlmogrfieldvalue.h"

#include <QDateTime>
#include <QStringList>
#include <QVector>

#include <cpl_string.h>

OGRFieldType VlmOgrFieldValue::fieldType( QVariant::Type type, QVariant::Type subType, OGRFieldSubType &sub )
{
  sub = OFSTNone;
  switch ( type )
  {
    case QVariant::Int:
    case QVariant::UInt:
      return OFTInteger;
    case QVariant::LongLong:
    case QVariant::ULongLong:
      return OFTInteger64;
    case QVariant::Double:
      return OFTReal;
    case QVariant::Bool:
      sub = OFSTBoolean;
      return OFTInteger;
    case QVariant::Date:
      return OFTDate;
    case QVariant::Time:
      return OFTTime;
    case QVariant::DateTime:
      return OFTDateTime;
    case QVariant::ByteArray:
      return OFTBinary;
    case QVariant::StringList:
      return OFTStringList;
    case QVariant::List:
      switch ( subType )
      {
        case QVariant::Int:
          return OFTIntegerList;
        case QVariant::LongLong:
          return OFTInteger64List;
        case QVariant::Double:
          return OFTRealList;
        // This also takes an unset subType, which is what text() passes for an empty list.
        default:
          return OFTStringList;
      }
    default:
      // Other types are written in their text form.
      return OFTString;
  }
}

// The field's type picks the conversion, not the variant's. A null variant is not stored as NULL
// here: toInt() makes it 0, so callers set NULL themselves.
void VlmOgrFieldValue::set( OGRFeatureH f, int index, const QVariant &value )
{
  switch ( OGR_Fld_GetType( OGR_F_GetFieldDefnRef( f, index ) ) )
  {
    case OFTInteger:
      OGR_F_SetFieldInteger( f, index, value.toInt() );
      break;
    case OFTInteger64:
      OGR_F_SetFieldInteger64( f, index, value.toLongLong() );
      break;
    case OFTReal:
      OGR_F_SetFieldDouble( f, index, value.toDouble() );
      break;
    case OFTDate:
    {
      const QDate dt = value.toDate();
      OGR_F_SetFieldDateTime( f, index, dt.year(), dt.month(), dt.day(), 0, 0, 0, 0 );
      break;
    }
    case OFTTime:
    {
      const QTime t = value.toTime();
      // Dividing by a float keeps the milliseconds: 7 s and 250 ms give 7.25.
      OGR_F_SetFieldDateTimeEx( f, index, 0, 0, 0, t.hour(), t.minute(), t.second() + t.msec() / 1000.0f, 0 );
      break;
    }
    case OFTDateTime:
    {
      QDateTime dt = value.toDateTime();
      // a value with a zone keeps its instant and its offset, however it holds the zone (UTC,
      // an offset, a QTimeZone); OGR keeps offsets in quarter hours, so another offset (a
      // zone's local mean time before standard time) is written as the same instant in UTC
      int tz = 0;
      // A local time keeps flag 0, OGR's mark for an unknown zone, and its clock time is written
      // unchanged.
      if ( dt.timeSpec() != Qt::LocalTime )
      {
        const int offset = dt.offsetFromUtc();
        // OGR's flag is 100 for UTC plus one per quarter hour: +05:30 is 19800 s, giving 122, and
        // -03:30 is -12600 s, giving 86. An offset of 1172 s leaves a remainder of 272, so it goes
        // to UTC.
        if ( dt.timeSpec() == Qt::UTC || offset % 900 != 0 )
        {
          dt = dt.toUTC();
          tz = 100;
        }
        else
          tz = 100 + offset / 900;
      }
      // Date and time are read only now, since the switch to UTC above may have moved both.
      const QDate date = dt.date();
      const QTime t = dt.time();
      OGR_F_SetFieldDateTimeEx( f, index, date.year(), date.month(), date.day(), t.hour(), t.minute(),
                                t.second() + t.msec() / 1000.0f, tz );
      break;
    }
    case OFTBinary:
    {
      const QByteArray ba = value.toByteArray();
      OGR_F_SetFieldBinary( f, index, ba.size(), reinterpret_cast<const GByte *>( ba.constData() ) );
      break;
    }
    case OFTIntegerList:
    {
      QVector<int> values;
      for ( const QVariant &item : value.toList() )
        values << item.toInt();
      OGR_F_SetFieldIntegerList( f, index, values.size(), values.constData() );
      break;
    }
    case OFTInteger64List:
    {
      QVector<GIntBig> values;
      for ( const QVariant &item : value.toList() )
        values << static_cast<GIntBig>( item.toLongLong() );
      OGR_F_SetFieldInteger64List( f, index, values.size(), values.constData() );
      break;
    }
    case OFTRealList:
    {
      QVector<double> values;
      for ( const QVariant &item : value.toList() )
        values << item.toDouble();
      OGR_F_SetFieldDoubleList( f, index, values.size(), values.constData() );
      break;
    }
    case OFTStringList:
    {
      // CSLAddString copies each string and may move the array, so its result must be kept. OGR
      // copies the list too, so it is freed here.
      char **list = nullptr;
      for ( const QString &item : value.toStringList() )
        list = CSLAddString( list, item.toUtf8().constData() );
      OGR_F_SetFieldStringList( f, index, list );
      CSLDestroy( list );
      break;
    }
    default:
      OGR_F_SetFieldString( f, index, text( value ).toUtf8().constData() );
      break;
  }
}

QString VlmOgrFieldValue::text( const QVariant &value )
{
  QVariant::Type subType = QVariant::Invalid;
  if ( value.type() == QVariant::List )
  {
    // Each flag implies the next wider one, and the narrowest that holds wins: 1 and 2.5 make a
    // list of reals, while one text item makes a list of strings.
    bool allInt = true, allInt64 = true, allReal = true;
    const QVariantList items = value.toList();
    for ( const QVariant &item : items )
    {
      const QVariant::Type t = item.type();
      allInt = allInt && t == QVariant::Int;
      allInt64 = allInt64 && ( t == QVariant::Int || t == QVariant::LongLong );
      allReal = allReal && ( t == QVariant::Int || t == QVariant::LongLong || t == QVariant::Double );
    }
    // With no items all three flags are still true, which would wrongly pick integers.
    if ( !items.isEmpty() )
      subType = allInt ? QVariant::Int : allInt64 ? QVariant::LongLong : allReal ? QVariant::Double : QVariant::String;
  }
  OGRFieldSubType sub = OFSTNone;
  const OGRFieldType type = fieldType( value.type(), subType, sub );
  // numbers and texts keep the variant's own text
  if ( type == OFTString || type == OFTInteger || type == OFTInteger64 || type == OFTReal )
    return value.toString();
  OGRFeatureDefnH defn = OGR_FD_Create( "text" );
  OGRFieldDefnH fld = OGR_Fld_Create( "value", type );
  OGR_FD_AddFieldDefn( defn, fld );
  OGR_Fld_Destroy( fld );
  // The feature takes and drops a reference of its own. Without this one, destroying the feature
  // would free the definition before the release below.
  OGR_FD_Reference( defn );
  OGRFeatureH f = OGR_F_Create( defn );
  set( f, 0, value );
  // The returned text belongs to the feature, so it is copied before the feature is destroyed.
  const QString text = QString::fromUtf8( OGR_F_GetFieldAsString( f, 0 ) );
  OGR_F_Destroy( f );
  OGR_FD_Release( defn );
  return text;
}
