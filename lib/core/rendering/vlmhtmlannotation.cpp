/*
 * Shows a local HTML file as an annotation, filling its placeholders from the associated feature.
 * The raw text is kept in mHtmlSource and the laid-out result in mDocument; updateDocument derives
 * the second from the first and must run after a change to the text or the feature. Only the file
 * path is saved, so reading a project loads the page from disk again.
 */
#include "vlmhtmlannotation.h"

#include "vlmfields.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QRegularExpression>
#include <QTextDocument>
#include <QUrl>

namespace
{
  // A rich-text document that loads nothing but local files: remote addresses (http, ftp ...)
  // give no resource, so showing an annotation never reaches the network.
  class LocalOnlyTextDocument : public QTextDocument
  {
    public:
      explicit LocalOnlyTextDocument( QObject *parent )
        : QTextDocument( parent )
      {}

      QVariant loadResource( int type, const QUrl &name ) override
      {
        const QString scheme = name.scheme();
        // An empty scheme is a relative path, and a scheme of one letter is a Windows drive:
        // "c:/a.png" parses with the scheme "c". Both must pass to the base class along with file
        // and qrc.
        if ( !scheme.isEmpty() && scheme != QLatin1String( "file" ) && scheme != QLatin1String( "qrc" ) && scheme.size() > 1 )
          return QVariant();
        return QTextDocument::loadResource( type, name );
      }
  };

  // bounds the source read from disk so that a huge file cannot exhaust memory
  constexpr qint64 MAX_HTML_SIZE = 16 * 1024 * 1024;
}

VlmHtmlAnnotation::VlmHtmlAnnotation( QObject *parent )
  : VlmAnnotation( parent )
  , mDocument( new LocalOnlyTextDocument( this ) )
{
  // the document is a child of the annotation: it moves with it to another thread
}

// The unique_ptr deletes the document before the QObject base is destroyed, and a deleted child
// leaves its parent's list, so it is not deleted twice.
VlmHtmlAnnotation::~VlmHtmlAnnotation() = default;

VlmHtmlAnnotation *VlmHtmlAnnotation::clone() const
{
  // The text is copied, not read from disk again. updateDocument comes last so that it works on
  // the properties copied before it.
  std::unique_ptr<VlmHtmlAnnotation> c( new VlmHtmlAnnotation() );
  c->mHtmlFile = mHtmlFile;
  c->mHtmlSource = mHtmlSource;
  copyCommonProperties( c.get() );
  c->updateDocument();
  return c.release();
}

QSizeF VlmHtmlAnnotation::minimumFrameSize() const
{
  if ( !mDocument || mHtmlSource.isEmpty() )
    return VlmAnnotation::minimumFrameSize();
  const QSizeF docSize = mDocument->size();
  return QSizeF( docSize.width() + 1, docSize.height() + 1 );
}

void VlmHtmlAnnotation::setSourceFile( const QString &htmlFile )
{
  mHtmlFile = htmlFile;
  // Cleared before loading, so a missing, unreadable or oversized file shows an empty page instead
  // of the previous one.
  mHtmlSource.clear();
  QFile file( htmlFile );
  // The read is bounded as well, because the file may grow after its size was checked.
  if ( !htmlFile.isEmpty() && file.size() <= MAX_HTML_SIZE && file.open( QIODevice::ReadOnly | QIODevice::Text ) )
    mHtmlSource = QString::fromUtf8( file.read( MAX_HTML_SIZE ) );
  // The trailing slash marks the path as a directory, against which relative addresses in the page
  // are resolved. It is set before the HTML is parsed.
  mDocument->setMetaInformation( QTextDocument::DocumentUrl,
                                 htmlFile.isEmpty() ? QString() : QUrl::fromLocalFile( QFileInfo( htmlFile ).absolutePath() + '/' ).toString() );
  updateDocument();
  emit appearanceChanged();
}

void VlmHtmlAnnotation::setAssociatedFeature( const VlmFeature &feature )
{
  // The base class must store the feature first, since updateDocument reads it back through
  // associatedFeature().
  VlmAnnotation::setAssociatedFeature( feature );
  updateDocument();
}

void VlmHtmlAnnotation::updateDocument()
{
  // Starts from the untouched source each time, so the placeholders are still there for the next
  // feature. Without a valid feature they are shown as written.
  QString html = mHtmlSource;
  const VlmFeature feature = associatedFeature();
  if ( feature.isValid() )
  {
    // [%name%] placeholders take the feature's attribute values, escaped so that a value can
    // never add markup to the page
    static const QRegularExpression placeholder( QStringLiteral( "\\[%\\s*\"?([^\"%\\]]+?)\"?\\s*%\\]" ) );
    QString out;
    int last = 0;
    QRegularExpressionMatchIterator it = placeholder.globalMatch( html );
    while ( it.hasNext() )
    {
      const QRegularExpressionMatch m = it.next();
      // Copies the text between matches: in "Town: [%name%]!" the match covers 6 to 14, so "Town:
      // " is copied, then the value, and the "!" follows after the loop. Inserted values are not
      // scanned again.
      out += html.mid( last, m.capturedStart() - last );
      // The captured name excludes surrounding spaces and quotes, so [% "name" %] and [%name%]
      // read the same field.
      const QVariant value = feature.attribute( m.captured( 1 ) );
      out += value.isNull() ? QString() : value.toString().toHtmlEscaped();
      last = m.capturedEnd();
    }
    out += html.mid( last );
    html = out;
  }
  mDocument->setHtml( html );
}

void VlmHtmlAnnotation::renderAnnotation( VlmRenderContext &context, QSizeF size ) const
{
  drawDocument( mDocument.get(), context, size );
}

void VlmHtmlAnnotation::writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  if ( elem.isNull() )
    return;
  QDomElement formAnnotationElem = doc.createElement( QStringLiteral( "HtmlAnnotationItem" ) );
  formAnnotationElem.setAttribute( QStringLiteral( "htmlfile" ), context.pathResolver().writePath( mHtmlFile ) );
  _writeXml( formAnnotationElem, doc, context );
  elem.appendChild( formAnnotationElem );
}

void VlmHtmlAnnotation::readXml( const QDomElement &itemElem, const VlmReadWriteContext &context )
{
  mHtmlFile = context.pathResolver().readPath( itemElem.attribute( QStringLiteral( "htmlfile" ) ) );
  const QDomElement annotationElem = itemElem.firstChildElement( QStringLiteral( "AnnotationItem" ) );
  if ( !annotationElem.isNull() )
    _readXml( annotationElem, context );
  // Loading comes after the common properties are restored, so the page is built with them in
  // place.
  setSourceFile( mHtmlFile );
}
