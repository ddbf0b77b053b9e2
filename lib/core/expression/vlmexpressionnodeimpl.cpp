/*
 * Implements the concrete nodes of an expression tree: operators, IN tests, function calls,
 * literals, column references and CASE. prepareNode() passes down to the children and stores
 * shortcuts such as a compiled pattern or a field index, and evalNode() uses them for the features
 * that follow. Parents reach their children through childStatic(), childPrepare() and childEval(),
 * which accept a missing child. Errors are kept in the parent expression, so a value is used only
 * after hasError() was asked. Changing a tree's context calls for preparing it again, because the
 * shortcuts belong to the context they were made with.
 */
#include "vlmexpressionnodeimpl.h"
#include "vlmexpressionfunctions_p.h"

#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressionfunction.h"
#include "vlmexpressionvalue_p.h"
#include "vlmfeature.h"
#include "vlmfeaturerequest.h"

#include <QRegularExpression>

#include <cmath>

using namespace VlmExpressionValue;

namespace
{
  template<class T> QSet<QString> unite( QSet<QString> a, const QSet<QString> &b )
  {
    a.unite( b );
    return a;
  }

  // Tells whether a name can be written without quotes: ASCII letters, digits and underscores, no
  // digit in front, and no reserved word in any case. So road_1 passes, while 1road and Case do
  // not. The pattern is tied to the very start and end of the text, so a name with a trailing line
  // break fails as well.
  bool isPlainIdentifier( const QString &name )
  {
    static const QRegularExpression re( QStringLiteral( "\\A[A-Za-z_][A-Za-z0-9_]*\\z" ) );
    static const QStringList reserved = { "and", "or", "not", "in", "like", "ilike", "is", "case", "when", "then", "else", "end", "null", "true", "false" };
    return re.match( name ).hasMatch() && !reserved.contains( name.toLower() );
  }

  // A missing child counts as static here, prepares without failure in childPrepare() and gives
  // null in childEval(). The three have to agree, so that a gap in a tree behaves as a constant
  // null throughout.
  bool childStatic( const VlmExpressionNode *n, VlmExpression *parent, const VlmExpressionContext *context )
  {
    return !n || n->isStatic( parent, context );
  }

  bool childPrepare( VlmExpressionNode *n, VlmExpression *parent, const VlmExpressionContext *context )
  {
    return !n || n->prepare( parent, context );
  }

  // Goes through eval() and not evalNode(), so that a cached static value is used and the nesting
  // depth is counted.
  QVariant childEval( VlmExpressionNode *n, VlmExpression *parent, const VlmExpressionContext *context )
  {
    return n ? n->eval( parent, context ) : QVariant();
  }

  // Keeps the result of 32-bit operands an int while it fits and widens it otherwise. For two
  // ints, 2 + 3 stays an int, while 2000000000 + 2000000000 gives 4000000000, which is above
  // INT_MAX and comes back as a 64-bit value.
  QVariant intResult( qlonglong v, bool narrow )
  {
    if ( narrow && v >= INT_MIN && v <= INT_MAX )
      return intValue( static_cast<int>( v ) );
    return QVariant( v );
  }

  // The types listed have values that fit in an int. UInt is left out because its upper half does
  // not, so a result with such an operand is 64 bits wide even when it is small.
  bool isInt32( const QVariant &v )
  {
    const int t = static_cast<int>( v.type() );
    return t == QMetaType::Int || t == QMetaType::Bool || t == QMetaType::Short || t == QMetaType::UShort || t == QMetaType::Char || t == QMetaType::SChar || t == QMetaType::UChar;
  }
}

// ================================================================ unary operator

VlmExpressionNodeUnaryOperator::VlmExpressionNodeUnaryOperator( UnaryOperator op, VlmExpressionNode *operand )
  : mOp( op )
  , mOperand( operand )
{
}

// The base copy brings the positions and the cached value along. The operand is cloned, as each
// node deletes its own and a shared one would be deleted twice.
VlmExpressionNodeUnaryOperator::VlmExpressionNodeUnaryOperator( const VlmExpressionNodeUnaryOperator &other )
  : VlmExpressionNode( other )
  , mOp( other.mOp )
  , mOperand( other.mOperand ? other.mOperand->clone() : nullptr )
{
}

VlmExpressionNodeUnaryOperator::~VlmExpressionNodeUnaryOperator()
{
  delete mOperand;
}

QString VlmExpressionNodeUnaryOperator::text() const
{
  return mOp == uoNot ? QStringLiteral( "NOT" ) : QStringLiteral( "-" );
}

VlmExpressionNode::NodeType VlmExpressionNodeUnaryOperator::nodeType() const { return ntUnaryOperator; }

QString VlmExpressionNodeUnaryOperator::dump() const
{
  const QString operand = mOperand ? mOperand->dump() : QStringLiteral( "NULL" );
  // Without parentheses the operator would take just the first part of a binary operand: the
  // negation of a + b has to be written -(a + b), since -a + b negates a alone.
  const bool wrap = mOperand && mOperand->nodeType() == ntBinaryOperator;
  const QString inner = wrap ? QStringLiteral( "(%1)" ).arg( operand ) : operand;
  return mOp == uoNot ? QStringLiteral( "NOT %1" ).arg( inner ) : QStringLiteral( "-%1" ).arg( inner );
}

VlmExpressionNode *VlmExpressionNodeUnaryOperator::clone() const
{
  // The constructor sets the operator and operand only; cloneTo() adds the source positions and
  // the cached static value.
  auto *copy = new VlmExpressionNodeUnaryOperator( mOp, mOperand ? mOperand->clone() : nullptr );
  cloneTo( copy );
  return copy;
}

QSet<QString> VlmExpressionNodeUnaryOperator::referencedColumns() const { return mOperand ? mOperand->referencedColumns() : QSet<QString>(); }
QSet<QString> VlmExpressionNodeUnaryOperator::referencedVariables() const { return mOperand ? mOperand->referencedVariables() : QSet<QString>(); }
QSet<QString> VlmExpressionNodeUnaryOperator::referencedFunctions() const { return mOperand ? mOperand->referencedFunctions() : QSet<QString>(); }

QList<const VlmExpressionNode *> VlmExpressionNodeUnaryOperator::nodes() const
{
  // The node comes before its descendants. The list holds plain pointers into the tree, which
  // still owns the nodes, so it must not outlive them.
  QList<const VlmExpressionNode *> list { this };
  if ( mOperand )
    list += mOperand->nodes();
  return list;
}

bool VlmExpressionNodeUnaryOperator::needsGeometry() const { return mOperand && mOperand->needsGeometry(); }
bool VlmExpressionNodeUnaryOperator::isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const { return childStatic( mOperand, parent, context ); }
bool VlmExpressionNodeUnaryOperator::prepareNode( VlmExpression *parent, const VlmExpressionContext *context ) { return childPrepare( mOperand, parent, context ); }

QVariant VlmExpressionNodeUnaryOperator::evalNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  const QVariant v = childEval( mOperand, parent, context );
  if ( hasError( parent ) )
    return QVariant();
  if ( mOp == uoNot )
  {
    const Tvl t = toTvl( v, parent );
    if ( hasError( parent ) )
      return QVariant();
    // NOT leaves an unknown value unknown, so NOT NULL is null and not true.
    return tvlValue( t == Unknown ? Unknown : t == True ? False : True );
  }
  return negate( v, parent );
}

QVariant VlmExpressionNodeUnaryOperator::negate( const QVariant &v, VlmExpression *parent ) const
{
  if ( isNull( v ) )
    return QVariant();
  if ( isIntType( v ) )
  {
    const qlonglong x = v.toLongLong();
    // The smallest 64-bit integer has no positive counterpart, and negating it as an integer would
    // overflow. It is turned into a double first, which gives 9223372036854775808.
    if ( x == LLONG_MIN )
      return QVariant( -static_cast<double>( x ) );
    // The narrow case can widen here too: minus -2147483648 is 2147483648, one more than INT_MAX,
    // so intResult() returns a 64-bit value.
    return intResult( -x, isInt32( v ) );
  }
  if ( isInterval( v ) )
  {
    const VlmInterval i = v.value<VlmInterval>();
    return QVariant::fromValue( VlmInterval( -i.seconds() ) );
  }
  bool ok = false;
  const double d = toDouble( v, parent, &ok );
  if ( !ok )
    return QVariant();
  return QVariant( -d );
}

// ================================================================ binary operator

VlmExpressionNodeBinaryOperator::VlmExpressionNodeBinaryOperator( BinaryOperator op, VlmExpressionNode *opLeft, VlmExpressionNode *opRight )
  : mOp( op )
  , mOpLeft( opLeft )
  , mOpRight( opRight )
{
}

VlmExpressionNodeBinaryOperator::VlmExpressionNodeBinaryOperator( const VlmExpressionNodeBinaryOperator &other )
  : VlmExpressionNode( other )
  , mOp( other.mOp )
  , mOpLeft( other.mOpLeft ? other.mOpLeft->clone() : nullptr )
  , mOpRight( other.mOpRight ? other.mOpRight->clone() : nullptr )
  , mStaticRegexp( other.mStaticRegexp )
  , mHasStaticRegexp( other.mHasStaticRegexp )
{
}

