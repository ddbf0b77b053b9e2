/*
 * Holds one authentication configuration and turns its key/value map into a single string and
 * back. configString() and loadConfigString() are a pair and must agree on the separators, or
 * strings stored earlier no longer load. Lists live in the same map as joined strings, so
 * setConfigList() and configList() form a second pair around a third separator.
 */
#include "vlmauthmethodconfig.h"

#include <QUrl>
#include <QUrlQuery>

// Separators of the stored configuration string: records and key/value pairs are split by
// characters that cannot appear in typed text; list values join their items with a third.
static const QChar CONFIG_SEP( 0x1E );
static const QChar CONFIG_KV_SEP( 0x1F );
static const QChar CONFIG_LIST_SEP( 0x1D );

VlmAuthMethodConfig::VlmAuthMethodConfig( const QString &method, int version )
  : mMethod( method )
  , mVersion( version )
{}

bool VlmAuthMethodConfig::operator==( const VlmAuthMethodConfig &other ) const
{
  return other.mId == mId && other.mName == mName && other.mUri == mUri && other.mMethod == mMethod
         && other.mVersion == mVersion && other.mConfigMap == mConfigMap;
}

bool VlmAuthMethodConfig::operator!=( const VlmAuthMethodConfig &other ) const
{
  return !( *this == other );
}

bool VlmAuthMethodConfig::isValid( bool validateid ) const
{
  const bool idvalid = validateid ? !mId.isEmpty() : true;
  return idvalid && !mName.isEmpty() && !mMethod.isEmpty();
}

const QString VlmAuthMethodConfig::configString() const
{
  QStringList parts;
  for ( auto it = mConfigMap.constBegin(); it != mConfigMap.constEnd(); ++it )
    parts << it.key() + CONFIG_KV_SEP + it.value();
  return parts.join( CONFIG_SEP );
}

// Replaces the whole map instead of merging into it, so an empty string leaves no entries.
void VlmAuthMethodConfig::loadConfigString( const QString &configstr )
{
  clearConfigMap();
  if ( configstr.isEmpty() )
    return;
  const QStringList parts = configstr.split( CONFIG_SEP );
  for ( const QString &part : parts )
  {
    // Only the first key/value separator splits a record, so a value may contain more of them. A
    // record without one is skipped, and of two records with the same key the later one wins.
    const int sep = part.indexOf( CONFIG_KV_SEP );
    if ( sep < 0 )
      continue;
    mConfigMap.insert( part.left( sep ), part.mid( sep + 1 ) );
  }
}

void VlmAuthMethodConfig::setConfig( const QString &key, const QString &value )
{
  mConfigMap.insert( key, value );
}

void VlmAuthMethodConfig::setConfigList( const QString &key, const QStringList &value )
{
  setConfig( key, value.join( CONFIG_LIST_SEP ) );
}

int VlmAuthMethodConfig::removeConfig( const QString &key )
{
  return mConfigMap.remove( key );
}

QString VlmAuthMethodConfig::config( const QString &key, const QString &defaultvalue ) const
{
  return mConfigMap.value( key, defaultvalue );
}

QStringList VlmAuthMethodConfig::configList( const QString &key ) const
{
  // A missing key gives an empty list, while a key stored with an empty value gives a list of one
  // empty string, because split() keeps empty parts.
  if ( !mConfigMap.contains( key ) )
    return QStringList();
  return config( key ).split( CONFIG_LIST_SEP );
}

bool VlmAuthMethodConfig::hasConfig( const QString &key ) const
{
  return mConfigMap.contains( key );
}

// For port 8443 and path "/wms" the resource ends in ":8443", or in ":8443/wms" with \a withpath.
// An empty or invalid URL returns false and sets \a resource to an empty string.
bool VlmAuthMethodConfig::uriToResource( const QString &accessurl, QString *resource, bool withpath )
{
  QString res;
  if ( !accessurl.isEmpty() )
  {
    QUrl url( accessurl );
    if ( url.isValid() )
    {
      res = QStringLiteral( "%1://%2:%3%4" ).arg( url.scheme(), url.host() ).arg( url.port() ).arg( withpath ? url.path() : QString() );
    }
  }
  if ( resource )
    *resource = res;
  return !res.isEmpty();
}
