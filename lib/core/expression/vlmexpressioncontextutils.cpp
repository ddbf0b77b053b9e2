/*
 * Builds the scopes from which expression contexts are assembled, and stores the user variables
 * that feed them. Each builder allocates a new scope, usually adds user variables first and
 * computed read-only ones after, and hands the pointer to the caller. User variables come from
 * three stores: a mutex-guarded map for the application, the project's custom variables, and a
 * pair of custom properties on layers, layouts and layout items. Scopes hold the values found when
 * they were built, so a later change to a store shows up only in scopes built afterwards.
 */
#include "vlmexpressioncontextutils.h"
#include "vlmexpression.h"
#include "vlmscopedexpressionfunction.h"
#include "velm.h"
#include "vlmgeometry.h"
#include "vlmlayout.h"
#include "vlmlayoutatlas.h"
#include "vlmlayoutitem.h"
#include "vlmmaplayer.h"
#include "vlmmapsettings.h"
#include "vlmprocessingalgorithm.h"
#include "vlmprocessingcontext.h"
#include "vlmproject.h"
#include "vlmsymbol.h"

#include <QColor>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>

namespace
{
  // The application-wide user variables.
  QMutex sGlobalMutex;
  // Returns a reference to the one shared map, not a copy, so callers must hold sGlobalMutex for
  // as long as they use it. The function itself takes no lock.
  QVariantMap &globalVariables()
  {
    static QVariantMap sVariables;
    return sVariables;
  }

  typedef VlmExpressionContextScope::StaticVariable Var;

  // current_value(field): the value of a field of the feature shown by a form.
  class CurrentFormFieldValueFunction : public VlmScopedExpressionFunction
  {
    public:
      explicit CurrentFormFieldValueFunction( const VlmFeature &feature = VlmFeature() )
        : VlmScopedExpressionFunction( QStringLiteral( "current_value" ), 1, QStringLiteral( "Form" ),
                                       QStringLiteral( "Returns the current, unsaved value of a field in the form or table row being edited." ) )
        , mFeature( feature )
      {}

      // An unknown field name, or an empty argument list, which reads as an empty name, gives an
      // invalid variant instead of an error. The name is looked up in the fields carried by the
      // feature itself, so a feature without fields yields nothing for any name.
      QVariant func( const QVariantList &values, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) override
      {
        const QString field = values.value( 0 ).toString();
        return mFeature.fields().indexOf( field ) >= 0 ? mFeature.attribute( field ) : QVariant();
      }

      // Copying a scope clones its functions, so the clone has to carry the feature along; a
      // default-constructed one would answer from an empty feature.
      VlmScopedExpressionFunction *clone() const override { return new CurrentFormFieldValueFunction( mFeature ); }

      // The result depends on the feature held by this particular instance, and the instance
      // registered for parsing holds an empty one. Reporting the call as static would allow a
      // value to be fixed before the form's own function is consulted.
      bool isStatic( const VlmExpressionNodeFunction *, VlmExpression *, const VlmExpressionContext * ) const override { return false; }

    private:
      // A copy taken at construction: replacing the feature of the scope later does not change
      // what the function returns.
      VlmFeature mFeature;
  };

  // parameter(name): the value of a parameter of the processing algorithm being run.
  class ProcessingParameterValueFunction : public VlmScopedExpressionFunction
  {
    public:
      explicit ProcessingParameterValueFunction( const QVariantMap &parameters = QVariantMap() )
        : VlmScopedExpressionFunction( QStringLiteral( "parameter" ), 1, QStringLiteral( "Algorithms" ),
                                       QStringLiteral( "Returns the value of a processing algorithm input parameter." ) )
        , mParameters( parameters )
      {}

      // A parameter name that is not in the map gives an invalid variant, the default of
      // QVariantMap::value().
      QVariant func( const QVariantList &values, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) override
      {
        return mParameters.value( values.value( 0 ).toString() );
      }

