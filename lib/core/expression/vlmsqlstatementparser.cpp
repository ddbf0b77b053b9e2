// The parser of VlmSQLStatement: a tokenizer and a recursive descent over the grammar that the
// class documentation gives. Recursion and the depth of the tree it builds are bounded by
// VlmSQLStatement::MAX_NESTING_DEPTH, so that deeply nested or very long expressions give an
// error instead of exhausting the stack (here or in the recursive dump, copy and deletion of
// the tree).

#include "vlmsqlstatement.h"

#include <QSet>

#include <memory>
#include <unordered_map>
#include <vector>

// Turns the text of a SELECT statement into a tree of VlmSQLStatement nodes, or into one error
// message with a line and column. The entry function first has tokenize() cut the whole text into
// a vector that ends with an End token, then hands that vector to a Parser. The Parser walks it
// with a single position, going from parseStatement() through the clauses down to expressions,
// where one method per precedence level calls the next tighter one. A null or false result means
// failure, and the message set first is the one kept. Half-built nodes stay in owning pointers
// until a parent node takes them over.
bool vlmParseSqlStatement( const QString &text, VlmSQLStatement::Node *&root, QString &error );
const QSet<QString> &vlmSqlKeywords();

// Holds the reserved words in upper case; tokenize() upper-cases a word before looking it up here.
// A reserved word cannot serve as a bare name, so a column called order must be written "order".
// Adding a word therefore makes statements fail that use it unquoted as a table, column, function
// or alias name.
const QSet<QString> &vlmSqlKeywords()
{
  static const QSet<QString> keywords
  {
    QStringLiteral( "ALL" ), QStringLiteral( "AND" ), QStringLiteral( "AS" ), QStringLiteral( "ASC" ),
    QStringLiteral( "BETWEEN" ), QStringLiteral( "BY" ), QStringLiteral( "CAST" ), QStringLiteral( "CROSS" ),
    QStringLiteral( "DESC" ), QStringLiteral( "DISTINCT" ), QStringLiteral( "DIV" ), QStringLiteral( "FALSE" ),
    QStringLiteral( "FROM" ), QStringLiteral( "FULL" ), QStringLiteral( "ILIKE" ), QStringLiteral( "IN" ),
    QStringLiteral( "INNER" ), QStringLiteral( "IS" ), QStringLiteral( "JOIN" ), QStringLiteral( "LEFT" ),
    QStringLiteral( "LIKE" ), QStringLiteral( "NOT" ), QStringLiteral( "NULL" ), QStringLiteral( "ON" ),
    QStringLiteral( "OR" ), QStringLiteral( "ORDER" ), QStringLiteral( "OUTER" ), QStringLiteral( "RIGHT" ),
    QStringLiteral( "SELECT" ), QStringLiteral( "TRUE" ), QStringLiteral( "USING" ), QStringLiteral( "WHERE" ),
  };
  return keywords;
}

namespace
{
  using Node = VlmSQLStatement::Node;
  using NodePtr = std::unique_ptr<Node>;

  // One lexical unit. Line and column count from 1 and point at the first character of the token,
  // which is where error messages send the user.
  struct Token
  {
    // Quoted and bare identifiers are told apart for describe(), which shows the quotes again; the
    // grammar accepts either through isIdentifier().
    enum Kind
    {
      End,
      Identifier,
      QuotedIdentifier,
      Keyword,
      Integer,
      Real,
      String,
      Symbol,
    };
    Kind kind = End;
    QString text; // keyword in upper case, symbol, identifier or string contents
    // Holds an int, a qlonglong or a double, depending on the size and form of the number; the
    // spelling stays in text.
    QVariant value; // numbers
    int line = 1;
    int column = 1;
  };

  // Words a token for the "but found" half of a syntax error. Names and strings are quoted again
  // because text holds them without their quotes.
  QString describe( const Token &t )
  {
    switch ( t.kind )
    {
      case Token::End:
        return QStringLiteral( "end of statement" );
      case Token::Identifier:
        return QStringLiteral( "identifier %1" ).arg( t.text );
      case Token::QuotedIdentifier:
        return QStringLiteral( "identifier %1" ).arg( VlmSQLStatement::quotedIdentifier( t.text ) );
      case Token::Keyword:
        return t.text;
      case Token::Integer:
      case Token::Real:
        return QStringLiteral( "number %1" ).arg( t.text );
      case Token::String:
        return QStringLiteral( "string %1" ).arg( VlmSQLStatement::quotedString( t.text ) );
      case Token::Symbol:
        return QStringLiteral( "'%1'" ).arg( t.text );
    }
    return QString();
  }

