#include "vlmexpressioncompiled_p.h"

#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressionfunction.h"
#include "vlmexpressionfunctions_p.h"
#include "vlmexpressionnodeimpl.h"
#include "vlmexpressionvalue_p.h"
#include "vlmfeature.h"

#include <climits>
#include <new>
#include <typeinfo>

using namespace VlmExpressionValue;

namespace
{
  // Deeper trees are left to the tree evaluator, which refuses the deepest of them: the
  // compiler recurses, and a compiled tree must fail where the tree fails.
  constexpr int MAX_COMPILE_DEPTH = 256;

  using B = VlmExpressionNodeBinaryOperator;

  template<class T> const T *exactly( const VlmExpressionNode *n )
  {
    // Python subclasses may reimplement the evaluation: only the library's own classes compile
    return n && typeid( *n ) == typeid( T ) ? static_cast<const T *>( n ) : nullptr;
  }

  //! Whether the tree under \a n is no deeper than MAX_COMPILE_DEPTH counted from \a depth.
  bool shallow( const VlmExpressionNode *n, int depth )
  {
    if ( !n )
      return true;
    if ( depth > MAX_COMPILE_DEPTH )
      return false;
    auto list = [depth]( const VlmExpressionNode::NodeList *l ) {
      if ( l )
        for ( const VlmExpressionNode *c : l->constList() )
          if ( !shallow( c, depth + 1 ) )
            return false;
      return true;
    };
    if ( auto u = dynamic_cast<const VlmExpressionNodeUnaryOperator *>( n ) )
      return shallow( u->operand(), depth + 1 );
    if ( auto b = dynamic_cast<const VlmExpressionNodeBinaryOperator *>( n ) )
      return shallow( b->opLeft(), depth + 1 ) && shallow( b->opRight(), depth + 1 );
    if ( auto in = dynamic_cast<const VlmExpressionNodeInOperator *>( n ) )
      return shallow( in->node(), depth + 1 ) && list( in->list() );
    if ( auto f = dynamic_cast<const VlmExpressionNodeFunction *>( n ) )
      return list( f->args() );
    if ( auto c = dynamic_cast<const VlmExpressionNodeCondition *>( n ) )
    {
      for ( const VlmExpressionNodeCondition::WhenThen *wt : c->conditions() )
        if ( wt && ( !shallow( wt->whenExp(), depth + 1 ) || !shallow( wt->thenExp(), depth + 1 ) ) )
          return false;
      return shallow( c->elseExp(), depth + 1 );
    }
    return true;
  }

  // ------------------------------------------------------------ typed values

  /*
   * One value of the evaluation: a plain number held as a machine value, NULL, a reference
   * to a variant that lives elsewhere for the whole evaluation (a constant of the program,
   * an attribute of the feature), or a variant of its own.
   */
  struct Val
  {
    enum Kind : unsigned char
    {
      Null,
      Int,
      Long,
      Double,
      Ref,
      Owned
    };

    Kind kind = Null;
    union
    {
      int i;
      qlonglong ll;
      double d;
      const QVariant *ref;
    };
    alignas( QVariant ) unsigned char store[sizeof( QVariant )];

    Val() : ll( 0 ) {}
    ~Val() { clear(); }
    Val( const Val & ) = delete;
    Val &operator=( const Val & ) = delete;

    QVariant &owned() { return *std::launder( reinterpret_cast<QVariant *>( store ) ); }
    const QVariant &owned() const { return *std::launder( reinterpret_cast<const QVariant *>( store ) ); }

    void clear()
    {
      if ( kind == Owned )
        owned().~QVariant();
      kind = Null;
    }
    void setNull() { clear(); }
    void setInt( int v )
    {
      clear();
      kind = Int;
      i = v;
    }
    void setBool( bool b ) { setInt( b ? 1 : 0 ); }
    void setLong( qlonglong v )
    {
      clear();
      kind = Long;
      ll = v;
    }
    //! The integer result of the tree's operators: a 32-bit value when both operands were and it fits.
    void setIntResult( qlonglong v, bool narrow )
    {
      if ( narrow && v >= INT_MIN && v <= INT_MAX )
        setInt( static_cast<int>( v ) );
      else
        setLong( v );
    }
    void setDouble( double v )
    {
      clear();
      kind = Double;
      d = v;
    }
    void setTvl( Tvl t )
    {
      if ( t == Unknown )
        setNull();
      else
        setBool( t == True );
    }

