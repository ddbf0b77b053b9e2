/*
 * Writes scale texts into a small XML document, one element per scale below a root element, and
 * reads the same layout back. Both directions return false with errorMessage set when the file
 * cannot be opened; reading also rejects unparsable XML and a different root tag.
 */
#include "vlmscaleutils.h"

#include <QDomDocument>
#include <QFile>
#include <QTextStream>

bool VlmScaleUtils::saveScaleList( const QString &fileName, const QStringList &scales, QString &errorMessage )
{
  QDomDocument doc;
  QDomElement root = doc.createElement( QStringLiteral( "velmScales" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.0" ) );
  doc.appendChild( root );
  for ( const QString &scale : scales )
  {
    QDomElement el = doc.createElement( QStringLiteral( "scale" ) );
    el.setAttribute( QStringLiteral( "value" ), scale );
    root.appendChild( el );
  }

  QFile file( fileName );
  if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
  {
    // The two-argument arg() fills both places in one pass, so a "%2" inside a file name stays
    // literal.
    errorMessage = QStringLiteral( "Cannot write file %1:\n%2." ).arg( fileName, file.errorString() );
    return false;
  }
  // Declared after the file, the stream is destroyed first and flushes its buffer while the file
  // is still open.
  QTextStream out( &file );
  doc.save( out, 4 );
  return true;
}

// Scales found are appended, so entries already in the list stay.
bool VlmScaleUtils::loadScaleList( const QString &fileName, QStringList &scales, QString &errorMessage )
{
  QFile file( fileName );
  if ( !file.open( QIODevice::ReadOnly ) )
  {
    errorMessage = QStringLiteral( "Cannot read file %1:\n%2." ).arg( fileName, file.errorString() );
    return false;
  }
  QDomDocument doc;
  QString errorStr;
  int errorLine = 0;
  int errorColumn = 0;
  if ( !doc.setContent( &file, true, &errorStr, &errorLine, &errorColumn ) )
  {
    errorMessage = QStringLiteral( "Parse error at line %1, column %2:\n%3" ).arg( errorLine ).arg( errorColumn ).arg( errorStr );
    return false;
  }
  const QDomElement root = doc.documentElement();
  if ( root.tagName() != QLatin1String( "velmScales" ) )
  {
    errorMessage = QStringLiteral( "The file is not a scales file." );
    return false;
  }
  for ( QDomElement el = root.firstChildElement( QStringLiteral( "scale" ) ); !el.isNull(); el = el.nextSiblingElement( QStringLiteral( "scale" ) ) )
    scales << el.attribute( QStringLiteral( "value" ) );
  return true;
}
