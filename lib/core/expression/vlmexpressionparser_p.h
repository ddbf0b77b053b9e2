#ifndef VLMEXPRESSIONPARSER_P_H
#define VLMEXPRESSIONPARSER_P_H

// The parser of the expression language. Not part of the library's interface.

#include "vlmexpression.h"

#include <QList>
#include <QString>

class VlmExpressionNode;

//! The deepest tree the parser builds: deeper texts are refused, so that evaluation never exhausts the stack.
constexpr int VLM_EXPRESSION_MAX_DEPTH = 4000;
//! The deepest nesting of parentheses, function calls and prefix operators the parser follows.
constexpr int VLM_EXPRESSION_MAX_NESTING = 1000;

/**
 * Parses \a text into a new tree (owned by the caller). Returns null and fills \a errors
 * when the text is not a valid expression.
 */
VlmExpressionNode *vlmParseExpression( const QString &text, QList<VlmExpression::ParserError> &errors );

#endif // VLMEXPRESSIONPARSER_P_H
