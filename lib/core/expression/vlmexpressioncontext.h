#ifndef VLMEXPRESSIONCONTEXT_H
#define VLMEXPRESSIONCONTEXT_H

#include "velm_core.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfeature.h"
#include "vlmfields.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

class VlmExpressionFunction;

/**
 * The parameters in which an expression is evaluated: a stack of scopes, where a scope
 * added later overrides the variables and functions of the same name in the scopes below.
 *
 * The context owns its scopes. It also carries the variable and function names that
 * expression builders highlight, and a cache of values kept between evaluations.
 */
class VELM_CORE_EXPORT VlmExpressionContext
{
  public:
    VlmExpressionContext() = default;

    //! A context holding \a scopes, the first at the bottom; takes ownership of them.
    explicit VlmExpressionContext( const QList<VlmExpressionContextScope *> &scopes );

    //! A copy of \a other, with copies of its scopes.
    VlmExpressionContext( const VlmExpressionContext &other );

    VlmExpressionContext &operator=( const VlmExpressionContext &other );
    VlmExpressionContext &operator=( VlmExpressionContext &&other ) noexcept;

    //! Deletes the scopes of the context.
    ~VlmExpressionContext();

    // Scope stack

    //! Pushes \a scope on top of the stack; the context takes ownership. Null is ignored.
    void appendScope( VlmExpressionContextScope *scope );

    //! Pushes \a scopes in order, the last on top; the context takes ownership.
    void appendScopes( const QList<VlmExpressionContextScope *> &scopes );

    //! Removes the top scope and hands it (and its ownership) to the caller; nullptr when empty.
    VlmExpressionContextScope *popScope();

    //! The top scope; nullptr when there is none.
    VlmExpressionContextScope *lastScope();

    //! The scope at \a index, 0 being the bottom; nullptr outside the stack.
    VlmExpressionContextScope *scope( int index );

    //! All scopes, bottom first; they stay owned by the context.
    QList<VlmExpressionContextScope *> scopes() { return mStack; }

    int scopeCount() const { return mStack.count(); }

    //! The index of \a scope in the stack; -1 when the stack does not hold it.
    int indexOfScope( VlmExpressionContextScope *scope ) const;

    //! The index of the first scope, from the bottom, named \a scopeName; -1 when none is.
    int indexOfScope( const QString &scopeName ) const;

    //! The topmost scope that has the variable \a name; nullptr when none has it.
    VlmExpressionContextScope *activeScopeForVariable( const QString &name );
    const VlmExpressionContextScope *activeScopeForVariable( const QString &name ) const;

    // Variables and functions

    bool hasVariable( const QString &name ) const;

    //! The value of the variable in effect; an invalid variant when no scope has it.
    QVariant variable( const QString &name ) const;

    //! Names of the variables of all scopes, each once.
    QStringList variableNames() const;

    //! The variable names that users should see, each once.
    QStringList filteredVariableNames() const;

    //! Every variable in effect, by name.
    QVariantMap variablesToMap() const;

    bool isReadOnly( const QString &name ) const;

    //! The description of the variable; the engine's help text when the scope gives none.
    QString description( const QString &name ) const;

    bool hasFunction( const QString &name ) const;

    //! The function in effect, owned by its scope; nullptr when no scope has it.
    VlmExpressionFunction *function( const QString &name ) const;

    QStringList functionNames() const;

    //! Sets the original-value variable (the value of a setting before data-defined overrides).
    void setOriginalValueVariable( const QVariant &value );

    // Feature and fields

    //! Sets the feature of the top scope; a context without a scope first gets an empty one.
    void setFeature( const VlmFeature &feature );

    //! The feature of the topmost scope that has one; an invalid feature when none has.
    VlmFeature feature() const;

    bool hasFeature() const;

    //! Sets the fields of the top scope; a context without a scope first gets an empty one.
    void setFields( const VlmFields &fields );

    //! The fields in effect; an empty collection when none are set.
    VlmFields fields() const;

    // Highlighting and cache

    void setHighlightedVariables( const QStringList &variableNames ) { mHighlightedVariables = variableNames; }
    bool isHighlightedVariable( const QString &name ) const { return mHighlightedVariables.contains( name ); }
    void setHighlightedFunctions( const QStringList &names ) { mHighlightedFunctions = names; }
    bool isHighlightedFunction( const QString &name ) const { return mHighlightedFunctions.contains( name ); }

    //! Stores \a value under \a key; caching does not count as a change of the context.
    void setCachedValue( const QString &key, const QVariant &value ) const { mCachedValues.insert( key, value ); }
    //! The value cached under \a key; an invalid variant when there is none.
    QVariant cachedValue( const QString &key ) const { return mCachedValues.value( key ); }
    bool hasCachedValue( const QString &key ) const { return mCachedValues.contains( key ); }
    void clearCachedValues() const { mCachedValues.clear(); }

    // Names of the variables with a fixed meaning.
    static const QString EXPR_FIELDS;
    static const QString EXPR_ORIGINAL_VALUE;
    static const QString EXPR_SYMBOL_COLOR;
    static const QString EXPR_SYMBOL_ANGLE;
    static const QString EXPR_GEOMETRY_PART_COUNT;
    static const QString EXPR_GEOMETRY_PART_NUM;
    static const QString EXPR_GEOMETRY_POINT_COUNT;
    static const QString EXPR_GEOMETRY_POINT_NUM;
    static const QString EXPR_CLUSTER_SIZE;
    static const QString EXPR_CLUSTER_COLOR;

  private:
    friend class VlmExpressionNodeColumnRef;
    friend class VlmExpressionNodeFunction;
    friend class VlmCompiledExpression;

    //! The top scope, a new empty one when the stack is empty.
    VlmExpressionContextScope *scopeToHoldValues();

    //! The feature of the topmost scope that has one, not copied; null when none has.
    const VlmFeature *featureForEvaluation() const;

    QList<VlmExpressionContextScope *> mStack;
    QStringList mHighlightedVariables;
    QStringList mHighlightedFunctions;
    mutable QMap<QString, QVariant> mCachedValues;

    void clearScopes();
};

#endif // VLMEXPRESSIONCONTEXT_H
