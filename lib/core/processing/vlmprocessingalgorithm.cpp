/*
 * Holds the parameter and output definitions of a processing algorithm, checks values against them
 * and takes one run from start to finish. run() works on a fresh instance from create() and passes
 * it through checkParameterValues(), prepare(), runPrepared() and postProcess(), in that order.
 * The mHas flags record how far an instance has come, and mFileOutputs links the sinks of the
 * process step to the commit or discard in postProcess(). The work itself is done by
 * processAlgorithm(), which reads its values through the parameterAs helpers; these look up a
 * definition by name and delegate to VlmProcessingParameters.
 */
#include "vlmprocessingalgorithm.h"

#include "vlmexception.h"
#include "vlmexpression.h"
#include "vlmprocessingfeaturesource.h"
#include "vlmprocessingparameters.h"
#include "vlmexpressioncontextutils.h"
#include "vlmmaplayer.h"
#include "vlmmessagelog.h"
#include "vlmprocessingfileoutputs.h"
#include "vlmprocessinglayerpostprocessorinterface.h"
#include "vlmprocessingprovider.h"
#include "vlmprocessingutils.h"
#include "vlmproject.h"
#include "vlmrasterlayer.h"
#include "vlmvectorlayer.h"

#include <QCoreApplication>
#include <QSet>
#include <QThread>

#include <algorithm>
#include <memory>

namespace
{
  // Gives the members and the local helpers of this file one translation context, the class name.
  QString tr( const char *text ) { return QCoreApplication::translate( "VlmProcessingAlgorithm", text ); }
}

VlmProcessingAlgorithm::~VlmProcessingAlgorithm()
{
  // The algorithm owns the definitions in both lists, so a pointer taken from either one ends with
  // the algorithm.
  qDeleteAll( mParameters );
  qDeleteAll( mOutputs );
}

VlmProcessingAlgorithm *VlmProcessingAlgorithm::create( const QVariantMap &configuration ) const
{
  std::unique_ptr<VlmProcessingAlgorithm> creation( createInstance() );
  if ( !creation )
    throw VlmProcessingException( tr( "Error creating algorithm from createInstance()" ) );
  // The provider has to be set before initAlgorithm(): parameters are added there, and
  // addParameter() copies the provider's settings into destinations as they arrive.
  creation->setProvider( provider() );
  creation->initAlgorithm( configuration );
  // Until this point the unique_ptr frees the instance if initAlgorithm() throws; from here the
  // caller owns it.
  return creation.release();
}

QString VlmProcessingAlgorithm::id() const
{
  // Provider "demo" and name "clip" give "demo:clip"; without a provider the id is plain "clip".
  if ( mProvider )
    return QStringLiteral( "%1:%2" ).arg( mProvider->id(), name() );
  return name();
}

void VlmProcessingAlgorithm::setProvider( VlmProcessingProvider *provider )
{
  mProvider = provider;
  // destinations remember the provider that declared them, for its formats
  for ( const VlmProcessingParameterDefinition *definition : qAsConst( mParameters ) )
  {
    // This pass covers parameters that were added before the provider was known. Those added later
    // are handled in addParameter().
    if ( definition->isDestination() )
    {
      if ( auto *destParam = dynamic_cast<VlmProcessingDestinationParameter *>( const_cast<VlmProcessingParameterDefinition *>( definition ) ) )
      {
        // A null provider is stored as well, but the flag for non-file outputs then keeps its
        // former value.
        destParam->mOriginalProvider = provider;
        if ( provider )
          destParam->setSupportsNonFileBasedOutput( provider->supportsNonFileBasedOutput() );
      }
    }
  }
}

