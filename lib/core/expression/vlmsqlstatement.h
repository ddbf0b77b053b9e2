#ifndef VLMSQLSTATEMENT_H
#define VLMSQLSTATEMENT_H

#include "velm_core.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

/**
 * A SQL SELECT statement parsed into a tree of nodes.
 *
 * The statement is parsed once, when it is constructed. It owns its root node; every node owns
 * its children. The tree can be turned back into text (dump()), checked
 * (doBasicValidationChecks()) and walked with a Visitor.
 *
 * The grammar understood:
 *
 *     SELECT [ALL | DISTINCT] column [[AS] alias], ...
 *       FROM table [[AS] alias], ...
 *       [[LEFT [OUTER] | RIGHT [OUTER] | INNER | FULL | CROSS] JOIN table [[AS] alias]
 *          (ON expression | USING (column, ...))] ...
 *       [WHERE expression]
 *       [ORDER BY column [ASC | DESC], ...] [;]
 *
 * Expressions: literals (integers, reals, 'strings' with '' escapes, NULL, TRUE, FALSE),
 * columns (name, "quoted name", table.name, *, table.*), function calls (f(a, b), count(*),
 * count(DISTINCT col)), CAST(expression AS type), unary NOT and minus, OR, AND, =, <>, !=, <,
 * <=, >, >=, [NOT] LIKE, [NOT] ILIKE, IS [NOT], [NOT] BETWEEN ... AND ..., [NOT] IN (...),
 * +, -, ||, *, /, DIV, %, ^ and parentheses. Comments: from -- to the end of the line, and
 * C-style block comments.
 */
class VELM_CORE_EXPORT VlmSQLStatement
{
  public:
    //! Kinds of nodes.
    enum NodeType
    {
      ntUnaryOperator,
      ntBinaryOperator,
      ntInOperator,
      ntBetweenOperator,
      ntFunction,
      ntLiteral,
      ntColumnRef,
      ntSelectedColumn,
      ntSelect,
      ntTableDef,
      ntJoin,
      ntColumnSorted,
      ntCast
    };

    //! Unary operators.
    enum UnaryOperator
    {
      uoNot,
      uoMinus,
    };

    //! Binary operators.
    enum BinaryOperator
    {
      boOr,
      boAnd,
      boEQ,
      boNE,
      boLE,
      boGE,
      boLT,
      boGT,
      boLike,
      boNotLike,
      boILike,
      boNotILike,
      boIs,
      boIsNot,
      boPlus,
      boMinus,
      boMul,
      boDiv,
      boIntDiv,
      boMod,
      boPow,
      boConcat,
    };

    //! Kinds of joins.
    enum JoinType
    {
      jtDefault,
      jtLeft,
      jtLeftOuter,
      jtRight,
      jtRightOuter,
      jtCross,
      jtInner,
      jtFull
    };

    //! The deepest nesting of expressions that the parser accepts.
    static const int MAX_NESTING_DEPTH = 200;

    class Visitor;
    class NodeUnaryOperator;
    class NodeBinaryOperator;
    class NodeInOperator;
    class NodeBetweenOperator;
    class NodeFunction;
    class NodeLiteral;
    class NodeColumnRef;
    class NodeSelectedColumn;
    class NodeSelect;
    class NodeTableDef;
    class NodeJoin;
    class NodeColumnSorted;
    class NodeCast;

    //! Abstract base of every node of the tree.
    class VELM_CORE_EXPORT Node
    {
      public:
        Node() = default;
        Node( const Node & ) = default;
        Node &operator=( const Node & ) = delete;
        virtual ~Node() = default;

        //! The kind of the node.
        virtual VlmSQLStatement::NodeType nodeType() const = 0;
        //! The node written as statement text.
        virtual QString dump() const = 0;
        //! A deep copy of the node; the caller owns it.
        virtual VlmSQLStatement::Node *clone() const = 0;
        //! Calls the visit of \a v for the node's own kind.
        virtual void accept( VlmSQLStatement::Visitor &v ) const = 0;
    };

    //! An ordered list of nodes, which it owns. Entries may be null.
    class VELM_CORE_EXPORT NodeList
    {
      public:
        NodeList() = default;
        //! A deep copy of \a other.
        NodeList( const NodeList &other );
        NodeList &operator=( const NodeList &other );
        virtual ~NodeList();