  // Splits the text into tokens; false with a message on a character that starts no token or
  // an unterminated string, identifier or comment.
  bool tokenize( const QString &text, std::vector<Token> &tokens, QString &error )
  {
    int i = 0;
    int line = 1;
    int lineStart = 0;
    const int n = text.size();
    // Gives a null character past the end, so the lookahead below can test one or two characters
    // on without a bounds check.
    auto at = [&]( int k ) -> QChar { return k < n ? text.at( k ) : QChar(); };
    // Every move of i goes through here, because strings, quoted names and comments may contain
    // line breaks that have to be counted for later positions.
    auto advance = [&]( int k )
    {
      for ( int j = 0; j < k && i < n; ++j, ++i )
      {
        if ( text.at( i ) == '\n' )
        {
          ++line;
          // The column is i - lineStart + 1, so the first character after a line break gets column
          // 1.
          lineStart = i + 1;
        }
      }
    };
    // Returns false so that a caller can report and leave in one statement.
    auto fail = [&]( const QString &what, int l, int c )
    {
      error = QStringLiteral( "Syntax error at line %1, column %2: %3" ).arg( l ).arg( c ).arg( what );
      return false;
    };

    while ( i < n )
    {
      const QChar c = text.at( i );
      if ( c.isSpace() )
      {
        advance( 1 );
        continue;
      }
      // Taken before anything is consumed, so an unterminated string or comment is reported where
      // it opens and not at the end of the text.
      const int tokLine = line;
      const int tokColumn = i - lineStart + 1;
      // Tested before the symbols, so two adjacent minus signs start a comment: a--1 yields just
      // a, while a - -1 is a subtraction of a negated 1. The line break itself is left for the
      // whitespace branch.
      if ( c == '-' && at( i + 1 ) == '-' )
      {
        while ( i < n && text.at( i ) != '\n' )
          advance( 1 );
        continue;
      }
      if ( c == '/' && at( i + 1 ) == '*' )
      {
        const int end = text.indexOf( QLatin1String( "*/" ), i + 2 );
        if ( end < 0 )
          return fail( QStringLiteral( "unterminated comment" ), tokLine, tokColumn );
        advance( end + 2 - i );
        continue;
      }

      Token t;
      t.line = tokLine;
      t.column = tokColumn;
      if ( c.isLetter() || c == '_' )
      {
        int j = i + 1;
        while ( j < n && ( text.at( j ).isLetterOrNumber() || text.at( j ) == '_' ) )
          ++j;
        const QString word = text.mid( i, j - i );
        const QString upper = word.toUpper();
        // Matching ignores case, so select and SELECT give the same token, while a word that is
        // not reserved keeps its spelling.
        if ( vlmSqlKeywords().contains( upper ) )
        {
          t.kind = Token::Keyword;
          t.text = upper;
        }
        else
        {
          t.kind = Token::Identifier;
          t.text = word;
        }
        advance( j - i );
      }
      else if ( c == '"' || c == '\'' )
      {
        QString contents;
        int j = i + 1;
        bool closed = false;
        while ( j < n )
        {
          if ( text.at( j ) == c )
          {
            // A doubled quote stands for one quote character inside the text: 'it''s' becomes
            // it's. The other kind of quote has no special meaning here, and a backslash is an
            // ordinary character.
            if ( at( j + 1 ) == c )
            {
              contents += c;
              j += 2;
              continue;
            }
            closed = true;
            ++j;
            break;
          }
          contents += text.at( j );
          ++j;
        }
        if ( !closed )
          return fail( c == '"' ? QStringLiteral( "unterminated quoted identifier" )
                       : QStringLiteral( "unterminated string" ), tokLine, tokColumn );
        t.kind = c == '"' ? Token::QuotedIdentifier : Token::String;
        t.text = contents;
        advance( j - i );
      }
      else if ( c.isDigit() || ( c == '.' && at( i + 1 ).isDigit() ) )
      {
        int j = i;
        bool real = false;
        while ( j < n && text.at( j ).isDigit() )
          ++j;
        // Digits after the dot are optional, so 1. is a real number. For .5 the loop above takes
        // nothing and the number starts with this dot.
        if ( at( j ) == '.' )
        {
          real = true;
          ++j;
          while ( j < n && text.at( j ).isDigit() )
            ++j;
        }
        // The exponent is taken only if a digit really follows, directly or after a sign. 1e5 and
        // 1e+5 are single numbers, but 1e is the integer 1 followed by the identifier e.
        if ( ( at( j ) == 'e' || at( j ) == 'E' ) &&
             ( at( j + 1 ).isDigit() || ( ( at( j + 1 ) == '+' || at( j + 1 ) == '-' ) && at( j + 2 ).isDigit() ) ) )
        {
          real = true;
          // Skips the e and the character after it, which is the sign or the first digit; the loop
          // takes the remaining digits.
          j += 2;
          while ( j < n && text.at( j ).isDigit() )
            ++j;
        }
        t.text = text.mid( i, j - i );
        bool ok = false;
        if ( !real )
        {
          const qlonglong v = t.text.toLongLong( &ok );
          if ( ok )
          {
            t.kind = Token::Integer;
            // The smallest type that fits is used: 2147483647 is stored as int, 2147483648 as
            // qlonglong.
            if ( v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max() )
              t.value = static_cast<int>( v );
            else
              t.value = v;
          }
        }
        // Reached by real numbers and also by integers too large for qlonglong, such as
        // 9223372036854775808, which become a double and may lose precision.
        if ( !ok )
        {
          t.kind = Token::Real;
          t.value = t.text.toDouble();
        }
        advance( j - i );
      }
      else
      {
        // Pairs are tried before single characters, or <= would split into < and =. The characters
        // ! and | are valid only within a pair, so either one alone is reported as unexpected.
        static const char *const twoChar[] = { "<>", "!=", "<=", ">=", "||" };
        static const QString oneChar = QStringLiteral( "=<>+-*/%^(),.;" );
        const QString pair = text.mid( i, 2 );
        bool matched = false;
        for ( const char *s : twoChar )
        {
          if ( pair == QLatin1String( s ) )
          {
            t.kind = Token::Symbol;
            t.text = pair;
            advance( 2 );
            matched = true;
            break;
          }
        }
        if ( !matched )
        {
          if ( !oneChar.contains( c ) )
            return fail( QStringLiteral( "unexpected character '%1'" ).arg( c ), tokLine, tokColumn );
          t.kind = Token::Symbol;
          t.text = c;
          advance( 1 );
        }
      }
      tokens.push_back( t );
    }
    // The parser relies on this closing token: it makes the vector non-empty even for empty text
    // and gives "end of statement" errors a position.
    Token end;
    end.kind = Token::End;
    end.line = line;
    end.column = i - lineStart + 1;
    tokens.push_back( end );
    return true;
  }

