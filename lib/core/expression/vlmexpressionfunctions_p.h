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

struct VlmExpressionFunctionRegistration;

/**
 * A hold of the function that a function node calls: the function named \a name (any case,
 * or an alias) that was registered at \a index when the node was made (-1: found by name
 * alone; a null name: whatever is at \a index), looked up in the registry now. Every use of a registered function (its virtuals, its parameters, its name)
 * is made through a hold: unregisterFunction() removes a held function from the registry at
 * once and returns without waiting, and the function is let go (deleted when the registry
 * owns it, its owner told otherwise) when the last hold of it ends. Built-in functions are
 * never removed and are not counted. Null when no function of that name is registered.
 */
class VlmHeldExpressionFunction
{
  public:
    VlmHeldExpressionFunction( int index, const QString &name );
    ~VlmHeldExpressionFunction();
    VlmHeldExpressionFunction( const VlmHeldExpressionFunction & ) = delete;
    VlmHeldExpressionFunction &operator=( const VlmHeldExpressionFunction & ) = delete;

    VlmExpressionFunction *get() const { return mFunction; }
    VlmExpressionFunction *operator->() const { return mFunction; }
    explicit operator bool() const { return mFunction != nullptr; }

  private:
    VlmExpressionFunction *mFunction = nullptr;
    VlmExpressionFunctionRegistration *mRegistration = nullptr;
};

//! The built-in function at \a index of the registry; null where a registered function (or none) is.
VlmExpressionFunction *vlmBuiltinExpressionFunctionAt( int index );

#endif // VLMEXPRESSIONFUNCTIONS_P_H
