#include "vlmannotationcopies.h"

#include "vlmannotation.h"
#include "vlmannotationmanager.h"
#include "vlmlayout.h"
#include "vlmlayoutmanager.h"
#include "vlmlayoutobject.h"
#include "vlmidlequeue.h"
#include "vlmmessagelog.h"
#include "vlmproject.h"
#include "vlmtask.h"

#include <QObject>
#include <QPointer>
#include <QThread>

#include <algorithm>
#include <vector>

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

static void logLeftOut( const QString &kind, const QString &why )
{
  VlmMessageLog::logMessage( QObject::tr( "An annotation of kind %1 is not drawn on the map: %2" ).arg( kind, why ),
                             QObject::tr( "Rendering" ) );
}

VlmAnnotation *VlmAnnotationCopies::take( VlmAnnotation *made, const VlmAnnotation *source, const QString &kind,
                                          const std::function<bool( const VlmAnnotation * )> &held )
{
  QString why;
  if ( !made || made == source || ( held && held( made ) ) || VlmIdleQueue::isDeletionPending( made ) )
  {
    // nothing, or an object that is not a new one: the annotation itself, another annotation
    // given, one taken already, one that a holder let go and deletes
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
    logLeftOut( kind, why );
    return nullptr;
  }
  // a plain parent (of this thread) would delete the copy with itself
  made->setParent( nullptr );
  return made;
}

QList<VlmAnnotation *> VlmAnnotationCopies::copiesOf( const QList<VlmAnnotation *> &annotations,
                                                      const std::function<bool( const VlmAnnotation * )> &wanted,
                                                      const std::function<bool( const VlmAnnotation * )> &held )
{
  // What is read of the annotations is read now, while all exist: a clone() may delete any of
  // them (a manager's removal deletes when the outermost call has returned: the annotation is
  // whole until then, but its holder has let it go). Only weak pointers are kept meanwhile, and
  // no list that a clone() may change is walked.
  struct Given
  {
    QPointer<VlmAnnotation> annotation;
    QString kind;
    bool deletionPending = false;
    // whether it was to be copied then (what is said of one deleted before its turn)
    bool wanted = true;
  };
  std::vector<Given> given;
  given.reserve( static_cast<size_t>( annotations.size() ) );
  for ( VlmAnnotation *a : annotations )
  {
    if ( a )
      given.push_back( { a, QString::fromUtf8( a->metaObject()->className() ), VlmIdleQueue::isDeletionPending( a ),
                         !wanted || wanted( a ) } );
    else
      given.push_back( {} );
  }
  struct Copy
  {
    QPointer<VlmAnnotation> copy;
    QString kind;
  };
  std::vector<Copy> copies;
  const auto isGiven = [&given]( const VlmAnnotation *object )
  {
    return std::any_of( given.begin(), given.end(), [object]( const Given &g ) { return g.annotation && g.annotation.data() == object; } );
  };
  const auto isTaken = [&copies]( const VlmAnnotation *object )
  {
    return std::any_of( copies.begin(), copies.end(), [object]( const Copy &c ) { return c.copy && c.copy.data() == object; } );
  };
  const auto heldAlready = [&]( const VlmAnnotation *object )
  {
    return isGiven( object ) || isTaken( object ) || ( held && held( object ) );
  };
  for ( const Given &g : given )
  {
    if ( g.kind.isEmpty() )
      continue;
    // deleted by an earlier clone(), or let go by its holder for deletion
    if ( !g.annotation || ( !g.deletionPending && VlmIdleQueue::isDeletionPending( g.annotation ) ) )
    {
      if ( g.wanted )
        logLeftOut( g.kind, QObject::tr( "it was deleted before its clone() was called" ) );
      continue;
    }
    if ( wanted && !wanted( g.annotation ) )
      continue;
    const QPointer<VlmAnnotation> source = g.annotation;
    VlmAnnotation *made = g.annotation->clone();
    // (the annotation may be gone now: its clone() deleted it)
    if ( VlmAnnotation *copy = take( made, source.data(), g.kind, heldAlready ) )
      copies.push_back( { copy, g.kind } );
  }
  QList<VlmAnnotation *> result;
  for ( const Copy &c : copies )
  {
    // A later clone() may have deleted the copy, or handed it to a holder (as a parent, or as
    // an annotation of a manager): it is that holder's now.
    if ( !c.copy || c.copy->parent() || VlmIdleQueue::isDeletionPending( c.copy ) || ( held && held( c.copy ) ) )
    {
      logLeftOut( c.kind, QObject::tr( "its copy was deleted or taken by another object while the annotations were copied" ) );
      continue;
    }
    result << c.copy.data();
  }
  return result;
}
