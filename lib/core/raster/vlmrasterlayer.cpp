#include "vlmrasterlayer.h"

#include "vlmmaplayerlegend.h"
#include "vlmgdalprovider.h"
#include "vlmproviderregistry.h"
#include "vlmrasterdataprovider.h"

#include <gdal.h>

VlmRasterLayer::VlmRasterLayer( const QString &path, const QString &baseName, const QString &providerKey )
  : VlmMapLayer( VlmMapLayer::RasterLayer, baseName, path )
  , mProviderKey( providerKey )
{
  setLegend( VlmMapLayerLegend::defaultRasterLegend( this ) );
  if ( !path.isEmpty() )
    setDataProvider( providerKey );
}

VlmRasterLayer::~VlmRasterLayer() = default;

VlmRasterLayer *VlmRasterLayer::clone() const
{
  VlmRasterLayer *layer = new VlmRasterLayer( source(), name(), mProviderKey );
  VlmMapLayer::clone( layer );
  // The new layer has its own provider; the stages after it are copied.
  for ( int i = 1; i < mPipe.size(); ++i )
  {
    VlmRasterInterface *stage = mPipe.at( i )->clone();
    if ( stage && !layer->mPipe.set( stage ) )
      delete stage;
  }
  return layer;
}

VlmRasterDataProvider *VlmRasterLayer::dataProvider()
{
  return mPipe.provider();
}

const VlmRasterDataProvider *VlmRasterLayer::dataProvider() const
{
  return mPipe.provider();
}

void VlmRasterLayer::setDataProvider( const QString &provider )
{
  mProviderKey = provider;
  setValid( false );
  // The old provider goes with every stage that reads from it.
  while ( mPipe.size() )
    mPipe.remove( mPipe.size() - 1 );

  // Providers come from the registry: "gdal" and those registered with a creation function.
  VlmDataProvider *made = VlmProviderRegistry::instance()->createProvider( provider, source() );
  VlmRasterDataProvider *p = dynamic_cast<VlmRasterDataProvider *>( made );
  if ( !p )
  {
    delete made;
    setError( VlmError( tr( "Unknown raster data provider %1" ).arg( provider ), QStringLiteral( "raster" ) ) );
    return;
  }
  if ( !mPipe.set( p ) )
  {
    delete p;
    return;
  }
  if ( !p->isValid() )
  {
    setError( p->error() );
    return;
  }
  setError( VlmError() );
  setExtent( p->extent() );
  setCrs( p->crs(), false );
  setValid( true );
}

int VlmRasterLayer::bandCount() const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->bandCount() : 0;
}

QString VlmRasterLayer::bandName( int bandNoInt ) const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->generateBandName( bandNoInt ) : QString();
}

int VlmRasterLayer::width() const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->xSize() : 0;
}

int VlmRasterLayer::height() const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->ySize() : 0;
}

double VlmRasterLayer::rasterUnitsPerPixelX() const
{
  const VlmRasterDataProvider *p = dataProvider();
  if ( !p || p->xSize() <= 0 )
    return 1;
  return std::fabs( p->extent().width() / p->xSize() );
}

double VlmRasterLayer::rasterUnitsPerPixelY() const
{
  const VlmRasterDataProvider *p = dataProvider();
  if ( !p || p->ySize() <= 0 )
    return 1;
  return std::fabs( p->extent().height() / p->ySize() );
}

void VlmRasterLayer::reload()
{
  if ( VlmRasterDataProvider *p = dataProvider() )
  {
    p->reload();
    setValid( p->isValid() );
    if ( p->isValid() )
      setExtent( p->extent() );
    else
      setError( p->error() );
  }
}

QString VlmRasterLayer::htmlMetadata() const
{
  VlmRasterDataProvider *p = const_cast< VlmRasterLayer * >( this )->dataProvider();
  return p ? p->htmlMetadata() : QString();
}

QStringList VlmRasterLayer::subLayers() const
{
  const VlmRasterDataProvider *p = dataProvider();
  return p ? p->subLayers() : QStringList();
}

bool VlmRasterLayer::isValidRasterFileName( const QString &fileNameQString, QString &retError )
{
  GDALAllRegister();
  CPLPushErrorHandler( CPLQuietErrorHandler );
  CPLErrorReset();
  GDALDatasetH ds = GDALOpenEx( fileNameQString.toUtf8().constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
  const QString message = QString::fromUtf8( CPLGetLastErrorMsg() );
  CPLPopErrorHandler();
  if ( !ds )
  {
    retError = message;
    return false;
  }
  const bool hasBands = GDALGetRasterCount( ds ) > 0;
  const bool hasSub = GDALGetMetadata( ds, "SUBDATASETS" ) != nullptr;
  GDALClose( ds );
  if ( !hasBands && !hasSub )
  {
    retError = tr( "This raster file has no bands and is invalid as a raster layer." );
    return false;
  }
  return true;
}

bool VlmRasterLayer::isValidRasterFileName( const QString &fileNameQString )
{
  QString error;
  return isValidRasterFileName( fileNameQString, error );
}

VlmMapLayerRenderer *VlmRasterLayer::createMapRenderer( VlmRenderContext &rendererContext )
{
  Q_UNUSED( rendererContext )
  return nullptr;
}

bool VlmRasterLayer::readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  return readStyle( node, errorMessage, context, categories );
}

bool VlmRasterLayer::readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  Q_UNUSED( errorMessage )
  return readCommonStyleOnly( node, context, categories );
}

bool VlmRasterLayer::writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  return writeStyle( node, doc, errorMessage, context, categories );
}

bool VlmRasterLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  Q_UNUSED( errorMessage )
  return writeCommonStyleOnly( node, doc, context, categories );
}

bool VlmRasterLayer::readXml( const QDomNode &layer_node, VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  const QDomElement provider = layer_node.firstChildElement( QStringLiteral( "provider" ) );
  if ( !provider.isNull() )
    mProviderKey = provider.text();
  setDataProvider( mProviderKey );
  return isValid();
}

bool VlmRasterLayer::writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  Q_UNUSED( context )
  QDomElement e = layer_node.toElement();
  if ( e.isNull() )
    return false;
  e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "raster" ) );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  provider.appendChild( document.createTextNode( mProviderKey ) );
  e.appendChild( provider );
  return true;
}