  // Recursive descent with one shared position and no backtracking: a method consumes a token once
  // it has matched it, and a failure ends the whole parse. mRecursion limits nested calls, while
  // mDepth limits the height of the tree. Both are needed, since a long chain such as a + b + c is
  // built in a loop without deeper calls and still gains a level per operator.
  class Parser
  {
    public:
      explicit Parser( const std::vector<Token> &tokens ) : mTokens( tokens ) {}

      NodePtr parseStatement();
      QString error() const { return mError; }

    private:
      // Only a reference, so the vector must outlive the parser and stay unchanged; token
      // references kept across next() depend on that too.
      const std::vector<Token> &mTokens;
      size_t mPos = 0;
      int mRecursion = 0;
      QString mError;
      // depth of the subtree below each expression node that the parser made
      std::unordered_map<const Node *, int> mDepth;

      // Counts one level of recursion for as long as it lives.
      class Guard
      {
        public:
          // Callers create the guard first and compare mRecursion afterwards, so the level being
          // entered is already counted. The destructor takes it back on early returns as well,
          // which means siblings such as (a) + (b) do not add up.
          explicit Guard( Parser &p ) : mParser( p ) { ++mParser.mRecursion; }
          ~Guard() { --mParser.mRecursion; }
          Guard( const Guard & ) = delete;
          Guard &operator=( const Guard & ) = delete;
        private:
          Parser &mParser;
      };

      const Token &peek( size_t ahead = 0 ) const
      {
        // Looking beyond the end yields the End token again, so lookahead needs no length check.
        // The subtraction depends on the vector not being empty.
        const size_t k = std::min( mPos + ahead, mTokens.size() - 1 );
        return mTokens[k];
      }
      // Returns the token that was current and stays put on End, so repeated calls cannot run off
      // the vector.
      const Token &next() { const Token &t = peek(); if ( mPos < mTokens.size() - 1 ) ++mPos; return t; }
      bool isKeyword( const char *kw, size_t ahead = 0 ) const
      {
        const Token &t = peek( ahead );
        return t.kind == Token::Keyword && t.text == QLatin1String( kw );
      }
      bool isSymbol( const char *s, size_t ahead = 0 ) const
      {
        const Token &t = peek( ahead );
        return t.kind == Token::Symbol && t.text == QLatin1String( s );
      }
      bool isIdentifier( size_t ahead = 0 ) const
      {
        const Token::Kind k = peek( ahead ).kind;
        return k == Token::Identifier || k == Token::QuotedIdentifier;
      }
      bool acceptKeyword( const char *kw ) { if ( isKeyword( kw ) ) { next(); return true; } return false; }
      bool acceptSymbol( const char *s ) { if ( isSymbol( s ) ) { next(); return true; } return false; }

      // Keeps the first message, which is closest to the cause, when outer methods fail in turn.
      // The false result lets it close an || chain. Call it before consuming the offending token,
      // because peek() supplies both the position and the "found" text.
      bool fail( const QString &expected )
      {
        if ( mError.isEmpty() )
        {
          const Token &t = peek();
          mError = QStringLiteral( "Syntax error at line %1, column %2: expected %3 but found %4" )
                   .arg( t.line ).arg( t.column ).arg( expected, describe( t ) );
        }
        return false;
      }
      bool expectKeyword( const char *kw ) { return acceptKeyword( kw ) || fail( QString::fromLatin1( kw ) ); }
      bool expectSymbol( const char *s ) { return acceptSymbol( s ) || fail( QStringLiteral( "'%1'" ).arg( QLatin1String( s ) ) ); }
      bool expectIdentifier( QString &name )
      {
        if ( !isIdentifier() )
          return fail( QStringLiteral( "an identifier" ) );
        name = next().text;
        return true;
      }

      // Shares mError with fail() and follows the same first-message rule, so a later "expected"
      // message cannot hide it.
      bool tooDeep()
      {
        if ( mError.isEmpty() )
        {
          const Token &t = peek();
          mError = QStringLiteral( "Expression nested too deeply (more than %1 levels) at line %2, column %3" )
                   .arg( VlmSQLStatement::MAX_NESTING_DEPTH ).arg( t.line ).arg( t.column );
        }
        return false;
      }

