/*
 * Keeps a private copy of a text document, draws it into the annotation's area and stores it as
 * HTML in XML. The HTML sits in an attribute of the outer element, while the properties shared by
 * annotations go through the base class helpers into the same element.
 */
#include "vlmtextannotation.h"

#include "vlmrendercontext.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPainter>

VlmTextAnnotation::VlmTextAnnotation( QObject *parent )
  : VlmAnnotation( parent )
  , mDocument( new QTextDocument( QString(), this ) )
{
  // the document is a child of the annotation: it moves with it to another thread
}

VlmTextAnnotation *VlmTextAnnotation::clone() const
{
  // The unique_ptr frees the half-built copy if a step throws; after release() the caller owns it.
  std::unique_ptr<VlmTextAnnotation> c( new VlmTextAnnotation() );
  c->setDocument( mDocument.get() );
  copyCommonProperties( c.get() );
  return c.release();
}

void VlmTextAnnotation::setDocument( const QTextDocument *doc )
{
  // The clone is made before reset() deletes the old document, so passing the annotation's own
  // document() works.
  if ( doc )
    mDocument.reset( doc->clone( this ) );
  else
    mDocument.reset( new QTextDocument( QString(), this ) );
  emit appearanceChanged();
}

void VlmTextAnnotation::renderAnnotation( VlmRenderContext &context, QSizeF size ) const
{
  drawDocument( mDocument.get(), context, size );
}

void VlmTextAnnotation::writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  if ( elem.isNull() )
    return;
  QDomElement annotationElem = doc.createElement( QStringLiteral( "TextAnnotationItem" ) );
  if ( mDocument )
    annotationElem.setAttribute( QStringLiteral( "document" ), mDocument->toHtml() );
  _writeXml( annotationElem, doc, context );
  elem.appendChild( annotationElem );
}

void VlmTextAnnotation::readXml( const QDomElement &itemElem, const VlmReadWriteContext &context )
{
  // Starts from a new document, so nothing of the old text remains; a missing attribute leaves it
  // empty.
  mDocument.reset( new QTextDocument( this ) );
  mDocument->setHtml( itemElem.attribute( QStringLiteral( "document" ) ) );
  const QDomElement annotationElem = itemElem.firstChildElement( QStringLiteral( "AnnotationItem" ) );
  if ( !annotationElem.isNull() )
    _readXml( annotationElem, context );
}
