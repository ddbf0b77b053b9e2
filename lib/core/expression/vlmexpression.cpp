#include "vlmexpression.h"

#include "vlmdistancearea.h"
#include "vlmexpressioncompiled_p.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmexpressionfunction.h"
#include "vlmexpressionfunctions_p.h"
#include "vlmexpressionnodeimpl.h"
#include "vlmexpressionparser_p.h"
#include "vlmexpressionvalue_p.h"
#include "vlmfeature.h"
#include "vlmfields.h"
#include "vlmmessagelog.h"

#include <QCoreApplication>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QReadWriteLock>
#include <QRegularExpression>
#include <QSharedData>

#include <atomic>
#include <memory>

// ---------------------------------------------------------------- shared data

class VlmExpressionPrivate : public QSharedData
{
  public:
    VlmExpressionPrivate() = default;
    VlmExpressionPrivate( const VlmExpressionPrivate &other )
      : QSharedData( other )
      , mRootNode( other.mRootNode ? other.mRootNode->clone() : nullptr )
      , mParserErrorString( other.mParserErrorString )
      , mParserErrors( other.mParserErrors )
      , mExp( other.mExp )
      , mCalc( other.mCalc )
      , mDistanceUnit( other.mDistanceUnit )
      , mAreaUnit( other.mAreaUnit )
      , mIsPrepared( other.mIsPrepared )
    {}
    ~VlmExpressionPrivate()
    {
      dropProgram();
      qDeleteAll( mRetiredPrograms );
      delete mRootNode;
    }

    //! Forgets the compiled program (the tree changed or is prepared anew).
    void dropProgram()
    {
      mCompileRefused.store( false, std::memory_order_relaxed );
      mUnpreparedEvaluations.store( 0, std::memory_order_relaxed );
      VlmCompiledExpression *old = mProgram.exchange( nullptr, std::memory_order_acq_rel );
      // A program that runs foreign code may be running now (that code may prepare the
      // expression again): it is kept until its evaluation has returned.
      for ( auto it = mRetiredPrograms.begin(); it != mRetiredPrograms.end(); )
      {
        if ( ( *it )->mActive.load( std::memory_order_acquire ) == 0 )
        {
          delete *it;
          it = mRetiredPrograms.erase( it );
        }
        else
          ++it;
      }
      if ( old && old->mActive.load( std::memory_order_acquire ) > 0 )
        mRetiredPrograms.push_back( old );
      else
        delete old;
    }

    //! Compiles the tree as it is prepared now and keeps the program.
    void compileProgram()
    {
      dropProgram();
      VlmCompiledExpression *program = VlmCompiledExpression::compile( mRootNode );
      if ( !program )
        mCompileRefused.store( true, std::memory_order_relaxed );
      mProgram.store( program, std::memory_order_release );
    }

    //! The program to evaluate; compiled on demand, null when the tree evaluates.
    VlmCompiledExpression *program()
    {
      VlmCompiledExpression *program = mProgram.load( std::memory_order_acquire );
      if ( program || !mRootNode || mCompileRefused.load( std::memory_order_relaxed ) )
        return program;
      // An expression that is evaluated once without being prepared is not worth compiling.
      if ( !mIsPrepared && mUnpreparedEvaluations.fetch_add( 1, std::memory_order_relaxed ) == 0 )
        return nullptr;
      program = VlmCompiledExpression::compile( mRootNode );
      if ( !program )
      {
        mCompileRefused.store( true, std::memory_order_relaxed );
        return nullptr;
      }
      // copies evaluated on other threads may compile at the same time: the first one stays
      VlmCompiledExpression *expected = nullptr;
      if ( !mProgram.compare_exchange_strong( expected, program, std::memory_order_acq_rel ) )
      {
        delete program;
        return expected;
      }
      return program;
    }

    VlmExpressionNode *mRootNode = nullptr;
    QString mParserErrorString;
    QList<VlmExpression::ParserError> mParserErrors;
    QString mExp;
    std::shared_ptr<VlmDistanceArea> mCalc;
    VlmUnitTypes::DistanceUnit mDistanceUnit = VlmUnitTypes::DistanceUnknownUnit;
    VlmUnitTypes::AreaUnit mAreaUnit = VlmUnitTypes::AreaUnknownUnit;
    bool mIsPrepared = false;

