#include "vlmtransaction.h"

#include "vlmogrprovider.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayereditpassthrough.h"
#include "vlmvectorlayerundopassthroughcommand.h"

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QUndoStack>

#include <algorithm>
#include <atomic>

namespace
{
  // A savepoint or other identifier quoted for SQLite: the name can never end the statement.
  QString quotedIdentifier( const QString &name )
  {
    QString n = name;
    n.replace( QLatin1Char( '"' ), QLatin1String( "\"\"" ) );
    return QStringLiteral( "\"%1\"" ).arg( n );
  }

  /**
   * A transaction on an OGR data source: one GDAL dataset opened for update, in a dataset
   * transaction, through which every layer of the transaction reads and writes.
   */
  class VlmOgrTransaction : public VlmTransaction
  {
    public:
      explicit VlmOgrTransaction( const QString &connString )
        : VlmTransaction( connString, QStringLiteral( "ogr" ) )
      {
      }

      ~VlmOgrTransaction() override
      {
        // a transaction deleted while running is rolled back: nothing half-done stays
        if ( mDataset )
        {
          QString error;
          rollbackTransaction( error );
        }
        dropMemoryCopy();
      }

      bool executeSql( const QString &sql, QString &error, bool isDirty, const QString &name ) override
      {
        if ( !mDataset )
        {
          error = tr( "The transaction is not running" );
          return false;
        }
        // a statement that changes data can be undone: a savepoint goes before it
        if ( isDirty && createSavepoint( error ).isEmpty() )
          return false;
        {
          QMutexLocker locker( &mLock );
          CPLErrorReset();
          CPLPushErrorHandler( CPLQuietErrorHandler );
          OGRLayerH result = GDALDatasetExecuteSQL( mDataset, sql.toUtf8().constData(), nullptr, nullptr );
          if ( result )
            GDALDatasetReleaseResultSet( mDataset, result );
          CPLPopErrorHandler();
          if ( CPLGetLastErrorType() >= CE_Failure )
          {
            error = QString::fromUtf8( CPLGetLastErrorMsg() );
            // after such a failure the database's state is in doubt: the transaction will begin
            // again rather than commit
            if ( isStorageFailure( error ) )
              mLost = true;
            return false;
          }
        }
        if ( isDirty )
        {
          dirtyLastSavePoint();
          emit dirtied( sql, name );
        }
        return true;
      }

    protected:
      bool transactionLost() override
      {
        if ( !mDataset )
          return false;
        if ( mLost )
          return true;
        QMutexLocker locker( &mLock );
        // The connection itself says whether a transaction runs on it; where it cannot be asked,
        // a BEGIN fails inside a transaction. When the database had dropped the running one, a
        // new one holds whatever is written until the transaction restarts, so that nothing
        // reaches the file on its own.
        sqlite3 *db = static_cast<sqlite3 *>( GDALGetInternalHandle( mDataset, "SQLITE_HANDLE" ) );
        const bool dropped = db ? sqlite3_get_autocommit( db ) != 0 : runRaw( "BEGIN TRANSACTION" );
        if ( dropped )
        {
          if ( db )
            runRaw( "BEGIN TRANSACTION" );
          mLost = true;
          mOutsideDataset = true;
        }
        return mLost;
      }

      bool restartTransaction( QString &error ) override
      {
        closeDataset();
        dropMemoryCopy();
        return openTransaction( mConnString, error );
      }

      bool restartInMemory( QString &error ) override
      {
        closeDataset();
        dropMemoryCopy();
        rollBackJournal();
        return copyIntoMemory( error ) && openTransaction( mMemoryPath, error );
      }

      bool beginTransaction( QString &error, int statementTimeout ) override
      {
        Q_UNUSED( statementTimeout )
        dropMemoryCopy();
        return openTransaction( mConnString, error );
      }

      bool commitTransaction( QString &error ) override
      {
        return finish( error, true );
      }

      bool rollbackTransaction( QString &error ) override
      {
        return finish( error, false );
      }

