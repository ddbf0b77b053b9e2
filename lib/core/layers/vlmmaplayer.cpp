#include "vlmmaplayer.h"

VlmMapLayer::VlmMapLayer( const QString &name, QObject *parent )
  : QObject( parent )
  , mName( name )
{
}

VlmMapLayer::~VlmMapLayer()
{
  emit willBeDeleted();
}
