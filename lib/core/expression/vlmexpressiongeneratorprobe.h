#ifndef VLMEXPRESSIONGENERATORPROBE_H
#define VLMEXPRESSIONGENERATORPROBE_H

#include "velm_core.h"
#include "vlmexpressioncontext.h"

#include <QStringList>
#include <QVariantMap>

class VlmExpressionContextGenerator;
class VlmExpressionContextScopeGenerator;

/**
 * Internal: asks context and scope generators for contexts and scopes the way library
 * components do (also from a worker thread), so that generators written in Python can be
 * exercised on their own.
 */
class VELM_CORE_EXPORT VlmExpressionGeneratorProbe
{
  public:
    //! Asks \a generator for a context and returns the library's copy of it.
    static VlmExpressionContext contextFrom( const VlmExpressionContextGenerator *generator );

    //! Asks \a generator for a context from a worker thread; returns the scope names of the
    //! context (bottom first).
    static QStringList contextScopeNamesFromThread( const VlmExpressionContextGenerator *generator );

    /**
     * Asks \a generator for a scope, takes it over, reads it and deletes it. Returns the
     * scope's variables and, under the key "_scope_name_", its name; an empty map when the
     * generator returned no scope.
     */
    static QVariantMap scopeVariablesFrom( const VlmExpressionContextScopeGenerator *generator );

    //! Asks \a generator for a scope and appends it to \a context, which takes it over;
    //! returns false when the generator returned no scope.
    static bool appendScopeFrom( const VlmExpressionContextScopeGenerator *generator, VlmExpressionContext &context );
};

#endif // VLMEXPRESSIONGENERATORPROBE_H