        //! Appends \a node; the list takes ownership of it.
        void append( VlmSQLStatement::Node *node ) { mList.append( node ); }
        //! The entries, still owned by the list.
        QList<VlmSQLStatement::Node *> list() const { return mList; }
        //! The number of entries.
        int count() const { return mList.count(); }
        //! Passes the visitor to every entry.
        void accept( VlmSQLStatement::Visitor &v ) const;
        //! A deep copy of the list; the caller owns it.
        VlmSQLStatement::NodeList *clone() const;
        //! The entries written as text, separated by commas.
        virtual QString dump() const;

      protected:
        QList<VlmSQLStatement::Node *> mList;
    };

    //! A unary operator (NOT, minus) and its operand.
    class VELM_CORE_EXPORT NodeUnaryOperator : public VlmSQLStatement::Node
    {
      public:
        NodeUnaryOperator( VlmSQLStatement::UnaryOperator op, VlmSQLStatement::Node *operand )
          : mOp( op ), mOperand( operand ) {}
        NodeUnaryOperator( const NodeUnaryOperator &other );
        ~NodeUnaryOperator() override;

        VlmSQLStatement::UnaryOperator op() const { return mOp; }
        VlmSQLStatement::Node *operand() const { return mOperand; }

        VlmSQLStatement::NodeType nodeType() const override { return ntUnaryOperator; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;

      protected:
        VlmSQLStatement::UnaryOperator mOp;
        VlmSQLStatement::Node *mOperand = nullptr;
    };

    //! A binary operator and its two operands.
    class VELM_CORE_EXPORT NodeBinaryOperator : public VlmSQLStatement::Node
    {
      public:
        NodeBinaryOperator( VlmSQLStatement::BinaryOperator op, VlmSQLStatement::Node *opLeft, VlmSQLStatement::Node *opRight )
          : mOp( op ), mOpLeft( opLeft ), mOpRight( opRight ) {}
        NodeBinaryOperator( const NodeBinaryOperator &other );
        ~NodeBinaryOperator() override;

        VlmSQLStatement::BinaryOperator op() const { return mOp; }
        VlmSQLStatement::Node *opLeft() const { return mOpLeft; }
        VlmSQLStatement::Node *opRight() const { return mOpRight; }

        VlmSQLStatement::NodeType nodeType() const override { return ntBinaryOperator; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;

        //! How tightly the operator binds: 1 (OR) to 8 (^).
        int precedence() const;
        //! Whether a chain of the operator groups from the left (all but ^).
        bool leftAssociative() const;

      protected:
        VlmSQLStatement::BinaryOperator mOp;
        VlmSQLStatement::Node *mOpLeft = nullptr;
        VlmSQLStatement::Node *mOpRight = nullptr;
    };

    //! [NOT] IN operator: a node and a list of values.
    class VELM_CORE_EXPORT NodeInOperator : public VlmSQLStatement::Node
    {
      public:
        NodeInOperator( VlmSQLStatement::Node *node, VlmSQLStatement::NodeList *list, bool notin = false )
          : mNode( node ), mList( list ), mNotIn( notin ) {}
        NodeInOperator( const NodeInOperator &other );
        ~NodeInOperator() override;

        VlmSQLStatement::Node *node() const { return mNode; }
        VlmSQLStatement::NodeList *list() const { return mList; }
        bool isNotIn() const { return mNotIn; }

        VlmSQLStatement::NodeType nodeType() const override { return ntInOperator; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;

      protected:
        VlmSQLStatement::Node *mNode = nullptr;
        VlmSQLStatement::NodeList *mList = nullptr;
        bool mNotIn = false;
    };

    //! [NOT] BETWEEN operator: a node and its two bounds.
    class VELM_CORE_EXPORT NodeBetweenOperator : public VlmSQLStatement::Node
    {
      public:
        NodeBetweenOperator( VlmSQLStatement::Node *node, VlmSQLStatement::Node *minVal, VlmSQLStatement::Node *maxVal, bool notBetween = false )
          : mNode( node ), mMinVal( minVal ), mMaxVal( maxVal ), mNotBetween( notBetween ) {}
        NodeBetweenOperator( const NodeBetweenOperator &other );
        ~NodeBetweenOperator() override;

        VlmSQLStatement::Node *node() const { return mNode; }
        VlmSQLStatement::Node *minVal() const { return mMinVal; }
        VlmSQLStatement::Node *maxVal() const { return mMaxVal; }
        bool isNotBetween() const { return mNotBetween; }

