#ifndef VLMMETADATAXML_H
#define VLMMETADATAXML_H

// Small helpers shared by the metadata classes to read and write their XML elements.
// Not part of the library's interface.

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QObject>
#include <QString>
#include <QXmlStreamReader>

namespace VlmMetadataXml
{
  //! The direct child elements of \a parent named \a tag, in document order.
  inline QList<QDomElement> childElements( const QDomElement &parent, const QString &tag )
  {
    QList<QDomElement> result;
    for ( QDomElement e = parent.firstChildElement( tag ); !e.isNull(); e = e.nextSiblingElement( tag ) )
      result << e;
    return result;
  }

  //! The text of the first direct child element of \a parent named \a tag, empty when there is none.
  inline QString childText( const QDomElement &parent, const QString &tag )
  {
    return parent.firstChildElement( tag ).text();
  }

  //! Appends an element named \a tag holding \a text to \a parent.
  inline QDomElement appendText( QDomElement &parent, QDomDocument &document, const QString &tag, const QString &text )
  {
    QDomElement e = document.createElement( tag );
    // a text of white space alone would be dropped by the parser: it is kept as CDATA
    if ( !text.isEmpty() && text.trimmed().isEmpty() )
      e.appendChild( document.createCDATASection( text ) );
    else if ( !text.isEmpty() )
      e.appendChild( document.createTextNode( text ) );
    parent.appendChild( e );
    return e;
  }

  //! The deepest element nesting that metadata documents are read with.
  constexpr int MAX_ELEMENT_DEPTH = 256;

  /**
   * Parses \a content into \a document. The content is first checked with a streaming reader,
   * so that a document nested deeper than MAX_ELEMENT_DEPTH (which would exhaust the stack of
   * the DOM parser) or one that is not well formed is refused with a message in \a error
   * before a DOM is built. Returns true on success.
   */
  inline bool parseDocument( const QByteArray &content, QDomDocument &document, QString &error )
  {
    QXmlStreamReader reader( content );
    int depth = 0;
    while ( !reader.atEnd() )
    {
      const QXmlStreamReader::TokenType token = reader.readNext();
      if ( token == QXmlStreamReader::StartElement && ++depth > MAX_ELEMENT_DEPTH )
      {
        error = QObject::tr( "elements are nested deeper than %1 levels (line %2, column %3)" )
                .arg( MAX_ELEMENT_DEPTH ).arg( reader.lineNumber() ).arg( reader.columnNumber() );
        return false;
      }
      if ( token == QXmlStreamReader::EndElement )
        --depth;
    }
    if ( reader.hasError() )
    {
      error = QObject::tr( "%1 (line %2, column %3)" ).arg( reader.errorString(), QString::number( reader.lineNumber() ), QString::number( reader.columnNumber() ) );
      return false;
    }

    QString message;
    int line = 0;
    int column = 0;
    QDomDocument parsed;
    if ( !parsed.setContent( content, &message, &line, &column ) )
    {
      error = QObject::tr( "%1 (line %2, column %3)" ).arg( message, QString::number( line ), QString::number( column ) );
      return false;
    }
    document = parsed;
    return true;
  }
}

#endif // VLMMETADATAXML_H
