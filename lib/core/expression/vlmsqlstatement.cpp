/*
 * Holds a parsed SQL select as a tree of nodes, copies it, writes it back as text, walks it and
 * checks its table names. VlmSQLStatement gets the tree from the parser and owns the root; nodes
 * own their children, so copies are deep and deleting the root frees the tree. Writing goes down
 * through dump(), where binding levels decide which children need parentheses to keep the tree's
 * shape. Walking pairs accept() with the overloads of visit(); RecursiveVisitor supplies the
 * descent, and validation uses it to collect names before comparing them.
 */
#include "vlmsqlstatement.h"

#include <QLocale>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <limits>

// The parser (vlmsqlstatementparser.cpp): builds the tree of \a text into \a root, or returns
// false with the message in \a error.
bool vlmParseSqlStatement( const QString &text, VlmSQLStatement::Node *&root, QString &error );
// The reserved words of the grammar, in upper case.
const QSet<QString> &vlmSqlKeywords();

namespace
{
  // How tightly a node binds when it is written as text; a child that binds less tightly
  // than its place requires is written in parentheses.
  enum Level
  {
    LevelOr = 1,
    LevelAnd = 2,
    LevelNot = 3,
    LevelComparison = 4,
    LevelAdditive = 5,
    LevelMultiplicative = 6,
    LevelUnaryMinus = 7,
    LevelPower = 8,
    LevelPrimary = 9,
  };

  // Serves both sides of the test in dumpChild(): as a child's own level and, through
  // precedence(), as the base of the minimum that an operator asks of its operands.
  int binaryLevel( VlmSQLStatement::BinaryOperator op )
  {
    switch ( op )
    {
      case VlmSQLStatement::boOr:
        return LevelOr;
      case VlmSQLStatement::boAnd:
        return LevelAnd;
      case VlmSQLStatement::boEQ:
      case VlmSQLStatement::boNE:
      case VlmSQLStatement::boLE:
      case VlmSQLStatement::boGE:
      case VlmSQLStatement::boLT:
      case VlmSQLStatement::boGT:
      case VlmSQLStatement::boLike:
      case VlmSQLStatement::boNotLike:
      case VlmSQLStatement::boILike:
      case VlmSQLStatement::boNotILike:
      case VlmSQLStatement::boIs:
      case VlmSQLStatement::boIsNot:
        return LevelComparison;
      case VlmSQLStatement::boPlus:
      case VlmSQLStatement::boMinus:
      case VlmSQLStatement::boConcat:
        return LevelAdditive;
      case VlmSQLStatement::boMul:
      case VlmSQLStatement::boDiv:
      case VlmSQLStatement::boIntDiv:
      case VlmSQLStatement::boMod:
        return LevelMultiplicative;
      case VlmSQLStatement::boPow:
        return LevelPower;
    }
    // Reached only for a value outside the listed operators; at the tightest level such a node is
    // never put in parentheses.
    return LevelPrimary;
  }

  const char *binaryText( VlmSQLStatement::BinaryOperator op )
  {
    switch ( op )
    {
      case VlmSQLStatement::boOr: return "OR";
      case VlmSQLStatement::boAnd: return "AND";
      case VlmSQLStatement::boEQ: return "=";
      case VlmSQLStatement::boNE: return "<>";
      case VlmSQLStatement::boLE: return "<=";
      case VlmSQLStatement::boGE: return ">=";
      case VlmSQLStatement::boLT: return "<";
      case VlmSQLStatement::boGT: return ">";
      case VlmSQLStatement::boLike: return "LIKE";
      case VlmSQLStatement::boNotLike: return "NOT LIKE";
      case VlmSQLStatement::boILike: return "ILIKE";
      case VlmSQLStatement::boNotILike: return "NOT ILIKE";
      case VlmSQLStatement::boIs: return "IS";
      case VlmSQLStatement::boIsNot: return "IS NOT";
      case VlmSQLStatement::boPlus: return "+";
      case VlmSQLStatement::boMinus: return "-";
      case VlmSQLStatement::boMul: return "*";
      case VlmSQLStatement::boDiv: return "/";
      case VlmSQLStatement::boIntDiv: return "DIV";
      case VlmSQLStatement::boMod: return "%";
      case VlmSQLStatement::boPow: return "^";
      case VlmSQLStatement::boConcat: return "||";
    }
    return "?";
  }

