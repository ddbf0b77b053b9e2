/*
 * Runs a set of child algorithms as one algorithm, and edits, stores, loads and exports that set.
 * The parameter sources and explicit dependencies of the children form a graph, which decides the
 * order of the run and which values can feed which child. Edits of the child set end in
 * updateDestinationParameters(), which derives the model's destination parameters from the
 * children's outputs. A run computes the parameters of one child at a time from the model's
 * parameters and the results of the children that ran before it. toVariant() and loadVariant()
 * carry the content for files and for new instances.
 */
#include "vlmprocessingmodelalgorithm.h"

#include "vlmexception.h"
#include "vlmexpression.h"
#include "vlmexpressioncontextscope.h"
#include "vlmexpressioncontextutils.h"
#include "vlmprocessingutils.h"
#include "vlmxmlutils.h"

#include <QDomDocument>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

namespace
{
  QString tr( const char *text ) { return QCoreApplication::translate( "VlmProcessingModelAlgorithm", text ); }

  // A variable name from a model parameter or child output name.
  QString safeName( const QString &name )
  {
    QString s = name;
    // Each character other than an ASCII letter, digit or underscore becomes one underscore: "my
    // layer-1" gives "my_layer_1". Names that differ only in such characters therefore share one
    // variable name.
    s.replace( QRegularExpression( QStringLiteral( "[^a-zA-Z0-9_]" ) ), QStringLiteral( "_" ) );
    return s;
  }
}

VlmProcessingModelAlgorithm::VlmProcessingModelAlgorithm( const QString &name, const QString &group, const QString &groupId )
  : mModelName( name.isEmpty() ? tr( "model" ) : name )
  , mModelGroup( group )
  , mModelGroupId( groupId )
{}

// Declares nothing, because the parameters of a model come from its content: loadVariant() and
// addModelParameter() add them, and updateDestinationParameters() adds the destinations.
void VlmProcessingModelAlgorithm::initAlgorithm( const QVariantMap & )
{
}

VlmProcessingAlgorithm::Flags VlmProcessingModelAlgorithm::flags() const
{
  Flags f = VlmProcessingAlgorithm::flags();
  for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
  {
    // One child with FlagNoThreading passes it to the whole model, because processAlgorithm() runs
    // the children in its own thread. Inactive children count as well; a child without an
    // algorithm object is passed over.
    if ( it.value().algorithm() && it.value().algorithm()->flags() & FlagNoThreading )
      f |= FlagNoThreading;
  }
  return f;
}

QString VlmProcessingModelAlgorithm::name() const
{
  return mModelName;
}

QString VlmProcessingModelAlgorithm::displayName() const
{
  return mModelName;
}

QString VlmProcessingModelAlgorithm::group() const
{
  return mModelGroup;
}

QString VlmProcessingModelAlgorithm::groupId() const
{
  return mModelGroupId;
}

QIcon VlmProcessingModelAlgorithm::icon() const
{
  return QIcon();
}

QString VlmProcessingModelAlgorithm::svgIconPath() const
{
  return QString();
}

QString VlmProcessingModelAlgorithm::shortHelpString() const
{
  if ( mHelpContent.empty() )
    return QString();
  return VlmProcessingUtils::formatHelpMapAsHtml( mHelpContent, this );
}

QString VlmProcessingModelAlgorithm::shortDescription() const
{
  return mHelpContent.value( QStringLiteral( "SHORT_DESCRIPTION" ) ).toString();
}

QString VlmProcessingModelAlgorithm::helpUrl() const
{
  return mHelpContent.value( QStringLiteral( "HELP_URL" ) ).toString();
}

bool VlmProcessingModelAlgorithm::canExecute( QString *errorMessage ) const
{
  for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
  {
    // reattach() is tried only for a child that has no algorithm object, and the model is refused
    // when that fails too. Inactive children are tested here as well, while processAlgorithm()
    // tests the active ones only.
    if ( !it.value().algorithm() && !it.value().reattach() )
    {
      if ( errorMessage )
        *errorMessage = tr( "The model you are trying to run contains an algorithm that is not available: %1" ).arg( it.value().algorithmId() );
      return false;
    }
  }
  return true;
}

QString VlmProcessingModelAlgorithm::asPythonCommand( const QVariantMap &parameters, VlmProcessingContext &context ) const
{
  if ( mSourceFile.isEmpty() )
    return VlmProcessingAlgorithm::asPythonCommand( parameters, context );
  // a model from a file runs from that file
  QStringList parts;
  for ( const VlmProcessingParameterDefinition *def : parameterDefinitions() )
  {
    // A parameter that was not given stays out of the command instead of appearing with an empty
    // value.
    if ( !parameters.contains( def->name() ) )
      continue;
    parts << QStringLiteral( "%1: %2" ).arg( VlmProcessingUtils::stringToPythonLiteral( def->name() ), def->valueAsPythonString( parameters.value( def->name() ), context ) );
  }
  // The two-argument arg() fills both places in one pass, so a "%1" inside the path or a value is
  // not taken for a placeholder.
  return QStringLiteral( "_model = VlmProcessingModelAlgorithm(); _model.fromFile(%1); _model.run({%2}, context, feedback)" )
         .arg( VlmProcessingUtils::stringToPythonLiteral( mSourceFile ), parts.join( QStringLiteral( ", " ) ) );
}

