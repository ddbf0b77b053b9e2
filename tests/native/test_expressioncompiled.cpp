// The compiled evaluation of expressions against the tree evaluation of the same parsed
// expression: the same values (type, null flag and value), the same errors, over a table of
// expressions and rows with NULLs, mixed types, overflows and failing conversions.

#include "vlmexpression.h"
#include "vlmexpressioncompiled_p.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmexpressionnode.h"
#include "vlmfeature.h"
#include "vlmfields.h"
#include "nativeapp.h"

#include <QDate>

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cmath>
#include <memory>

namespace
{
  // Checks that the compiled form of an expression gives what walking its node tree gives, with
  // the tree as the reference. The texts of a table are evaluated over rows whose values stand in
  // the order of the fields appended here, so fields and rows must change together. treeEvaluate()
  // supplies the expected value and error, and sameValue() compares them with the compiled result.
  // The error string lives in the one expression object that these evaluations share, so it is
  // copied out before the next run. Separate tests cover what a program reports about itself and
  // the context it leaves behind.
  VlmFields makeFields()
  {
    VlmFields fields;
    fields.append( VlmField( QStringLiteral( "a" ), QVariant::Int ) );
    fields.append( VlmField( QStringLiteral( "b" ), QVariant::Double ) );
    fields.append( VlmField( QStringLiteral( "s" ), QVariant::String ) );
    fields.append( VlmField( QStringLiteral( "l" ), QVariant::LongLong ) );
    fields.append( VlmField( QStringLiteral( "t" ), QVariant::Bool ) );
    fields.append( VlmField( QStringLiteral( "d" ), QVariant::Date ) );
    return fields;
  }

  // Each row: a, b, s, l, t, d. NULLs come as invalid variants and as typed null variants.
  QList<QVariantList> makeRows()
  {
    // A null of a declared type has that type and isNull() set, while QVariant() has no type at
    // all; the two all-NULL rows differ in just this.
    const QVariant nullInt( QVariant::Int ), nullDouble( QVariant::Double ), nullString( QVariant::String ),
      nullLong( QVariant::LongLong ), nullBool( QVariant::Bool ), nullDate( QVariant::Date );
    // The last row holds values that do not fit the declared types, such as the text "5" for the
    // Int field a and 4.5 for the String field s, so a program that trusts the declared type of a
    // field gives itself away.
    return {
      { 3, 2.5, QStringLiteral( "xx" ), qlonglong( 7 ), true, QDate( 2020, 1, 2 ) },
      { 0, 0.0, QString( "" ), qlonglong( 0 ), false, QDate( 1999, 12, 31 ) },
      { -4, -1.5, QStringLiteral( "12" ), qlonglong( -9 ), true, QDate( 2020, 1, 2 ) },
      { INT_MAX, 1e300, QStringLiteral( " 3 " ), LLONG_MAX, false, QDate() },
      { INT_MIN, std::nan( "" ), QStringLiteral( "true" ), LLONG_MIN, true, QDate( 2000, 2, 29 ) },
      { QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant() },
      { nullInt, nullDouble, nullString, nullLong, nullBool, nullDate },
      { 1, QVariant(), QStringLiteral( "X%y" ), qlonglong( 1 ), QVariant(), QVariant() },
      { QStringLiteral( "5" ), 3, 4.5, QStringLiteral( "8" ), 1, QStringLiteral( "2020-01-02" ) },
    };
  }