    // The compiled form of the tree (not copied: a copy compiles its own tree when evaluated).
    std::atomic<VlmCompiledExpression *> mProgram { nullptr };
    std::atomic<bool> mCompileRefused { false };
    std::atomic<int> mUnpreparedEvaluations { 0 };
    std::vector<VlmCompiledExpression *> mRetiredPrograms;
};

// One registration of a function: the registry's own hold while it is registered, and one hold
// for each use of it under way (VlmHeldExpressionFunction). The last hold to end lets the
// function go.
struct VlmExpressionFunctionRegistration
{
  VlmExpressionFunction *function = nullptr;
  bool owned = false; // deleted by the registry
  std::atomic<int> holds { 1 };
};

namespace
{
  void parseInto( VlmExpressionPrivate *d, const QString &text )
  {
    delete d->mRootNode;
    d->dropProgram();
    d->mRootNode = nullptr;
    d->mParserErrors.clear();
    d->mParserErrorString.clear();
    d->mIsPrepared = false;
    d->mRootNode = vlmParseExpression( text, d->mParserErrors );
    QStringList messages;
    for ( const VlmExpression::ParserError &e : d->mParserErrors )
      messages << e.errorMsg;
    d->mParserErrorString = messages.join( '\n' );
  }

  // ---------------------------------------------------------------- the function registry
  struct Registry
  {
    Registry()
    {
      builtins = vlmCreateBuiltinExpressionFunctions();
      all = builtins;
      for ( VlmExpressionFunction *f : builtins )
        builtinNames << f->name();
      rebuildIndex();
    }

    void rebuildIndex()
    {
      index.clear();
      for ( int i = 0; i < all.size(); ++i )
      {
        index.insert( all.at( i )->name().toLower(), i );
        const QStringList aliases = i < aliasesOf.size() ? aliasesOf.at( i ) : all.at( i )->aliases();
        for ( const QString &alias : aliases )
          if ( !index.contains( alias.toLower() ) )
            index.insert( alias.toLower(), i );
      }
    }

    QList<VlmExpressionFunction *> builtins; // never changes after construction
    QList<VlmExpressionFunction *> all;      // built-ins then registered functions
    QList<QStringList> aliasesOf;            // aliases of the entries of all, asked once at registration
    QList<VlmExpressionFunctionRegistration *> registrations; // of the entries of all (null for built-ins)
    QStringList builtinNames;
    QHash<QString, int> index;               // lower-case names and aliases
    mutable QReadWriteLock lock;

    // The function objects of every registration not yet let go (listed, or still held by
    // calls under way after being unregistered): how many registrations, and whether one of
    // them is owned by the registry. Guarded by liveLock alone, which is taken after lock
    // (never the other way round), so a registration may be let go without the registry's lock.
    struct Live
    {
      int registrations = 0;
      bool owned = false;
    };
    QHash<const VlmExpressionFunction *, Live> live;
    QMutex liveLock;
  };

  Registry &registry();

  std::atomic<VlmExpression::FunctionReleasedListener> sFunctionReleased { nullptr };

  // Ends one hold of a registration; the last one lets the function go. Never called with the
  // registry's lock held: deleting a function, or its owner's listener, may run foreign code
  // (a Python object's deletion) that uses the registry.
  void releaseRegistration( VlmExpressionFunctionRegistration *registration )
  {
    if ( registration->holds.fetch_sub( 1, std::memory_order_acq_rel ) != 1 )
      return;
    VlmExpressionFunction *function = registration->function;
    const bool owned = registration->owned;
    delete registration;
    if ( owned )
      delete function;
    else if ( VlmExpression::FunctionReleasedListener listener = sFunctionReleased.load( std::memory_order_acquire ) )
      listener( function );
    // Forgotten only once it is let go: until then registerFunction() still sees the object
    // as held, and refuses what it must refuse.
    Registry &r = registry();
    QMutexLocker locker( &r.liveLock );
    auto it = r.live.find( function );
    if ( it != r.live.end() && --it->registrations <= 0 )
      r.live.erase( it );
  }

  Registry &registry()
  {
    static Registry *r = []()
    {
      auto *reg = new Registry();
      for ( VlmExpressionFunction *f : reg->all )
      {
        reg->aliasesOf.append( f->aliases() );
        reg->registrations.append( nullptr );
      }
      return reg;
    }();
    return *r;
  }
}