    //! Reads \a v, which outlives the evaluation: numbers by value, anything else by reference.
    void refer( const QVariant &v )
    {
      clear();
      const QVariant::Private &p = v.data_ptr();
      switch ( p.type )
      {
        case QMetaType::UnknownType:
          return;
        case QMetaType::Int:
          if ( !p.is_null )
          {
            kind = Int;
            i = p.data.i;
            return;
          }
          break;
        case QMetaType::LongLong:
          if ( !p.is_null )
          {
            kind = Long;
            ll = p.data.ll;
            return;
          }
          break;
        case QMetaType::Double:
          if ( !p.is_null )
          {
            kind = Double;
            d = p.data.d;
            return;
          }
          break;
        default:
          break;
      }
      kind = Ref;
      ref = &v;
    }

    //! Takes \a v: numbers by value, anything else kept.
    void own( QVariant &&v )
    {
      refer( v );
      if ( kind == Ref )
      {
        new ( store ) QVariant( std::move( v ) );
        kind = Owned;
      }
    }

    //! A referenced value becomes a value of its own (before code runs that could change it).
    void pin()
    {
      if ( kind == Ref )
      {
        const QVariant *v = ref;
        new ( store ) QVariant( *v );
        kind = Owned;
      }
    }

    bool isNumber() const { return kind == Int || kind == Long || kind == Double; }
    bool isInteger() const { return kind == Int || kind == Long; }
    qlonglong integer() const { return kind == Int ? i : ll; }
    double number() const { return kind == Int ? i : kind == Long ? static_cast<double>( ll ) : d; }

    bool isNull() const
    {
      switch ( kind )
      {
        case Null:
          return true;
        case Ref:
          return VlmExpressionValue::isNull( *ref );
        case Owned:
          return VlmExpressionValue::isNull( owned() );
        default:
          return false;
      }
    }

    //! The value as the tree holds it; numbers are written into \a tmp.
    const QVariant &view( QVariant &tmp ) const
    {
      switch ( kind )
      {
        case Null:
          return tmp;
        case Int:
          tmp = intValue( i );
          return tmp;
        case Long:
          tmp = QVariant( ll );
          return tmp;
        case Double:
          tmp = QVariant( d );
          return tmp;
        case Ref:
          return *ref;
        case Owned:
          return owned();
      }
      return tmp;
    }

    //! The value as a variant of its own, as the tree returns it.
    QVariant toVariant()
    {
      switch ( kind )
      {
        case Null:
          return QVariant();
        case Int:
          return intValue( i );
        case Long:
          return QVariant( ll );
        case Double:
          return QVariant( d );
        case Ref:
          return copyValue( *ref );
        case Owned:
          return std::move( owned() );
      }
      return QVariant();
    }

    //! The string held, or null when the value is no string.
    const QString *string() const
    {
      const QVariant *v = kind == Ref ? ref : kind == Owned ? &owned() : nullptr;
      if ( !v )
        return nullptr;
      // where the variant keeps its value: in its own storage, or in shared storage
      const QVariant::Private &p = v->data_ptr();
      if ( p.type != QMetaType::QString )
        return nullptr;
      return static_cast<const QString *>( p.is_shared ? p.data.shared->ptr : static_cast<const void *>( &p.data.c ) );
    }
  };

  // Argument lists of function calls, reused between calls on the same thread (a call does
  // not allocate one); nested calls take further lists from the pool.
  struct ArgumentListPool
  {
    std::vector<QVariantList *> free;
    ~ArgumentListPool() { qDeleteAll( free ); }
  };
  thread_local ArgumentListPool sArgumentLists;
  // found with a plain thread-relative load rather than the look-up call of the pool itself
  thread_local ArgumentListPool *sPool __attribute__( ( tls_model( "initial-exec" ) ) ) = nullptr;

  struct ArgumentList
  {
    ArgumentList()
    {
      if ( !sPool )
        sPool = &sArgumentLists;
      if ( sPool->free.empty() )
        list = new QVariantList();
      else
      {
        list = sPool->free.back();
        sPool->free.pop_back();
      }
    }
    ~ArgumentList()
    {
      for ( QVariant &v : *list )
        v = QVariant(); // drop the values but keep the entries
      if ( sPool->free.size() < 16 )
        sPool->free.push_back( list );
      else
        delete list;
    }
    ArgumentList( const ArgumentList & ) = delete;
    ArgumentList &operator=( const ArgumentList & ) = delete;
    void resize( int n )
    {
      while ( list->size() < n )
        list->append( QVariant() );
      while ( list->size() > n )
        list->removeLast();
    }
    QVariantList *list = nullptr;
  };

