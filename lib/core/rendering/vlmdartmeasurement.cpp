/*
 * Formats one measurement as a tagged line of text and prints it to standard output.
 */
#include "vlmdartmeasurement.h"

#include <cstdio>

VlmDartMeasurement::VlmDartMeasurement( const QString &name, Type type, const QString &value )
  : mName( name )
  , mType( type )
  , mValue( value )
{
}

const QString VlmDartMeasurement::toString() const
{
  // The three values go into one arg() call, so a "%1" inside the name is not replaced again.
  return QStringLiteral( "<DartMeasurement name=\"%1\" type=\"%2\">%3</DartMeasurement>" )
         .arg( mName, typeToString( mType ), mValue );
}

void VlmDartMeasurement::send() const
{
  const QByteArray text = toString().toUtf8();
  std::fprintf( stdout, "%s\n", text.constData() );
  // Flushed so the line leaves the buffer even if the program then crashes.
  std::fflush( stdout );
}

const QString VlmDartMeasurement::typeToString( Type type )
{
  switch ( type )
  {
    case Text:
      return QStringLiteral( "text/text" );
    case ImagePng:
      return QStringLiteral( "image/png" );
    case Integer:
      return QStringLiteral( "numeric/integer" );
  }
  return QString();
}