VlmExpressionNodeBinaryOperator::~VlmExpressionNodeBinaryOperator()
{
  delete mOpLeft;
  delete mOpRight;
}

// Read by dump() to place parentheses between operators of the same level. The power operator
// groups from the right: 2 ^ 3 ^ 2 stands for 2 ^ (3 ^ 2), which is 512, so (2 ^ 3) ^ 2, which is
// 64, must keep its parentheses.
bool VlmExpressionNodeBinaryOperator::leftAssociative() const
{
  return mOp != boPow;
}

// A higher number binds more tightly. Only the order of the numbers counts, and dump() uses it to
// tell which operands need parentheses: below a multiplication (6) an addition (5) is wrapped,
// while below an addition a multiplication is not. A value outside the enum gives 0.
int VlmExpressionNodeBinaryOperator::precedence() const
{
  switch ( mOp )
  {
    case boOr:
      return 1;
    case boAnd:
      return 2;
    case boEQ:
    case boNE:
    case boLE:
    case boGE:
    case boLT:
    case boGT:
    case boRegexp:
    case boLike:
    case boILike:
    case boNotLike:
    case boNotILike:
    case boIs:
    case boIsNot:
      return 3;
    case boConcat:
      return 4;
    case boPlus:
    case boMinus:
      return 5;
    case boMul:
    case boDiv:
    case boIntDiv:
    case boMod:
      return 6;
    case boPow:
      return 7;
  }
  return 0;
}

QString VlmExpressionNodeBinaryOperator::text() const
{
  // Indexed by the numeric value of the operator, so the order has to follow the declaration of
  // BinaryOperator. A new operator needs its text at the same place, or the texts after it shift
  // to the wrong operators.
  static const char *const texts[] = { "OR", "AND", "=", "<>", "<=", ">=", "<", ">", "~", "LIKE", "NOT LIKE", "ILIKE", "NOT ILIKE", "IS", "IS NOT", "+", "-", "*", "/", "//", "%", "^", "||" };
  const int i = static_cast<int>( mOp );
  if ( i < 0 || i >= static_cast<int>( sizeof( texts ) / sizeof( texts[0] ) ) )
    return QString();
  return QLatin1String( texts[i] );
}

VlmExpressionNode::NodeType VlmExpressionNodeBinaryOperator::nodeType() const { return ntBinaryOperator; }

QString VlmExpressionNodeBinaryOperator::dump() const
{
  // Writes one operand and wraps it when the text would group differently without parentheses. An
  // operand of lower precedence is wrapped on both sides. At equal precedence the side decides: a
  // - (b - c) keeps its parentheses because minus groups from the left, while (a - b) - c is
  // written a - b - c.
  auto side = [this]( const VlmExpressionNode *n, bool right ) -> QString
  {
    if ( !n )
      return QStringLiteral( "NULL" );
    QString text = n->dump();
    bool wrap = false;
    if ( n->nodeType() == ntBinaryOperator )
    {
      const auto *b = static_cast<const VlmExpressionNodeBinaryOperator *>( n );
      const int mine = precedence(), theirs = b->precedence();
      if ( theirs < mine )
        wrap = true;
      else if ( theirs == mine )
        wrap = right ? leftAssociative() : !leftAssociative();
    }
    else if ( n->nodeType() == ntUnaryOperator )
    {
      const auto *u = static_cast<const VlmExpressionNodeUnaryOperator *>( n );
      // A NOT operand is wrapped below any binary operator, a minus only below a power, where -a ^
      // b could be read as the negation of the whole power. IN has no entry in precedence(), so it
      // is wrapped in all cases.
      wrap = u->op() == VlmExpressionNodeUnaryOperator::uoNot || mOp == boPow;
    }
    else if ( n->nodeType() == ntInOperator )
      wrap = true;
    return wrap ? QStringLiteral( "(%1)" ).arg( text ) : text;
  };
  // One arg() call with three strings replaces the markers in a single pass. Chained calls would
  // also replace a %2 that happens to stand in an operand's text, for example in a LIKE pattern.
  return QStringLiteral( "%1 %2 %3" ).arg( side( mOpLeft, false ), text(), side( mOpRight, true ) );
}

VlmExpressionNode *VlmExpressionNodeBinaryOperator::clone() const
{
  auto *copy = new VlmExpressionNodeBinaryOperator( mOp, mOpLeft ? mOpLeft->clone() : nullptr, mOpRight ? mOpRight->clone() : nullptr );
  // The compiled pattern and its flag travel together, so that a clone of a prepared node can be
  // evaluated without being prepared again.
  copy->mStaticRegexp = mStaticRegexp;
  copy->mHasStaticRegexp = mHasStaticRegexp;
  cloneTo( copy );
  return copy;
}

QSet<QString> VlmExpressionNodeBinaryOperator::referencedColumns() const
{
  QSet<QString> r = mOpLeft ? mOpLeft->referencedColumns() : QSet<QString>();
  if ( mOpRight )
    r.unite( mOpRight->referencedColumns() );
  return r;
}

QSet<QString> VlmExpressionNodeBinaryOperator::referencedVariables() const
{
  QSet<QString> r = mOpLeft ? mOpLeft->referencedVariables() : QSet<QString>();
  if ( mOpRight )
    r.unite( mOpRight->referencedVariables() );
  return r;
}

QSet<QString> VlmExpressionNodeBinaryOperator::referencedFunctions() const
{
  QSet<QString> r = mOpLeft ? mOpLeft->referencedFunctions() : QSet<QString>();
  if ( mOpRight )
    r.unite( mOpRight->referencedFunctions() );
  return r;
}

QList<const VlmExpressionNode *> VlmExpressionNodeBinaryOperator::nodes() const
{
  QList<const VlmExpressionNode *> list { this };
  if ( mOpLeft )
    list += mOpLeft->nodes();
  if ( mOpRight )
    list += mOpRight->nodes();
  return list;
}

bool VlmExpressionNodeBinaryOperator::needsGeometry() const
{
  return ( mOpLeft && mOpLeft->needsGeometry() ) || ( mOpRight && mOpRight->needsGeometry() );
}

bool VlmExpressionNodeBinaryOperator::isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const
{
  return childStatic( mOpLeft, parent, context ) && childStatic( mOpRight, parent, context );
}

bool VlmExpressionNodeBinaryOperator::prepareNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  bool ok = childPrepare( mOpLeft, parent, context );
  // childPrepare() stands before && so that the right side is prepared even when the left one
  // failed. The other nodes with several children keep the same order.
  ok = childPrepare( mOpRight, parent, context ) && ok;
  // Cleared first, because a pattern compiled earlier may have come from another context.
  mHasStaticRegexp = false;
  // A pattern that is the same for all features is compiled once here instead of at each
  // evaluation. This needs the right side prepared already, as only then its cached value exists.
  // A pattern taken from a column has no such value and is compiled in combine().
  if ( ok && mOpRight && ( mOp == boLike || mOp == boNotLike || mOp == boILike || mOp == boNotILike || mOp == boRegexp ) && mOpRight->hasCachedStaticValue() )
  {
    const QVariant pattern = mOpRight->cachedStaticValue();
    if ( !isNull( pattern ) )
    {
      const QString p = toString( pattern );
      const bool like = mOp != boRegexp;
      // For the LIKE family a dot in the translated pattern also matches line breaks, so text of
      // several lines can match as a whole. A pattern given to ~ keeps the usual meaning of the
      // dot. combine() builds its own patterns with the same options, and the two places have to
      // stay alike.
      QRegularExpression::PatternOptions options = like ? QRegularExpression::DotMatchesEverythingOption : QRegularExpression::NoPatternOption;
      if ( mOp == boILike || mOp == boNotILike )
        options |= QRegularExpression::CaseInsensitiveOption;
      mStaticRegexp = QRegularExpression( like ? likePatternToRegexp( p ) : p, options );
      mStaticRegexp.optimize();
      // A pattern that does not compile does not fail the preparation. The flag stays false,
      // combine() compiles the pattern again and reports the error at evaluation.
      mHasStaticRegexp = mStaticRegexp.isValid();
    }
  }
  return ok;
}

namespace
{
  // Local date-times are moved on the wall clock, as they are subtracted (msecsBetween).
  QDateTime addMsecs( const QDateTime &dt, qint64 ms )
  {
    // The sum is made on a UTC copy of the wall time, where each day has 24 hours, and then read
    // as local time again. Noon on the day before clocks go forward plus 24 hours is thus noon on
    // the next day, where adding real time would give 13:00.
    if ( dt.timeSpec() == Qt::LocalTime )
    {
      const QDateTime wall = QDateTime( dt.date(), dt.time(), Qt::UTC ).addMSecs( ms );
      const QDateTime local( wall.date(), wall.time(), Qt::LocalTime );
      // a wall time skipped by a daylight-saving change: the same length of real time instead
      return local.isValid() ? local : dt.addMSecs( ms );
    }
    return dt.addMSecs( ms );
  }

