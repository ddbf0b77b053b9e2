/*
 * Fills the rows of the list on a worker thread and swaps them in on the model's thread. The
 * public setters emit their signal on a real change and call reload(), which stops the running
 * job, takes a new job number, copies the settings and starts a thread. The worker reads the
 * features, builds entries and posts them back as a queued call to jobFinished(). That method
 * drops a result whose number is outdated, rebuilds mEntries inside a model reset and then locates
 * the extra value's row. Without a layer, reload() calls it directly with an empty result.
 */
#include "vlmfeaturefiltermodel.h"
#include "vlmfeaturereadcheck.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerfeaturesource.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextutils.h"
#include "vlmapplication.h"
#include "vlmfeatureiterator.h"

#include <QThread>
#include <QSharedPointer>
#include <memory>

VlmFeatureFilterModel::VlmFeatureFilterModel( QObject *parent )
  : QAbstractItemModel( parent )
  , mCanceled( new QAtomicInt( 0 ) )
{
}

VlmFeatureFilterModel::~VlmFeatureFilterModel()
{
  stopJob();
}

void VlmFeatureFilterModel::stopJob()
{
  if ( !mThread )
    return;
  // The caller blocks here until the worker next tests the flag, which it does before each fetch,
  // so one slow fetch delays the setter that led to this call. A result that the thread queued
  // before it ended can still arrive after a reload; its job number then no longer matches.
  mCanceled->storeRelaxed( 1 );
  mThread->wait();
  delete mThread;
  mThread = nullptr;
}

void VlmFeatureFilterModel::setSourceLayer( VlmVectorLayer *sourceLayer )
{
  if ( mSourceLayer == sourceLayer )
    return;
  mSourceLayer = sourceLayer;
  emit sourceLayerChanged();
  reload();
}

void VlmFeatureFilterModel::setDisplayExpression( const QString &displayExpression )
{
  if ( mDisplayExpression == displayExpression )
    return;
  mDisplayExpression = displayExpression;
  emit displayExpressionChanged();
  reload();
}

void VlmFeatureFilterModel::setFilterValue( const QString &filterValue )
{
  if ( mFilterValue == filterValue )
    return;
  mFilterValue = filterValue;
  emit filterValueChanged();
  reload();
}

void VlmFeatureFilterModel::setFilterExpression( const QString &filterExpression )
{
  if ( mFilterExpression == filterExpression )
    return;
  mFilterExpression = filterExpression;
  emit filterExpressionChanged();
  reload();
}

void VlmFeatureFilterModel::setIdentifierField( const QString &identifierField )
{
  if ( mIdentifierField == identifierField )
    return;
  mIdentifierField = identifierField;
  emit identifierFieldChanged();
  reload();
}

void VlmFeatureFilterModel::setExtraIdentifierValue( const QVariant &extraIdentifierValue )
{
  // Null and valid states are compared as well, because a null string and an empty one can compare
  // equal, while jobFinished() and updateExtraIndex() treat them differently.
  if ( mExtraIdentifierValue == extraIdentifierValue && mExtraIdentifierValue.isNull() == extraIdentifierValue.isNull()
       && mExtraIdentifierValue.isValid() == extraIdentifierValue.isValid() )
    return;
  mExtraIdentifierValue = extraIdentifierValue;
  emit extraIdentifierValueChanged();
  reload();
}

void VlmFeatureFilterModel::setAllowNull( bool allowNull )
{
  if ( mAllowNull == allowNull )
    return;
  mAllowNull = allowNull;
  emit allowNullChanged();
  reload();
}

void VlmFeatureFilterModel::setLoading( bool loading )
{
  if ( mIsLoading == loading )
    return;
  mIsLoading = loading;
  emit isLoadingChanged();
}

