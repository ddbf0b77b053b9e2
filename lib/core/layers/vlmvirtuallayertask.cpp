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
}

VlmVirtualLayerTask::~VlmVirtualLayerTask()
{
  delete mLayer;
}

bool VlmVirtualLayerTask::run()
{
  if ( !mLayer )
    return false;
  try
  {
    mLayer->reload();
  }
  catch ( std::exception &e )
  {
    setExceptionText( QString::fromUtf8( e.what() ) );
    return false;
  }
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
