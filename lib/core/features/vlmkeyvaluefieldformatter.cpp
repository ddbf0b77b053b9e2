#include "vlmkeyvaluefieldformatter.h"
#include "vlmapplication.h"

#include <QJsonDocument>

QString VlmKeyValueFieldFormatter::id() const
{
  return QStringLiteral( "KeyValue" );
}

QString VlmKeyValueFieldFormatter::representValue( VlmVectorLayer *, int, const QVariantMap &, const QVariant &, const QVariant &value ) const
{
  if ( value.isNull() )
    return VlmApplication::nullRepresentation();
  QVariantMap map;
  if ( value.type() == QVariant::String )
  {
    // a map stored as JSON text
    const QJsonDocument doc = QJsonDocument::fromJson( value.toString().toUtf8() );
    if ( !doc.isObject() )
      return value.toString();
    map = doc.toVariant().toMap();
  }
  else
    map = value.toMap();
  QStringList parts;
  for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
    parts << QStringLiteral( "%1: %2" ).arg( it.key(), it.value().toString() );
  return parts.join( QLatin1String( ", " ) );
}