bool VlmProcessingAlgorithm::checkParameterValues( const QVariantMap &parameters, VlmProcessingContext &context, QString *message ) const
{
  for ( const VlmProcessingParameterDefinition *def : mParameters )
  {
    // A missing key reaches the definition as an invalid QVariant, so the definition itself
    // decides whether a value may be left out.
    if ( !def->checkValueIsAcceptable( parameters.value( def->name() ), &context ) )
    {
      // For a missing INPUT described as "Input layer" the text is "The parameter Input layer
      // (INPUT) is required". If the description is empty or equals the name, the name stands
      // alone.
      if ( message )
      {
        // the value is missing or not acceptable
        // named by its description, and by its key, which is what a caller passes
        if ( !parameters.contains( def->name() ) || !parameters.value( def->name() ).isValid() )
          *message = def->description().isEmpty() || def->description() == def->name()
                     ? tr( "The parameter %1 is required" ).arg( def->name() )
                     : tr( "The parameter %1 (%2) is required" ).arg( def->description(), def->name() );
        else
          *message = tr( "Incorrect parameter value for %1" ).arg( def->name() );
      }
      // The first unacceptable value ends the check, so the message speaks of one parameter even
      // when several are wrong.
      return false;
    }
  }

  // an expression of a layer's features may only name fields that the layer has: a field it
  // lacks would read as NULL for every feature (OGR says "no such column")
  for ( const VlmProcessingParameterDefinition *def : mParameters )
  {
    // This second pass starts after all values have been accepted one by one, because it relates
    // two of them: an expression and the layer it is evaluated on. Expressions that name no parent
    // layer have nothing to be compared with.
    const VlmProcessingParameterExpression *expressionDef = dynamic_cast<const VlmProcessingParameterExpression *>( def );
    if ( !expressionDef || expressionDef->parentLayerParameterName().isEmpty() )
      continue;
    const VlmProcessingParameterDefinition *parentDef = parameterDefinition( expressionDef->parentLayerParameterName() );
    if ( !parentDef )
      continue;
    const QString text = VlmProcessingParameters::parameterAsExpression( def, parameters, context );
    if ( text.trimmed().isEmpty() )
      continue;
    const VlmExpression expression( text );
    // This pass judges column names, so a text that does not parse is passed over here rather than
    // refused.
    if ( expression.hasParserError() )
      continue;
    QStringList missing;
    VlmFields fields;
    QString layerName;
    try
    {
      // The source belongs to this block and is freed at its end. Fields and name are therefore
      // copied to variables declared outside it, for use in the comparison and the message.
      std::unique_ptr<VlmProcessingFeatureSource> source( VlmProcessingParameters::parameterAsSource( parentDef, parameters, context ) );
      if ( !source )
        continue;
      fields = source->fields();
      layerName = source->sourceName();
    }
    catch ( const VlmProcessingException & )
    {
      // A source that cannot be resolved leaves nothing to compare with; the check moves on to the
      // next parameter instead of failing.
      continue;
    }
    const QSet<QString> columns = expression.referencedColumns();
    for ( const QString &column : columns )
    {
      // An empty name and the marker for all attributes stand for no particular field, so looking
      // them up would wrongly count them as missing.
      if ( column.isEmpty() || column == VlmFeatureRequest::ALL_ATTRIBUTES )
        continue;
      if ( fields.lookupField( column ) < 0 )
        missing << column;
    }
    if ( missing.isEmpty() )
      continue;
    // A QSet has no defined order; sorting gives the same message for the same input each time.
    std::sort( missing.begin(), missing.end() );
    if ( message )
    {
      // Missing columns a and b of the layer roads end the message with: the layer roads has no
      // field "a", "b".
      QStringList quoted;
      for ( const QString &name : missing )
        quoted << QStringLiteral( "\"%1\"" ).arg( name );
      *message = tr( "Incorrect parameter value for %1: the layer %2 has no field %3" )
                 .arg( def->name(), layerName.isEmpty() ? parentDef->name() : layerName, quoted.join( QStringLiteral( ", " ) ) );
    }
    return false;
  }
  return true;
}

const VlmProcessingParameterDefinition *VlmProcessingAlgorithm::parameterDefinition( const QString &name ) const
{
  // An exact match wins over one that ignores case, whatever the order in the list. addParameter()
  // accepts names that differ only in case, so with "INPUT" and "input" registered in that order,
  // "input" finds the second one and "Input" falls through to the second loop and finds the first.
  for ( const VlmProcessingParameterDefinition *def : mParameters )
    if ( def->name() == name )
      return def;
  for ( const VlmProcessingParameterDefinition *def : mParameters )
    if ( def->name().compare( name, Qt::CaseInsensitive ) == 0 )
      return def;
  return nullptr;
}

int VlmProcessingAlgorithm::countVisibleParameters() const
{
  int count = 0;
  for ( const VlmProcessingParameterDefinition *def : mParameters )
    if ( !( def->flags() & VlmProcessingParameterDefinition::FlagHidden ) )
      count++;
  return count;
}

VlmProcessingParameterDefinitions VlmProcessingAlgorithm::destinationParameterDefinitions() const
{
  VlmProcessingParameterDefinitions result;
  for ( const VlmProcessingParameterDefinition *def : mParameters )
  {
    // Hidden destinations are left out, so this list can be shorter than the set of destinations
    // the algorithm really has.
    if ( def->flags() & VlmProcessingParameterDefinition::FlagHidden )
      continue;
    if ( def->isDestination() )
      result << def;
  }
  return result;
}

const VlmProcessingOutputDefinition *VlmProcessingAlgorithm::outputDefinition( const QString &name ) const
{
  // One pass that ignores case is enough here, because addOutput() refuses names that differ only
  // in case.
  for ( const VlmProcessingOutputDefinition *def : mOutputs )
    if ( def->name().compare( name, Qt::CaseInsensitive ) == 0 )
      return def;
  return nullptr;
}

bool VlmProcessingAlgorithm::hasHtmlOutputs() const
{
  for ( const VlmProcessingOutputDefinition *def : mOutputs )
    if ( def->type() == QLatin1String( "outputHtml" ) )
      return true;
  return false;
}

