#include "vlmprocessingmodelcomponent.h"

VlmProcessingModelComponent::VlmProcessingModelComponent( const QString &description )
  : mDescription( description )
{}

QString VlmProcessingModelComponent::description() const
{
  return mDescription;
}

void VlmProcessingModelComponent::setDescription( const QString &description )
{
  mDescription = description;
}

QPointF VlmProcessingModelComponent::position() const
{
  return mPosition;
}

void VlmProcessingModelComponent::setPosition( QPointF position )
{
  mPosition = position;
}

void VlmProcessingModelComponent::saveCommonProperties( QVariantMap &map ) const
{
  map.insert( QStringLiteral( "component_pos_x" ), mPosition.x() );
  map.insert( QStringLiteral( "component_pos_y" ), mPosition.y() );
  map.insert( QStringLiteral( "component_description" ), mDescription );
}

void VlmProcessingModelComponent::restoreCommonProperties( const QVariantMap &map )
{
  mPosition = QPointF( map.value( QStringLiteral( "component_pos_x" ) ).toDouble(), map.value( QStringLiteral( "component_pos_y" ) ).toDouble() );
  mDescription = map.value( QStringLiteral( "component_description" ) ).toString();
}
