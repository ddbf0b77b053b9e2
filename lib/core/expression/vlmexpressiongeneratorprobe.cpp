/*
 * Asks a generator for one context or scope and turns the answer into something a caller can
 * inspect: a context, a list of names, a map of variables or a longer context. The methods share
 * no state, and a null generator ends each of them early with an empty result or false.
 */
#include "vlmexpressiongeneratorprobe.h"
#include "vlmexpressioncontextgenerator.h"
#include "vlmexpressioncontextscopegenerator.h"

#include <memory>
#include <thread>

VlmExpressionContext VlmExpressionGeneratorProbe::contextFrom( const VlmExpressionContextGenerator *generator )
{
  if ( !generator )
    return VlmExpressionContext();
  return generator->createExpressionContext();
}

QStringList VlmExpressionGeneratorProbe::contextScopeNamesFromThread( const VlmExpressionContextGenerator *generator )
{
  QStringList names;
  if ( !generator )
    return names;
  // The lambda writes to names by reference. That holds because join() ends the thread before
  // names is returned.
  std::thread worker( [generator, &names]
  {
    VlmExpressionContext context = generator->createExpressionContext();
    for ( const VlmExpressionContextScope *s : context.scopes() )
      names.append( s->name() );
  } );
  worker.join();
  return names;
}

QVariantMap VlmExpressionGeneratorProbe::scopeVariablesFrom( const VlmExpressionContextScopeGenerator *generator )
{
  QVariantMap result;
  if ( !generator )
    return result;
  std::unique_ptr<VlmExpressionContextScope> scope( generator->createExpressionContextScope() );
  if ( !scope )
    return result;
  const QStringList names = scope->variableNames();
  for ( const QString &name : names )
    result.insert( name, scope->variable( name ) );
  // Inserted after the variables, so the scope's name wins over a variable stored under the same
  // key.
  result.insert( QStringLiteral( "_scope_name_" ), scope->name() );
  return result;
}

bool VlmExpressionGeneratorProbe::appendScopeFrom( const VlmExpressionContextScopeGenerator *generator, VlmExpressionContext &context )
{
  if ( !generator )
    return false;
  VlmExpressionContextScope *scope = generator->createExpressionContextScope();
  if ( !scope )
    return false;
  context.appendScope( scope );
  return true;
}