QVariantMap VlmProcessingAlgorithm::run( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback,
    bool *ok, const QVariantMap &configuration ) const
{
  // Failure is the preset: every early return below leaves it in place, and it turns true only
  // after post-processing has succeeded.
  if ( ok )
    *ok = false;
  std::unique_ptr<VlmProcessingAlgorithm> alg;
  try
  {
    // The run state is kept in members, so a new instance is used for each call. That is what lets
    // this method be const and be called repeatedly on the same algorithm.
    alg.reset( create( configuration ) );
  }
  catch ( const VlmProcessingException &e )
  {
    if ( feedback )
      feedback->reportError( e.what(), true );
    return QVariantMap();
  }

  QString error;
  // The check is made on the new instance, since initAlgorithm() may have built its parameters
  // from the configuration.
  if ( !alg->checkParameterValues( parameters, context, &error ) )
  {
    if ( feedback )
      feedback->reportError( error.isEmpty() ? tr( "Invalid parameter values" ) : error, true );
    return QVariantMap();
  }

  // prepare() reports its own exceptions. A plain false from prepareAlgorithm() comes back without
  // any message from here.
  if ( !alg->prepare( parameters, context, feedback ) )
    return QVariantMap();

  QVariantMap runRes;
  try
  {
    runRes = alg->runPrepared( parameters, context, feedback );
  }
  catch ( const VlmProcessingException &e )
  {
    if ( feedback )
      feedback->reportError( e.what(), true );
    alg->postProcess( context, feedback ); // merges what the run left in a local context
    return QVariantMap();
  }

  // a canceled run, or one whose outputs could not be written, fails and reports no output
  const QVariantMap ppRes = alg->postProcess( context, feedback );
  // postProcess() may return an empty map after a good run too, so the result map cannot tell
  // success from failure; succeeded() can.
  if ( !alg->succeeded() )
    return QVariantMap();
  if ( ok )
    *ok = true;
  // A post-processing result replaces the run's map and is not merged with it. If the run returns
  // OUTPUT and post-processing returns COUNT, the caller sees COUNT alone.
  if ( !ppRes.isEmpty() )
    runRes = ppRes;
  return runRes;
}

namespace
{
  /**
   * The vector layers that the layer parameters of \a algorithm name in \a parameters: the
   * layers the run reads, found as the run finds them (on the context's thread).
   */
  QList<VlmVectorFileWriterAccess::ReadLayer> readLayersOf( const VlmProcessingAlgorithm *algorithm, const QVariantMap &parameters,
      VlmProcessingContext &context )
  {
    QList<VlmVectorFileWriterAccess::ReadLayer> read;
    for ( const VlmProcessingParameterDefinition *definition : algorithm->parameterDefinitions() )
    {
      const QString type = definition->type();
      QList<VlmMapLayer *> layers;
      // Multiple-layer parameters can name several layers, the three types in the next branch one
      // each. Parameters of other types add nothing to the list.
      if ( type == VlmProcessingParameterMultipleLayers::typeName() )
        layers = VlmProcessingParameters::parameterAsLayerList( definition, parameters, context );
      else if ( type == VlmProcessingParameterFeatureSource::typeName() || type == VlmProcessingParameterVectorLayer::typeName()
                || type == VlmProcessingParameterMapLayer::typeName() )
        layers << VlmProcessingParameters::parameterAsLayer( definition, parameters, context );
      for ( VlmMapLayer *layer : qAsConst( layers ) )
      {
        // The cast gives null for a null entry and for a layer that is not a vector layer, so both
        // drop out here.
        if ( VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer ) )
          read << VlmVectorFileWriterAccess::readLayer( vl );
      }
    }
    return read;
  }
}

bool VlmProcessingAlgorithm::prepare( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback )
{
  // A repeated call after a successful one returns at once, without running prepareAlgorithm()
  // again or replacing mFileOutputs.
  if ( mHasPrepared )
    return true;
  try
  {
    mHasPrepared = prepareAlgorithm( parameters, context, feedback );
    // The outputs object has to exist before runPrepared(), which shares it with the context of
    // the process step. The read layers are collected now because the lookup needs the caller's
    // context.
    if ( mHasPrepared )
    {
      // the files the run reads, which its file sinks are not to write over
      mFileOutputs = std::make_shared<VlmProcessingFileOutputs>();
      mFileOutputs->addReadLayers( readLayersOf( this, parameters, context ) );
    }
    return mHasPrepared;
  }
  catch ( const VlmProcessingException &e )
  {
    // A processing exception becomes a logged message and a false result, so callers test the
    // return value. Exceptions of other types pass through.
    VlmMessageLog::logMessage( e.what(), tr( "Processing" ), Velm::Critical );
    if ( feedback )
      feedback->reportError( e.what(), true );
    return false;
  }
}

