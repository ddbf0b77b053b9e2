#ifndef VLMTRANSFORMERFORMAT_P_H
#define VLMTRANSFORMERFORMAT_P_H

// Number and text formatting shared by the transformers' expressions.

#include "vlmexpression.h"
#include "vlmexpressionfunction.h"
#include "vlmexpressionnode.h"
#include "vlmexpressionnodeimpl.h"

#include <QList>
#include <QLocale>
#include <QString>

#include <algorithm>
#include <cmath>

namespace vlmtransformer
{
  //! The shortest text that reads back as \a value, in the expression language's form.
  inline QString number( double value )
  {
    if ( std::isnan( value ) )
      return QStringLiteral( "NULL" );
    return QString::number( value, 'g', QLocale::FloatingPointShortest );
  }

  //! \a text as a string literal of the expression language.
  inline QString quoted( QString text )
  {
    text.replace( '\\', QStringLiteral( "\\\\" ) );
    text.replace( '\'', QStringLiteral( "''" ) );
    return QStringLiteral( "'%1'" ).arg( text );
  }

  //! \a input clamped to the range between \a a and \a b, whichever is larger.
  inline double clamp( double input, double a, double b )
  {
    return std::max( std::min( a, b ), std::min( std::max( a, b ), input ) );
  }
}

namespace vlmtransformer
{
  //! The number that \a node stands for: a numeric literal, possibly negated.
  inline bool literalNumber( const VlmExpressionNode *node, double &value )
  {
    if ( !node )
      return false;
    if ( node->nodeType() == VlmExpressionNode::ntLiteral )
    {
      const QVariant literal = static_cast<const VlmExpressionNodeLiteral *>( node )->value();
      if ( literal.type() == QVariant::String || literal.isNull() )
        return false;
      bool ok = false;
      value = literal.toDouble( &ok );
      return ok;
    }
    if ( node->nodeType() == VlmExpressionNode::ntUnaryOperator )
    {
      const auto *unary = static_cast<const VlmExpressionNodeUnaryOperator *>( node );
      if ( unary->op() != VlmExpressionNodeUnaryOperator::uoMinus || !literalNumber( unary->operand(), value ) )
        return false;
      value = -value;
      return true;
    }
    return false;
  }

  //! The name of the function that \a node calls; empty when it is not a function call.
  inline QString functionName( const VlmExpressionNode *node )
  {
    if ( !node || node->nodeType() != VlmExpressionNode::ntFunction )
      return QString();
    const int index = static_cast<const VlmExpressionNodeFunction *>( node )->fnIndex();
    const VlmExpressionFunction *function = VlmExpression::functionAt( index );
    return function ? function->name() : QString();
  }

  //! The argument nodes of the function call \a node.
  inline QList<const VlmExpressionNode *> functionArguments( const VlmExpressionNode *node )
  {
    QList<const VlmExpressionNode *> result;
    const VlmExpressionNode::NodeList *args = static_cast<const VlmExpressionNodeFunction *>( node )->args();
    if ( !args || args->hasNamedNodes() )
      return result;
    for ( const VlmExpressionNode *arg : args->constList() )
      result << arg;
    return result;
  }

  /**
   * A scaling expression as the transformers write them:
   * [coalesce(]scale_linear(base, a, b, c, d)[, null)] or the same with
   * scale_exp(base, a, b, c, d, exponent). Each number is a literal.
   */
  struct ScaleExpression
  {
    bool exponential = false;
    double values[4] = { 0, 0, 0, 0 };
    double exponent = 1.0;
    double nullValue = 0.0;
    QString baseExpression;
    QString fieldName;
  };

  //! Reads \a expression into \a result; false when it is not a scaling expression.
  inline bool parseScaleExpression( const QString &expression, ScaleExpression &result )
  {
    const VlmExpression parsed( expression );
    const VlmExpressionNode *node = parsed.rootNode();
    if ( !node || parsed.hasParserError() )
      return false;

    if ( functionName( node ).compare( QLatin1String( "coalesce" ), Qt::CaseInsensitive ) == 0 )
    {
      const QList<const VlmExpressionNode *> args = functionArguments( node );
      if ( args.count() != 2 || !literalNumber( args.at( 1 ), result.nullValue ) )
        return false;
      node = args.at( 0 );
    }

    const QString name = functionName( node ).toLower();
    if ( name != QLatin1String( "scale_linear" ) && name != QLatin1String( "scale_exp" ) )
      return false;
    result.exponential = name == QLatin1String( "scale_exp" );
    const QList<const VlmExpressionNode *> args = functionArguments( node );
    if ( args.count() != ( result.exponential ? 6 : 5 ) )
      return false;
    for ( int i = 0; i < 4; ++i )
    {
      if ( !literalNumber( args.at( i + 1 ), result.values[i] ) )
        return false;
    }
    if ( result.exponential && !literalNumber( args.at( 5 ), result.exponent ) )
      return false;

    const VlmExpressionNode *base = args.at( 0 );
    result.baseExpression = base->dump();
    if ( base->nodeType() == VlmExpressionNode::ntColumnRef )
      result.fieldName = static_cast<const VlmExpressionNodeColumnRef *>( base )->name();
    return true;
  }
}

#endif // VLMTRANSFORMERFORMAT_P_H