      VlmScopedExpressionFunction *clone() const override { return new ProcessingParameterValueFunction( mParameters ); }

    private:
      QVariantMap mParameters;
  };

  // Static is the default because most built-in values hold for a whole run. Pass false for values
  // that follow the current feature, as the form and atlas scopes do, or a cached value could
  // outlive its feature.
  void addReadOnly( VlmExpressionContextScope *scope, const QString &name, const QVariant &value, bool isStatic = true )
  {
    scope->addVariable( Var( name, value, true, isStatic ) );
  }

  // User variables are added as editable and static. Since addVariable() overwrites, callers run
  // this before addReadOnly(), so that a user variable named like a built-in one, such as
  // "layer_name", cannot hide the built-in value.
  void addUserVariables( VlmExpressionContextScope *scope, const QVariantMap &variables )
  {
    for ( auto it = variables.constBegin(); it != variables.constEnd(); ++it )
      scope->addVariable( Var( it.key(), it.value(), false, true ) );
  }

  // Objects with custom properties keep their user variables as two parallel lists.
  template<typename T>
  QVariantMap variablesOf( const T *object )
  {
    QVariantMap map;
    if ( !object )
      return map;
    const QStringList names = object->customProperty( QStringLiteral( "variableNames" ) ).toStringList();
    const QVariantList values = object->customProperty( QStringLiteral( "variableValues" ) ).toList();
    // Entries are paired by position and the loop stops at the shorter list: names a, b, c with
    // values 1, 2 give a=1 and b=2, and c is dropped. If a name occurs twice, the later value
    // wins.
    for ( int i = 0; i < names.size() && i < values.size(); ++i )
      map.insert( names.at( i ), values.at( i ) );
    return map;
  }

  // Replaces the whole set of variables: names missing from the map are gone afterwards, and an
  // empty map stores two empty lists. Both property names must match those read by variablesOf().
  template<typename T>
  void setVariablesOf( T *object, const QVariantMap &variables )
  {
    if ( !object )
      return;
    QStringList names;
    QVariantList values;
    // One pass fills both lists, which keeps each name at the same position as its value;
    // variablesOf() relies on that.
    for ( auto it = variables.constBegin(); it != variables.constEnd(); ++it )
    {
      names << it.key();
      values << it.value();
    }
    object->setCustomProperty( QStringLiteral( "variableNames" ), names );
    object->setCustomProperty( QStringLiteral( "variableValues" ), values );
  }

  // Changes one variable by reading the complete set, inserting into it and writing it all back,
  // because the two lists can only be stored together. The other variables keep their values.
  template<typename T>
  void setVariableOf( T *object, const QString &name, const QVariant &value )
  {
    if ( !object )
      return;
    QVariantMap variables = variablesOf( object );
    variables.insert( name, value );
    setVariablesOf( object, variables );
  }
}

VlmExpressionContextScope *VlmExpressionContextUtils::globalScope()
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Global" ) );
  {
    // The lock covers only the copying of the user variables into the new scope. The built-in
    // values below need no access to the shared map, so the block ends before them.
    QMutexLocker locker( &sGlobalMutex );
    addUserVariables( scope, globalVariables() );
  }
  addReadOnly( scope, QStringLiteral( "velm_version" ), Velm::VELM_VERSION );
  addReadOnly( scope, QStringLiteral( "velm_version_no" ), Velm::VELM_VERSION_INT );
  addReadOnly( scope, QStringLiteral( "velm_release_name" ), Velm::VELM_RELEASE_NAME );
  addReadOnly( scope, QStringLiteral( "velm_platform" ), QStringLiteral( "python" ) );
  // the system's name is read once (it parses the release files each time): every layout item
  // and map drawn builds a global scope
  static const QString sOsName = QSysInfo::productType();
  addReadOnly( scope, QStringLiteral( "velm_os_name" ), sOsName );
  // Read at each call, unlike the system name, so a change of the application's default locale is
  // seen by the next scope built.
  addReadOnly( scope, QStringLiteral( "velm_locale" ), QLocale().name() );
  return scope;
}