VlmProcessingAlgorithm *VlmProcessingModelAlgorithm::createInstance() const
{
  VlmProcessingModelAlgorithm *alg = new VlmProcessingModelAlgorithm();
  // The copy is made through the same map that files use, so a new member of the model reaches the
  // instance only when toVariant() and loadVariant() handle it. The provider and the source path
  // are not in that map and are set separately below.
  alg->loadVariant( toVariant() );
  alg->setProvider( provider() );
  alg->setSourceFilePath( sourceFilePath() );
  return alg;
}

void VlmProcessingModelAlgorithm::setChildAlgorithms( const QMap<QString, VlmProcessingModelChildAlgorithm> &childAlgorithms )
{
  mChildAlgorithms = childAlgorithms;
  updateDestinationParameters();
}

void VlmProcessingModelAlgorithm::setChildAlgorithm( const VlmProcessingModelChildAlgorithm &algorithm )
{
  // A child with the same id is replaced; addChildAlgorithm() is the method that keeps both by
  // giving the new one another id.
  mChildAlgorithms.insert( algorithm.childId(), algorithm );
  updateDestinationParameters();
}

QString VlmProcessingModelAlgorithm::addChildAlgorithm( VlmProcessingModelChildAlgorithm &algorithm )
{
  // An empty or taken id is exchanged for a generated one. The caller's own object is changed,
  // since it comes by reference, and the returned id is the one under which the child is stored.
  if ( algorithm.childId().isEmpty() || mChildAlgorithms.contains( algorithm.childId() ) )
    algorithm.generateChildId( *this );
  mChildAlgorithms.insert( algorithm.childId(), algorithm );
  updateDestinationParameters();
  return algorithm.childId();
}

VlmProcessingModelChildAlgorithm *VlmProcessingModelAlgorithm::childAlgorithm( const QString &id )
{
  auto it = mChildAlgorithms.find( id );
  if ( it == mChildAlgorithms.end() )
    return nullptr;
  // Points into the map, so it is valid only while that entry stays there. A change of the child's
  // outputs made through it does not rebuild the model's destination parameters.
  return &it.value();
}

bool VlmProcessingModelAlgorithm::removeChildAlgorithm( const QString &id )
{
  // A child that others need, directly or through a chain, cannot be removed, so no source is left
  // naming an id that is gone. An unknown id gives the same answer.
  if ( !mChildAlgorithms.contains( id ) || !dependentChildAlgorithms( id ).isEmpty() )
    return false;
  mChildAlgorithms.remove( id );
  updateDestinationParameters();
  return true;
}

void VlmProcessingModelAlgorithm::deactivateChildAlgorithm( const QString &id )
{
  // Children that need this one go off with it, since their input would be missing: when A feeds B
  // and B feeds C, turning A off turns off all three.
  const QSet<QString> dependents = dependentChildAlgorithms( id );
  for ( const QString &child : dependents )
  {
    // The test comes before operator[], which would insert an empty child for an unknown id.
    if ( mChildAlgorithms.contains( child ) )
      mChildAlgorithms[child].setActive( false );
  }
  if ( mChildAlgorithms.contains( id ) )
    mChildAlgorithms[id].setActive( false );
  updateDestinationParameters();
}

bool VlmProcessingModelAlgorithm::activateChildAlgorithm( const QString &id )
{
  if ( !mChildAlgorithms.contains( id ) )
    return false;
  // Nothing is turned on implicitly: every child this one needs must be active already. A chain of
  // A, B and C that is off has to be activated in that order.
  const QSet<QString> depends = dependsOnChildAlgorithms( id );
  for ( const QString &child : depends )
  {
    if ( !mChildAlgorithms.value( child ).isActive() )
      return false;
  }
  mChildAlgorithms[id].setActive( true );
  updateDestinationParameters();
  return true;
}

void VlmProcessingModelAlgorithm::dependsOnChildAlgorithmsRecursive( const QString &childId, QSet<QString> &depends ) const
{
  const auto it = mChildAlgorithms.constFind( childId );
  // An id without a child stays in the set when the caller inserted it, but leads no further.
  if ( it == mChildAlgorithms.constEnd() )
    return;
  // Two kinds of link count: the dependencies stated on the child, and the children whose outputs
  // its parameters read. The text of expressions is not searched, so an output used only in an
  // expression needs a stated dependency to fix the order.
  QStringList direct = it.value().dependencies();
  const QMap<QString, VlmProcessingModelChildParameterSources> sources = it.value().parameterSources();
  for ( const VlmProcessingModelChildParameterSources &list : sources )
    for ( const VlmProcessingModelChildParameterSource &source : list )
      if ( source.source() == VlmProcessingModelChildParameterSource::ChildOutput )
        direct << source.outputChildId();
  for ( const QString &dep : qAsConst( direct ) )
  {
    // The set is both the result and the record of visited children, which ends the recursion in a
    // circle. When A and B need each other, a start at A adds B, then A, and then finds B already
    // there.
    if ( dep == childId || depends.contains( dep ) )
      continue;
    depends.insert( dep );
    dependsOnChildAlgorithmsRecursive( dep, depends );
  }
}

QSet<QString> VlmProcessingModelAlgorithm::dependsOnChildAlgorithms( const QString &childId ) const
{
  QSet<QString> depends;
  dependsOnChildAlgorithmsRecursive( childId, depends );
  // A circle puts the starting child itself in the set, as a child reached on the way; it is taken
  // out so that no child is reported as its own dependency.
  depends.remove( childId );
  return depends;
}

