#ifndef VLMCREDENTIALSNONE_H
#define VLMCREDENTIALSNONE_H

#include "vlmcredentials.h"

#include <QObject>

//! Default implementation of credentials interface: this class doesn't prompt or return credentials.
class VELM_CORE_EXPORT VlmCredentialsNone : public QObject, public VlmCredentials
{
    Q_OBJECT

  public:
    VlmCredentialsNone();

  signals:
    void destroyed();

  protected:
    bool request( const QString &realm, QString &username, QString &password, const QString &message = QString() ) override;
    bool requestMasterPassword( QString &password, bool stored = false ) override;
};

#endif // VLMCREDENTIALSNONE_H
