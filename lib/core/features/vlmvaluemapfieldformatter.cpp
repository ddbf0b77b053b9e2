/*
 * Turns a stored attribute value into its description by comparing its text with the entries of a
 * configured map, and sorts by that same description. Either layout of the map is first flattened
 * into one list of pairs, which is then searched in up to two passes.
 */
#include "vlmvaluemapfieldformatter.h"
#include "vlmapplication.h"

const QString VlmValueMapFieldFormatter::NULL_VALUE = QStringLiteral( "{velm-value-map-null-6f1c2b9e}" );

QString VlmValueMapFieldFormatter::id() const
{
  return QStringLiteral( "ValueMap" );
}

QString VlmValueMapFieldFormatter::representValue( VlmVectorLayer *, int, const QVariantMap &config,
    const QVariant &, const QVariant &value ) const
{
  // A NULL is looked up by its marker text, so the map can give it a description of its own.
  const QString valueText = value.isNull() ? NULL_VALUE : value.toString();

  // the map is description -> stored value, either as one dictionary or as a list of
  // one-entry dictionaries (which keeps the order of the entries)
  QList<QPair<QString, QVariant>> entries;
  const QVariant map = config.value( QStringLiteral( "map" ) );
  if ( map.type() == QVariant::List )
  {
    for ( const QVariant &entry : map.toList() )
    {
      const QVariantMap m = entry.toMap();
      for ( auto it = m.constBegin(); it != m.constEnd(); ++it )
        entries << qMakePair( it.key(), it.value() );
    }
  }
  else
  {
    const QVariantMap m = map.toMap();
    for ( auto it = m.constBegin(); it != m.constEnd(); ++it )
      entries << qMakePair( it.key(), it.value() );
  }

  for ( const auto &entry : qAsConst( entries ) )
  {
    if ( entry.second.toString() == valueText )
      return entry.first;
  }
  // a map written the other way round (stored value -> description)
  for ( const auto &entry : qAsConst( entries ) )
  {
    // If the map holds "1" -> "One", the value 1 fails the first pass and gets "One" here.
    if ( entry.first == valueText && entry.second.type() == QVariant::String )
      return entry.second.toString();
  }
  if ( value.isNull() )
    return VlmApplication::nullRepresentation();
  return QStringLiteral( "(%1)" ).arg( valueText );
}

QVariant VlmValueMapFieldFormatter::sortValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
    const QVariant &cache, const QVariant &value ) const
{
  // The qualified call skips any override of representValue() in a subclass.
  return VlmValueMapFieldFormatter::representValue( layer, fieldIndex, config, cache, value );
}
