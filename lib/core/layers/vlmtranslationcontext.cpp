/*
 * Collects pairs of context and source text in memory and turns them into a Qt Linguist TS
 * document. registerTranslation() fills the list and writeTsFile() groups it by context, builds
 * the whole XML tree and only then opens the target, so a file name must be set before writing.
 * Writing does not empty the list, so the same texts can be written again for another locale.
 * Callers get no return value; a failure shows in the message log alone.
 */
#include "vlmtranslationcontext.h"
#include "vlmreplaceabletarget.h"
#include "vlmmessagelog.h"
#include "vlmproject.h"

#include <QDomDocument>
#include <QMap>
#include <QSaveFile>
#include <QStringList>
#include <QTextStream>

VlmProject *VlmTranslationContext::project() const
{
  return mProject.data();
}

void VlmTranslationContext::setProject( VlmProject *project )
{
  mProject = project;
}

void VlmTranslationContext::registerTranslation( const QString &context, const QString &source )
{
  // A linear search keeps the list in registration order, which writeTsFile() relies on. Both
  // parts must match: one text in two contexts gives two entries.
  for ( const TranslatableObject &object : qAsConst( mTranslatableObjects ) )
  {
    if ( object.context == context && object.source == source )
      return;
  }
  mTranslatableObjects.append( TranslatableObject { context, source } );
}

void VlmTranslationContext::writeTsFile( const QString &locale )
{
  if ( mFileName.isEmpty() )
  {
    VlmMessageLog::logMessage( QStringLiteral( "No file name is set for the translation file" ), QStringLiteral( "Translation" ), Velm::Warning );
    return;
  }

  QDomDocument doc( QStringLiteral( "TS" ) );
  QDomElement ts = doc.createElement( QStringLiteral( "TS" ) );
  ts.setAttribute( QStringLiteral( "version" ), QStringLiteral( "2.1" ) );
  ts.setAttribute( QStringLiteral( "language" ), locale );
  doc.appendChild( ts );

  // contexts in the order of their first text, texts in registration order
  QStringList contexts;
  QMap<QString, QStringList> sources;
  for ( const TranslatableObject &object : qAsConst( mTranslatableObjects ) )
  {
    // This test has to come before the append below, because operator[] creates the missing key.
    // Registering (A, x), (B, y), (A, z) gives the contexts A, B and the texts A: x, z and B: y.
    // The separate list is needed because a QMap iterates in key order.
    if ( !sources.contains( object.context ) )
      contexts << object.context;
    sources[object.context] << object.source;
  }

  for ( const QString &context : qAsConst( contexts ) )
  {
    QDomElement contextElement = doc.createElement( QStringLiteral( "context" ) );
    QDomElement name = doc.createElement( QStringLiteral( "name" ) );
    name.appendChild( doc.createTextNode( context ) );
    contextElement.appendChild( name );
    const QStringList texts = sources.value( context );
    for ( const QString &text : texts )
    {
      QDomElement message = doc.createElement( QStringLiteral( "message" ) );
      QDomElement source = doc.createElement( QStringLiteral( "source" ) );
      source.appendChild( doc.createTextNode( text ) );
      message.appendChild( source );
      QDomElement translation = doc.createElement( QStringLiteral( "translation" ) );
      translation.setAttribute( QStringLiteral( "type" ), QStringLiteral( "unfinished" ) );
      message.appendChild( translation );
      contextElement.appendChild( message );
    }
    ts.appendChild( contextElement );
  }

  QString notReplaced;
  if ( !vlmTargetMayBeReplaced( mFileName, &notReplaced ) )
  {
    VlmMessageLog::logMessage( QStringLiteral( "Cannot write the translation file: %1" ).arg( notReplaced ), QStringLiteral( "Translation" ), Velm::Critical );
    return;
  }
  QSaveFile file( mFileName );
  if ( !file.open( QIODevice::WriteOnly | QIODevice::Text ) )
  {
    VlmMessageLog::logMessage( QStringLiteral( "Cannot write the translation file %1: %2" ).arg( mFileName, file.errorString() ), QStringLiteral( "Translation" ), Velm::Critical );
    return;
  }
  // The document has no XML declaration of its own, so it is put in front here. toByteArray()
  // returns UTF-8, which the declared encoding must match.
  QByteArray content = QByteArrayLiteral( "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" );
  content += doc.toByteArray( 2 );
  file.write( content );
  // QSaveFile writes to a temporary file and replaces the target here. commit() also fails after
  // an earlier write error, which is why the result of write() is not tested; the existing file
  // then stays as it was.
  if ( !file.commit() )
    VlmMessageLog::logMessage( QStringLiteral( "Cannot write the translation file %1: %2" ).arg( mFileName, file.errorString() ), QStringLiteral( "Translation" ), Velm::Critical );
}