void VlmProcessingModelAlgorithm::dependentChildAlgorithmsRecursive( const QString &childId, QSet<QString> &depends ) const
{
  // The links are stored only on the child that needs another, so each level of the recursion
  // scans all children for those that name childId.
  for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
  {
    if ( depends.contains( it.key() ) || it.key() == childId )
      continue;
    bool dependsOn = it.value().dependencies().contains( childId );
    const QMap<QString, VlmProcessingModelChildParameterSources> sources = it.value().parameterSources();
    for ( const VlmProcessingModelChildParameterSources &list : sources )
      for ( const VlmProcessingModelChildParameterSource &source : list )
        if ( source.source() == VlmProcessingModelChildParameterSource::ChildOutput && source.outputChildId() == childId )
          dependsOn = true;
    if ( dependsOn )
    {
      depends.insert( it.key() );
      dependentChildAlgorithmsRecursive( it.key(), depends );
    }
  }
}

QSet<QString> VlmProcessingModelAlgorithm::dependentChildAlgorithms( const QString &childId ) const
{
  QSet<QString> depends;
  dependentChildAlgorithmsRecursive( childId, depends );
  depends.remove( childId );
  return depends;
}

VlmProcessingModelParameter *VlmProcessingModelAlgorithm::parameterComponent( const QString &name )
{
  auto it = mParameterComponents.find( name );
  if ( it == mParameterComponents.end() )
    return nullptr;
  return &it.value();
}

void VlmProcessingModelAlgorithm::addModelParameter( VlmProcessingParameterDefinition *definition, const VlmProcessingModelParameter &component )
{
  if ( !definition )
    return;
  if ( !addParameter( definition ) )
  {
    // the model owns what it is given: a duplicate is deleted
    delete definition;
    return;
  }
  VlmProcessingModelParameter c = component;
  // The component is stored under its own name if it has one, otherwise under that of the
  // definition. Reading definition here is possible because a refused one has already left the
  // method; a caller should not use the pointer after the call, as it may be deleted.
  if ( c.parameterName().isEmpty() )
    c.setParameterName( definition->name() );
  mParameterComponents.insert( c.parameterName(), c );
}

void VlmProcessingModelAlgorithm::updateModelParameter( VlmProcessingParameterDefinition *definition )
{
  if ( !definition )
    return;
  // The old definition goes first because addParameter() would refuse a second one of the same
  // name. The entry in mParameterComponents is left as it is.
  removeParameter( definition->name() );
  if ( !addParameter( definition ) )
    delete definition;
}

void VlmProcessingModelAlgorithm::removeModelParameter( const QString &name )
{
  // Removes without asking who uses the parameter; childAlgorithmsDependOnParameter() and
  // otherParametersDependOnParameter() answer that beforehand.
  removeParameter( name );
  mParameterComponents.remove( name );
}

bool VlmProcessingModelAlgorithm::childAlgorithmsDependOnParameter( const QString &name ) const
{
  for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
  {
    const QMap<QString, VlmProcessingModelChildParameterSources> sources = it.value().parameterSources();
    for ( const VlmProcessingModelChildParameterSources &list : sources )
      for ( const VlmProcessingModelChildParameterSource &source : list )
        if ( source.source() == VlmProcessingModelChildParameterSource::ModelParameter && source.parameterName() == name )
          return true;
  }
  return false;
}

bool VlmProcessingModelAlgorithm::otherParametersDependOnParameter( const QString &name ) const
{
  for ( const VlmProcessingParameterDefinition *def : parameterDefinitions() )
  {
    if ( def->name() == name )
      continue;
    if ( def->dependsOnOtherParameters().contains( name ) )
      return true;
  }
  return false;
}

VlmProcessingModelChildParameterSources VlmProcessingModelAlgorithm::availableSourcesForChild( const QString &childId, const QStringList &parameterTypes,
    const QStringList &outputTypes, const QList<int> &dataTypes ) const
{
  VlmProcessingModelChildParameterSources sources;
  auto dataTypesOk = [&dataTypes]( const QList<int> &types ) {
    // An empty list on either side means no restriction. Otherwise one shared type is enough, and
    // a source of the general map layer or vector type is accepted for any wanted type.
    if ( dataTypes.isEmpty() || types.isEmpty() )
      return true;
    for ( int t : types )
      if ( dataTypes.contains( t ) || t == VlmProcessing::TypeMapLayer || t == VlmProcessing::TypeVector )
        return true;
    return false;
  };
  for ( const VlmProcessingParameterDefinition *def : parameterDefinitions() )
  {
    // A model output is a destination that some child writes, so it holds nothing for another
    // child to read.
    if ( def->flags() & VlmProcessingParameterDefinition::FlagIsModelOutput )
      continue;
    if ( !parameterTypes.contains( def->type() ) )
      continue;
    // Parameters without a list of data types are accepted on their parameter type alone.
    if ( const auto *limited = dynamic_cast<const VlmProcessingParameterLimitedDataTypes *>( def ) )
    {
      if ( !dataTypesOk( limited->dataTypes() ) )
        continue;
    }
    sources << VlmProcessingModelChildParameterSource::fromModelParameter( def->name() );
  }

  // children that depend on this one cannot feed it
  const QSet<QString> dependents = dependentChildAlgorithms( childId );
  for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
  {
    if ( it.key() == childId || dependents.contains( it.key() ) || !it.value().algorithm() )
      continue;
    for ( const VlmProcessingOutputDefinition *out : it.value().algorithm()->outputDefinitions() )
    {
      if ( !outputTypes.contains( out->type() ) )
        continue;
      if ( const auto *vectorOut = dynamic_cast<const VlmProcessingOutputVectorLayer *>( out ) )
      {
        if ( !dataTypesOk( QList<int>() << vectorOut->dataType() ) )
          continue;
      }
      sources << VlmProcessingModelChildParameterSource::fromChildOutput( it.key(), out->name() );
    }
  }
  return sources;
}