  // Each text runs through both parameterized tests on every row. It has to parse, but it may fail
  // in evaluation: the tree's error is then the expected result. Limits are met by pairing text
  // and row: 2147483647 + a with a = 3 leaves the int range, and l * l with LLONG_MAX leaves 64
  // bits.
  const char *const EXPRESSIONS[] = {
    // fields and literals, as the tree returns them (typed nulls stay typed)
    "a", "b", "s", "l", "t", "d", "NULL", "42", "4.5", "'txt'", "TRUE",
    // arithmetic, overflow, division by zero, coercion of texts
    "a + 1", "a - b", "a * l", "a / 0", "a / 2", "b / 0", "b / a", "a // 2", "a % 3", "b % 0", "a ^ 2", "b ^ 0.5",
    "-a", "-l", "-b", "-s", "-t", "-d", "a + s", "s + s", "s - 1", "s * 2", "2147483647 + a", "l * l", "l + l",
    "l - 1", "9223372036854775807 + a", "a * a", "a + t", "d + 1", "d - d", "d + '1 day'", "t * 2",
    // comparisons of numbers, texts and dates
    "a = 1", "a <> b", "a < b", "a <= l", "a >= b", "a > 2.5", "s = 'xx'", "s < 'xy'", "s > a", "a = '3'", "s = 12",
    "a < l", "a > l", "a = l", "a <> l", "a >= 0", "b < 2.5", "b > 0", "b <= 0", "b <> 2.5", "b = 0",
    "b >= 2.5", "NULL = 1", "b = b", "t = 1", "d > '2020-01-01'", "d = to_date('2020-01-02')", "s = t",
    // IS [NOT] (NULL)
    "a IS NULL", "b IS NOT NULL", "a IS b", "s IS NULL", "NULL IS NULL", "a IS NOT a", "s IS 'xx'", "l IS a", "t IS NOT NULL",
    // three-valued logic
    "a > 1 AND b IS NULL", "NULL AND FALSE", "NULL AND TRUE", "NULL OR TRUE", "NULL OR FALSE", "NOT NULL", "NOT a", "NOT s",
    "s AND TRUE", "b OR a", "a AND l", "NOT (a > 0 OR b < 0)", "t AND a > 0", "d AND TRUE", "FALSE AND s", "TRUE OR s",
    // IN, CASE
    "a IN (1, 2, 3)", "a IN (1, NULL)", "a NOT IN (1, 2)", "a NOT IN (NULL, 3)", "s IN ('x', 'xx')", "b IN (2.5, 0)", "NULL IN (1)",
    "a IN ('3', 0)", "b IN (a, l)", "CASE WHEN a > 2 THEN s ELSE b END", "CASE WHEN b IS NULL THEN 'n' END",
    "CASE WHEN s THEN 1 ELSE 0 END", "CASE WHEN a = 0 THEN 1 / 0 WHEN a > 0 THEN a END",
    // functions
    "length(s)", "length(a)", "length(NULL)", "length(s) + a", "lower(s)", "upper(s) || a", "coalesce(b, a)", "substr(s, 1, 1)",
    "abs(b)", "round(b)", "to_int(s)", "to_real(s) * 2", "concat(s, a, NULL)", "if(a > 0, s, b)", "max(a, b, l)", "strpos(s, 'x')",
    "length(s) > 1 AND b IS NOT NULL", "a * 2 + length(s) > 10 AND b IS NOT NULL", "$id", "attribute('a') + 1",
    // text operators
    "s || a", "s || NULL", "s LIKE 'x%'", "s ILIKE 'X_'", "s ~ 'x+'", "s LIKE NULL", "s NOT LIKE '%'", "s NOT ILIKE 'x\\\\%y'",
    "a LIKE '3'", "s ~ '('", "s LIKE s",
    // errors
    "nosuch", "nosuch + 1", "a AND nosuch", "to_int('x')",
  };

  // One outcome with its own copy of the error text, so that it outlives the next evaluation on
  // the same expression.
  struct Result
  {
    // An invalid variant whenever the evaluation reported an error.
    QVariant value;
    QString error;
  };

  // Equal as the tree's values are equal: the same type, null flag and value (NaN equals NaN).
  ::testing::AssertionResult sameValue( const QVariant &compiled, const QVariant &tree )
  {
    // Type and null flag come first because QVariant's own comparison may convert: an Int 1 and a
    // Double 1.0 can compare equal and would hide a wrong result type.
    if ( compiled.userType() != tree.userType() || compiled.isNull() != tree.isNull() )
      return ::testing::AssertionFailure() << "types " << compiled.typeName() << "/" << ( compiled.isNull() ? "null" : "value" )
                                           << " and " << tree.typeName() << "/" << ( tree.isNull() ? "null" : "value" );
    // NaN is unequal to itself, so the row with b = NaN would fail the plain comparison even when
    // both sides agree.
    if ( compiled.type() == QVariant::Double && std::isnan( compiled.toDouble() ) && std::isnan( tree.toDouble() ) )
      return ::testing::AssertionSuccess();
    if ( compiled.userType() >= QMetaType::User )
      return ::testing::AssertionSuccess(); // intervals, geometries: compared by their text below
    if ( compiled != tree )
      return ::testing::AssertionFailure() << "values " << compiled.toString().toStdString() << " and " << tree.toString().toStdString();
    return ::testing::AssertionSuccess();
  }

  // Calls eval() on the root node itself, so the expected value does not pass through
  // VlmExpression::evaluate(), which is under test. The context may be null.
  Result treeEvaluate( VlmExpression &e, const VlmExpressionContext *context )
  {
    // An error left by an earlier run on the same expression would otherwise count as this one's.
    e.setEvalErrorString( QString() );
    QVariant v = const_cast<VlmExpressionNode *>( e.rootNode() )->eval( &e, context );
    // A value returned along with an error is dropped; the direct run of the program below gets
    // the same treatment, so that both sides compare alike.
    if ( e.hasEvalError() )
      v = QVariant();
    return { v, e.evalErrorString() };
  }

