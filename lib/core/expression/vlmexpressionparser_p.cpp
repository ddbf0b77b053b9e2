/*
 * Turns expression text into a tree of expression nodes, or into a list of errors with line and
 * column positions. The whole text is tokenized first; the grammar functions then walk the token
 * array through one shared position and build nodes bottom-up. A function that fails records an
 * error and returns null, and its callers pass the null up while freeing what they hold. Limits on
 * depth and nesting leave by an exception instead, caught at the entry function at the end.
 * Ownership of a subtree moves with the returned pointer, so each step must hold, hand on or
 * delete it.
 */
#include "vlmexpressionparser_p.h"

#include "vlmexpressionfunction.h"
#include "vlmexpressionfunctions_p.h"
#include "vlmexpressionnodeimpl.h"

#include <QVector>

#include <memory>

// A hand-written recursive descent parser. The text is first cut into tokens; the grammar,
// from the loosest binding to the tightest:
//
//   or         := and ( OR and )*
//   and        := not ( AND not )*
//   not        := NOT not | comparison
//   comparison := concat ( compop concat | [NOT] IN '(' list ')' | IS [NOT] concat )*
//   concat     := additive ( '||' additive )*
//   additive   := term ( ('+'|'-') term )*
//   term       := unary ( ('*'|'/'|'//'|'%') unary )*
//   unary      := ('-'|'+') unary | power
//   power      := primary [ '^' unary ]
//   primary    := number | string | NULL | TRUE | FALSE | column | "column" | @variable
//               | function '(' [ arg ( ',' arg )* ] ')' | $function | '(' or ')'
//               | CASE ( WHEN or THEN or )+ [ ELSE or ] END
//   arg        := name ':=' or | or
//
// Every parse function reports the depth of the tree it returns; a tree deeper than
// VLM_EXPRESSION_MAX_DEPTH is refused with an error, which also bounds the recursion of
// the parser itself.

namespace
{
  enum class Tok
  {
    Number,
    String,
    QuotedIdent,
    // Unquoted words, keywords and $names included; the grammar tells them apart later, through
    // isKeyword() and isReserved().
    Ident,
    // The text leaves out the leading @.
    Variable,
    Op,
    LParen,
    RParen,
    Comma,
    // Kept apart from Op so that no operator level can take := for one of its own; only
    // parseFunctionCall() looks for it.
    Assign,
    // Closes every complete token list, which lets the grammar look at the current token without a
    // bounds check.
    End
  };

  // One token with its source span. Lines and columns count from 1 and the last column is
  // inclusive, so a one-character token has equal first and last columns.
  struct Token
  {
    Tok type = Tok::End;
    QString text;     // operator text, identifier, string contents
    QVariant value;   // number value
    int firstLine = 1, firstColumn = 1, lastLine = 1, lastColumn = 1;
  };

  // Thrown when a limit is exceeded. It carries nothing, because the message is put in the error
  // list before the throw.
  class DepthError
  {
  };

  // Holds the state of one parse. It keeps references to the caller's text and error list, so both
  // must outlive it.
  class Parser
  {
    public:
      Parser( const QString &text, QList<VlmExpression::ParserError> &errors )
        : mText( text ), mErrors( errors )
      {}

      // Returns the root, owned by the caller, or null. Null without a recorded error means that
      // the text held no token.
      VlmExpressionNode *run()
      {
        // Tokenizing covers the whole text before any grammar runs, so a bad character at the end
        // is reported in preference to a syntax error further left.
        if ( !tokenize() )
          return nullptr;
        if ( mTokens.size() == 1 )
          return nullptr; // nothing but blanks and comments: an empty expression
        int depth = 0;
        std::unique_ptr<VlmExpressionNode> root( parseOr( depth ) );
        if ( !root )
          return nullptr;
        // parseOr() stops at the first token it can't use. In "a b" it returns column a and leaves
        // b, which has to be refused here or it would be silently dropped.
        if ( cur().type != Tok::End )
        {
          unexpected( cur() );
          return nullptr;
        }
        return root.release();
      }

    private:
      const QString &mText;
      QList<VlmExpression::ParserError> &mErrors;
      // Filled by tokenize() and not changed afterwards, so references from cur(), peek() and
      // prev() stay valid throughout the grammar phase.
      QVector<Token> mTokens;
      // Index of the current token. It only moves forward: the grammar decides by looking ahead
      // and never backs up.
      int mPos = 0;

      // ------------------------------------------------------------ errors
      void error( const Token &t, const QString &message, VlmExpression::ParserError::ParserErrorType type = VlmExpression::ParserError::Unknown )
      {
        VlmExpression::ParserError e;
        e.errorType = type;
        e.errorMsg = message;
        e.firstLine = t.firstLine;
        e.firstColumn = t.firstColumn;
        e.lastLine = t.lastLine;
        e.lastColumn = t.lastColumn;
        mErrors.append( e );
      }

      // Like error(), but the span runs from the start of one token to the end of another, so that
      // a whole call can be marked.
      void errorSpan( const Token &first, const Token &last, const QString &message, VlmExpression::ParserError::ParserErrorType type )
      {
        VlmExpression::ParserError e;
        e.errorType = type;
        e.errorMsg = message;
        e.firstLine = first.firstLine;
        e.firstColumn = first.firstColumn;
        e.lastLine = last.lastLine;
        e.lastColumn = last.lastColumn;
        mErrors.append( e );
      }