  // ------------------------------------------------------------ the evaluator

  //! The order of two numbers (see compareNumbers()).
  int compareVals( const Val &l, const Val &r )
  {
    if ( l.isInteger() )
      return r.isInteger() ? compareNumbers( l.integer(), r.integer() ) : compareNumbers( l.integer(), r.d );
    return r.isInteger() ? compareNumbers( l.d, r.integer() ) : compareNumbers( l.d, r.d );
  }

  struct Evaluator
  {
    const VlmCompiledExpression::Step *steps;
    const int *children;
    const QVariant *constants;
    VlmExpression *parent;
    const VlmExpressionContext *context;
    // The context's feature, looked up at the first field read; again after code outside
    // the compiled steps ran (it may have changed the context).
    mutable const VlmFeature *feature = nullptr;
    mutable bool featureKnown = false;

    bool failed() const { return parent && parent->hasEvalError(); }

    //! Three-valued truth of \a v as the tree reads it; false when that failed.
    bool tvl( const Val &v, Tvl &t ) const
    {
      switch ( v.kind )
      {
        case Val::Null:
          t = Unknown;
          return true;
        case Val::Int:
          t = v.i ? True : False;
          return true;
        case Val::Long:
          t = v.ll ? True : False;
          return true;
        case Val::Double:
          t = v.d != 0.0 ? True : False;
          return true;
        default:
        {
          QVariant tmp;
          t = toTvl( v.view( tmp ), parent );
          return !failed();
        }
      }
    }

    bool eval( int index, Val &out ) const;
    //! A field read: in place, where the context holds the feature (no copy per evaluation).
    bool field( const VlmCompiledExpression::Step &s, Val &out ) const
    {
      if ( !featureKnown )
      {
        feature = VlmCompiledExpression::feature( context );
        featureKnown = true;
      }
      if ( !feature )
      {
        setError( parent, QStringLiteral( "No feature available for field '%1' evaluation" ).arg( static_cast<const VlmExpressionNodeColumnRef *>( s.node )->name() ) );
        return false;
      }
      const VlmAttributes &attributes = VlmCompiledExpression::attributes( *feature );
      if ( s.index < attributes.size() )
        out.refer( attributes.at( s.index ) );
      else
        out.setNull();
      return true;
    }
    //! An operand: fields and constants read in place, anything else evaluated.
    bool operand( int index, Val &out ) const
    {
      const VlmCompiledExpression::Step &s = steps[index];
      if ( s.op == VlmCompiledExpression::Field )
        return field( s, out );
      if ( s.op == VlmCompiledExpression::Const )
      {
        out.refer( constants[s.index] );
        return true;
      }
      return eval( index, out );
    }
    bool binary( const VlmCompiledExpression::Step &s, Val &out ) const;
    bool builtin( const VlmCompiledExpression::Step &s, Val &out ) const;
  };