QVariantMap VlmProcessingAlgorithm::runPrepared( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback )
{
  // Steps called out of order raise an exception instead of returning an empty map, which could be
  // mistaken for a run without results.
  if ( !mHasPrepared )
    throw VlmProcessingException( tr( "The algorithm %1 has not been prepared" ).arg( id() ) );
  if ( mHasExecuted )
    throw VlmProcessingException( tr( "The algorithm %1 has already run" ).arg( id() ) );

  // On another thread than the context's the process step gets a local context with the
  // thread-safe settings; its results join the context in postProcess().
  VlmProcessingContext *runContext = &context;
  QThread *contextThread = context.thread();
  // When the caller is already on the context's thread, the process step works directly on the
  // caller's context and postProcess() has nothing to merge.
  if ( contextThread != QThread::currentThread() )
  {
    mLocalContext.reset( new VlmProcessingContext() );
    mLocalContext->copyThreadSafeSettings( context );
    mLocalContext->mSourceLayerStore = context.temporaryLayerStore();
    mLocalContext->setLayerSnapshots( mLayerSnapshots );
    runContext = mLocalContext.get();
  }

  // file sinks made by the process step join this run's outputs (a run nested in the step
  // has its own and gives the context back); they write over no file that this run or the
  // run it is part of reads
  const std::shared_ptr<VlmProcessingFileOutputs> enclosingOutputs = runContext->mFileOutputs;
  // The enclosing run has added the layers of its own parent in the same way before starting its
  // step, so a run nested two levels deep also knows what the outermost one reads.
  if ( enclosingOutputs )
    mFileOutputs->addReadLayers( enclosingOutputs->readLayers() );
  runContext->mFileOutputs = mFileOutputs;
  // skips and transform errors reported by the context reach this run's feedback too
  VlmProcessingFeedback *enclosingFeedback = VlmProcessingContext::setRunFeedback( feedback );
  // Both ways out of the process step go through this, so that a nested run gives the feedback and
  // the outputs of the enclosing run back even when it throws. The local context is handed over to
  // the caller's thread here, while still on the thread that used it and before postProcess()
  // reads from it.
  auto finish = [&] {
    VlmProcessingContext::setRunFeedback( enclosingFeedback );
    runContext->mFileOutputs = enclosingOutputs;
    if ( mLocalContext )
      mLocalContext->pushToThread( contextThread );
  };
  try
  {
    QVariantMap runResults = processAlgorithm( parameters, *runContext, feedback );
    // Set after a normal return only. After an exception it stays false, and that is how
    // postProcess() recognises a run that broke off.
    mHasExecuted = true;
    finish();
    return runResults;
  }
  catch ( ... )
  {
    // Catches every exception type, not just processing ones, because the shared state must be
    // restored in any case; the exception then goes on to the caller unchanged.
    finish();
    throw;
  }
}

QVariantMap VlmProcessingAlgorithm::postProcess( VlmProcessingContext &context, VlmProcessingFeedback *feedback )
{
  // Passing true does not hide a run that threw: mHasExecuted is still false then, and the longer
  // form treats that as a failure.
  return postProcess( context, feedback, true );
}

QVariantMap VlmProcessingAlgorithm::postProcess( VlmProcessingContext &context, VlmProcessingFeedback *feedback, bool runSucceeded )
{
  // Merging comes first, for failed runs too. The cleanup below looks for memory layers in the
  // caller's store and load list, where those of a local context arrive only through this step.
  // The reset keeps a second call from merging again.
  if ( mLocalContext )
  {
    context.takeResultsFrom( *mLocalContext );
    mLocalContext.reset();
  }
  // Outputs are committed or discarded once. A later call gets an empty map, while succeeded()
  // still tells the outcome of the first.
  if ( mHasPostProcessed )
    return QVariantMap();
  // An output that could not take every feature the run gave it is not the run's result: the
  // run fails with the count of each output, and nothing of it is written.
  bool refusedFeatures = false;
  if ( mHasExecuted && mFileOutputs )
  {
    // Taking the counts also covers outputs that lost a single feature: one refusal anywhere fails
    // the whole run. Each output gets its own message, such as "3 features could not be written to
    // roads".
    for ( const QPair<QString, long long> &refused : mFileOutputs->takeRefusedFeatures() )
    {
      const QString message = refused.second == 1 ? tr( "1 feature could not be written to %1" ).arg( refused.first )
                              : tr( "%1 features could not be written to %2" ).arg( refused.second ).arg( refused.first );
      refusedFeatures = true;
      VlmMessageLog::logMessage( message, tr( "Processing" ), Velm::Critical );
      if ( feedback )
        feedback->reportError( message, true );
    }
  }
  // Without a feedback object there is no way to cancel, so the run counts as not canceled.
  const bool canceled = feedback && feedback->isCanceled();
  // Any one of the four conditions is enough. They are tested before commitAll(), so a failing run
  // gets no file in place.
  if ( !mHasExecuted || !runSucceeded || canceled || refusedFeatures )
  {
    // nothing of a failed or canceled run is written, and its memory layers go
    if ( mFileOutputs )
    {
      mFileOutputs->discardAll();
      const QStringList memoryLayers = mFileOutputs->takeMemoryLayers();
      if ( !memoryLayers.isEmpty() )
      {
        // The load list is edited as a copy and then set back. A layer must leave both the store
        // and the list, or the list would still name a layer that no longer exists.
        QMap<QString, VlmProcessingContext::LayerDetails> toLoad = context.layersToLoadOnCompletion();
        for ( const QString &id : memoryLayers )
        {
          context.temporaryLayerStore()->removeMapLayer( id );
          toLoad.remove( id );
        }
        context.setLayersToLoadOnCompletion( toLoad );
      }
    }
    // A run whose process step threw is not marked as post-processed, and its error is reported by
    // the caller that caught it. The cancel message is therefore kept for runs that reached the
    // end of their process step.
    if ( mHasExecuted )
    {
      mHasPostProcessed = true;
      if ( canceled && feedback )
        feedback->reportError( tr( "The run was canceled: no output was written" ), true );
    }
    return QVariantMap();
  }
  // Marked before the commit, so that neither a failed commit nor an exception from
  // postProcessAlgorithm() leads to a second attempt.
  mHasPostProcessed = true;

  QString error;
  // The commit precedes postProcessAlgorithm(), which can thus count on outputs that are already
  // written. If it fails, that step is skipped and succeeded() stays false.
  if ( mFileOutputs && !mFileOutputs->commitAll( &error ) )
  {
    VlmMessageLog::logMessage( error, tr( "Processing" ), Velm::Critical );
    if ( feedback )
      feedback->reportError( error, true );
    return QVariantMap();
  }

  QVariantMap results;
  try
  {
    results = postProcessAlgorithm( context, feedback );
  }
  catch ( const VlmProcessingException &e )
  {
    VlmMessageLog::logMessage( e.what(), tr( "Processing" ), Velm::Critical );
    if ( feedback )
      feedback->reportError( e.what(), true );
    return QVariantMap();
  }
  // Success is settled before the layers are loaded. A result layer that cannot be loaded is
  // reported, but does not turn the run into a failed one.
  mSucceeded = true;
  loadLayersOnCompletion( context, feedback );
  return results;
}