      static QString describe( const Token &t )
      {
        switch ( t.type )
        {
          case Tok::End:
            return QStringLiteral( "end of expression" );
          case Tok::String:
            return QStringLiteral( "string '%1'" ).arg( t.text );
          case Tok::Number:
            return QStringLiteral( "number %1" ).arg( t.text );
          case Tok::QuotedIdent:
            return QStringLiteral( "column \"%1\"" ).arg( t.text );
          default:
            return QStringLiteral( "'%1'" ).arg( t.text );
        }
      }

      void unexpected( const Token &t )
      {
        error( t, QStringLiteral( "syntax error, unexpected %1" ).arg( describe( t ) ) );
      }

      // Records the error at the current token, which is where the limit was noticed, and throws.
      // Raw node pointers must be deleted before calling this with a depth over the limit; those
      // in smart pointers are freed as the stack unwinds.
      void checkDepth( int depth )
      {
        if ( depth > VLM_EXPRESSION_MAX_DEPTH )
        {
          error( cur(), QStringLiteral( "Expression is nested too deeply (more than %1 levels)" ).arg( VLM_EXPRESSION_MAX_DEPTH ) );
          throw DepthError();
        }
      }

      // ------------------------------------------------------------ tokens
      bool tokenize()
      {
        // Cuts the text into mTokens in one pass and stops at the first error, returning false.
        // Each round of the outer loop skips blanks and comments, then reads one token.
        const int n = mText.length();
        int i = 0;
        int line = 1;
        // Index of the first character of the current line. In "a", newline, "bc" the c is at
        // index 3 and the line starts at 2, which gives column 3 - 2 + 1 = 2.
        int lineStart = 0;
        auto column = [&]( int pos ) { return pos - lineStart + 1; };
        // Keeps line and lineStart right when a stretch of text is skipped in one jump, as a block
        // comment is.
        auto advanceNewlines = [&]( int from, int to )
        {
          for ( int k = from; k < to; ++k )
            if ( mText.at( k ) == '\n' )
            {
              ++line;
              lineStart = k + 1;
            }
        };

        while ( true )
        {
          // blanks and comments
          while ( i < n )
          {
            const QChar c = mText.at( i );
            if ( c == '\n' )
            {
              ++line;
              lineStart = i + 1;
              ++i;
            }
            else if ( c.isSpace() )
              ++i;
            else if ( c == '-' && i + 1 < n && mText.at( i + 1 ) == '-' )
            {
              // Stops on the newline without consuming it, so the branch above counts the line.
              // Two adjacent minus signs therefore begin a comment: "1--2" reads as just 1, while
              // "1 - -2" is a subtraction.
              while ( i < n && mText.at( i ) != '\n' )
                ++i;
            }
            else if ( c == '/' && i + 1 < n && mText.at( i + 1 ) == '*' )
            {
              const int end = mText.indexOf( QLatin1String( "*/" ), i + 2 );
              if ( end < 0 )
              {
                Token t;
                t.firstLine = t.lastLine = line;
                t.firstColumn = column( i );
                t.lastColumn = column( i + 1 );
                error( t, QStringLiteral( "Unterminated comment" ) );
                return false;
              }
              advanceNewlines( i, end + 2 );
              i = end + 2;
            }
            else
              break;
          }

          Token t;
          // The start is stored before the token is read, since a quoted text with line breaks
          // moves line and lineStart.
          t.firstLine = line;
          t.firstColumn = column( i );
          if ( i >= n )
          {
            t.type = Tok::End;
            t.lastLine = line;
            t.lastColumn = t.firstColumn;
            mTokens.append( t );
            return true;
          }

          const int start = i;
          const QChar c = mText.at( i );
          // Completes the token and stores a copy of it. Text and value must be set before the
          // call, and i must already stand just past the token, because the last column is taken
          // from i - 1.
          auto finish = [&]( Tok type )
          {
            t.type = type;
            t.lastLine = line;
            t.lastColumn = column( i - 1 );
            mTokens.append( t );
          };

          // A sign is never part of a number: "-5" is a minus operator and the number 5. A dot
          // starts a number only when a digit follows.
          if ( c.isDigit() || ( c == '.' && i + 1 < n && mText.at( i + 1 ).isDigit() ) )
          {
            bool isReal = false;
            while ( i < n && mText.at( i ).isDigit() )
              ++i;
            if ( i < n && mText.at( i ) == '.' )
            {
              isReal = true;
              ++i;
              while ( i < n && mText.at( i ).isDigit() )
                ++i;
            }
            // The exponent is taken only if at least one digit follows it, which is why j looks
            // ahead before i moves. "2e3" is one real number; "2e" gives the number 2 and then the
            // identifier e.
            if ( i < n && ( mText.at( i ) == 'e' || mText.at( i ) == 'E' ) )
            {
              int j = i + 1;
              if ( j < n && ( mText.at( j ) == '+' || mText.at( j ) == '-' ) )
                ++j;
              if ( j < n && mText.at( j ).isDigit() )
              {
                isReal = true;
                i = j;
                while ( i < n && mText.at( i ).isDigit() )
                  ++i;
              }
            }
            t.text = mText.mid( start, i - start );
            bool ok = false;
            if ( !isReal )
            {
              const qlonglong v = t.text.toLongLong( &ok );
              // The smallest type that fits is chosen: 2147483647 becomes an int and 2147483648 a
              // 64-bit integer.
              if ( ok )
                t.value = ( v >= INT_MIN && v <= INT_MAX ) ? QVariant( static_cast<int>( v ) ) : QVariant( v );
            }
            // Reached by numbers with a fraction or exponent, and by whole numbers too big for 64
            // bits: 9223372036854775808 becomes a double instead of an error.
            if ( !ok )
              t.value = QVariant( t.text.toDouble() );
            finish( Tok::Number );
          }
          else if ( c == '\'' || c == '"' )
          {
            // '' inside a string and "" inside a quoted name stand for the quote itself; an
            // empty string is an empty value, not a null one
            QString value = QLatin1String( "" );
            ++i;
            bool closed = false;
            while ( i < n )
            {
              const QChar d = mText.at( i );
              if ( d == c )
              {
                // A doubled quote adds one quote and goes on, so 'it''s' yields it's. The
                // lookahead must come before the closing test, or the text would end at the first
                // of the two. Backslashes get no special treatment and are kept as they are.
                if ( i + 1 < n && mText.at( i + 1 ) == c )
                {
                  value += c;
                  i += 2;
                  continue;
                }
                ++i;
                closed = true;
                break;
              }
              // Quoted text may span lines; without this count the positions of all later tokens
              // would be off.
              if ( d == '\n' )
              {
                ++line;
                lineStart = i + 1;
              }
              value += d;
              ++i;
            }
            if ( !closed )
            {
              t.lastLine = line;
              t.lastColumn = column( i - 1 );
              error( t, c == '\'' ? QStringLiteral( "Unterminated string" ) : QStringLiteral( "Unterminated quoted column name" ) );
              return false;
            }
            t.text = value;
            finish( c == '\'' ? Tok::String : Tok::QuotedIdent );
          }
          else if ( c.isLetter() || c == '_' || c == '$' || c == '@' )
          {
            ++i;
            // The characters $ and @ are accepted only in first place; digits are accepted from
            // the second character on.
            while ( i < n && ( mText.at( i ).isLetterOrNumber() || mText.at( i ) == '_' ) )
              ++i;
            if ( c == '@' )
            {
              t.text = mText.mid( start + 1, i - start - 1 );
              // A lone @ names no variable. The token's text is set to @ so that the message has
              // something to show.
              if ( t.text.isEmpty() )
              {
                t.text = QStringLiteral( "@" );
                t.lastLine = line;
                t.lastColumn = column( start );
                unexpected( t );
                return false;
              }
              finish( Tok::Variable );
            }
            else
            {
              t.text = mText.mid( start, i - start );
              finish( Tok::Ident );
            }
          }
          else
          {
            // The first match wins, so two-character operators must stand before the one-character
            // operators they begin with: with "<" ahead of "<=", "a<=b" would be read as "<"
            // followed by "=". A colon alone isn't in the table and is refused as an unexpected
            // character.
            static const char *const ops[] = { ":=", "<=", ">=", "<>", "!=", "==", "||", "//", "=", "<", ">", "~", "+", "-", "*", "/", "%", "^", nullptr };
            const QStringRef rest = mText.midRef( i );
            QString op;
            for ( int k = 0; ops[k]; ++k )
            {
              if ( rest.startsWith( QLatin1String( ops[k] ) ) )
              {
                op = QLatin1String( ops[k] );
                break;
              }
            }
            if ( c == '(' || c == ')' || c == ',' )
            {
              ++i;
              t.text = QString( c );
              finish( c == '(' ? Tok::LParen : c == ')' ? Tok::RParen : Tok::Comma );
            }
            else if ( !op.isEmpty() )
            {
              i += op.length();
              t.text = op;
              finish( op == QLatin1String( ":=" ) ? Tok::Assign : Tok::Op );
            }
            else
            {
              ++i;
              t.text = QString( c );
              t.lastLine = line;
              t.lastColumn = t.firstColumn;
              error( t, QStringLiteral( "syntax error, unexpected character '%1'" ).arg( c ) );
              return false;
            }
          }
        }
      }