    private:
      bool finish( QString &error, bool commit )
      {
        if ( !mDataset )
        {
          error = tr( "The transaction is not running" );
          return false;
        }
        bool ok = false;
        {
          QMutexLocker locker( &mLock );
          CPLErrorReset();
          CPLPushErrorHandler( CPLQuietErrorHandler );
          mCommitAllowed = commit && mMemoryPath.isEmpty();
          if ( commit && !mMemoryPath.isEmpty() )
          {
            // a copy in memory is never what a commit writes: the edits go to the file first
            ok = false;
            CPLError( CE_Failure, CPLE_AppDefined, "%s", tr( "The edits are held in memory, not in the file" ).toUtf8().constData() );
          }
          else if ( commit && !mOutsideDataset && transactionLost() )
          {
            // a failed statement made the database drop the transaction, which GDAL still counts
            // as running: its COMMIT would report success with none of the edits in the file
            ok = false;
            CPLError( CE_Failure, CPLE_AppDefined, "%s", tr( "The database dropped the transaction after a failed write" ).toUtf8().constData() );
          }
          else if ( mOutsideDataset )
          {
            // After a failed COMMIT the dataset no longer tracks the transaction that the
            // database kept: it is committed or rolled back straight in the database (closing the
            // connection rolls back whatever a failed ROLLBACK left).
            ok = runRaw( commit ? "COMMIT TRANSACTION" : "ROLLBACK TRANSACTION" ) || !commit;
          }
          else
          {
            // What the dataset would write only when it closes (a table's extent, its time of
            // last change) is written now, inside the transaction: a write at close time could
            // fail after the commit said it succeeded.
            if ( commit )
              GDALFlushCache( mDataset );
            ok = ( commit ? GDALDatasetCommitTransaction( mDataset ) : GDALDatasetRollbackTransaction( mDataset ) ) == OGRERR_NONE;
          }
          mCommitAllowed = false;
          if ( !ok )
          {
            error = QString::fromUtf8( CPLGetLastErrorMsg() ).trimmed();
            if ( error.isEmpty() )
              error = tr( "The database refused the commit" );
            // what the dataset tracked has ended with the failed COMMIT
            if ( mMemoryPath.isEmpty() || !commit )
              mOutsideDataset = true;
          }
          if ( ok || !commit )
          {
            detachLayers();
            VlmOgrProvider::guardCommits( mDataset, nullptr );
            GDALClose( mDataset );
            mDataset = nullptr;
            mOutsideDataset = false;
            mLost = false;
            dropMemoryCopy();
          }
          CPLPopErrorHandler();
        }
        return ok;
      }

      //! Opens \a path for update in a dataset transaction that every layer reads and writes through.
      bool openTransaction( const QString &path, QString &error )
      {
        CPLErrorReset();
        CPLPushErrorHandler( CPLQuietErrorHandler );
        mDataset = GDALOpenEx( path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr );
        CPLPopErrorHandler();
        if ( !mDataset )
        {
          error = tr( "Cannot open %1 for writing: %2" ).arg( mConnString, QString::fromUtf8( CPLGetLastErrorMsg() ) );
          return false;
        }
        if ( GDALDatasetStartTransaction( mDataset, TRUE ) != OGRERR_NONE )
        {
          error = tr( "The data source cannot start a transaction: %1" ).arg( QString::fromUtf8( CPLGetLastErrorMsg() ) );
          GDALClose( mDataset );
          mDataset = nullptr;
          return false;
        }
        // nothing written in the transaction reaches the file unless its COMMIT does
        mCommitAllowed = false;
        VlmOgrProvider::guardCommits( mDataset, &mCommitAllowed );
        for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
          if ( VlmOgrProvider *p = qobject_cast<VlmOgrProvider *>( layer->dataProvider() ) )
            p->useTransactionDataset( mDataset, &mLock );
        return true;
      }