      // A node without an entry counts as a single leaf; null counts as 0. Composite nodes must go
      // through made(), or their height would be read as 1 and the limit would no longer hold.
      int depth( const Node *n ) const
      {
        if ( !n )
          return 0;
        const auto it = mDepth.find( n );
        return it == mDepth.end() ? 1 : it->second;
      }

      // Records the depth of a new node made from children of the given depths; null when the
      // tree would be too deep.
      NodePtr made( Node *node, int childDepth )
      {
        // Takes ownership at once, so a node that is refused for its depth is destroyed here and
        // the caller has nothing to free.
        NodePtr owned( node );
        // A leaf passes 0 and gets depth 1; a + b gets 2, and (a + b) + c gets 3.
        const int d = childDepth + 1;
        if ( d > VlmSQLStatement::MAX_NESTING_DEPTH )
        {
          tooDeep();
          return nullptr;
        }
        mDepth[node] = d;
        return owned;
      }

      NodePtr parseExpression();
      NodePtr parseOr();
      NodePtr parseAnd();
      NodePtr parseNot();
      NodePtr parseComparison();
      NodePtr parseAdditive();
      NodePtr parseMultiplicative();
      NodePtr parseUnary();
      NodePtr parsePower();
      NodePtr parsePrimary();
      NodePtr binary( VlmSQLStatement::BinaryOperator op, NodePtr left, NodePtr right );
      bool parseExpressionList( VlmSQLStatement::NodeList &list, int &maxDepth );
      bool parseTypeName( QString &type );
      bool parseAlias( QString &alias );
      VlmSQLStatement::NodeSelectedColumn *parseSelectedColumn();
      VlmSQLStatement::NodeTableDef *parseTableDef();
      VlmSQLStatement::NodeJoin *parseJoin();
      VlmSQLStatement::NodeColumnSorted *parseSortedColumn();
  };

  // Both depths are read before release() empties the pointers; afterwards they would come out as
  // 0.
  NodePtr Parser::binary( VlmSQLStatement::BinaryOperator op, NodePtr left, NodePtr right )
  {
    const int d = std::max( depth( left.get() ), depth( right.get() ) );
    return made( new VlmSQLStatement::NodeBinaryOperator( op, left.release(), right.release() ), d );
  }

  // Entry point for a full expression and for nested ones in parentheses, CAST, IN lists and
  // function arguments. The outermost call is level 1, so ((a)) reaches level 3 even though its
  // tree has a single node.
  NodePtr Parser::parseExpression()
  {
    Guard guard( *this );
    if ( mRecursion > VlmSQLStatement::MAX_NESTING_DEPTH )
    {
      tooDeep();
      return nullptr;
    }
    return parseOr();
  }

  // OR binds loosest: a OR b AND c becomes a OR (b AND c), because parseAnd() takes b AND c as one
  // operand. Operators of equal rank group to the left.
  NodePtr Parser::parseOr()
  {
    NodePtr left = parseAnd();
    while ( left && acceptKeyword( "OR" ) )
    {
      NodePtr right = parseAnd();
      if ( !right )
        return nullptr;
      left = binary( VlmSQLStatement::boOr, std::move( left ), std::move( right ) );
    }
    return left;
  }

  NodePtr Parser::parseAnd()
  {
    NodePtr left = parseNot();
    while ( left && acceptKeyword( "AND" ) )
    {
      NodePtr right = parseNot();
      if ( !right )
        return nullptr;
      left = binary( VlmSQLStatement::boAnd, std::move( left ), std::move( right ) );
    }
    return left;
  }

  // A leading NOT covers a whole comparison, so NOT a = b means NOT (a = b). It calls itself to
  // allow NOT NOT a, and that recursion bypasses parseExpression(), so it needs a guard of its
  // own.
  NodePtr Parser::parseNot()
  {
    if ( !acceptKeyword( "NOT" ) )
      return parseComparison();
    Guard guard( *this );
    if ( mRecursion > VlmSQLStatement::MAX_NESTING_DEPTH )
    {
      tooDeep();
      return nullptr;
    }
    NodePtr operand = parseNot();
    if ( !operand )
      return nullptr;
    const int d = depth( operand.get() );
    return made( new VlmSQLStatement::NodeUnaryOperator( VlmSQLStatement::uoNot, operand.release() ), d );
  }