  // Computes the arithmetic operators for two values that are not null. False means the operands
  // could not be used. True with result left untouched means null, which is how a division by zero
  // is answered. The order of the cases matters: dates and intervals first, then two texts, then
  // integers, and doubles for what remains.
  bool arith( VlmExpressionNodeBinaryOperator::BinaryOperator op, const QVariant &l, const QVariant &r, VlmExpression *parent, QVariant &result )
  {
    using B = VlmExpressionNodeBinaryOperator;
    // date and time arithmetic
    bool lDate = isDateTimeType( l ), rDate = isDateTimeType( r );
    QVariant lv = l;
    // text minus a date: the text is a date (or date and time) when it reads as one, as
    // comparisons read it; otherwise it is an interval and the subtraction is refused below
    if ( op == B::boMinus && rDate && isString( l ) )
    {
      // No parent is passed, so text that is not a date leaves no error behind and can still be
      // read as an interval.
      const QDateTime asDate = toDateTime( l, nullptr );
      if ( asDate.isValid() )
      {
        const QString text = l.toString().trimmed();
        // Text with a time part becomes a date-time and other text a plain date. So '2024-05-10'
        // minus the date 2024-05-08 takes the branch for two dates below and gives exactly two
        // days.
        lv = text.contains( QLatin1Char( 'T' ) ) || text.contains( QLatin1Char( ' ' ) ) || text.contains( QLatin1Char( ':' ) ) ? QVariant( asDate ) : QVariant( asDate.date() );
        lDate = true;
      }
    }
    if ( lDate || rDate || isInterval( lv ) || isInterval( r ) )
    {
      // Hides the parameter within this block, so that the branches below see the text already
      // read as a date.
      const QVariant &l = lv;
      if ( op == B::boMinus && lDate && rDate )
      {
        if ( l.type() == QVariant::Date && r.type() == QVariant::Date )
        {
          // Counts calendar days, which no clock change can shorten or lengthen: 2024-03-01 minus
          // 2024-02-28 is 2 days, as 2024 has a 29 February.
          result = QVariant::fromValue( VlmInterval( static_cast<double>( r.toDate().daysTo( l.toDate() ) ) * VlmInterval::DAY ) );
          return true;
        }
        if ( l.type() == QVariant::Time && r.type() == QVariant::Time )
        {
          // The difference keeps its sign and does not wrap at midnight: 08:00 minus 09:30 is
          // -5400 seconds.
          result = QVariant::fromValue( VlmInterval( r.toTime().msecsTo( l.toTime() ) / 1000.0 ) );
          return true;
        }
        // Any other pair, such as a date and a date-time, is brought to date-times first. The
        // later argument of msecsBetween() is the left operand, so the result is left minus right.
        const QDateTime a = toDateTime( l, parent ), b = toDateTime( r, parent );
        if ( !a.isValid() || !b.isValid() )
          return false;
        result = QVariant::fromValue( VlmInterval( msecsBetween( b, a ) / 1000.0 ) );
        return true;
      }
      if ( ( op == B::boPlus || op == B::boMinus ) && ( lDate || rDate ) && ( isInterval( lDate ? r : l ) || isString( lDate ? r : l ) ) )
      {
        // Two dates were dealt with above, so the left side here is an interval or text that did
        // not read as a date.
        if ( op == B::boMinus && rDate )
        {
          setError( parent, QStringLiteral( "Cannot subtract a date from an interval" ) );
          return false;
        }
        // For plus the date may stand on either side, so dv picks the date operand and the line
        // below it converts the other one.
        const QVariant &dv = lDate ? l : r;
        const VlmInterval iv = toInterval( lDate ? r : l, parent );
        if ( !iv.isValid() )
          return false;
        const double secs = op == B::boMinus ? -iv.seconds() : iv.seconds();
        // an interval that is not finite, or that moves a date beyond a million years, is
        // no interval a date can be moved by (it would overflow the count of milliseconds)
        if ( !std::isfinite( secs ) || std::fabs( secs ) > 3.2e13 )
        {
          setError( parent, QStringLiteral( "Interval '%1' is out of range for a date" ).arg( describe( lDate ? r : l ) ) );
          return false;
        }
        // With the limit above the product is at most 3.2e16 in size, far inside 64 bits. For a
        // time of day only the remainder of a day is added further down, which fits in an int, and
        // QTime wraps at midnight: 23:00 plus 2 hours is 01:00.
        const qint64 ms = static_cast<qint64>( std::llround( secs * 1000.0 ) );
        // A day has 86400000 milliseconds. Adding 48 hours to the date 2024-05-10 leaves no
        // remainder and gives the date 2024-05-12. Adding 36 hours is 129600000 milliseconds with
        // 43200000 left over, so the result turns into a date-time, 2024-05-11 12:00.
        if ( dv.type() == QVariant::Date )
        {
          // whole days move a date by calendar days and keep it a date
          if ( ms % 86400000 == 0 )
            result = QVariant( dv.toDate().addDays( ms / 86400000 ) );
          else
            result = QVariant( addMsecs( QDateTime( dv.toDate(), QTime( 0, 0 ) ), ms ) );
        }
        else if ( dv.type() == QVariant::Time )
          result = QVariant( dv.toTime().addMSecs( static_cast<int>( ms % 86400000 ) ) );
        else
          result = QVariant( addMsecs( dv.toDateTime(), ms ) );
        return true;
      }
      if ( isInterval( l ) && isInterval( r ) && ( op == B::boPlus || op == B::boMinus ) )
      {
        const double a = l.value<VlmInterval>().seconds(), b = r.value<VlmInterval>().seconds();
        result = QVariant::fromValue( VlmInterval( op == B::boPlus ? a + b : a - b ) );
        return true;
      }
      if ( ( isInterval( l ) || isInterval( r ) ) && ( op == B::boMul || op == B::boDiv ) && !lDate && !rDate )
      {
        if ( isInterval( l ) && isNumeric( r ) )
        {
          const double s = l.value<VlmInterval>().seconds(), f = r.toDouble();
          if ( op == B::boDiv && f == 0 )
            return true; // division by zero: null
          result = QVariant::fromValue( VlmInterval( op == B::boMul ? s * f : s / f ) );
          return true;
        }
        if ( isInterval( r ) && isNumeric( l ) && op == B::boMul )
        {
          result = QVariant::fromValue( VlmInterval( r.value<VlmInterval>().seconds() * l.toDouble() ) );
          return true;
        }
      }
      // What is left with a date has no meaning here, for example a date times 2, the sum of two
      // dates, or a date plus a plain number.
      if ( lDate || rDate )
      {
        setError( parent, QStringLiteral( "Cannot use the operator on '%1' and '%2'" ).arg( describe( l ), describe( r ) ) );
        return false;
      }
    }

    // + on two strings concatenates
    if ( op == B::boPlus && isString( l ) && isString( r ) )
    {
      // A null QString would make the variant count as null, so an empty result is stored as an
      // empty string that is not null.
      const QString joined = l.toString() + r.toString();
      result = QVariant( joined.isNull() ? QString( QLatin1String( "" ) ) : joined );
      return true;
    }

    // Division is left out because it gives a double even for integers: 7 / 2 is 3.5. Powers go
    // through std::pow further down.
    if ( isIntType( l ) && isIntType( r ) && op != B::boDiv && op != B::boPow )
    {
      const qlonglong a = l.toLongLong(), b = r.toLongLong();
      const bool narrow = isInt32( l ) && isInt32( r );
      qlonglong v = 0;
      switch ( op )
      {
        case B::boPlus:
          // The built-in reports an overflow instead of wrapping around, and the sum is then made
          // in doubles: 9223372036854775807 + 1 gives 9223372036854775808 as a double. Subtraction
          // and multiplication do the same.
          if ( __builtin_add_overflow( a, b, &v ) )
          {
            result = QVariant( static_cast<double>( a ) + static_cast<double>( b ) );
            return true;
          }
          break;
        case B::boMinus:
          if ( __builtin_sub_overflow( a, b, &v ) )
          {
            result = QVariant( static_cast<double>( a ) - static_cast<double>( b ) );
            return true;
          }
          break;
        case B::boMul:
          if ( __builtin_mul_overflow( a, b, &v ) )
          {
            result = QVariant( static_cast<double>( a ) * static_cast<double>( b ) );
            return true;
          }
          break;
        case B::boIntDiv:
          if ( b == 0 )
            return true; // null
          // This quotient would be one more than the largest 64-bit integer, and the integer
          // division itself would overflow, so it is given as a double.
          if ( a == LLONG_MIN && b == -1 )
          {
            result = QVariant( -static_cast<double>( a ) );
            return true;
          }
          // C++ cuts the quotient towards zero, while // rounds down. For -7 // 2 the cut quotient
          // is -3 with remainder -1, and the signs differ, so it is lowered to -4. For 7 // 2 the
          // signs agree and 3 stays.
          v = a / b;
          if ( ( a % b != 0 ) && ( ( a < 0 ) != ( b < 0 ) ) )
            --v; // floor
          break;
        case B::boMod:
          if ( b == 0 )
            return true; // null
          // Anything divided by -1 leaves no remainder. The value is set directly because the
          // smallest 64-bit integer % -1 overflows in C++. In the other cases the remainder takes
          // the sign of the left operand: -7 % 2 is -1.
          if ( b == -1 )
            v = 0;
          else
            v = a % b;
          break;
        default:
          break;
      }
      result = intResult( v, narrow );
      return true;
    }

    bool ok1 = false, ok2 = false;
    const double a = toDouble( l, parent, &ok1 );
    if ( !ok1 )
      return false;
    const double b = toDouble( r, parent, &ok2 );
    if ( !ok2 )
      return false;
    switch ( op )
    {
      case B::boPlus:
        result = QVariant( a + b );
        break;
      case B::boMinus:
        result = QVariant( a - b );
        break;
      case B::boMul:
        result = QVariant( a * b );
        break;
      case B::boDiv:
        // The result stays unset, so dividing by zero gives null without an error, as it does for
        // integers and intervals.
        if ( b == 0 )
          return true;
        result = QVariant( a / b );
        break;
      case B::boIntDiv:
      {
        if ( b == 0 )
          return true;
        // 7.5 // 2 is floor( 3.75 ), stored as the integer 3. The bound lies just under the
        // largest 64-bit integer, as converting a larger double is undefined in C++. Such a
        // quotient, or an infinite one, stays a double.
        const double q = std::floor( a / b );
        if ( std::isfinite( q ) && std::fabs( q ) < 9.2e18 )
          result = QVariant( static_cast<qlonglong>( q ) );
        else
          result = QVariant( q );
        break;
      }
      case B::boMod:
        if ( b == 0 )
          return true;
        // fmod() keeps the sign of the left operand, like the integer case: -7.5 % 2 is -1.5.
        result = QVariant( std::fmod( a, b ) );
        break;
      case B::boPow:
      {
        const double p = std::pow( a, b );
        // Not a number out of two proper numbers means a negative base with a fractional exponent,
        // such as -8 ^ 0.5 with -8 as the base. An operand that is not a number itself passes
        // through without an error.
        if ( std::isnan( p ) && !std::isnan( a ) && !std::isnan( b ) )
        {
          setError( parent, QStringLiteral( "Power of a negative number to a fractional exponent" ) );
          return false;
        }
        // Integers to a power of zero or more stay integers while the result is small enough for a
        // double to hold it exactly, which ends a little above 9.0e15. So 2 ^ 10 is the integer
        // 1024, 2 ^ -1 is 0.5, and 10 ^ 16 is a double.
        if ( isIntType( l ) && isIntType( r ) && b >= 0 && std::fabs( p ) < 9.0e15 )
          result = intResult( static_cast<qlonglong>( p ), isInt32( l ) && isInt32( r ) );
        else
          result = QVariant( p );
        break;
      }
      default:
        break;
    }
    return true;
  }
}

