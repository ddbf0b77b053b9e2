/*
 * Parses, prints and orders version numbers. The comparison operators all go through compare(), so
 * they agree with each other.
 */
#include "vlmprojectversion.h"

#include <QStringList>

VlmProjectVersion::VlmProjectVersion( int major, int minor, int sub, const QString &name )
  : mMajor( major )
  , mMinor( minor )
  , mSub( sub )
  , mName( name )
{
}

VlmProjectVersion::VlmProjectVersion( const QString &string )
{
  const QString trimmed = string.trimmed();
  // The first dash splits the text: "0.1.0-Aare" gives the numbers "0.1.0" and the name "Aare",
  // and later dashes stay in the name.
  const int dash = trimmed.indexOf( QLatin1Char( '-' ) );
  const QString numbers = dash < 0 ? trimmed : trimmed.left( dash );
  if ( dash >= 0 )
    mName = trimmed.mid( dash + 1 );

  const QStringList parts = numbers.split( QLatin1Char( '.' ) );
  int *fields[] = { &mMajor, &mMinor, &mSub };
  for ( int i = 0; i < 3 && i < parts.size(); ++i )
  {
    bool ok = false;
    const int value = parts.at( i ).trimmed().toInt( &ok );
    *fields[i] = ok && value >= 0 ? value : 0;
  }
}

// The name is not looked at, so a version with a name but three zeros is still null.
bool VlmProjectVersion::isNull() const
{
  return mMajor == 0 && mMinor == 0 && mSub == 0;
}

QString VlmProjectVersion::text() const
{
  const QString numbers = QStringLiteral( "%1.%2.%3" ).arg( mMajor ).arg( mMinor ).arg( mSub );
  return mName.isEmpty() ? numbers : numbers + QLatin1Char( '-' ) + mName;
}

// The first differing number decides, compared as integers: 3.10.0 is greater than 3.9.5.
int VlmProjectVersion::compare( const VlmProjectVersion &other ) const
{
  if ( mMajor != other.mMajor )
    return mMajor < other.mMajor ? -1 : 1;
  if ( mMinor != other.mMinor )
    return mMinor < other.mMinor ? -1 : 1;
  if ( mSub != other.mSub )
    return mSub < other.mSub ? -1 : 1;
  return 0;
}

bool VlmProjectVersion::operator==( const VlmProjectVersion &other ) const { return compare( other ) == 0; }
bool VlmProjectVersion::operator!=( const VlmProjectVersion &other ) const { return compare( other ) != 0; }
bool VlmProjectVersion::operator>=( const VlmProjectVersion &other ) const { return compare( other ) >= 0; }
bool VlmProjectVersion::operator>( const VlmProjectVersion &other ) const { return compare( other ) > 0; }