        VlmSQLStatement::NodeType nodeType() const override { return ntBetweenOperator; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;

      protected:
        VlmSQLStatement::Node *mNode = nullptr;
        VlmSQLStatement::Node *mMinVal = nullptr;
        VlmSQLStatement::Node *mMaxVal = nullptr;
        bool mNotBetween = false;
    };

    //! A function call: its name and argument list.
    class VELM_CORE_EXPORT NodeFunction : public VlmSQLStatement::Node
    {
      public:
        NodeFunction( const QString &name, VlmSQLStatement::NodeList *args ) : mName( name ), mArgs( args ) {}
        NodeFunction( const NodeFunction &other );
        ~NodeFunction() override;

        QString name() const { return mName; }
        VlmSQLStatement::NodeList *args() const { return mArgs; }

        VlmSQLStatement::NodeType nodeType() const override { return ntFunction; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;

      protected:
        QString mName;
        VlmSQLStatement::NodeList *mArgs = nullptr;
    };

    //! A literal value (an invalid variant is NULL).
    class VELM_CORE_EXPORT NodeLiteral : public VlmSQLStatement::Node
    {
      public:
        NodeLiteral( const QVariant &value ) : mValue( value ) {}
        NodeLiteral( const NodeLiteral &other ) = default;

        QVariant value() const { return mValue; }

        VlmSQLStatement::NodeType nodeType() const override { return ntLiteral; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;

      protected:
        QVariant mValue;
    };

    //! A column reference, optionally prefixed by its table; `*` when star() is true.
    class VELM_CORE_EXPORT NodeColumnRef : public VlmSQLStatement::Node
    {
      public:
        NodeColumnRef( const QString &name, bool star ) : mName( name ), mStar( star ) {}
        NodeColumnRef( const QString &tableName, const QString &name, bool star )
          : mTableName( tableName ), mName( name ), mStar( star ) {}
        NodeColumnRef( const NodeColumnRef &other ) = default;

        //! Sets whether the column is prefixed by DISTINCT (as in count(DISTINCT col)).
        void setDistinct( bool distinct = true ) { mDistinct = distinct; }

        QString tableName() const { return mTableName; }
        QString name() const { return mName; }
        bool star() const { return mStar; }
        bool distinct() const { return mDistinct; }

        VlmSQLStatement::NodeType nodeType() const override { return ntColumnRef; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;
        //! A copy of the column reference; the caller owns it.
        VlmSQLStatement::NodeColumnRef *cloneThis() const;

      protected:
        QString mTableName;
        QString mName;
        bool mDistinct = false;
        bool mStar = false;
    };

    //! A selected column: an expression and its optional alias.
    class VELM_CORE_EXPORT NodeSelectedColumn : public VlmSQLStatement::Node
    {
      public:
        NodeSelectedColumn( VlmSQLStatement::Node *node ) : mColumnNode( node ) {}
        NodeSelectedColumn( const NodeSelectedColumn &other );
        ~NodeSelectedColumn() override;

        void setAlias( const QString &alias ) { mAlias = alias; }
        VlmSQLStatement::Node *column() const { return mColumnNode; }
        QString alias() const { return mAlias; }

        VlmSQLStatement::NodeType nodeType() const override { return ntSelectedColumn; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;
        VlmSQLStatement::NodeSelectedColumn *cloneThis() const;

      protected:
        VlmSQLStatement::Node *mColumnNode = nullptr;
        QString mAlias;
    };

    //! A CAST of a node to a type name.
    class VELM_CORE_EXPORT NodeCast : public VlmSQLStatement::Node
    {
      public:
        NodeCast( VlmSQLStatement::Node *node, const QString &type ) : mNode( node ), mType( type ) {}
        NodeCast( const NodeCast &other );
        ~NodeCast() override;

        VlmSQLStatement::Node *node() const { return mNode; }
        QString type() const { return mType; }

        VlmSQLStatement::NodeType nodeType() const override { return ntCast; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;

      protected:
        VlmSQLStatement::Node *mNode = nullptr;
        QString mType;
    };

    //! A table of the FROM clause or of a join, with its optional alias.
    class VELM_CORE_EXPORT NodeTableDef : public VlmSQLStatement::Node
    {
      public:
        NodeTableDef( const QString &name ) : mName( name ) {}
        NodeTableDef( const QString &name, const QString &alias ) : mName( name ), mAlias( alias ) {}
        NodeTableDef( const NodeTableDef &other ) = default;