      const Token &cur() const { return mTokens.at( mPos ); }
      // Clamped to the End token, so looking ahead near the end of the list is allowed.
      const Token &peek( int k = 1 ) const { return mTokens.at( std::min( mPos + k, static_cast<int>( mTokens.size() ) - 1 ) ); }
      void next()
      {
        // The position never passes the End token, however often this is called.
        if ( mPos < mTokens.size() - 1 )
          ++mPos;
      }

      // Keywords match in any case, but only unquoted: "and" in double quotes is a QuotedIdent and
      // so can name a column.
      bool isKeyword( const Token &t, const char *kw ) const
      {
        return t.type == Tok::Ident && t.text.compare( QLatin1String( kw ), Qt::CaseInsensitive ) == 0;
      }
      bool isOp( const Token &t, const char *op ) const
      {
        return t.type == Tok::Op && t.text == QLatin1String( op );
      }

      // Words that can't be a bare column or function name. NULL, TRUE and FALSE are absent
      // because parsePrimary() turns them into literals before it asks here.
      static bool isReserved( const QString &word )
      {
        static const char *const words[] = { "AND", "OR", "NOT", "IN", "LIKE", "ILIKE", "IS", "CASE", "WHEN", "THEN", "ELSE", "END", nullptr };
        for ( int k = 0; words[k]; ++k )
          if ( word.compare( QLatin1String( words[k] ), Qt::CaseInsensitive ) == 0 )
            return true;
        return false;
      }