VlmExpressionContextScope *VlmExpressionContextUtils::formScope( const VlmFeature &formFeature, const QString &formMode )
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Form" ) );
  scope->setFeature( formFeature );
  addReadOnly( scope, QStringLiteral( "current_feature" ), QVariant::fromValue( formFeature ), false );
  addReadOnly( scope, QStringLiteral( "current_geometry" ), QVariant::fromValue( formFeature.geometry() ), false );
  addReadOnly( scope, QStringLiteral( "form_mode" ), formMode );
  // The function gets its own copy of the feature, and the scope takes ownership of the function
  // object.
  scope->addFunction( QStringLiteral( "current_value" ), new CurrentFormFieldValueFunction( formFeature ) );
  return scope;
}

void VlmExpressionContextUtils::setGlobalVariable( const QString &name, const QVariant &value )
{
  QMutexLocker locker( &sGlobalMutex );
  globalVariables().insert( name, value );
}

// Variables absent from the new map are dropped, since the map is assigned and not merged.
void VlmExpressionContextUtils::setGlobalVariables( const QVariantMap &variables )
{
  QMutexLocker locker( &sGlobalMutex );
  globalVariables() = variables;
}

void VlmExpressionContextUtils::removeGlobalVariable( const QString &name )
{
  QMutexLocker locker( &sGlobalMutex );
  globalVariables().remove( name );
}

// A null project still gives a valid, empty scope, so callers can put it in a context without
// checking; globalProjectLayerScopes() depends on this.
VlmExpressionContextScope *VlmExpressionContextUtils::projectScope( const VlmProject *project )
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Project" ) );
  if ( project )
    addUserVariables( scope, project->customVariables() );
  return scope;
}

void VlmExpressionContextUtils::setProjectVariable( VlmProject *project, const QString &name, const QVariant &value )
{
  if ( !project )
    return;
  // The project's variables are fetched as a map, changed locally and set again as a whole;
  // changing the local map alone would leave the project untouched.
  QVariantMap variables = project->customVariables();
  variables.insert( name, value );
  project->setCustomVariables( variables );
}

void VlmExpressionContextUtils::setProjectVariables( VlmProject *project, const QVariantMap &variables )
{
  if ( project )
    project->setCustomVariables( variables );
}

void VlmExpressionContextUtils::removeProjectVariable( VlmProject *project, const QString &name )
{
  if ( !project )
    return;
  QVariantMap variables = project->customVariables();
  variables.remove( name );
  project->setCustomVariables( variables );
}

VlmExpressionContextScope *VlmExpressionContextUtils::layerScope( const VlmMapLayer *layer )
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Layer" ) );
  if ( !layer )
    return scope;
  addUserVariables( scope, variablesOf( layer ) );
  addReadOnly( scope, QStringLiteral( "layer_name" ), layer->name() );
  return scope;
}

// The order runs from the most general scope to the most specific one. The list always has three
// entries, even for a null layer, whose scope is then just empty.
QList<VlmExpressionContextScope *> VlmExpressionContextUtils::globalProjectLayerScopes( const VlmMapLayer *layer )
{
  // A layer belongs to no project here, so the project scope holds no project variables.
  return QList<VlmExpressionContextScope *>() << globalScope() << projectScope( nullptr ) << layerScope( layer );
}

void VlmExpressionContextUtils::setLayerVariable( VlmMapLayer *layer, const QString &name, const QVariant &value )
{
  setVariableOf( layer, name, value );
}

void VlmExpressionContextUtils::setLayerVariables( VlmMapLayer *layer, const QVariantMap &variables )
{
  setVariablesOf( layer, variables );
}