QVariant VlmExpressionNodeBinaryOperator::evalNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  // AND and OR are handled here and not in combine(), because the left side can decide the result
  // before the right side is evaluated.
  if ( mOp == boAnd || mOp == boOr )
  {
    const QVariant lv = childEval( mOpLeft, parent, context );
    if ( hasError( parent ) )
      return QVariant();
    // A plain int that is not null is read straight from the variant, zero as false and the rest
    // as true. Other types and nulls go through toTvl(), which may set an error.
    const Tvl l = lv.data_ptr().type == QMetaType::Int && !lv.data_ptr().is_null ? ( lv.data_ptr().data.i ? True : False ) : toTvl( lv, parent );
    if ( hasError( parent ) )
      return QVariant();
    // A false left side settles AND, so the right side is not evaluated and cannot raise an error.
    // An unknown left side does not settle it, since the right side may still be false. OR works
    // the same way with true.
    if ( mOp == boAnd && l == False )
      return tvlValue( False );
    if ( mOp == boOr && l == True )
      return tvlValue( True );
    const QVariant rv = childEval( mOpRight, parent, context );
    if ( hasError( parent ) )
      return QVariant();
    const Tvl r = rv.data_ptr().type == QMetaType::Int && !rv.data_ptr().is_null ? ( rv.data_ptr().data.i ? True : False ) : toTvl( rv, parent );
    if ( hasError( parent ) )
      return QVariant();
    // False wins over unknown: NULL AND FALSE is false, while NULL AND TRUE is null. For OR below
    // it is true that wins: NULL OR TRUE is true and NULL OR FALSE is null.
    if ( mOp == boAnd )
    {
      if ( r == False )
        return tvlValue( False );
      return tvlValue( l == Unknown || r == Unknown ? Unknown : True );
    }
    if ( r == True )
      return tvlValue( True );
    return tvlValue( l == Unknown || r == Unknown ? Unknown : False );
  }

  // Both sides are evaluated even when the left one is null, so an error on the right is still
  // reported. What null means is left to combine(), as IS treats it differently.
  const QVariant l = childEval( mOpLeft, parent, context );
  if ( hasError( parent ) )
    return QVariant();
  const QVariant r = childEval( mOpRight, parent, context );
  if ( hasError( parent ) )
    return QVariant();
  return combine( l, r, parent );
}

// Kept out of evalNode, which recurses through the tree: its stack frame stays small.
__attribute__( ( noinline ) ) QVariant VlmExpressionNodeBinaryOperator::combine( const QVariant &l, const QVariant &r, VlmExpression *parent ) const
{
  // Fast path: two plain numbers (the common case of filters and computed values).
  const int lt = static_cast<int>( l.data_ptr().type ), rt = static_cast<int>( r.data_ptr().type );
  // Only int, 64-bit int and double take the fast path, as the reads below rely on which member of
  // the variant's data is in use. Bool, unsigned and short integers take the general path.
  const bool lInt = lt == QMetaType::Int || lt == QMetaType::LongLong, rInt = rt == QMetaType::Int || rt == QMetaType::LongLong;
  // (plain numbers are held in the variant itself: their values and null flags are read directly)
  const QVariant::Private &ld = l.data_ptr(), &rd = r.data_ptr();
  if ( ( lInt || lt == QMetaType::Double ) && ( rInt || rt == QMetaType::Double ) && !ld.is_null && !rd.is_null )
  {
    const qlonglong li = !lInt ? 0 : lt == QMetaType::Int ? ld.data.i : ld.data.ll;
    const qlonglong ri = !rInt ? 0 : rt == QMetaType::Int ? rd.data.i : rd.data.ll;
    // Relies on the six comparison operators standing next to each other in the enum, from boEQ to
    // boGT. Comparing by value matters for large numbers: 9007199254740993 is greater than the
    // double 9007199254740992, though rounding it to a double would make them equal.
    if ( mOp >= boEQ && mOp <= boGT )
    {
      // integers exactly, an integer against a double by value (not rounded to a double)
      const int order = lInt ? ( rInt ? compareNumbers( li, ri ) : compareNumbers( li, rd.data.d ) )
                        : ( rInt ? compareNumbers( ld.data.d, ri ) : compareNumbers( ld.data.d, rd.data.d ) );
      return boolValue( comparisonHolds( mOp, order ) );
    }
    if ( lInt && rInt )
    {
      const qlonglong a = li;
      const qlonglong b = ri;
      // Division, remainder and power are not listed because arith() has their rules for zero and
      // for the type of the result. They leave this switch and reach the general one below.
      switch ( mOp )
      {
        case boPlus:
        case boMinus:
        case boMul:
        {
          qlonglong v = 0;
          const bool overflow = mOp == boPlus ? __builtin_add_overflow( a, b, &v ) : mOp == boMinus ? __builtin_sub_overflow( a, b, &v ) : __builtin_mul_overflow( a, b, &v );
          if ( !overflow )
            return intResult( v, lt == QMetaType::Int && rt == QMetaType::Int );
          break; // the general path gives the floating-point result
        }
        default:
          break;
      }
    }
    else
    {
      const double a = lInt ? static_cast<double>( li ) : ld.data.d;
      const double b = rInt ? static_cast<double>( ri ) : rd.data.d;
      // Here at least one side is a double, so the result is a double as well: 2 + 3.0 is 5.0,
      // just as arith() would give it.
      switch ( mOp )
      {
        case boPlus: return QVariant( a + b );
        case boMinus: return QVariant( a - b );
        case boMul: return QVariant( a * b );
        default:
          break;
      }
    }
  }

  switch ( mOp )
  {
    case boIs:
    case boIsNot:
    {
      // IS compares nulls as values, so its result is true or false and not null: NULL IS NULL is
      // true and NULL IS 1 is false.
      const bool ln = isNull( l ), rn = isNull( r );
      bool same = false;
      if ( ln || rn )
        same = ln && rn;
      else
      {
        bool ok = false;
        // No parent is passed, so values that cannot be compared raise no error; ok stays false
        // and they count as different.
        same = compare( l, r, nullptr, &ok ) == 0 && ok;
      }
      return boolValue( mOp == boIs ? same : !same );
    }

    case boEQ:
    case boNE:
    case boLE:
    case boGE:
    case boLT:
    case boGT:
    {
      // Unlike IS, a comparison with null is unknown: NULL = NULL gives null.
      if ( isNull( l ) || isNull( r ) )
        return QVariant();
      bool ok = false;
      // compare() gives the order of the two values, and comparisonHolds() turns it into the
      // answer for this operator. Values that cannot be compared give null here, with the parent
      // passed along for the error.
      const int c = compare( l, r, parent, &ok );
      if ( !ok )
        return QVariant();
      return boolValue( comparisonHolds( mOp, c ) );
    }

    case boRegexp:
    case boLike:
    case boNotLike:
    case boILike:
    case boNotILike:
    {
      if ( isNull( l ) || isNull( r ) )
        return QVariant();
      const QString subject = toString( l );
      QRegularExpression re;
      if ( mHasStaticRegexp )
        re = mStaticRegexp;
      else
      {
        // Without a pattern from prepareNode() the expression is compiled at each evaluation. This
        // happens for a pattern that differs by feature, for a node that was not prepared, and for
        // a prepared pattern that was invalid.
        const QString p = toString( r );
        if ( mOp == boRegexp )
          re = QRegularExpression( p );
        else
        {
          QRegularExpression::PatternOptions options = QRegularExpression::DotMatchesEverythingOption;
          if ( mOp == boILike || mOp == boNotILike )
            options |= QRegularExpression::CaseInsensitiveOption;
          re = QRegularExpression( likePatternToRegexp( p ), options );
        }
        if ( !re.isValid() )
        {
          setError( parent, QStringLiteral( "Invalid regular expression '%1': %2" ).arg( p, re.errorString() ) );
          return QVariant();
        }
      }
      // The match is not tied to the ends of the text, so ~ holds when its pattern is found
      // anywhere: 'road' ~ 'oa' is true. For LIKE, whatever ties the pattern to the whole text has
      // to be in what likePatternToRegexp() returns.
      const bool matches = re.match( subject ).hasMatch();
      return boolValue( ( mOp == boNotLike || mOp == boNotILike ) ? !matches : matches );
    }

    case boConcat:
      if ( isNull( l ) || isNull( r ) )
        return QVariant();
    {
      // Both sides are turned into text whatever their type, so 1 || 2 is '12', while + would add
      // them.
      const QString joined = toString( l ) + toString( r );
      return QVariant( joined.isNull() ? QString( QLatin1String( "" ) ) : joined );
    }

    case boPlus:
    case boMinus:
    case boMul:
    case boDiv:
    case boIntDiv:
    case boMod:
    case boPow:
    {
      if ( isNull( l ) || isNull( r ) )
        return QVariant();
      QVariant result;
      // Both outcomes can end in null: false when the operands could not be used, and true with an
      // unset result for a division by zero.
      if ( !arith( mOp, l, r, parent, result ) )
        return QVariant();
      return result;
    }

    // These two are settled in evalNode(). Should one arrive here, or a value outside the enum, it
    // is reported as an error.
    case boOr:
    case boAnd:
      break;
  }
  setError( parent, QStringLiteral( "Unknown operator" ) );
  return QVariant();
}

