/*
 * Holds back the files written during a run until its outcome is known, then publishes or drops
 * them. add() marks an output as deferred, so that the end of its sink no longer publishes it and
 * commitAll() or discardAll() decides instead. The first settlement of an output is final. Each
 * output has a mutex for its writer and the collector has one for its lists, which the take
 * methods empty under the lock.
 */
#include "vlmprocessingfileoutputs.h"
#include "vlmvectorfilewriter.h"
#include "vlmvectorfilewriteraccess_p.h"
#include "vlmmessagelog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

VlmProcessingFileOutputs::Output::Output( const QString &destination )
  : mDestination( destination )
{
}

VlmProcessingFileOutputs::Output::~Output()
{
  QMutexLocker locker( &mMutex );
  if ( !mSettled && mWriter )
    VlmVectorFileWriterAccess::abandon( mWriter.get() );
  mWriter.reset();
}

void VlmProcessingFileOutputs::Output::setWriter( std::unique_ptr<VlmVectorFileWriter> writer )
{
  QMutexLocker locker( &mMutex );
  mWriter = std::move( writer );
}

void VlmProcessingFileOutputs::Output::sinkDeleted()
{
  QMutexLocker locker( &mMutex );
  // A deferred output stays open here, since its run can still fail after the sink is gone.
  if ( mSettled || mDeferred )
    return;
  mSettled = true;
  QString error;
  if ( !publish( &error ) )
    VlmMessageLog::logMessage( error, QCoreApplication::translate( "VlmProcessingFileOutputs", "Processing" ), Velm::Critical );
}

bool VlmProcessingFileOutputs::Output::commit( QString *error )
{
  QMutexLocker locker( &mMutex );
  // Also true for an output that was discarded or whose publishing failed earlier, so only the
  // first call tells how the file ended.
  if ( mSettled )
    return true;
  mSettled = true;
  return publish( error );
}

void VlmProcessingFileOutputs::Output::discard()
{
  QMutexLocker locker( &mMutex );
  if ( mSettled )
    return;
  mSettled = true;
  if ( mWriter )
    VlmVectorFileWriterAccess::abandon( mWriter.get() );
  mWriter.reset();
}

bool VlmProcessingFileOutputs::Output::publish( QString *error )
{
  // An output that never got a writer has nothing to put in place and counts as a success.
  if ( !mWriter )
    return true;
  // the writer closes the file, checks the close and reads the file back before it replaces
  // anything: a file it did not write whole leaves the destination as it was
  const bool ok = VlmVectorFileWriterAccess::finish( mWriter.get() );
  // The message has to be copied before reset() destroys the writer that holds it.
  if ( !ok && error )
    *error = mWriter->errorMessage();
  mWriter.reset();
  return ok;
}

VlmProcessingFileOutputs::~VlmProcessingFileOutputs()
{
  discardAll();
}

void VlmProcessingFileOutputs::add( const std::shared_ptr<Output> &output )
{
  {
    // The two mutexes are taken one after the other and not nested, so this method sets no lock
    // order.
    QMutexLocker locker( &output->mMutex );
    output->mDeferred = true;
  }
  QMutexLocker locker( &mMutex );
  mOutputs << output;
}

QList<std::shared_ptr<VlmProcessingFileOutputs::Output>> VlmProcessingFileOutputs::takeAll()
{
  QMutexLocker locker( &mMutex );
  QList<std::shared_ptr<Output>> outputs;
  outputs.swap( mOutputs );
  return outputs;
}

bool VlmProcessingFileOutputs::commitAll( QString *error )
{
  bool ok = true;
  for ( const std::shared_ptr<Output> &output : takeAll() )
  {
    QString message;
    // commit() stands first in the condition so that it runs for the remaining outputs even after
    // one has failed.
    if ( !output->commit( &message ) && ok )
    {
      ok = false;
      if ( error )
        *error = message;
    }
  }
  return ok;
}

void VlmProcessingFileOutputs::discardAll()
{
  for ( const std::shared_ptr<Output> &output : takeAll() )
    output->discard();
}

void VlmProcessingFileOutputs::addReadLayers( const QList<VlmVectorFileWriterAccess::ReadLayer> &layers )
{
  QMutexLocker locker( &mMutex );
  mReadLayers << layers;
}

QList<VlmVectorFileWriterAccess::ReadLayer> VlmProcessingFileOutputs::readLayers() const
{
  QMutexLocker locker( &mMutex );
  return mReadLayers;
}

void VlmProcessingFileOutputs::addRefusedFeature( const QString &output )
{
  QMutexLocker locker( &mMutex );
  for ( QPair<QString, long long> &entry : mRefused )
  {
    if ( entry.first == output )
    {
      ++entry.second;
      return;
    }
  }
  mRefused << qMakePair( output, 1LL );
}

QList<QPair<QString, long long>> VlmProcessingFileOutputs::takeRefusedFeatures()
{
  QMutexLocker locker( &mMutex );
  QList<QPair<QString, long long>> refused;
  refused.swap( mRefused );
  return refused;
}

void VlmProcessingFileOutputs::addMemoryLayer( const QString &layerId )
{
  QMutexLocker locker( &mMutex );
  mMemoryLayers << layerId;
}

QStringList VlmProcessingFileOutputs::takeMemoryLayers()
{
  QMutexLocker locker( &mMutex );
  QStringList layers;
  layers.swap( mMemoryLayers );
  return layers;
}
