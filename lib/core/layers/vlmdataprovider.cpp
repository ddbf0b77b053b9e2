/*
 * Supplies the base metadata defaults: reading gives an empty object and writing reports false.
 */
#include "vlmdataprovider.h"

QString VlmDataProvider::SUBLAYER_SEPARATOR = QStringLiteral( "!!::!!" );

VlmLayerMetadata VlmDataProvider::layerMetadata() const
{
  return VlmLayerMetadata();
}

bool VlmDataProvider::writeLayerMetadata( const VlmLayerMetadata &metadata )
{
  Q_UNUSED( metadata )
  return false;
}