  // Comparisons share one level and group to the left: a = b = c becomes (a = b) = c. Simple
  // operators set op and share the code at the end of the loop; BETWEEN and IN build their own
  // nodes and continue with the result as the new left side.
  NodePtr Parser::parseComparison()
  {
    NodePtr left = parseAdditive();
    while ( left )
    {
      const Token &t = peek();
      VlmSQLStatement::BinaryOperator op;
      if ( t.kind == Token::Symbol && ( t.text == '=' || t.text == QLatin1String( "<>" ) || t.text == QLatin1String( "!=" )
                                        || t.text == '<' || t.text == '>' || t.text == QLatin1String( "<=" ) || t.text == QLatin1String( ">=" ) ) )
      {
        if ( t.text == '=' )
          op = VlmSQLStatement::boEQ;
        else if ( t.text == '<' )
          op = VlmSQLStatement::boLT;
        else if ( t.text == '>' )
          op = VlmSQLStatement::boGT;
        else if ( t.text == QLatin1String( "<=" ) )
          op = VlmSQLStatement::boLE;
        else if ( t.text == QLatin1String( ">=" ) )
          op = VlmSQLStatement::boGE;
        else
          op = VlmSQLStatement::boNE;
        next();
      }
      else if ( isKeyword( "IS" ) )
      {
        next();
        // NOT is folded into the operator, so x IS NOT NULL is boIsNot with a NULL literal on the
        // right, not a negated operand.
        op = acceptKeyword( "NOT" ) ? VlmSQLStatement::boIsNot : VlmSQLStatement::boIs;
      }
      else
      {
        size_t ahead = 0;
        bool negated = false;
        // NOT after an operand is accepted only if one of these words follows. Nothing is consumed
        // while checking, so any other NOT ends the loop and is left for the caller to report.
        if ( isKeyword( "NOT" ) && ( isKeyword( "LIKE", 1 ) || isKeyword( "ILIKE", 1 ) || isKeyword( "BETWEEN", 1 ) || isKeyword( "IN", 1 ) ) )
        {
          negated = true;
          ahead = 1;
        }
        if ( isKeyword( "LIKE", ahead ) || isKeyword( "ILIKE", ahead ) )
        {
          const bool ilike = isKeyword( "ILIKE", ahead );
          // Steps over the operator and, when ahead is 1, over the NOT before it.
          mPos += ahead + 1;
          op = ilike ? ( negated ? VlmSQLStatement::boNotILike : VlmSQLStatement::boILike )
               : ( negated ? VlmSQLStatement::boNotLike : VlmSQLStatement::boLike );
        }
        else if ( isKeyword( "BETWEEN", ahead ) )
        {
          mPos += ahead + 1;
          // The bounds are read one level below AND. With a full expression here, x BETWEEN 1 AND
          // 5 would lose its AND to parseAnd().
          NodePtr minVal = parseAdditive();
          if ( !minVal || !expectKeyword( "AND" ) )
            return nullptr;
          NodePtr maxVal = parseAdditive();
          if ( !maxVal )
            return nullptr;
          const int d = std::max( { depth( left.get() ), depth( minVal.get() ), depth( maxVal.get() ) } );
          left = made( new VlmSQLStatement::NodeBetweenOperator( left.release(), minVal.release(), maxVal.release(), negated ), d );
          continue;
        }
        else if ( isKeyword( "IN", ahead ) )
        {
          mPos += ahead + 1;
          if ( !expectSymbol( "(" ) )
            return nullptr;
          // The list owns the items added so far, so an error after some of them frees them. An
          // empty list, IN (), fails because parseExpressionList() wants at least one item.
          auto list = std::make_unique<VlmSQLStatement::NodeList>();
          int listDepth = 0;
          if ( !parseExpressionList( *list, listDepth ) || !expectSymbol( ")" ) )
            return nullptr;
          const int d = std::max( depth( left.get() ), listDepth );
          left = made( new VlmSQLStatement::NodeInOperator( left.release(), list.release(), negated ), d );
          continue;
        }
        else
        {
          break;
        }
      }
      NodePtr right = parseAdditive();
      if ( !right )
        return nullptr;
      left = binary( op, std::move( left ), std::move( right ) );
    }
    return left;
  }

  // String concatenation has the same rank as plus and minus, so a || b + c becomes (a || b) + c.
  // Grouping to the left matters for minus: 9 - 4 - 3 is (9 - 4) - 3.
  NodePtr Parser::parseAdditive()
  {
    NodePtr left = parseMultiplicative();
    while ( left )
    {
      VlmSQLStatement::BinaryOperator op;
      if ( isSymbol( "+" ) )
        op = VlmSQLStatement::boPlus;
      else if ( isSymbol( "-" ) )
        op = VlmSQLStatement::boMinus;
      else if ( isSymbol( "||" ) )
        op = VlmSQLStatement::boConcat;
      else
        break;
      next();
      NodePtr right = parseMultiplicative();
      if ( !right )
        return nullptr;
      left = binary( op, std::move( left ), std::move( right ) );
    }
    return left;
  }

  NodePtr Parser::parseMultiplicative()
  {
    NodePtr left = parseUnary();
    while ( left )
    {
      VlmSQLStatement::BinaryOperator op;
      if ( isSymbol( "*" ) )
        op = VlmSQLStatement::boMul;
      else if ( isSymbol( "/" ) )
        op = VlmSQLStatement::boDiv;
      else if ( isSymbol( "%" ) )
        op = VlmSQLStatement::boMod;
      else if ( isKeyword( "DIV" ) )
        op = VlmSQLStatement::boIntDiv;
      else
        break;
      next();
      NodePtr right = parseUnary();
      if ( !right )
        return nullptr;
      left = binary( op, std::move( left ), std::move( right ) );
    }
    return left;
  }

  // Signs bind looser than ^ and tighter than *, so -2 ^ 2 becomes -(2 ^ 2). A plus sign makes no
  // node, yet it counts as a recursion level because a run of signs recurses once per sign.
  NodePtr Parser::parseUnary()
  {
    if ( !isSymbol( "-" ) && !isSymbol( "+" ) )
      return parsePower();
    const bool minus = isSymbol( "-" );
    next();
    Guard guard( *this );
    if ( mRecursion > VlmSQLStatement::MAX_NESTING_DEPTH )
    {
      tooDeep();
      return nullptr;
    }
    NodePtr operand = parseUnary();
    if ( !operand || !minus )
      return operand;
    const int d = depth( operand.get() );
    return made( new VlmSQLStatement::NodeUnaryOperator( VlmSQLStatement::uoMinus, operand.release() ), d );
  }

