/*
 * Holds the SSL settings kept for one server and turns them into a single string and back.
 * configString() and loadConfigString() have to agree on the order of fields and on the
 * separators. The host:port and the certificate are not part of that string, so a caller has to
 * store and set them separately.
 */
#include "vlmauthconfigsslserver.h"

#include <QStringList>

static const QString SSL_CONFIG_SEP = QStringLiteral( "|||" );

VlmAuthConfigSslServer::VlmAuthConfigSslServer()
  : mSslProtocol( QSsl::SecureProtocols )
  , mQtVersion( 480 )
  , mSslPeerVerifyMode( QSslSocket::VerifyPeer )
  , mSslPeerVerifyDepth( 0 )
  , mVersion( 1 )
{}

const QList<QSslError> VlmAuthConfigSslServer::sslIgnoredErrors() const
{
  QList<QSslError> errors;
  for ( QSslError::SslError e : mSslIgnoredErrors )
    errors << QSslError( e, mSslCert );
  return errors;
}

const QString VlmAuthConfigSslServer::configString() const
{
  // With ignored errors 10 and 11, verify mode 2 and depth 0, the last two fields read
  // "10~~11|||2~~0". Without ignored errors the fourth field is empty but still present.
  QStringList configlist;
  configlist << QString::number( mVersion ) << QString::number( mQtVersion );
  configlist << QString::number( static_cast<int>( mSslProtocol ) );
  QStringList errs;
  for ( QSslError::SslError e : mSslIgnoredErrors )
    errs << QString::number( static_cast<int>( e ) );
  configlist << errs.join( QStringLiteral( "~~" ) );
  configlist << QStringLiteral( "%1~~%2" ).arg( static_cast<int>( mSslPeerVerifyMode ) ).arg( mSslPeerVerifyDepth );
  return configlist.join( SSL_CONFIG_SEP );
}

void VlmAuthConfigSslServer::loadConfigString( const QString &config )
{
  if ( config.isEmpty() )
    return;
  const QStringList configlist = config.split( SSL_CONFIG_SEP );
  // A string with fewer than five fields leaves the object unchanged.
  if ( configlist.size() < 5 )
    return;
  mVersion = configlist.at( 0 ).toInt();
  mQtVersion = configlist.at( 1 ).toInt();
  mSslProtocol = static_cast<QSsl::SslProtocol>( configlist.at( 2 ).toInt() );
  mSslIgnoredErrors.clear();
  // Without SkipEmptyParts an empty list would yield one empty entry, which toInt() would turn
  // into error 0.
  const QStringList errs = configlist.at( 3 ).split( QStringLiteral( "~~" ), Qt::SkipEmptyParts );
  for ( const QString &e : errs )
    mSslIgnoredErrors << static_cast<QSslError::SslError>( e.toInt() );
  const QStringList peer = configlist.at( 4 ).split( QStringLiteral( "~~" ) );
  if ( peer.size() == 2 )
  {
    mSslPeerVerifyMode = static_cast<QSslSocket::PeerVerifyMode>( peer.at( 0 ).toInt() );
    mSslPeerVerifyDepth = peer.at( 1 ).toInt();
  }
}

bool VlmAuthConfigSslServer::isNull() const
{
  return mSslCert.isNull() || mSslHostPort.isEmpty();
}