  bool Evaluator::eval( int index, Val &out ) const
  {
    const VlmCompiledExpression::Step &s = steps[index];
    switch ( s.op )
    {
      case VlmCompiledExpression::Const:
        out.refer( constants[s.index] );
        return true;

      case VlmCompiledExpression::Field:
        return field( s, out );

      case VlmCompiledExpression::Tree:
      {
        QVariant v = s.node->eval( parent, context );
        featureKnown = false;
        if ( failed() )
          return false;
        out.own( std::move( v ) );
        return true;
      }

      case VlmCompiledExpression::Not:
      {
        Val v;
        if ( !operand( s.a, v ) )
          return false;
        Tvl t;
        if ( !tvl( v, t ) )
          return false;
        out.setTvl( t == Unknown ? Unknown : t == True ? False : True );
        return true;
      }

      case VlmCompiledExpression::Neg:
      {
        Val v;
        if ( !operand( s.a, v ) )
          return false;
        switch ( v.kind )
        {
          case Val::Null:
            out.setNull();
            return true;
          case Val::Int:
            out.setIntResult( -static_cast<qlonglong>( v.i ), true );
            return true;
          case Val::Long:
            if ( v.ll == LLONG_MIN )
              out.setDouble( -static_cast<double>( v.ll ) );
            else
              out.setLong( -v.ll );
            return true;
          case Val::Double:
            out.setDouble( -v.d );
            return true;
          default:
          {
            QVariant tmp;
            QVariant r = VlmCompiledExpression::negate( s.node, v.view( tmp ), parent );
            if ( failed() )
              return false;
            out.own( std::move( r ) );
            return true;
          }
        }
      }

      case VlmCompiledExpression::And:
      case VlmCompiledExpression::Or:
      {
        const bool isAnd = s.op == VlmCompiledExpression::And;
        Tvl l, r;
        {
          Val v;
          if ( !operand( s.a, v ) || !tvl( v, l ) )
            return false;
        }
        if ( isAnd && l == False )
        {
          out.setBool( false );
          return true;
        }
        if ( !isAnd && l == True )
        {
          out.setBool( true );
          return true;
        }
        {
          Val v;
          if ( !operand( s.b, v ) || !tvl( v, r ) )
            return false;
        }
        if ( isAnd )
          out.setTvl( r == False ? False : ( l == Unknown || r == Unknown ) ? Unknown : True );
        else
          out.setTvl( r == True ? True : ( l == Unknown || r == Unknown ) ? Unknown : False );
        return true;
      }

      case VlmCompiledExpression::Binary:
        return binary( s, out );

      case VlmCompiledExpression::In:
      {
        Val v;
        if ( !operand( s.a, v ) )
          return false;
        if ( v.isNull() )
        {
          out.setNull();
          return true;
        }
        if ( s.foreign )
          v.pin();
        bool sawNull = false;
        for ( int k = 0; k < s.count; ++k )
        {
          Val item;
          if ( !operand( children[s.first + k], item ) )
            return false;
          if ( item.isNull() )
          {
            sawNull = true;
            continue;
          }
          // membership is equality as = decides it
          bool same = false;
          if ( v.isNumber() && item.isNumber() )
            same = compareVals( v, item ) == 0;
          else
          {
            QVariant t1, t2;
            bool ok = false;
            same = compare( v.view( t1 ), item.view( t2 ), nullptr, &ok ) == 0 && ok;
          }
          if ( same )
          {
            out.setBool( !s.sub );
            return true;
          }
        }
        if ( sawNull )
          out.setNull();
        else
          out.setBool( s.sub );
        return true;
      }

      case VlmCompiledExpression::Case:
      {
        for ( int k = 0; k < s.count; ++k )
        {
          Tvl t;
          {
            Val w;
            if ( !operand( children[s.first + 2 * k], w ) || !tvl( w, t ) )
              return false;
          }
          if ( t == True )
            return operand( children[s.first + 2 * k + 1], out );
        }
        return operand( s.a, out );
      }

      case VlmCompiledExpression::Builtin:
        return builtin( s, out );
    }
    return false;
  }

  bool Evaluator::binary( const VlmCompiledExpression::Step &s, Val &out ) const
  {
    Val l, r;
    if ( !operand( s.a, l ) )
      return false;
    if ( s.foreign )
      l.pin(); // the right operand may run code that changes the feature
    if ( !operand( s.b, r ) )
      return false;

    const auto op = static_cast<B::BinaryOperator>( s.sub );
    // two plain numbers: the tree's own fast cases
    if ( l.isNumber() && r.isNumber() )
    {
      if ( op >= B::boEQ && op <= B::boGT )
      {
        out.setBool( B::comparisonHolds( op, compareVals( l, r ) ) );
        return true;
      }
      if ( l.isInteger() && r.isInteger() )
      {
        const qlonglong a = l.integer(), b = r.integer();
        switch ( op )
        {
          case B::boPlus:
          case B::boMinus:
          case B::boMul:
          {
            qlonglong v = 0;
            const bool overflow = op == B::boPlus ? __builtin_add_overflow( a, b, &v ) : op == B::boMinus ? __builtin_sub_overflow( a, b, &v ) : __builtin_mul_overflow( a, b, &v );
            if ( !overflow )
              out.setIntResult( v, l.kind == Val::Int && r.kind == Val::Int );
            else
            {
              // an overflowing integer operation gives the floating-point result
              const double x = static_cast<double>( a ), y = static_cast<double>( b );
              out.setDouble( op == B::boPlus ? x + y : op == B::boMinus ? x - y : x * y );
            }
            return true;
          }
          case B::boDiv:
            if ( b == 0 )
              out.setNull(); // division by zero
            else
              out.setDouble( static_cast<double>( a ) / static_cast<double>( b ) );
            return true;
          default:
            break;
        }
      }
      else
      {
        const double a = l.number(), b = r.number();
        switch ( op )
        {
          case B::boPlus: out.setDouble( a + b ); return true;
          case B::boMinus: out.setDouble( a - b ); return true;
          case B::boMul: out.setDouble( a * b ); return true;
          case B::boDiv:
            if ( b == 0 )
              out.setNull(); // division by zero
            else
              out.setDouble( a / b );
            return true;
          default:
            break;
        }
      }
    }

    if ( op == B::boIs || op == B::boIsNot )
    {
      const bool ln = l.isNull(), rn = r.isNull();
      if ( ln || rn )
      {
        const bool same = ln && rn;
        out.setBool( op == B::boIs ? same : !same );
        return true;
      }
    }
    else if ( l.isNull() || r.isNull() )
    {
      // every other operator gives NULL for a NULL operand
      out.setNull();
      return true;
    }

    QVariant t1, t2;
    QVariant result = VlmCompiledExpression::combine( s.node, l.view( t1 ), r.view( t2 ), parent );
    if ( failed() )
      return false;
    out.own( std::move( result ) );
    return true;
  }