  const char *joinText( VlmSQLStatement::JoinType type )
  {
    switch ( type )
    {
      case VlmSQLStatement::jtDefault: return "JOIN";
      case VlmSQLStatement::jtLeft: return "LEFT JOIN";
      case VlmSQLStatement::jtLeftOuter: return "LEFT OUTER JOIN";
      case VlmSQLStatement::jtRight: return "RIGHT JOIN";
      case VlmSQLStatement::jtRightOuter: return "RIGHT OUTER JOIN";
      case VlmSQLStatement::jtCross: return "CROSS JOIN";
      case VlmSQLStatement::jtInner: return "INNER JOIN";
      case VlmSQLStatement::jtFull: return "FULL JOIN";
    }
    return "JOIN";
  }

  // Tells whether a literal binds like a negation rather than like a primary; nodeLevel() uses it
  // to lower the literal's level.
  bool isNegativeNumber( const QVariant &v )
  {
    switch ( v.type() )
    {
      case QVariant::Int:
      case QVariant::LongLong:
        return v.toLongLong() < 0;
      case QVariant::UInt:
      case QVariant::ULongLong:
        return false;
      case QVariant::Double:
        // signbit() also counts -0.0 as negative, which a test for less than zero would miss.
        return std::signbit( v.toDouble() );
      default:
        return false;
    }
  }

  // The level at which a node's own text binds. Nodes outside the listed cases, such as functions
  // and casts, count as primaries, and so does null, so an absent child can be passed.
  int nodeLevel( const VlmSQLStatement::Node *node )
  {
    if ( !node )
      return LevelPrimary;
    switch ( node->nodeType() )
    {
      case VlmSQLStatement::ntBinaryOperator:
      {
        const auto *b = dynamic_cast<const VlmSQLStatement::NodeBinaryOperator *>( node );
        return b ? binaryLevel( b->op() ) : LevelPrimary;
      }
      case VlmSQLStatement::ntUnaryOperator:
      {
        const auto *u = dynamic_cast<const VlmSQLStatement::NodeUnaryOperator *>( node );
        return u && u->op() == VlmSQLStatement::uoNot ? LevelNot : LevelUnaryMinus;
      }
      case VlmSQLStatement::ntInOperator:
      case VlmSQLStatement::ntBetweenOperator:
        return LevelComparison;
      case VlmSQLStatement::ntLiteral:
      {
        const auto *l = dynamic_cast<const VlmSQLStatement::NodeLiteral *>( node );
        // In (-2) ^ 2 the literal has level 7, below the 9 that a power asks of its left side, so
        // the parentheses stay. Without them the text would read as -(2 ^ 2) by these levels.
        return l && isNegativeNumber( l->value() ) ? LevelUnaryMinus : LevelPrimary;
      }
      default:
        return LevelPrimary;
    }
  }

  // The child written as text, in parentheses when it binds less tightly than \a minLevel;
  // an absent child is written as nothing.
  QString dumpChild( const VlmSQLStatement::Node *child, int minLevel )
  {
    if ( !child )
      return QString();
    const QString text = child->dump();
    // The test is strict: a child at exactly the required level stays bare, and a caller that
    // wants parentheses there asks for one level more.
    return nodeLevel( child ) < minLevel ? QStringLiteral( "(%1)" ).arg( text ) : text;
  }

  // Copies a list of owned nodes for a new owner. Null entries stay null, so positions are kept.
  // The cast relies on each clone() creating an object of the node's own class.
  template <class T>
  QList<T *> cloneAll( const QList<T *> &list )
  {
    QList<T *> copies;
    copies.reserve( list.size() );
    for ( T *item : list )
      copies.append( item ? static_cast<T *>( item->clone() ) : nullptr );
    return copies;
  }

  // Null entries are dropped together with their separator: a, null, b gives "a, b".
  template <class T>
  QString dumpAll( const QList<T *> &list, const QString &separator = QStringLiteral( ", " ) )
  {
    QStringList parts;
    for ( T *item : list )
    {
      if ( item )
        parts << item->dump();
    }
    return parts.join( separator );
  }

  template <class T>
  void acceptAll( const QList<T *> &list, VlmSQLStatement::Visitor &v )
  {
    for ( T *item : list )
    {
      if ( item )
        item->accept( v );
    }
  }

  // Collects the table names and aliases of a select and the columns that name a table.
  class TableReferenceCollector : public VlmSQLStatement::RecursiveVisitor
  {
    public:
      using VlmSQLStatement::RecursiveVisitor::visit;

