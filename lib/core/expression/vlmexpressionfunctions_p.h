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

#endif // VLMEXPRESSIONFUNCTIONS_P_H
