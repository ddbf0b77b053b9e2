#ifndef VLMSCOPEDEXPRESSIONFUNCTION_H
#define VLMSCOPEDEXPRESSIONFUNCTION_H

#include "velm_core.h"
#include "vlmexpressionfunction.h"

#include <QSet>
#include <QString>

/**
 * An expression function held by a context scope, where expressions find it through the
 * context they are evaluated with. Subclasses implement func() and clone(); the scope that
 * holds the function owns it, and copies of the scope hold clones.
 */
class VELM_CORE_EXPORT VlmScopedExpressionFunction : public VlmExpressionFunction
{
  public:
    VlmScopedExpressionFunction( const QString &fnname, int params, const QString &group, const QString &helpText = QString(),
                                 bool usesGeometry = false, const QSet<QString> &referencedColumns = QSet<QString>(),
                                 bool lazyEval = false, bool handlesNull = false, bool isContextual = true )
      : VlmExpressionFunction( fnname, params, group, helpText, lazyEval, handlesNull, isContextual )
      , mUsesGeometry( usesGeometry )
      , mReferencedColumns( referencedColumns )
    {}

    VlmScopedExpressionFunction( const QString &fnname, const VlmExpressionFunction::ParameterList &params, const QString &group,
                                 const QString &helpText = QString(), bool usesGeometry = false,
                                 const QSet<QString> &referencedColumns = QSet<QString>(),
                                 bool lazyEval = false, bool handlesNull = false, bool isContextual = true )
      : VlmExpressionFunction( fnname, params, group, helpText, lazyEval, handlesNull, isContextual )
      , mUsesGeometry( usesGeometry )
      , mReferencedColumns( referencedColumns )
    {}

    VlmScopedExpressionFunction( const VlmScopedExpressionFunction &other ) = default;

    QVariant func( const QVariantList &values, const VlmExpressionContext *context, VlmExpression *parent, const VlmExpressionNodeFunction *node ) override = 0;

    //! A copy of the function; the caller owns it.
    virtual VlmScopedExpressionFunction *clone() const = 0;

    //! Whether all the arguments are static.
    bool isStatic( const VlmExpressionNodeFunction *node, VlmExpression *parent, const VlmExpressionContext *context ) const override
    {
      return allParamsStatic( node, parent, context );
    }

    //! The columns given to the constructor.
    QSet<QString> referencedColumns( const VlmExpressionNodeFunction * ) const override { return mReferencedColumns; }

    //! The uses-geometry flag given to the constructor.
    bool usesGeometry( const VlmExpressionNodeFunction * ) const override { return mUsesGeometry; }

  private:
    bool mUsesGeometry = false;
    QSet<QString> mReferencedColumns;
};

#endif // VLMSCOPEDEXPRESSIONFUNCTION_H
