#include "vlmgpsconnection.h"

#include <QIODevice>

VlmGpsConnection::VlmGpsConnection( QIODevice *dev )
  : QObject( nullptr )
  , mSource( dev )
{
  clearLastGPSInformation();
  if ( mSource )
    QObject::connect( mSource, &QIODevice::readyRead, this, &VlmGpsConnection::parseData );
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
  if ( mSource )
  {
    QObject::disconnect( mSource, nullptr, this, nullptr );
    mSource->close();
  }
  delete mSource;
  mSource = nullptr;
}

void VlmGpsConnection::setSource( QIODevice *source )
{
  cleanupSource();
  mSource = source;
  clearLastGPSInformation();
  mStatus = NotConnected;
  if ( mSource )
    QObject::connect( mSource, &QIODevice::readyRead, this, &VlmGpsConnection::parseData );
}

void VlmGpsConnection::clearLastGPSInformation()
{
  mLastGPSInformation = VlmGpsInformation();
}
