/*
 * Stores the parameters of a request in two maps: the common ones, keyed by enum, and the rest,
 * keyed by upper-cased text. Each key passes through add(), which tries the common names first,
 * then the loadParameter() hook of a subclass, and last the unmanaged map. Lookup and removal make
 * the same choice between the maps, so a common name never ends up among the unmanaged ones.
 */
#include "vlmserverparameters.h"

VlmServerParameters::VlmServerParameters()
{
  // Each common parameter has an entry from the start; clearing and removing reset only its value,
  // so type and default remain.
  for ( VlmServerParameter::Name name : { VlmServerParameter::SERVICE, VlmServerParameter::VERSION_SERVICE,
                                          VlmServerParameter::REQUEST, VlmServerParameter::MAP, VlmServerParameter::FILE_NAME } )
    mParameters.insert( name, VlmServerParameter( name ) );
}

VlmServerParameters::VlmServerParameters( const QUrlQuery &query )
  : VlmServerParameters()
{
  // During construction the virtual loadParameter() resolves to this class's own, not to a
  // subclass's override.
  load( query );
}

void VlmServerParameters::load( const QUrlQuery &query )
{
  clear();
  const auto items = query.queryItems( QUrl::FullyDecoded );
  // Items are added in query order, so the last duplicate wins: "MAP=a&map=b" leaves "b".
  for ( const auto &item : items )
    add( item.first, item.second );
}

void VlmServerParameters::clear()
{
  mUnmanagedParameters.clear();
  for ( auto it = mParameters.begin(); it != mParameters.end(); ++it )
    it->mValue = QVariant();
}

void VlmServerParameters::add( const QString &key, const QString &value )
{
  const QString upper = key.toUpper();
  const VlmServerParameter::Name name = VlmServerParameter::name( upper );
  if ( name != VlmServerParameter::UNKNOWN )
  {
    mParameters[name].mValue = value;
    return;
  }
  // A parameter taken by an override is not kept here, so value() and toMap() do not show it.
  if ( !loadParameter( upper, value ) )
    mUnmanagedParameters[upper] = value;
}

bool VlmServerParameters::loadParameter( const QString &, const QString & )
{
  // Takes nothing, which sends each parameter that is not common to the unmanaged map.
  return false;
}

void VlmServerParameters::remove( const QString &key )
{
  const QString upper = key.toUpper();
  const VlmServerParameter::Name name = VlmServerParameter::name( upper );
  if ( name != VlmServerParameter::UNKNOWN )
    remove( name );
  else
    mUnmanagedParameters.remove( upper );
}

void VlmServerParameters::remove( VlmServerParameter::Name name )
{
  if ( mParameters.contains( name ) )
    mParameters[name].mValue = QVariant();
}

QString VlmServerParameters::value( const QString &key ) const
{
  const QString upper = key.toUpper();
  const VlmServerParameter::Name name = VlmServerParameter::name( upper );
  if ( name != VlmServerParameter::UNKNOWN )
    return value( name );
  return mUnmanagedParameters.value( upper );
}

QString VlmServerParameters::value( VlmServerParameter::Name name ) const
{
  // Goes through the definition's toString(), so an unset or empty parameter yields its default.
  return mParameters.value( name ).toString();
}

QMap<QString, QString> VlmServerParameters::toMap() const
{
  QMap<QString, QString> map = mUnmanagedParameters;
  for ( auto it = mParameters.constBegin(); it != mParameters.constEnd(); ++it )
  {
    // Tests the value itself, not the default: a parameter given as empty is listed with an empty
    // text, one never given is left out.
    if ( it->mValue.isValid() )
      map.insert( VlmServerParameter::name( it.key() ), it->mValue.toString() );
  }
  return map;
}

QUrlQuery VlmServerParameters::urlQuery() const
{
  QUrlQuery query;
  const QMap<QString, QString> map = toMap();
  // '%' must be replaced first, or the percent signs of the other escapes would be escaped again.
  // "50%+" becomes "50%25%2B"; with '%' last it would be "50%2525%252B" or similar nonsense.
  for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
    query.addQueryItem( it.key(), QString( it.value() ).replace( '%', QLatin1String( "%25" ) ).replace( '+', QLatin1String( "%2B" ) ).replace( '&', QLatin1String( "%26" ) ).replace( '=', QLatin1String( "%3D" ) ) );
  return query;
}

QString VlmServerParameters::service() const { return value( VlmServerParameter::SERVICE ); }
QString VlmServerParameters::request() const { return value( VlmServerParameter::REQUEST ); }
QString VlmServerParameters::map() const { return value( VlmServerParameter::MAP ); }
QString VlmServerParameters::fileName() const { return value( VlmServerParameter::FILE_NAME ); }
QString VlmServerParameters::version() const { return value( VlmServerParameter::VERSION_SERVICE ); }
