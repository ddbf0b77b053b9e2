#include "vlmgpsconnection.h"

// Registered when the library is loaded, so that the bindings hand Python slots of
// stateChanged a copy of the information rather than a view of the connection's own record.
static const int sGpsInformationMetaTypeId = qRegisterMetaType<VlmGpsInformation>( "VlmGpsInformation" );

#include <QIODevice>

VlmGpsConnection::VlmGpsConnection( QIODevice *dev )
  : QObject( nullptr )
  , mSource( dev )
{
  clearLastGPSInformation();
  attachSource();
}

void VlmGpsConnection::attachSource()
{
  if ( !mSource )
    return;
  QObject::connect( mSource, &QIODevice::readyRead, this, &VlmGpsConnection::parseData );
  // The connection owns its device, but another owner may destroy it first (a Python
  // object, a parent): the connection then no longer refers to it.
  QObject::connect( mSource, &QObject::destroyed, this, [this]( QObject *device )
  {
    if ( device == mSource )
      mSource = nullptr;
  } );
}

VlmGpsConnection::~VlmGpsConnection()
{
  cleanupSource();
}

bool VlmGpsConnection::connect()
{
  if ( !mSource )
    return false;

  const bool connected = mSource->isOpen() || mSource->open( QIODevice::ReadWrite | QIODevice::Unbuffered );
  if ( connected )
    mStatus = Connected;
  return connected;
}

bool VlmGpsConnection::close()
{
  if ( !mSource )
    return false;
  mSource->close();
  mStatus = NotConnected;
  return true;
}

void VlmGpsConnection::cleanupSource()
{
  QIODevice *source = mSource;
  mSource = nullptr;
  if ( source )
  {
    QObject::disconnect( source, nullptr, this, nullptr );
    source->close();
    delete source;
  }
}

void VlmGpsConnection::setSource( QIODevice *source )
{
  cleanupSource();
  mSource = source;
  clearLastGPSInformation();
  mStatus = NotConnected;
  attachSource();
}

void VlmGpsConnection::clearLastGPSInformation()
{
  mLastGPSInformation = VlmGpsInformation();
}
