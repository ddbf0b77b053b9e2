#include "vlmvirtuallayerdefinitionutils.h"

#include "vlmvectorlayer.h"
#include "vlmvectorlayerjoinbuffer.h"
#include "vlmvectorlayerjoininfo.h"
#include "vlmvirtuallayerprovider.h"

VlmVirtualLayerDefinition VlmVirtualLayerDefinitionUtils::fromJoinedLayer( VlmVectorLayer *joinedLayer )
{
  VlmVirtualLayerDefinition def;
  if ( !joinedLayer )
    return def;

  // The layer is the table "t" and the joined layers are "j1", "j2" ...: every source is named
  // here and referenced by its id, so no layer name or id is ever part of the SQL text. Field
  // names come from the layers and are always quoted as identifiers.
  def.addSource( QStringLiteral( "t" ), joinedLayer->id() );

  const VlmVectorLayerJoinBuffer *buffer = joinedLayer->joinBuffer();
  const VlmVectorJoinList noJoins;
  // the buffer's own list: the field lookup below hands out pointers into it
  const VlmVectorJoinList &joins = buffer ? buffer->vectorJoins() : noJoins;
  // the table name of each join that is written, by its position in the layer's join list
  QHash<int, QString> joinTables;
  QStringList leftJoins;
  for ( int j = 0; j < joins.size(); ++j )
  {
    const VlmVectorLayerJoinInfo &info = joins.at( j );
    VlmVectorLayer *joinLayer = info.joinLayer();
    if ( !joinLayer )
      continue; // an unresolved join adds no fields to the layer either
    // a join over a field that either side lacks matches nothing: its columns come from "t",
    // where they are empty as in the layer's own features, and the query stays valid
    if ( joinedLayer->fields().lookupField( info.targetFieldName() ) < 0 || joinLayer->fields().lookupField( info.joinFieldName() ) < 0 )
      continue;
    const QString table = QStringLiteral( "j%1" ).arg( joinTables.size() + 1 );
    joinTables.insert( j, table );
    def.addSource( table, joinLayer->id() );
    leftJoins << QStringLiteral( "LEFT JOIN %1 ON t.%2 = %1.%3" )
              .arg( table, VlmVirtualLayerProvider::quotedIdentifier( info.targetFieldName() ),
                    VlmVirtualLayerProvider::quotedIdentifier( info.joinFieldName() ) );
  }

  // The columns in the layer's own field order: its own fields from "t", each joined field from
  // its join's table under the name the layer gives it.
  QStringList columns;
  const VlmFields fields = joinedLayer->fields();
  for ( int i = 0; i < fields.count(); ++i )
  {
    const QString name = VlmVirtualLayerProvider::quotedIdentifier( fields.at( i ).name() );
    int sourceIndex = -1;
    const VlmVectorLayerJoinInfo *info = buffer ? buffer->joinForFieldIndex( i, fields, sourceIndex ) : nullptr;
    if ( info )
    {
      int j = 0;
      while ( j < joins.size() && &joins.at( j ) != info )
        ++j;
      const VlmVectorLayer *joinLayer = info->joinLayer();
      if ( joinTables.contains( j ) && joinLayer && sourceIndex >= 0 && sourceIndex < joinLayer->fields().count() )
      {
        const QString source = VlmVirtualLayerProvider::quotedIdentifier( joinLayer->fields().at( sourceIndex ).name() );
        columns << QStringLiteral( "%1.%2 AS %3" ).arg( joinTables.value( j ), source, name );
        continue;
      }
    }
    columns << QStringLiteral( "t.%1" ).arg( name );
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

  QString query = QStringLiteral( "SELECT %1 FROM t" ).arg( columns.join( QStringLiteral( ", " ) ) );
  if ( !leftJoins.isEmpty() )
    query += ' ' + leftJoins.join( ' ' );
  def.setQuery( query );
  return def;
}
