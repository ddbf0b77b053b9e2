/*
 * Keeps the catalogue of symbol layer types by name and turns a type name with a property map or
 * an SLD element into a new layer. The constructor registers the built-in types, further ones join
 * through addSymbolLayerType(), and lookups go through one map from name to metadata. A second
 * list keeps the names in order of registration, because the map sorts by key. An unknown name is
 * no error: creation gives null and path resolving does nothing. The map owns the metadata, which
 * the destructor deletes.
 */
#include "vlmsymbollayerregistry.h"
#include "vlmapplication.h"
#include "vlmsimplefillsymbollayer.h"
#include "vlmarrowsymbollayer.h"
#include "vlmcentroidfillsymbollayer.h"
#include "vlmellipsesymbollayer.h"
#include "vlmfilledmarkersymbollayer.h"
#include "vlmfontmarkersymbollayer.h"
#include "vlmgeometrygeneratorsymbollayer.h"
#include "vlmgradientfillsymbollayer.h"
#include "vlmlinepatternfillsymbollayer.h"
#include "vlmmarkerlinesymbollayer.h"
#include "vlmpointpatternfillsymbollayer.h"
#include "vlmrasterfillsymbollayer.h"
#include "vlmshapeburstfillsymbollayer.h"
#include "vlmsvgfillsymbollayer.h"
#include "vlmsvgmarkersymbollayer.h"
#include "vlmvectorfieldsymbollayer.h"
#include "vlmsimplelinesymbollayer.h"
#include "vlmsimplemarkersymbollayer.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayermetadata.h"

// The first argument of each entry is the key that loadSymbolLayer() looks up from the "class"
// attribute of stored XML, so a changed key makes existing styles lose their layers. Keys are
// case-sensitive: "SvgMarker", but "SVGFill". The order here is the order in which
// symbolLayersForType() lists the names.
VlmSymbolLayerRegistry::VlmSymbolLayerRegistry()
{
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "SimpleMarker" ), QObject::tr( "Simple Marker" ), VlmSymbol::Marker,
                      VlmSimpleMarkerSymbolLayer::create, VlmSimpleMarkerSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "SimpleLine" ), QObject::tr( "Simple Line" ), VlmSymbol::Line,
                      VlmSimpleLineSymbolLayer::create, VlmSimpleLineSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "SimpleFill" ), QObject::tr( "Simple Fill" ), VlmSymbol::Fill,
                      VlmSimpleFillSymbolLayer::create, VlmSimpleFillSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "MarkerLine" ), QObject::tr( "Marker Line" ), VlmSymbol::Line,
                      VlmMarkerLineSymbolLayer::create, VlmMarkerLineSymbolLayer::createFromSld ) );
  // No SLD function is given, so createSymbolLayerFromSld() returns null for this type.
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "ArrowLine" ), QObject::tr( "Arrow" ), VlmSymbol::Line,
                      VlmArrowSymbolLayer::create ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "FilledMarker" ), QObject::tr( "Filled Marker" ), VlmSymbol::Marker,
                      VlmFilledMarkerSymbolLayer::create ) );
  // The layer refers to an SVG file, so it also needs a path resolver for saving and loading.
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "SvgMarker" ), QObject::tr( "SVG Marker" ), VlmSymbol::Marker,
                      VlmSvgMarkerSymbolLayer::create, VlmSvgMarkerSymbolLayer::createFromSld, VlmSvgMarkerSymbolLayer::resolvePaths ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "FontMarker" ), QObject::tr( "Font Marker" ), VlmSymbol::Marker,
                      VlmFontMarkerSymbolLayer::create, VlmFontMarkerSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "EllipseMarker" ), QObject::tr( "Ellipse Marker" ), VlmSymbol::Marker,
                      VlmEllipseSymbolLayer::create, VlmEllipseSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "VectorField" ), QObject::tr( "Vector Field Marker" ), VlmSymbol::Marker,
                      VlmVectorFieldSymbolLayer::create, VlmVectorFieldSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "GradientFill" ), QObject::tr( "Gradient Fill" ), VlmSymbol::Fill,
                      VlmGradientFillSymbolLayer::create ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "ShapeburstFill" ), QObject::tr( "Shapeburst Fill" ), VlmSymbol::Fill,
                      VlmShapeburstFillSymbolLayer::create ) );
  // The nullptr stands in the SLD position, so that the path resolver lands in the argument after
  // it.
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "RasterFill" ), QObject::tr( "Raster Image Fill" ), VlmSymbol::Fill,
                      VlmRasterFillSymbolLayer::create, nullptr, VlmRasterFillSymbolLayer::resolvePaths ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "SVGFill" ), QObject::tr( "SVG Fill" ), VlmSymbol::Fill,
                      VlmSVGFillSymbolLayer::create, VlmSVGFillSymbolLayer::createFromSld, VlmSVGFillSymbolLayer::resolvePaths ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "CentroidFill" ), QObject::tr( "Centroid Fill" ), VlmSymbol::Fill,
                      VlmCentroidFillSymbolLayer::create, VlmCentroidFillSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "LinePatternFill" ), QObject::tr( "Line Pattern Fill" ), VlmSymbol::Fill,
                      VlmLinePatternFillSymbolLayer::create, VlmLinePatternFillSymbolLayer::createFromSld ) );
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "PointPatternFill" ), QObject::tr( "Point Pattern Fill" ), VlmSymbol::Fill,
                      VlmPointPatternFillSymbolLayer::create, VlmPointPatternFillSymbolLayer::createFromSld ) );
  // A hybrid type is listed for VlmSymbol::Hybrid only, and defaultSymbolLayer() has no layer for
  // it.
  addSymbolLayerType( new VlmSymbolLayerMetadata( QStringLiteral( "GeometryGenerator" ), QObject::tr( "Geometry Generator" ), VlmSymbol::Hybrid,
                      VlmGeometryGeneratorSymbolLayer::create ) );
}

