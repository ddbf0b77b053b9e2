#include "vlmmemoryproviderutils.h"

#include "vlmmemoryprovider.h"
#include "vlmvectorlayer.h"

VlmVectorLayer *VlmMemoryProviderUtils::createMemoryLayer( const QString &name, const VlmFields &fields,
    VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs )
{
  VlmVectorLayer *layer = new VlmVectorLayer( VlmMemoryProvider::createMemoryUri( VlmFields(), geometryType, crs ),
      name, VlmMemoryProvider::providerKey() );
  // the fields are given to the provider directly, so that their types and sizes are kept as they are
  if ( layer->dataProvider() )
    layer->dataProvider()->addAttributes( fields.toList() );
  return layer;
}
