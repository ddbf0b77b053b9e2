#ifndef VLMEXPRESSIONCOMPILED_P_H
#define VLMEXPRESSIONCOMPILED_P_H

// The compiled form of a parsed expression. Not part of the library's interface.

#include <QVariant>
#include <QVector>

#include <atomic>
#include <vector>

class VlmAttributes;
class VlmExpression;
class VlmExpressionContext;
class VlmFeature;
class VlmExpressionFunction;
class VlmExpressionNode;

/**
 * A parsed tree compiled into a flat array of typed steps: field references by index,
 * literals and static values, arithmetic, comparisons, AND/OR/NOT, IS [NOT] NULL, IN, CASE
 * and the eager built-in functions. Plain numbers are carried as machine values and texts
 * are read where the feature holds them, so that no variant is made per step. Anything
 * else (functions from Python or the context, lazily evaluated functions, node classes
 * made in Python) is evaluated by its tree node.
 *
 * The results, errors and NULL rules are those of the tree: every case that the typed steps
 * do not decide themselves goes through the same value functions as the tree.
 *
 * The program reads the tree it was compiled from (names, operators, compiled patterns) and
 * lives no longer than that tree. Evaluation only reads the program, so copies of one
 * expression may evaluate it on several threads at once.
 */
class VlmCompiledExpression
{
  public:
    //! Compiles the tree under \a root as prepared now; null when it is too deep to compile.
    static VlmCompiledExpression *compile( VlmExpressionNode *root );

    /**
     * Evaluates the program; errors are set on \a parent as the tree sets them. The fields are
     * read from \a feature when given (see readsFeatureOnlyThroughFields()), else from the
     * context's feature.
     */
    QVariant evaluate( VlmExpression *parent, const VlmExpressionContext *context, const VlmFeature *feature = nullptr ) const;

    //! Whether the context's feature is read by field steps only (no tree node, no function reads the context).
    bool readsFeatureOnlyThroughFields() const { return !mReadsContext; }

    //! Whether evaluating may run code outside the library (a tree node, a Python function).
    bool mayRunForeignCode() const { return mSteps.empty() || mSteps[0].foreign; }

    // The tree's own rules for the cases that the typed steps leave to it.
    static QVariant combine( const VlmExpressionNode *binary, const QVariant &l, const QVariant &r, VlmExpression *parent );
    static QVariant negate( const VlmExpressionNode *unary, const QVariant &v, VlmExpression *parent );
    static const VlmFeature *feature( const VlmExpressionContext *context );
    static const VlmAttributes &attributes( const VlmFeature &feature );

    //! Evaluations running now (counted only when foreign code may run).
    mutable std::atomic<int> mActive { 0 };

    enum Op : unsigned char
    {
      Const,
      Field,
      Tree,
      Not,
      Neg,
      And,
      Or,
      Binary,
      In,
      Case,
      Builtin
    };

    struct Step
    {
      Op op = Const;
      //! The binary operator (Binary), NOT IN (In), a fast length() (Builtin), an ELSE branch (Case).
      unsigned char sub = 0;
      //! The subtree contains a tree-evaluated node.
      bool foreign = false;
      //! Operands: first child step, and for lists the range in mChildren.
      int a = -1;
      int b = -1;
      int first = 0;
      int count = 0;
      //! Field index or constant index.
      int index = -1;
      VlmExpressionNode *node = nullptr;
      VlmExpressionFunction *function = nullptr;
    };

  private:
    VlmCompiledExpression() = default;
    int add( VlmExpressionNode *node, int depth );
    int addConst( const QVariant &value );

    // Step 0 is the root; children come after their parents.
    bool mReadsContext = false;
    std::vector<Step> mSteps;
    std::vector<int> mChildren;
    QVector<QVariant> mConstants;
};

#endif // VLMEXPRESSIONCOMPILED_P_H