      // Registers a table under both its name and its alias, in lower case. After FROM roads AS r,
      // both roads.x and r.x pass the check. Joined tables arrive here too, because the base class
      // descends into joins.
      void visit( const VlmSQLStatement::NodeTableDef &n ) override
      {
        tables.insert( n.name().toLower() );
        if ( !n.alias().isEmpty() )
          tables.insert( n.alias().toLower() );
      }

      // Keeps the table name as written for the error message; the lookup lowers its case later.
      // Columns without a table name are skipped and so never reported.
      void visit( const VlmSQLStatement::NodeColumnRef &n ) override
      {
        if ( !n.tableName().isEmpty() )
          columns.append( qMakePair( n.tableName(), n.star() ? QStringLiteral( "*" ) : n.name() ) );
      }

      QSet<QString> tables;
      // A list rather than a set, so a wrong column used twice gives two messages, in visiting
      // order.
      QList<QPair<QString, QString>> columns;
  };
} // namespace

//
// NodeList
//

VlmSQLStatement::NodeList::NodeList( const NodeList &other )
  : mList( cloneAll( other.mList ) )
{
}

VlmSQLStatement::NodeList &VlmSQLStatement::NodeList::operator=( const NodeList &other )
{
  if ( this != &other )
  {
    // The copies are complete before the old nodes go, so the list keeps its items if copying
    // throws.
    QList<Node *> copies = cloneAll( other.mList );
    qDeleteAll( mList );
    mList = copies;
  }
  return *this;
}

VlmSQLStatement::NodeList::~NodeList()
{
  qDeleteAll( mList );
}

// Hands the visitor straight to the items; visit() is not called for the list itself.
void VlmSQLStatement::NodeList::accept( Visitor &v ) const
{
  acceptAll( mList, v );
}

VlmSQLStatement::NodeList *VlmSQLStatement::NodeList::clone() const
{
  return new NodeList( *this );
}

QString VlmSQLStatement::NodeList::dump() const
{
  return dumpAll( mList );
}

//
// Expression nodes
//

VlmSQLStatement::NodeUnaryOperator::NodeUnaryOperator( const NodeUnaryOperator &other )
  : Node( other ), mOp( other.mOp ), mOperand( other.mOperand ? other.mOperand->clone() : nullptr )
{
}

VlmSQLStatement::NodeUnaryOperator::~NodeUnaryOperator()
{
  delete mOperand;
}

QString VlmSQLStatement::NodeUnaryOperator::dump() const
{
  // NOT a = b stays bare because a comparison, level 4, binds tighter than NOT, level 3, while an
  // AND, level 2, is enclosed: NOT (a AND b).
  if ( mOp == uoNot )
    return QStringLiteral( "NOT " ) + dumpChild( mOperand, LevelNot );
  // A power stays bare under the minus, but a product, level 6, is below the required 7 and is
  // written as -(a * b).
  const QString operand = dumpChild( mOperand, LevelUnaryMinus );
  // "--" would start a comment
  return ( operand.startsWith( '-' ) ? QStringLiteral( "- " ) : QStringLiteral( "-" ) ) + operand;
}

// Double dispatch: the virtual call finds the node's class, and the type of *this then selects the
// visit() overload. Each node class therefore needs its own accept(), even though the bodies look
// alike.
void VlmSQLStatement::NodeUnaryOperator::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeUnaryOperator::clone() const
{
  return new NodeUnaryOperator( *this );
}

VlmSQLStatement::NodeBinaryOperator::NodeBinaryOperator( const NodeBinaryOperator &other )
  : Node( other )
  , mOp( other.mOp )
  , mOpLeft( other.mOpLeft ? other.mOpLeft->clone() : nullptr )
  , mOpRight( other.mOpRight ? other.mOpRight->clone() : nullptr )
{
}

// Both operands are owned, and delete accepts null, so an absent one needs no test. The copy
// constructor clones them because two nodes sharing an operand would delete it twice.
VlmSQLStatement::NodeBinaryOperator::~NodeBinaryOperator()
{
  delete mOpLeft;
  delete mOpRight;
}

int VlmSQLStatement::NodeBinaryOperator::precedence() const
{
  return binaryLevel( mOp );
}

bool VlmSQLStatement::NodeBinaryOperator::leftAssociative() const
{
  return mOp != boPow;
}

