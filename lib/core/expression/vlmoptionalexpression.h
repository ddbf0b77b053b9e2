#ifndef VLMOPTIONALEXPRESSION_H
#define VLMOPTIONALEXPRESSION_H

#include "velm_core.h"
#include "vlmexpression.h"
#include "vlmoptional.h"

class QDomElement;

//! The optional instantiated for expressions, the base of VlmOptionalExpression.
typedef VlmOptional<VlmExpression> VlmOptionalVlmExpressionBase;

/**
 * An expression with an enabled flag, for options whose expression can be switched off
 * without losing it.
 */
class VELM_CORE_EXPORT VlmOptionalExpression : public VlmOptional<VlmExpression>
{
  public:
    //! A disabled optional with an empty expression.
    VlmOptionalExpression() = default;

    //! An enabled optional holding \a expression.
    VlmOptionalExpression( const VlmExpression &expression );

    //! An optional holding \a expression, enabled or not.
    VlmOptionalExpression( const VlmExpression &expression, bool enabled );

    /**
     * Writes the optional into \a element: the attribute "enabled" ("1" or "0") and the
     * expression text as the element's text.
     */
    void writeXml( QDomElement &element );

    //! Reads the flag and the expression from an element written by writeXml().
    void readXml( const QDomElement &element );
};

#endif // VLMOPTIONALEXPRESSION_H