      //! Closes the connection, which rolls back whatever is open on it: the file stays as it was.
      void closeDataset()
      {
        if ( mDataset )
        {
          QMutexLocker locker( &mLock );
          detachLayers();
          // (the guard stays: nothing the dataset writes while it closes is committed)
          CPLPushErrorHandler( CPLQuietErrorHandler );
          GDALClose( mDataset );
          CPLPopErrorHandler();
          mDataset = nullptr;
        }
        mOutsideDataset = false;
        mLost = false;
      }

      /**
       * A failed COMMIT can leave a journal beside the file, which readers that may not write
       * cannot roll back. Where the disk takes writes again it is rolled back there now, as the
       * next program to open the file would do; where it does not, the copy in memory takes the
       * journal along and rolls it back there.
       */
      void rollBackJournal()
      {
        if ( !QFileInfo::exists( mConnString + QStringLiteral( "-journal" ) ) )
          return;
        sqlite3 *db = nullptr;
        if ( sqlite3_open_v2( mConnString.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr ) == SQLITE_OK )
          sqlite3_exec( db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr );
        sqlite3_close( db );
      }

      /**
       * Copies the data source, as the file holds it, into memory (a journal that a failed write
       * left beside it too, so that opening the copy rolls it back there). Only reads the disk.
       */
      bool copyIntoMemory( QString &error )
      {
        static std::atomic<int> counter { 0 };
        mMemoryFolder = QStringLiteral( "/vsimem/velm_transaction_%1_%2" ).arg( QCoreApplication::applicationPid() ).arg( ++counter );
        mMemoryPath = mMemoryFolder + QLatin1Char( '/' ) + QFileInfo( mConnString ).fileName();
        for ( const QString &suffix : { QString(), QStringLiteral( "-journal" ), QStringLiteral( "-wal" ) } )
        {
          QFile in( mConnString + suffix );
          if ( !suffix.isEmpty() && !in.exists() )
            continue;
          if ( !in.open( QIODevice::ReadOnly ) )
          {
            error = tr( "Cannot read %1: %2" ).arg( in.fileName(), in.errorString() );
            dropMemoryCopy();
            return false;
          }
          VSILFILE *out = VSIFOpenL( ( mMemoryPath + suffix ).toUtf8().constData(), "wb" );
          bool ok = out != nullptr;
          QByteArray chunk;
          while ( ok && !in.atEnd() )
          {
            chunk = in.read( 1 << 20 );
            ok = !chunk.isEmpty() && VSIFWriteL( chunk.constData(), 1, chunk.size(), out ) == static_cast<size_t>( chunk.size() );
          }
          if ( out && VSIFCloseL( out ) != 0 )
            ok = false;
          if ( !ok )
          {
            error = tr( "Cannot copy %1 into memory" ).arg( in.fileName() );
            dropMemoryCopy();
            return false;
          }
        }
        return true;
      }

      void dropMemoryCopy()
      {
        if ( mMemoryFolder.isEmpty() )
          return;
        VSIRmdirRecursive( mMemoryFolder.toUtf8().constData() );
        mMemoryFolder.clear();
        mMemoryPath.clear();
      }

      //! Runs a statement on the connection itself, past the dataset's own transaction handling.
      bool runRaw( const char *sql )
      {
        CPLErrorReset();
        CPLPushErrorHandler( CPLQuietErrorHandler );
        OGRLayerH result = GDALDatasetExecuteSQL( mDataset, sql, nullptr, nullptr );
        if ( result )
          GDALDatasetReleaseResultSet( mDataset, result );
        CPLPopErrorHandler();
        return CPLGetLastErrorType() < CE_Failure;
      }

      void detachLayers()
      {
        for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
          if ( VlmOgrProvider *p = qobject_cast<VlmOgrProvider *>( layer->dataProvider() ) )
            p->useTransactionDataset( nullptr, nullptr );
      }

      GDALDatasetH mDataset = nullptr;
      QRecursiveMutex mLock;
      //! A COMMIT failed: the dataset's own transaction state no longer matches the database's.
      bool mOutsideDataset = false;
      //! The database dropped the transaction.
      bool mLost = false;
      //! Whether the connection may commit now (see VlmOgrProvider::guardCommits()).
      bool mCommitAllowed = false;
      //! The copy in memory that holds the edits while the file refuses them, and its folder.
      QString mMemoryPath;
      QString mMemoryFolder;
  };

