#ifndef VLMEXPRESSIONCONTEXTSCOPE_H
#define VLMEXPRESSIONCONTEXTSCOPE_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmfeature.h"
#include "vlmfields.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

class VlmExpressionFunction;
class VlmScopedExpressionFunction;

/**
 * One named layer of an expression context: static variables, scoped functions (computed
 * only when an expression calls them) and optionally a feature.
 *
 * The scope owns its functions and deletes them with itself; copying a scope clones them.
 */
class VELM_CORE_EXPORT VlmExpressionContextScope : public VlmDeletionNotice
{
  public:

    /**
     * A variable of a scope: its value and how users and the evaluator may treat it.
     */
    struct StaticVariable
    {
      StaticVariable( const QString &name = QString(), const QVariant &value = QVariant(),
                      bool readOnly = false, bool isStatic = false, const QString &description = QString() )
        : name( name )
        , value( value )
        , readOnly( readOnly )
        , isStatic( isStatic )
        , description( description )
      {}

      //! Variable name, unique within a scope.
      QString name;
      //! The variable's value.
      QVariant value;
      //! Users may not edit the variable.
      bool readOnly;
      //! The value does not change while an iterator runs, so it may be cached.
      bool isStatic;
      //! Translated description shown by expression builders.
      QString description;
    };

    //! An empty scope with the display name \a name.
    VlmExpressionContextScope( const QString &name = QString() );

    //! A copy of \a other; its functions are cloned.
    VlmExpressionContextScope( const VlmExpressionContextScope &other );

    VlmExpressionContextScope &operator=( const VlmExpressionContextScope &other );

    //! Deletes the functions of the scope.
    ~VlmExpressionContextScope();

    //! The display name of the scope.
    QString name() const { return mName; }

    //! Sets the variable \a name to \a value, overwriting an existing variable of that name.
    void setVariable( const QString &name, const QVariant &value, bool isStatic = false );

    //! Adds \a variable, overwriting an existing variable of the same name.
    void addVariable( const VlmExpressionContextScope::StaticVariable &variable );

    //! Removes the variable \a name; false when there was none.
    bool removeVariable( const QString &name );

    bool hasVariable( const QString &name ) const { return mVariables.contains( name ); }

    //! The value of the variable \a name; an invalid variant when there is none.
    QVariant variable( const QString &name ) const;

    //! Names of all variables of the scope.
    QStringList variableNames() const;

    //! The variable names that users should see (names starting with "_" are hidden),
    //! read-only variables first, each group sorted by name.
    QStringList filteredVariableNames() const;

    bool isReadOnly( const QString &name ) const;
    bool isStatic( const QString &name ) const;
    QString description( const QString &name ) const;

    int variableCount() const { return mVariables.count(); }

    bool hasFunction( const QString &name ) const;

    //! The function \a name, owned by the scope; nullptr when there is none.
    VlmExpressionFunction *function( const QString &name ) const;

    QStringList functionNames() const;

    /**
     * Adds \a function under \a name; the scope takes ownership of it. A function of the same
     * name is replaced and deleted. A null function is ignored.
     */
    void addFunction( const QString &name, VlmScopedExpressionFunction *function );

    bool hasFeature() const { return mHasFeature; }

    //! The scope's feature (an empty feature when none is set).
    VlmFeature feature() const { return mFeature; }

    void setFeature( const VlmFeature &feature ) { mHasFeature = true; mFeature = feature; }

    void removeFeature() { mHasFeature = false; mFeature = VlmFeature( 0 ); }

    //! Sets the fields of the scope, stored as a hidden read-only variable.
    void setFields( const VlmFields &fields );

  private:
    friend class VlmExpressionContext;

    QString mName;
    QHash<QString, StaticVariable> mVariables;
    bool mHasFeature = false;
    VlmFeature mFeature;
    QHash<QString, VlmScopedExpressionFunction *> mFunctions;

    void clearFunctions();
    void copyFunctionsFrom( const VlmExpressionContextScope &other );
};

#endif // VLMEXPRESSIONCONTEXTSCOPE_H
