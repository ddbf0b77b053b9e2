/*
 * Tests candidate ports one at a time until one delivers GPS data. advance() drops the current
 * candidate, opens the next and starts a timer whose timeout calls advance() again; a state change
 * with status GPSDataReceived stops the cycle and hands the connection out. mPortIndex and
 * mBaudIndex keep the place in the search between calls. The constructor starts nothing, so the
 * caller connects to the signals and then calls advance() once.
 */
#include "vlmgpsdetector.h"
#include "vlmgpsdconnection.h"
#include "vlmnmeaconnection.h"

#include <QRegularExpression>
#include <QSerialPort>
#include <QSerialPortInfo>
#include <QTimer>

namespace
{
  // "host:port" or "host:port:device", port being a number.
  bool parseGpsdName( const QString &name, QString &host, qint16 &port, QString &device )
  {
    // The host may hold neither ":" nor "/", so "/dev/ttyUSB0" does not match, while
    // "localhost:2947:" does, with an empty device.
    static const QRegularExpression rx( QStringLiteral( "^([^:/]+):(\\d{1,5})(?::(.*))?$" ) );
    const QRegularExpressionMatch m = rx.match( name );
    if ( !m.hasMatch() )
      return false;
    const int p = m.captured( 2 ).toInt();
    // The port travels as a qint16, so the accepted range ends at 32767.
    if ( p <= 0 || p > 32767 )
      return false;
    host = m.captured( 1 );
    port = static_cast<qint16>( p );
    device = m.captured( 3 );
    return true;
  }
}

QList<QPair<QString, QString>> VlmGpsDetector::availablePorts()
{
  QList<QPair<QString, QString>> devs;
  devs << QPair<QString, QString>( QStringLiteral( "localhost:2947:" ), tr( "local gpsd" ) );
  const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
  for ( const QSerialPortInfo &p : ports )
    devs << QPair<QString, QString>( p.systemLocation(), p.description().isEmpty() ? p.portName() : p.description() );
  return devs;
}

VlmGpsDetector::VlmGpsDetector( const QString &portName )
{
  mBaudList << 4800 << 9600 << 38400 << 57600 << 115200;
  if ( portName.isEmpty() )
    mPortList = availablePorts();
  else
    mPortList << QPair<QString, QString>( portName, portName );

  mTimeoutTimer = new QTimer( this );
  mTimeoutTimer->setSingleShot( true );
  connect( mTimeoutTimer, &QTimer::timeout, this, &VlmGpsDetector::advance );
}

VlmGpsDetector::~VlmGpsDetector()
{
  delete mConn.data();
}

void VlmGpsDetector::advance()
{
  if ( mConn )
  {
    VlmGpsConnection *old = mConn.data();
    // The loop below runs only while mConn is empty. Cutting the signals keeps the old connection
    // from reporting back before its deferred deletion.
    mConn.clear();
    old->disconnect( this );
    old->deleteLater();
  }

  while ( !mConn )
  {
    if ( mPortIndex >= mPortList.size() )
    {
      mTimeoutTimer->stop();
      emit detectionFailed();
      return;
    }

    const QString name = mPortList.at( mPortIndex ).first;
    QString host;
    qint16 port = 0;
    QString device;
    if ( parseGpsdName( name, host, port, device ) )
    {
      mConn = new VlmGpsdConnection( host, port, device );
      ++mPortIndex;
      mBaudIndex = -1;
    }
    else
    {
      // The index starts at -1, so the first visit to a serial port uses 4800 and the sixth finds
      // the five speeds used up and moves to the next port.
      ++mBaudIndex;
      if ( mBaudIndex >= mBaudList.size() )
      {
        mBaudIndex = -1;
        ++mPortIndex;
        continue;
      }
      QSerialPort *serial = new QSerialPort();
      serial->setPortName( name );
      serial->setBaudRate( mBaudList.at( mBaudIndex ) );
      serial->setFlowControl( QSerialPort::NoFlowControl );
      serial->setParity( QSerialPort::NoParity );
      serial->setDataBits( QSerialPort::Data8 );
      serial->setStopBits( QSerialPort::OneStop );
      if ( serial->open( QIODevice::ReadOnly ) )
        mConn = new VlmNmeaConnection( serial );
      else
      {
        delete serial;
        // A port that cannot be opened is not retried at other speeds.
        mBaudIndex = -1;
        ++mPortIndex;
        continue;
      }
    }

    // A failure leaves mConn empty, so the loop goes on with the next speed or port.
    if ( !mConn->connect() )
    {
      delete mConn.data();
      mConn.clear();
    }
  }

  connect( mConn.data(), &VlmGpsConnection::stateChanged, this,
           static_cast<void ( VlmGpsDetector::* )( const VlmGpsInformation & )>( &VlmGpsDetector::detected ) );
  connect( mConn.data(), &QObject::destroyed, this, &VlmGpsDetector::connDestroyed );

  // Each candidate gets a few seconds to deliver GPS data.
  mTimeoutTimer->start( 2000 );
}

void VlmGpsDetector::detected( const VlmGpsInformation & )
{
  if ( !mConn )
    return;

  VlmGpsConnection *conn = qobject_cast<VlmGpsConnection *>( sender() );
  // An earlier state, such as Connected, is ignored and leaves the timer running.
  if ( !conn || conn != mConn.data() || conn->status() != VlmGpsConnection::GPSDataReceived )
    return;

  // The connection now belongs to the receiver of the signal.
  mTimeoutTimer->stop();
  // Done before the handover, so that later changes of the connection no longer reach the
  // detector.
  conn->disconnect( this );
  mConn.clear();
  emit detected( conn );
}

void VlmGpsDetector::connDestroyed( QObject *obj )
{
  if ( obj && obj == mConn.data() )
    mConn.clear();
}
