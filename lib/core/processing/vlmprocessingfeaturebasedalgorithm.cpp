/*
 * Runs algorithms that turn each input feature into zero or more output features. The base class
 * declares the INPUT and OUTPUT parameters, opens the source and the sink, and drives the loop,
 * while subclasses supply processFeature() and override the hooks for types, fields, CRS and
 * request. The source is opened before the hooks that shape the sink are called, and it is
 * released when processing completes or reading fails. A separate check decides whether a layer
 * can be edited in place by the algorithm.
 */
#include "vlmprocessingfeaturebasedalgorithm.h"

#include "vlmexception.h"
#include "vlmvectorlayer.h"

VlmProcessingFeatureBasedAlgorithm::~VlmProcessingFeatureBasedAlgorithm() = default;

VlmProcessingAlgorithm::Flags VlmProcessingFeatureBasedAlgorithm::flags() const
{
  return VlmProcessingAlgorithm::flags() | FlagSupportsInPlaceEdits;
}

// Parameters from initParameters() are placed between INPUT and OUTPUT, so a subclass adds only
// its own there.
void VlmProcessingFeatureBasedAlgorithm::initAlgorithm( const QVariantMap &configuration )
{
  addParameter( new VlmProcessingParameterFeatureSource( QStringLiteral( "INPUT" ), QCoreApplication::translate( "VlmProcessingFeatureBasedAlgorithm", "Input layer" ), inputLayerTypes() ) );
  initParameters( configuration );
  addParameter( new VlmProcessingParameterFeatureSink( QStringLiteral( "OUTPUT" ), outputName(), outputLayerType() ) );
}

QList<int> VlmProcessingFeatureBasedAlgorithm::inputLayerTypes() const
{
  return QList<int>() << VlmProcessing::TypeVectorAnyGeometry;
}

VlmProcessing::SourceType VlmProcessingFeatureBasedAlgorithm::outputLayerType() const
{
  return VlmProcessing::TypeVectorAnyGeometry;
}

VlmProcessingFeatureSource::Flag VlmProcessingFeatureBasedAlgorithm::sourceFlags() const
{
  return static_cast<VlmProcessingFeatureSource::Flag>( 0 );
}

VlmFeatureSink::SinkFlags VlmProcessingFeatureBasedAlgorithm::sinkFlags() const
{
  return VlmFeatureSink::SinkFlags();
}

VlmWkbTypes::Type VlmProcessingFeatureBasedAlgorithm::outputWkbType( VlmWkbTypes::Type inputWkbType ) const
{
  return inputWkbType;
}

VlmFields VlmProcessingFeatureBasedAlgorithm::outputFields( const VlmFields &inputFields ) const
{
  return inputFields;
}

VlmCoordinateReferenceSystem VlmProcessingFeatureBasedAlgorithm::outputCrs( const VlmCoordinateReferenceSystem &inputCrs ) const
{
  return inputCrs;
}

// Adds nothing by default, for algorithms that need only the input and the output.
void VlmProcessingFeatureBasedAlgorithm::initParameters( const QVariantMap & )
{
}

VlmFeatureRequest VlmProcessingFeatureBasedAlgorithm::request() const
{
  return VlmFeatureRequest();
}

// Gives an invalid CRS before prepareSource() and again after the run has released the source.
// Hooks called during processing can rely on it.
VlmCoordinateReferenceSystem VlmProcessingFeatureBasedAlgorithm::sourceCrs() const
{
  return mSource ? mSource->sourceCrs() : VlmCoordinateReferenceSystem();
}

void VlmProcessingFeatureBasedAlgorithm::prepareSource( const QVariantMap &parameters, VlmProcessingContext &context )
{
  // Replaces and frees a source left from an earlier call; the result is null when INPUT cannot be
  // resolved.
  mSource.reset( parameterAsSource( parameters, QStringLiteral( "INPUT" ), context ) );
}

