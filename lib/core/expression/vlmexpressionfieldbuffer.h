#ifndef VLMEXPRESSIONFIELDBUFFER_H
#define VLMEXPRESSIONFIELDBUFFER_H

#include "velm_core.h"
#include "vlmexpression.h"
#include "vlmfield.h"
#include "vlmfields.h"

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QString>

/**
 * The expression fields of a vector layer: fields whose values are computed from an
 * expression rather than read from the data source.
 */
class VELM_CORE_EXPORT VlmExpressionFieldBuffer
{
  public:

    //! One expression field: the expression and the definition of the field it fills.
    struct ExpressionField
    {
      ExpressionField( const QString &exp, const VlmField &fld )
        : cachedExpression( exp )
        , field( fld )
      {}

      //! The expression, parsed once.
      VlmExpression cachedExpression;

      //! The field that the expression fills.
      VlmField field;
    };

    VlmExpressionFieldBuffer() = default;

    //! Appends an expression field built from \a exp and \a fld.
    void addExpression( const QString &exp, const VlmField &fld );

    //! Removes the expression field at \a index (nothing happens outside the buffer).
    void removeExpression( int index );

    //! Renames the field of the expression at \a index (nothing happens outside the buffer).
    void renameExpression( int index, const QString &name );

    //! Replaces the expression at \a index (nothing happens outside the buffer).
    void updateExpression( int index, const QString &exp );

    //! Writes the expressions under \a layerNode, as an "expressionfields" element.
    void writeXml( QDomNode &layerNode, QDomDocument &document ) const;

    //! Replaces the buffer by the expressions of \a layerNode's "expressionfields" element.
    void readXml( const QDomNode &layerNode );

    //! Appends the buffered fields to \a flds as expression fields.
    void updateFields( VlmFields &flds ) const;

    //! The buffered expression fields, in order.
    QList<VlmExpressionFieldBuffer::ExpressionField> expressions() const { return mExpressions; }

  private:
    QList<ExpressionField> mExpressions;
};

#endif // VLMEXPRESSIONFIELDBUFFER_H