VlmSymbolLayerRegistry::~VlmSymbolLayerRegistry()
{
  // Pointers obtained from symbolLayerMetadata() are borrowed and end with the registry.
  qDeleteAll( mMetadata );
}

VlmSymbolLayerAbstractMetadata *VlmSymbolLayerRegistry::symbolLayerMetadata( const QString &name ) const
{
  // value() gives null for an unknown name without adding an entry, which operator[] on a
  // non-const map would do.
  return mMetadata.value( name );
}

// Ownership passes with the call, whatever the result: after false the caller must not touch the
// pointer again.
bool VlmSymbolLayerRegistry::addSymbolLayerType( VlmSymbolLayerAbstractMetadata *metadata )
{
  if ( !metadata )
    return false;
  // The first registration of a name wins, so a later type cannot replace a built-in one.
  if ( mMetadata.contains( metadata->name() ) )
  {
    // The registry took the metadata: a refused one is deleted rather than leaked.
    delete metadata;
    return false;
  }
  // Map and list change together: a name missing from mOrder could be created but would not be
  // listed.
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
  // Null has two causes here: the name is unknown, or the type has no SLD reader.
  VlmSymbolLayerAbstractMetadata *metadata = mMetadata.value( name );
  return metadata ? metadata->createSymbolLayerFromSld( element ) : nullptr;
}

void VlmSymbolLayerRegistry::resolvePaths( const QString &name, QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving ) const
{
  if ( VlmSymbolLayerAbstractMetadata *metadata = mMetadata.value( name ) )
    metadata->resolvePaths( properties, pathResolver, saving );
}

void VlmSymbolLayerRegistry::resolvePathsInElement( QDomElement &element, const VlmPathResolver &pathResolver, bool saving ) const
{
  // elementsByTagName() searches the whole subtree, so the layers of nested sub-symbols are found
  // too; each turn of the loop then handles just the direct "prop" children of its own layer.
  const QDomNodeList symbolLayers = element.elementsByTagName( QStringLiteral( "layer" ) );
  for ( int i = 0; i < symbolLayers.count(); ++i )
  {
    QDomElement symbolLayer = symbolLayers.at( i ).toElement();
    const QString layerClass = symbolLayer.attribute( QStringLiteral( "class" ) );
    // A class without metadata has no resolver, so its stored values stay as they are.
    if ( layerClass.isEmpty() || !mMetadata.contains( layerClass ) )
      continue;
    QMap<QString, QString> properties;
    for ( QDomElement prop = symbolLayer.firstChildElement( QStringLiteral( "prop" ) ); !prop.isNull(); prop = prop.nextSiblingElement( QStringLiteral( "prop" ) ) )
      properties.insert( prop.attribute( QStringLiteral( "k" ) ), prop.attribute( QStringLiteral( "v" ) ) );
    // The resolver works on a copy, which leaves the old values at hand for the comparison below.
    QMap<QString, QString> resolved = properties;
    resolvePaths( layerClass, resolved, pathResolver, saving );
    for ( QDomElement prop = symbolLayer.firstChildElement( QStringLiteral( "prop" ) ); !prop.isNull(); prop = prop.nextSiblingElement( QStringLiteral( "prop" ) ) )
    {
      const QString key = prop.attribute( QStringLiteral( "k" ) );
      // Only changed values are written back, so the other "prop" elements keep their stored text.
      if ( resolved.value( key ) != properties.value( key ) )
        prop.setAttribute( QStringLiteral( "v" ), resolved.value( key ) );
    }
  }
}

QStringList VlmSymbolLayerRegistry::symbolLayersForType( VlmSymbol::SymbolType type )
{
  QStringList list;
  for ( const QString &name : qAsConst( mOrder ) )
  {
    const VlmSymbolLayerAbstractMetadata *metadata = mMetadata.value( name );
    // The type must match exactly; null metadata is skipped.
    if ( metadata && metadata->type() == type )
      list << name;
  }
  return list;
}

VlmSymbolLayer *VlmSymbolLayerRegistry::defaultSymbolLayer( VlmSymbol::SymbolType type )
{
  // Calls the layer classes directly and not through the map, which is why it can be static and
  // works without a registry object.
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
