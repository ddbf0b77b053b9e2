/*
 * Turns a date, time or date-time value into display text. Whatever the value's type, it is first
 * brought into one QDateTime, which is then written in the display format. Formats missing from
 * the configuration are chosen by the field's type, or by the value's own type when the layer or
 * index gives none.
 */
#include "vlmdatetimefieldformatter.h"
#include "vlmvectorlayer.h"
#include "vlmapplication.h"

#include <QDateTime>

const QString VlmDateTimeFieldFormatter::DATE_FORMAT = QStringLiteral( "yyyy-MM-dd" );
const QString VlmDateTimeFieldFormatter::TIME_FORMAT = QStringLiteral( "HH:mm:ss" );
const QString VlmDateTimeFieldFormatter::DATETIME_FORMAT = QStringLiteral( "yyyy-MM-dd HH:mm:ss" );
// A marker rather than a pattern: representValue() compares formats with it and then uses
// Qt::ISODate.
const QString VlmDateTimeFieldFormatter::QT_ISO_FORMAT = QStringLiteral( "Qt ISO Date" );
const QString VlmDateTimeFieldFormatter::DISPLAY_FOR_ISO_FORMAT = QStringLiteral( "yyyy-MM-dd HH:mm:ss" );

QString VlmDateTimeFieldFormatter::id() const
{
  return QStringLiteral( "DateTime" );
}

QString VlmDateTimeFieldFormatter::defaultFormat( QVariant::Type type )
{
  switch ( type )
  {
    case QVariant::DateTime:
      return DATETIME_FORMAT;
    case QVariant::Time:
      return TIME_FORMAT;
    case QVariant::Date:
    default:
      return DATE_FORMAT;
  }
}

QString VlmDateTimeFieldFormatter::representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
    const QVariant &, const QVariant &value ) const
{
  if ( value.isNull() )
    return VlmApplication::nullRepresentation();
  QVariant::Type fieldType = value.type();
  if ( layer && fieldIndex >= 0 && fieldIndex < layer->fields().count() )
    fieldType = layer->fields().at( fieldIndex ).type();

  const bool fieldIsoFormat = config.value( QStringLiteral( "field_iso_format" ), false ).toBool();
  const QString fieldFormat = config.value( QStringLiteral( "field_format" ), defaultFormat( fieldType ) ).toString();
  QString displayFormat = config.value( QStringLiteral( "display_format" ), defaultFormat( fieldType ) ).toString();
  // With only "field_iso_format" set, the date 2024-03-05 shows as "2024-03-05 00:00:00" instead
  // of "2024-03-05".
  if ( fieldIsoFormat && !config.contains( QStringLiteral( "display_format" ) ) )
    displayFormat = DISPLAY_FOR_ISO_FORMAT;

  QDateTime dateTime;
  switch ( value.type() )
  {
    case QVariant::DateTime:
      dateTime = value.toDateTime();
      break;
    case QVariant::Date:
      dateTime = QDateTime( value.toDate(), QTime( 0, 0 ) );
      break;
    case QVariant::Time:
      // The date only completes the QDateTime, which would be invalid without one.
      dateTime = QDateTime( QDate( 2000, 1, 1 ), value.toTime() );
      break;
    default:
      if ( fieldIsoFormat || fieldFormat == QT_ISO_FORMAT )
        dateTime = QDateTime::fromString( value.toString(), Qt::ISODate );
      else
        dateTime = QDateTime::fromString( value.toString(), fieldFormat );
      // With "field_iso_format" set, the text "14:30:00" is no full ISO date-time and fails above;
      // in a time field it is then read as a time alone.
      if ( !dateTime.isValid() && fieldType == QVariant::Time )
      {
        const QTime t = QTime::fromString( value.toString(), fieldFormat );
        if ( t.isValid() )
          dateTime = QDateTime( QDate( 2000, 1, 1 ), t );
      }
      break;
  }
  // Text that can't be parsed is shown unchanged.
  if ( !dateTime.isValid() )
    return value.toString();
  if ( displayFormat == QT_ISO_FORMAT )
    return dateTime.toString( Qt::ISODate );
  return dateTime.toString( displayFormat );
}