void VlmProcessingModelAlgorithm::updateDestinationParameters()
{
  // the destinations of model outputs (and their outputs) are rebuilt from the children
  for ( const VlmProcessingParameterDefinition *def : parameterDefinitions() )
  {
    if ( !( def->flags() & VlmProcessingParameterDefinition::FlagIsModelOutput ) )
      continue;
    // The name is copied because def must not be read once its definition has been removed from
    // the model.
    const QString name = def->name();
    removeParameter( name );
    removeOutput( name );
  }

  for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
  {
    const VlmProcessingModelChildAlgorithm &child = it.value();
    if ( !child.algorithm() )
      continue;
    const QMap<QString, VlmProcessingModelOutput> modelOutputs = child.modelOutputs();
    for ( auto outIt = modelOutputs.constBegin(); outIt != modelOutputs.constEnd(); ++outIt )
    {
      const VlmProcessingParameterDefinition *source = child.algorithm()->parameterDefinition( outIt.value().childOutputName() );
      // A model output is built from the child's destination parameter of that name. An output
      // that the child only reports, without a parameter for it, gets no destination in the model.
      if ( !source )
        continue;
      std::unique_ptr<VlmProcessingParameterDefinition> param( source->clone() );
      // Output "Result" of child "clip_1" becomes "clip_1:Result". parametersForChildAlgorithm()
      // looks up the value under this name and processAlgorithm() returns the result under it, so
      // the three places have to agree.
      param->setName( child.childId() + ':' + outIt.value().name() );
      param->setDescription( outIt.value().description().isEmpty() ? outIt.value().name() : outIt.value().description() );
      param->setDefaultValue( outIt.value().defaultValue() );
      VlmProcessingParameterDefinition::Flags flags = param->flags() | VlmProcessingParameterDefinition::FlagIsModelOutput;
      // A mandatory output loses the optional flag it may have copied from the child. The reverse
      // is not done: an output that is not mandatory stays required when the child's parameter is.
      if ( outIt.value().isMandatory() )
        flags &= ~VlmProcessingParameterDefinition::Flags( VlmProcessingParameterDefinition::FlagOptional );
      param->setFlags( flags );
      if ( auto *dest = dynamic_cast<VlmProcessingDestinationParameter *>( param.get() ) )
        dest->setSupportsNonFileBasedOutput( true );
      const QString paramName = param->name();
      // The first parameter with a name keeps it; the clone made for the later one is deleted by
      // its unique_ptr.
      if ( parameterDefinition( paramName ) )
        continue;
      // Ownership passes to the model only when the parameter is accepted, so release() has to
      // wait for the answer.
      if ( addParameter( param.get() ) )
        param.release();
    }
  }
}

QMap<QString, VlmProcessingModelAlgorithm::VariableDefinition> VlmProcessingModelAlgorithm::variablesForChildAlgorithm( const QString &childId,
    VlmProcessingContext &context, const QVariantMap &modelParameters, const QVariantMap &results ) const
{
  Q_UNUSED( context )
  QMap<QString, VariableDefinition> variables;
  for ( const VlmProcessingParameterDefinition *def : parameterDefinitions() )
  {
    if ( def->flags() & VlmProcessingParameterDefinition::FlagIsModelOutput )
      continue;
    variables.insert( safeName( def->name() ), VariableDefinition( modelParameters.value( def->name() ),
                      VlmProcessingModelChildParameterSource::fromModelParameter( def->name() ), def->description() ) );
  }
  // Children that need this one run after it and can have no results yet, so they offer no
  // variables. Unrelated children do offer theirs, with a value only if they happened to run
  // before.
  const QSet<QString> dependents = dependentChildAlgorithms( childId );
  for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
  {
    if ( it.key() == childId || dependents.contains( it.key() ) || !it.value().algorithm() )
      continue;
    // A child without results gives an empty map here: its variables are still listed, with
    // invalid values.
    const QVariantMap childResults = results.value( it.key() ).toMap();
    for ( const VlmProcessingOutputDefinition *out : it.value().algorithm()->outputDefinitions() )
    {
      // Output "OUT" of child "clip-1" becomes the variable "clip_1_OUT".
      const QString name = safeName( QStringLiteral( "%1_%2" ).arg( it.key(), out->name() ) );
      const QString description = tr( "%1 from %2" ).arg( out->description(), it.value().description().isEmpty() ? it.key() : it.value().description() );
      variables.insert( name, VariableDefinition( childResults.value( out->name() ),
                        VlmProcessingModelChildParameterSource::fromChildOutput( it.key(), out->name() ), description ) );
    }
  }
  return variables;
}

VlmExpressionContextScope *VlmProcessingModelAlgorithm::createExpressionContextScopeForChildAlgorithm( const QString &childId, VlmProcessingContext &context,
    const QVariantMap &modelParameters, const QVariantMap &results ) const
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QStringLiteral( "algorithm_inputs" ) );
  const QMap<QString, VariableDefinition> variables = variablesForChildAlgorithm( childId, context, modelParameters, results );
  for ( auto it = variables.constBegin(); it != variables.constEnd(); ++it )
    scope->setVariable( it.key(), it.value().value, true );
  return scope;
}