  // Every edit command of the stack's pass-through kinds inside \a command (itself included).
  void passthroughCommands( QUndoCommand *command, QList<VlmVectorLayerUndoPassthroughCommand *> &found )
  {
    if ( VlmVectorLayerUndoPassthroughCommand *p = dynamic_cast<VlmVectorLayerUndoPassthroughCommand *>( command ) )
      found << p;
    for ( int i = 0; i < command->childCount(); ++i )
      passthroughCommands( const_cast<QUndoCommand *>( command->child( i ) ), found );
  }

  // The place of a savepoint among those the transaction made (its number), -1 for another name.
  long long savepointNumber( const QString &name )
  {
    static const QRegularExpression re( QStringLiteral( "^velm_savepoint_(\\d+)$" ) );
    const QRegularExpressionMatch m = re.match( name );
    return m.hasMatch() ? m.captured( 1 ).toLongLong() : -1;
  }
}

VlmTransaction::VlmTransaction( const QString &connString, const QString &providerKey )
  : mConnString( connString )
  , mProviderKey( providerKey )
{
}

VlmTransaction::~VlmTransaction()
{
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
  {
    disconnect( layer, nullptr, this, nullptr );
    if ( VlmVectorDataProvider *p = layer->dataProvider() )
      if ( p->transaction() == this )
        p->setTransaction( nullptr );
  }
}

QString VlmTransaction::connectionStringOf( const VlmVectorLayer *layer )
{
  if ( !layer )
    return QString();
  if ( const VlmOgrProvider *p = qobject_cast<const VlmOgrProvider *>( layer->dataProvider() ) )
    return QFileInfo( p->dataSourcePath() ).absoluteFilePath();
  return QString();
}

VlmTransaction *VlmTransaction::create( const QString &connString, const QString &providerKey )
{
  if ( providerKey == QLatin1String( "ogr" ) && !connString.isEmpty() )
  {
    // the connection is the data source without its layer and subset parts
    const QString path = VlmOgrProvider::decodeUri( connString ).value( QStringLiteral( "path" ) ).toString();
    return new VlmOgrTransaction( QFileInfo( path.isEmpty() ? connString : path ).absoluteFilePath() );
  }
  return nullptr;
}

VlmTransaction *VlmTransaction::create( const QSet<VlmVectorLayer *> &layers )
{
  VlmVectorLayer *first = nullptr;
  for ( VlmVectorLayer *layer : layers )
    if ( layer && layer->dataProvider() )
    {
      first = layer;
      break;
    }
  if ( !first )
    return nullptr;
  VlmTransaction *transaction = create( connectionStringOf( first ), first->providerType() );
  if ( !transaction )
    return nullptr;
  for ( VlmVectorLayer *layer : layers )
  {
    if ( !transaction->addLayer( layer ) )
    {
      delete transaction;
      return nullptr;
    }
  }
  return transaction;
}

bool VlmTransaction::supportsTransaction( const VlmVectorLayer *layer )
{
  return layer && layer->dataProvider() && ( layer->dataProvider()->capabilities() & VlmVectorDataProvider::TransactionSupport )
         && !connectionStringOf( layer ).isEmpty();
}

bool VlmTransaction::addLayer( VlmVectorLayer *layer )
{
  if ( !layer || mLayers.contains( layer ) )
    return layer != nullptr;
  if ( layer->isEditable() || mTransactionActive || !supportsTransaction( layer ) )
    return false;
  if ( layer->providerType() != mProviderKey || connectionStringOf( layer ) != mConnString )
    return false;
  VlmVectorDataProvider *provider = layer->dataProvider();
  if ( provider->transaction() && provider->transaction() != this )
    return false;  // a layer belongs to one transaction at a time
  if ( !provider->setTransaction( this ) )
    return false;
  mLayers.insert( layer );
  // The typed pointer is captured: when destroyed() is emitted the layer is only a QObject.
  connect( layer, &QObject::destroyed, this, [this, layer] { onLayerDeleted( layer ); } );
  return true;
}