// ---------------------------------------------------------------- construction

VlmExpression::VlmExpression( const QString &expr )
  : d( new VlmExpressionPrivate )
{
  d->mExp = expr;
  parseInto( d.data(), expr );
}

VlmExpression::VlmExpression( const VlmExpression &other )
  : d( other.d )
{
}

VlmExpression &VlmExpression::operator=( const VlmExpression &other )
{
  if ( this != &other )
  {
    d = other.d;
    mEvalErrorString.clear();
  }
  return *this;
}

VlmExpression::VlmExpression()
  : d( new VlmExpressionPrivate )
{
}

VlmExpression::~VlmExpression() = default;

void VlmExpression::detach()
{
  d.detach();
}

bool VlmExpression::operator==( const VlmExpression &other ) const
{
  return d == other.d || expression() == other.expression();
}

bool VlmExpression::isValid() const { return d->mRootNode != nullptr; }
bool VlmExpression::hasParserError() const { return !d->mParserErrors.isEmpty(); }
QString VlmExpression::parserErrorString() const { return d->mParserErrorString; }
QList<VlmExpression::ParserError> VlmExpression::parserErrors() const { return d->mParserErrors; }
const VlmExpressionNode *VlmExpression::rootNode() const { return d->mRootNode; }

QString VlmExpression::expression() const
{
  if ( !d->mExp.isNull() )
    return d->mExp;
  return dump();
}

void VlmExpression::setExpression( const QString &expression )
{
  detach();
  d->mExp = expression;
  parseInto( d.data(), expression );
  mEvalErrorString.clear();
}

QString VlmExpression::dump() const
{
  return d->mRootNode ? d->mRootNode->dump() : QString();
}

bool VlmExpression::isField() const
{
  return d->mRootNode && d->mRootNode->nodeType() == VlmExpressionNode::ntColumnRef;
}

bool VlmExpression::needsGeometry() const
{
  return d->mRootNode && d->mRootNode->needsGeometry();
}

QSet<QString> VlmExpression::referencedColumns() const
{
  return d->mRootNode ? d->mRootNode->referencedColumns() : QSet<QString>();
}

QSet<QString> VlmExpression::referencedVariables() const
{
  return d->mRootNode ? d->mRootNode->referencedVariables() : QSet<QString>();
}

QSet<QString> VlmExpression::referencedFunctions() const
{
  return d->mRootNode ? d->mRootNode->referencedFunctions() : QSet<QString>();
}

QSet<int> VlmExpression::referencedAttributeIndexes( const VlmFields &fields ) const
{
  QSet<int> indexes;
  for ( const QString &name : referencedColumns() )
  {
    if ( name == QLatin1String( "#!allattributes!#" ) )
    {
      for ( int i = 0; i < fields.count(); ++i )
        indexes.insert( i );
      return indexes;
    }
    const int idx = fields.lookupField( name );
    if ( idx >= 0 )
      indexes.insert( idx );
  }
  return indexes;
}

// ---------------------------------------------------------------- evaluation

bool VlmExpression::prepare( const VlmExpressionContext *context )
{
  detach();
  mEvalErrorString.clear();
  if ( !d->mRootNode )
  {
    if ( hasParserError() )
      mEvalErrorString = d->mParserErrorString;
    return false;
  }
  d->mIsPrepared = true;
  const bool ok = d->mRootNode->prepare( this, context );
  d->compileProgram();
  return ok;
}

QVariant VlmExpression::evaluate()
{
  return evaluate( nullptr );
}

QVariant VlmExpression::evaluate( const VlmExpressionContext *context )
{
  mEvalErrorString.clear();
  if ( !d->mRootNode )
  {
    if ( hasParserError() )
      mEvalErrorString = QStringLiteral( "Parser error: %1" ).arg( d->mParserErrorString );
    return QVariant();
  }
  // The tree is shared between copies: evaluation only reads it (static values were
  // cached by prepare() on a private copy).
  QVariant result;
  if ( VlmCompiledExpression *program = d->program() )
  {
    if ( program->mayRunForeignCode() )
    {
      struct Active
      {
        std::atomic<int> &count;
        explicit Active( std::atomic<int> &c ) : count( c ) { count.fetch_add( 1, std::memory_order_acq_rel ); }
        ~Active() { count.fetch_sub( 1, std::memory_order_acq_rel ); }
      } active( program->mActive );
      result = program->evaluate( this, context );
    }
    else
      result = program->evaluate( this, context );
  }
  else
    result = d->mRootNode->eval( this, context );
  if ( hasEvalError() )
    result = QVariant();
  return result;
}

