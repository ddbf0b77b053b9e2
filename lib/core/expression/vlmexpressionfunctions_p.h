#ifndef VLMEXPRESSIONFUNCTIONS_P_H
#define VLMEXPRESSIONFUNCTIONS_P_H

// The built-in functions of the expression language. Not part of the library's interface.

#include <QList>
#include <QString>

class VlmExpressionFunction;

//! New instances of every built-in function, in their registry order.
QList<VlmExpressionFunction *> vlmCreateBuiltinExpressionFunctions();

//! Whether \a function is a built-in function that takes its arguments' values (none evaluated lazily).
bool vlmIsEagerBuiltinExpressionFunction( const VlmExpressionFunction *function );

//! Whether \a function is a built-in function whose result depends on its arguments' values only (not on the context).
bool vlmIsPureBuiltinExpressionFunction( const VlmExpressionFunction *function );

/**
 * The function that a call of the function node for \a name (registered at \a index when the
 * node was made) calls now, held for that call: unregisterFunction() removes a held function
 * from the registry at once but returns (and lets its owner delete it) only once every call
 * holding it has released it. \a held tells whether the result must be released with
 * vlmReleaseExpressionFunction() (built-in functions are never removed and are not held).
 * Null when no function of that name is registered.
 */
VlmExpressionFunction *vlmHoldExpressionFunction( int index, const QString &name, bool *held );

//! Ends a call's hold of \a function, taken by vlmHoldExpressionFunction().
void vlmReleaseExpressionFunction( VlmExpressionFunction *function );

#endif // VLMEXPRESSIONFUNCTIONS_P_H