QVariantMap VlmProcessingFeatureBasedAlgorithm::processAlgorithm( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback )
{
  prepareSource( parameters, context );
  if ( !mSource )
    throw VlmProcessingException( invalidSourceError( parameters, QStringLiteral( "INPUT" ) ) );

  QString dest;
  // The source must already be open, as its fields, geometry type and CRS are the input to the
  // output hooks. The call also fills dest, which becomes the OUTPUT result.
  std::unique_ptr<VlmFeatureSink> sink( parameterAsSink( parameters, QStringLiteral( "OUTPUT" ), context, dest,
                                        outputFields( mSource->fields() ), outputWkbType( mSource->wkbType() ),
                                        outputCrs( mSource->sourceCrs() ), sinkFlags() ) );
  if ( !sink )
    throw VlmProcessingException( invalidSinkError( parameters, QStringLiteral( "OUTPUT" ) ) );

  const long long count = mSource->featureCount();
  // With 200 features the step is 0.5, so progress stands at 1.5 after the third. A count of zero
  // or below uses 1 and avoids the division.
  const double step = count > 0 ? 100.0 / static_cast<double>( count ) : 1;
  long long current = 0;

  VlmFeatureIterator it = mSource->getFeatures( request(), VlmProcessingFeatureSource::Flags( sourceFlags() ) );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    // Cancelling leaves the loop without an exception: features written so far are flushed and
    // dest is still returned.
    if ( feedback && feedback->isCanceled() )
      break;
    QList<VlmFeature> transformed = processFeature( f, context, feedback );
    // An empty list means the feature is dropped and is no error. A failed write is reported, and
    // the loop goes on with the next feature.
    if ( !transformed.isEmpty() && !sink->addFeatures( transformed, VlmFeatureSink::FastInsert ) )
    {
      if ( feedback )
        feedback->reportError( QCoreApplication::translate( "VlmProcessingFeatureBasedAlgorithm", "Could not write feature %1" ).arg( f.id() ), false );
    }
    if ( feedback )
      feedback->setProgress( static_cast<double>( ++current ) * step );
  }
  // an output of the features that could be read is no result of the run
  if ( it.hasError() )
  {
    // The message is copied before the sink and the source are released, and the exception keeps
    // the outputs from being returned.
    const QString error = it.errorMessage();
    sink.reset();
    mSource.reset();
    throw VlmProcessingException( error );
  }
  sink->flushBuffer();
  sink.reset();
  mSource.reset();

  QVariantMap outputs;
  outputs.insert( QStringLiteral( "OUTPUT" ), dest );
  return outputs;
}

// Calls inputLayerTypes() and outputWkbType() without an open source, so overrides of them must
// not depend on one.
bool VlmProcessingFeatureBasedAlgorithm::supportInPlaceEdit( const VlmMapLayer *l ) const
{
  const VlmVectorLayer *layer = qobject_cast<const VlmVectorLayer *>( l );
  if ( !layer )
    return false;
  const VlmWkbTypes::GeometryType inPlaceGeometryType = layer->geometryType();
  const QList<int> types = inputLayerTypes();
  // These types accept any vector layer, so the output geometry is not compared.
  if ( types.isEmpty() || types.contains( VlmProcessing::TypeMapLayer ) || types.contains( VlmProcessing::TypeVector ) )
    return true;
  // A change within one geometry type is accepted: Polygon to MultiPolygon passes, Polygon to
  // Point does not.
  if ( types.contains( VlmProcessing::TypeVectorAnyGeometry ) && inPlaceGeometryType != VlmWkbTypes::NullGeometry )
    return outputWkbType( layer->wkbType() ) == layer->wkbType() || VlmWkbTypes::geometryType( outputWkbType( layer->wkbType() ) ) == inPlaceGeometryType;
  if ( ( types.contains( VlmProcessing::TypeVectorPoint ) && inPlaceGeometryType == VlmWkbTypes::PointGeometry )
       || ( types.contains( VlmProcessing::TypeVectorLine ) && inPlaceGeometryType == VlmWkbTypes::LineGeometry )
       || ( types.contains( VlmProcessing::TypeVectorPolygon ) && inPlaceGeometryType == VlmWkbTypes::PolygonGeometry ) )
    return VlmWkbTypes::geometryType( outputWkbType( layer->wkbType() ) ) == inPlaceGeometryType;
  // Reached, for instance, by a layer without geometry when only TypeVectorAnyGeometry is
  // accepted.
  return false;
}
