/*
 * Opens a TCP socket to a gpsd daemon and, once the socket reports that it is connected, sends a
 * watch command that asks for NMEA sentences. Parsing the replies is left to the base class.
 */
#include "vlmgpsdconnection.h"
#include "vlmlogger.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>

VlmGpsdConnection::VlmGpsdConnection( const QString &host, qint16 port, const QString &device )
  : VlmNmeaConnection( new QTcpSocket() )
  , mDevice( device )
{
  QTcpSocket *socket = qobject_cast<QTcpSocket *>( mSource );
  QObject::connect( socket, &QAbstractSocket::connected, this, &VlmGpsdConnection::connected );
  QObject::connect( socket, &QAbstractSocket::errorOccurred, this, [this]( QAbstractSocket::SocketError e ) { error( static_cast<int>( e ) ); } );
  // The handlers are attached first, so that no outcome of this asynchronous attempt is missed.
  socket->connectToHost( host, static_cast<quint16>( port ) );
}

void VlmGpsdConnection::connected()
{
  // Asks gpsd for NMEA sentences; the command is built as JSON so that the device name
  // cannot change its meaning.
  QJsonObject watch;
  watch.insert( QStringLiteral( "enable" ), true );
  watch.insert( QStringLiteral( "nmea" ), true );
  if ( !mDevice.isEmpty() )
    watch.insert( QStringLiteral( "device" ), mDevice );
  // Without a device this gives ?WATCH={"enable":true,"nmea":true}; and a newline.
  const QByteArray command = "?WATCH=" + QJsonDocument( watch ).toJson( QJsonDocument::Compact ) + ";\n";
  if ( mSource )
    mSource->write( command );
  mStatus = Connected;
}

void VlmGpsdConnection::error( int socketError )
{
  VlmLogger::debug( QStringLiteral( "gpsd socket error %1" ).arg( socketError ), 2, nullptr );
}