      // Gives the node the span from first to last and returns it with its own type, so it can
      // wrap a new expression directly.
      template<class T> T *place( T *node, const Token &first, const Token &last )
      {
        node->parserFirstLine = first.firstLine;
        node->parserFirstColumn = first.firstColumn;
        node->parserLastLine = last.lastLine;
        node->parserLastColumn = last.lastColumn;
        return node;
      }

      // The token consumed last, used as the end of a span once an operand has been parsed.
      const Token &prev() const { return mTokens.at( std::max( 0, mPos - 1 ) ); }

      // Joins two operands, neither of which may be null, and takes ownership of both even when it
      // throws. The span runs from the start of the left node to the end of the right one. The
      // depth is one more than that of the deeper operand: 2 for "a + b".
      VlmExpressionNode *binary( VlmExpressionNodeBinaryOperator::BinaryOperator op, VlmExpressionNode *left, int leftDepth,
                                 VlmExpressionNode *right, int rightDepth, int &depth )
      {
        auto *node = new VlmExpressionNodeBinaryOperator( op, left, right );
        node->parserFirstLine = left->parserFirstLine;
        node->parserFirstColumn = left->parserFirstColumn;
        node->parserLastLine = right->parserLastLine;
        node->parserLastColumn = right->parserLastColumn;
        depth = 1 + std::max( leftDepth, rightDepth );
        if ( depth > VLM_EXPRESSION_MAX_DEPTH )
        {
          // Deletes both operands along with the node, which owns them; the call that follows then
          // records the error and throws.
          delete node;
          checkDepth( depth );
        }
        return node;
      }

      // ------------------------------------------------------------ grammar
      typedef VlmExpressionNode *( Parser::*Level )( int & );

      VlmExpressionNode *parseOr( int &depth )
      {
        return parseLeftChain( &Parser::parseAnd, depth, [this]( const Token &t, VlmExpressionNodeBinaryOperator::BinaryOperator &op )
        {
          if ( isKeyword( t, "OR" ) ) { op = VlmExpressionNodeBinaryOperator::boOr; return true; }
          return false;
        } );
      }

      VlmExpressionNode *parseAnd( int &depth )
      {
        return parseLeftChain( &Parser::parseNot, depth, [this]( const Token &t, VlmExpressionNodeBinaryOperator::BinaryOperator &op )
        {
          if ( isKeyword( t, "AND" ) ) { op = VlmExpressionNodeBinaryOperator::boAnd; return true; }
          return false;
        } );
      }

      // Shared loop for the left-associative levels. It reads one operand, then folds in each
      // further operator and operand, so "a - b - c" becomes (a - b) - c. The match function must
      // set op whenever it returns true. A chain is read without recursion, yet each fold adds a
      // level: "a + b + c + d" has depth 4, so a long chain can reach the depth limit.
      template<class Match>
      VlmExpressionNode *parseLeftChain( Level operand, int &depth, Match match )
      {
        int leftDepth = 0;
        std::unique_ptr<VlmExpressionNode> left( ( this->*operand )( leftDepth ) );
        if ( !left )
          return nullptr;
        VlmExpressionNodeBinaryOperator::BinaryOperator op;
        while ( match( cur(), op ) )
        {
          next();
          int rightDepth = 0;
          VlmExpressionNode *right = ( this->*operand )( rightDepth );
          if ( !right )
            return nullptr;
          int d = 0;
          // Released before the call because binary() owns it from then on, also when it throws;
          // keeping it in left as well would delete it twice.
          VlmExpressionNode *l = left.release();
          try
          {
            left.reset( binary( op, l, leftDepth, right, rightDepth, d ) );
          }
          catch ( DepthError & )
          {
            throw;
          }
          leftDepth = d;
        }
        depth = leftDepth;
        return left.release();
      }

      // Binds looser than the comparisons: "NOT a = b" is NOT (a = b). Repeated NOTs recurse
      // through the guarded variant, so a long run of them hits the nesting limit.
      VlmExpressionNode *parseNot( int &depth )
      {
        if ( isKeyword( cur(), "NOT" ) )
        {
          const Token first = cur();
          next();
          int d = 0;
          VlmExpressionNode *operand = parseNotGuarded( d );
          if ( !operand )
            return nullptr;
          depth = d + 1;
          checkDepthOwned( operand, depth );
          return place( new VlmExpressionNodeUnaryOperator( VlmExpressionNodeUnaryOperator::uoNot, operand ), first, prev() );
        }
        return parseComparison( depth );
      }