void VlmProcessingAlgorithm::loadLayersOnCompletion( VlmProcessingContext &context, VlmProcessingFeedback *feedback )
{
  const QMap<QString, VlmProcessingContext::LayerDetails> layers = context.layersToLoadOnCompletion();
  // The list is copied above and cleared in the context below, so a later run with the same
  // context does not load these layers again.
  if ( layers.isEmpty() )
    return;
  context.setLayersToLoadOnCompletion( QMap<QString, VlmProcessingContext::LayerDetails>() );

  // Several layers may share one post-processor. The set holds each pointer once, which keeps the
  // deletion at the end from freeing one twice.
  QSet<VlmProcessingLayerPostProcessorInterface *> processors;
  for ( auto it = layers.constBegin(); it != layers.constEnd(); ++it )
  {
    const VlmProcessingContext::LayerDetails &details = it.value();
    // Collected before the layer is looked up, so that the post-processor is deleted even if its
    // layer turns out not to be loadable.
    if ( details.postProcessor() )
      processors.insert( details.postProcessor() );
    VlmMapLayer *layer = VlmProcessingUtils::mapLayerFromString( it.key(), context, true,
                         details.layerTypeHint );
    if ( !layer )
    {
      if ( feedback )
        feedback->reportError( tr( "Could not load the result layer %1" ).arg( it.key() ), false );
      continue;
    }
    if ( !details.name.isEmpty() )
      layer->setName( details.name );
    // The project given with the layer goes before that of the context. With neither, the layer
    // stays where it is but is still renamed and post-processed.
    VlmProject *project = details.project ? details.project : context.project();
    // A layer the project already has is not added again. One from the temporary store is taken
    // out before it is added, so that it does not have two owners.
    if ( project && !project->mapLayer( layer->id() ) )
    {
      // a layer of the temporary store moves to the project
      if ( context.temporaryLayerStore()->mapLayer( layer->id() ) )
        context.temporaryLayerStore()->takeMapLayer( layer );
      project->addMapLayer( layer );
    }
    // The post-processor comes last and so sees the layer under its final name and, where there is
    // a project, already in it.
    if ( details.postProcessor() )
      details.postProcessor()->postProcessLayer( layer, context, feedback );
  }
  // the library owns the post-processors once they are attached to layer details
  qDeleteAll( processors );
}

VlmExpressionContext VlmProcessingAlgorithm::createExpressionContext( const QVariantMap &parameters, VlmProcessingContext &context,
    VlmProcessingFeatureSource *source ) const
{
  VlmExpressionContext c = context.expressionContext();
  // This is a copy, so the scopes added here do not reach the caller's context. Global and project
  // scopes are supplied only if the caller brought none, which avoids having them twice.
  if ( c.scopeCount() == 0 )
  {
    c.appendScope( VlmExpressionContextUtils::globalScope() );
    c.appendScope( VlmExpressionContextUtils::projectScope( context.project() ) );
  }
  c.appendScope( VlmExpressionContextUtils::processingAlgorithmScope( this, parameters, context ) );
  // The source is optional; without one, the context ends with the scope of the algorithm.
  if ( source )
    c.appendScope( source->createExpressionContextScope() );
  return c;
}

