#include "vlmvirtuallayertask.h"

#include "vlmvectorlayer.h"
#include "vlmvirtuallayerprovider.h"

#include <QFileInfo>

VlmVirtualLayerTask::VlmVirtualLayerTask( const VlmVirtualLayerDefinition &definition )
  : VlmTask( QStringLiteral( "Loading the virtual layer" ) )
  , mDefinition( definition )
{
  VlmVirtualLayerDefinition lazy( mDefinition );
  lazy.setLazy( true );
  const QString name = mDefinition.filePath().isEmpty() ? QStringLiteral( "virtual" ) : QFileInfo( mDefinition.filePath() ).baseName();
  mLayer = new VlmVectorLayer( lazy.toString(), name, VlmVirtualLayerProvider::providerKey(), VlmVectorLayer::LayerOptions( false ) );
  // the layers of the project that the query reads are taken here, on the thread that makes
  // the task: the query on the worker never touches them
  if ( VlmVirtualLayerProvider *provider = qobject_cast<VlmVirtualLayerProvider *>( mLayer->dataProvider() ) )
    provider->prepareSourceSnapshots();
}

VlmVirtualLayerTask::~VlmVirtualLayerTask()
{
  delete mLayer;
}

bool VlmVirtualLayerTask::run()
{
  if ( !mLayer )
    return false;
  VlmVirtualLayerProvider *provider = qobject_cast<VlmVirtualLayerProvider *>( mLayer->dataProvider() );
  try
  {
    mLayer->reload();
  }
  catch ( std::exception &e )
  {
    if ( provider )
      provider->releaseSourceSnapshots();
    setExceptionText( QString::fromUtf8( e.what() ) );
    return false;
  }
  // later queries of the layer follow the live source layers again
  if ( provider )
    provider->releaseSourceSnapshots();
  if ( !mLayer->isValid() && mLayer->dataProvider() )
  {
    const QString message = mLayer->dataProvider()->error().summary();
    if ( !message.isEmpty() )
      setExceptionText( message );
  }
  return mLayer->isValid();
}

void VlmVirtualLayerTask::cancel()
{
  if ( mLayer && mLayer->dataProvider() )
    mLayer->dataProvider()->cancelReload();
  VlmTask::cancel();
}

VlmVectorLayer *VlmVirtualLayerTask::layer()
{
  return mLayer;
}

VlmVectorLayer *VlmVirtualLayerTask::takeLayer()
{
  VlmVectorLayer *layer = mLayer;
  mLayer = nullptr;
  return layer;
}