        QString name() const { return mName; }
        QString alias() const { return mAlias; }

        VlmSQLStatement::NodeType nodeType() const override { return ntTableDef; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;
        VlmSQLStatement::NodeTableDef *cloneThis() const;

      protected:
        QString mName;
        QString mAlias;
    };

    //! A join: the joined table, an ON expression or USING columns, and the join type.
    class VELM_CORE_EXPORT NodeJoin : public VlmSQLStatement::Node
    {
      public:
        NodeJoin( VlmSQLStatement::NodeTableDef *tabledef, VlmSQLStatement::Node *onExpr, VlmSQLStatement::JoinType type )
          : mTableDef( tabledef ), mOnExpr( onExpr ), mType( type ) {}
        NodeJoin( VlmSQLStatement::NodeTableDef *tabledef, const QList<QString> &usingColumns, VlmSQLStatement::JoinType type )
          : mTableDef( tabledef ), mUsingColumns( usingColumns ), mType( type ) {}
        NodeJoin( const NodeJoin &other );
        ~NodeJoin() override;

        VlmSQLStatement::NodeTableDef *tableDef() const { return mTableDef; }
        VlmSQLStatement::Node *onExpr() const { return mOnExpr; }
        QList<QString> usingColumns() const { return mUsingColumns; }
        VlmSQLStatement::JoinType type() const { return mType; }

        VlmSQLStatement::NodeType nodeType() const override { return ntJoin; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;
        VlmSQLStatement::NodeJoin *cloneThis() const;

      protected:
        VlmSQLStatement::NodeTableDef *mTableDef = nullptr;
        VlmSQLStatement::Node *mOnExpr = nullptr;
        QList<QString> mUsingColumns;
        VlmSQLStatement::JoinType mType = jtDefault;
    };

    //! A column of an ORDER BY, ascending or descending.
    class VELM_CORE_EXPORT NodeColumnSorted : public VlmSQLStatement::Node
    {
      public:
        NodeColumnSorted( VlmSQLStatement::NodeColumnRef *column, bool asc ) : mColumn( column ), mAsc( asc ) {}
        NodeColumnSorted( const NodeColumnSorted &other );
        ~NodeColumnSorted() override;

        VlmSQLStatement::NodeColumnRef *column() const { return mColumn; }
        bool ascending() const { return mAsc; }

        VlmSQLStatement::NodeType nodeType() const override { return ntColumnSorted; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;
        VlmSQLStatement::NodeColumnSorted *cloneThis() const;

      protected:
        VlmSQLStatement::NodeColumnRef *mColumn = nullptr;
        bool mAsc = true;
    };

    //! A SELECT: tables, selected columns, DISTINCT flag, joins, WHERE clause, ORDER BY.
    class VELM_CORE_EXPORT NodeSelect : public VlmSQLStatement::Node
    {
      public:
        NodeSelect( const QList<VlmSQLStatement::NodeTableDef *> &tableList, const QList<VlmSQLStatement::NodeSelectedColumn *> &columns, bool distinct )
          : mTableList( tableList ), mColumns( columns ), mDistinct( distinct ) {}
        NodeSelect( const NodeSelect &other );
        ~NodeSelect() override;

        //! Replaces the joins; the ones held before are deleted.
        void setJoins( const QList<VlmSQLStatement::NodeJoin *> &joins );
        //! Appends a join; the node takes ownership of it.
        void appendJoin( VlmSQLStatement::NodeJoin *join ) { mJoins.append( join ); }
        //! Replaces the WHERE clause; the one held before is deleted.
        void setWhere( VlmSQLStatement::Node *where );
        //! Replaces the ORDER BY columns; the ones held before are deleted.
        void setOrderBy( const QList<VlmSQLStatement::NodeColumnSorted *> &orderBy );

        QList<VlmSQLStatement::NodeTableDef *> tables() const { return mTableList; }
        QList<VlmSQLStatement::NodeSelectedColumn *> columns() const { return mColumns; }
        bool distinct() const { return mDistinct; }
        QList<VlmSQLStatement::NodeJoin *> joins() const { return mJoins; }
        VlmSQLStatement::Node *where() const { return mWhere; }
        QList<VlmSQLStatement::NodeColumnSorted *> orderBy() const { return mOrderBy; }