  class ExpressionCompiled : public ::testing::TestWithParam<const char *>
  {
    protected:
      static void SetUpTestSuite() { ensureCoreApplication(); }
  };
}

// Compares three routes with the tree for each row: evaluate() on the context, the program called
// directly, and evaluate() with the feature as an argument.
TEST_P( ExpressionCompiled, SameResultsAsTheTree )
{
  const VlmFields fields = makeFields();
  VlmExpressionContext context;
  context.appendScope( new VlmExpressionContextScope() );
  context.setFields( fields );

  VlmExpression e( QString::fromUtf8( GetParam() ) );
  ASSERT_FALSE( e.hasParserError() ) << e.parserErrorString().toStdString();
  // Not asserted, since the table holds expressions on unknown columns such as nosuch; the outcome
  // only goes into the trace of a failure.
  const bool prepared = e.prepare( &context );
  // Read now, because the evaluations below overwrite the error string.
  const QString prepareError = e.evalErrorString();
  // Compiled after prepare(), from the prepared nodes. Declared after e, the program is destroyed
  // before the expression it was made from.
  std::unique_ptr<VlmCompiledExpression> program( VlmCompiledExpression::compile( const_cast<VlmExpressionNode *>( e.rootNode() ) ) );
  ASSERT_TRUE( program );

  // the same context without its feature, for the evaluation on a feature given directly
  VlmExpressionContext bare;
  bare.appendScope( new VlmExpressionContextScope() );
  bare.setFields( fields );

  int id = 0;
  for ( const QVariantList &row : makeRows() )
  {
    // Ids start at 1 with the first row, so they serve both as the row number in the trace and as
    // the value behind $id.
    VlmFeature f( fields, ++id );
    f.setAttributes( VlmAttributes( row.toVector() ) );
    context.setFeature( f );
    SCOPED_TRACE( QStringLiteral( "row %1, prepared %2 (%3)" ).arg( id ).arg( prepared ).arg( prepareError ).toStdString() );

    const Result tree = treeEvaluate( e, &context );

    const QVariant viaEvaluate = e.evaluate( &context );
    EXPECT_TRUE( sameValue( viaEvaluate, tree.value ) );
    EXPECT_EQ( e.evalErrorString().toStdString(), tree.error.toStdString() );

    // The program reports its error through e, so the text left by evaluate() above must go first.
    e.setEvalErrorString( QString() );
    QVariant direct = program->evaluate( &e, &context );
    if ( e.hasEvalError() )
      direct = QVariant();
    EXPECT_TRUE( sameValue( direct, tree.value ) );
    EXPECT_EQ( e.evalErrorString().toStdString(), tree.error.toStdString() );
    // sameValue() stops at type and null flag for custom types, so their content is compared here
    // as text.
    if ( direct.userType() >= QMetaType::User )
      EXPECT_EQ( direct.toString().toStdString(), tree.value.toString().toStdString() );

    // The test puts no feature into bare, so the field values have to come from f.
    const QVariant onFeature = e.evaluate( &bare, f );
    EXPECT_TRUE( sameValue( onFeature, tree.value ) );
    EXPECT_EQ( e.evalErrorString().toStdString(), tree.error.toStdString() );
  }

  // without a feature: the tree's error
  VlmExpressionContext empty;
  empty.appendScope( new VlmExpressionContextScope() );
  const Result tree = treeEvaluate( e, &empty );
  EXPECT_TRUE( sameValue( e.evaluate( &empty ), tree.value ) );
  EXPECT_EQ( e.evalErrorString().toStdString(), tree.error.toStdString() );
  // No context at all is a valid input too: a literal such as 42 needs none, and for the rest the
  // tree decides what comes out.
  const Result treeNull = treeEvaluate( e, nullptr );
  EXPECT_TRUE( sameValue( e.evaluate( nullptr ), treeNull.value ) );
  EXPECT_EQ( e.evalErrorString().toStdString(), treeNull.error.toStdString() );
}

