#include "vlmsvgannotation.h"

#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFileInfo>
#include <QPainter>

VlmSvgAnnotation::VlmSvgAnnotation( QObject *parent )
  : VlmAnnotation( parent )
{
  // the renderer is a child of the annotation: it moves with it to another thread (it goes
  // with the annotation's members, before the annotation's own children are deleted)
  mSvgRenderer.setParent( this );
}

VlmSvgAnnotation *VlmSvgAnnotation::clone() const
{
  std::unique_ptr<VlmSvgAnnotation> c( new VlmSvgAnnotation() );
  c->setFilePath( mFilePath );
  copyCommonProperties( c.get() );
  return c.release();
}

void VlmSvgAnnotation::setFilePath( const QString &file )
{
  mFilePath = file;
  // a missing or broken file leaves the renderer empty: nothing is drawn
  if ( file.isEmpty() || !QFileInfo( file ).isFile() || !mSvgRenderer.load( file ) )
    mSvgRenderer.load( QByteArray() );
  emit appearanceChanged();
}

void VlmSvgAnnotation::writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  if ( elem.isNull() )
    return;
  QDomElement svgAnnotationElem = doc.createElement( QStringLiteral( "SVGAnnotationItem" ) );
  svgAnnotationElem.setAttribute( QStringLiteral( "file" ), context.pathResolver().writePath( mFilePath ) );
  _writeXml( svgAnnotationElem, doc, context );
  elem.appendChild( svgAnnotationElem );
}

void VlmSvgAnnotation::readXml( const QDomElement &itemElem, const VlmReadWriteContext &context )
{
  setFilePath( context.pathResolver().readPath( itemElem.attribute( QStringLiteral( "file" ) ) ) );
  const QDomElement annotationElem = itemElem.firstChildElement( QStringLiteral( "AnnotationItem" ) );
  if ( !annotationElem.isNull() )
    _readXml( annotationElem, context );
}

void VlmSvgAnnotation::renderAnnotation( VlmRenderContext &context, QSizeF size ) const
{
  QPainter *painter = context.painter();
  if ( !painter || !mSvgRenderer.isValid() )
    return;
  // keep the picture's aspect ratio, centred in the frame
  const QRectF viewBox = mSvgRenderer.viewBoxF();
  double w = size.width();
  double h = size.height();
  if ( viewBox.width() > 0 && viewBox.height() > 0 )
  {
    const double ratio = viewBox.width() / viewBox.height();
    if ( w / h > ratio )
      w = h * ratio;
    else
      h = w / ratio;
  }
  const QRectF target( ( size.width() - w ) / 2.0, ( size.height() - h ) / 2.0, w, h );
  const_cast<QSvgRenderer &>( mSvgRenderer ).render( painter, target );
}
