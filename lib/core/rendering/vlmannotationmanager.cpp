#include "vlmannotationmanager.h"
#include "vlmidlequeue.h"

#include "vlmannotation.h"
#include "vlmannotationcopies.h"
#include "vlmhtmlannotation.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmsvgannotation.h"
#include "vlmtextannotation.h"

#include <QDomDocument>
#include <QDomElement>
#include <QPointer>

VlmAnnotationManager::VlmAnnotationManager( VlmProject *project )
  : QObject( project )
{
}

VlmAnnotationManager::~VlmAnnotationManager()
{
  clear();
}

bool VlmAnnotationManager::addAnnotation( VlmAnnotation *annotation )
{
  // held already (also one whose removal runs: a slot of it cannot keep it so)
  if ( !annotation || mAnnotations.contains( annotation ) )
    return false;
  // an annotation removed inside a call and added again is kept
  VlmIdleQueue::keep( annotation );
  mAnnotations << annotation;
  // An annotation deleted elsewhere (deleteLater(), a deleted Python object) leaves the
  // manager; it is half destroyed by then, so it is not handed to the removal signals.
  connect( annotation, &QObject::destroyed, this, [this, annotation]
  {
    if ( mAnnotations.removeAll( annotation ) )
      emit annotationRemoved();
  }, Qt::DirectConnection );
  emit annotationAdded( annotation );
  return true;
}

bool VlmAnnotationManager::removeAnnotation( VlmAnnotation *annotation )
{
  // a slot of the removal signal that removes the annotation again (or clears the manager)
  // leaves it to the removal that runs
  if ( !annotation || !mAnnotations.contains( annotation ) || mRemoving.contains( annotation ) )
    return false;
  mRemoving << annotation;
  // the slot may delete the annotation itself (it then leaves through its destroyed signal)
  const QPointer<VlmAnnotation> guard( annotation );
  emit annotationAboutToBeRemoved( annotation );
  mRemoving.removeAll( annotation );
  if ( !guard )
    return true;
  mAnnotations.removeAll( annotation );
  disconnect( annotation, nullptr, this, nullptr );
  // a call below (a slot of the annotation's signal) may still use it
  VlmIdleQueue::deleteWhenIdle( annotation );
  emit annotationRemoved();
  return true;
}

void VlmAnnotationManager::clear()
{
  const QList<VlmAnnotation *> annotations = mAnnotations;
  for ( VlmAnnotation *a : annotations )
  {
    // a slot of an earlier removal may have removed (and deleted) this one already
    if ( mAnnotations.contains( a ) )
      removeAnnotation( a );
  }
}

QList<VlmAnnotation *> VlmAnnotationManager::cloneAnnotations() const
{
  // The caller owns the clones: an object that is no new copy (the annotation itself, another
  // annotation of the manager, a clone listed already) or that another object keeps is left
  // with its holder, and the annotation left out with a message, as the renderer task does.
  // The pass copies the annotations held when it begins: one that a clone() removes before
  // its turn is left out, one that a clone() adds is not copied.
  const QList<VlmAnnotation *> annotations = mAnnotations;
  return VlmAnnotationCopies::copiesOf( annotations, nullptr, [this]( const VlmAnnotation *made )
  {
    return mAnnotations.contains( const_cast<VlmAnnotation *>( made ) );
  } );
}

static VlmAnnotation *createAnnotation( const QString &tag, QObject *parent )
{
  // the manager is the parent while reading, so that layers are found in its project
  if ( tag == QLatin1String( "TextAnnotationItem" ) )
    return new VlmTextAnnotation( parent );
  if ( tag == QLatin1String( "SVGAnnotationItem" ) )
    return new VlmSvgAnnotation( parent );
  if ( tag == QLatin1String( "HtmlAnnotationItem" ) )
    return new VlmHtmlAnnotation( parent );
  return nullptr;
}

bool VlmAnnotationManager::readXml( const QDomElement &element, const VlmReadWriteContext &context )
{
  clear();
  QDomElement annotationsElem = element.tagName() == QLatin1String( "Annotations" )
                                ? element : element.firstChildElement( QStringLiteral( "Annotations" ) );
  if ( annotationsElem.isNull() )
    return true;
  bool ok = true;
  for ( QDomElement e = annotationsElem.firstChildElement(); !e.isNull(); e = e.nextSiblingElement() )
  {
    VlmAnnotation *a = createAnnotation( e.tagName(), this );
    if ( !a )
    {
      // an annotation kind this library does not know is skipped, and reported
      ok = false;
      continue;
    }
    a->readXml( e, context );
    a->setParent( nullptr );
    addAnnotation( a );
  }
  return ok;
}

QDomElement VlmAnnotationManager::writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement annotationsElem = doc.createElement( QStringLiteral( "Annotations" ) );
  // An annotation's writeXml() (of a Python kind) may change the manager: the annotations held
  // when the write begins are written, but for those removed or deleted before their turn.
  QList<QPointer<VlmAnnotation>> annotations;
  for ( VlmAnnotation *a : mAnnotations )
    annotations << a;
  for ( const QPointer<VlmAnnotation> &a : qAsConst( annotations ) )
  {
    if ( a && mAnnotations.contains( a.data() ) )
      a->writeXml( annotationsElem, doc, context );
  }
  return annotationsElem;
}
