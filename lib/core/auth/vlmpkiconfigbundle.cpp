/*
 * Ties a certificate and key to an authentication configuration; isValid() checks that each is
 * present, without comparing the key with the certificate.
 */
#include "vlmpkiconfigbundle.h"

VlmPkiConfigBundle::VlmPkiConfigBundle( const VlmAuthMethodConfig &config, const QSslCertificate &cert, const QSslKey &certkey,
                                        const QList<QSslCertificate> &cachain )
  : mConfig( config )
  , mCert( cert )
  , mCertKey( certkey )
  , mCaChain( cachain )
{}

bool VlmPkiConfigBundle::isValid()
{
  return !mCert.isNull() && !mCertKey.isNull() && mConfig.isValid( true );
}
