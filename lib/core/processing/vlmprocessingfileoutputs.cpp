#include "vlmprocessingfileoutputs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QTemporaryDir>

#include <gdal.h>

VlmProcessingFileOutputs::Output::Output( const QString &destination )
  : mDestination( destination )
{
  // beside the destination, so that moving the finished file is a rename on the same disk
  const QFileInfo info( destination );
  QTemporaryDir dir( info.absoluteDir().filePath( QStringLiteral( ".%1.partial-XXXXXX" ).arg( info.fileName() ) ) );
  if ( dir.isValid() )
  {
    dir.setAutoRemove( false );
    mStagingDir = dir.path();
  }
}

VlmProcessingFileOutputs::Output::~Output()
{
  QMutexLocker locker( &mMutex );
  if ( !mSettled )
  {
    closeDataset( false );
    removeStaging();
  }
}

QString VlmProcessingFileOutputs::Output::stagingPath() const
{
  return QDir( mStagingDir ).filePath( QFileInfo( mDestination ).fileName() );
}

void VlmProcessingFileOutputs::Output::setDataset( GDALDatasetH dataset, bool transaction )
{
  QMutexLocker locker( &mMutex );
  mDataset = dataset;
  mTransaction = transaction;
}

bool VlmProcessingFileOutputs::Output::closeDataset( bool keep )
{
  if ( !mDataset )
    return true;
  bool ok = true;
  if ( mTransaction )
    ok = ( keep ? GDALDatasetCommitTransaction( mDataset ) : GDALDatasetRollbackTransaction( mDataset ) ) == OGRERR_NONE;
  mTransaction = false;
  GDALClose( mDataset );
  mDataset = nullptr;
  if ( keep && !ok )
    mWriteFailed = true;
  return ok;
}

void VlmProcessingFileOutputs::Output::sinkDeleted()
{
  QMutexLocker locker( &mMutex );
  if ( mSettled )
    return;
  closeDataset( true );
  if ( !mDeferred )
  {
    publish( nullptr );
    mSettled = true;
  }
}

bool VlmProcessingFileOutputs::Output::commit( QString *error )
{
  QMutexLocker locker( &mMutex );
  if ( mSettled )
    return true;
  mSettled = true;
  closeDataset( true );
  return publish( error );
}

void VlmProcessingFileOutputs::Output::discard()
{
  QMutexLocker locker( &mMutex );
  if ( mSettled )
    return;
  mSettled = true;
  closeDataset( false );
  removeStaging();
}

bool VlmProcessingFileOutputs::Output::publish( QString *error )
{
  if ( mWriteFailed )
  {
    if ( error )
      *error = QCoreApplication::translate( "VlmProcessingFileOutputs", "Could not write %1" ).arg( mDestination );
    removeStaging();
    return false;
  }
  // every file the driver wrote (a shapefile's sidecars too) replaces the destination's file of that name
  bool ok = true;
  const QDir staging( mStagingDir );
  const QDir target = QFileInfo( mDestination ).absoluteDir();
  for ( const QString &name : staging.entryList( QDir::Files | QDir::Hidden ) )
  {
    const QString to = target.filePath( name );
    if ( QFile::exists( to ) && !QFile::remove( to ) )
      ok = false;
    else if ( !QFile::rename( staging.filePath( name ), to ) )
      ok = false;
  }
  if ( !ok && error )
    *error = QCoreApplication::translate( "VlmProcessingFileOutputs", "Could not replace %1" ).arg( mDestination );
  removeStaging();
  return ok;
}

void VlmProcessingFileOutputs::Output::removeStaging()
{
  if ( !mStagingDir.isEmpty() )
    QDir( mStagingDir ).removeRecursively();
}

VlmProcessingFileOutputs::~VlmProcessingFileOutputs()
{
  discardAll();
}

void VlmProcessingFileOutputs::add( const std::shared_ptr<Output> &output )
{
  {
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
