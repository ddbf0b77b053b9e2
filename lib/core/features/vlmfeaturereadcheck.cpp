/*
 * Turns the error state of a feature iterator into text, a log entry and a signal. finish() asks
 * the iterator whether it failed, builds the text with failure() and sourceDisplayName() and hands
 * it to report(); fetchOne() goes through finish() when no feature comes. In the other direction,
 * failedIterator() and failedSource() give iterators whose error is set from the start, so the
 * same checks catch them. The error is read as it stands at the call, so the check belongs after
 * the walk.
 */
#include "vlmfeaturereadcheck.h"

#include "vlmabstractfeaturesource.h"
#include "vlmfeaturesource.h"
#include "vlmmessagelog.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

QString VlmFeatureReadCheck::failure( const VlmFeatureIterator &it, const QString &layerName )
{
  if ( !it.hasError() )
    return QString();
  const QString reason = it.errorMessage();
  if ( layerName.isEmpty() || reason.contains( layerName ) )
    return reason;
  // With the layer "Roads", the reason "database is locked" becomes "Layer Roads: database is
  // locked". Both texts go into one arg() call, so a "%2" inside the layer name is not taken for a
  // placeholder.
  return QObject::tr( "Layer %1: %2" ).arg( layerName, reason );
}

QString VlmFeatureReadCheck::sourceDisplayName( const VlmFeatureSource *source )
{
  if ( !source )
    return QString();
  const QString name = source->sourceName();
  if ( !name.isEmpty() )
    return name;
  if ( const VlmVectorDataProvider *provider = dynamic_cast<const VlmVectorDataProvider *>( source ) )
    return provider->dataSourceUri();
  return QString();
}

bool VlmFeatureReadCheck::finish( const VlmFeatureIterator &it, const VlmFeatureSource *source, const QString &what )
{
  if ( !it.hasError() )
    return true;
  const QString reason = failure( it, sourceDisplayName( source ) );
  report( what.isEmpty() ? reason : QObject::tr( "%1 failed: %2" ).arg( what, reason ), source );
  return false;
}

bool VlmFeatureReadCheck::fetchOne( VlmFeatureIterator it, VlmFeature &feature, const VlmFeatureSource *source, const QString &what )
{
  if ( it.nextFeature( feature ) )
    return true;
  // No feature means either the end or a failed read; finish() reports the second, and the caller
  // gets false for both.
  finish( it, source, what );
  return false;
}

namespace
{
  // Emits the object's raiseError on the object's own thread: a reader on another thread (a
  // task, a render worker) queues it, and nothing is emitted once the object is gone.
  template<class T> void raiseOn( T *object, const QString &message )
  {
    if ( object->thread() == QThread::currentThread() )
    {
      emit object->raiseError( message );
      return;
    }
    const QPointer<T> guarded( object );
    QMetaObject::invokeMethod( object, [guarded, message]()
    {
      // Tested when the queued call runs, not when it is posted.
      if ( guarded )
        emit guarded->raiseError( message );
    }, Qt::QueuedConnection );
  }
} // namespace

void VlmFeatureReadCheck::report( const QString &message, const VlmFeatureSource *source )
{
  // A null source, or one that is neither layer nor provider, fails both casts below and gets just
  // this log entry.
  VlmMessageLog::logMessage( message, QObject::tr( "Features" ), Velm::Critical );
  if ( const VlmVectorLayer *layer = dynamic_cast<const VlmVectorLayer *>( source ) )
    raiseOn( const_cast<VlmVectorLayer *>( layer ), message );
  else if ( const VlmVectorDataProvider *provider = dynamic_cast<const VlmVectorDataProvider *>( source ) )
    // the layer over the provider repeats its raiseError
    raiseOn( const_cast<VlmVectorDataProvider *>( provider ), message );
}

namespace
{
  class VlmFailedReadIterator : public VlmAbstractFeatureIterator
  {
    public:
      explicit VlmFailedReadIterator( const QString &error )
        : VlmAbstractFeatureIterator( VlmFeatureRequest() )
      {
        // Set before any fetch, so hasError() already holds when a loop over the iterator ends
        // without a feature.
        setError( error );
      }
      bool rewind() override { return false; }
      bool close() override
      {
        mClosed = true;
        return true;
      }

    protected:
      bool fetchFeature( VlmFeature & ) override { return false; }
  };

  class VlmFailedReadSource : public VlmAbstractFeatureSource
  {
    public:
      explicit VlmFailedReadSource( const QString &error ) : mError( error ) {}
      VlmFeatureIterator getFeatures( const VlmFeatureRequest & ) override
      {
        return VlmFeatureReadCheck::failedIterator( mError );
      }

    private:
      QString mError;
  };
} // namespace

VlmFeatureIterator VlmFeatureReadCheck::failedIterator( const QString &error )
{
  return VlmFeatureIterator( new VlmFailedReadIterator( error ) );
}

VlmAbstractFeatureSource *VlmFeatureReadCheck::failedSource( const QString &error )
{
  // The caller gets a plain pointer from new; nothing here keeps or deletes it.
  return new VlmFailedReadSource( error );
}