QString VlmSQLStatement::NodeBinaryOperator::dump() const
{
  const int level = precedence();
  // A left-associative chain keeps its left child bare; the right child of the same level
  // needs parentheses, and the reverse for the right-associative power.
  QString left;
  QString right;
  if ( leftAssociative() )
  {
    left = dumpChild( mOpLeft, level );
    // One level more on the right keeps the grouping: 1 - (2 - 3) is 2, but without the
    // parentheses it would read as 1 - 2 - 3, which is -4. A chain nested on the left meets the
    // level exactly and stays bare.
    right = dumpChild( mOpRight, level + 1 );
  }
  else
  {
    // A power on the left, level 8, is below 9, so (2 ^ 3) ^ 2 keeps its parentheses.
    left = dumpChild( mOpLeft, LevelPrimary );
    // The right side admits a further power and a negation, so 2 ^ 3 ^ 2 and 2 ^ -1 stay bare,
    // while a product is enclosed.
    right = dumpChild( mOpRight, LevelUnaryMinus );
  }
  // One arg() call with all the texts fills the markers in a single pass. Chained calls could also
  // fill a marker that is part of an operand, such as %1 in a LIKE pattern.
  return QStringLiteral( "%1 %2 %3" ).arg( left, QString::fromLatin1( binaryText( mOp ) ), right );
}

void VlmSQLStatement::NodeBinaryOperator::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeBinaryOperator::clone() const
{
  return new NodeBinaryOperator( *this );
}

VlmSQLStatement::NodeInOperator::NodeInOperator( const NodeInOperator &other )
  : Node( other )
  , mNode( other.mNode ? other.mNode->clone() : nullptr )
  , mList( other.mList ? other.mList->clone() : nullptr )
  , mNotIn( other.mNotIn )
{
}

VlmSQLStatement::NodeInOperator::~NodeInOperator()
{
  delete mNode;
  delete mList;
}

// The negation is a flag of this node, not a NOT node around it. List items need no level of their
// own because commas and the enclosing parentheses delimit them.
QString VlmSQLStatement::NodeInOperator::dump() const
{
  return QStringLiteral( "%1 %2 (%3)" ).arg( dumpChild( mNode, LevelComparison ),
         mNotIn ? QStringLiteral( "NOT IN" ) : QStringLiteral( "IN" ),
         mList ? mList->dump() : QString() );
}

void VlmSQLStatement::NodeInOperator::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeInOperator::clone() const
{
  return new NodeInOperator( *this );
}

VlmSQLStatement::NodeBetweenOperator::NodeBetweenOperator( const NodeBetweenOperator &other )
  : Node( other )
  , mNode( other.mNode ? other.mNode->clone() : nullptr )
  , mMinVal( other.mMinVal ? other.mMinVal->clone() : nullptr )
  , mMaxVal( other.mMaxVal ? other.mMaxVal->clone() : nullptr )
  , mNotBetween( other.mNotBetween )
{
}

VlmSQLStatement::NodeBetweenOperator::~NodeBetweenOperator()
{
  delete mNode;
  delete mMinVal;
  delete mMaxVal;
}

// The bounds must reach LevelAdditive so that the AND between them cannot be confused with one
// inside a bound: 1 + 2 stays bare, while a comparison or a logical AND is enclosed.
QString VlmSQLStatement::NodeBetweenOperator::dump() const
{
  return QStringLiteral( "%1 %2 %3 AND %4" ).arg( dumpChild( mNode, LevelComparison ),
         mNotBetween ? QStringLiteral( "NOT BETWEEN" ) : QStringLiteral( "BETWEEN" ),
         dumpChild( mMinVal, LevelAdditive ), dumpChild( mMaxVal, LevelAdditive ) );
}

void VlmSQLStatement::NodeBetweenOperator::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeBetweenOperator::clone() const
{
  return new NodeBetweenOperator( *this );
}

VlmSQLStatement::NodeFunction::NodeFunction( const NodeFunction &other )
  : Node( other ), mName( other.mName ), mArgs( other.mArgs ? other.mArgs->clone() : nullptr )
{
}

VlmSQLStatement::NodeFunction::~NodeFunction()
{
  delete mArgs;
}

QString VlmSQLStatement::NodeFunction::dump() const
{
  // The function name is quoted by the same rule as column and table names. Absent arguments still
  // give the empty parentheses.
  return QStringLiteral( "%1(%2)" ).arg( quotedIdentifierIfNeeded( mName ), mArgs ? mArgs->dump() : QString() );
}

void VlmSQLStatement::NodeFunction::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeFunction::clone() const
{
  return new NodeFunction( *this );
}