QVariant VlmExpression::evaluate( const VlmExpressionContext *context, const VlmFeature &feature )
{
  VlmCompiledExpression *program = d->mRootNode ? d->program() : nullptr;
  if ( !program || !program->readsFeatureOnlyThroughFields() )
  {
    // something reads the context's feature itself: the feature goes on a scope of a copy
    VlmExpressionContext withFeature = context ? *context : VlmExpressionContext();
    VlmExpressionContextScope *scope = new VlmExpressionContextScope();
    scope->setFeature( feature );
    withFeature.appendScope( scope );
    return evaluate( &withFeature );
  }
  mEvalErrorString.clear();
  // (a program that reads only fields runs no foreign code)
  QVariant result = program->evaluate( this, context, &feature );
  if ( hasEvalError() )
    result = QVariant();
  return result;
}

QString VlmExpression::evalErrorString() const { return mEvalErrorString; }

void VlmExpression::setEvalErrorString( const QString &str )
{
  mEvalErrorString = str;
}

VlmDistanceArea *VlmExpression::geomCalculator()
{
  return d->mCalc.get();
}

void VlmExpression::setGeomCalculator( const VlmDistanceArea *calc )
{
  detach();
  if ( calc )
    d->mCalc = std::make_shared<VlmDistanceArea>( *calc );
  else
    d->mCalc.reset();
}

VlmUnitTypes::AreaUnit VlmExpression::areaUnits() const { return d->mAreaUnit; }
void VlmExpression::setAreaUnits( VlmUnitTypes::AreaUnit unit )
{
  detach();
  d->mAreaUnit = unit;
}
VlmUnitTypes::DistanceUnit VlmExpression::distanceUnits() const { return d->mDistanceUnit; }
void VlmExpression::setDistanceUnits( VlmUnitTypes::DistanceUnit unit )
{
  detach();
  d->mDistanceUnit = unit;
}

// ---------------------------------------------------------------- registry

const QList<VlmExpressionFunction *> &VlmExpression::Functions()
{
  // A copy taken under the lock for each thread: the registry's own list may change on
  // another thread while the caller reads it. The entries are not held; a caller that may
  // meet a function unregistered meanwhile uses VlmHeldExpressionFunctions.
  Registry &r = registry();
  thread_local QList<VlmExpressionFunction *> copy;
  QReadLocker locker( &r.lock );
  copy = r.all;
  return copy;
}

VlmHeldExpressionFunctions::VlmHeldExpressionFunctions()
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  mFunctions = r.all;
  mRegistrations = r.registrations;
  for ( VlmExpressionFunctionRegistration *registration : qAsConst( mRegistrations ) )
  {
    if ( registration ) // null for a built-in function, never let go
      registration->holds.fetch_add( 1, std::memory_order_relaxed );
  }
}

VlmHeldExpressionFunctions::~VlmHeldExpressionFunctions()
{
  for ( VlmExpressionFunctionRegistration *registration : qAsConst( mRegistrations ) )
  {
    if ( registration )
      releaseRegistration( registration );
  }
}

const QStringList &VlmExpression::BuiltinFunctions()
{
  return registry().builtinNames;
}

int VlmExpression::functionCount()
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  return r.all.size();
}

int VlmExpression::functionIndex( const QString &name )
{
  Registry &r = registry();
  QReadLocker locker( &r.lock );
  return r.index.value( name.toLower(), -1 );
}

bool VlmExpression::isFunctionName( const QString &name )
{
  return functionIndex( name ) != -1;
}

VlmExpressionFunction *VlmExpression::functionAt( int index )
{
  Registry &r = registry();
  if ( index >= 0 && index < r.builtins.size() )
    return r.builtins.at( index );
  QReadLocker locker( &r.lock );
  return index >= 0 && index < r.all.size() ? r.all.at( index ) : nullptr;
}