// ================================================================ IN operator

VlmExpressionNodeInOperator::VlmExpressionNodeInOperator( VlmExpressionNode *node, VlmExpressionNode::NodeList *list, bool notin )
  : mNode( node )
  , mList( list )
  , mNotIn( notin )
{
}

VlmExpressionNodeInOperator::VlmExpressionNodeInOperator( const VlmExpressionNodeInOperator &other )
  : VlmExpressionNode( other )
  , mNode( other.mNode ? other.mNode->clone() : nullptr )
  , mList( other.mList ? other.mList->clone() : nullptr )
  , mNotIn( other.mNotIn )
{
}

VlmExpressionNodeInOperator::~VlmExpressionNodeInOperator()
{
  delete mNode;
  delete mList;
}

VlmExpressionNode::NodeType VlmExpressionNodeInOperator::nodeType() const { return ntInOperator; }

QString VlmExpressionNodeInOperator::dump() const
{
  QString node = mNode ? mNode->dump() : QStringLiteral( "NULL" );
  // An operator on the left is put in parentheses so that IN applies to its whole value: (a + b)
  // IN (1, 2) must not read as a + (b IN (1, 2)).
  if ( mNode && ( mNode->nodeType() == ntBinaryOperator || mNode->nodeType() == ntUnaryOperator || mNode->nodeType() == ntInOperator ) )
    node = QStringLiteral( "(%1)" ).arg( node );
  return QStringLiteral( "%1 %2 (%3)" ).arg( node, mNotIn ? QStringLiteral( "NOT IN" ) : QStringLiteral( "IN" ), mList ? mList->dump() : QString() );
}

VlmExpressionNode *VlmExpressionNodeInOperator::clone() const
{
  auto *copy = new VlmExpressionNodeInOperator( mNode ? mNode->clone() : nullptr, mList ? mList->clone() : nullptr, mNotIn );
  cloneTo( copy );
  return copy;
}

// Shared body of the three methods below, which differ only in the method they call on the child
// nodes. It joins the result of the tested node with those of the list entries and skips missing
// ones.
#define VLM_IN_COLLECT( method ) \
  QSet<QString> r = mNode ? mNode->method() : QSet<QString>(); \
  if ( mList ) \
    for ( const VlmExpressionNode *n : mList->constList() ) \
      if ( n ) \
        r.unite( n->method() ); \
  return r;

QSet<QString> VlmExpressionNodeInOperator::referencedColumns() const { VLM_IN_COLLECT( referencedColumns ) }
QSet<QString> VlmExpressionNodeInOperator::referencedVariables() const { VLM_IN_COLLECT( referencedVariables ) }
QSet<QString> VlmExpressionNodeInOperator::referencedFunctions() const { VLM_IN_COLLECT( referencedFunctions ) }

QList<const VlmExpressionNode *> VlmExpressionNodeInOperator::nodes() const
{
  QList<const VlmExpressionNode *> list { this };
  if ( mNode )
    list += mNode->nodes();
  if ( mList )
    for ( const VlmExpressionNode *n : mList->constList() )
      if ( n )
        list += n->nodes();
  return list;
}

bool VlmExpressionNodeInOperator::needsGeometry() const
{
  if ( mNode && mNode->needsGeometry() )
    return true;
  if ( mList )
    for ( const VlmExpressionNode *n : mList->constList() )
      if ( n && n->needsGeometry() )
        return true;
  return false;
}

// One entry that depends on the feature is enough to keep the whole test from being cached.
// Missing nodes count as constant.
bool VlmExpressionNodeInOperator::isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const
{
  if ( !childStatic( mNode, parent, context ) )
    return false;
  if ( mList )
    for ( const VlmExpressionNode *n : mList->constList() )
      if ( !childStatic( n, parent, context ) )
        return false;
  return true;
}

bool VlmExpressionNodeInOperator::prepareNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  bool ok = childPrepare( mNode, parent, context );
  if ( mList )
    for ( VlmExpressionNode *n : mList->list() )
      ok = childPrepare( n, parent, context ) && ok;
  return ok;
}

QVariant VlmExpressionNodeInOperator::evalNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  const QVariant v = childEval( mNode, parent, context );
  // A null on the left gives null before the list is looked at, even when the list is empty.
  if ( hasError( parent ) || isNull( v ) )
    return QVariant();
  bool sawNull = false;
  if ( mList )
  {
    for ( VlmExpressionNode *n : mList->constList() )
    {
      const QVariant item = childEval( n, parent, context );
      if ( hasError( parent ) )
        return QVariant();
      // A null entry leaves the answer open but does not end the search, as a later entry may
      // match: 3 IN (1, NULL, 3) is true.
      if ( isNull( item ) )
      {
        sawNull = true;
        continue;
      }
      bool ok = false;
      // No parent is passed, so an entry that cannot be compared with the value is simply no
      // match. The first match ends the loop, and later entries are not evaluated.
      if ( compare( v, item, nullptr, &ok ) == 0 && ok )
        return boolValue( !mNotIn );
    }
  }
  // Without a match, a null entry might have been equal, so 2 IN (1, NULL) and 2 NOT IN (1, NULL)
  // are both null. An empty list has no nulls, which makes IN false and NOT IN true.
  if ( sawNull )
    return QVariant();
  return boolValue( mNotIn );
}

// ================================================================ function

VlmExpressionNodeFunction::VlmExpressionNodeFunction( int fnIndex, VlmExpressionNode::NodeList *args )
  : mFnIndex( fnIndex )
  , mArgs( args )
{
  // the function at that position now; from here on the node goes by its name
  const VlmHeldExpressionFunction fd( fnIndex, QString() );
  // init() uses the function while the hold lasts and keeps its name and index, not the pointer. A
  // null function is accepted.
  init( fd.get() );
}

VlmExpressionNodeFunction::VlmExpressionNodeFunction( const QString &fnName, VlmExpressionNode::NodeList *args )
  : mArgs( args )
  , mFnName( fnName )
{
  // With -1 there is no position to start from, and the name alone decides. When nothing is found
  // the given name stays, and evalNode() reports it.
  const VlmHeldExpressionFunction fd( -1, fnName );
  init( fd.get() );
}

