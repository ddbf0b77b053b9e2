#include "vlmprocessingmodelchildalgorithm.h"

#include "vlmapplication.h"
#include "vlmexception.h"
#include "vlmprocessingalgorithm.h"
#include "vlmprocessingmodelalgorithm.h"
#include "vlmprocessingregistry.h"
#include "vlmprocessingutils.h"

namespace
{
  VlmProcessingAlgorithm *createFromRegistry( const QString &id, const QVariantMap &configuration )
  {
    if ( id.isEmpty() )
      return nullptr;
    return VlmApplication::processingRegistry()->createAlgorithmById( id, configuration );
  }

  VlmProcessingAlgorithm *copyOf( const VlmProcessingAlgorithm *algorithm, const QVariantMap &configuration )
  {
    if ( !algorithm )
      return nullptr;
    try
    {
      return algorithm->create( configuration );
    }
    catch ( const VlmProcessingException & )
    {
      return nullptr;
    }
  }
}

VlmProcessingModelChildAlgorithm::VlmProcessingModelChildAlgorithm( const QString &algorithmId )
{
  setAlgorithmId( algorithmId );
}

VlmProcessingModelChildAlgorithm::VlmProcessingModelChildAlgorithm( const VlmProcessingModelChildAlgorithm &other )
  : VlmProcessingModelComponent( other )
  , mId( other.mId )
  , mAlgorithmId( other.mAlgorithmId )
  , mConfiguration( other.mConfiguration )
  , mParams( other.mParams )
  , mModelOutputs( other.mModelOutputs )
  , mActive( other.mActive )
  , mDependencies( other.mDependencies )
  , mParametersCollapsed( other.mParametersCollapsed )
  , mOutputsCollapsed( other.mOutputsCollapsed )
{
  mAlgorithm.reset( copyOf( other.algorithm(), mConfiguration ) );
}

VlmProcessingModelChildAlgorithm &VlmProcessingModelChildAlgorithm::operator=( const VlmProcessingModelChildAlgorithm &other )
{
  if ( this == &other )
    return *this;
  VlmProcessingModelComponent::operator=( other );
  mId = other.mId;
  mAlgorithmId = other.mAlgorithmId;
  mConfiguration = other.mConfiguration;
  mAlgorithm.reset( copyOf( other.algorithm(), mConfiguration ) );
  mParams = other.mParams;
  mModelOutputs = other.mModelOutputs;
  mActive = other.mActive;
  mDependencies = other.mDependencies;
  mParametersCollapsed = other.mParametersCollapsed;
  mOutputsCollapsed = other.mOutputsCollapsed;
  return *this;
}

VlmProcessingModelChildAlgorithm::~VlmProcessingModelChildAlgorithm() = default;

void VlmProcessingModelChildAlgorithm::generateChildId( const VlmProcessingModelAlgorithm &model )
{
  int i = 1;
  QString id;
  const QMap<QString, VlmProcessingModelChildAlgorithm> children = model.childAlgorithms();
  const QString base = QString( mAlgorithmId ).replace( ':', '_' );
  while ( true )
  {
    id = QStringLiteral( "%1_%2" ).arg( base.isEmpty() ? QStringLiteral( "child" ) : base ).arg( i );
    if ( !children.contains( id ) )
      break;
    i++;
  }
  mId = id;
}

bool VlmProcessingModelChildAlgorithm::setAlgorithmId( const QString &algorithmId )
{
  mAlgorithmId = algorithmId;
  mAlgorithm.reset( createFromRegistry( mAlgorithmId, mConfiguration ) );
  return static_cast<bool>( mAlgorithm );
}

bool VlmProcessingModelChildAlgorithm::reattach() const
{
  if ( mAlgorithm )
    return true;
  mAlgorithm.reset( createFromRegistry( mAlgorithmId, mConfiguration ) );
  return static_cast<bool>( mAlgorithm );
}

void VlmProcessingModelChildAlgorithm::setConfiguration( const QVariantMap &configuration )
{
  mConfiguration = configuration;
  mAlgorithm.reset( createFromRegistry( mAlgorithmId, mConfiguration ) );
}

void VlmProcessingModelChildAlgorithm::setModelOutputs( const QMap<QString, VlmProcessingModelOutput> &outputs )
{
  mModelOutputs = outputs;
  for ( auto it = mModelOutputs.begin(); it != mModelOutputs.end(); ++it )
  {
    if ( it.value().childId().isEmpty() )
      it.value().setChildId( mId );
  }
}

bool VlmProcessingModelChildAlgorithm::removeModelOutput( const QString &name )
{
  return mModelOutputs.remove( name ) > 0;
}

QVariant VlmProcessingModelChildAlgorithm::toVariant() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "id" ), mId );
  map.insert( QStringLiteral( "alg_id" ), mAlgorithmId );
  map.insert( QStringLiteral( "alg_config" ), mConfiguration );
  map.insert( QStringLiteral( "active" ), mActive );
  map.insert( QStringLiteral( "dependencies" ), mDependencies );
  map.insert( QStringLiteral( "parameters_collapsed" ), mParametersCollapsed );
  map.insert( QStringLiteral( "outputs_collapsed" ), mOutputsCollapsed );
  saveCommonProperties( map );

  QVariantMap paramMap;
  for ( auto it = mParams.constBegin(); it != mParams.constEnd(); ++it )
  {
    QVariantList sources;
    for ( const VlmProcessingModelChildParameterSource &source : it.value() )
      sources << source.toVariant();
    paramMap.insert( it.key(), sources );
  }
  map.insert( QStringLiteral( "params" ), paramMap );

  QVariantMap outputMap;
  for ( auto it = mModelOutputs.constBegin(); it != mModelOutputs.constEnd(); ++it )
    outputMap.insert( it.key(), it.value().toVariant() );
  map.insert( QStringLiteral( "outputs" ), outputMap );
  return map;
}