  bool Evaluator::builtin( const VlmCompiledExpression::Step &s, Val &out ) const
  {
    VlmExpressionFunction *fd = s.function;
    const int given = s.count;
    if ( s.sub && given == 1 )
    {
      // length() of a text: measured where the text is held
      Val v;
      if ( !operand( children[s.first], v ) )
        return false;
      if ( v.isNull() )
      {
        out.setNull(); // null in, null out
        return true;
      }
      if ( const QString *text = v.string() )
      {
        out.setInt( characterCount( *text ) );
        return true;
      }
      ArgumentList args;
      args.resize( 1 );
      ( *args.list )[0] = v.toVariant();
      QVariant result = fd->func( *args.list, context, parent, static_cast<const VlmExpressionNodeFunction *>( s.node ) );
      if ( failed() )
        return false;
      out.own( std::move( result ) );
      return true;
    }

    // the calling convention of an eager function: values in order, defaults for the rest
    const VlmExpressionFunction::ParameterList &params = fd->parameters();
    const int count = std::max( given, static_cast<int>( params.size() ) );
    const bool nulls = fd->handlesNull();
    ArgumentList args;
    args.resize( count );
    QVariantList &values = *args.list;
    for ( int k = 0; k < given; ++k )
    {
      Val v;
      if ( !operand( children[s.first + k], v ) )
        return false;
      if ( !nulls && v.isNull() )
      {
        out.setNull(); // null in, null out
        return true;
      }
      values[k] = v.toVariant();
    }
    for ( int k = given; k < count; ++k )
      values[k] = params.at( k ).defaultValue();
    QVariant result = fd->func( values, context, parent, static_cast<const VlmExpressionNodeFunction *>( s.node ) );
    if ( failed() )
      return false;
    out.own( std::move( result ) );
    return true;
  }
}

// ---------------------------------------------------------------- compilation

// Defined here, where the compiled evaluation inlines it.
const VlmAttributes &VlmExpressionNodeColumnRef::attributesOf( const VlmFeature &feature )
{
  return feature.attributesRef();
}

QVariant VlmCompiledExpression::combine( const VlmExpressionNode *binary, const QVariant &l, const QVariant &r, VlmExpression *parent )
{
  return static_cast<const VlmExpressionNodeBinaryOperator *>( binary )->combine( l, r, parent );
}

QVariant VlmCompiledExpression::negate( const VlmExpressionNode *unary, const QVariant &v, VlmExpression *parent )
{
  return static_cast<const VlmExpressionNodeUnaryOperator *>( unary )->negate( v, parent );
}

const VlmAttributes &VlmCompiledExpression::attributes( const VlmFeature &feature )
{
  return VlmExpressionNodeColumnRef::attributesOf( feature );
}

const VlmFeature *VlmCompiledExpression::feature( const VlmExpressionContext *context )
{
  return context ? context->featureForEvaluation() : nullptr;
}

VlmCompiledExpression *VlmCompiledExpression::compile( VlmExpressionNode *root )
{
  if ( !root || !shallow( root, 0 ) )
    return nullptr;
  auto *program = new VlmCompiledExpression();
  program->add( root, 0 );
  program->mSteps.shrink_to_fit();
  return program;
}

int VlmCompiledExpression::addConst( const QVariant &value )
{
  Step s;
  s.op = Const;
  s.index = mConstants.size();
  mConstants.append( value );
  mSteps.push_back( s );
  return static_cast<int>( mSteps.size() ) - 1;
}