        VlmSQLStatement::NodeType nodeType() const override { return ntSelect; }
        QString dump() const override;
        void accept( VlmSQLStatement::Visitor &v ) const override;
        VlmSQLStatement::Node *clone() const override;

      protected:
        QList<VlmSQLStatement::NodeTableDef *> mTableList;
        QList<VlmSQLStatement::NodeSelectedColumn *> mColumns;
        bool mDistinct = false;
        QList<VlmSQLStatement::NodeJoin *> mJoins;
        VlmSQLStatement::Node *mWhere = nullptr;
        QList<VlmSQLStatement::NodeColumnSorted *> mOrderBy;
    };

    //! Visitor of the tree: one visit per kind of node.
    class VELM_CORE_EXPORT Visitor
    {
      public:
        Visitor() = default;
        Visitor( const Visitor & ) = default;
        virtual ~Visitor() = default;
        virtual void visit( const VlmSQLStatement::NodeUnaryOperator &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeBinaryOperator &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeInOperator &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeBetweenOperator &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeFunction &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeLiteral &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeColumnRef &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeSelectedColumn &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeTableDef &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeSelect &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeJoin &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeColumnSorted &n ) = 0;
        virtual void visit( const VlmSQLStatement::NodeCast &n ) = 0;
    };

    //! Visitor that passes itself on to every child of each node it visits.
    class VELM_CORE_EXPORT RecursiveVisitor : public VlmSQLStatement::Visitor
    {
      public:
        RecursiveVisitor() = default;
        RecursiveVisitor( const RecursiveVisitor & ) = default;
        void visit( const VlmSQLStatement::NodeUnaryOperator &n ) override;
        void visit( const VlmSQLStatement::NodeBinaryOperator &n ) override;
        void visit( const VlmSQLStatement::NodeInOperator &n ) override;
        void visit( const VlmSQLStatement::NodeBetweenOperator &n ) override;
        void visit( const VlmSQLStatement::NodeFunction &n ) override;
        void visit( const VlmSQLStatement::NodeLiteral & ) override {}
        void visit( const VlmSQLStatement::NodeColumnRef & ) override {}
        void visit( const VlmSQLStatement::NodeSelectedColumn &n ) override;
        void visit( const VlmSQLStatement::NodeTableDef & ) override {}
        void visit( const VlmSQLStatement::NodeSelect &n ) override;
        void visit( const VlmSQLStatement::NodeJoin &n ) override;
        void visit( const VlmSQLStatement::NodeColumnSorted &n ) override;
        void visit( const VlmSQLStatement::NodeCast &n ) override;
    };

    //! Parses \a statement; check hasParserError() for the result.
    explicit VlmSQLStatement( const QString &statement );
    VlmSQLStatement( const VlmSQLStatement &other );
    VlmSQLStatement &operator=( const VlmSQLStatement &other );
    virtual ~VlmSQLStatement();

    //! Whether parsing the statement failed.
    bool hasParserError() const { return !mParserErrorString.isEmpty(); }
    //! The parser's message, with the line and column of the fault; empty when parsing succeeded.
    QString parserErrorString() const { return mParserErrorString; }

    /**
     * Checks that every column that names a table names a table of the FROM clause or of a
     * join (by its name or its alias). Returns false and writes the reasons to \a errorMsgOut
     * otherwise, or when the statement did not parse.
     */
    bool doBasicValidationChecks( QString &errorMsgOut ) const;

    //! Walks the tree with \a v, starting at the root node.
    void acceptVisitor( VlmSQLStatement::Visitor &v ) const;

    //! The statement rebuilt from the tree, without formatting or comments.
    QString dump() const;

    //! \a name as a column reference in double quotes ("" stands for a double quote).
    static QString quotedIdentifier( QString name );
    //! \a name in double quotes if it needs them (not a plain identifier, or a keyword).
    static QString quotedIdentifierIfNeeded( const QString &name );
    //! \a text without its surrounding double quotes, "" read as one double quote.
    static QString stripQuotedIdentifier( QString text );
    //! \a text as a string literal in single quotes ('' stands for a single quote).
    static QString quotedString( QString text );

    //! The root node, owned by the statement; null when parsing failed.
    const VlmSQLStatement::Node *rootNode() const { return mRootNode; }
    //! The statement text as it was given.
    QString statement() const;

  protected:
    QString mStatement;
    VlmSQLStatement::Node *mRootNode = nullptr;
    QString mParserErrorString;
};

#endif // VLMSQLSTATEMENT_H