void VlmFeatureFilterModel::reload()
{
  stopJob();
  // fetchAndAddRelaxed() returns the old number, so the + 1 gives the one just stored: with mJob
  // at 4 this job is 5, and a late result of job 4 is ignored.
  const int job = mJob.fetchAndAddRelaxed( 1 ) + 1;
  if ( !mSourceLayer )
  {
    jobFinished( job, Result() );
    return;
  }

  // everything the worker needs is copied here, on the layer's thread
  auto source = std::make_shared<VlmVectorLayerFeatureSource>( mSourceLayer.data() );
  const VlmFields fields = mSourceLayer->fields();
  VlmExpressionContext context( VlmExpressionContextUtils::globalProjectLayerScopes( mSourceLayer.data() ) );
  const QString displayExpression = mDisplayExpression;
  const QString filterValue = mFilterValue;
  const QString filterExpression = mFilterExpression;
  const int identifierIdx = fields.lookupField( mIdentifierField );
  const QVariant extra = mExtraIdentifierValue;
  const QString layerName = mSourceLayer->name();
  // stopJob() may have left the old flag at 1, which would end the new worker before its first
  // feature.
  mCanceled.reset( new QAtomicInt( 0 ) );
  QSharedPointer<QAtomicInt> canceled = mCanceled;
  QPointer<VlmFeatureFilterModel> self( this );

  setLoading( true );
  mThread = QThread::create( [ = ]() mutable
  {
    Result result;
    VlmExpression display( displayExpression.isEmpty() && identifierIdx >= 0
                           ? VlmExpression::quotedColumnRef( fields.at( identifierIdx ).name() ) : displayExpression );
    // Prepared once for the whole loop; only the feature in the context changes between
    // evaluations.
    display.prepare( &context );
    VlmFeatureRequest request;
    if ( !filterExpression.isEmpty() )
    {
      request.setFilterExpression( filterExpression );
      request.setExpressionContext( context );
    }
    VlmFeatureIterator it = source->getFeatures( request );
    VlmFeature f;
    while ( !canceled->loadRelaxed() && it.nextFeature( f ) )
    {
      context.setFeature( f );
      const QString text = display.evaluate( &context ).toString();
      // Without a matching identifier field, the feature id identifies the row.
      const QVariant id = identifierIdx >= 0 ? f.attribute( identifierIdx ) : QVariant( f.id() );
      // Tested before the filter value, so that the text of the extra feature is kept even when
      // the filter value excludes it. Comparing as strings lets the number 7 match the text "7".
      if ( extra.isValid() && !extra.isNull() && id.toString() == extra.toString() )
      {
        result.extraFound = true;
        result.extra = Entry{ id, text };
      }
      // An empty filter value keeps every feature read; "ber" keeps both "Bern" and "Amber".
      if ( filterValue.isEmpty() || text.contains( filterValue, Qt::CaseInsensitive ) )
        result.entries.append( Entry{ id, text } );
    }
    // A canceled run has seen only part of the features, so it posts nothing.
    if ( canceled->loadRelaxed() )
      return;
    // entries of the features that could be read are not the layer's: the model has none, and
    // the layer tells why (on the model's thread)
    const QString unread = VlmFeatureReadCheck::failure( it, layerName );
    if ( !unread.isEmpty() )
      result = Result();
    // the result is handed to the model's own thread; the model waits for this thread
    // before it is deleted, so it is alive here
    QMetaObject::invokeMethod( self.data(), [self, job, result, unread]
    {
      // A reload() may have raised mJob since this call was queued; the test keeps a replaced job
      // from reporting its failure.
      if ( self && !unread.isEmpty() && job == self->mJob.loadRelaxed() )
        VlmFeatureReadCheck::report( tr( "Listing the features failed: %1" ).arg( unread ), self->mSourceLayer.data() );
      if ( self )
        self->jobFinished( job, result );
    }, Qt::QueuedConnection );
  } );
  mThread->start();
}