VlmExpressionFunction *vlmBuiltinExpressionFunctionAt( int index )
{
  const Registry &r = registry();
  return index >= 0 && index < r.builtins.size() ? r.builtins.at( index ) : nullptr;
}

VlmHeldExpressionFunction::VlmHeldExpressionFunction( int index, const QString &name )
{
  Registry &r = registry();
  if ( index >= 0 && index < r.builtins.size() )
  {
    VlmExpressionFunction *builtin = r.builtins.at( index );
    if ( name.isNull() || builtin->name() == name )
    {
      mFunction = builtin;
      return;
    }
  }
  // Looked up and held under the registry's lock: unregisterFunction() removes the function
  // under the same lock, so either the hold is taken first or no function is found.
  QReadLocker locker( &r.lock );
  int i = index >= 0 && index < r.all.size() ? index : -1;
  if ( !name.isNull() && ( i < 0 || r.all.at( i )->name() != name ) )
    i = r.index.value( name.toLower(), -1 ); // the registry changed since the node was made
  if ( i < 0 || i >= r.all.size() )
    return;
  mFunction = r.all.at( i );
  mRegistration = r.registrations.at( i );
  if ( mRegistration )
    mRegistration->holds.fetch_add( 1, std::memory_order_relaxed );
}

VlmHeldExpressionFunction::VlmHeldExpressionFunction( const VlmHeldExpressionFunctions &functions, int index )
{
  if ( !functions.isRegistered( index ) )
    return;
  // held by the list already, so it cannot be let go meanwhile: no lock needed
  mFunction = functions.mFunctions.at( index );
  mRegistration = functions.mRegistrations.at( index );
  mRegistration->holds.fetch_add( 1, std::memory_order_relaxed );
}

VlmHeldExpressionFunction::~VlmHeldExpressionFunction()
{
  if ( mRegistration )
    releaseRegistration( mRegistration );
}

bool VlmExpression::registerFunction( VlmExpressionFunction *function, bool transferOwnership )
{
  if ( !function )
    return false;
  // asked before the lock is taken: a Python function may answer these
  const QString name = function->name();
  const QStringList aliases = function->aliases();
  if ( name.isEmpty() )
    return false;
  Registry &r = registry();
  {
    QWriteLocker locker( &r.lock );
    if ( r.index.contains( name.toLower() ) || r.all.contains( function ) )
      return false;
    QMutexLocker liveLocker( &r.liveLock );
    // The object may still be held by calls of an earlier registration, unregistered since.
    // When either registration is owned by the registry, the end of the earlier one's calls
    // would delete what the new one lists (or the new one would delete what the calls use):
    // refused until those calls have ended. Two registrations that the caller owns let go
    // nothing and are both taken.
    Registry::Live &live = r.live[function];
    const bool stillCalled = live.registrations > 0 && ( live.owned || transferOwnership );
    if ( !stillCalled )
    {
      ++live.registrations;
      live.owned = live.owned || transferOwnership;
      liveLocker.unlock();
      auto *registration = new VlmExpressionFunctionRegistration;
      registration->function = function;
      registration->owned = transferOwnership;
      r.all.append( function );
      r.aliasesOf.append( aliases );
      r.registrations.append( registration );
      const int i = r.all.size() - 1;
      r.index.insert( name.toLower(), i );
      for ( const QString &alias : aliases )
        if ( !r.index.contains( alias.toLower() ) )
          r.index.insert( alias.toLower(), i );
      return true;
    }
  }
  // Told once the registry's locks are released: a listener of the log may run anything (a
  // Python slot that reads the registry). The caller learns what to do from the docs: an
  // object that the engine owned is deleted when those calls end, so only a new object helps.
  VlmMessageLog::logMessage( QObject::tr( "The function %1 was not registered: calls of an earlier registration of the same object are still running" ).arg( name ),
                             QObject::tr( "Expressions" ), Velm::Warning );
  return false;
}

