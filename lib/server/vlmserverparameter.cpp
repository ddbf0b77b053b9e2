/*
 * Ties a fixed set of request parameter names to their texts and adds the name to the error of a
 * failed conversion. The enum-to-text switch is the single table: the reverse lookup goes through
 * it, so the two directions cannot disagree.
 */
#include "vlmserverparameter.h"
#include "vlmserverexception.h"

VlmServerParameter::VlmServerParameter( VlmServerParameter::Name name, QVariant::Type type, const QVariant &defaultValue )
  : VlmServerParameterDefinition( type, defaultValue )
  , mName( name )
{
}

void VlmServerParameter::raiseError() const
{
  // The three-argument arg() fills all places in one pass, so a "%3" inside the client's value
  // stays as it is.
  VlmServerParameterDefinition::raiseError( QStringLiteral( "%1 ('%2') cannot be converted into %3" )
      .arg( name( mName ), toString(), typeName() ) );
}

QString VlmServerParameter::name( VlmServerParameter::Name name )
{
  switch ( name )
  {
    case SERVICE:
      return QStringLiteral( "SERVICE" );
    case VERSION_SERVICE:
      return QStringLiteral( "VERSION" );
    case REQUEST:
      return QStringLiteral( "REQUEST" );
    case MAP:
      return QStringLiteral( "MAP" );
    case FILE_NAME:
      return QStringLiteral( "FILE_NAME" );
    case UNKNOWN:
      break;
  }
  return QString( "" );
}

VlmServerParameter::Name VlmServerParameter::name( const QString &name )
{
  const QString n = name.trimmed().toUpper();
  // A new name must be added to this list as well as to the switch, or its text gives UNKNOWN.
  for ( Name candidate : { SERVICE, VERSION_SERVICE, REQUEST, MAP, FILE_NAME } )
  {
    if ( n == VlmServerParameter::name( candidate ) )
      return candidate;
  }
  return UNKNOWN;
}
