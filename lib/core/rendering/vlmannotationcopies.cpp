#include "vlmannotationcopies.h"

#include "vlmannotation.h"
#include "vlmannotationmanager.h"
#include "vlmlayout.h"
#include "vlmlayoutmanager.h"
#include "vlmlayoutobject.h"
#include "vlmmessagelog.h"
#include "vlmproject.h"
#include "vlmtask.h"

#include <QObject>
#include <QThread>

bool VlmAnnotationCopies::isOwner( const QObject *parent )
{
  return qobject_cast<const VlmAnnotation *>( parent ) || qobject_cast<const VlmAnnotationManager *>( parent )
         || qobject_cast<const VlmProject *>( parent ) || qobject_cast<const VlmLayout *>( parent )
         || qobject_cast<const VlmLayoutManager *>( parent ) || qobject_cast<const VlmLayoutObject *>( parent )
         || qobject_cast<const VlmTask *>( parent );
}

bool VlmAnnotationCopies::isKeptByParent( const QObject *copy )
{
  // a child lives in the thread of its parent
  const QObject *parent = copy ? copy->parent() : nullptr;
  return parent && ( isOwner( parent ) || copy->thread() != QThread::currentThread() );
}

VlmAnnotation *VlmAnnotationCopies::take( VlmAnnotation *made, const VlmAnnotation *source,
                                          const std::function<bool( const VlmAnnotation * )> &held )
{
  const QString kind = source ? QString::fromUtf8( source->metaObject()->className() ) : QString();
  QString why;
  if ( !made || made == source || ( held && held( made ) ) )
  {
    // nothing, or an object that is not a new one: the annotation itself, another annotation
    // given, one taken already
    why = QObject::tr( "its clone() gave no new copy of it" );
  }
  else if ( made->parent() && isOwner( made->parent() ) )
  {
    why = QObject::tr( "its clone() gave a copy that belongs to another object (%1)" )
          .arg( QString::fromUtf8( made->parent()->metaObject()->className() ) );
  }
  else if ( isKeptByParent( made ) )
  {
    // the parent's thread may use its children meanwhile: the copy cannot leave it from here
    why = QObject::tr( "its clone() gave a copy whose parent lives in another thread" );
  }
  if ( !why.isEmpty() )
  {
    VlmMessageLog::logMessage( QObject::tr( "An annotation of kind %1 is not drawn on the map: %2" ).arg( kind, why ),
                               QObject::tr( "Rendering" ) );
    return nullptr;
  }
  // a plain parent (of this thread) would delete the copy with itself
  made->setParent( nullptr );
  return made;
}