VlmExpressionContextScope *VlmExpressionContextUtils::mapSettingsScope( const VlmMapSettings &mapSettings )
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Map Settings" ) );
  // Width, height and center are all taken from this one rectangle, so they agree with each other:
  // an extent from (0, 0) to (200, 100) gives width 200, height 100 and center (100, 50).
  const VlmRectangle extent = mapSettings.extent();
  addReadOnly( scope, QStringLiteral( "map_id" ), QStringLiteral( "canvas" ) );
  addReadOnly( scope, QStringLiteral( "map_rotation" ), mapSettings.rotation() );
  addReadOnly( scope, QStringLiteral( "map_scale" ), mapSettings.scale() );
  addReadOnly( scope, QStringLiteral( "map_extent" ), QVariant::fromValue( VlmGeometry::fromRect( extent ) ) );
  addReadOnly( scope, QStringLiteral( "map_extent_width" ), extent.width() );
  addReadOnly( scope, QStringLiteral( "map_extent_height" ), extent.height() );
  addReadOnly( scope, QStringLiteral( "map_extent_center" ), QVariant::fromValue( VlmGeometry::fromPointXY( extent.center() ) ) );
  return scope;
}

VlmExpressionContextScope *VlmExpressionContextUtils::mapToolCaptureScope( const QList<VlmPointLocator::Match> &matches )
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Map Tool Capture" ) );
  // One map per match, in the order of the matches. Without matches the variable still exists and
  // holds an empty list, so expressions can test its length.
  QVariantList results;
  for ( const VlmPointLocator::Match &m : matches )
  {
    QVariantMap result;
    result.insert( QStringLiteral( "valid" ), m.isValid() );
    result.insert( QStringLiteral( "feature_id" ), m.featureId() );
    result.insert( QStringLiteral( "vertex_index" ), m.vertexIndex() );
    result.insert( QStringLiteral( "distance" ), m.distance() );
    results << result;
  }
  addReadOnly( scope, QStringLiteral( "snapping_results" ), results );
  return scope;
}

// Fills a scope supplied by the caller instead of creating one, so it can be called again for the
// next symbol: both variables are overwritten. A null symbol gives an invalid color, and the angle
// is reset to 0 in either case.
VlmExpressionContextScope *VlmExpressionContextUtils::updateSymbolScope( const VlmSymbol *symbol, VlmExpressionContextScope *symbolScope )
{
  if ( !symbolScope )
    return nullptr;
  symbolScope->addVariable( Var( VlmExpressionContext::EXPR_SYMBOL_COLOR, symbol ? symbol->color() : QColor(), true ) );
  symbolScope->addVariable( Var( VlmExpressionContext::EXPR_SYMBOL_ANGLE, 0.0, true ) );
  return symbolScope;
}

VlmExpressionContextScope *VlmExpressionContextUtils::layoutScope( const VlmLayout *layout )
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Layout" ) );
  if ( !layout )
    return scope;
  addUserVariables( scope, variablesOf( layout ) );
  addReadOnly( scope, QStringLiteral( "layout_name" ), layout->name() );
  return scope;
}

void VlmExpressionContextUtils::setLayoutVariable( VlmLayout *layout, const QString &name, const QVariant &value )
{
  setVariableOf( layout, name, value );
}

void VlmExpressionContextUtils::setLayoutVariables( VlmLayout *layout, const QVariantMap &variables )
{
  setVariablesOf( layout, variables );
}

VlmExpressionContextScope *VlmExpressionContextUtils::atlasScope( const VlmLayoutAtlas *atlas )
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Atlas" ) );
  // A null atlas and a disabled one are treated alike. The null test comes first, and every later
  // access to the atlas depends on this flag.
  const bool active = atlas && atlas->enabled();
  addReadOnly( scope, QStringLiteral( "atlas_totalfeatures" ), active ? atlas->count() : 0 );
  // the feature number shown to users counts from 1
  addReadOnly( scope, QStringLiteral( "atlas_featurenumber" ), active ? atlas->currentFeatureNumber() + 1 : 0, false );
  addReadOnly( scope, QStringLiteral( "atlas_pagename" ), active ? atlas->currentPageName() : QString(), false );
  // When inactive, an empty feature supplies the id and geometry variables, so the same variable
  // names exist in both cases.
  const VlmFeature feature = active ? atlas->currentFeature() : VlmFeature();
  addReadOnly( scope, QStringLiteral( "atlas_feature" ), QVariant::fromValue( feature ), false );
  addReadOnly( scope, QStringLiteral( "atlas_featureid" ), feature.id(), false );
  addReadOnly( scope, QStringLiteral( "atlas_geometry" ), QVariant::fromValue( feature.geometry() ), false );
  // Set only for an active atlas, so that hasFeature() stays false otherwise and an empty feature
  // is not mistaken for a real one.
  if ( active )
    scope->setFeature( feature );
  return scope;
}