      // Recursion guard: the number of nested parse calls is bounded like the depth of the tree.
      int mNesting = 0;
      // Counts grammar calls that are open at the same time. The tree depth alone can't bound the
      // recursion, since parentheses and unary plus recurse without adding a node. Each pair of
      // parentheses costs two counts, one in parseOrGuarded() and one in parseUnary(): "((1))"
      // reaches 5.
      struct NestingGuard
      {
        Parser *p;
        NestingGuard( Parser *parser ) : p( parser )
        {
          if ( ++p->mNesting > VLM_EXPRESSION_MAX_NESTING )
          {
            // The destructor doesn't run for an object whose constructor throws, so the count is
            // taken back by hand.
            --p->mNesting;
            p->error( p->cur(), QStringLiteral( "Expression is nested too deeply (more than %1 levels)" ).arg( VLM_EXPRESSION_MAX_NESTING ) );
            throw DepthError();
          }
        }
        ~NestingGuard() { --p->mNesting; }
      };

      VlmExpressionNode *parseNotGuarded( int &depth )
      {
        NestingGuard guard( this );
        return parseNot( depth );
      }

      // For a node held by a raw pointer only: it is deleted before checkDepth() throws, as
      // nothing else would free it.
      void checkDepthOwned( VlmExpressionNode *node, int depth )
      {
        if ( depth > VLM_EXPRESSION_MAX_DEPTH )
        {
          delete node;
          checkDepth( depth );
        }
      }

      // Recognizes the comparison operators of a single token and sets op only when it returns
      // true. IN, IS and the NOT forms need more than one token and are handled by
      // parseComparison().
      bool comparisonOp( const Token &t, VlmExpressionNodeBinaryOperator::BinaryOperator &op ) const
      {
        if ( t.type == Tok::Op )
        {
          if ( t.text == QLatin1String( "=" ) || t.text == QLatin1String( "==" ) ) { op = VlmExpressionNodeBinaryOperator::boEQ; return true; }
          if ( t.text == QLatin1String( "<>" ) || t.text == QLatin1String( "!=" ) ) { op = VlmExpressionNodeBinaryOperator::boNE; return true; }
          if ( t.text == QLatin1String( "<=" ) ) { op = VlmExpressionNodeBinaryOperator::boLE; return true; }
          if ( t.text == QLatin1String( ">=" ) ) { op = VlmExpressionNodeBinaryOperator::boGE; return true; }
          if ( t.text == QLatin1String( "<" ) ) { op = VlmExpressionNodeBinaryOperator::boLT; return true; }
          if ( t.text == QLatin1String( ">" ) ) { op = VlmExpressionNodeBinaryOperator::boGT; return true; }
          if ( t.text == QLatin1String( "~" ) ) { op = VlmExpressionNodeBinaryOperator::boRegexp; return true; }
          return false;
        }
        if ( isKeyword( t, "LIKE" ) ) { op = VlmExpressionNodeBinaryOperator::boLike; return true; }
        if ( isKeyword( t, "ILIKE" ) ) { op = VlmExpressionNodeBinaryOperator::boILike; return true; }
        return false;
      }

      // All comparisons share one level and chain to the left, so "a = b = c" compares the result
      // of a = b with c.
      VlmExpressionNode *parseComparison( int &depth )
      {
        int leftDepth = 0;
        std::unique_ptr<VlmExpressionNode> left( parseConcat( leftDepth ) );
        if ( !left )
          return nullptr;
        while ( true )
        {
          VlmExpressionNodeBinaryOperator::BinaryOperator op;
          bool negated = false;
          // NOT is consumed only when LIKE, ILIKE or IN follows. Any other NOT at this place is
          // left alone, ends the loop and is reported by whoever meets it.
          if ( isKeyword( cur(), "NOT" ) && ( isKeyword( peek(), "LIKE" ) || isKeyword( peek(), "ILIKE" ) || isKeyword( peek(), "IN" ) ) )
          {
            negated = true;
            next();
          }
          if ( isKeyword( cur(), "IN" ) )
          {
            next();
            // parseInList() owns the tested node from the start of the call, so left must let go
            // of it first. The old depth goes in by value and the same variable receives the new
            // one. The loop then goes on, so a further comparison may follow the list.
            left.reset( parseInList( left.release(), leftDepth, negated, leftDepth ) );
            if ( !left )
              return nullptr;
            continue;
          }
          if ( isKeyword( cur(), "IS" ) )
          {
            next();
            op = VlmExpressionNodeBinaryOperator::boIs;
            // NOT after IS belongs to the operator: "a IS NOT NULL" is one binary node with a NULL
            // literal on the right, not a negated operand.
            if ( isKeyword( cur(), "NOT" ) )
            {
              op = VlmExpressionNodeBinaryOperator::boIsNot;
              next();
            }
          }
          else if ( comparisonOp( cur(), op ) )
          {
            next();
            // Only LIKE and ILIKE can get here negated, because the lookahead admits just these
            // and IN, and IN has been dealt with above.
            if ( negated )
              op = op == VlmExpressionNodeBinaryOperator::boLike ? VlmExpressionNodeBinaryOperator::boNotLike : VlmExpressionNodeBinaryOperator::boNotILike;
          }
          else
            break;

          int rightDepth = 0;
          VlmExpressionNode *right = parseConcat( rightDepth );
          if ( !right )
            return nullptr;
          int d = 0;
          left.reset( binary( op, left.release(), leftDepth, right, rightDepth, d ) );
          leftDepth = d;
        }
        depth = leftDepth;
        return left.release();
      }