bool VlmProcessingModelChildAlgorithm::loadVariant( const QVariant &child )
{
  const QVariantMap map = child.toMap();
  if ( !map.contains( QStringLiteral( "id" ) ) || !map.contains( QStringLiteral( "alg_id" ) ) )
    return false;
  mId = map.value( QStringLiteral( "id" ) ).toString();
  mConfiguration = map.value( QStringLiteral( "alg_config" ) ).toMap();
  setAlgorithmId( map.value( QStringLiteral( "alg_id" ) ).toString() );
  mActive = map.value( QStringLiteral( "active" ), true ).toBool();
  mDependencies = map.value( QStringLiteral( "dependencies" ) ).toStringList();
  mParametersCollapsed = map.value( QStringLiteral( "parameters_collapsed" ), true ).toBool();
  mOutputsCollapsed = map.value( QStringLiteral( "outputs_collapsed" ), true ).toBool();
  restoreCommonProperties( map );

  mParams.clear();
  const QVariantMap paramMap = map.value( QStringLiteral( "params" ) ).toMap();
  for ( auto it = paramMap.constBegin(); it != paramMap.constEnd(); ++it )
  {
    VlmProcessingModelChildParameterSources sources;
    for ( const QVariant &sourceVar : it.value().toList() )
    {
      VlmProcessingModelChildParameterSource source;
      if ( !source.loadVariant( sourceVar.toMap() ) )
        return false;
      sources << source;
    }
    mParams.insert( it.key(), sources );
  }

  mModelOutputs.clear();
  const QVariantMap outputMap = map.value( QStringLiteral( "outputs" ) ).toMap();
  for ( auto it = outputMap.constBegin(); it != outputMap.constEnd(); ++it )
  {
    VlmProcessingModelOutput output;
    if ( !output.loadVariant( it.value().toMap() ) )
      return false;
    mModelOutputs.insert( it.key(), output );
  }
  return true;
}

QString VlmProcessingModelChildAlgorithm::asPythonCode() const
{
  QStringList lines;
  if ( !description().isEmpty() )
    lines << QStringLiteral( "# %1" ).arg( QString( description() ).replace( '\n', ' ' ).replace( '\r', ' ' ) );
  lines << QStringLiteral( "alg_params = {" );
  for ( auto it = mParams.constBegin(); it != mParams.constEnd(); ++it )
  {
    QStringList parts;
    for ( const VlmProcessingModelChildParameterSource &source : it.value() )
      parts << source.asPythonCode();
    QString value;
    const VlmProcessingParameterDefinition *def = mAlgorithm ? mAlgorithm->parameterDefinition( it.key() ) : nullptr;
    if ( parts.size() == 1 && !( def && def->type() == QLatin1String( "multilayer" ) ) )
      value = parts.first();
    else
      value = QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( ", " ) ) );
    lines << QStringLiteral( "    %1: %2," ).arg( VlmProcessingUtils::stringToPythonLiteral( it.key() ), value );
  }
  if ( mAlgorithm )
  {
    // destinations that are not model outputs go to temporary outputs
    for ( const VlmProcessingParameterDefinition *def : mAlgorithm->parameterDefinitions() )
    {
      if ( !def->isDestination() )
        continue;
      bool isModelOutput = false;
      for ( auto it = mModelOutputs.constBegin(); it != mModelOutputs.constEnd(); ++it )
        isModelOutput |= it.value().childOutputName() == def->name();
      if ( !isModelOutput )
        lines << QStringLiteral( "    %1: 'TEMPORARY_OUTPUT'," ).arg( VlmProcessingUtils::stringToPythonLiteral( def->name() ) );
    }
  }
  for ( auto it = mModelOutputs.constBegin(); it != mModelOutputs.constEnd(); ++it )
  {
    lines << QStringLiteral( "    %1: parameters.get(%2, 'TEMPORARY_OUTPUT')," ).arg( VlmProcessingUtils::stringToPythonLiteral( it.value().childOutputName() ),
          VlmProcessingUtils::stringToPythonLiteral( mId + ':' + it.value().name() ) );
  }
  lines << QStringLiteral( "}" );
  lines << QStringLiteral( "outputs[%1] = _run(%2, alg_params, context, feedback)" )
        .arg( VlmProcessingUtils::stringToPythonLiteral( mId ), VlmProcessingUtils::stringToPythonLiteral( mAlgorithmId ) );
  for ( auto it = mModelOutputs.constBegin(); it != mModelOutputs.constEnd(); ++it )
  {
    lines << QStringLiteral( "results[%1] = outputs[%2][%3]" ).arg( VlmProcessingUtils::stringToPythonLiteral( mId + ':' + it.value().name() ),
          VlmProcessingUtils::stringToPythonLiteral( mId ), VlmProcessingUtils::stringToPythonLiteral( it.value().childOutputName() ) );
  }
  return lines.join( '\n' );
}
