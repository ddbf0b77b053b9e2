/*
 * Implements the parts of the processing context that report problems, choose the handling of
 * invalid geometries and hand over result layers. Reports go to the context's own feedback and to
 * a per-thread feedback that the running algorithm sets and later restores. The default callbacks
 * capture the context that created them and report through it, so that context must outlive their
 * use. Temporary layers stay in a store owned by the context until they are moved to another
 * context or taken out singly.
 */
#include "vlmprocessingcontext.h"

#include "vlmmaplayer.h"
#include "vlmexception.h"
#include "vlmprocessingutils.h"

namespace
{
  // the feedback passed to the run whose process step executes on this thread
  thread_local VlmProcessingFeedback *sRunFeedback = nullptr;
}

// The pointer is neither owned nor tracked, so the caller must put the returned value back before
// the feedback is deleted.
VlmProcessingFeedback *VlmProcessingContext::setRunFeedback( VlmProcessingFeedback *feedback )
{
  VlmProcessingFeedback *previous = sRunFeedback;
  sRunFeedback = feedback;
  return previous;
}

VlmProcessingFeedback *VlmProcessingContext::runFeedback()
{
  return sRunFeedback;
}

// With no feedback on either side the message is dropped.
void VlmProcessingContext::reportToFeedbacks( const QString &message )
{
  VlmProcessingFeedback *own = mFeedback.data();
  if ( own )
    own->reportError( message, false );
  // The comparison prevents a double report when the run was given the context's own feedback.
  if ( sRunFeedback && sRunFeedback != own )
    sRunFeedback->reportError( message, false );
}

void VlmProcessingContext::LayerDetails::setPostProcessor( VlmProcessingLayerPostProcessorInterface *processor )
{
  mPostProcessor = processor;
}

VlmProcessingContext::VlmProcessingContext()
  : mTempLayerStore( new VlmMapLayerStore() )
{
  // The default transform-error callback reports to the feedback that the context has at
  // the time of the error; it refers to the context that constructed it.
  mTransformErrorCallback = [this]( const VlmFeature &feature ) {
    reportToFeedbacks( QCoreApplication::translate( "QObject", "Encountered a transform error when reprojecting feature with id %1." )
                       .arg( feature.id() ) );
  };
}

VlmProcessingContext::~VlmProcessingContext()
{
  delete mTempLayerStore;
}

void VlmProcessingContext::setLayersToLoadOnCompletion( const QMap<QString, LayerDetails> &layers )
{
  mLayersToLoadOnCompletion = layers;
}

void VlmProcessingContext::addLayerToLoadOnCompletion( const QString &layer, const LayerDetails &details )
{
  mLayersToLoadOnCompletion.insert( layer, details );
}

// Setting GeometryNoCheck leaves the present callback in place. A custom callback must be set
// after this call, since any other check overwrites it.
void VlmProcessingContext::setInvalidGeometryCheck( VlmFeatureRequest::InvalidGeometryCheck check )
{
  mInvalidGeometryCheck = check;
  if ( check != VlmFeatureRequest::GeometryNoCheck )
    mInvalidGeometryCallback = defaultInvalidGeometryCallback( check );
}

std::function<void( const VlmFeature & )> VlmProcessingContext::defaultInvalidGeometryCallback( VlmFeatureRequest::InvalidGeometryCheck check )
{
  switch ( check )
  {
    case VlmFeatureRequest::GeometryAbortOnInvalid:
      // ends the run: the exception passes out of the feature loop to the algorithm's caller
      return []( const VlmFeature &feature ) {
        throw VlmProcessingException( QCoreApplication::translate( "VlmProcessingContext", "Feature (%1) has invalid geometry. Please fix the geometry or change the invalid geometry handling of the context." ).arg( feature.id() ) );
      };
    case VlmFeatureRequest::GeometrySkipInvalid:
      return [this]( const VlmFeature &feature ) {
        reportToFeedbacks( QCoreApplication::translate( "VlmProcessingContext", "Feature (%1) has invalid geometry and has been skipped." ).arg( feature.id() ) );
      };
    case VlmFeatureRequest::GeometryNoCheck:
      break;
  }
  // An empty function, which callers must test before calling.
  return std::function<void( const VlmFeature & )>();
}

// On a key present in both contexts, the incoming details replace those held here.
void VlmProcessingContext::takeResultsFrom( VlmProcessingContext &context )
{
  for ( auto it = context.mLayersToLoadOnCompletion.constBegin(); it != context.mLayersToLoadOnCompletion.constEnd(); ++it )
    mLayersToLoadOnCompletion.insert( it.key(), it.value() );
  // Cleared so that the same layers are not listed for loading in both contexts.
  context.mLayersToLoadOnCompletion.clear();
  mTempLayerStore->transferLayersFromStore( context.temporaryLayerStore() );
}

VlmMapLayer *VlmProcessingContext::getMapLayer( const QString &identifier )
{
  return VlmProcessingUtils::mapLayerFromString( identifier, *this, false );
}

// An unknown id gives null and leaves the store unchanged.
VlmMapLayer *VlmProcessingContext::takeResultLayer( const QString &id )
{
  VlmMapLayer *layer = mTempLayerStore->mapLayer( id );
  if ( !layer )
    return nullptr;
  return mTempLayerStore->takeMapLayer( layer );
}
