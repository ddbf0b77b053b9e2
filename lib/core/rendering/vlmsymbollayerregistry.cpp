#include "vlmsymbollayerregistry.h"
#include "vlmapplication.h"
#include "vlmsimplefillsymbollayer.h"
#include "vlmsimplelinesymbollayer.h"
#include "vlmsimplemarkersymbollayer.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayermetadata.h"

VlmSymbolLayerRegistry::VlmSymbolLayerRegistry()
{
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "SimpleMarker" ), QObject::tr( "Simple Marker" ), VlmSymbol::Marker,
                      VlmSimpleMarkerSymbolLayer::create, VlmSimpleMarkerSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "SimpleLine" ), QObject::tr( "Simple Line" ), VlmSymbol::Line,
                      VlmSimpleLineSymbolLayer::create, VlmSimpleLineSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "SimpleFill" ), QObject::tr( "Simple Fill" ), VlmSymbol::Fill,
                      VlmSimpleFillSymbolLayer::create, VlmSimpleFillSymbolLayer::createFromSld ) );
}

VlmSymbolLayerRegistry::~VlmSymbolLayerRegistry()
{
  qDeleteAll( mMetadata );
}

VlmSymbolLayerAbstractMetadata *VlmSymbolLayerRegistry::symbolLayerMetadata( const QString &name ) const
{
  return mMetadata.value( name );
}

bool VlmSymbolLayerRegistry::addSymbolLayerType( VlmSymbolLayerAbstractMetadata *metadata )
{
  if ( !metadata )
    return false;
  if ( mMetadata.contains( metadata->name() ) )
  {
    // The registry took the metadata: a refused one is deleted rather than leaked.
    delete metadata;
    return false;
  }
  mMetadata.insert( metadata->name(), metadata );
  mOrder.append( metadata->name() );
  return true;
}

VlmSymbolLayer *VlmSymbolLayerRegistry::createSymbolLayer( const QString &name, const QMap<QString, QString> &properties ) const
{
  VlmSymbolLayerAbstractMetadata *metadata = mMetadata.value( name );
  return metadata ? metadata->createSymbolLayer( properties ) : nullptr;
}

VlmSymbolLayer *VlmSymbolLayerRegistry::createSymbolLayerFromSld( const QString &name, QDomElement &element ) const
{
  VlmSymbolLayerAbstractMetadata *metadata = mMetadata.value( name );
  return metadata ? metadata->createSymbolLayerFromSld( element ) : nullptr;
}

void VlmSymbolLayerRegistry::resolvePaths( const QString &name, QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving ) const
{
  if ( VlmSymbolLayerAbstractMetadata *metadata = mMetadata.value( name ) )
    metadata->resolvePaths( properties, pathResolver, saving );
}

QStringList VlmSymbolLayerRegistry::symbolLayersForType( VlmSymbol::SymbolType type )
{
  QStringList list;
  for ( const QString &name : qAsConst( mOrder ) )
  {
    const VlmSymbolLayerAbstractMetadata *metadata = mMetadata.value( name );
    if ( metadata && metadata->type() == type )
      list << name;
  }
  return list;
}

VlmSymbolLayer *VlmSymbolLayerRegistry::defaultSymbolLayer( VlmSymbol::SymbolType type )
{
  switch ( type )
  {
    case VlmSymbol::Marker:
      return VlmSimpleMarkerSymbolLayer::create();
    case VlmSymbol::Line:
      return VlmSimpleLineSymbolLayer::create();
    case VlmSymbol::Fill:
      return VlmSimpleFillSymbolLayer::create();
    default:
      return nullptr;
  }
}