void VlmTransaction::onLayerDeleted( VlmVectorLayer *layer )
{
  mLayers.remove( layer );
}

bool VlmTransaction::begin( QString &errorMsg, int statementTimeout )
{
  if ( mTransactionActive )
  {
    errorMsg = tr( "The transaction has already begun" );
    return false;
  }
  if ( !beginTransaction( errorMsg, statementTimeout ) )
    return false;
  mStatementTimeout = statementTimeout;
  mTransactionActive = true;
  mSavepoints.clear();
  mLastSavePointIsDirty = true;
  mCommitFailure.clear();
  return true;
}

bool VlmTransaction::endTransaction( QString &errorMsg, bool commit )
{
  if ( !mTransactionActive )
  {
    errorMsg = tr( "The transaction is not running" );
    return false;
  }
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
  {
    if ( layer->isEditable() )
    {
      errorMsg = tr( "Layer %1 is still in editing mode" ).arg( layer->name() );
      return false;
    }
  }
  const bool ok = commit ? commitTransaction( errorMsg ) : rollbackTransaction( errorMsg );
  if ( ok || !commit )
  {
    mTransactionActive = false;
    mSavepoints.clear();
    mLastSavePointIsDirty = true;
  }
  if ( !mTransactionActive )
  {
    // after a rollback the file's fields are those from before the transaction
    refreshLayerFields();
  }
  if ( !commit && !mTransactionActive )
  {
    for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
      layer->reload();
    emit afterRollback();
  }
  return ok;
}

bool VlmTransaction::commit( QString &errorMsg )
{
  return endTransaction( errorMsg, true );
}

bool VlmTransaction::commitEditing( QString &errorMsg )
{
  if ( !mTransactionActive )
  {
    // a transaction that lost edits it could not run again has ended: it stays refused
    if ( mCommitFailure.isEmpty() )
      mCommitFailure = tr( "The transaction is not running" );
    errorMsg = mCommitFailure;
    return false;
  }
  mCommitFailure.clear();
  // edits held in memory are written to the file first, all of them, in a new transaction there
  const bool written = !mHeldInMemory || replayEdits( errorMsg, false );
  if ( written && commitTransaction( errorMsg ) )
  {
    mTransactionActive = false;
    mSavepoints.clear();
    mLastSavePointIsDirty = true;
    refreshLayerFields();
    return true;
  }
  if ( errorMsg.isEmpty() )
    errorMsg = tr( "The database refused the commit" );
  // Whether or not the database kept the transaction, it begins again with the layers' edits:
  // a transaction kept after a failed COMMIT would hold a lock that keeps every reader out. A
  // refusal that passes (another connection's lock) begins it again on the file; a full disk, a
  // quota or an I/O error can last: the edits are then held in memory until the next commit.
  QString recovery;
  bool kept = written && !isStorageFailure( errorMsg ) && replayEdits( recovery, false );
  if ( !kept )
  {
    recovery.clear();
    kept = holdEdits( recovery );
  }
  if ( !kept )
    errorMsg += QLatin1Char( '\n' ) + recovery;
  else if ( mHeldInMemory )
    errorMsg += QLatin1Char( '\n' ) + tr( "The edits are kept; the next commit writes them" );
  mCommitFailure = errorMsg;
  return false;
}

bool VlmTransaction::writeHeldEdits( QString &error )
{
  if ( !mTransactionActive || !mHeldInMemory )
    return true;
  if ( replayEdits( error, false ) )
    return true;
  QString recovery;
  if ( !holdEdits( recovery ) )
    error += QLatin1Char( '\n' ) + recovery;
  return false;
}

bool VlmTransaction::isStorageFailure( const QString &message )
{
  return message.contains( QLatin1String( "disk I/O error" ) ) || message.contains( QLatin1String( "disk is full" ) )
         || message.contains( QLatin1String( "readonly database" ) ) || message.contains( QLatin1String( "unable to open" ) );
}

