#ifndef VLMCREDENTIALS_H
#define VLMCREDENTIALS_H

#include "velm_core.h"

#include <QMap>
#include <QMutex>
#include <QPair>
#include <atomic>
#include <QString>

/**
 * A GUI-independent way to ask the user for credentials. The desktop application uses a
 * dialog class of its own; the registered object is used by the library whenever it needs
 * a user name and password or the master password. Subclasses learn of their deletion
 * through a destroyed() signal.
 */
class VELM_CORE_EXPORT VlmCredentials
{
  public:
    virtual ~VlmCredentials() = default;

    //! Gets credentials for \a realm: from the cache of put() answers, else by request().
    bool get( const QString &realm, QString &username, QString &password, const QString &message = QString() );
    //! Keeps credentials for \a realm for later get() calls.
    void put( const QString &realm, const QString &username, const QString &password );
    bool getMasterPassword( QString &password, bool stored = false );

    //! The registered instance, null when none is registered.
    static VlmCredentials *instance();
    //! Registers \a instance (null clears the registration).
    void setInstance( VlmCredentials *instance );

    //! Locks the instance against use from several threads.
    void lock();
    //! Unlocks the instance after lock(); does nothing when it is not locked.
    void unlock();
    QMutex *mutex() { return &mMutex; }

  protected:
    VlmCredentials()
      : mMutex( QMutex::NonRecursive )
    {}

    virtual bool request( const QString &realm, QString &username, QString &password, const QString &message = QString() ) = 0;
    virtual bool requestMasterPassword( QString &password, bool stored = false ) = 0;

  private:
    QMap<QString, QPair<QString, QString>> mCredentialCache;
    QMutex mMutex;
    std::atomic<bool> mLocked { false };
    QMutex mCacheMutex;
};

#endif // VLMCREDENTIALS_H