int VlmCompiledExpression::add( VlmExpressionNode *node, int depth )
{
  if ( !node )
    return addConst( QVariant() ); // a missing operand evaluates to NULL
  if ( node->hasCachedStaticValue() )
    return addConst( node->cachedStaticValue() );

  const int at = static_cast<int>( mSteps.size() );
  mSteps.push_back( Step() );
  Step s;
  s.node = node;
  s.op = Tree;

  auto child = [this, depth, &s]( VlmExpressionNode *n ) {
    const int c = add( n, depth + 1 );
    s.foreign = s.foreign || mSteps[c].foreign;
    return c;
  };
  // A list's steps are compiled first, then their positions are stored together.
  auto childList = [&child, this, &s]( const QList<VlmExpressionNode *> &nodes ) {
    std::vector<int> compiled;
    compiled.reserve( nodes.size() );
    for ( VlmExpressionNode *n : nodes )
      compiled.push_back( child( n ) );
    s.first = static_cast<int>( mChildren.size() );
    s.count = static_cast<int>( compiled.size() );
    mChildren.insert( mChildren.end(), compiled.begin(), compiled.end() );
  };

  if ( auto lit = exactly<VlmExpressionNodeLiteral>( node ) )
  {
    mSteps.pop_back();
    return addConst( lit->value() );
  }
  else if ( auto col = exactly<VlmExpressionNodeColumnRef>( node ) )
  {
    // a name not resolved by prepare() is looked up per feature by the tree node
    if ( col->index() >= 0 )
    {
      s.op = Field;
      s.index = col->index();
    }
  }
  else if ( auto u = exactly<VlmExpressionNodeUnaryOperator>( node ) )
  {
    if ( u->op() == VlmExpressionNodeUnaryOperator::uoNot || u->op() == VlmExpressionNodeUnaryOperator::uoMinus )
    {
      s.op = u->op() == VlmExpressionNodeUnaryOperator::uoNot ? Not : Neg;
      s.a = child( u->operand() );
    }
  }
  else if ( auto b = exactly<VlmExpressionNodeBinaryOperator>( node ) )
  {
    const int op = static_cast<int>( b->op() );
    if ( op == B::boAnd || op == B::boOr )
    {
      s.op = op == B::boAnd ? And : Or;
      s.a = child( b->opLeft() );
      s.b = child( b->opRight() );
    }
    else if ( op >= B::boEQ && op <= B::boConcat )
    {
      s.op = Binary;
      s.sub = static_cast<unsigned char>( op );
      s.a = child( b->opLeft() );
      s.b = child( b->opRight() );
    }
  }
  else if ( auto in = exactly<VlmExpressionNodeInOperator>( node ) )
  {
    s.op = In;
    s.sub = in->isNotIn() ? 1 : 0;
    s.a = child( in->node() );
    childList( in->list() ? in->list()->constList() : QList<VlmExpressionNode *>() );
  }
  else if ( auto c = exactly<VlmExpressionNodeCondition>( node ) )
  {
    QList<VlmExpressionNode *> pairs;
    for ( const VlmExpressionNodeCondition::WhenThen *wt : c->conditions() )
    {
      if ( !wt )
        continue;
      pairs << wt->whenExp() << wt->thenExp();
    }
    s.op = Case;
    childList( pairs );
    s.count /= 2;
    s.a = child( c->elseExp() );
  }
  else if ( auto f = exactly<VlmExpressionNodeFunction>( node ) )
  {
    // Built-in functions sit at fixed places of the registry and are never contextual;
    // anything else is resolved by the tree node per evaluation.
    VlmExpressionFunction *fd = vlmBuiltinExpressionFunctionAt( f->fnIndex() );
    if ( fd && vlmIsEagerBuiltinExpressionFunction( fd ) )
    {
      s.op = Builtin;
      s.function = fd;
      s.sub = fd->name() == QLatin1String( "length" ) ? 1 : 0;
      mReadsContext = mReadsContext || !vlmIsPureBuiltinExpressionFunction( fd );
      childList( f->args() ? f->args()->constList() : QList<VlmExpressionNode *>() );
    }
  }

  if ( s.op == Tree )
  {
    s.foreign = true;
    mReadsContext = true;
  }
  mSteps[at] = s;
  return at;
}

// ---------------------------------------------------------------- evaluation

QVariant VlmCompiledExpression::evaluate( VlmExpression *parent, const VlmExpressionContext *context, const VlmFeature *feature ) const
{
  Evaluator e { mSteps.data(), mChildren.data(), mConstants.constData(), parent, context, feature, feature != nullptr };
  Val out;
  if ( !e.eval( 0, out ) )
    return QVariant();
  return out.toVariant();
}