bool VlmTransaction::recoverAfterFailure( QString &error, bool force )
{
  if ( !mTransactionActive || mReplaying )
    return true;
  // A full disk, a quota or an I/O error can last: rather than run every earlier edit on the
  // file again after each refused one, the edits go on in memory and the file is tried again
  // at the next commit.
  if ( force )
    return holdEdits( error );
  if ( !transactionLost() )
    return true;
  return replayEdits( error, mHeldInMemory ) || holdEdits( error );
}

bool VlmTransaction::restartTransaction( QString &error )
{
  QString ignored;
  rollbackTransaction( ignored );
  return beginTransaction( error, mStatementTimeout );
}

bool VlmTransaction::restartInMemory( QString &error )
{
  error = tr( "The data source cannot be held in memory" );
  return false;
}

void VlmTransaction::endLostTransaction( const QString &reason )
{
  // The transaction ends without a commit: the layers (still editing) show the file as it is, an
  // edit is refused (no savepoint can be taken) and a commit fails with the reason.
  QString ignored;
  rollbackTransaction( ignored );
  mTransactionActive = false;
  mHeldInMemory = false;
  mSavepoints.clear();
  mLastSavePointIsDirty = true;
  mCommitFailure = reason;
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
    if ( layer->dataProvider() )
      layer->dataProvider()->reloadData();
  refreshLayerFields();
  mReplaying = false;
}

bool VlmTransaction::holdEdits( QString &error )
{
  if ( replayEdits( error, true ) )
    return true;
  error = tr( "The transaction cannot hold its edits anywhere, its edits are lost: %1" ).arg( error );
  endLostTransaction( error );
  return false;
}

bool VlmTransaction::replayEdits( QString &error, bool inMemory )
{
  mReplaying = true;
  mSavepoints.clear();
  mLastSavePointIsDirty = true;
  auto reloadLayers = [this]
  {
    for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
      if ( layer->dataProvider() )
        layer->dataProvider()->reloadData();
    refreshLayerFields();
  };
  if ( !( inMemory ? restartInMemory( error ) : restartTransaction( error ) ) )
  {
    error = tr( "The transaction could not begin again: %1" ).arg( error );
    reloadLayers();
    mReplaying = false;
    return false;
  }
  mHeldInMemory = inMemory;
  reloadLayers();

  // Each layer's editing begins again where it began, then every edit on the undo stacks runs
  // again in the order it first ran (the order of its savepoint), so that added features get
  // the ids they had.
  struct Step
  {
    long long order;
    QUndoCommand *command;
  };
  QList<Step> steps;
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
  {
    VlmVectorLayerEditPassthrough *buffer = qobject_cast<VlmVectorLayerEditPassthrough *>( layer->editBuffer() );
    if ( !buffer || !layer->isEditable() )
      continue;
    QString savepointError;
    if ( !buffer->startSavePoint().isEmpty() )
      createSavepoint( buffer->startSavePoint(), savepointError );
    QUndoStack *stack = layer->undoStack();
    // an edit command still open is on the stack already, past its index
    const int done = std::min( stack->count(), stack->index() + ( layer->isEditCommandActive() ? 1 : 0 ) );
    long long last = 0;
    for ( int i = 0; i < done; ++i )
    {
      QUndoCommand *command = const_cast<QUndoCommand *>( stack->command( i ) );
      QList<VlmVectorLayerUndoPassthroughCommand *> edits;
      passthroughCommands( command, edits );
      if ( edits.isEmpty() )
        continue;
      const long long order = savepointNumber( edits.first()->savePointId() );
      last = order >= 0 ? order : last;
      steps << Step { last, command };
    }
  }
  std::stable_sort( steps.begin(), steps.end(), []( const Step &a, const Step &b ) { return a.order < b.order; } );
  int failed = 0;
  QString reason;
  // the providers' errors so far: the reason of a failure is the first one after them (the
  // rollback that follows a failed edit reports its own, later)
  QHash<VlmVectorDataProvider *, int> knownErrors;
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
    if ( layer->dataProvider() )
      knownErrors.insert( layer->dataProvider(), layer->dataProvider()->errors().size() );
  for ( const Step &step : std::as_const( steps ) )
  {
    QList<VlmVectorLayerUndoPassthroughCommand *> edits;
    passthroughCommands( step.command, edits );
    for ( VlmVectorLayerUndoPassthroughCommand *edit : std::as_const( edits ) )
      edit->prepareReplay();
    step.command->redo();
    for ( VlmVectorLayerUndoPassthroughCommand *edit : std::as_const( edits ) )
    {
      if ( !edit->hasError() )
        continue;
      ++failed;
      VlmVectorDataProvider *provider = edit->layer() ? edit->layer()->dataProvider() : nullptr;
      const QStringList errors = provider ? provider->errors() : QStringList();
      if ( reason.isEmpty() && errors.size() > knownErrors.value( provider ) )
        reason = errors.at( knownErrors.value( provider ) );
      if ( reason.isEmpty() )
        reason = edit->errorMessage();
    }
    // on the file the first failure ends the replay: the edits then go back into memory, where
    // running the rest on a disk that refuses them would only cost time
    if ( failed && !inMemory )
      break;
  }
  reloadLayers();
  mReplaying = false;
  if ( failed )
  {
    // what the layers hold is not all in this transaction: nothing of it may be committed
    error = inMemory ? tr( "%1 edits could not be run again in the new transaction" ).arg( failed )
                     : tr( "The edits could not be written to the file" );
    if ( !reason.isEmpty() )
      error += QStringLiteral( ": " ) + reason;
    QString ignored;
    rollbackTransaction( ignored );
    return false;
  }
  return true;
}