      // Parses the parenthesized list after IN, with the current token where the opening
      // parenthesis is expected. Takes ownership of tested in every case, failures included.
      VlmExpressionNode *parseInList( VlmExpressionNode *tested, int testedDepth, bool notIn, int &depth )
      {
        std::unique_ptr<VlmExpressionNode> node( tested );
        if ( cur().type != Tok::LParen )
        {
          unexpected( cur() );
          return nullptr;
        }
        next();
        auto list = std::make_unique<VlmExpressionNode::NodeList>();
        int maxDepth = testedDepth;
        // At least one item is required; unlike a call's arguments, the list can't be empty.
        if ( cur().type == Tok::RParen )
        {
          unexpected( cur() );
          return nullptr;
        }
        while ( true )
        {
          int d = 0;
          VlmExpressionNode *item = parseOrGuarded( d );
          if ( !item )
            return nullptr;
          list->append( item );
          maxDepth = std::max( maxDepth, d );
          if ( cur().type == Tok::Comma )
          {
            next();
            continue;
          }
          if ( cur().type == Tok::RParen )
            break;
          unexpected( cur() );
          return nullptr;
        }
        const Token last = cur();
        next();
        // One level above the deepest of the tested node and the items: "a IN (1, 2)" has depth 2.
        depth = maxDepth + 1;
        if ( depth > VLM_EXPRESSION_MAX_DEPTH )
          checkDepth( depth );
        auto *in = new VlmExpressionNodeInOperator( node.release(), list.release(), notIn );
        // The tested node now belongs to the new node but is still alive, so its start can be read
        // for the span.
        in->parserFirstLine = tested->parserFirstLine;
        in->parserFirstColumn = tested->parserFirstColumn;
        in->parserLastLine = last.lastLine;
        in->parserLastColumn = last.lastColumn;
        return in;
      }

      // Entry for each subexpression inside parentheses, lists, calls and CASE. These go through
      // the guard, as they are where the grammar recurses back to its loosest level.
      VlmExpressionNode *parseOrGuarded( int &depth )
      {
        NestingGuard guard( this );
        return parseOr( depth );
      }

      VlmExpressionNode *parseConcat( int &depth )
      {
        return parseLeftChain( &Parser::parseAdditive, depth, [this]( const Token &t, VlmExpressionNodeBinaryOperator::BinaryOperator &op )
        {
          if ( isOp( t, "||" ) ) { op = VlmExpressionNodeBinaryOperator::boConcat; return true; }
          return false;
        } );
      }

      VlmExpressionNode *parseAdditive( int &depth )
      {
        return parseLeftChain( &Parser::parseTerm, depth, [this]( const Token &t, VlmExpressionNodeBinaryOperator::BinaryOperator &op )
        {
          if ( isOp( t, "+" ) ) { op = VlmExpressionNodeBinaryOperator::boPlus; return true; }
          if ( isOp( t, "-" ) ) { op = VlmExpressionNodeBinaryOperator::boMinus; return true; }
          return false;
        } );
      }

      // The operands are unary expressions, so "a * -b" needs no parentheses.
      VlmExpressionNode *parseTerm( int &depth )
      {
        return parseLeftChain( &Parser::parseUnary, depth, [this]( const Token &t, VlmExpressionNodeBinaryOperator::BinaryOperator &op )
        {
          if ( isOp( t, "*" ) ) { op = VlmExpressionNodeBinaryOperator::boMul; return true; }
          if ( isOp( t, "/" ) ) { op = VlmExpressionNodeBinaryOperator::boDiv; return true; }
          if ( isOp( t, "//" ) ) { op = VlmExpressionNodeBinaryOperator::boIntDiv; return true; }
          if ( isOp( t, "%" ) ) { op = VlmExpressionNodeBinaryOperator::boMod; return true; }
          return false;
        } );
      }

      // Signs bind looser than ^, since the operand falls through to parsePower(): "-2 ^ 2" is -(2
      // ^ 2), that is -4.
      VlmExpressionNode *parseUnary( int &depth )
      {
        NestingGuard guard( this );
        if ( isOp( cur(), "-" ) || isOp( cur(), "+" ) )
        {
          const Token first = cur();
          const bool minus = first.text == QLatin1String( "-" );
          next();
          int d = 0;
          VlmExpressionNode *operand = parseUnary( d );
          if ( !operand )
            return nullptr;
          // A plus sign leaves no node, so the operand keeps its own depth and a span without the
          // sign.
          if ( !minus )
          {
            depth = d;
            return operand;
          }
          depth = d + 1;
          checkDepthOwned( operand, depth );
          return place( new VlmExpressionNodeUnaryOperator( VlmExpressionNodeUnaryOperator::uoMinus, operand ), first, prev() );
        }
        return parsePower( depth );
      }

      // The exponent is parsed as a unary expression, which can itself hold a power. That makes ^
      // right-associative, "2 ^ 3 ^ 2" being 2 ^ 9 = 512, and allows "2 ^ -1".
      VlmExpressionNode *parsePower( int &depth )
      {
        int baseDepth = 0;
        VlmExpressionNode *base = parsePrimary( baseDepth );
        if ( !base )
          return nullptr;
        if ( isOp( cur(), "^" ) )
        {
          // Holds the base while the exponent is parsed, so that it is freed if that fails or
          // throws.
          std::unique_ptr<VlmExpressionNode> owned( base );
          next();
          int expDepth = 0;
          VlmExpressionNode *exponent = parseUnary( expDepth );
          if ( !exponent )
            return nullptr;
          return binary( VlmExpressionNodeBinaryOperator::boPow, owned.release(), baseDepth, exponent, expDepth, depth );
        }
        depth = baseDepth;
        return base;
      }