QString VlmSQLStatement::NodeLiteral::dump() const
{
  // Tested before the type, because a typed null, such as a null Int, would otherwise be written
  // as 0.
  if ( mValue.isNull() )
    return QStringLiteral( "NULL" );
  switch ( mValue.type() )
  {
    case QVariant::Bool:
      return mValue.toBool() ? QStringLiteral( "TRUE" ) : QStringLiteral( "FALSE" );
    case QVariant::Int:
    case QVariant::LongLong:
      return QString::number( mValue.toLongLong() );
    // Kept apart from the signed types: a value above the signed 64-bit maximum would turn
    // negative through toLongLong().
    case QVariant::UInt:
    case QVariant::ULongLong:
      return QString::number( mValue.toULongLong() );
    case QVariant::Double:
    {
      const double d = mValue.toDouble();
      // Infinity and NaN have no numeric form here, so they are written as quoted strings.
      if ( !std::isfinite( d ) )
        return quotedString( QString::number( d ) );
      // Gives the fewest digits that still identify the double, so 0.1 stays 0.1. The value 5.0
      // comes out as 5 and gets its ".0" back below, while 1e+20 is left alone because of its
      // exponent.
      QString text = QString::number( d, 'g', QLocale::FloatingPointShortest );
      // keep a real a real when the text is read back
      if ( !text.contains( '.' ) && !text.contains( 'e' ) )
        text += QLatin1String( ".0" );
      return text;
    }
    default:
      return quotedString( mValue.toString() );
  }
}

void VlmSQLStatement::NodeLiteral::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeLiteral::clone() const
{
  return new NodeLiteral( *this );
}

QString VlmSQLStatement::NodeColumnRef::dump() const
{
  QString text;
  if ( mDistinct )
    text = QStringLiteral( "DISTINCT " );
  if ( !mTableName.isEmpty() )
    text += quotedIdentifierIfNeeded( mTableName ) + '.';
  // The star must bypass the quoting, since it is not a plain identifier and would come out as a
  // quoted name.
  text += mStar ? QStringLiteral( "*" ) : quotedIdentifierIfNeeded( mName );
  return text;
}

void VlmSQLStatement::NodeColumnRef::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeColumnRef::clone() const
{
  return cloneThis();
}

// Returns the concrete type, so that an owner such as NodeColumnSorted can copy its column without
// a cast. clone() forwards here, which keeps the two in step.
VlmSQLStatement::NodeColumnRef *VlmSQLStatement::NodeColumnRef::cloneThis() const
{
  return new NodeColumnRef( *this );
}

VlmSQLStatement::NodeSelectedColumn::NodeSelectedColumn( const NodeSelectedColumn &other )
  : Node( other ), mColumnNode( other.mColumnNode ? other.mColumnNode->clone() : nullptr ), mAlias( other.mAlias )
{
}

VlmSQLStatement::NodeSelectedColumn::~NodeSelectedColumn()
{
  delete mColumnNode;
}

QString VlmSQLStatement::NodeSelectedColumn::dump() const
{
  // LevelOr is the lowest level, so this adds no parentheses; dumpChild() is used for its handling
  // of an absent child.
  QString text = dumpChild( mColumnNode, LevelOr );
  if ( !mAlias.isEmpty() )
    text += QStringLiteral( " AS " ) + quotedIdentifierIfNeeded( mAlias );
  return text;
}

void VlmSQLStatement::NodeSelectedColumn::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeSelectedColumn::clone() const
{
  return cloneThis();
}

VlmSQLStatement::NodeSelectedColumn *VlmSQLStatement::NodeSelectedColumn::cloneThis() const
{
  return new NodeSelectedColumn( *this );
}

VlmSQLStatement::NodeCast::NodeCast( const NodeCast &other )
  : Node( other ), mNode( other.mNode ? other.mNode->clone() : nullptr ), mType( other.mType )
{
}

VlmSQLStatement::NodeCast::~NodeCast()
{
  delete mNode;
}

QString VlmSQLStatement::NodeCast::dump() const
{
  // The type is inserted as stored, without quoting.
  return QStringLiteral( "CAST(%1 AS %2)" ).arg( dumpChild( mNode, LevelOr ), mType );
}

void VlmSQLStatement::NodeCast::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeCast::clone() const
{
  return new NodeCast( *this );
}

//
// Select structure nodes
//