bool VlmTransaction::rollback( QString &errorMsg )
{
  return endTransaction( errorMsg, false );
}

QString VlmTransaction::createSavepoint( QString &error )
{
  if ( !mTransactionActive )
  {
    error = tr( "The transaction is not running" );
    return QString();
  }
  if ( !mLastSavePointIsDirty && !mSavepoints.isEmpty() )
    return mSavepoints.top();
  return createSavepoint( QStringLiteral( "velm_savepoint_%1" ).arg( ++mSavepointCounter ), error );
}

QString VlmTransaction::createSavepoint( const QString &savePointId, QString &error )
{
  if ( !mTransactionActive )
  {
    error = tr( "The transaction is not running" );
    return QString();
  }
  if ( savePointId.isEmpty() )
  {
    error = tr( "A savepoint needs a name" );
    return QString();
  }
  if ( !executeSql( QStringLiteral( "SAVEPOINT %1" ).arg( quotedIdentifier( savePointId ) ), error ) )
    return QString();
  mSavepoints.push( savePointId );
  mLastSavePointIsDirty = false;
  return savePointId;
}

bool VlmTransaction::rollbackToSavepoint( const QString &name, QString &error )
{
  const int index = mSavepoints.lastIndexOf( name );
  if ( !mTransactionActive || index < 0 )
  {
    error = tr( "No savepoint %1" ).arg( name );
    return false;
  }
  if ( !executeSql( QStringLiteral( "ROLLBACK TO SAVEPOINT %1" ).arg( quotedIdentifier( name ) ), error ) )
    return false;
  // the savepoints made after it are gone; it stays, clean
  mSavepoints.resize( index + 1 );
  mLastSavePointIsDirty = false;
  for ( VlmVectorLayer *layer : std::as_const( mLayers ) )
    if ( layer->dataProvider() )
      layer->dataProvider()->reloadData();
  refreshLayerFields();
  return true;
}

void VlmTransaction::refreshLayerFields()
{
  const QSet<VlmVectorLayer *> layers = mLayers;
  for ( VlmVectorLayer *layer : layers )
  {
    VlmOgrProvider *p = qobject_cast<VlmOgrProvider *>( layer->dataProvider() );
    if ( p && p->refreshFields() )
      layer->updateFields();
  }
}

void VlmTransaction::dirtyLastSavePoint()
{
  mLastSavePointIsDirty = true;
}
