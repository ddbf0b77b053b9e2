/*
 * Hands out credentials from a cache filled by put(), or asks the subclass through request(). The
 * registered instance is a plain atomic pointer: registering neither takes ownership nor deletes
 * the previous object.
 */
#include "vlmcredentials.h"

#include <QMutexLocker>
#include <atomic>

static std::atomic<VlmCredentials *> sInstance { nullptr };

VlmCredentials *VlmCredentials::instance()
{
  return sInstance.load();
}

void VlmCredentials::setInstance( VlmCredentials *instance )
{
  sInstance.store( instance );
}

bool VlmCredentials::get( const QString &realm, QString &username, QString &password, const QString &message )
{
  {
    QMutexLocker locker( &mCacheMutex );
    if ( mCredentialCache.contains( realm ) )
    {
      // take() makes a cached answer good for one get(), so the next call for the realm asks again
      // unless put() is called in between.
      const QPair<QString, QString> credentials = mCredentialCache.take( realm );
      username = credentials.first;
      password = credentials.second;
      return true;
    }
  }
  // The cache mutex is already released here, so a slow prompt does not block put() in other
  // threads.
  return request( realm, username, password, message );
}

void VlmCredentials::put( const QString &realm, const QString &username, const QString &password )
{
  QMutexLocker locker( &mCacheMutex );
  mCredentialCache.insert( realm, QPair<QString, QString>( username, password ) );
}

bool VlmCredentials::getMasterPassword( QString &password, bool stored )
{
  return requestMasterPassword( password, stored );
}

void VlmCredentials::lock()
{
  // The mutex is not recursive: a second lock() on the same thread would wait forever.
  mMutex.lock();
  mLocked = true;
}

void VlmCredentials::unlock()
{
  // Unlocking a mutex that is not locked is undefined: only a lock() is undone.
  if ( mLocked.exchange( false ) )
    mMutex.unlock();
}