bool VlmExpression::unregisterFunction( const QString &name )
{
  Registry &r = registry();
  VlmExpressionFunctionRegistration *removed = nullptr;
  {
    QWriteLocker locker( &r.lock );
    int i = -1;
    for ( int k = r.builtins.size(); k < r.all.size(); ++k )
      if ( r.all.at( k )->name().compare( name, Qt::CaseInsensitive ) == 0 )
        i = k;
    if ( i < 0 )
      return false; // unknown, or a built-in function
    r.all.removeAt( i );
    r.aliasesOf.removeAt( i );
    removed = r.registrations.takeAt( i );
    r.rebuildIndex();
  }
  // No wait for the calls under way: they may wait for this thread themselves (a function
  // that waits for the main thread, or that unregisters another one). The last of them lets
  // the function go; when there is none, that is now.
  releaseRegistration( removed );
  return true;
}

void VlmExpression::cleanRegisteredFunctions()
{
  Registry &r = registry();
  QList<VlmExpressionFunctionRegistration *> removed;
  {
    QWriteLocker locker( &r.lock );
    for ( int k = r.all.size() - 1; k >= r.builtins.size(); --k )
    {
      if ( r.registrations.at( k )->owned )
      {
        r.all.removeAt( k );
        r.aliasesOf.removeAt( k );
        removed << r.registrations.takeAt( k );
      }
    }
    r.rebuildIndex();
  }
  // as in unregisterFunction(): let go by the last call under way
  for ( VlmExpressionFunctionRegistration *registration : qAsConst( removed ) )
    releaseRegistration( registration );
}

void VlmExpression::setFunctionReleasedListener( FunctionReleasedListener listener )
{
  sFunctionReleased.store( listener, std::memory_order_release );
}

// ---------------------------------------------------------------- help

QString VlmExpression::group( const QString &group )
{
  return QCoreApplication::translate( "expression", group.toUtf8().constData() );
}

QString VlmExpression::helpText( QString name )
{
  // held while its texts are read: another thread may unregister it meanwhile
  const VlmHeldExpressionFunction f( -1, name );
  if ( !f )
    return QStringLiteral( "<h3>%1</h3>\n<p>No help is available for this function.</p>" ).arg( name.toHtmlEscaped() );
  QStringList args;
  if ( !f->parameters().isEmpty() )
  {
    for ( const VlmExpressionFunction::Parameter &p : f->parameters() )
      args << ( p.optional() ? QStringLiteral( "[%1]" ).arg( p.name() ) : p.name() );
  }
  else if ( f->params() < 0 )
    args << QStringLiteral( "..." );
  else
    for ( int k = 1; k <= f->params(); ++k )
      args << QStringLiteral( "arg%1" ).arg( k );
  const QString signature = f->name().startsWith( '$' ) ? f->name() : QStringLiteral( "%1(%2)" ).arg( f->name(), args.join( QLatin1String( ", " ) ) );
  // the description given at construction (VlmExpressionFunction::helpText falls back here)
  const QString description = f->declaredHelpText();
  QString text = QStringLiteral( "<h3>%1</h3>\n<p>%2</p>" ).arg( f->name().toHtmlEscaped(), signature.toHtmlEscaped() );
  if ( !description.isEmpty() )
    text += QStringLiteral( "\n<p>%1</p>" ).arg( description.toHtmlEscaped() );
  return text;
}

QString VlmExpression::variableHelpText( const QString &variableName )
{
  static const QHash<QString, QString> texts =
  {
    { QStringLiteral( "feature" ), QStringLiteral( "The current feature being evaluated." ) },
    { QStringLiteral( "id" ), QStringLiteral( "The id of the current feature being evaluated." ) },
    { QStringLiteral( "geometry" ), QStringLiteral( "The geometry of the current feature being evaluated." ) },
    { QStringLiteral( "fields" ), QStringLiteral( "The fields of the current context." ) },
    { QStringLiteral( "layer_name" ), QStringLiteral( "Name of the current layer." ) },
    { QStringLiteral( "layer_id" ), QStringLiteral( "Id of the current layer." ) },
    { QStringLiteral( "project_title" ), QStringLiteral( "Title of the current project." ) },
    { QStringLiteral( "project_path" ), QStringLiteral( "Full path of the current project." ) },
    { QStringLiteral( "row_number" ), QStringLiteral( "Stores the number of the current row." ) },
    { QStringLiteral( "value" ), QStringLiteral( "The current value." ) },
  };
  return texts.value( variableName );
}