QVariantMap VlmProcessingModelAlgorithm::parametersForChildAlgorithm( const VlmProcessingModelChildAlgorithm &child, const QVariantMap &modelParameters,
    const QVariantMap &results, const VlmExpressionContext &expressionContext ) const
{
  QVariantMap childParams;
  const QMap<QString, VlmProcessingModelChildParameterSources> sources = child.parameterSources();
  const QMap<QString, VlmProcessingModelOutput> modelOutputs = child.modelOutputs();
  for ( const VlmProcessingParameterDefinition *def : child.algorithm()->parameterDefinitions() )
  {
    if ( def->isDestination() )
    {
      // a destination that is a model output takes the model's value for it; the others
      // (and outputs left unset) go to temporary destinations
      QVariant value( QStringLiteral( "TEMPORARY_OUTPUT" ) );
      for ( auto it = modelOutputs.constBegin(); it != modelOutputs.constEnd(); ++it )
      {
        if ( it.value().childOutputName() == def->name() )
        {
          const QString paramName = child.childId() + ':' + it.value().name();
          const QVariant given = modelParameters.value( paramName );
          // An invalid value and an empty string both count as unset and keep the temporary
          // destination. If several model outputs refer to the same child output, the last one
          // with a value decides.
          if ( given.isValid() && !( given.type() == QVariant::String && given.toString().isEmpty() ) )
            value = given;
        }
      }
      childParams.insert( def->name(), value );
      continue;
    }
    // A parameter without a source stays out of the map, which differs from passing it with an
    // invalid value.
    if ( !sources.contains( def->name() ) )
      continue;
    QVariantList values;
    for ( const VlmProcessingModelChildParameterSource &source : sources.value( def->name() ) )
    {
      switch ( source.source() )
      {
        case VlmProcessingModelChildParameterSource::ModelParameter:
          values << modelParameters.value( source.parameterName() );
          break;
        case VlmProcessingModelChildParameterSource::ChildOutput:
          // Looked up by child id first and output name second; if either is missing, an invalid
          // value is passed on.
          values << results.value( source.outputChildId() ).toMap().value( source.outputName() );
          break;
        case VlmProcessingModelChildParameterSource::StaticValue:
          values << source.staticValue();
          break;
        case VlmProcessingModelChildParameterSource::Expression:
        {
          VlmExpression exp( source.expression() );
          // Evaluation takes a context it may change, so each source works on a copy and the next
          // one starts from the same state.
          VlmExpressionContext c( expressionContext );
          values << exp.evaluate( &c );
          // The exception leaves processAlgorithm() before this child is started, so it never runs
          // with a value that could not be computed.
          if ( exp.hasEvalError() )
            throw VlmProcessingException( tr( "Could not evaluate expression for parameter %1 for %2: %3" ).arg( def->name(), child.description(), exp.evalErrorString() ) );
          break;
        }
        case VlmProcessingModelChildParameterSource::ExpressionText:
        {
          VlmExpressionContext c( expressionContext );
          values << VlmExpression::replaceExpressionText( source.expressionText(), &c );
          break;
        }
      }
    }
    // One value is passed bare and several as a list, but a multilayer parameter gets a list in
    // either case: a single source "a.shp" arrives there as a list of one entry, and elsewhere as
    // the plain text.
    if ( values.size() == 1 && def->type() != QLatin1String( "multilayer" ) )
      childParams.insert( def->name(), values.first() );
    else
      childParams.insert( def->name(), values );
  }
  return childParams;
}

