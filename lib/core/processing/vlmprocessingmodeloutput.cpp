#include "vlmprocessingmodeloutput.h"

VlmProcessingModelOutput::VlmProcessingModelOutput( const QString &name, const QString &description )
  : VlmProcessingModelComponent( description )
  , mName( name )
{}

QVariant VlmProcessingModelOutput::toVariant() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "name" ), mName );
  map.insert( QStringLiteral( "child_id" ), mChildId );
  map.insert( QStringLiteral( "output_name" ), mOutputName );
  map.insert( QStringLiteral( "mandatory" ), mMandatory );
  map.insert( QStringLiteral( "default_value" ), mDefaultValue );
  saveCommonProperties( map );
  return map;
}

bool VlmProcessingModelOutput::loadVariant( const QVariantMap &map )
{
  if ( !map.contains( QStringLiteral( "name" ) ) )
    return false;
  mName = map.value( QStringLiteral( "name" ) ).toString();
  mChildId = map.value( QStringLiteral( "child_id" ) ).toString();
  mOutputName = map.value( QStringLiteral( "output_name" ) ).toString();
  mMandatory = map.value( QStringLiteral( "mandatory" ), false ).toBool();
  mDefaultValue = map.value( QStringLiteral( "default_value" ) );
  restoreCommonProperties( map );
  return true;
}
