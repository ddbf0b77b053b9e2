#ifndef VLMEXPRESSIONFUNCTIONS_P_H
#define VLMEXPRESSIONFUNCTIONS_P_H

// The built-in functions of the expression language. Not part of the library's interface.

#include "velm_core.h"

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
class VlmHeldExpressionFunctions;

/**
 * A hold of the function that a function node calls: the function named \a name (any case,
 * or an alias), looked up in the registry now; \a index is only where to look first (-1: by
 * name alone). With a null name, whatever is at \a index now (a node made from a position). Every use of a registered function (its virtuals, its parameters, its name)
 * is made through a hold: unregisterFunction() removes a held function from the registry at
 * once and returns without waiting, and the function is let go (deleted when the registry
 * owns it, its owner told otherwise) when the last hold of it ends. Built-in functions are
 * never removed and are not counted. Null when no function of that name is registered.
 */
class VELM_CORE_EXPORT VlmHeldExpressionFunction
{
  public:
    VlmHeldExpressionFunction( int index, const QString &name );
    /**
     * One more hold of the entry at \a index of \a functions, which holds it already: this hold
     * may outlive \a functions (the entry stays whole until both have ended). Null for a
     * built-in function, which needs no hold, or an index out of range.
     */
    VlmHeldExpressionFunction( const VlmHeldExpressionFunctions &functions, int index );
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

/**
 * Every function of the registry as it is now, each registered one held for as long as this
 * object lives: another thread may unregister and let go any of them meanwhile, and the
 * entries stay whole until this object ends (the last hold may then let a function go).
 */
class VELM_CORE_EXPORT VlmHeldExpressionFunctions
{
  public:
    VlmHeldExpressionFunctions();
    ~VlmHeldExpressionFunctions();
    VlmHeldExpressionFunctions( const VlmHeldExpressionFunctions & ) = delete;
    VlmHeldExpressionFunctions &operator=( const VlmHeldExpressionFunctions & ) = delete;

    const QList<VlmExpressionFunction *> &functions() const { return mFunctions; }
    //! Whether the entry at \a index is a registered function (held), not a built-in one.
    bool isRegistered( int index ) const { return index >= 0 && index < mRegistrations.size() && mRegistrations.at( index ); }

  private:
    friend class VlmHeldExpressionFunction;
    QList<VlmExpressionFunction *> mFunctions;
    QList<VlmExpressionFunctionRegistration *> mRegistrations; // of the entries of mFunctions (null for built-ins)
};

//! The built-in function at \a index of the registry; null where a registered function (or none) is.
VlmExpressionFunction *vlmBuiltinExpressionFunctionAt( int index );

#endif // VLMEXPRESSIONFUNCTIONS_P_H