QVariantMap VlmProcessingModelAlgorithm::processAlgorithm( const QVariantMap &parameters, VlmProcessingContext &context, VlmProcessingFeedback *feedback )
{
  QSet<QString> toExecute;
  for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
  {
    // Inactive children stay out of toExecute, so they add no step to the progress and the
    // dependency test below does not wait for them.
    if ( !it.value().isActive() )
      continue;
    // a child whose algorithm is not registered (a mistyped id, a provider not loaded) fails
    // the run before any child runs: skipped, the model would answer success without output
    if ( !it.value().algorithm() && !it.value().reattach() )
      throw VlmProcessingException( tr( "The model you are trying to run contains an algorithm that is not available: %1" ).arg( it.value().algorithmId() ) );
    toExecute.insert( it.key() );
  }

  QSet<QString> executed;
  QVariantMap childResults;
  // The children that ran have written their outputs (each child's run commits its own): when
  // the model stops after them, the feedback says which, since the model reports no result.
  auto reportWrittenOutputs = [&]() {
    if ( !feedback )
      return;
    // Only results that name a layer, file or folder are reported as staying behind; numbers and
    // other plain values leave nothing on disk or in a project.
    static const QStringList layerOrFileOutputs { QStringLiteral( "outputVector" ), QStringLiteral( "outputRaster" ),
        QStringLiteral( "outputLayer" ), QStringLiteral( "outputMultilayer" ), QStringLiteral( "outputFile" ),
        QStringLiteral( "outputFolder" ), QStringLiteral( "outputHtml" ) };
    QStringList written;
    for ( auto it = childResults.constBegin(); it != childResults.constEnd(); ++it )
    {
      // The iterator needs no test against the end, because childResults gets its keys only from
      // children found in mChildAlgorithms.
      const VlmProcessingModelChildAlgorithm &child = mChildAlgorithms.constFind( it.key() ).value();
      if ( !child.algorithm() )
        continue;
      const QVariantMap results = it.value().toMap();
      for ( const VlmProcessingOutputDefinition *output : child.algorithm()->outputDefinitions() )
      {
        const QVariant value = results.value( output->name() );
        // A list of several layers has no text of its own in QVariant::toString(), so it is joined
        // here; otherwise the test for empty text below would drop it.
        const QString text = value.type() == QVariant::List || value.type() == QVariant::StringList
                             ? value.toStringList().join( QStringLiteral( ", " ) ) : value.toString();
        if ( !layerOrFileOutputs.contains( output->type() ) || text.isEmpty() )
          continue;
        written << QStringLiteral( "%1:%2 = %3" ).arg( it.key(), output->name(), text );
      }
    }
    if ( !written.isEmpty() )
      feedback->reportError( tr( "The children that ran before the model stopped wrote these outputs, which stay: %1" )
                             .arg( written.join( QStringLiteral( "; " ) ) ), false );
  };
  QVariantMap finalResults;
  VlmProcessingMultiStepFeedback modelFeedback( toExecute.count(), feedback );
  // Without a feedback from the caller the children get a null one too, rather than a step
  // feedback that reports to nobody.
  VlmProcessingFeedback *stepFeedback = feedback ? &modelFeedback : nullptr;
  bool executedAlg = true;
  int step = 0;
  // Each pass runs the children whose needs are met, and passes repeat until all have run or one
  // pass runs none. If C needs B, B needs A and the set yields C, B, A, the first pass runs A, the
  // second B and the third C.
  while ( executedAlg && executed.count() < toExecute.count() )
  {
    executedAlg = false;
    for ( const QString &childId : qAsConst( toExecute ) )
    {
      // Tested before each child, so no further child starts after a cancel. The method then
      // returns normally, with the outputs collected so far and not with an exception.
      if ( feedback && feedback->isCanceled() )
      {
        reportWrittenOutputs();
        return finalResults;
      }
      if ( executed.contains( childId ) )
        continue;
      bool canExecute = true;
      for ( const QString &dep : dependsOnChildAlgorithms( childId ) )
      {
        // Only children of this run can hold another one back; a dependency that is inactive or
        // unknown would never be executed and is ignored.
        if ( toExecute.contains( dep ) && !executed.contains( dep ) )
        {
          canExecute = false;
          break;
        }
      }
      if ( !canExecute )
        continue;

      executedAlg = true;
      const VlmProcessingModelChildAlgorithm &child = mChildAlgorithms[childId];
      // Built anew for each child, because the variables include the results of all children that
      // have run up to now.
      VlmExpressionContext expContext = createExpressionContext( parameters, context );
      expContext.appendScope( createExpressionContextScopeForChildAlgorithm( childId, context, parameters, childResults ) );
      const QVariantMap childParams = parametersForChildAlgorithm( child, parameters, childResults, expContext );
      if ( feedback )
      {
        // step is the number of children already finished, so the third of four starts at 100 * 2
        // / 4 = 50 percent.
        modelFeedback.setCurrentStep( step );
        feedback->pushInfo( tr( "Running %1" ).arg( child.description().isEmpty() ? childId : child.description() ) );
      }

      bool ok = false;
      const QVariantMap results = child.algorithm()->run( childParams, context, stepFeedback, &ok, child.configuration() );
      // run() tells of a failure through ok, so the exception that stops the whole model has to be
      // thrown here.
      if ( !ok )
      {
        reportWrittenOutputs();
        throw VlmProcessingException( tr( "Error encountered while running %1" ).arg( child.description().isEmpty() ? childId : child.description() ) );
      }
      childResults.insert( childId, results );

      const QMap<QString, VlmProcessingModelOutput> outputs = child.modelOutputs();
      // Filled after each child, under the names of the model's destination parameters, so that an
      // early return on cancel carries what is there.
      for ( auto outIt = outputs.constBegin(); outIt != outputs.constEnd(); ++outIt )
        finalResults.insert( childId + ':' + outIt.value().name(), results.value( outIt.value().childOutputName() ) );
      executed.insert( childId );
      ++step;
    }
  }
  // Reached with children left over when a whole pass could run none of them. Circles are not
  // searched for beforehand, so the children that do not depend on one have already run by then.
  if ( executed.count() < toExecute.count() )
    throw VlmProcessingException( tr( "The model's children depend on each other in a circle" ) );
  mResults = finalResults;
  return finalResults;
}

QVariant VlmProcessingModelAlgorithm::toVariant() const
{
  QVariantMap map;
  map.insert( QStringLiteral( "model_name" ), mModelName );
  map.insert( QStringLiteral( "model_group" ), mModelGroup );
  map.insert( QStringLiteral( "model_group_id" ), mModelGroupId );
  map.insert( QStringLiteral( "help" ), mHelpContent );

  QVariantMap childMap;
  for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
    childMap.insert( it.key(), it.value().toVariant() );
  map.insert( QStringLiteral( "children" ), childMap );

  QVariantMap paramMap;
  for ( auto it = mParameterComponents.constBegin(); it != mParameterComponents.constEnd(); ++it )
    paramMap.insert( it.key(), it.value().toVariant() );
  map.insert( QStringLiteral( "parameters" ), paramMap );

  // A list keeps the order of the parameters, which a QVariantMap would sort by key.
  QVariantList definitions;
  for ( const VlmProcessingParameterDefinition *def : parameterDefinitions() )
  {
    // Destinations of model outputs are not stored: loadVariant() ends with
    // updateDestinationParameters(), which derives them from the children again.
    if ( def->flags() & VlmProcessingParameterDefinition::FlagIsModelOutput )
      continue;
    definitions << def->toVariantMap();
  }
  map.insert( QStringLiteral( "parameterDefinitions" ), definitions );
  map.insert( QStringLiteral( "format_version" ), 1 );
  return map;
}