void VlmExpressionNodeFunction::init( const VlmExpressionFunction *fd )
{
  if ( fd )
  {
    // Replaces an alias or a different spelling by the function's own name.
    mFnName = fd->name();
    // where the function is listed now: only where a look-up starts, never what it finds
    const int index = VlmExpression::functionIndex( mFnName );
    if ( index >= 0 )
      mFnIndex = index;
  }
  // Named arguments are put in the order of the function's parameters; gaps are filled
  // with the parameters' default values. A list that does not fit is kept as it is.
  VlmExpressionNode::NodeList *args = mArgs;
  if ( !fd || !args || !args->hasNamedNodes() || fd->parameters().isEmpty() )
    return;
  QString error;
  // The error text is dropped here, and the arguments stay as written. The check must come before
  // the reordering: it makes sure that each argument has a parameter and that no two share one, so
  // the writes to placed stay in range and no node is overwritten and lost.
  if ( !validateParams( fd, args, error ) )
    return;
  const VlmExpressionFunction::ParameterList params = fd->parameters();
  // Read before takeNodes(), which empties the names together with the nodes.
  const QStringList names = args->names();
  QVector<VlmExpressionNode *> placed( params.size(), nullptr );
  int lastFilled = -1;
  const QList<VlmExpressionNode *> nodes = args->takeNodes();
  for ( int i = 0; i < nodes.size(); ++i )
  {
    // An argument without a name keeps its own position; a named one moves to the parameter of
    // that name, whatever its case.
    int pos = i;
    if ( !names.at( i ).isEmpty() )
    {
      for ( int p = 0; p < params.size(); ++p )
        if ( params.at( p ).name().compare( names.at( i ), Qt::CaseInsensitive ) == 0 )
          pos = p;
    }
    placed[pos] = nodes.at( i );
    lastFilled = std::max( lastFilled, pos );
  }
  // For parameters a, b and c, the call f(1, c:=3) fills places 0 and 2, so lastFilled is 2 and
  // place 1 gets a literal with the default of b. Parameters after the last given one are not
  // filled in. The list now holds unnamed arguments only, so later checks treat it as a positional
  // call.
  for ( int p = 0; p <= lastFilled; ++p )
    args->append( placed[p] ? placed[p] : new VlmExpressionNodeLiteral( params.at( p ).defaultValue() ) );
}

VlmExpressionNodeFunction::VlmExpressionNodeFunction( const VlmExpressionNodeFunction &other )
  : VlmExpressionNode( other )
  , mFnIndex( other.mFnIndex )
  , mArgs( other.mArgs ? other.mArgs->clone() : nullptr )
  , mFnName( other.mFnName )
{
}

VlmExpressionNodeFunction::~VlmExpressionNodeFunction()
{
  delete mArgs;
}

bool VlmExpressionNodeFunction::validateParams( int fnIndex, VlmExpressionNode::NodeList *args, QString &error )
{
  const VlmHeldExpressionFunction fd( fnIndex, QString() );
  if ( !fd )
  {
    error = QStringLiteral( "No function at index %1" ).arg( fnIndex );
    return false;
  }
  return validateParams( fd.get(), args, error );
}

// Checks a call in one of two ways. With named arguments, each one is matched to a parameter, and
// required parameters must be covered. Without names, only the number of arguments is compared.
// The first problem found is described in error, which is left alone on success.
bool VlmExpressionNodeFunction::validateParams( const VlmExpressionFunction *fd, VlmExpressionNode::NodeList *args, QString &error )
{
  const QString name = fd->name();
  const int count = args ? args->count() : 0;
  const VlmExpressionFunction::ParameterList params = fd->parameters();

  if ( args && args->hasNamedNodes() )
  {
    if ( params.isEmpty() )
    {
      error = QStringLiteral( "%1 does not support named parameters" ).arg( name );
      return false;
    }
    const QStringList names = args->names();
    // Marks the parameters that have an argument, which finds both those given twice and required
    // ones left out.
    QVector<bool> given( params.size(), false );
    bool seenNamed = false;
    for ( int i = 0; i < names.size(); ++i )
    {
      if ( names.at( i ).isEmpty() )
      {
        // After a named argument a position no longer tells which parameter is meant, so f(a:=1,
        // 2) is refused.
        if ( seenNamed )
        {
          error = QStringLiteral( "%1: a positional argument cannot follow a named argument" ).arg( name );
          return false;
        }
        if ( i >= params.size() )
        {
          error = QStringLiteral( "%1 takes at most %2 arguments, %3 given" ).arg( name ).arg( params.size() ).arg( count );
          return false;
        }
        given[i] = true;
        continue;
      }
      seenNamed = true;
      int pos = -1;
      for ( int p = 0; p < params.size(); ++p )
        if ( params.at( p ).name().compare( names.at( i ), Qt::CaseInsensitive ) == 0 )
          pos = p;
      if ( pos < 0 )
      {
        error = QStringLiteral( "%1 has no parameter named '%2'" ).arg( name, names.at( i ) );
        return false;
      }
      // Also catches a name that repeats a positional argument: with a as the first parameter,
      // f(1, a:=2) gives a twice.
      if ( given[pos] )
      {
        error = QStringLiteral( "%1: parameter '%2' is given more than once" ).arg( name, params.at( pos ).name() );
        return false;
      }
      given[pos] = true;
    }
    for ( int p = 0; p < params.size(); ++p )
    {
      if ( !given[p] && !params.at( p ).optional() )
      {
        error = QStringLiteral( "%1: the required parameter '%2' is missing" ).arg( name, params.at( p ).name() );
        return false;
      }
    }
    return true;
  }

  const int max = fd->params();
  const int min = fd->minParams();
  if ( max < 0 )
  {
    // any number of arguments; a negative minimum means none is needed
    if ( count < std::max( 0, min ) )
    {
      error = QStringLiteral( "%1 expects at least %2 arguments, %3 given" ).arg( name ).arg( min ).arg( count );
      return false;
    }
    return true;
  }
  if ( count < min || count > max )
  {
    if ( min == max )
      error = QStringLiteral( "%1 expects %2 arguments, %3 given" ).arg( name ).arg( max ).arg( count );
    else
      error = QStringLiteral( "%1 expects %2 to %3 arguments, %4 given" ).arg( name ).arg( min ).arg( max ).arg( count );
    return false;
  }
  return true;
}

// Lets the context replace a contextual function by its own one of the same name; other functions
// are returned unchanged. A null fd stays null even if the context knows the name. The result may
// be fd itself, so callers keep their hold alive while they use it.
VlmExpressionFunction *VlmExpressionNodeFunction::resolve( VlmExpressionFunction *fd, const VlmExpressionContext *context )
{
  if ( fd && context && fd->isContextual() )
  {
    const QString name = fd->name();
    if ( context->hasFunction( name ) )
      if ( VlmExpressionFunction *scoped = context->function( name ) )
        return scoped;
  }
  return fd;
}

VlmExpressionNode::NodeType VlmExpressionNodeFunction::nodeType() const { return ntFunction; }

// Gives the name under which the function is registered now, or the name stored in the node when
// it is not found. It is null when the node was made from a position that had no function.
QString VlmExpressionNodeFunction::calledName() const
{
  // the same look-up as a call's: by name, then alias, from where the node's index points
  const VlmHeldExpressionFunction fd( mFnIndex, mFnName );
  return fd ? fd->name() : mFnName;
}

QString VlmExpressionNodeFunction::dump() const
{
  // a function unregistered since is still written by the name the node calls
  const QString name = calledName();
  if ( name.isNull() )
    return QStringLiteral( "<unknown function>" );
  const int count = mArgs ? mArgs->count() : 0;
  // A variable is written in its short form: var('scale') becomes @scale. A name that is no plain
  // identifier, such as 'my scale', keeps the call form, and so does an argument that is not a
  // literal.
  if ( name == QLatin1String( "var" ) && count == 1 && mArgs->at( 0 ) && mArgs->at( 0 )->nodeType() == ntLiteral )
  {
    const QVariant v = static_cast<const VlmExpressionNodeLiteral *>( mArgs->at( 0 ) )->value();
    if ( v.type() == QVariant::String && isPlainIdentifier( v.toString() ) )
      return QStringLiteral( "@%1" ).arg( v.toString() );
  }
  // Names that begin with a dollar sign are written without parentheses when there are no
  // arguments.
  if ( name.startsWith( '$' ) && count == 0 )
    return name;
  return QStringLiteral( "%1(%2)" ).arg( name, mArgs ? mArgs->dump() : QString() );
}

VlmExpressionNode *VlmExpressionNodeFunction::clone() const
{
  // the copy calls the function this node calls, by its name, however the registry changed
  // since this node was made (its arguments are in place already)
  auto *copy = new VlmExpressionNodeFunction( *this );
  cloneTo( copy );
  return copy;
}

