#ifndef VLMEXPRESSIONFUNCTIONS_P_H
#define VLMEXPRESSIONFUNCTIONS_P_H

// The built-in functions of the expression language. Not part of the library's interface.

#include <QList>
#include <QString>

class VlmExpressionFunction;

//! New instances of every built-in function, in their registry order.
QList<VlmExpressionFunction *> vlmCreateBuiltinExpressionFunctions();

#endif // VLMEXPRESSIONFUNCTIONS_P_H