QString VlmSQLStatement::NodeTableDef::dump() const
{
  QString text = quotedIdentifierIfNeeded( mName );
  if ( !mAlias.isEmpty() )
    text += QStringLiteral( " AS " ) + quotedIdentifierIfNeeded( mAlias );
  return text;
}

void VlmSQLStatement::NodeTableDef::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeTableDef::clone() const
{
  return cloneThis();
}

VlmSQLStatement::NodeTableDef *VlmSQLStatement::NodeTableDef::cloneThis() const
{
  return new NodeTableDef( *this );
}

VlmSQLStatement::NodeJoin::NodeJoin( const NodeJoin &other )
  : Node( other )
  , mTableDef( other.mTableDef ? other.mTableDef->cloneThis() : nullptr )
  , mOnExpr( other.mOnExpr ? other.mOnExpr->clone() : nullptr )
  , mUsingColumns( other.mUsingColumns )
  , mType( other.mType )
{
}

VlmSQLStatement::NodeJoin::~NodeJoin()
{
  delete mTableDef;
  delete mOnExpr;
}

QString VlmSQLStatement::NodeJoin::dump() const
{
  QString text = QString::fromLatin1( joinText( mType ) );
  if ( mTableDef )
    text += ' ' + mTableDef->dump();
  // ON and USING are written independently: a join that holds both gets both, ON first.
  if ( mOnExpr )
    text += QStringLiteral( " ON " ) + dumpChild( mOnExpr, LevelOr );
  if ( !mUsingColumns.isEmpty() )
  {
    QStringList columns;
    for ( const QString &column : mUsingColumns )
      columns << quotedIdentifierIfNeeded( column );
    text += QStringLiteral( " USING (%1)" ).arg( columns.join( QLatin1String( ", " ) ) );
  }
  return text;
}

void VlmSQLStatement::NodeJoin::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeJoin::clone() const
{
  return cloneThis();
}

VlmSQLStatement::NodeJoin *VlmSQLStatement::NodeJoin::cloneThis() const
{
  return new NodeJoin( *this );
}

VlmSQLStatement::NodeColumnSorted::NodeColumnSorted( const NodeColumnSorted &other )
  : Node( other ), mColumn( other.mColumn ? other.mColumn->cloneThis() : nullptr ), mAsc( other.mAsc )
{
}

VlmSQLStatement::NodeColumnSorted::~NodeColumnSorted()
{
  delete mColumn;
}

QString VlmSQLStatement::NodeColumnSorted::dump() const
{
  QString text = mColumn ? mColumn->dump() : QString();
  // Ascending is the SQL default and is left unwritten.
  if ( !mAsc )
    text += QStringLiteral( " DESC" );
  return text;
}

void VlmSQLStatement::NodeColumnSorted::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeColumnSorted::clone() const
{
  return cloneThis();
}

VlmSQLStatement::NodeColumnSorted *VlmSQLStatement::NodeColumnSorted::cloneThis() const
{
  return new NodeColumnSorted( *this );
}

VlmSQLStatement::NodeSelect::NodeSelect( const NodeSelect &other )
  : Node( other )
  , mTableList( cloneAll( other.mTableList ) )
  , mColumns( cloneAll( other.mColumns ) )
  , mDistinct( other.mDistinct )
  , mJoins( cloneAll( other.mJoins ) )
  , mWhere( other.mWhere ? other.mWhere->clone() : nullptr )
  , mOrderBy( cloneAll( other.mOrderBy ) )
{
}

VlmSQLStatement::NodeSelect::~NodeSelect()
{
  qDeleteAll( mTableList );
  qDeleteAll( mColumns );
  qDeleteAll( mJoins );
  delete mWhere;
  qDeleteAll( mOrderBy );
}

// Takes ownership of the new joins and deletes only the old ones that are not among them, so a
// caller can reorder or filter the current joins and pass them back. Going from A, B to B, C
// deletes just A.
void VlmSQLStatement::NodeSelect::setJoins( const QList<NodeJoin *> &joins )
{
  const QList<NodeJoin *> old = mJoins;
  mJoins = joins;
  for ( NodeJoin *join : old )
  {
    if ( !joins.contains( join ) )
      delete join;
  }
}

// Takes ownership of the new condition; null removes it. A node taken from inside the current
// condition must be cloned first, because deleting that condition frees it.
void VlmSQLStatement::NodeSelect::setWhere( Node *where )
{
  // Without this test, setting the same condition again would delete it and keep a dangling
  // pointer.
  if ( where == mWhere )
    return;
  delete mWhere;
  mWhere = where;
}