bool VlmProcessingAlgorithm::validateInputCrs( const QVariantMap &parameters, VlmProcessingContext &context ) const
{
  VlmCoordinateReferenceSystem crs;
  // The first layer found sets the reference and each later one is compared with it. Inputs in
  // EPSG:4326, EPSG:4326 and EPSG:3857 fail at the third; with no layer or just one, the result is
  // true.
  bool first = true;
  for ( const VlmProcessingParameterDefinition *def : mParameters )
  {
    VlmCoordinateReferenceSystem layerCrs;
    const QString type = def->type();
    if ( type == QLatin1String( "layer" ) || type == QLatin1String( "raster" ) || type == QLatin1String( "vector" ) )
    {
      if ( VlmMapLayer *layer = VlmProcessingParameters::parameterAsLayer( def, parameters, context ) )
        layerCrs = layer->crs();
      else
        continue;
    }
    else if ( type == QLatin1String( "source" ) )
    {
      // Sources are created for the caller, so the pointer frees this one once its CRS has been
      // read.
      std::unique_ptr<VlmProcessingFeatureSource> source( VlmProcessingParameters::parameterAsSource( def, parameters, context ) );
      if ( !source )
        continue;
      layerCrs = source->sourceCrs();
    }
    else if ( type == QLatin1String( "multilayer" ) )
    {
      // The layers of a list are compared with the same reference as the single ones, so a list
      // can set it as well as break it.
      for ( VlmMapLayer *layer : VlmProcessingParameters::parameterAsLayerList( def, parameters, context ) )
      {
        if ( first )
        {
          crs = layer->crs();
          first = false;
        }
        else if ( layer->crs() != crs )
          return false;
      }
      // Skips the comparison below, where layerCrs would still be unset for this parameter and
      // would not match a valid reference.
      continue;
    }
    else
      continue;
    if ( first )
    {
      crs = layerCrs;
      first = false;
    }
    else if ( layerCrs != crs )
      return false;
  }
  return true;
}

