#include "vlmvirtuallayerdefinitionutils.h"

#include "vlmvectorlayer.h"
#include "vlmvirtuallayerprovider.h"

VlmVirtualLayerDefinition VlmVirtualLayerDefinitionUtils::fromJoinedLayer( VlmVectorLayer *joinedLayer )
{
  VlmVirtualLayerDefinition def;
  if ( !joinedLayer )
    return def;
  // the layer is the table "t"; its id is the reference, never a part of the SQL text
  def.addSource( QStringLiteral( "t" ), joinedLayer->id() );
  QStringList columns;
  const VlmFields fields = joinedLayer->fields();
  for ( int i = 0; i < fields.count(); ++i )
  {
    const VlmField f = fields.at( i );
    columns << QStringLiteral( "t.%1" ).arg( VlmVirtualLayerProvider::quotedIdentifier( f.name() ) );
  }
  if ( joinedLayer->isSpatial() )
  {
    columns << QStringLiteral( "t.\"geometry\"" );
    def.setGeometryField( QStringLiteral( "geometry" ) );
    def.setGeometryWkbType( joinedLayer->wkbType() );
    def.setGeometrySrid( joinedLayer->crs().postgisSrid() );
  }
  if ( columns.isEmpty() )
    columns << QStringLiteral( "t.*" );
  def.setQuery( QStringLiteral( "SELECT %1 FROM t" ).arg( columns.join( QStringLiteral( ", " ) ) ) );
  return def;
}