// Follows the ownership rule of setJoins(): entries present in both lists survive, the others are
// deleted.
void VlmSQLStatement::NodeSelect::setOrderBy( const QList<NodeColumnSorted *> &orderBy )
{
  const QList<NodeColumnSorted *> old = mOrderBy;
  mOrderBy = orderBy;
  for ( NodeColumnSorted *column : old )
  {
    if ( !orderBy.contains( column ) )
      delete column;
  }
}

QString VlmSQLStatement::NodeSelect::dump() const
{
  QString text = QStringLiteral( "SELECT " );
  if ( mDistinct )
    text += QStringLiteral( "DISTINCT " );
  text += dumpAll( mColumns );
  text += QStringLiteral( " FROM " ) + dumpAll( mTableList );
  // Built before the test, so that a list holding only null entries adds no stray space; ORDER BY
  // below avoids a bare keyword the same way.
  const QString joins = dumpAll( mJoins, QStringLiteral( " " ) );
  if ( !joins.isEmpty() )
    text += ' ' + joins;
  if ( mWhere )
    text += QStringLiteral( " WHERE " ) + dumpChild( mWhere, LevelOr );
  const QString orderBy = dumpAll( mOrderBy );
  if ( !orderBy.isEmpty() )
    text += QStringLiteral( " ORDER BY " ) + orderBy;
  return text;
}

void VlmSQLStatement::NodeSelect::accept( Visitor &v ) const
{
  v.visit( *this );
}

VlmSQLStatement::Node *VlmSQLStatement::NodeSelect::clone() const
{
  return new NodeSelect( *this );
}

//
// RecursiveVisitor
//

void VlmSQLStatement::RecursiveVisitor::visit( const NodeUnaryOperator &n )
{
  // The descent into children happens in these base methods. A subclass that overrides one of them
  // and still wants the children visited must call the base version.
  if ( n.operand() )
    n.operand()->accept( *this );
}

void VlmSQLStatement::RecursiveVisitor::visit( const NodeBinaryOperator &n )
{
  if ( n.opLeft() )
    n.opLeft()->accept( *this );
  if ( n.opRight() )
    n.opRight()->accept( *this );
}

void VlmSQLStatement::RecursiveVisitor::visit( const NodeInOperator &n )
{
  if ( n.node() )
    n.node()->accept( *this );
  if ( n.list() )
    n.list()->accept( *this );
}

void VlmSQLStatement::RecursiveVisitor::visit( const NodeBetweenOperator &n )
{
  if ( n.node() )
    n.node()->accept( *this );
  if ( n.minVal() )
    n.minVal()->accept( *this );
  if ( n.maxVal() )
    n.maxVal()->accept( *this );
}

void VlmSQLStatement::RecursiveVisitor::visit( const NodeFunction &n )
{
  if ( n.args() )
    n.args()->accept( *this );
}

void VlmSQLStatement::RecursiveVisitor::visit( const NodeSelectedColumn &n )
{
  if ( n.column() )
    n.column()->accept( *this );
}

void VlmSQLStatement::RecursiveVisitor::visit( const NodeSelect &n )
{
  // Columns are visited before the tables they name, so a visitor cannot judge a table name when
  // it meets the column. This is why validation gathers everything first.
  acceptAll( n.columns(), *this );
  acceptAll( n.tables(), *this );
  acceptAll( n.joins(), *this );
  if ( n.where() )
    n.where()->accept( *this );
  acceptAll( n.orderBy(), *this );
}

void VlmSQLStatement::RecursiveVisitor::visit( const NodeJoin &n )
{
  // This step brings joined tables to the visitor; without it their columns would be reported as
  // having no table. USING columns are plain strings and are not visited.
  if ( n.tableDef() )
    n.tableDef()->accept( *this );
  if ( n.onExpr() )
    n.onExpr()->accept( *this );
}

void VlmSQLStatement::RecursiveVisitor::visit( const NodeColumnSorted &n )
{
  if ( n.column() )
    n.column()->accept( *this );
}

void VlmSQLStatement::RecursiveVisitor::visit( const NodeCast &n )
{
  if ( n.node() )
    n.node()->accept( *this );
}

//
// VlmSQLStatement
//