  NodePtr Parser::parsePower()
  {
    NodePtr base = parsePrimary();
    if ( !base || !acceptSymbol( "^" ) )
      return base;
    Guard guard( *this );
    if ( mRecursion > VlmSQLStatement::MAX_NESTING_DEPTH )
    {
      tooDeep();
      return nullptr;
    }
    // Reading the exponent with parseUnary() allows 2 ^ -1 and makes the operator group to the
    // right: 2 ^ 3 ^ 2 becomes 2 ^ (3 ^ 2).
    NodePtr exponent = parseUnary();
    if ( !exponent )
      return nullptr;
    return binary( VlmSQLStatement::boPow, std::move( base ), std::move( exponent ) );
  }

  // Reads one or more expressions separated by commas. maxDepth is only ever raised, so callers
  // start it at 0; on failure, the items already read remain in the caller's list.
  bool Parser::parseExpressionList( VlmSQLStatement::NodeList &list, int &maxDepth )
  {
    do
    {
      NodePtr item = parseExpression();
      if ( !item )
        return false;
      maxDepth = std::max( maxDepth, depth( item.get() ) );
      list.append( item.release() );
    }
    while ( acceptSymbol( "," ) );
    return true;
  }

  // A type is one or more identifiers, optionally with integer sizes, and is rebuilt in a uniform
  // spelling: numeric ( 10 , 2 ) becomes numeric(10,2), and double precision is joined with one
  // space.
  bool Parser::parseTypeName( QString &type )
  {
    if ( !isIdentifier() )
      return fail( QStringLiteral( "a type name" ) );
    QStringList words;
    while ( isIdentifier() )
      words << next().text;
    type = words.join( ' ' );
    if ( acceptSymbol( "(" ) )
    {
      QStringList sizes;
      do
      {
        if ( peek().kind != Token::Integer )
          return fail( QStringLiteral( "an integer" ) );
        sizes << next().text;
      }
      while ( acceptSymbol( "," ) );
      if ( !expectSymbol( ")" ) )
        return false;
      type += QStringLiteral( "(%1)" ).arg( sizes.join( ',' ) );
    }
    return true;
  }

  // Reads a literal, CAST, parenthesised expression, function call or column reference. A token
  // that starts none of these is left unconsumed and breaks out of the switch, so the message at
  // the end names it.
  NodePtr Parser::parsePrimary()
  {
    const Token &t = peek();
    switch ( t.kind )
    {
      case Token::Integer:
      case Token::Real:
        next();
        // t still refers to the number after next(), since only the position has moved.
        return made( new VlmSQLStatement::NodeLiteral( t.value ), 0 );
      case Token::String:
        next();
        return made( new VlmSQLStatement::NodeLiteral( t.text ), 0 );
      case Token::Keyword:
        if ( t.text == QLatin1String( "NULL" ) )
        {
          next();
          return made( new VlmSQLStatement::NodeLiteral( QVariant() ), 0 );
        }
        if ( t.text == QLatin1String( "TRUE" ) || t.text == QLatin1String( "FALSE" ) )
        {
          next();
          return made( new VlmSQLStatement::NodeLiteral( t.text == QLatin1String( "TRUE" ) ), 0 );
        }
        if ( t.text == QLatin1String( "CAST" ) )
        {
          next();
          if ( !expectSymbol( "(" ) )
            return nullptr;
          NodePtr operand = parseExpression();
          QString type;
          if ( !operand || !expectKeyword( "AS" ) || !parseTypeName( type ) || !expectSymbol( ")" ) )
            return nullptr;
          // Read before operand is released in the next statement; as arguments of one call, the
          // two would have no fixed order.
          const int d = depth( operand.get() );
          return made( new VlmSQLStatement::NodeCast( operand.release(), type ), d );
        }
        break;
      case Token::Symbol:
        if ( t.text == '(' )
        {
          next();
          NodePtr inner = parseExpression();
          if ( !inner || !expectSymbol( ")" ) )
            return nullptr;
          // Parentheses leave no node of their own: (a + b) * c differs from a + b * c only in the
          // shape of the tree.
          return inner;
        }
        break;
      case Token::Identifier:
      case Token::QuotedIdentifier:
      {
        const QString name = next().text;
        // Only the token after a name separates a call from a column, so a space before the
        // parenthesis makes no difference.
        if ( acceptSymbol( "(" ) )
        {
          auto args = std::make_unique<VlmSQLStatement::NodeList>();
          int argsDepth = 0;
          if ( acceptSymbol( "*" ) )
          {
            // The flag is true only for the star symbol; a quoted identifier "*" goes through the
            // ordinary column path with false.
            args->append( new VlmSQLStatement::NodeColumnRef( QStringLiteral( "*" ), true ) );
            // This reference bypasses made(), so its depth of 1 is given by hand, which puts
            // count(*) at depth 2.
            argsDepth = 1;
          }
          else if ( acceptKeyword( "DISTINCT" ) )
          {
            // DISTINCT takes exactly one column, with an optional table name before it;
            // count(DISTINCT a + b) fails at the plus sign, where ')' is expected.
            QString column;
            if ( !expectIdentifier( column ) )
              return nullptr;
            auto ref = std::make_unique<VlmSQLStatement::NodeColumnRef>( column, false );
            if ( acceptSymbol( "." ) )
            {
              QString inner;
              if ( !expectIdentifier( inner ) )
                return nullptr;
              ref = std::make_unique<VlmSQLStatement::NodeColumnRef>( column, inner, false );
            }
            ref->setDistinct( true );
            args->append( ref.release() );
            argsDepth = 1;
          }
          else if ( !isSymbol( ")" ) )
          {
            if ( !parseExpressionList( *args, argsDepth ) )
              return nullptr;
          }
          if ( !expectSymbol( ")" ) )
            return nullptr;
          return made( new VlmSQLStatement::NodeFunction( name, args.release() ), argsDepth );
        }
        if ( acceptSymbol( "." ) )
        {
          if ( acceptSymbol( "*" ) )
            return made( new VlmSQLStatement::NodeColumnRef( name, QStringLiteral( "*" ), true ), 0 );
          QString column;
          if ( !expectIdentifier( column ) )
            return nullptr;
          return made( new VlmSQLStatement::NodeColumnRef( name, column, false ), 0 );
        }
        return made( new VlmSQLStatement::NodeColumnRef( name, false ), 0 );
      }
      case Token::End:
        break;
    }
    fail( QStringLiteral( "an expression" ) );
    return nullptr;
  }

