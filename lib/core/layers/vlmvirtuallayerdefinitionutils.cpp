#include "vlmvirtuallayerdefinitionutils.h"

#include "vlmvectorlayer.h"
#include "vlmvectorlayerjoinbuffer.h"
#include "vlmvectorlayerjoininfo.h"
#include "vlmvirtuallayerprovider.h"

namespace
{
  //! One join as it is written into the query.
  struct JoinTable
  {
    //! The source name of the joined layer ("j1", "j2" ...).
    QString source;
    //! The join field of the joined layer, quoted.
    QString joinField;
    //! The target field of the layer, quoted.
    QString targetField;
    //! The quoted columns of the joined layer that the query reads, the join field first.
    QStringList columns;
  };
}

VlmVirtualLayerDefinition VlmVirtualLayerDefinitionUtils::fromJoinedLayer( VlmVectorLayer *joinedLayer )
{
  VlmVirtualLayerDefinition def;
  if ( !joinedLayer )
    return def;

  // The layer is the source "t" and the joined layers are "j1", "j2" ...: every source is named
  // here and referenced by its id, so no layer name or id is ever part of the SQL text. Field
  // names come from the layers and are always quoted as identifiers.
  def.addSource( QStringLiteral( "t" ), joinedLayer->id() );

  const VlmVectorLayerJoinBuffer *buffer = joinedLayer->joinBuffer();
  const VlmVectorJoinList noJoins;
  // the buffer's own list: the field lookup below hands out pointers into it
  const VlmVectorJoinList &joins = buffer ? buffer->vectorJoins() : noJoins;
  const VlmFields fields = joinedLayer->fields();

  // the joins that are written, by their position in the layer's join list
  QMap<int, JoinTable> tables;
  for ( int j = 0; j < joins.size(); ++j )
  {
    const VlmVectorLayerJoinInfo &info = joins.at( j );
    VlmVectorLayer *joinLayer = info.joinLayer();
    if ( !joinLayer )
      continue; // an unresolved join adds no fields to the layer either
    // a join over a field that either side lacks matches nothing: its columns come from "t",
    // where they are empty as in the layer's own features, and the query stays valid
    if ( fields.lookupField( info.targetFieldName() ) < 0 || joinLayer->fields().lookupField( info.joinFieldName() ) < 0 )
      continue;
    JoinTable table;
    table.source = QStringLiteral( "j%1" ).arg( tables.size() + 1 );
    table.joinField = VlmVirtualLayerProvider::quotedIdentifier( info.joinFieldName() );
    table.targetField = VlmVirtualLayerProvider::quotedIdentifier( info.targetFieldName() );
    table.columns << table.joinField;
    tables.insert( j, table );
    def.addSource( table.source, joinLayer->id() );
  }

  // The columns in the layer's own field order: its own fields from "t", each joined field from
  // the rows of its joined layer under the name the layer gives it.
  QStringList columns;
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
      if ( tables.contains( j ) && joinLayer && sourceIndex >= 0 && sourceIndex < joinLayer->fields().count() )
      {
        JoinTable &table = tables[j];
        const QString source = VlmVirtualLayerProvider::quotedIdentifier( joinLayer->fields().at( sourceIndex ).name() );
        if ( !table.columns.contains( source ) )
          table.columns << source;
        columns << QStringLiteral( "%1_rows.%2 AS %3" ).arg( table.source, source, name );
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

  // Each joined layer is read once into rows of the columns the query needs; SQLite indexes
  // those rows for the join, where a join straight over the layer's table would read the whole
  // joined layer again for each feature of the layer.
  QStringList rows;
  QStringList leftJoins;
  for ( const JoinTable &table : std::as_const( tables ) )
  {
    rows << QStringLiteral( "%1_rows AS MATERIALIZED (SELECT %2 FROM %1)" ).arg( table.source, table.columns.join( QStringLiteral( ", " ) ) );
    leftJoins << QStringLiteral( "LEFT JOIN %1_rows ON t.%2 = %1_rows.%3" ).arg( table.source, table.targetField, table.joinField );
  }

  QString query = QStringLiteral( "SELECT %1 FROM t" ).arg( columns.join( QStringLiteral( ", " ) ) );
  if ( !leftJoins.isEmpty() )
    query = QStringLiteral( "WITH %1 %2 %3" ).arg( rows.join( QStringLiteral( ", " ) ), query, leftJoins.join( ' ' ) );
  def.setQuery( query );
  return def;
}