bool VlmProcessingModelAlgorithm::loadVariant( const QVariant &variant )
{
  const QVariantMap map = variant.toMap();
  // These two entries are required; any other one that is missing reads as empty.
  if ( !map.contains( QStringLiteral( "model_name" ) ) || !map.contains( QStringLiteral( "children" ) ) )
    return false;

  // Children, components and definitions are read into local containers first, so that each return
  // of false leaves the model unchanged.
  QMap<QString, VlmProcessingModelChildAlgorithm> children;
  const QVariantMap childMap = map.value( QStringLiteral( "children" ) ).toMap();
  for ( auto it = childMap.constBegin(); it != childMap.constEnd(); ++it )
  {
    VlmProcessingModelChildAlgorithm child;
    if ( !child.loadVariant( it.value() ) )
      return false;
    // The child's own id is the key, not the key of the stored map, so the two cannot drift apart
    // in the model.
    children.insert( child.childId(), child );
  }
  QMap<QString, VlmProcessingModelParameter> components;
  const QVariantMap paramMap = map.value( QStringLiteral( "parameters" ) ).toMap();
  for ( auto it = paramMap.constBegin(); it != paramMap.constEnd(); ++it )
  {
    VlmProcessingModelParameter param;
    if ( !param.loadVariant( it.value().toMap() ) )
      return false;
    components.insert( param.parameterName(), param );
  }
  std::vector<std::unique_ptr<VlmProcessingParameterDefinition>> definitions;
  for ( const QVariant &defVar : map.value( QStringLiteral( "parameterDefinitions" ) ).toList() )
  {
    // The unique_ptr frees the definitions read so far when a later one cannot be read.
    std::unique_ptr<VlmProcessingParameterDefinition> def( VlmProcessingParameters::parameterFromVariantMap( defVar.toMap() ) );
    if ( !def )
      return false;
    definitions.push_back( std::move( def ) );
  }

  // the whole map was readable: replace the model's content
  mModelName = map.value( QStringLiteral( "model_name" ) ).toString();
  mModelGroup = map.value( QStringLiteral( "model_group" ) ).toString();
  mModelGroupId = map.value( QStringLiteral( "model_group_id" ) ).toString();
  mHelpContent = map.value( QStringLiteral( "help" ) ).toMap();
  for ( const VlmProcessingParameterDefinition *def : parameterDefinitions() )
    removeParameter( def->name() );
  mChildAlgorithms = children;
  mParameterComponents = components;
  for ( auto &def : definitions )
  {
    if ( addParameter( def.get() ) )
      def.release();
  }
  // Has to come last: it derives the destinations from the new children and skips names that the
  // parameters added above already use.
  updateDestinationParameters();
  return true;
}