QSet<QString> VlmExpressionNodeFunction::referencedColumns() const
{
  const VlmHeldExpressionFunction fd( mFnIndex, mFnName );
  QSet<QString> r = fd ? fd->referencedColumns( this ) : QSet<QString>();
  if ( !fd || !mArgs )
    return r;
  const VlmExpressionFunction::ParameterList params = fd->parameters();
  const QList<VlmExpressionNode *> &nodes = mArgs->constList();
  for ( int i = 0; i < nodes.size(); ++i )
  {
    // Columns named inside such an argument count only when the function itself reported them in
    // the set that r started with.
    if ( i < params.size() && params.at( i ).isSubExpression() )
      continue;
    if ( nodes.at( i ) )
      r.unite( nodes.at( i )->referencedColumns() );
  }
  return r;
}

QSet<QString> VlmExpressionNodeFunction::referencedVariables() const
{
  const VlmHeldExpressionFunction fd( mFnIndex, mFnName );
  QSet<QString> r;
  // A literal argument gives the variable's name. Otherwise the name is not known before
  // evaluation, and a null string in the set tells the caller that the list of names is not
  // complete. The arguments are searched below in both cases, as they may use variables too.
  if ( fd && fd->name() == QLatin1String( "var" ) )
  {
    if ( mArgs && mArgs->count() >= 1 && mArgs->at( 0 ) && mArgs->at( 0 )->nodeType() == ntLiteral )
      r.insert( toString( static_cast<const VlmExpressionNodeLiteral *>( mArgs->at( 0 ) )->value() ) );
    else
      r.insert( QString() ); // decided only at evaluation
  }
  if ( mArgs )
    for ( const VlmExpressionNode *n : mArgs->constList() )
      if ( n )
        r.unite( n->referencedVariables() );
  return r;
}

QSet<QString> VlmExpressionNodeFunction::referencedFunctions() const
{
  QSet<QString> r;
  const QString name = calledName(); // the node's own name when unregistered since
  if ( !name.isNull() )
    r.insert( name );
  if ( mArgs )
    for ( const VlmExpressionNode *n : mArgs->constList() )
      if ( n )
        r.unite( n->referencedFunctions() );
  return r;
}

QList<const VlmExpressionNode *> VlmExpressionNodeFunction::nodes() const
{
  QList<const VlmExpressionNode *> list { this };
  if ( mArgs )
    for ( const VlmExpressionNode *n : mArgs->constList() )
      if ( n )
        list += n->nodes();
  return list;
}

bool VlmExpressionNodeFunction::needsGeometry() const
{
  const VlmHeldExpressionFunction fd( mFnIndex, mFnName );
  // The function may need the geometry by itself; failing that, one argument that needs it is
  // enough.
  if ( fd && fd->usesGeometry( this ) )
    return true;
  if ( mArgs )
    for ( const VlmExpressionNode *n : mArgs->constList() )
      if ( n && n->needsGeometry() )
        return true;
  return false;
}

bool VlmExpressionNodeFunction::isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const
{
  const VlmHeldExpressionFunction held( mFnIndex, mFnName );
  VlmExpressionFunction *fd = resolve( held.get(), context );
  // The function decides, as it may depend on more than its arguments. A node without a function
  // is not static, so prepare() caches nothing and the missing function is reported at evaluation.
  return fd && fd->isStatic( this, parent, context );
}

bool VlmExpressionNodeFunction::prepareNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  const VlmHeldExpressionFunction held( mFnIndex, mFnName );
  VlmExpressionFunction *fd = resolve( held.get(), context );
  bool ok = true;
  // The arguments come before the function's own preparation and before the shortcut below, which
  // reads the column index that preparing the argument has set.
  if ( mArgs )
    for ( VlmExpressionNode *n : mArgs->list() )
      ok = childPrepare( n, parent, context ) && ok;
  if ( fd )
    ok = fd->prepare( this, parent, context ) && ok;
  // Cleared at each preparation, since a shortcut set earlier may rest on a column index that no
  // longer holds.
  mLengthOfField = nullptr;
  // The shortcut is for length() of a single column whose position is known. It is refused for a
  // contextual function, which the context could replace, and for a function that is not the one
  // registered as length. The stored pointer serves for comparison in evalNode() and is not called
  // through.
  if ( ok && fd && !fd->isContextual() && fd->name() == QLatin1String( "length" ) && mArgs && mArgs->count() == 1
       && mArgs->at( 0 ) && mArgs->at( 0 )->nodeType() == ntColumnRef && !mArgs->at( 0 )->hasCachedStaticValue()
       && static_cast<const VlmExpressionNodeColumnRef *>( mArgs->at( 0 ) )->index() >= 0
       && fd == VlmExpression::functionAt( VlmExpression::functionIndex( QStringLiteral( "length" ) ) ) )
    mLengthOfField = fd;
  return ok;
}

QVariant VlmExpressionNodeFunction::evalNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  // A registered function is held for the call: one unregistered meanwhile (by another thread,
  // or by the call itself) goes only once the call returned.
  const VlmHeldExpressionFunction held( mFnIndex, mFnName );
  VlmExpressionFunction *fd = resolve( held.get(), context );
  // The message goes by what the node knows: its name, or just the index when it was made from a
  // position that had no function.
  if ( !fd )
  {
    if ( !mFnName.isNull() )
      setError( parent, QStringLiteral( "Function '%1' is no longer registered" ).arg( mFnName ) );
    else
      setError( parent, QStringLiteral( "No function at index %1" ).arg( mFnIndex ) );
    return QVariant();
  }
  if ( fd == mLengthOfField && context )
  {
    // length("field") of a text value: measured in place; anything else takes the general road
    if ( const VlmFeature *feature = context->featureForEvaluation() )
    {
      const int index = static_cast<const VlmExpressionNodeColumnRef *>( mArgs->at( 0 ) )->index();
      const VlmAttributes &attributes = feature->attributesRef();
      // The type test makes the cast below valid, as the variant then holds a QString. It also
      // sends numbers and other types to the function itself.
      if ( index < attributes.size() && attributes.at( index ).type() == QVariant::String )
      {
        const QVariant &value = attributes.at( index );
        if ( value.isNull() )
          return QVariant(); // null in, null out
        return intValue( characterCount( *static_cast<const QString *>( value.constData() ) ) );
      }
    }
  }
  // The arguments are handed over as nodes and not as values, so the function settles whether and
  // when each one is evaluated.
  return fd->run( mArgs, context, parent, this );
}

// ================================================================ literal

QString VlmExpressionNodeLiteral::valueAsString() const
{
  // Comes first because a typed variant can be null as well, and it must be written as NULL and
  // not as a quoted value.
  if ( isNull( mValue ) )
    return QStringLiteral( "NULL" );
  switch ( static_cast<int>( mValue.type() ) )
  {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
      return toString( mValue );
    case QMetaType::Bool:
      return mValue.toBool() ? QStringLiteral( "TRUE" ) : QStringLiteral( "FALSE" );
    default:
      return VlmExpression::quotedValue( mValue );
  }
}

VlmExpressionNode::NodeType VlmExpressionNodeLiteral::nodeType() const { return ntLiteral; }
QString VlmExpressionNodeLiteral::dump() const { return valueAsString(); }

VlmExpressionNode *VlmExpressionNodeLiteral::clone() const
{
  auto *copy = new VlmExpressionNodeLiteral( mValue );
  cloneTo( copy );
  return copy;
}

QSet<QString> VlmExpressionNodeLiteral::referencedColumns() const { return QSet<QString>(); }
QSet<QString> VlmExpressionNodeLiteral::referencedVariables() const { return QSet<QString>(); }
QSet<QString> VlmExpressionNodeLiteral::referencedFunctions() const { return QSet<QString>(); }
QList<const VlmExpressionNode *> VlmExpressionNodeLiteral::nodes() const { return { this }; }
bool VlmExpressionNodeLiteral::needsGeometry() const { return false; }
// Being static, a literal has its value cached by prepare(), which then does not go on to
// prepareNode().
bool VlmExpressionNodeLiteral::isStatic( VlmExpression *, const VlmExpressionContext * ) const { return true; }
bool VlmExpressionNodeLiteral::prepareNode( VlmExpression *, const VlmExpressionContext * ) { return true; }
QVariant VlmExpressionNodeLiteral::evalNode( VlmExpression *, const VlmExpressionContext * ) { return copyValue( mValue ); }

// ================================================================ column reference

VlmExpressionNode::NodeType VlmExpressionNodeColumnRef::nodeType() const { return ntColumnRef; }

QString VlmExpressionNodeColumnRef::dump() const
{
  // Reserved words are no plain identifiers, so a column named end is written quoted and does not
  // read as a keyword.
  return isPlainIdentifier( mName ) ? mName : VlmExpression::quotedColumnRef( mName );
}

VlmExpressionNode *VlmExpressionNodeColumnRef::clone() const
{
  auto *copy = new VlmExpressionNodeColumnRef( mName );
  // A clone of a prepared reference goes on reading by position. The index fits only features with
  // the field order it was found in.
  copy->mIndex = mIndex;
  cloneTo( copy );
  return copy;
}

