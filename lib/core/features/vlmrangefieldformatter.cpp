#include "vlmrangefieldformatter.h"
#include "vlmvectorlayer.h"
#include "vlmapplication.h"

#include <QLocale>

QString VlmRangeFieldFormatter::id() const
{
  return QStringLiteral( "Range" );
}

QString VlmRangeFieldFormatter::representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
    const QVariant &, const QVariant &value ) const
{
  if ( value.isNull() )
    return VlmApplication::nullRepresentation();
  QVariant::Type type = value.type();
  int precision = -1;
  if ( layer && fieldIndex >= 0 && fieldIndex < layer->fields().count() )
  {
    const VlmField field = layer->fields().at( fieldIndex );
    type = field.type();
    precision = field.precision();
  }
  if ( config.contains( QStringLiteral( "Precision" ) ) )
    precision = config.value( QStringLiteral( "Precision" ) ).toInt();
  bool ok = false;
  const QLocale locale;
  if ( type == QVariant::Double )
  {
    const double d = value.toDouble( &ok );
    if ( !ok )
      return value.toString();
    return precision >= 0 ? locale.toString( d, 'f', precision ) : locale.toString( d, 'g', 17 );
  }
  if ( type == QVariant::Int || type == QVariant::LongLong || type == QVariant::UInt || type == QVariant::ULongLong )
  {
    const qlonglong i = value.toLongLong( &ok );
    if ( ok )
      return locale.toString( i );
  }
  return value.toString();
}