QString VlmExpression::formatVariableHelp( const QString &description, bool showValue, const QVariant &value )
{
  QString text = !description.isEmpty() ? QStringLiteral( "<p>%1</p>" ).arg( description ) : QString();
  if ( showValue )
  {
    QString valueString;
    if ( !value.isValid() )
      valueString = QStringLiteral( "<i>&lt;not set&gt;</i>" );
    else
      valueString = QStringLiteral( "<b>%1</b>" ).arg( formatPreviewString( value ) );
    text.append( QStringLiteral( "<p><h3>Current value</h3></p><p>%1</p>" ).arg( valueString ) );
  }
  return text;
}

QString VlmExpression::formatPreviewString( const QVariant &value, bool htmlOutput )
{
  using namespace VlmExpressionValue;
  static const int maxLength = 255;
  auto wrap = [htmlOutput]( const QString &s ) { return htmlOutput ? s.toHtmlEscaped() : s; };
  if ( isNull( value ) )
    return htmlOutput ? QStringLiteral( "<i>NULL</i>" ) : QStringLiteral( "NULL" );
  if ( isGeometry( value ) )
  {
    const VlmGeometry g = value.value<VlmGeometry>();
    if ( g.isNull() )
      return wrap( QStringLiteral( "<empty geometry>" ) );
    return wrap( QStringLiteral( "<geometry: %1>" ).arg( VlmWkbTypes::displayString( g.wkbType() ) ) );
  }
  if ( value.userType() == qMetaTypeId<VlmFeature>() )
    return wrap( QStringLiteral( "<feature: %1>" ).arg( value.value<VlmFeature>().id() ) );
  if ( isInterval( value ) )
  {
    const VlmInterval i = value.value<VlmInterval>();
    if ( !i.isValid() )
      return wrap( QStringLiteral( "<invalid interval>" ) );
    return wrap( QStringLiteral( "<interval: %1 days>" ).arg( i.days(), 0, 'f', 3 ) );
  }
  switch ( static_cast<int>( value.type() ) )
  {
    case QMetaType::QDate:
      return wrap( QStringLiteral( "<date: %1>" ).arg( value.toDate().toString( Qt::ISODate ) ) );
    case QMetaType::QTime:
      return wrap( QStringLiteral( "<time: %1>" ).arg( value.toTime().toString( Qt::ISODate ) ) );
    case QMetaType::QDateTime:
      return wrap( QStringLiteral( "<datetime: %1>" ).arg( value.toDateTime().toString( Qt::ISODate ) ) );
    case QMetaType::QString:
    {
      const QString s = value.toString();
      if ( s.length() > maxLength - 3 )
        return wrap( QStringLiteral( "'%1…'" ).arg( s.left( maxLength - 3 ) ) );
      return wrap( QStringLiteral( "'%1'" ).arg( s ) );
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList:
    {
      QStringList items;
      int length = 0;
      for ( const QVariant &v : value.toList() )
      {
        const QString item = formatPreviewString( v, false );
        length += item.length() + 2;
        if ( length > maxLength )
        {
          items << QStringLiteral( "…" );
          break;
        }
        items << item;
      }
      return wrap( QStringLiteral( "[%1]" ).arg( items.join( QLatin1String( ", " ) ) ) );
    }
    case QMetaType::QVariantMap:
    {
      QStringList items;
      const QVariantMap map = value.toMap();
      for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
        items << QStringLiteral( "'%1': %2" ).arg( it.key(), formatPreviewString( it.value(), false ) );
      QString s = items.join( QLatin1String( ", " ) );
      if ( s.length() > maxLength )
        s = s.left( maxLength - 1 ) + QStringLiteral( "…" );
      return wrap( QStringLiteral( "{%1}" ).arg( s ) );
    }
    default:
      break;
  }
  QString s = toString( value );
  if ( s.length() > maxLength )
    s = s.left( maxLength - 1 ) + QStringLiteral( "…" );
  return wrap( s );
}

// ---------------------------------------------------------------- quoting

QString VlmExpression::quotedColumnRef( QString name )
{
  return QStringLiteral( "\"%1\"" ).arg( name.replace( '"', QLatin1String( "\"\"" ) ) );
}

QString VlmExpression::quotedString( QString text )
{
  return QStringLiteral( "'%1'" ).arg( text.replace( '\'', QLatin1String( "''" ) ) );
}

QString VlmExpression::quotedValue( const QVariant &value )
{
  return quotedValue( value, value.type() );
}

QString VlmExpression::quotedValue( const QVariant &value, QVariant::Type type )
{
  if ( VlmExpressionValue::isNull( value ) )
    return QStringLiteral( "NULL" );
  switch ( type )
  {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double:
    {
      bool ok = false;
      const double d = value.toDouble( &ok );
      if ( !ok )
        return quotedString( VlmExpressionValue::toString( value ) );
      if ( type == QVariant::Double )
        return VlmExpressionValue::toString( QVariant( d ) );
      return QString::number( value.toLongLong() );
    }
    case QVariant::Bool:
      return value.toBool() ? QStringLiteral( "TRUE" ) : QStringLiteral( "FALSE" );
    case QVariant::List:
    case QVariant::StringList:
    {
      QStringList items;
      for ( const QVariant &v : value.toList() )
        items << quotedValue( v );
      return QStringLiteral( "array(%1)" ).arg( items.join( QLatin1String( ", " ) ) );
    }
    default:
      return quotedString( VlmExpressionValue::toString( value ) );
  }
}

QString VlmExpression::createFieldEqualityExpression( const QString &fieldName, const QVariant &value )
{
  if ( VlmExpressionValue::isNull( value ) )
    return QStringLiteral( "%1 IS NULL" ).arg( quotedColumnRef( fieldName ) );
  return QStringLiteral( "%1 = %2" ).arg( quotedColumnRef( fieldName ), quotedValue( value ) );
}

// ---------------------------------------------------------------- one-off helpers

bool VlmExpression::checkExpression( const QString &text, const VlmExpressionContext *context, QString &errorMessage )
{
  VlmExpression exp( text );
  if ( exp.hasParserError() )
  {
    errorMessage = exp.parserErrorString();
    return false;
  }
  if ( !exp.rootNode() )
  {
    errorMessage = QStringLiteral( "Expression is empty" );
    return false;
  }
  exp.prepare( context );
  errorMessage = exp.evalErrorString();
  return !exp.hasEvalError();
}

double VlmExpression::evaluateToDouble( const QString &text, double fallbackValue )
{
  bool ok = false;
  const double plain = QLocale::c().toDouble( text.trimmed(), &ok );
  if ( ok )
    return plain;
  VlmExpression exp( text );
  const QVariant v = exp.evaluate();
  if ( exp.hasEvalError() || exp.hasParserError() || VlmExpressionValue::isNull( v ) )
    return fallbackValue;
  const double d = v.toDouble( &ok );
  return ok ? d : fallbackValue;
}

namespace
{
  const QRegularExpression &templateRegexp()
  {
    static const QRegularExpression re( QStringLiteral( "\\[%(.*?)%\\]" ), QRegularExpression::DotMatchesEverythingOption );
    return re;
  }
}

QString VlmExpression::replaceExpressionText( const QString &action, const VlmExpressionContext *context, const VlmDistanceArea *distanceArea )
{
  QString out;
  int last = 0;
  QRegularExpressionMatchIterator it = templateRegexp().globalMatch( action );
  while ( it.hasNext() )
  {
    const QRegularExpressionMatch m = it.next();
    out += action.midRef( last, m.capturedStart( 0 ) - last );
    last = m.capturedEnd( 0 );
    VlmExpression exp( m.captured( 1 ) );
    if ( exp.hasParserError() || !exp.rootNode() )
    {
      out += m.captured( 0 ); // left as it was
      continue;
    }
    if ( distanceArea )
    {
      exp.setGeomCalculator( distanceArea );
      exp.setDistanceUnits( distanceArea->lengthUnits() );
      exp.setAreaUnits( distanceArea->areaUnits() );
    }
    exp.prepare( context );
    const QVariant v = exp.evaluate( context );
    if ( exp.hasEvalError() )
    {
      out += m.captured( 0 );
      continue;
    }
    out += VlmExpressionValue::toString( v );
  }
  out += action.midRef( last );
  return out;
}

QSet<QString> VlmExpression::referencedVariables( const QString &text )
{
  QSet<QString> variables;
  QRegularExpressionMatchIterator it = templateRegexp().globalMatch( text );
  while ( it.hasNext() )
  {
    const QRegularExpressionMatch m = it.next();
    const VlmExpression exp( m.captured( 1 ) );
    variables.unite( exp.referencedVariables() );
  }
  return variables;
}