  // The alias is optional, but a written AS demands one. Without AS only an identifier qualifies,
  // which is why in FROM a LEFT JOIN b the reserved word LEFT is left for parseJoin(). Without an
  // alias the string stays empty.
  bool Parser::parseAlias( QString &alias )
  {
    if ( acceptKeyword( "AS" ) )
      return expectIdentifier( alias );
    if ( isIdentifier() )
      alias = next().text;
    return true;
  }

  // Like the other methods that return a raw pointer, it passes ownership to the caller, and null
  // means that an error was set; parseJoin() has one more meaning for null.
  VlmSQLStatement::NodeSelectedColumn *Parser::parseSelectedColumn()
  {
    NodePtr expr;
    // A bare star is recognised here and not in parsePrimary(), so * cannot turn up as an operand
    // inside an expression.
    if ( acceptSymbol( "*" ) )
      expr.reset( new VlmSQLStatement::NodeColumnRef( QStringLiteral( "*" ), true ) );
    else
      expr = parseExpression();
    if ( !expr )
      return nullptr;
    auto column = std::make_unique<VlmSQLStatement::NodeSelectedColumn>( expr.release() );
    QString alias;
    if ( !parseAlias( alias ) )
      return nullptr;
    column->setAlias( alias );
    return column.release();
  }

  VlmSQLStatement::NodeTableDef *Parser::parseTableDef()
  {
    QString name;
    QString alias;
    if ( !expectIdentifier( name ) || !parseAlias( alias ) )
      return nullptr;
    return new VlmSQLStatement::NodeTableDef( name, alias );
  }

  // A join, when the next tokens start one; null without an error otherwise.
  VlmSQLStatement::NodeJoin *Parser::parseJoin()
  {
    VlmSQLStatement::JoinType type = VlmSQLStatement::jtDefault;
    if ( acceptKeyword( "LEFT" ) )
      type = acceptKeyword( "OUTER" ) ? VlmSQLStatement::jtLeftOuter : VlmSQLStatement::jtLeft;
    else if ( acceptKeyword( "RIGHT" ) )
      type = acceptKeyword( "OUTER" ) ? VlmSQLStatement::jtRightOuter : VlmSQLStatement::jtRight;
    else if ( acceptKeyword( "INNER" ) )
      type = VlmSQLStatement::jtInner;
    else if ( acceptKeyword( "FULL" ) )
    {
      acceptKeyword( "OUTER" );
      type = VlmSQLStatement::jtFull;
    }
    else if ( acceptKeyword( "CROSS" ) )
      type = VlmSQLStatement::jtCross;
    else if ( !isKeyword( "JOIN" ) )
      return nullptr;
    // From here on a join has begun, so null now comes with an error. parseStatement() tells the
    // two cases apart by looking at mError.
    if ( !expectKeyword( "JOIN" ) )
      return nullptr;
    std::unique_ptr<VlmSQLStatement::NodeTableDef> table( parseTableDef() );
    if ( !table )
      return nullptr;
    if ( acceptKeyword( "ON" ) )
    {
      NodePtr on = parseExpression();
      if ( !on )
        return nullptr;
      return new VlmSQLStatement::NodeJoin( table.release(), on.release(), type );
    }
    if ( acceptKeyword( "USING" ) )
    {
      QList<QString> columns;
      if ( !expectSymbol( "(" ) )
        return nullptr;
      do
      {
        QString column;
        if ( !expectIdentifier( column ) )
          return nullptr;
        columns << column;
      }
      while ( acceptSymbol( "," ) );
      if ( !expectSymbol( ")" ) )
        return nullptr;
      return new VlmSQLStatement::NodeJoin( table.release(), columns, type );
    }
    // CROSS JOIN alone may do without a condition; a plain JOIN needs ON or USING as well.
    if ( type != VlmSQLStatement::jtCross )
    {
      fail( QStringLiteral( "ON or USING" ) );
      return nullptr;
    }
    // The cast selects the constructor that takes an ON expression; the null pointer stands for no
    // condition.
    return new VlmSQLStatement::NodeJoin( table.release(), static_cast<Node *>( nullptr ), type );
  }