VlmExpressionContextScope *VlmExpressionContextUtils::layoutItemScope( const VlmLayoutItem *item )
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Layout Item" ) );
  if ( !item )
    return scope;
  addUserVariables( scope, variablesOf( item ) );
  addReadOnly( scope, QStringLiteral( "item_id" ), item->id() );
  addReadOnly( scope, QStringLiteral( "item_left" ), item->positionWithUnits().x() );
  addReadOnly( scope, QStringLiteral( "item_top" ), item->positionWithUnits().y() );
  addReadOnly( scope, QStringLiteral( "item_width" ), item->sizeWithUnits().width() );
  addReadOnly( scope, QStringLiteral( "item_height" ), item->sizeWithUnits().height() );
  return scope;
}

void VlmExpressionContextUtils::setLayoutItemVariable( VlmLayoutItem *item, const QString &name, const QVariant &value )
{
  setVariableOf( item, name, value );
}

void VlmExpressionContextUtils::setLayoutItemVariables( VlmLayoutItem *item, const QVariantMap &variables )
{
  setVariablesOf( item, variables );
}

VlmExpressionContext VlmExpressionContextUtils::createFeatureBasedContext( const VlmFeature &feature, const VlmFields &fields )
{
  // The scope has no display name and is passed on to the context; no other pointer to it is kept
  // here.
  VlmExpressionContextScope *scope = new VlmExpressionContextScope();
  scope->setFeature( feature );
  scope->setFields( fields );
  return VlmExpressionContext( QList<VlmExpressionContextScope *>() << scope );
}

VlmExpressionContextScope *VlmExpressionContextUtils::processingAlgorithmScope( const VlmProcessingAlgorithm *algorithm, const QVariantMap &parameters, VlmProcessingContext &context )
{
  Q_UNUSED( context )
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QObject::tr( "Algorithm" ) );
  // Without an algorithm, "algorithm_id" is left undefined, while the parameters remain available
  // both as a map variable and through parameter().
  if ( algorithm )
    addReadOnly( scope, QStringLiteral( "algorithm_id" ), algorithm->id() );
  addReadOnly( scope, QStringLiteral( "algorithm_parameters" ), parameters );
  scope->addFunction( QStringLiteral( "parameter" ), new ProcessingParameterValueFunction( parameters ) );
  return scope;
}

VlmExpressionContextScope *VlmExpressionContextUtils::notificationScope( const QString &message )
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope();
  addReadOnly( scope, QStringLiteral( "notification_message" ), message );
  return scope;
}

void VlmExpressionContextUtils::registerContextFunctions()
{
  // The engine learns the names (and argument counts) of the functions that scopes provide,
  // so that expressions calling them parse; a context's own function is used when it has one.
  // A name that is registered already is left as it is.
  const QList<VlmExpressionFunction *> functions
  {
    new CurrentFormFieldValueFunction(),
    new ProcessingParameterValueFunction()
  };
  for ( VlmExpressionFunction *f : functions )
  {
    // A refused function was not taken over by the engine, so it is deleted here. This happens
    // when its name is already registered, for instance on a second call, which makes repeated
    // calls harmless.
    if ( !VlmExpression::registerFunction( f, true ) )
      delete f;
  }
}