VlmSQLStatement::VlmSQLStatement( const QString &statement )
  : mStatement( statement )
{
  QString error;
  // On success the statement owns the tree that the parser put into mRootNode.
  if ( !vlmParseSqlStatement( statement, mRootNode, error ) )
  {
    // A null root is what the other methods test for after a failure, and the message set next is
    // never empty.
    mRootNode = nullptr;
    mParserErrorString = error.isEmpty() ? QStringLiteral( "Syntax error" ) : error;
  }
}

VlmSQLStatement::VlmSQLStatement( const VlmSQLStatement &other )
  : mStatement( other.mStatement )
  , mRootNode( other.mRootNode ? other.mRootNode->clone() : nullptr )
  , mParserErrorString( other.mParserErrorString )
{
}

VlmSQLStatement &VlmSQLStatement::operator=( const VlmSQLStatement &other )
{
  if ( this != &other )
  {
    // Cloned before anything is released, so a copy that throws leaves this statement unchanged.
    // The text is not parsed again.
    Node *root = other.mRootNode ? other.mRootNode->clone() : nullptr;
    delete mRootNode;
    mRootNode = root;
    mStatement = other.mStatement;
    mParserErrorString = other.mParserErrorString;
  }
  return *this;
}

VlmSQLStatement::~VlmSQLStatement()
{
  delete mRootNode;
}

// Works on the tree alone: it finds a table name absent from FROM and JOIN but cannot tell whether
// a table or column exists. For SELECT a.x FROM b it reports table a with column x.
bool VlmSQLStatement::doBasicValidationChecks( QString &errorMsgOut ) const
{
  errorMsgOut.clear();
  if ( !mRootNode )
  {
    // The fallback text covers a statement that has neither a tree nor a parser message.
    errorMsgOut = mParserErrorString.isEmpty() ? QStringLiteral( "No root node" ) : mParserErrorString;
    return false;
  }
  TableReferenceCollector collector;
  mRootNode->accept( collector );
  QStringList errors;
  for ( const QPair<QString, QString> &column : std::as_const( collector.columns ) )
  {
    // Both sides are in lower case, so ROADS.x matches a table written as roads.
    if ( !collector.tables.contains( column.first.toLower() ) )
      errors << QStringLiteral( "Table %1 is referenced by column %2, but not selected in FROM / JOIN." )
             .arg( column.first, column.second );
  }
  errorMsgOut = errors.join( '\n' );
  return errors.isEmpty();
}

void VlmSQLStatement::acceptVisitor( Visitor &v ) const
{
  if ( mRootNode )
    mRootNode->accept( v );
}

QString VlmSQLStatement::dump() const
{
  return mRootNode ? mRootNode->dump() : QString();
}

QString VlmSQLStatement::statement() const
{
  // Tests for null rather than empty, so an empty but non-null text is returned as given instead
  // of being rebuilt from the tree.
  return mStatement.isNull() ? dump() : mStatement;
}

QString VlmSQLStatement::quotedIdentifier( QString name )
{
  // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
  // too: a"b becomes "a""b".
  name.replace( '"', QLatin1String( "\"\"" ) );
  return QStringLiteral( "\"%1\"" ).arg( name );
}

QString VlmSQLStatement::quotedIdentifierIfNeeded( const QString &name )
{
  static const QRegularExpression plain( QStringLiteral( "^[A-Za-z_][A-Za-z0-9_]*$" ) );
  // Keywords are compared in upper case, so a reserved word is quoted however it is written. A
  // name with a space or a leading digit, or an empty one, fails the pattern and is quoted as
  // well.
  if ( !plain.match( name ).hasMatch() || vlmSqlKeywords().contains( name.toUpper() ) )
    return quotedIdentifier( name );
  return name;
}

QString VlmSQLStatement::stripQuotedIdentifier( QString text )
{
  // The length test protects a lone quote character, which both starts and ends with a quote. Text
  // without the outer pair is returned unchanged.
  if ( text.length() >= 2 && text.startsWith( '"' ) && text.endsWith( '"' ) )
  {
    text = text.mid( 1, text.length() - 2 );
    // Undoes the doubling of quotedIdentifier() once the outer pair is gone: "a""b" gives a"b.
    text.replace( QLatin1String( "\"\"" ), QLatin1String( "\"" ) );
  }
  return text;
}

QString VlmSQLStatement::quotedString( QString text )
{
  // Doubling keeps an inner quote from ending the string: it's becomes 'it''s'.
  text.replace( '\'', QLatin1String( "''" ) );
  return QStringLiteral( "'%1'" ).arg( text );
}