  // Sorting accepts plain or table-qualified columns only, so ORDER BY 1 fails with "expected an
  // identifier". The order is ascending unless DESC is given.
  VlmSQLStatement::NodeColumnSorted *Parser::parseSortedColumn()
  {
    QString name;
    if ( !expectIdentifier( name ) )
      return nullptr;
    std::unique_ptr<VlmSQLStatement::NodeColumnRef> column;
    if ( acceptSymbol( "." ) )
    {
      QString inner;
      if ( !expectIdentifier( inner ) )
        return nullptr;
      column = std::make_unique<VlmSQLStatement::NodeColumnRef>( name, inner, false );
    }
    else
    {
      column = std::make_unique<VlmSQLStatement::NodeColumnRef>( name, false );
    }
    bool asc = true;
    if ( acceptKeyword( "DESC" ) )
      asc = false;
    else
      acceptKeyword( "ASC" );
    return new VlmSQLStatement::NodeColumnSorted( column.release(), asc );
  }

  // Keeps raw node pointers owned while a clause is being read, so the early returns in
  // parseStatement() delete what was collected. take() empties the list as it hands the pointers
  // over, so the destructor does not delete them a second time.
  template <class T>
  struct OwnedList
  {
    QList<T *> items;
    ~OwnedList() { qDeleteAll( items ); }
    QList<T *> take() { QList<T *> r = items; items.clear(); return r; }
  };

  // Reads the clauses in fixed order: SELECT, FROM, joins, WHERE, ORDER BY. Only SELECT and FROM
  // are required. The parts wait in local owners, and the NodeSelect is created after the whole
  // text has been accepted.
  NodePtr Parser::parseStatement()
  {
    if ( !expectKeyword( "SELECT" ) )
      return nullptr;
    bool distinct = false;
    if ( acceptKeyword( "DISTINCT" ) )
      distinct = true;
    else
      acceptKeyword( "ALL" );

    OwnedList<VlmSQLStatement::NodeSelectedColumn> columns;
    do
    {
      VlmSQLStatement::NodeSelectedColumn *column = parseSelectedColumn();
      if ( !column )
        return nullptr;
      columns.items << column;
    }
    while ( acceptSymbol( "," ) );

    if ( !expectKeyword( "FROM" ) )
      return nullptr;
    OwnedList<VlmSQLStatement::NodeTableDef> tables;
    do
    {
      VlmSQLStatement::NodeTableDef *table = parseTableDef();
      if ( !table )
        return nullptr;
      tables.items << table;
    }
    while ( acceptSymbol( "," ) );

    OwnedList<VlmSQLStatement::NodeJoin> joins;
    while ( VlmSQLStatement::NodeJoin *join = parseJoin() )
      joins.items << join;
    // The loop above ends both when no join follows and when a join is broken; without this check
    // a broken one would be treated as the end of the joins.
    if ( !mError.isEmpty() )
      return nullptr;

    NodePtr where;
    if ( acceptKeyword( "WHERE" ) )
    {
      where = parseExpression();
      if ( !where )
        return nullptr;
    }

    OwnedList<VlmSQLStatement::NodeColumnSorted> orderBy;
    if ( acceptKeyword( "ORDER" ) )
    {
      if ( !expectKeyword( "BY" ) )
        return nullptr;
      do
      {
        VlmSQLStatement::NodeColumnSorted *column = parseSortedColumn();
        if ( !column )
          return nullptr;
        orderBy.items << column;
      }
      while ( acceptSymbol( "," ) );
    }

    // One closing semicolon is optional. Any token after it is an error, so a second statement in
    // the same text is refused.
    acceptSymbol( ";" );
    if ( peek().kind != Token::End )
    {
      fail( QStringLiteral( "end of statement" ) );
      return nullptr;
    }

    // No step after this point reports an error, so the lists can be handed over. where is still
    // null when the statement has no WHERE clause.
    auto select = std::make_unique<VlmSQLStatement::NodeSelect>( tables.take(), columns.take(), distinct );
    select->setJoins( joins.take() );
    select->setWhere( where.release() );
    select->setOrderBy( orderBy.take() );
    return select;
  }
} // namespace

// On success root receives a tree that the caller must delete, and error is left as it was. On
// failure root is null and error holds the message, from the tokenizer if the text could not be
// split and otherwise from the parser.
bool vlmParseSqlStatement( const QString &text, VlmSQLStatement::Node *&root, QString &error )
{
  root = nullptr;
  // Declared before the parser, which keeps a reference to it, so it is also destroyed after it.
  std::vector<Token> tokens;
  if ( !tokenize( text, tokens, error ) )
    return false;
  Parser parser( tokens );
  NodePtr node = parser.parseStatement();
  if ( !node )
  {
    error = parser.error();
    return false;
  }
  root = node.release();
  return true;
}