bool VlmProcessingModelAlgorithm::toFile( const QString &path ) const
{
  QDomDocument doc( QStringLiteral( "velm-model" ) );
  QDomElement root = doc.createElement( QStringLiteral( "velm-model" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1" ) );
  root.appendChild( VlmXmlUtils::writeVariant( toVariant(), doc ) );
  doc.appendChild( root );

  QFile file( path );
  if ( !file.open( QFile::WriteOnly | QFile::Truncate ) )
    return false;
  QTextStream stream( &file );
  // XML without a stated encoding is read as UTF-8, so the stream must not fall back to the codec
  // of the locale.
  stream.setCodec( "UTF-8" );
  doc.save( stream, 2 );
  // Text still in the stream's buffer has not reached the file; without the flush, a failed write
  // could go unnoticed by the error test below.
  stream.flush();
  return file.error() == QFile::NoError;
}

bool VlmProcessingModelAlgorithm::fromFile( const QString &path )
{
  QFile file( path );
  if ( !file.open( QFile::ReadOnly ) )
    return false;
  QDomDocument doc;
  if ( !doc.setContent( &file ) )
    return false;
  const QDomElement root = doc.documentElement();
  if ( root.tagName() != QLatin1String( "velm-model" ) )
    return false;
  const QVariant props = VlmXmlUtils::readVariant( root.firstChildElement() );
  if ( !loadVariant( props ) )
    return false;
  // The path is kept only after a complete load, since asPythonCommand() writes it into a command
  // that loads the model from there.
  mSourceFile = path;
  return true;
}

QString VlmProcessingModelAlgorithm::asPythonCode() const
{
  QString className = safeName( mModelName );
  // A Python class name cannot be empty or start with a digit: "3 steps" becomes "Model_3_steps",
  // while "my model" becomes "My_model".
  if ( className.isEmpty() || className.at( 0 ).isDigit() )
    className.prepend( QStringLiteral( "Model_" ) );
  else
    className[0] = className.at( 0 ).toUpper();

  QStringList lines;
  // The script brings its own helpers, so it runs without this class. _run() turns a missing or
  // failed algorithm into an exception, as processAlgorithm() does. _expression_context() sets
  // variables under names made with the same pattern as safeName(), so that expressions find them;
  // a change of one naming rule needs the same change in the other.
  lines << QStringLiteral( "# A processing model as a Python algorithm." )
        << QStringLiteral( "import re" )
        << QString()
        << QStringLiteral( "from velm._core import *" )
        << QString()
        << QString()
        << QStringLiteral( "def _run(algorithm_id, parameters, context, feedback):" )
        << QStringLiteral( "    alg = VlmApplication.processingRegistry().algorithmById(algorithm_id)" )
        << QStringLiteral( "    if alg is None:" )
        << QStringLiteral( "        raise VlmProcessingException('algorithm %s is not available' % algorithm_id)" )
        << QStringLiteral( "    results, ok = alg.run(parameters, context, feedback)" )
        << QStringLiteral( "    if not ok:" )
        << QStringLiteral( "        raise VlmProcessingException('algorithm %s failed' % algorithm_id)" )
        << QStringLiteral( "    return results" )
        << QString()
        << QString()
        << QStringLiteral( "def _expression_context(context, parameters, outputs):" )
        << QStringLiteral( "    # the model's parameters and the children's outputs as variables, as the model gives them" )
        << QStringLiteral( "    scope = VlmExpressionContextScope('algorithm_inputs')" )
        << QStringLiteral( "    for name, value in parameters.items():" )
        << QStringLiteral( "        scope.setVariable(re.sub('[^a-zA-Z0-9_]', '_', name), value, True)" )
        << QStringLiteral( "    for child, results in outputs.items():" )
        << QStringLiteral( "        for name, value in results.items():" )
        << QStringLiteral( "            scope.setVariable(re.sub('[^a-zA-Z0-9_]', '_', child + '_' + name), value, True)" )
        << QStringLiteral( "    expression_context = VlmExpressionContext(context.expressionContext())" )
        << QStringLiteral( "    expression_context.appendScope(scope)" )
        << QStringLiteral( "    return expression_context" )
        << QString()
        << QString()
        << QStringLiteral( "def _evaluate(expression, context, parameters, outputs):" )
        << QStringLiteral( "    return VlmExpression(expression).evaluate(_expression_context(context, parameters, outputs))" )
        << QString()
        << QString()
        << QStringLiteral( "def _evaluate_text(text, context, parameters, outputs):" )
        << QStringLiteral( "    return VlmExpression.replaceExpressionText(text, _expression_context(context, parameters, outputs))" )
        << QString()
        << QString()
        << QStringLiteral( "class %1(VlmProcessingAlgorithm):" ).arg( className )
        << QString()
        << QStringLiteral( "    def initAlgorithm(self, config=None):" );
  bool anyParameter = false;
  for ( const VlmProcessingParameterDefinition *def : parameterDefinitions() )
  {
    // Unlike in toVariant(), the destinations of model outputs are written too, because the
    // exported class has nothing that derives them from children.
    lines << QStringLiteral( "        self.addParameter(%1)" ).arg( def->asPythonString() );
    anyParameter = true;
  }
  // A Python method needs at least one statement in its body.
  if ( !anyParameter )
    lines << QStringLiteral( "        pass" );

  // children in an order that respects their dependencies
  QStringList order;
  QSet<QString> placed;
  bool progress = true;
  // Works in passes like processAlgorithm(), but takes ready children in the order of their ids.
  // Inactive children are never placed, so with one of them the size test cannot end the loop, and
  // a pass without progress does.
  while ( progress && order.size() < mChildAlgorithms.size() )
  {
    progress = false;
    for ( auto it = mChildAlgorithms.constBegin(); it != mChildAlgorithms.constEnd(); ++it )
    {
      if ( placed.contains( it.key() ) || !it.value().isActive() )
        continue;
      bool ready = true;
      // An inactive dependency does not hold a child back, as it gets no place in the script.
      for ( const QString &dep : dependsOnChildAlgorithms( it.key() ) )
        if ( !placed.contains( dep ) && mChildAlgorithms.value( dep ).isActive() )
          ready = false;
      if ( !ready )
        continue;
      order << it.key();
      placed.insert( it.key() );
      progress = true;
    }
  }

  // The step count is that of the exported children, so the progress of the script can reach 100
  // percent when inactive ones were left out.
  lines << QString()
        << QStringLiteral( "    def processAlgorithm(self, parameters, context, model_feedback):" )
        << QStringLiteral( "        feedback = VlmProcessingMultiStepFeedback(%1, model_feedback)" ).arg( order.size() )
        << QStringLiteral( "        results = {}" )
        << QStringLiteral( "        outputs = {}" );
  int step = 0;
  for ( const QString &childId : qAsConst( order ) )
  {
    // Steps are numbered from 0, as setCurrentStep() expects, in the order found above.
    lines << QString() << QStringLiteral( "        feedback.setCurrentStep(%1)" ).arg( step++ );
    lines << QStringLiteral( "        if feedback.isCanceled():" ) << QStringLiteral( "            return {}" );
    // The code of a child can span several lines, and each needs the eight spaces of the method
    // body, since Python reads the indentation as structure.
    for ( const QString &line : mChildAlgorithms.value( childId ).asPythonCode().split( '\n' ) )
      lines << QStringLiteral( "        " ) + line;
  }
  lines << QStringLiteral( "        return results" )
        << QString()
        << QStringLiteral( "    def name(self):" )
        << QStringLiteral( "        return %1" ).arg( VlmProcessingUtils::stringToPythonLiteral( mModelName ) )
        << QString()
        << QStringLiteral( "    def displayName(self):" )
        << QStringLiteral( "        return %1" ).arg( VlmProcessingUtils::stringToPythonLiteral( mModelName ) )
        << QString()
        << QStringLiteral( "    def group(self):" )
        << QStringLiteral( "        return %1" ).arg( VlmProcessingUtils::stringToPythonLiteral( mModelGroup ) )
        << QString()
        << QStringLiteral( "    def groupId(self):" )
        << QStringLiteral( "        return %1" ).arg( VlmProcessingUtils::stringToPythonLiteral( mModelGroupId ) )
        << QString()
        << QStringLiteral( "    def createInstance(self):" )
        << QStringLiteral( "        return %1()" ).arg( className )
        << QString();
  return lines.join( '\n' );
}