      // Parses the tightest level. The depth is set to 1 for a leaf, and the branches that build
      // something deeper overwrite it.
      VlmExpressionNode *parsePrimary( int &depth )
      {
        const Token t = cur();
        depth = 1;
        switch ( t.type )
        {
          case Tok::Number:
            next();
            return place( new VlmExpressionNodeLiteral( t.value ), t, t );
          case Tok::String:
            next();
            return place( new VlmExpressionNodeLiteral( t.text ), t, t );
          case Tok::QuotedIdent:
            next();
            return place( new VlmExpressionNodeColumnRef( t.text ), t, t );
          case Tok::Variable:
          {
            next();
            // A variable becomes a call of the function var with the name as a string literal: @x
            // builds the same call as var('x'). Both nodes carry the span of the variable.
            auto *args = new VlmExpressionNode::NodeList();
            args->append( place( new VlmExpressionNodeLiteral( t.text ), t, t ) );
            depth = 2;
            return place( new VlmExpressionNodeFunction( QStringLiteral( "var" ), args ), t, t );
          }
          case Tok::LParen:
          {
            next();
            VlmExpressionNode *inner = parseOrGuarded( depth );
            if ( !inner )
              return nullptr;
            if ( cur().type != Tok::RParen )
            {
              delete inner;
              unexpected( cur() );
              return nullptr;
            }
            next();
            // The inner node is returned as it is: parentheses add no depth, and its span doesn't
            // include them.
            return inner;
          }
          case Tok::Ident:
          {
            if ( isKeyword( t, "NULL" ) )
            {
              next();
              return place( new VlmExpressionNodeLiteral( QVariant() ), t, t );
            }
            if ( isKeyword( t, "TRUE" ) || isKeyword( t, "FALSE" ) )
            {
              next();
              return place( new VlmExpressionNodeLiteral( QVariant( isKeyword( t, "TRUE" ) ) ), t, t );
            }
            if ( isKeyword( t, "CASE" ) )
              return parseCase( depth );
            // Must come before the tests for a call and a column, or a stray "THEN" would be taken
            // for a column name.
            if ( isReserved( t.text ) )
            {
              unexpected( t );
              return nullptr;
            }
            // Blanks are gone by now, so "f (x)" is a call as well. A $name followed by a
            // parenthesis also takes this way and may have arguments.
            if ( peek().type == Tok::LParen )
              return parseFunctionCall( depth );
            // A $name without parentheses is a call with an empty argument list; any other bare
            // word is a column.
            if ( t.text.startsWith( '$' ) )
            {
              next();
              return makeFunction( t, t, new VlmExpressionNode::NodeList(), depth );
            }
            next();
            return place( new VlmExpressionNodeColumnRef( t.text ), t, t );
          }
          default:
            unexpected( t );
            return nullptr;
        }
      }

      // Parses CASE through END, with one or more WHEN pairs and an optional ELSE. The pairs sit
      // as raw pointers in a list that doesn't delete them, so every way out after the first pair
      // must either clean up or hand them to the node.
      VlmExpressionNode *parseCase( int &depth )
      {
        const Token first = cur();
        next();
        VlmExpressionNodeCondition::WhenThenList pairs;
        // Clearing the list after deleting makes a second call harmless, which the depth check
        // further down relies on: it cleans up, throws, and the handler cleans up again.
        auto cleanup = [&pairs]() { qDeleteAll( pairs ); pairs.clear(); };
        int maxDepth = 0;
        try
        {
          if ( !isKeyword( cur(), "WHEN" ) )
          {
            unexpected( cur() );
            return nullptr;
          }
          while ( isKeyword( cur(), "WHEN" ) )
          {
            next();
            int d1 = 0;
            std::unique_ptr<VlmExpressionNode> when( parseOrGuarded( d1 ) );
            if ( !when )
            {
              cleanup();
              return nullptr;
            }
            if ( !isKeyword( cur(), "THEN" ) )
            {
              unexpected( cur() );
              cleanup();
              return nullptr;
            }
            next();
            int d2 = 0;
            VlmExpressionNode *then = parseOrGuarded( d2 );
            if ( !then )
            {
              cleanup();
              return nullptr;
            }
            // From here the pair owns both nodes, and the list is what keeps track of the pair.
            pairs.append( new VlmExpressionNodeCondition::WhenThen( when.release(), then ) );
            maxDepth = std::max( { maxDepth, d1, d2 } );
          }
          std::unique_ptr<VlmExpressionNode> elseExp;
          if ( isKeyword( cur(), "ELSE" ) )
          {
            next();
            int d = 0;
            elseExp.reset( parseOrGuarded( d ) );
            if ( !elseExp )
            {
              cleanup();
              return nullptr;
            }
            maxDepth = std::max( maxDepth, d );
          }
          if ( !isKeyword( cur(), "END" ) )
          {
            unexpected( cur() );
            cleanup();
            return nullptr;
          }
          const Token last = cur();
          next();
          // Adds two levels to the deepest part, so "CASE WHEN a THEN b END" has depth 3.
          depth = maxDepth + 2;
          if ( depth > VLM_EXPRESSION_MAX_DEPTH )
          {
            cleanup();
            checkDepth( depth );
          }
          // The node takes over the pairs and the ELSE part; the local list then goes away without
          // touching them.
          return place( new VlmExpressionNodeCondition( pairs, elseExp.release() ), first, last );
        }
        catch ( DepthError & )
        {
          cleanup();
          throw;
        }
      }