QString VlmProcessingAlgorithm::asPythonCommand( const QVariantMap &parameters, VlmProcessingContext &context ) const
{
  QStringList parts;
  for ( const VlmProcessingParameterDefinition *def : mParameters )
  {
    if ( def->flags() & VlmProcessingParameterDefinition::FlagHidden )
      continue;
    // Values the caller did not give are left out instead of being written with a default, so the
    // command shows what was really set.
    if ( !parameters.contains( def->name() ) )
      continue;
    parts << QStringLiteral( "%1: %2" ).arg( VlmProcessingUtils::stringToPythonLiteral( def->name() ),
                                            def->valueAsPythonString( parameters.value( def->name() ), context ) );
  }
  // Both placeholders are filled by one arg() call, so a "%1" or "%2" inside a parameter value is
  // not mistaken for a placeholder.
  return QStringLiteral( "VlmApplication.processingRegistry().algorithmById(%1).run({%2}, context, feedback)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( id() ), parts.join( QStringLiteral( ", " ) ) );
}

bool VlmProcessingAlgorithm::addParameter( VlmProcessingParameterDefinition *definition, bool createOutput )
{
  if ( !definition )
    return false;
  for ( const VlmProcessingParameterDefinition *def : qAsConst( mParameters ) )
  {
    // A refused definition is neither stored nor deleted here. The pointer comparison catches the
    // same object being added twice, which the destructor would then delete twice.
    if ( def == definition || def->name() == definition->name() )
    {
      VlmMessageLog::logMessage( tr( "Duplicate parameter %1 registered for alg %2" ).arg( definition->name(), id() ), tr( "Processing" ) );
      return false;
    }
  }
  // Does for one parameter what setProvider() does for those already present, as create() sets the
  // provider before the parameters are added.
  if ( definition->isDestination() && mProvider )
  {
    if ( auto *destParam = dynamic_cast<VlmProcessingDestinationParameter *>( definition ) )
    {
      destParam->mOriginalProvider = mProvider;
      destParam->setSupportsNonFileBasedOutput( mProvider->supportsNonFileBasedOutput() );
    }
  }
  // From here the algorithm owns the definition. A false from the output step below leaves the
  // parameter in the list, unlike the false returns above, so the caller must not delete it then.
  mParameters << definition;
  definition->mAlgorithm = this;
  if ( createOutput )
    return createAutoOutputForParameter( definition );
  return true;
}

void VlmProcessingAlgorithm::removeParameter( const QString &name )
{
  // The lookup falls back to ignoring case, so "input" can remove "INPUT" if there is no exact
  // match. The list of outputs is not touched: an output that was created for the parameter stays
  // until removeOutput() is called.
  const VlmProcessingParameterDefinition *def = parameterDefinition( name );
  if ( def )
  {
    mParameters.removeAll( def );
    delete def;
  }
}

void VlmProcessingAlgorithm::removeOutput( const QString &name )
{
  for ( int i = 0; i < mOutputs.size(); ++i )
  {
    // Only the exact name matches here, unlike in outputDefinition().
    if ( mOutputs.at( i )->name() == name )
    {
      delete mOutputs.takeAt( i );
      return;
    }
  }
}

bool VlmProcessingAlgorithm::addOutput( VlmProcessingOutputDefinition *definition )
{
  if ( !definition )
    return false;
  for ( const VlmProcessingOutputDefinition *def : qAsConst( mOutputs ) )
  {
    // Names that differ only in case count as duplicates, which outputDefinition() relies on. As
    // with parameters, a refused definition is left to the caller to delete.
    if ( def == definition || def->name().compare( definition->name(), Qt::CaseInsensitive ) == 0 )
    {
      VlmMessageLog::logMessage( tr( "Duplicate output %1 registered for alg %2" ).arg( definition->name(), id() ), tr( "Processing" ) );
      return false;
    }
  }
  mOutputs << definition;
  definition->mAlgorithm = this;
  return true;
}

bool VlmProcessingAlgorithm::createAutoOutputForParameter( VlmProcessingParameterDefinition *parameter )
{
  // True means that nothing went wrong, not that an output was created: a parameter that is no
  // destination, or a destination without an output definition, is no error.
  if ( !parameter->isDestination() )
    return true;
  const auto *dest = dynamic_cast<const VlmProcessingDestinationParameter *>( parameter );
  if ( !dest )
    return true;
  VlmProcessingOutputDefinition *output = dest->toOutputDefinition();
  if ( !output )
    return true;
  // The rename has to come before addOutput(), which checks for duplicates by name.
  if ( parameter->flags() & VlmProcessingParameterDefinition::FlagIsModelOutput )
    output->setName( parameter->name() );
  if ( !addOutput( output ) )
  {
    // addOutput() did not take the new definition over and nobody else holds it, so it is deleted
    // here.
    delete output;
    return false;
  }
  return true;
}

bool VlmProcessingAlgorithm::prepareAlgorithm( const QVariantMap &, VlmProcessingContext &, VlmProcessingFeedback * )
{
  // By default there is nothing to prepare. An override that returns false stops the run before
  // its process step.
  return true;
}

QVariantMap VlmProcessingAlgorithm::postProcessAlgorithm( VlmProcessingContext &, VlmProcessingFeedback * )
{
  // The empty map tells run() to keep the results of the process step.
  return QVariantMap();
}

QString VlmProcessingAlgorithm::parameterAsString( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  // The helpers from here on share one pattern: the name is resolved by parameterDefinition(),
  // exact spelling first, and the definition goes on together with the whole value map. A name
  // that is not registered is passed on as a null definition; parameterAsSink() alone tests for
  // that first.
  return VlmProcessingParameters::parameterAsString( parameterDefinition( name ), parameters, context );
}

QString VlmProcessingAlgorithm::parameterAsExpression( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsExpression( parameterDefinition( name ), parameters, context );
}

double VlmProcessingAlgorithm::parameterAsDouble( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsDouble( parameterDefinition( name ), parameters, context );
}

int VlmProcessingAlgorithm::parameterAsInt( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsInt( parameterDefinition( name ), parameters, context );
}

QList<int> VlmProcessingAlgorithm::parameterAsInts( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsInts( parameterDefinition( name ), parameters, context );
}

int VlmProcessingAlgorithm::parameterAsEnum( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsEnum( parameterDefinition( name ), parameters, context );
}

QList<int> VlmProcessingAlgorithm::parameterAsEnums( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsEnums( parameterDefinition( name ), parameters, context );
}

bool VlmProcessingAlgorithm::parameterAsBool( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsBool( parameterDefinition( name ), parameters, context );
}

VlmFeatureSink *VlmProcessingAlgorithm::parameterAsSink( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context,
    QString &destinationIdentifier, const VlmFields &fields, VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs,
    VlmFeatureSink::SinkFlags sinkFlags ) const
{
  // A misspelled sink name is a mistake in the algorithm, so it stops the run with the name in the
  // message.
  if ( !parameterDefinition( name ) )
    throw VlmProcessingException( tr( "No parameter definition for the sink '%1'" ).arg( name ) );
  return VlmProcessingParameters::parameterAsSink( parameterDefinition( name ), parameters, fields, geometryType, crs, context, destinationIdentifier, sinkFlags );
}

VlmProcessingFeatureSource *VlmProcessingAlgorithm::parameterAsSource( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  // The caller owns the returned source and must allow for null, as checkParameterValues() and
  // validateInputCrs() do.
  return VlmProcessingParameters::parameterAsSource( parameterDefinition( name ), parameters, context );
}

QString VlmProcessingAlgorithm::parameterAsCompatibleSourceLayerPath( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context,
    const QStringList &compatibleFormats, const QString &preferredFormat, VlmProcessingFeedback *feedback ) const
{
  return VlmProcessingParameters::parameterAsCompatibleSourceLayerPath( parameterDefinition( name ), parameters, context, compatibleFormats, preferredFormat, feedback );
}

VlmMapLayer *VlmProcessingAlgorithm::parameterAsLayer( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsLayer( parameterDefinition( name ), parameters, context );
}

VlmRasterLayer *VlmProcessingAlgorithm::parameterAsRasterLayer( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsRasterLayer( parameterDefinition( name ), parameters, context );
}

QString VlmProcessingAlgorithm::parameterAsOutputLayer( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsOutputLayer( parameterDefinition( name ), parameters, context );
}

QString VlmProcessingAlgorithm::parameterAsFileOutput( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsFileOutput( parameterDefinition( name ), parameters, context );
}

VlmVectorLayer *VlmProcessingAlgorithm::parameterAsVectorLayer( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsVectorLayer( parameterDefinition( name ), parameters, context );
}

VlmCoordinateReferenceSystem VlmProcessingAlgorithm::parameterAsCrs( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsCrs( parameterDefinition( name ), parameters, context );
}

VlmRectangle VlmProcessingAlgorithm::parameterAsExtent( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context,
    const VlmCoordinateReferenceSystem &crs ) const
{
  return VlmProcessingParameters::parameterAsExtent( parameterDefinition( name ), parameters, context, crs );
}

VlmGeometry VlmProcessingAlgorithm::parameterAsExtentGeometry( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context,
    const VlmCoordinateReferenceSystem &crs )
{
  return VlmProcessingParameters::parameterAsExtentGeometry( parameterDefinition( name ), parameters, context, crs );
}

VlmCoordinateReferenceSystem VlmProcessingAlgorithm::parameterAsExtentCrs( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context )
{
  return VlmProcessingParameters::parameterAsExtentCrs( parameterDefinition( name ), parameters, context );
}

VlmPointXY VlmProcessingAlgorithm::parameterAsPoint( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context,
    const VlmCoordinateReferenceSystem &crs ) const
{
  return VlmProcessingParameters::parameterAsPoint( parameterDefinition( name ), parameters, context, crs );
}

VlmCoordinateReferenceSystem VlmProcessingAlgorithm::parameterAsPointCrs( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context )
{
  return VlmProcessingParameters::parameterAsPointCrs( parameterDefinition( name ), parameters, context );
}

QString VlmProcessingAlgorithm::parameterAsFile( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsFile( parameterDefinition( name ), parameters, context );
}

QVariantList VlmProcessingAlgorithm::parameterAsMatrix( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsMatrix( parameterDefinition( name ), parameters, context );
}

QList<VlmMapLayer *> VlmProcessingAlgorithm::parameterAsLayerList( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsLayerList( parameterDefinition( name ), parameters, context );
}

QList<double> VlmProcessingAlgorithm::parameterAsRange( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsRange( parameterDefinition( name ), parameters, context );
}

QStringList VlmProcessingAlgorithm::parameterAsFields( const QVariantMap &parameters, const QString &name, VlmProcessingContext &context ) const
{
  return VlmProcessingParameters::parameterAsFields( parameterDefinition( name ), parameters, context );
}

namespace
{
  QString describeValue( const QVariantMap &parameters, const QString &name, bool *isExpression )
  {
    QVariant var = parameters.value( name );
    // Source and output definitions are unwrapped first, since what they hold may be a property,
    // which the next step then resolves.
    if ( var.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
      var = var.value<VlmProcessingFeatureSourceDefinition>().source;
    else if ( var.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
      var = var.value<VlmProcessingOutputLayerDefinition>().sink;
    *isExpression = false;
    if ( var.userType() == qMetaTypeId<VlmProperty>() )
    {
      const VlmProperty p = var.value<VlmProperty>();
      // A static property stands for its value, which is then treated like one given directly. Any
      // other kind is described by its expression text, with the flag set to tell the callers so.
      if ( p.propertyType() == VlmProperty::StaticProperty )
        var = p.staticValue();
      else
      {
        *isExpression = true;
        return p.expressionString();
      }
    }
    // Values that are not strings, a layer pointer for instance, give an empty text, which the
    // callers report as an invalid value.
    if ( var.type() == QVariant::String )
      return var.toString();
    return QString();
  }
}

QString VlmProcessingAlgorithm::invalidSourceError( const QVariantMap &parameters, const QString &name )
{
  // A missing key is told apart from an unusable value, as describeValue() would return an empty
  // text for both.
  if ( !parameters.contains( name ) )
    return tr( "Could not load source layer for %1: no value specified for parameter" ).arg( name );
  bool isExpression = false;
  const QString text = describeValue( parameters, name, &isExpression );
  if ( isExpression )
    return tr( "Could not load source layer for %1: %2" ).arg( name, text );
  // INPUT set to "roads.shp" gives "Could not load source layer for INPUT: roads.shp not found".
  // An expression is shown without "not found", since its text is not the name of a layer.
  if ( !text.isEmpty() )
    return tr( "Could not load source layer for %1: %2 not found" ).arg( name, text );
  return tr( "Could not load source layer for %1: invalid value" ).arg( name );
}

QString VlmProcessingAlgorithm::invalidRasterError( const QVariantMap &parameters, const QString &name )
{
  // Takes the same steps and uses the same wording as invalidSourceError(), so a change to one
  // message usually concerns the other.
  if ( !parameters.contains( name ) )
    return tr( "Could not load source layer for %1: no value specified for parameter" ).arg( name );
  bool isExpression = false;
  const QString text = describeValue( parameters, name, &isExpression );
  if ( isExpression )
    return tr( "Could not load source layer for %1: %2" ).arg( name, text );
  if ( !text.isEmpty() )
    return tr( "Could not load source layer for %1: %2 not found" ).arg( name, text );
  return tr( "Could not load source layer for %1: invalid value" ).arg( name );
}

QString VlmProcessingAlgorithm::invalidSinkError( const QVariantMap &parameters, const QString &name )
{
  if ( !parameters.contains( name ) )
    return tr( "Could not create destination layer for %1: no value specified for parameter" ).arg( name );
  bool isExpression = false;
  const QString text = describeValue( parameters, name, &isExpression );
  if ( isExpression )
    return tr( "Could not create destination layer for %1: %2" ).arg( name, text );
  // No "not found" here, because a destination does not have to exist beforehand: OUTPUT set to
  // "out.shp" gives "Could not create destination layer for OUTPUT: out.shp".
  if ( !text.isEmpty() )
    return tr( "Could not create destination layer for %1: %2" ).arg( name, text );
  return tr( "Could not create destination layer for %1: invalid value" ).arg( name );
}
