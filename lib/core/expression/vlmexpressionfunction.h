#ifndef VLMEXPRESSIONFUNCTION_H
#define VLMEXPRESSIONFUNCTION_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmexpressionnode.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

class VlmExpression;
class VlmExpressionContext;
class VlmExpressionNodeFunction;

/**
 * A function that expressions can call: a name, a parameter count or a list of named
 * parameters, the groups it is listed under, a help text and the flags that tell the
 * evaluator how to call it. Subclasses implement func().
 */
class VELM_CORE_EXPORT VlmExpressionFunction : public VlmDeletionNotice
{
  public:
    //! One named parameter of a function.
    class VELM_CORE_EXPORT Parameter
    {
      public:
        Parameter( const QString &name, bool optional = false, const QVariant &defaultValue = QVariant(), bool isSubExpression = false )
          : mName( name ), mOptional( optional ), mDefaultValue( defaultValue ), mIsSubExpression( isSubExpression )
        {}

        QString name() const { return mName; }
        bool optional() const { return mOptional; }
        QVariant defaultValue() const { return mDefaultValue; }
        //! The argument is a separate sub-expression, not searched for referenced columns.
        bool isSubExpression() const { return mIsSubExpression; }

        //! Parameters are equal when their names are equal ignoring case.
        bool operator==( const VlmExpressionFunction::Parameter &other ) const
        {
          return mName.compare( other.mName, Qt::CaseInsensitive ) == 0;
        }
        bool operator!=( const VlmExpressionFunction::Parameter &other ) const { return !( *this == other ); }

      private:
        QString mName;
        bool mOptional = false;
        QVariant mDefaultValue;
        bool mIsSubExpression = false;
    };

    typedef QList<VlmExpressionFunction::Parameter> ParameterList;

    VlmExpressionFunction( const QString &fnname, int params, const QString &group, const QString &helpText = QString(),
                           bool lazyEval = false, bool handlesNull = false, bool isContextual = false );
    VlmExpressionFunction( const QString &fnname, int params, const QStringList &groups, const QString &helpText = QString(),
                           bool lazyEval = false, bool handlesNull = false, bool isContextual = false );
    VlmExpressionFunction( const QString &fnname, const VlmExpressionFunction::ParameterList &params, const QString &group,
                           const QString &helpText = QString(), bool lazyEval = false, bool handlesNull = false, bool isContextual = false );
    VlmExpressionFunction( const QString &fnname, const VlmExpressionFunction::ParameterList &params, const QStringList &groups,
                           const QString &helpText = QString(), bool lazyEval = false, bool handlesNull = false, bool isContextual = false );
    VlmExpressionFunction( const VlmExpressionFunction &other ) = default;
    virtual ~VlmExpressionFunction() = default;

    QString name() const { return mName; }
    //! Number of parameters: the named parameters when there are any, else the declared count (-1: any number).
    int params() const { return mParameterList.isEmpty() ? mParams : mParameterList.count(); }
    //! Smallest number of arguments a call needs.
    int minParams() const
    {
      if ( mParameterList.isEmpty() )
        return mParams;
      int count = 0;
      for ( const Parameter &p : mParameterList )
        if ( !p.optional() )
          ++count;
      return count;
    }
    const VlmExpressionFunction::ParameterList &parameters() const { return mParameterList; }
    QString group() const { return mGroups.isEmpty() ? QString() : mGroups.at( 0 ); }
    QStringList groups() const { return mGroups; }
    //! The help text of the function.
    QString helpText() const;
    //! The help text given at construction (may be empty).
    QString declaredHelpText() const { return mHelpText; }
    bool lazyEval() const { return mLazyEval; }
    bool isContextual() const { return mIsContextual; }

    //! Whether the function uses the feature's geometry.
    virtual bool usesGeometry( const VlmExpressionNodeFunction *node ) const;
    //! Other names under which the function can be called.
    virtual QStringList aliases() const;
    //! Whether the function returns the same value for every feature; by default, whether all its arguments are static.
    virtual bool isStatic( const VlmExpressionNodeFunction *node, VlmExpression *parent, const VlmExpressionContext *context ) const;
    //! Preparation that speeds up the evaluations to come.
    virtual bool prepare( const VlmExpressionNodeFunction *node, VlmExpression *parent, const VlmExpressionContext *context ) const;
    //! Field names that the function needs (more rather than fewer in doubt).
    virtual QSet<QString> referencedColumns( const VlmExpressionNodeFunction *node ) const;
    //! Whether the function is deprecated.
    virtual bool isDeprecated() const;
    //! The function's result for the argument values.
    virtual QVariant func( const QVariantList &values, const VlmExpressionContext *context, VlmExpression *parent, const VlmExpressionNodeFunction *node ) = 0;
    //! Evaluates the arguments the function needs and passes their values to func().
    virtual QVariant run( VlmExpressionNode::NodeList *args, const VlmExpressionContext *context, VlmExpression *parent, const VlmExpressionNodeFunction *node );
    //! Whether the function handles null arguments itself.
    virtual bool handlesNull() const;

    bool operator==( const VlmExpressionFunction &other ) const;
    bool operator!=( const VlmExpressionFunction &other ) const { return !( *this == other ); }

    //! Whether all the arguments of the function node are static.
    static bool allParamsStatic( const VlmExpressionNodeFunction *node, VlmExpression *parent, const VlmExpressionContext *context );

  protected:
    //! Sets the help text that helpText() returns (built-in functions).
    void setHelpText( const QString &text ) { mHelpText = text; }

  private:
    QString mName;
    int mParams = 0;
    VlmExpressionFunction::ParameterList mParameterList;
    QStringList mGroups;
    QString mHelpText;
    bool mLazyEval = false;
    bool mHandlesNull = false;
    bool mIsContextual = false;
};

#endif // VLMEXPRESSIONFUNCTION_H