      // Reads a call whose name and opening parenthesis the caller has already seen, hence the two
      // unchecked steps. Only the shape of the list is checked here; whether the arguments suit
      // the function is decided in makeFunction().
      VlmExpressionNode *parseFunctionCall( int &depth )
      {
        const Token nameTok = cur();
        next(); // name
        next(); // (
        auto args = std::make_unique<VlmExpressionNode::NodeList>();
        int maxDepth = 0;
        if ( cur().type != Tok::RParen )
        {
          while ( true )
          {
            QString argName;
            // The name is taken by looking one token ahead for :=, before the expression parser
            // sees it. A reserved word can therefore name an argument, as in "f(end := 1)".
            if ( cur().type == Tok::Ident && peek().type == Tok::Assign )
            {
              argName = cur().text;
              next();
              next();
            }
            int d = 0;
            VlmExpressionNode *arg = parseOrGuarded( d );
            if ( !arg )
              return nullptr;
            maxDepth = std::max( maxDepth, d );
            if ( argName.isEmpty() )
              args->append( arg );
            else
              args->append( new VlmExpressionNode::NamedNode( argName, arg ) );
            if ( cur().type == Tok::Comma )
            {
              next();
              continue;
            }
            if ( cur().type == Tok::RParen )
              break;
            unexpected( cur() );
            return nullptr;
          }
        }
        const Token last = cur();
        next();
        // Passes on the depth of the deepest argument, 0 if there are none; makeFunction() adds
        // the levels of the call.
        depth = maxDepth;
        return makeFunction( nameTok, last, args.release(), depth );
      }

      // Looks up the function, validates the arguments and builds the node. Takes ownership of
      // argList in every case. On entry depth is that of the arguments, on return that of the
      // whole call.
      VlmExpressionNode *makeFunction( const Token &nameTok, const Token &last, VlmExpressionNode::NodeList *argList, int &depth )
      {
        std::unique_ptr<VlmExpressionNode::NodeList> args( argList );
        // The function of the name read, held while the call is checked and its node made:
        // another thread may register and unregister functions meanwhile.
        const VlmHeldExpressionFunction fd( -1, nameTok.text );
        if ( !fd )
        {
          // The arguments have been parsed by now, so with two unknown names in "f(g(1))" it is g
          // that gets reported. The span covers the call up to its last token.
          errorSpan( nameTok, last, QStringLiteral( "Function '%1' is not known" ).arg( nameTok.text ), VlmExpression::ParserError::FunctionUnknown );
          return nullptr;
        }
        QString error;
        if ( !VlmExpressionNodeFunction::validateParams( fd.get(), args.get(), error ) )
        {
          VlmExpression::ParserError::ParserErrorType type = VlmExpression::ParserError::FunctionWrongArgs;
          if ( args->hasNamedNodes() && fd && !fd->parameters().isEmpty() )
            type = VlmExpression::ParserError::FunctionNamedArgsError;
          else if ( args->hasNamedNodes() )
            type = VlmExpression::ParserError::FunctionNamedArgsError;
          // The error type depends on the wording from validateParams(): a message with "invalid"
          // in it, in any case, overrides the types chosen above. Rewording those messages can
          // change the type that callers receive.
          if ( error.contains( QLatin1String( "invalid" ), Qt::CaseInsensitive ) )
            type = VlmExpression::ParserError::FunctionInvalidParams;
          errorSpan( nameTok, last, error, type );
          return nullptr;
        }
        // Each call adds two levels: in "f(g(x))" the column has depth 1, g(x) has 3 and the whole
        // has 5.
        depth = depth + 2;
        if ( depth > VLM_EXPRESSION_MAX_DEPTH )
          checkDepth( depth );
        // The node is given the name held by the function that was found, not the text as typed.
        return place( new VlmExpressionNodeFunction( fd->name(), args.release() ), nameTok, last );
      }
  };
}

// Entry point. Returns a tree that the caller must delete, or null. Null with an empty error list
// means a text of only blanks and comments; null with errors means failure. The list should be
// empty on entry, since an entry already in it also makes the result null.
VlmExpressionNode *vlmParseExpression( const QString &text, QList<VlmExpression::ParserError> &errors )
{
  Parser parser( text, errors );
  try
  {
    VlmExpressionNode *root = parser.run();
    if ( !errors.isEmpty() )
    {
      delete root;
      return nullptr;
    }
    return root;
  }
  catch ( DepthError & )
  {
    // The message is already in the list, and the partial trees were freed while the exception
    // passed through the grammar functions.
    return nullptr;
  }
  catch ( std::bad_alloc & )
  {
    // Running out of memory is reported as an ordinary parse error. No token is at hand, so no
    // position is set.
    VlmExpression::ParserError e;
    e.errorMsg = QStringLiteral( "Expression is too large" );
    errors.append( e );
    return nullptr;
  }
}