TEST_P( ExpressionCompiled, UnpreparedSameResultsAsTheTree )
{
  // not prepared: the fields are looked up by name in each feature (in another order here)
  VlmFields fields;
  const VlmFields base = makeFields();
  // Reversed, a moves from index 0 to index 5 and d takes its place, so an index taken from the
  // usual order would read the wrong attribute.
  for ( int i = base.count() - 1; i >= 0; --i )
    fields.append( base.at( i ) );
  VlmExpressionContext context;
  context.appendScope( new VlmExpressionContextScope() );

  VlmExpression e( QString::fromUtf8( GetParam() ) );
  int id = 0;
  for ( const QVariantList &row : makeRows() )
  {
    // The values are turned round like the fields, which keeps each one under its own name.
    QVariantList reversed;
    for ( int i = row.size() - 1; i >= 0; --i )
      reversed << row.at( i );
    VlmFeature f( fields, ++id );
    f.setAttributes( VlmAttributes( reversed.toVector() ) );
    context.setFeature( f );
    SCOPED_TRACE( id );
    const Result tree = treeEvaluate( e, &context );
    EXPECT_TRUE( sameValue( e.evaluate( &context ), tree.value ) );
    EXPECT_EQ( e.evalErrorString().toStdString(), tree.error.toStdString() );
  }
}

// The number in a test's name is the position of its text in the table, so inserting a text shifts
// the numbers after it.
INSTANTIATE_TEST_SUITE_P( Table, ExpressionCompiled, ::testing::ValuesIn( EXPRESSIONS ) );

TEST( ExpressionCompiledForm, FiltersCompileWithoutTreeSteps )
{
  // the filters of the benchmarks compile to typed steps only
  VlmExpressionContext context;
  context.appendScope( new VlmExpressionContextScope() );
  context.setFields( makeFields() );
  for ( const char *text : { "a * 2 + length(s) > 10 AND b IS NOT NULL", "a IN (1, 2) OR NOT s LIKE 'x%'",
                             "CASE WHEN b > 1 THEN l ELSE -a END", "lower(s) = 'xx'" } )
  {
    VlmExpression e( QString::fromUtf8( text ) );
    ASSERT_TRUE( e.prepare( &context ) ) << text;
    std::unique_ptr<VlmCompiledExpression> program( VlmCompiledExpression::compile( const_cast<VlmExpressionNode *>( e.rootNode() ) ) );
    ASSERT_TRUE( program ) << text;
    EXPECT_FALSE( program->mayRunForeignCode() ) << text;
    EXPECT_TRUE( program->readsFeatureOnlyThroughFields() ) << text;
  }
  // Here the program must report that fields are not its whole access to the feature. Even
  // coalesce(a, 1), whose one input from the feature is a field, belongs to this group.
  for ( const char *text : { "$id > 1", "attribute('a') = 1", "a > 0 AND @v IS NULL", "coalesce(a, 1) > 0" } )
  {
    VlmExpression e( QString::fromUtf8( text ) );
    e.prepare( &context );
    std::unique_ptr<VlmCompiledExpression> program( VlmCompiledExpression::compile( const_cast<VlmExpressionNode *>( e.rootNode() ) ) );
    ASSERT_TRUE( program ) << text;
    EXPECT_FALSE( program->readsFeatureOnlyThroughFields() ) << text;
  }
}

TEST( ExpressionCompiledForm, FeatureGivenDirectlyLeavesTheContextAsItWas )
{
  VlmExpressionContext context;
  context.appendScope( new VlmExpressionContextScope() );
  const VlmFields fields = makeFields();
  context.setFields( fields );
  // The two features differ in id and in each attribute but the NULL date, so a result shows which
  // one was read: s || a gives "given2" or "in1".
  VlmFeature inContext( fields, 1 ), given( fields, 2 );
  inContext.setAttributes( VlmAttributes( QVector<QVariant> { 1, 1.0, QStringLiteral( "in" ), qlonglong( 1 ), true, QVariant() } ) );
  given.setAttributes( VlmAttributes( QVector<QVariant> { 2, 2.0, QStringLiteral( "given" ), qlonglong( 2 ), false, QVariant() } ) );
  context.setFeature( inContext );
  // fields read in place, and functions that read the context's feature
  const std::vector<std::array<const char *, 3>> cases { { "s || a", "given2", "in1" }, { "$id", "2", "1" }, { "attribute('s')", "given", "in" } };
  for ( const auto &c : cases )
  {
    VlmExpression e( QString::fromUtf8( c[0] ) );
    e.prepare( &context );
    // The order matters: the given feature goes first, then the id and the second evaluation show
    // that the context still holds its own.
    EXPECT_EQ( e.evaluate( &context, given ).toString().toStdString(), c[1] );
    EXPECT_EQ( context.feature().id(), 1 );
    EXPECT_EQ( e.evaluate( &context ).toString().toStdString(), c[2] );
  }
}
