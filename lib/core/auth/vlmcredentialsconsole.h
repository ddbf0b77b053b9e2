#ifndef VLMCREDENTIALSCONSOLE_H
#define VLMCREDENTIALSCONSOLE_H

#include "vlmcredentials.h"

#include <QObject>

/**
 * Implementation of credentials interface for the console: it writes its questions to
 * standard output and reads the answers from standard input (no echo of passwords on a
 * terminal), so it is no choice for applications without a console.
 */
class VELM_CORE_EXPORT VlmCredentialsConsole : public QObject, public VlmCredentials
{
    Q_OBJECT

  public:
    VlmCredentialsConsole();

  signals:
    void destroyed();

  protected:
    bool request( const QString &realm, QString &username, QString &password, const QString &message = QString() ) override;
    bool requestMasterPassword( QString &password, bool stored = false ) override;
};

#endif // VLMCREDENTIALSCONSOLE_H