QSet<QString> VlmExpressionNodeColumnRef::referencedColumns() const { return { mName }; }
QSet<QString> VlmExpressionNodeColumnRef::referencedVariables() const { return QSet<QString>(); }
QSet<QString> VlmExpressionNodeColumnRef::referencedFunctions() const { return QSet<QString>(); }
QList<const VlmExpressionNode *> VlmExpressionNodeColumnRef::nodes() const { return { this }; }
bool VlmExpressionNodeColumnRef::needsGeometry() const { return false; }
// The value changes with the feature, which also keeps nodes that rely on their children's answer
// from being cached.
bool VlmExpressionNodeColumnRef::isStatic( VlmExpression *, const VlmExpressionContext * ) const { return false; }

bool VlmExpressionNodeColumnRef::prepareNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  // The old index belongs to the fields of an earlier context. If it stayed, evalNode() would read
  // whatever attribute stands at that position now.
  mIndex = -1;
  if ( !context )
    return true;
  const VlmFields fields = context->fields();
  if ( fields.isEmpty() )
    return true; // no fields known yet: the name is looked up at evaluation
  mIndex = fields.lookupField( mName );
  // A column that is missing from a known list of fields fails here, before a feature is read.
  // With no context or no fields the preparation succeeds and evalNode() looks the name up itself.
  if ( mIndex < 0 )
  {
    setError( parent, QStringLiteral( "Column '%1' not found" ).arg( mName ) );
    return false;
  }
  return true;
}

QVariant VlmExpressionNodeColumnRef::evalNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  // the feature is read where the context holds it: no copy per evaluation
  const VlmFeature *feature = context ? context->featureForEvaluation() : nullptr;
  if ( !feature )
  {
    setError( parent, QStringLiteral( "No feature available for field '%1' evaluation" ).arg( mName ) );
    return QVariant();
  }
  if ( mIndex >= 0 )
  {
    // resolved by prepare(); read in place, a plain number copied without a call
    const VlmAttributes &attributes = feature->attributesRef();
    // A feature may carry fewer attributes than the fields used in preparation; a column beyond
    // its end reads as null.
    return mIndex < attributes.size() ? copyValue( attributes.at( mIndex ) ) : QVariant();
  }
  // Without a prepared index the name is looked up in the feature's own fields at each evaluation,
  // which is slower but works when the fields were not known before.
  const int index = feature->fields().lookupField( mName );
  if ( index < 0 )
  {
    setError( parent, QStringLiteral( "Column '%1' not found" ).arg( mName ) );
    return QVariant();
  }
  return feature->attribute( index );
}

// ================================================================ condition

VlmExpressionNodeCondition::WhenThen::~WhenThen()
{
  delete mWhenExp;
  delete mThenExp;
}

VlmExpressionNodeCondition::WhenThen *VlmExpressionNodeCondition::WhenThen::clone() const
{
  return new WhenThen( mWhenExp ? mWhenExp->clone() : nullptr, mThenExp ? mThenExp->clone() : nullptr );
}

VlmExpressionNodeCondition::VlmExpressionNodeCondition( WhenThenList *conditions, VlmExpressionNode *elseExp )
  : mElseExp( elseExp )
{
  // Copies the pointers: the pairs belong to this node from now on and are deleted with it. The
  // list object that held them is not deleted here.
  if ( conditions )
    mConditions = *conditions;
}

VlmExpressionNodeCondition::VlmExpressionNodeCondition( const WhenThenList &conditions, VlmExpressionNode *elseExp )
  : mConditions( conditions )
  , mElseExp( elseExp )
{
}

VlmExpressionNodeCondition::VlmExpressionNodeCondition( const VlmExpressionNodeCondition &other )
  : VlmExpressionNode( other )
  , mElseExp( other.mElseExp ? other.mElseExp->clone() : nullptr )
{
  // The pairs are cloned, not shared, because the destructor of each node deletes its own. Missing
  // pairs stay in place as null.
  for ( const WhenThen *pair : other.mConditions )
    mConditions.append( pair ? pair->clone() : nullptr );
}

VlmExpressionNodeCondition::~VlmExpressionNodeCondition()
{
  qDeleteAll( mConditions );
  delete mElseExp;
}

VlmExpressionNode::NodeType VlmExpressionNodeCondition::nodeType() const { return ntCondition; }

QString VlmExpressionNodeCondition::dump() const
{
  QString msg = QStringLiteral( "CASE" );
  for ( const WhenThen *pair : mConditions )
  {
    if ( !pair )
      continue;
    msg += QStringLiteral( " WHEN %1 THEN %2" ).arg( pair->whenExp() ? pair->whenExp()->dump() : QStringLiteral( "NULL" ),
                                                    pair->thenExp() ? pair->thenExp()->dump() : QStringLiteral( "NULL" ) );
  }
  // A missing ELSE is left out of the text, which keeps its meaning: evalNode() gives null in that
  // case.
  if ( mElseExp )
    msg += QStringLiteral( " ELSE %1" ).arg( mElseExp->dump() );
  msg += QLatin1String( " END" );
  return msg;
}

VlmExpressionNode *VlmExpressionNodeCondition::clone() const
{
  WhenThenList pairs;
  for ( const WhenThen *pair : mConditions )
    pairs.append( pair ? pair->clone() : nullptr );
  auto *copy = new VlmExpressionNodeCondition( pairs, mElseExp ? mElseExp->clone() : nullptr );
  cloneTo( copy );
  return copy;
}

// Shared body of the three methods below. It gathers from the conditions, the results and the ELSE
// part, including branches that an evaluation would not take, and skips what is missing.
#define VLM_CASE_COLLECT( method ) \
  QSet<QString> r; \
  for ( const WhenThen *pair : mConditions ) \
  { \
    if ( !pair ) \
      continue; \
    if ( pair->whenExp() ) \
      r.unite( pair->whenExp()->method() ); \
    if ( pair->thenExp() ) \
      r.unite( pair->thenExp()->method() ); \
  } \
  if ( mElseExp ) \
    r.unite( mElseExp->method() ); \
  return r;

QSet<QString> VlmExpressionNodeCondition::referencedColumns() const { VLM_CASE_COLLECT( referencedColumns ) }
QSet<QString> VlmExpressionNodeCondition::referencedVariables() const { VLM_CASE_COLLECT( referencedVariables ) }
QSet<QString> VlmExpressionNodeCondition::referencedFunctions() const { VLM_CASE_COLLECT( referencedFunctions ) }

QList<const VlmExpressionNode *> VlmExpressionNodeCondition::nodes() const
{
  QList<const VlmExpressionNode *> list { this };
  for ( const WhenThen *pair : mConditions )
  {
    if ( !pair )
      continue;
    if ( pair->whenExp() )
      list += pair->whenExp()->nodes();
    if ( pair->thenExp() )
      list += pair->thenExp()->nodes();
  }
  if ( mElseExp )
    list += mElseExp->nodes();
  return list;
}

bool VlmExpressionNodeCondition::needsGeometry() const
{
  for ( const WhenThen *pair : mConditions )
  {
    if ( !pair )
      continue;
    if ( ( pair->whenExp() && pair->whenExp()->needsGeometry() ) || ( pair->thenExp() && pair->thenExp()->needsGeometry() ) )
      return true;
  }
  return mElseExp && mElseExp->needsGeometry();
}

// Conditions and results must all be constant, even a result that would not be chosen, before the
// whole CASE is cached.
bool VlmExpressionNodeCondition::isStatic( VlmExpression *parent, const VlmExpressionContext *context ) const
{
  for ( const WhenThen *pair : mConditions )
  {
    if ( !pair )
      continue;
    if ( !childStatic( pair->whenExp(), parent, context ) || !childStatic( pair->thenExp(), parent, context ) )
      return false;
  }
  return childStatic( mElseExp, parent, context );
}

bool VlmExpressionNodeCondition::prepareNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  bool ok = true;
  for ( WhenThen *pair : mConditions )
  {
    if ( !pair )
      continue;
    // Each branch is prepared, as the one to be taken is known only when a feature is evaluated.
    // One that fails does not keep the others from being prepared.
    ok = childPrepare( pair->whenExp(), parent, context ) && ok;
    ok = childPrepare( pair->thenExp(), parent, context ) && ok;
  }
  return childPrepare( mElseExp, parent, context ) && ok;
}

QVariant VlmExpressionNodeCondition::evalNode( VlmExpression *parent, const VlmExpressionContext *context )
{
  for ( WhenThen *pair : mConditions )
  {
    if ( !pair )
      continue;
    const QVariant w = childEval( pair->whenExp(), parent, context );
    if ( hasError( parent ) )
      return QVariant();
    const Tvl t = toTvl( w, parent );
    if ( hasError( parent ) )
      return QVariant();
    // Only true selects a branch; an unknown condition is passed over like a false one. CASE WHEN
    // NULL THEN 1 WHEN 2 > 1 THEN 2 ELSE 3 END is 2. Results of other branches are not evaluated,
    // so an error in them does not show.
    if ( t == True )
      return childEval( pair->thenExp(), parent, context );
  }
  // Reached when no condition was true. Without an ELSE part childEval() gets a null node and
  // returns null.
  return childEval( mElseExp, parent, context );
}
