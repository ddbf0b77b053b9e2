/*
 * Refuses both kinds of request at once and leaves the output arguments untouched, so get()
 * succeeds only with credentials cached by put().
 */
#include "vlmcredentialsnone.h"

VlmCredentialsNone::VlmCredentialsNone() = default;

bool VlmCredentialsNone::request( const QString &realm, QString &username, QString &password, const QString &message )
{
  Q_UNUSED( realm ) Q_UNUSED( username ) Q_UNUSED( password ) Q_UNUSED( message )
  return false;
}

bool VlmCredentialsNone::requestMasterPassword( QString &password, bool stored )
{
  Q_UNUSED( password ) Q_UNUSED( stored )
  return false;
}