void VlmFeatureFilterModel::jobFinished( int job, const Result &result )
{
  if ( job != mJob.loadRelaxed() )
    return; // a newer job replaced this one
  if ( mThread )
  {
    // The worker posts its result as its last step and may still be returning when this runs.
    // Deleting a QThread that is still running aborts the program, so the wait has to come first.
    mThread->wait();
    delete mThread;
    mThread = nullptr;
  }
  emit beginUpdate();
  beginResetModel();
  mEntries.clear();
  // The null entry takes row 0; the insert positions of the extra value below depend on that.
  if ( mAllowNull )
    mEntries.append( Entry{ QVariant(), VlmApplication::nullRepresentation() } );
  const bool hasExtra = mExtraIdentifierValue.isValid() && !mExtraIdentifierValue.isNull();
  bool extraListed = false;
  for ( const Entry &e : result.entries )
  {
    if ( hasExtra && e.identifierValue.toString() == mExtraIdentifierValue.toString() )
      extraListed = true;
    mEntries.append( e );
  }
  bool doesNotExist = false;
  // With extra value 7 and mAllowNull set, the rows are the null entry, the entry for 7, then the
  // matches. If the worker met a feature with 7, its display text is used; otherwise the row reads
  // "(7)" and extraValueDoesNotExist() becomes true.
  if ( hasExtra && !extraListed )
  {
    // the extra value stays available even when it matches no filter
    if ( result.extraFound )
      mEntries.insert( mAllowNull ? 1 : 0, result.extra );
    else
    {
      mEntries.insert( mAllowNull ? 1 : 0, Entry{ mExtraIdentifierValue, QStringLiteral( "(%1)" ).arg( mExtraIdentifierValue.toString() ) } );
      doesNotExist = true;
    }
  }
  endResetModel();
  emit endUpdate();
  if ( doesNotExist != mExtraValueDoesNotExist )
  {
    mExtraValueDoesNotExist = doesNotExist;
    emit extraValueDoesNotExistChanged();
  }
  // Runs after the reset, so that receivers of the index signal find the row in place.
  // filterJobCompleted() comes last, once the rows, the index and the loading state agree.
  updateExtraIndex();
  setLoading( false );
  emit filterJobCompleted();
}

void VlmFeatureFilterModel::updateExtraIndex()
{
  int idx = -1;
  if ( mExtraIdentifierValue.isValid() )
  {
    for ( int i = 0; i < mEntries.count(); ++i )
    {
      const QVariant &v = mEntries.at( i ).identifierValue;
      // A null value and an empty string both convert to an empty string, so nullness is compared
      // too. A valid but null extra value thereby finds the null entry, while an invalid one keeps
      // the index at -1.
      if ( v.isNull() == mExtraIdentifierValue.isNull() && v.toString() == mExtraIdentifierValue.toString() )
      {
        idx = i;
        break;
      }
    }
  }
  if ( idx != mExtraIdentifierValueIndex )
  {
    mExtraIdentifierValueIndex = idx;
    emit extraIdentifierValueIndexChanged( idx );
  }
}

QModelIndex VlmFeatureFilterModel::index( int row, int column, const QModelIndex &parent ) const
{
  if ( hasIndex( row, column, parent ) )
    return createIndex( row, column );
  return QModelIndex();
}

QModelIndex VlmFeatureFilterModel::parent( const QModelIndex & ) const
{
  return QModelIndex();
}

int VlmFeatureFilterModel::rowCount( const QModelIndex &parent ) const
{
  // Only the root has rows; a count under a valid index would turn the flat list into a tree.
  return parent.isValid() ? 0 : mEntries.count();
}

int VlmFeatureFilterModel::columnCount( const QModelIndex &parent ) const
{
  return parent.isValid() ? 0 : 1;
}

QVariant VlmFeatureFilterModel::data( const QModelIndex &index, int role ) const
{
  // Also rejects an index of another model, and one kept across a reset whose row lies beyond the
  // new, shorter list.
  if ( !index.isValid() || index.model() != this || index.row() >= mEntries.count() )
    return QVariant();
  const Entry &e = mEntries.at( index.row() );
  switch ( role )
  {
    case Qt::DisplayRole:
    case Qt::EditRole:
    case ValueRole:
      return e.value;
    case IdentifierValueRole:
      return e.identifierValue;
    default:
      return QVariant();
  }
}
