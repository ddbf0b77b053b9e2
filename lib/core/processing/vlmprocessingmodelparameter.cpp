/*
 * Writes the name under the "name" key before the shared properties and, on loading, turns down a
 * map without that key before it changes the name or the shared properties.
 */
#include "vlmprocessingmodelparameter.h"

VlmProcessingModelParameter::VlmProcessingModelParameter( const QString &parameterName )
  : mParameterName( parameterName )
{}

QVariant VlmProcessingModelParameter::toVariant() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "name" ), mParameterName );
  saveCommonProperties( map );
  return map;
}

bool VlmProcessingModelParameter::loadVariant( const QVariantMap &map )
{
  if ( !map.contains( QStringLiteral( "name" ) ) )
    return false;
  mParameterName = map.value( QStringLiteral( "name" ) ).toString();
  restoreCommonProperties( map );
  return true;
}
