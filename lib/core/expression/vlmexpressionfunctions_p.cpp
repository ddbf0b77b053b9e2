/*
 * Creates the built-in expression functions and answers two questions about them for callers that
 * want to shortcut their evaluation. Each function is a BuiltinFunction holding a lambda that gets
 * the evaluated argument values or, for coalesce and if, the unevaluated argument nodes. Chained
 * setters mark how a function treats nulls, whether its result depends on the context and which
 * columns it needs. A body reports failure by setting an error on the parent expression and
 * returning NULL, so bodies convert their arguments, test failed() and only then compute. The
 * flags have to match what the body does, because static evaluation and column collection rely on
 * them.
 */
#include "vlmexpressionfunctions_p.h"

#include "vlmdistancearea.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmexpressionfunction.h"
#include "vlmexpressionnodeimpl.h"
#include "vlmexpressionvalue_p.h"
#include "vlmfeature.h"
#include "vlmfeaturerequest.h"
#include "vlmgeometry.h"
#include "vlmgradientcolorramp.h"
#include "vlmpoint.h"

#include <QColor>
#include <QDateTime>
#include <QRegularExpression>

#include <cmath>
#include <functional>

using namespace VlmExpressionValue;

namespace
{
  // An ordinary body: it gets the argument values already evaluated by run(), with the defaults of
  // optional parameters filled in.
  typedef std::function<QVariant( const QVariantList &, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * )> FuncBody;
  // A lazy body: it gets the argument nodes and decides itself which of them to evaluate, and in
  // which order.
  typedef std::function<QVariant( VlmExpressionNode::NodeList *, const VlmExpressionContext *, VlmExpression * )> LazyBody;

  //! A built-in function: a body and the flags that describe it.
  class BuiltinFunction : public VlmExpressionFunction
  {
    public:
      // The base class flags for lazy evaluation, null handling and context use keep their default
      // of false; the setters below record such properties in this class's own members. A count of
      // -1 accepts any number of arguments.
      BuiltinFunction( const QString &name, int params, const QString &group, const QString &help, FuncBody body )
        : VlmExpressionFunction( name, params, group, help )
        , mBody( std::move( body ) )
      {}
      // Used for functions with named parameters, whose optional ones get their default values in
      // run().
      BuiltinFunction( const QString &name, const ParameterList &params, const QString &group, const QString &help, FuncBody body )
        : VlmExpressionFunction( name, params, group, help )
        , mBody( std::move( body ) )
      {}

      // The setters return the object so that calls can be chained on the pointer that add()
      // returns. This overload takes the names, while the const one without arguments below
      // reports them.
      BuiltinFunction *aliases( const QStringList &aliases ) { mAliases = aliases; return this; }
      //! The result depends on the feature, the time or the context: never cached by prepare().
      BuiltinFunction *dynamic() { mDynamic = true; return this; }
      // A function that reads the feature's geometry also changes from feature to feature, so this
      // mark implies dynamic().
      BuiltinFunction *geometry() { mUsesGeometry = true; mDynamic = true; return this; }
      // Makes referencedColumns() ask for attributes. It does not imply dynamic(), which has to be
      // chained as well when the result depends on the current feature.
      BuiltinFunction *allAttributes() { mAllAttributes = true; return this; }
      // Lets null arguments through to the body, which then has to test for them; without this
      // mark run() returns NULL as soon as one argument is null.
      BuiltinFunction *nulls() { mNulls = true; return this; }
      //! A null string result stays null (the function passes values through).
      BuiltinFunction *passesValues() { mPassesValues = true; return this; }
      // The given body takes over run() completely, so the functions that use it pass nullptr as
      // their ordinary body.
      BuiltinFunction *lazy( LazyBody body ) { mLazy = std::move( body ); return this; }
      bool isLazy() const { return static_cast<bool>( mLazy ) || lazyEval(); }
      bool isDynamic() const { return mDynamic; }

      QStringList aliases() const override { return mAliases; }
      bool usesGeometry( const VlmExpressionNodeFunction * ) const override { return mUsesGeometry; }
      // Either the nulls() mark or the flag of the base class is enough.
      bool handlesNull() const override { return mNulls || VlmExpressionFunction::handlesNull(); }
      bool isStatic( const VlmExpressionNodeFunction *node, VlmExpression *parent, const VlmExpressionContext *context ) const override
      {
        // The dynamic test is needed besides the arguments: now() has none, so allParamsStatic()
        // alone would call it static and its first result could be reused for later evaluations.
        return !mDynamic && allParamsStatic( node, parent, context );
      }
      // Only attribute('name') with a literal can name its single column in advance. A computed
      // name, the form with two arguments and $currentfeature all report every attribute, since
      // the field that will be read is not known before evaluation.
      QSet<QString> referencedColumns( const VlmExpressionNodeFunction *node ) const override
      {
        if ( mAllAttributes )
        {
          // attribute(name): known columns only when the name is a literal
          if ( node && node->args() && node->args()->count() == 1 && node->args()->at( 0 ) && node->args()->at( 0 )->nodeType() == VlmExpressionNode::ntLiteral )
            return { toString( static_cast<const VlmExpressionNodeLiteral *>( node->args()->at( 0 ) )->value() ) };
          return { VlmFeatureRequest::ALL_ATTRIBUTES };
        }
        return QSet<QString>();
      }
      // A lazy body must be called before the base class gets a chance to evaluate the arguments:
      // for if(), evaluating both branches could raise an error in the one that is not wanted.
      QVariant run( VlmExpressionNode::NodeList *args, const VlmExpressionContext *context, VlmExpression *parent, const VlmExpressionNodeFunction *node ) override
      {
        if ( mLazy )
          return mLazy( args, context, parent );
        return VlmExpressionFunction::run( args, context, parent, node );
      }
      // Checks the number of values, runs the body and tidies up its result. minParams() is -1 for
      // functions with any number of arguments, which max() turns into a lower bound of 0, so
      // those bodies have to check the list size themselves where they need a value.
      QVariant func( const QVariantList &values, const VlmExpressionContext *context, VlmExpression *parent, const VlmExpressionNodeFunction *node ) override
      {
        // func() may be called directly, with any list: too few values is an error, not a crash
        if ( values.size() < std::max( 0, minParams() ) )
        {
          setError( parent, QStringLiteral( "%1 expects at least %2 arguments, %3 given" ).arg( name() ).arg( minParams() ).arg( values.size() ) );
          return QVariant();
        }
        // QVariant reports a null QString as null, so concat() without values, which returns a
        // default QString, would look like NULL without the replacement below. After an evaluation
        // error the result is left alone.
        QVariant result = mBody ? mBody( values, context, parent, node ) : QVariant();
        // an empty text made by a string function is an empty string, not NULL
        if ( !mPassesValues && result.type() == QVariant::String && result.isNull() && !( parent && parent->hasEvalError() ) )
          result = QVariant( QLatin1String( "" ) );
        return result;
      }

    private:
      // Empty for the functions that have a lazy body; func() then returns NULL.
      FuncBody mBody;
      // When set, run() calls this and never reaches func().
      LazyBody mLazy;
      QStringList mAliases;
      // Read by isStatic() and by vlmIsPureBuiltinExpressionFunction(); it has to be set for a
      // body that reads the context or the clock.
      bool mDynamic = false;
      bool mUsesGeometry = false;
      bool mAllAttributes = false;
      bool mNulls = false;
      // Set for functions that hand on a value they were given, such as an attribute, where a null
      // text must not turn into an empty one.
      bool mPassesValues = false;
  };

  typedef VlmExpressionFunction::Parameter P;

  // ---------------------------------------------------------------- argument helpers
  double dbl( const QVariant &v, VlmExpression *parent ) { return toDouble( v, parent ); }
  // Without a parent there is nowhere to record an error, so this returns false and the caller
  // goes on with whatever the conversion returned.
  bool failed( VlmExpression *parent ) { return parent && parent->hasEvalError(); }

  QVariant number( double d )
  {
    return QVariant( d );
  }

  // Fetches the current feature, or sets an error and returns a default feature. Callers must look
  // at ok first, because the returned feature alone does not tell the two cases apart.
  VlmFeature contextFeature( const VlmExpressionContext *context, VlmExpression *parent, bool *ok )
  {
    *ok = context && context->hasFeature();
    if ( !*ok )
    {
      setError( parent, QStringLiteral( "No feature available" ) );
      return VlmFeature();
    }
    return context->feature();
  }

  QVariant geometryValue( const VlmGeometry &g )
  {
    return QVariant::fromValue( g );
  }

  // Runs a function of one number and reports a domain error when it turns a real number into NaN:
  // sqrt(-1) fails this way. A NaN that was already in the argument passes through without an
  // error, and an infinite result counts as a number.
  QVariant mathFn( const QVariantList &v, VlmExpression *parent, double ( *fn )( double ) )
  {
    const double x = dbl( v.at( 0 ), parent );
    if ( failed( parent ) )
      return QVariant();
    const double r = fn( x );
    if ( std::isnan( r ) && !std::isnan( x ) )
    {
      setError( parent, QStringLiteral( "Domain error: %1" ).arg( toString( v.at( 0 ) ) ) );
      return QVariant();
    }
    return number( r );
  }

  /*
   * A number argument as the comparisons read it: integers stay 64-bit integers, anything
   * else (doubles, texts that read as numbers) is a double.
   */
  struct Number
  {
    // Tells which of the two members below holds the value; the other one keeps its 0 and must not
    // be read.
    bool integer = false;
    qlonglong i = 0;
    double d = 0;

    // Passes both operands on in their own types, so that two integers need not go through double,
    // where 9007199254740992 and 9007199254740993 become the same number. Callers test the result
    // for exactly -1 and 1.
    int compareTo( const Number &o ) const
    {
      if ( integer )
        return o.integer ? compareNumbers( i, o.i ) : compareNumbers( i, o.d );
      return o.integer ? compareNumbers( d, o.i ) : compareNumbers( d, o.d );
    }
    // Returns the value in the type it was read as, so the minimum of integers is an integer
    // again.
    QVariant value() const { return integer ? QVariant( i ) : QVariant( d ); }
  };

  // Fills n and returns true, or returns false when the value does not convert, in which case n
  // must not be used. Integers take the first branch so that they keep all their 64 bits.
  bool toNumber( const QVariant &v, VlmExpression *parent, Number &n )
  {
    n.integer = isIntType( v );
    if ( n.integer )
    {
      n.i = v.toLongLong();
      return true;
    }
    bool ok = false;
    n.d = toDouble( v, parent, &ok );
    return ok;
  }

  // Finds the smallest or largest value in one pass. For max(3, NULL, 7.5) best is first 3, the
  // NULL is skipped, and 7.5 then replaces it. Only a strictly better value replaces best, so
  // among equal values the first one and its type are returned. No values, or only NULLs, give
  // NULL, while a value that is not a number ends the search with NULL.
  QVariant minMax( const QVariantList &v, VlmExpression *parent, bool wantMax )
  {
    bool found = false;
    Number best;
    for ( const QVariant &x : v )
    {
      if ( isNull( x ) )
        continue;
      Number n;
      if ( !toNumber( x, parent, n ) )
        return QVariant();
      // found is tested first because best holds only its initial 0 until a value has been taken;
      // comparing against that 0 would make min(5, 8) wrong.
      if ( !found || n.compareTo( best ) == ( wantMax ? 1 : -1 ) )
      {
        best = n;
        found = true;
      }
    }
    return found ? best.value() : QVariant();
  }

  // Joins the components in the 'r,g,b,a' form that ramp_color() can read back as a colour.
  // Leaving out the alpha gives an opaque colour.
  QString colorText( int r, int g, int b, int a = 255 )
  {
    return QStringLiteral( "%1,%2,%3,%4" ).arg( r ).arg( g ).arg( b ).arg( a );
  }

  // Limits a colour component to 0-255: 300 becomes 255 and -5 becomes 0. The limits are applied
  // to the 64-bit value before the cast, since narrowing first could wrap a huge number into the
  // valid range. A failed conversion still returns some number, so callers have to test failed()
  // before using it.
  int channel( const QVariant &v, VlmExpression *parent )
  {
    const qlonglong c = toInt( v, parent );
    return static_cast<int>( std::max<qlonglong>( 0, std::min<qlonglong>( 255, c ) ) );
  }

  // Serves the seven functions from year to second, which pass their index as part. An interval is
  // tested first, because for it the answer is its length in that unit and not a field of a
  // calendar date.
  QVariant dateTimePart( const QVariant &v, VlmExpression *parent, int part )
  {
    // part: 0 year, 1 month, 2 week, 3 day, 4 hour, 5 minute, 6 second
    if ( isInterval( v ) )
    {
      const VlmInterval i = v.value<VlmInterval>();
      // Seconds are the default case, so each part code from 0 to 6 has an answer here.
      switch ( part )
      {
        case 0: return number( i.years() );
        case 1: return number( i.months() );
        case 2: return number( i.weeks() );
        case 3: return number( i.days() );
        case 4: return number( i.hours() );
        case 5: return number( i.minutes() );
        default: return number( i.seconds() );
      }
    }
    // Hours, minutes and seconds are read from a time, the smaller codes from a date. An invalid
    // conversion gives NULL.
    if ( part >= 4 )
    {
      const QTime t = toTime( v, parent );
      if ( !t.isValid() )
        return QVariant();
      if ( part == 4 )
        return t.hour();
      if ( part == 5 )
        return t.minute();
      // Milliseconds are kept as a fraction: 30 seconds and 250 milliseconds give 30.25. The
      // result is therefore a double, whereas hours and minutes are integers.
      return number( t.second() + t.msec() / 1000.0 );
    }
    const QDate d = toDate( v, parent );
    if ( !d.isValid() )
      return QVariant();
    // QDate numbers weeks by ISO 8601, so the first days of January can belong to week 52 or 53 of
    // the year before. The default case is part 3, the day of the month.
    switch ( part )
    {
      case 0: return d.year();
      case 1: return d.month();
      case 2: return d.weekNumber();
      default: return d.day();
    }
  }

  // Measures the current feature for $area, $length and $perimeter. A missing feature is an error,
  // but a feature without geometry just gives NULL. With a distance calculator on the parent
  // expression the calculator measures; otherwise the geometry's own planar values are used.
  QVariant measure( const VlmExpressionContext *context, VlmExpression *parent, int what )
  {
    // what: 0 area, 1 length, 2 perimeter
    bool ok = false;
    const VlmFeature f = contextFeature( context, parent, &ok );
    if ( !ok )
      return QVariant();
    const VlmGeometry g = f.geometry();
    if ( g.isNull() )
      return QVariant();
    // Without a parent there is neither a calculator nor a unit setting, so the planar branch at
    // the end is taken.
    const VlmDistanceArea *calc = parent ? parent->geomCalculator() : nullptr;
    if ( calc )
    {
      // without a unit set, results stay in the calculator's own units
      if ( what == 0 )
      {
        const double a = calc->measureArea( g );
        return number( parent->areaUnits() == VlmUnitTypes::AreaUnknownUnit ? a : calc->convertAreaMeasurement( a, parent->areaUnits() ) );
      }
      // Length and perimeter share the distance unit, which is set apart from the area unit used
      // above.
      const double len = what == 1 ? calc->measureLength( g ) : calc->measurePerimeter( g );
      return number( parent->distanceUnits() == VlmUnitTypes::DistanceUnknownUnit ? len : calc->convertLengthMeasurement( len, parent->distanceUnits() ) );
    }
    if ( what == 0 )
      return number( g.area() );
    // length() of a polygon is its outline, so it is reported only as a perimeter: for a square
    // with sides of 10, $length gives 0 and $perimeter gives 40. Other geometry types have their
    // length under $length and 0 as their perimeter.
    if ( what == 1 )
      return number( g.type() == VlmWkbTypes::PolygonGeometry ? 0.0 : g.length() );
    return number( g.type() == VlmWkbTypes::PolygonGeometry ? g.length() : 0.0 );
  }

  // Returns one coordinate for $x, $y, x() and y(). A null geometry gives NULL quietly, while an
  // empty one is an error, since it exists but has no position to report.
  QVariant pointCoordinate( const VlmGeometry &g, VlmExpression *parent, bool wantX )
  {
    if ( g.isNull() )
      return QVariant();
    if ( g.isEmpty() )
    {
      setError( parent, QStringLiteral( "Cannot take the %1 coordinate of an empty geometry" ).arg( wantX ? 'x' : 'y' ) );
      return QVariant();
    }
    // a single point's own coordinate; the centroid of anything else (a multi point included)
    if ( VlmWkbTypes::flatType( g.wkbType() ) == VlmWkbTypes::Point )
    {
      const VlmPointXY p = g.asPoint();
      return number( wantX ? p.x() : p.y() );
    }
    // The centroid may fail as well, so it is tested before asPoint() is called on it.
    const VlmGeometry c = g.centroid();
    if ( c.isNull() || c.isEmpty() )
    {
      // The geometry's own message is preferred; the general text is used only when it has none.
      setError( parent, c.lastError().isEmpty() ? QStringLiteral( "Cannot compute the centroid of the geometry" ) : c.lastError() );
      return QVariant();
    }
    const VlmPointXY p = c.asPoint();
    return number( wantX ? p.x() : p.y() );
  }

  // The answer of a predicate, or the evaluation error with the geometry engine's message
  // when the engine could not decide (invalid input), as shapely raises.
  QVariant predicateValue( bool answer, const VlmGeometry &g, VlmExpression *parent )
  {
    // g has to be the geometry on which the predicate was called, and the call has to come first,
    // because its lastError() is what tells a real "no" from a failure. Without this test a
    // failure would pass for an ordinary answer.
    if ( !g.lastError().isEmpty() )
    {
      setError( parent, g.lastError() );
      return QVariant();
    }
    return boolValue( answer );
  }

  // A named colour ramp for ramp_color(): the colour at position 0 and the one at position 1.
  struct Ramp
  {
    const char *name;
    QRgb from;
    QRgb to;
  };

  // The widest text that lpad and rpad make, in characters.
  constexpr qlonglong MAX_PAD_WIDTH = 1 << 20;

  // Shared by lpad() and rpad(). Widths count characters, while QString counts UTF-16 units, in
  // which some characters take two; characterCount() and unitOffset() translate between them.
  QVariant pad( const QString &s, qlonglong width, const QString &fill, bool left, VlmExpression *parent )
  {
    // Tested before any text is built, so that one expression cannot ask for a huge string. It
    // also guarantees that width fits an int further down.
    if ( width > MAX_PAD_WIDTH )
    {
      setError( parent, QStringLiteral( "%1: the width %2 is beyond the limit of %3 characters" )
                .arg( left ? QStringLiteral( "lpad" ) : QStringLiteral( "rpad" ) ).arg( width ).arg( MAX_PAD_WIDTH ) );
      return QVariant();
    }
    const int length = characterCount( s );
    // A text that is already wide enough is cut to the width from its start, for lpad() too:
    // 'abcd' with width 2 gives 'ab' on either side.
    if ( width <= length )
      return s.left( unitOffset( s, width ) );
    // With nothing to pad with, the text stays short. This test also keeps fillLength from being 0
    // in the divisions below.
    if ( fill.isEmpty() )
      return s;
    const int missing = static_cast<int>( width ) - length;
    const int fillLength = characterCount( fill );
    QString padding;
    // Adds the whole repeats first and then a part of the fill. For 'abc' with width 8 and fill
    // 'xy', missing is 5: two repeats give 'xyxy', and the remainder of 1 adds 'x', making
    // 'xyxyx'.
    for ( int k = 0; k < missing / fillLength; ++k )
      padding += fill;
    padding += fill.left( unitOffset( fill, missing % fillLength ) );
    return left ? padding + s : s + padding;
  }
}

// Each call allocates a new set of functions, and nothing here deletes them, so the caller takes
// over the ownership. The order of the list is the order of the add() calls.
QList<VlmExpressionFunction *> vlmCreateBuiltinExpressionFunctions()
{
  QList<VlmExpressionFunction *> f;
  // Returns the concrete type rather than the base class, so that the setters can follow. They
  // change the object after it is in the list, which works because the list holds pointers.
  auto add = [&f]( BuiltinFunction *fn ) { f.append( fn ); return fn; };
  const QString cond = QStringLiteral( "Conditionals" ), math = QStringLiteral( "Math" ), conv = QStringLiteral( "Conversions" ),
                str = QStringLiteral( "String" ), dt = QStringLiteral( "Date and Time" ), color = QStringLiteral( "Color" ),
                rec = QStringLiteral( "Record and Attributes" ), geom = QStringLiteral( "GeometryGroup" ), vars = QStringLiteral( "Variables" );

  // ---------------------------------------------------------------- conditionals
  add( new BuiltinFunction( QStringLiteral( "coalesce" ), -1, cond, QStringLiteral( "Returns the first non-NULL value of the arguments." ), nullptr ) )
  ->nulls()->lazy( []( VlmExpressionNode::NodeList * args, const VlmExpressionContext * context, VlmExpression * parent ) -> QVariant
  {
    // Stops at the first value that is not null, so the arguments after it are never evaluated and
    // cannot raise an error. An error in an earlier argument ends the search, as its null result
    // would otherwise be skipped like an ordinary NULL.
    if ( args )
      for ( VlmExpressionNode *n : args->constList() )
      {
        const QVariant v = n ? n->eval( parent, context ) : QVariant();
        if ( failed( parent ) )
          return QVariant();
        if ( !isNull( v ) )
          return v;
      }
    return QVariant();
  } );
  add( new BuiltinFunction( QStringLiteral( "if" ), 3, cond, QStringLiteral( "Returns the second argument when the condition is true, the third otherwise." ), nullptr ) )
  ->nulls()->lazy( []( VlmExpressionNode::NodeList * args, const VlmExpressionContext * context, VlmExpression * parent ) -> QVariant
  {
    // The lazy body bypasses the count check in func(), so it has to check for itself before it
    // uses positions 0 to 2.
    if ( !args || args->count() != 3 )
      return QVariant();
    const QVariant c = args->at( 0 ) ? args->at( 0 )->eval( parent, context ) : QVariant();
    if ( failed( parent ) )
      return QVariant();
    // The condition has three possible outcomes, and only True selects the second argument. A
    // condition that is NULL therefore takes the third one, as a false condition does.
    const Tvl t = toTvl( c, parent );
    if ( failed( parent ) )
      return QVariant();
    // Just the chosen branch is evaluated, which lets the condition guard it: if(x <> 0, 1 / x, 0)
    // does not divide when x is 0.
    VlmExpressionNode *n = args->at( t == True ? 1 : 2 );
    return n ? n->eval( parent, context ) : QVariant();
  } );
  add( new BuiltinFunction( QStringLiteral( "nullif" ), 2, cond, QStringLiteral( "Returns NULL when the two values are equal, else the first value." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    // The null tests are made here because the function is marked nulls(). It needs that mark for
    // nullif(5, NULL), which has to return 5, whereas run() would return NULL.
    if ( isNull( v.at( 0 ) ) )
      return QVariant();
    if ( isNull( v.at( 1 ) ) )
      return v.at( 0 );
    bool ok = false;
    // The order of the condition matters: compare() sets ok, so ok may be read only after the
    // call. Values that cannot be compared do not count as equal, and the first value is returned.
    return compare( v.at( 0 ), v.at( 1 ), parent, &ok ) == 0 && ok ? QVariant() : v.at( 0 );
  } ) )->nulls()->passesValues();

  // ---------------------------------------------------------------- maths
#define VLM_MATH1( name, fn, help ) \
  add( new BuiltinFunction( QStringLiteral( name ), 1, math, QStringLiteral( help ), \
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant \
  { return mathFn( v, parent, fn ); } ) )

  // Integers are handled apart from other numbers so that the result stays an integer and large
  // values lose no digits in a double.
  add( new BuiltinFunction( QStringLiteral( "abs" ), 1, math, QStringLiteral( "Returns the absolute value of a number." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    if ( isIntType( v.at( 0 ) ) )
    {
      const qlonglong x = v.at( 0 ).toLongLong();
      // The smallest 64-bit integer has no positive counterpart: negating it would overflow, so
      // its absolute value, 9223372036854775808, is returned as a double.
      return x == LLONG_MIN ? QVariant( -static_cast<double>( x ) ) : QVariant( x < 0 ? -x : x );
    }
    const double x = dbl( v.at( 0 ), parent );
    return failed( parent ) ? QVariant() : number( std::fabs( x ) );
  } ) );
  // The cast selects the double version of the overloaded standard function, as mathFn() takes a
  // plain function pointer. The same holds for the lines below.
  VLM_MATH1( "sqrt", static_cast<double( * )( double )>( std::sqrt ), "Returns the square root of a number." );
  VLM_MATH1( "sin", static_cast<double( * )( double )>( std::sin ), "Returns the sine of an angle in radians." );
  VLM_MATH1( "cos", static_cast<double( * )( double )>( std::cos ), "Returns the cosine of an angle in radians." );
  VLM_MATH1( "tan", static_cast<double( * )( double )>( std::tan ), "Returns the tangent of an angle in radians." );
  // Arguments outside -1 to 1 make the standard function return NaN, so asin(2) ends in the domain
  // error of mathFn(); acos() behaves the same.
  VLM_MATH1( "asin", static_cast<double( * )( double )>( std::asin ), "Returns the inverse sine of a value in radians." );
  VLM_MATH1( "acos", static_cast<double( * )( double )>( std::acos ), "Returns the inverse cosine of a value in radians." );
  VLM_MATH1( "atan", static_cast<double( * )( double )>( std::atan ), "Returns the inverse tangent of a value in radians." );
  VLM_MATH1( "exp", static_cast<double( * )( double )>( std::exp ), "Returns the exponential of a value." );
  VLM_MATH1( "ln", static_cast<double( * )( double )>( std::log ), "Returns the natural logarithm of a value." );
  VLM_MATH1( "log10", static_cast<double( * )( double )>( std::log10 ), "Returns the base 10 logarithm of a value." );
  // A lambda without captures converts to the function pointer that mathFn() expects. 180 degrees
  // give pi.
  VLM_MATH1( "radians", []( double d ) { return d * M_PI / 180.0; }, "Converts degrees to radians." );
  VLM_MATH1( "degrees", []( double r ) { return r * 180.0 / M_PI; }, "Converts radians to degrees." );
  // The first argument is y and the second x, as in the standard function. atan2(1, -1) gives
  // about 2.356, three quarters of pi, where the plain quotient -1 would lead to the wrong
  // quadrant.
  add( new BuiltinFunction( QStringLiteral( "atan2" ), 2, math, QStringLiteral( "Returns the inverse tangent of dy/dx in radians, using the signs of both to find the quadrant." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const double y = dbl( v.at( 0 ), parent ), x = dbl( v.at( 1 ), parent );
    return failed( parent ) ? QVariant() : number( std::atan2( y, x ) );
  } ) );
  // The base comes first: log(2, 8) is ln 8 / ln 2, that is 3.
  add( new BuiltinFunction( QStringLiteral( "log" ), 2, math, QStringLiteral( "Returns the logarithm of a value to a base." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const double b = dbl( v.at( 0 ), parent ), x = dbl( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    // Base 1 is refused because its logarithm is 0 and would be the divisor below. Zero and
    // negative values have no real logarithm, so they are errors too.
    if ( b <= 0 || b == 1 || x <= 0 )
    {
      setError( parent, QStringLiteral( "Domain error: log(%1, %2)" ).arg( b ).arg( x ) );
      return QVariant();
    }
    return number( std::log( x ) / std::log( b ) );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "pi" ), 0, math, QStringLiteral( "Returns the value of pi." ),
                            []( const QVariantList &, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  { return number( M_PI ); } ) );
  // The default for places is 0, so round(x) rounds to a whole number. Halves go away from zero,
  // as std::round() does it: 2.5 gives 3 and -2.5 gives -3.
  add( new BuiltinFunction( QStringLiteral( "round" ), VlmExpressionFunction::ParameterList { P( QStringLiteral( "value" ) ), P( QStringLiteral( "places" ), true, 0 ) }, math,
                            QStringLiteral( "Rounds a number to a number of decimal places." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const double x = dbl( v.at( 0 ), parent );
    // run() fills in the default for places, but func() can be called directly with just one
    // value; value() then supplies the same 0.
    const qlonglong places = toInt( v.value( 1, 0 ), parent );
    if ( failed( parent ) )
      return QVariant();
    // Negative places round to tens, hundreds and so on. round(1234, -2) uses a scale of 100:
    // 12.34 is rounded to 12 and scaled back to 1200.
    if ( places <= 0 )
    {
      const double scale = std::pow( 10.0, static_cast<double>( -places ) );
      const double r = std::round( x / scale ) * scale;
      // A 64-bit integer reaches about 9.22e18, and casting a double beyond that is undefined. The
      // limit just below keeps the cast in range, and larger results are returned as doubles.
      if ( std::fabs( r ) < 9.2e18 )
        return QVariant( static_cast<qlonglong>( r ) );
      return number( r );
    }
    // The places are capped at 300 because a double ends near 1.8e308; a larger power of ten would
    // become infinite. round(3.14159, 2) scales to 314.159, rounds to 314 and returns 3.14.
    const double scale = std::pow( 10.0, static_cast<double>( std::min<qlonglong>( places, 300 ) ) );
    return number( std::round( x * scale ) / scale );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "floor" ), 1, math, QStringLiteral( "Rounds a number downwards." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    // An integer is already whole; returning it directly avoids a trip through double, which is
    // exact only up to 2^53.
    if ( isIntType( v.at( 0 ) ) )
      return QVariant( v.at( 0 ).toLongLong() );
    const double x = std::floor( dbl( v.at( 0 ), parent ) );
    if ( failed( parent ) )
      return QVariant();
    // Returns an integer where the value fits, by the same limit as round(). floor(-2.5) is -3,
    // not -2. A NaN fails the comparison and stays a double.
    return std::fabs( x ) < 9.2e18 ? QVariant( static_cast<qlonglong>( x ) ) : number( x );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "ceil" ), 1, math, QStringLiteral( "Rounds a number upwards." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    if ( isIntType( v.at( 0 ) ) )
      return QVariant( v.at( 0 ).toLongLong() );
    const double x = std::ceil( dbl( v.at( 0 ), parent ) );
    if ( failed( parent ) )
      return QVariant();
    // As in floor(), an integer is returned when the value fits one. ceil(-2.5) is -2, since it
    // rounds towards larger numbers and not away from zero.
    return std::fabs( x ) < 9.2e18 ? QVariant( static_cast<qlonglong>( x ) ) : number( x );
  } ) );
  // The nulls() mark at the end is needed for minMax() to see and skip NULLs; without it a single
  // NULL argument would make the whole result NULL. The same goes for max().
  add( new BuiltinFunction( QStringLiteral( "min" ), -1, math, QStringLiteral( "Returns the smallest of the values; NULL values are skipped." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * )
  { return minMax( v, parent, false ); } ) )->nulls();
  add( new BuiltinFunction( QStringLiteral( "max" ), -1, math, QStringLiteral( "Returns the largest of the values; NULL values are skipped." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * )
  { return minMax( v, parent, true ); } ) )->nulls();
  // The input stands between its two bounds in the argument list: clamp(0, 12, 10) limits 12 to
  // 10.
  add( new BuiltinFunction( QStringLiteral( "clamp" ), VlmExpressionFunction::ParameterList { P( QStringLiteral( "minimum" ) ), P( QStringLiteral( "input" ) ), P( QStringLiteral( "maximum" ) ) }, math,
                            QStringLiteral( "Restricts a value to a range." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    Number lo, x, hi;
    if ( !toNumber( v.at( 0 ), parent, lo ) || !toNumber( v.at( 1 ), parent, x ) || !toNumber( v.at( 2 ), parent, hi ) )
      return QVariant();
    // The lower bound is tested first, so when the bounds are given in the wrong order, an input
    // below the minimum returns the minimum. r refers to one of the three local numbers without
    // copying it.
    const Number &r = x.compareTo( lo ) == -1 ? lo : x.compareTo( hi ) == 1 ? hi : x;
    // The result is an integer only when all three arguments are, so its type does not depend on
    // which one was chosen: clamp(0, 5, 10.5) returns 5 as a double.
    if ( lo.integer && x.integer && hi.integer )
      return QVariant( r.i );
    return number( r.integer ? static_cast<double>( r.i ) : r.d );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "scale_linear" ), VlmExpressionFunction::ParameterList { P( QStringLiteral( "value" ) ), P( QStringLiteral( "domain_min" ) ), P( QStringLiteral( "domain_max" ) ), P( QStringLiteral( "range_min" ) ), P( QStringLiteral( "range_max" ) ) }, math,
                            QStringLiteral( "Transforms a value from an input domain to an output range by linear interpolation." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const double x = dbl( v.at( 0 ), parent ), d0 = dbl( v.at( 1 ), parent ), d1 = dbl( v.at( 2 ), parent ), r0 = dbl( v.at( 3 ), parent ), r1 = dbl( v.at( 4 ), parent );
    if ( failed( parent ) )
      return QVariant();
    // Equal bounds are refused as well, since their difference is the divisor below.
    if ( d0 >= d1 )
    {
      setError( parent, QStringLiteral( "Domain max must be greater than domain min" ) );
      return QVariant();
    }
    // Values outside the domain are held at the ends of the range and not extrapolated. The range
    // itself may run downwards, with range_min above range_max.
    if ( x <= d0 )
      return number( r0 );
    if ( x >= d1 )
      return number( r1 );
    // For the value 5, the domain 0 to 10 and the range 100 to 200 this is 100 + 5 * 100 / 10 =
    // 150.
    return number( r0 + ( x - d0 ) * ( r1 - r0 ) / ( d1 - d0 ) );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "scale_exp" ), VlmExpressionFunction::ParameterList { P( QStringLiteral( "value" ) ), P( QStringLiteral( "domain_min" ) ), P( QStringLiteral( "domain_max" ) ), P( QStringLiteral( "range_min" ) ), P( QStringLiteral( "range_max" ) ), P( QStringLiteral( "exponent" ) ) }, math,
                            QStringLiteral( "Transforms a value from an input domain to an output range with an exponential curve." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const double x = dbl( v.at( 0 ), parent ), d0 = dbl( v.at( 1 ), parent ), d1 = dbl( v.at( 2 ), parent ), r0 = dbl( v.at( 3 ), parent ), r1 = dbl( v.at( 4 ), parent ), e = dbl( v.at( 5 ), parent );
    if ( failed( parent ) )
      return QVariant();
    if ( d0 >= d1 )
    {
      setError( parent, QStringLiteral( "Domain max must be greater than domain min" ) );
      return QVariant();
    }
    // An exponent of 0 would make the curve flat, and a negative one would grow without bound
    // towards the start of the domain.
    if ( e <= 0 )
    {
      setError( parent, QStringLiteral( "Exponent must be greater than 0" ) );
      return QVariant();
    }
    if ( x <= d0 )
      return number( r0 );
    if ( x >= d1 )
      return number( r1 );
    // The value lies strictly inside the domain here, so the base of the power is between 0 and 1.
    // For the value 5, the domain 0 to 10, the range 100 to 200 and the exponent 2, 0.5 squared is
    // 0.25 and the result 125. An exponent of 1 gives the straight line of scale_linear().
    return number( r0 + ( r1 - r0 ) * std::pow( ( x - d0 ) / ( d1 - d0 ), e ) );
  } ) );

  // ---------------------------------------------------------------- conversions
  add( new BuiltinFunction( QStringLiteral( "to_int" ), 1, conv, QStringLiteral( "Converts a value to an integer." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    bool ok = false;
    const qlonglong i = toInt( v.at( 0 ), parent, &ok );
    if ( !ok )
      return QVariant();
    // Results that fit are returned as a 32-bit int, larger ones as a 64-bit integer: 3000000000
    // is above 2147483647 and stays 64-bit. Callers must be ready for both types.
    if ( i >= INT_MIN && i <= INT_MAX )
      return QVariant( static_cast<int>( i ) );
    return QVariant( i );
  } ) )->aliases( { QStringLiteral( "toint" ) } );
  add( new BuiltinFunction( QStringLiteral( "to_real" ), 1, conv, QStringLiteral( "Converts a value to a real number." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    bool ok = false;
    const double d = toDouble( v.at( 0 ), parent, &ok );
    // ok is tested rather than failed(), so a value that does not convert gives NULL even when
    // there is no parent to hold the error.
    return ok ? number( d ) : QVariant();
  } ) )->aliases( { QStringLiteral( "toreal" ) } );
  add( new BuiltinFunction( QStringLiteral( "to_string" ), 1, conv, QStringLiteral( "Converts a value to a string." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  { return QVariant( toString( v.at( 0 ) ) ); } ) )->aliases( { QStringLiteral( "tostring" ) } );
  add( new BuiltinFunction( QStringLiteral( "to_date" ), 1, conv, QStringLiteral( "Converts a string (ISO 8601) into a date." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const QDate d = toDate( v.at( 0 ), parent );
    // An invalid date is turned into a plain NULL, so that later null tests recognise it. The
    // conversions to date and time, to time and to interval do the same.
    return d.isValid() ? QVariant( d ) : QVariant();
  } ) )->aliases( { QStringLiteral( "todate" ) } );
  add( new BuiltinFunction( QStringLiteral( "to_datetime" ), 1, conv, QStringLiteral( "Converts a string (ISO 8601) into a date and time." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const QDateTime d = toDateTime( v.at( 0 ), parent );
    return d.isValid() ? QVariant( d ) : QVariant();
  } ) )->aliases( { QStringLiteral( "todatetime" ) } );
  add( new BuiltinFunction( QStringLiteral( "to_time" ), 1, conv, QStringLiteral( "Converts a string (ISO 8601) into a time." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const QTime t = toTime( v.at( 0 ), parent );
    return t.isValid() ? QVariant( t ) : QVariant();
  } ) )->aliases( { QStringLiteral( "totime" ) } );
  add( new BuiltinFunction( QStringLiteral( "to_interval" ), 1, conv, QStringLiteral( "Converts a string such as '1 day 2 hours' into an interval." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmInterval i = toInterval( v.at( 0 ), parent );
    return i.isValid() ? QVariant::fromValue( i ) : QVariant();
  } ) )->aliases( { QStringLiteral( "tointerval" ) } );

  // ---------------------------------------------------------------- strings
  add( new BuiltinFunction( QStringLiteral( "length" ), 1, str, QStringLiteral( "Returns the number of characters of a string, or the length of a line geometry." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const QVariant &x = v.at( 0 );
    // The cast is allowed only because isString() has just established what the variant holds.
    if ( isString( x ) )
      return intValue( characterCount( *static_cast<const QString *>( x.constData() ) ) ); // read in place, not copied
    if ( isGeometry( x ) )
    {
      const VlmGeometry g = x.value<VlmGeometry>();
      // Points and polygons have length 0 here; the outline of a polygon is what perimeter()
      // returns.
      return number( g.type() == VlmWkbTypes::LineGeometry ? g.length() : 0.0 );
    }
    // Other values are measured by their text, so the integer 1234 has length 4.
    return QVariant( characterCount( toString( x ) ) );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "lower" ), 1, str, QStringLiteral( "Converts a string to lower case." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  { return toString( v.at( 0 ) ).toLower(); } ) );
  add( new BuiltinFunction( QStringLiteral( "upper" ), 1, str, QStringLiteral( "Converts a string to upper case." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  { return toString( v.at( 0 ) ).toUpper(); } ) );
  add( new BuiltinFunction( QStringLiteral( "trim" ), 1, str, QStringLiteral( "Removes leading and trailing white space from a string." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  { return toString( v.at( 0 ) ).trimmed(); } ) );
  add( new BuiltinFunction( QStringLiteral( "substr" ), VlmExpressionFunction::ParameterList { P( QStringLiteral( "string" ) ), P( QStringLiteral( "start" ) ), P( QStringLiteral( "length" ), true ) }, str,
                            QStringLiteral( "Returns a part of a string; start counts from 1, a negative start from the end." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    // The function is marked nulls() so that an explicit NULL length can mean "up to the end". A
    // NULL string or start therefore has to be caught by hand.
    if ( isNull( v.at( 0 ) ) || isNull( v.at( 1 ) ) )
      return QVariant();
    // positions and lengths in characters
    const QString s = toString( v.at( 0 ) );
    const qlonglong count = characterCount( s );
    qlonglong start = toInt( v.at( 1 ), parent );
    const bool hasLength = v.size() > 2 && !isNull( v.at( 2 ) );
    // Without a length the whole character count is used. That may reach past the end when start
    // is not the beginning.
    qlonglong length = hasLength ? toInt( v.at( 2 ), parent ) : count;
    if ( failed( parent ) )
      return QVariant();
    // Turns start into an offset from 0. For 'abcdef', 2 becomes 1 and -3 becomes 3, the 'd'; -10
    // would lie before the text and is raised to 0. A start of 0 is taken like 1.
    if ( start < 0 )
      start = std::max<qlonglong>( 0, count + start );
    else if ( start > 0 )
      start -= 1;
    // A negative length leaves off that many characters at the end. It needs the offset just
    // computed: substr('abcdef', 2, -2) has start 1, so length is 6 - 1 - 2 = 3 and the result
    // 'bcd'.
    if ( length < 0 )
      length = std::max<qlonglong>( 0, count - start + length );
    if ( start >= count )
      return QString( "" );
    // Both ends are translated from characters to UTF-16 units before the text is cut. Limiting
    // length to count keeps the sum from overflowing for a huge length. substr('abcdef', 2, 3)
    // cuts from 1 to 4, which is 'bcd'.
    const int from = unitOffset( s, start );
    return s.mid( from, unitOffset( s, start + std::min<qlonglong>( length, count ) ) - from );
  } ) )->nulls();
  add( new BuiltinFunction( QStringLiteral( "left" ), 2, str, QStringLiteral( "Returns the leftmost characters of a string." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const qlonglong n = toInt( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    const QString s = toString( v.at( 0 ) );
    // n counts characters while QString::left() counts UTF-16 units, hence the translation.
    return s.left( unitOffset( s, n ) );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "right" ), 2, str, QStringLiteral( "Returns the rightmost characters of a string." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const qlonglong n = toInt( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    const QString s = toString( v.at( 0 ) );
    // Skips the characters in front of the last n: for 'abcdef' and 2 it starts at 6 - 2 = 4 and
    // returns 'ef'. An n beyond the length starts at 0 and returns the whole text; a negative n
    // counts as 0 and leaves nothing.
    return s.mid( unitOffset( s, std::max<qlonglong>( 0, characterCount( s ) - std::max<qlonglong>( 0, n ) ) ) );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "replace" ), 3, str, QStringLiteral( "Replaces every occurrence of a text in a string." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  {
    QString s = toString( v.at( 0 ) );
    const QString before = toString( v.at( 1 ) );
    // An empty search text matches between all characters, so QString::replace() would insert the
    // replacement throughout; the string is returned unchanged instead.
    if ( before.isEmpty() )
      return s;
    return s.replace( before, toString( v.at( 2 ) ) );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "regexp_replace" ), 3, str, QStringLiteral( "Replaces the matches of a regular expression; \\1 and so on in the replacement stand for the captured groups." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const QRegularExpression re( toString( v.at( 1 ) ) );
    // The pattern is an argument and may differ from call to call, so it is compiled and checked
    // at each evaluation. A bad pattern is an evaluation error and not a result without matches.
    if ( !re.isValid() )
    {
      setError( parent, QStringLiteral( "Invalid regular expression '%1': %2" ).arg( toString( v.at( 1 ) ), re.errorString() ) );
      return QVariant();
    }
    QString s = toString( v.at( 0 ) );
    // replace() changes the string in place, hence the local copy. It replaces all matches, not
    // just the first.
    return s.replace( re, toString( v.at( 2 ) ) );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "regexp_match" ), 2, str, QStringLiteral( "Returns the position (from 1) of the first match of a regular expression, 0 when none." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const QRegularExpression re( toString( v.at( 1 ) ) );
    if ( !re.isValid() )
    {
      setError( parent, QStringLiteral( "Invalid regular expression '%1': %2" ).arg( toString( v.at( 1 ) ), re.errorString() ) );
      return QVariant();
    }
    const QString subject = toString( v.at( 0 ) );
    const QRegularExpressionMatch m = re.match( subject );
    // The match position is counted in UTF-16 units from 0; it becomes a character position from
    // 1, which leaves 0 free to mean "no match". Searching 'abc' for 'c' gives 2 + 1 = 3.
    return m.hasMatch() ? characterIndex( subject, m.capturedStart( 0 ) ) + 1 : 0;
  } ) );
  add( new BuiltinFunction( QStringLiteral( "concat" ), -1, str, QStringLiteral( "Joins the values into one string; NULL values are skipped." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  {
    QString s;
    // Relies on the nulls() mark below: without it, one NULL argument would make the whole text
    // NULL before this loop ran.
    for ( const QVariant &x : v )
      s += toString( x );
    return s;
  } ) )->nulls();
  add( new BuiltinFunction( QStringLiteral( "strpos" ), 2, str, QStringLiteral( "Returns the position (from 1) of the first occurrence of a text in a string, 0 when absent." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const QString s = toString( v.at( 0 ) );
    const int at = s.indexOf( toString( v.at( 1 ) ) );
    // The same numbering as regexp_match(): strpos('hello', 'l') finds offset 2 and returns 3, and
    // 0 is kept for an absent text.
    return at < 0 ? 0 : characterIndex( s, at ) + 1;
  } ) );
  add( new BuiltinFunction( QStringLiteral( "format" ), -1, str, QStringLiteral( "Formats a string, replacing %1, %2 and so on by the following arguments." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    // Any number of arguments is accepted, so the count check in func() lets an empty list
    // through, and position 0 must not be read before this test.
    if ( v.isEmpty() )
    {
      setError( parent, QStringLiteral( "format expects at least 1 argument" ) );
      return QVariant();
    }
    const QString pattern = toString( v.at( 0 ) );
    // placeholders are replaced in one pass, so that an argument holding %2 is not replaced again
    QString out;
    // Copies the pattern character by character and swaps in arguments where a usable placeholder
    // starts. format('%1-%2', 'a', 'b') appends 'a' for %1, copies the '-' and appends 'b' for %2.
    for ( int i = 0; i < pattern.size(); ++i )
    {
      if ( pattern.at( i ) == '%' && i + 1 < pattern.size() && pattern.at( i + 1 ).isDigit() )
      {
        int j = i + 1;
        // Takes at most two digits: '%123' is read as placeholder 12 followed by the character 3.
        while ( j < pattern.size() && pattern.at( j ).isDigit() && j - i <= 2 )
          ++j;
        const int n = pattern.midRef( i + 1, j - i - 1 ).toInt();
        // The pattern itself is value 0, so placeholder n is simply value n. A number without an
        // argument, or %0, is left in the text as written. With one argument '%10' stays '%10' and
        // is not read as %1 and a 0.
        if ( n >= 1 && n < v.size() )
        {
          out += toString( v.at( n ) );
          // Steps to the last digit, because the loop's own increment then moves on to the
          // character after the placeholder.
          i = j - 1;
          continue;
        }
      }
      out += pattern.at( i );
    }
    return out;
  } ) )->nulls();
  add( new BuiltinFunction( QStringLiteral( "lpad" ), 3, str, QStringLiteral( "Pads a string on the left to a width with a fill character (truncates a longer string)." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const qlonglong w = toInt( v.at( 1 ), parent );
    // failed() is tested before pad() sees the width. lpad('7', 3, '0') is missing 2 characters
    // and gives '007'.
    return failed( parent ) ? QVariant() : pad( toString( v.at( 0 ) ), w, toString( v.at( 2 ) ), true, parent );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "rpad" ), 3, str, QStringLiteral( "Pads a string on the right to a width with a fill character (truncates a longer string)." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const qlonglong w = toInt( v.at( 1 ), parent );
    // Differs from lpad() only in the flag that puts the padding after the text: rpad('7', 3, '0')
    // gives '700'.
    return failed( parent ) ? QVariant() : pad( toString( v.at( 0 ) ), w, toString( v.at( 2 ) ), false, parent );
  } ) );

  // ---------------------------------------------------------------- date and time
  add( new BuiltinFunction( QStringLiteral( "now" ), 0, dt, QStringLiteral( "Returns the current date and time." ),
                            []( const QVariantList &, const VlmExpressionContext *, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  { return QDateTime::currentDateTime(); } ) )->dynamic()->aliases( { QStringLiteral( "$now" ) } );
  add( new BuiltinFunction( QStringLiteral( "age" ), 2, dt, QStringLiteral( "Returns the interval from the second date and time to the first." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    // the same interval as the subtraction of the two values
    const QVariant &x = v.at( 0 ), &y = v.at( 1 );
    // Two plain dates are subtracted in whole days, without passing through times of day. The
    // count runs from the second date to the first, so the interval is positive when the first is
    // later.
    if ( x.type() == QVariant::Date && y.type() == QVariant::Date )
      return QVariant::fromValue( VlmInterval( static_cast<double>( y.toDate().daysTo( x.toDate() ) ) * VlmInterval::DAY ) );
    const QDateTime a = toDateTime( x, parent ), b = toDateTime( y, parent );
    // Both values are converted before this test, so a bad value in either position gives NULL.
    if ( failed( parent ) || !a.isValid() || !b.isValid() )
      return QVariant();
    // Also counted from the second value to the first. The division turns milliseconds into the
    // seconds that the interval is built from: 1500 becomes 1.5.
    return QVariant::fromValue( VlmInterval( msecsBetween( b, a ) / 1000.0 ) );
  } ) );
  // The position of each name is the part code that dateTimePart() receives, so the order has to
  // agree with its codes: 'hour' at index 4 must ask for part 4.
  const char *const parts[] = { "year", "month", "week", "day", "hour", "minute", "second" };
  for ( int p = 0; p < 7; ++p )
  {
    // a date has a year, month, week and day but no hour, minute or second
    const QString of = p < 4 ? QStringLiteral( "a date or date and time" ) : QStringLiteral( "a time or date and time" );
    // The lambda captures p by value, because it runs long after this loop has ended. The name
    // fills both uses of %1 in the help text.
    add( new BuiltinFunction( QLatin1String( parts[p] ), 1, dt, QStringLiteral( "Returns the %1 of %2, or the length of an interval in %1s." ).arg( QLatin1String( parts[p] ), of ),
                              [p]( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
    { return dateTimePart( v.at( 0 ), parent, p ); } ) );
  }
  add( new BuiltinFunction( QStringLiteral( "day_of_week" ), 1, dt, QStringLiteral( "Returns the day of the week of a date, 0 for Sunday to 6 for Saturday." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const QDate d = toDate( v.at( 0 ), parent );
    // QDate counts Monday as 1 to Sunday as 7. The remainder turns 7 into 0 and leaves the other
    // days alone, so Saturday is 6.
    return d.isValid() ? QVariant( d.dayOfWeek() % 7 ) : QVariant();
  } ) );

  // ---------------------------------------------------------------- colours
  add( new BuiltinFunction( QStringLiteral( "color_rgb" ), 3, color, QStringLiteral( "Returns the colour of red, green and blue components (0-255) as the text 'r,g,b,255'." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    // All the components are converted before failed() is tested once. Components out of range are
    // limited and not refused: color_rgb(300, -5, 16) gives '255,0,16,255'.
    const int r = channel( v.at( 0 ), parent ), g = channel( v.at( 1 ), parent ), b = channel( v.at( 2 ), parent );
    return failed( parent ) ? QVariant() : QVariant( colorText( r, g, b ) );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "color_rgba" ), 4, color, QStringLiteral( "Returns the colour of red, green, blue and alpha components (0-255) as the text 'r,g,b,a'." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const int r = channel( v.at( 0 ), parent ), g = channel( v.at( 1 ), parent ), b = channel( v.at( 2 ), parent ), a = channel( v.at( 3 ), parent );
    return failed( parent ) ? QVariant() : QVariant( colorText( r, g, b, a ) );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "ramp_color" ), 2, color, QStringLiteral( "Returns the colour at a position (0-1) of a named two-colour ramp: Greys, Reds, Greens, Blues, or 'color1;color2' of two colour texts." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    // Static, so the table is set up once and not at each evaluation. Names are stored in lower
    // case, but the search below ignores case.
    static const Ramp ramps[] =
    {
      { "greys", qRgb( 255, 255, 255 ), qRgb( 0, 0, 0 ) },
      { "reds", qRgb( 255, 245, 240 ), qRgb( 103, 0, 13 ) },
      { "greens", qRgb( 247, 252, 245 ), qRgb( 0, 68, 27 ) },
      { "blues", qRgb( 247, 251, 255 ), qRgb( 8, 48, 107 ) },
    };
    const QString name = toString( v.at( 0 ) ).trimmed();
    // A position outside 0 to 1 takes the colour at the nearer end.
    const double t = std::max( 0.0, std::min( 1.0, dbl( v.at( 1 ), parent ) ) );
    if ( failed( parent ) )
      return QVariant();
    // A default QColor is invalid, which serves below as the sign that no named ramp was found.
    QColor from, to;
    for ( const Ramp &r : ramps )
      if ( name.compare( QLatin1String( r.name ), Qt::CaseInsensitive ) == 0 )
      {
        from = QColor( r.from );
        to = QColor( r.to );
      }
    // A text that is not a ramp name is tried as two colours separated by a semicolon, for example
    // '255,0,0;0,0,255'.
    if ( !from.isValid() )
    {
      const QStringList stops = name.split( ';' );
      auto parseColor = []( const QString & text )
      {
        // Three or more comma-separated parts are read as red, green, blue and, if present, alpha,
        // which is 255 otherwise. Anything else goes to QColor as a name, such as 'red' or
        // '#ff0000'.
        const QStringList c = text.split( ',' );
        if ( c.size() >= 3 )
          return QColor( c.at( 0 ).trimmed().toInt(), c.at( 1 ).trimmed().toInt(), c.at( 2 ).trimmed().toInt(), c.size() > 3 ? c.at( 3 ).trimmed().toInt() : 255 );
        return QColor( text.trimmed() );
      };
      // With one stop or more than two, both colours stay invalid and the error below reports the
      // name.
      if ( stops.size() == 2 )
      {
        from = parseColor( stops.at( 0 ) );
        to = parseColor( stops.at( 1 ) );
      }
    }
    if ( !from.isValid() || !to.isValid() )
    {
      setError( parent, QStringLiteral( "\"%1\" is not a known colour ramp" ).arg( name ) );
      return QVariant();
    }
    const QColor c = VlmGradientColorRamp( from, to ).color( t );
    return colorText( c.red(), c.green(), c.blue(), c.alpha() );
  } ) );

  // ---------------------------------------------------------------- record and attributes
  add( new BuiltinFunction( QStringLiteral( "$id" ), 0, rec, QStringLiteral( "Returns the feature id of the current feature." ),
                            []( const QVariantList &, const VlmExpressionContext * context, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    bool ok = false;
    const VlmFeature f = contextFeature( context, parent, &ok );
    return ok ? QVariant( static_cast<qlonglong>( f.id() ) ) : QVariant();
  } ) )->dynamic();
  add( new BuiltinFunction( QStringLiteral( "$geometry" ), 0, rec, QStringLiteral( "Returns the geometry of the current feature." ),
                            []( const QVariantList &, const VlmExpressionContext * context, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    bool ok = false;
    const VlmFeature f = contextFeature( context, parent, &ok );
    // A missing feature has already set an error in contextFeature(); a feature without geometry
    // gives NULL without one.
    if ( !ok || !f.hasGeometry() )
      return QVariant();
    return geometryValue( f.geometry() );
  } ) )->geometry();
  add( new BuiltinFunction( QStringLiteral( "attribute" ), -1, rec, QStringLiteral( "attribute(name) returns the named attribute of the current feature; attribute(feature, name) that of a feature." ),
                            []( const QVariantList & v, const VlmExpressionContext * context, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    VlmFeature f;
    QString name;
    // The two forms are told apart by the number of values, which is why the function is declared
    // with any number and refuses other counts itself.
    if ( v.size() == 1 )
    {
      bool ok = false;
      f = contextFeature( context, parent, &ok );
      if ( !ok )
        return QVariant();
      name = toString( v.at( 0 ) );
    }
    else if ( v.size() == 2 )
    {
      // The type is tested exactly, because value() on another type would return a default feature
      // and the mistake would look like a missing field.
      if ( v.at( 0 ).userType() != qMetaTypeId<VlmFeature>() )
      {
        setError( parent, QStringLiteral( "Cannot use '%1' as a feature" ).arg( describe( v.at( 0 ) ) ) );
        return QVariant();
      }
      f = v.at( 0 ).value<VlmFeature>();
      name = toString( v.at( 1 ) );
    }
    else
    {
      setError( parent, QStringLiteral( "attribute expects 1 or 2 arguments, %1 given" ).arg( v.size() ) );
      return QVariant();
    }
    const int idx = f.fields().lookupField( name );
    // An unknown field name gives NULL and sets no error. The index is tested because a negative
    // one is no valid position for attribute().
    if ( idx < 0 )
      return QVariant();
    // The passesValues() mark below keeps a null text attribute NULL; func() would otherwise turn
    // it into an empty string.
    return f.attribute( idx );
  } ) )->dynamic()->allAttributes()->passesValues();
  add( new BuiltinFunction( QStringLiteral( "var" ), 1, vars, QStringLiteral( "Returns the value of a variable of the context; @name is short for var('name')." ),
                            []( const QVariantList & v, const VlmExpressionContext * context, VlmExpression *, const VlmExpressionNodeFunction * ) -> QVariant
  {
    // Unlike the functions that need a feature, a missing context is not an error here and just
    // gives NULL.
    if ( !context )
      return QVariant();
    return context->variable( toString( v.at( 0 ) ) );
  } ) )->dynamic()->passesValues();
  add( new BuiltinFunction( QStringLiteral( "$currentfeature" ), 0, rec, QStringLiteral( "Returns the current feature." ),
                            []( const QVariantList &, const VlmExpressionContext * context, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    bool ok = false;
    const VlmFeature f = contextFeature( context, parent, &ok );
    // The whole feature is handed out, and whoever receives it may read any field; the
    // allAttributes() mark below makes sure that all columns are asked for.
    return ok ? QVariant::fromValue( f ) : QVariant();
  } ) )->dynamic()->allAttributes();

  // ---------------------------------------------------------------- geometry
  add( new BuiltinFunction( QStringLiteral( "$area" ), 0, geom, QStringLiteral( "Returns the area of the current feature's geometry (ellipsoidal with a calculator set)." ),
                            []( const QVariantList &, const VlmExpressionContext * context, VlmExpression * parent, const VlmExpressionNodeFunction * )
  { return measure( context, parent, 0 ); } ) )->geometry();
  // The last argument of measure() selects the quantity: 0 for $area, 1 here and 2 for $perimeter.
  add( new BuiltinFunction( QStringLiteral( "$length" ), 0, geom, QStringLiteral( "Returns the length of the current feature's line geometry." ),
                            []( const QVariantList &, const VlmExpressionContext * context, VlmExpression * parent, const VlmExpressionNodeFunction * )
  { return measure( context, parent, 1 ); } ) )->geometry();
  add( new BuiltinFunction( QStringLiteral( "$perimeter" ), 0, geom, QStringLiteral( "Returns the perimeter of the current feature's polygon geometry." ),
                            []( const QVariantList &, const VlmExpressionContext * context, VlmExpression * parent, const VlmExpressionNodeFunction * )
  { return measure( context, parent, 2 ); } ) )->geometry();
  add( new BuiltinFunction( QStringLiteral( "$x" ), 0, geom, QStringLiteral( "Returns the x coordinate of the current point feature (of the centroid for other geometries)." ),
                            []( const QVariantList &, const VlmExpressionContext * context, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    bool ok = false;
    const VlmFeature f = contextFeature( context, parent, &ok );
    // A feature without geometry gives NULL through pointCoordinate(); a missing feature has
    // already set the error.
    return ok ? pointCoordinate( f.geometry(), parent, true ) : QVariant();
  } ) )->geometry();
  add( new BuiltinFunction( QStringLiteral( "$y" ), 0, geom, QStringLiteral( "Returns the y coordinate of the current point feature (of the centroid for other geometries)." ),
                            []( const QVariantList &, const VlmExpressionContext * context, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    bool ok = false;
    const VlmFeature f = contextFeature( context, parent, &ok );
    return ok ? pointCoordinate( f.geometry(), parent, false ) : QVariant();
  } ) )->geometry();
  // Stays planar even when the expression has a calculator, unlike $area. It works on its argument
  // alone, so it is not marked geometry() or dynamic(), and with static arguments it counts as
  // static.
  add( new BuiltinFunction( QStringLiteral( "area" ), 1, geom, QStringLiteral( "Returns the planar area of a geometry." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry g = toGeometry( v.at( 0 ), parent );
    return failed( parent ) ? QVariant() : number( g.area() );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "perimeter" ), 1, geom, QStringLiteral( "Returns the planar perimeter of a polygon geometry." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry g = toGeometry( v.at( 0 ), parent );
    // Other geometry types give 0, although they may have a length, as in the planar branch of
    // $perimeter.
    return failed( parent ) ? QVariant() : number( g.type() == VlmWkbTypes::PolygonGeometry ? g.length() : 0.0 );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "x" ), 1, geom, QStringLiteral( "Returns the x coordinate of a point geometry, or of the centroid of another geometry." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry g = toGeometry( v.at( 0 ), parent );
    // A failed conversion is caught here first, so that pointCoordinate() does not add its own
    // judgement on a geometry that was never read.
    return failed( parent ) ? QVariant() : pointCoordinate( g, parent, true );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "y" ), 1, geom, QStringLiteral( "Returns the y coordinate of a point geometry, or of the centroid of another geometry." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry g = toGeometry( v.at( 0 ), parent );
    return failed( parent ) ? QVariant() : pointCoordinate( g, parent, false );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "buffer" ), VlmExpressionFunction::ParameterList { P( QStringLiteral( "geometry" ) ), P( QStringLiteral( "distance" ) ), P( QStringLiteral( "segments" ), true, 8 ) }, geom,
                            QStringLiteral( "Returns the geometry grown by a distance." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry g = toGeometry( v.at( 0 ), parent );
    const double d = dbl( v.at( 1 ), parent );
    // The fallback of 8 repeats the parameter's default for direct calls of func() with two
    // values.
    const qlonglong segments = toInt( v.value( 2, 8 ), parent );
    if ( failed( parent ) )
      return QVariant();
    // The segment count is limited to 1 to 1000 before it is narrowed to int: 0 becomes 1, and
    // 5000 becomes 1000, which bounds the number of points made for each curve.
    const VlmGeometry b = g.buffer( d, static_cast<int>( std::max<qlonglong>( 1, std::min<qlonglong>( segments, 1000 ) ) ) );
    // A buffer that could not be made gives NULL and not a null geometry wrapped in a value, which
    // null tests might not recognise.
    return b.isNull() ? QVariant() : geometryValue( b );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "intersects" ), 2, geom, QStringLiteral( "Whether two geometries share some space." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry a = toGeometry( v.at( 0 ), parent ), b = toGeometry( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    // The predicate runs on a first, and predicateValue() then reads the error state of that same
    // object. The predicates below follow the same pattern, so a must stay the object that is both
    // asked and checked.
    const bool answer = a.intersects( b );
    return predicateValue( answer, a, parent );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "contains" ), 2, geom, QStringLiteral( "Whether the first geometry contains the second." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry a = toGeometry( v.at( 0 ), parent ), b = toGeometry( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    // The direction matters: the first geometry is the outer one, whereas within() below takes the
    // inner one first.
    const bool answer = a.contains( b );
    return predicateValue( answer, a, parent );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "within" ), 2, geom, QStringLiteral( "Whether the first geometry lies within the second." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry a = toGeometry( v.at( 0 ), parent ), b = toGeometry( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    const bool answer = a.within( b );
    return predicateValue( answer, a, parent );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "disjoint" ), 2, geom, QStringLiteral( "Whether two geometries share no space." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry a = toGeometry( v.at( 0 ), parent ), b = toGeometry( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    // Asks the engine directly instead of negating intersects(), so a failure is reported as an
    // error and cannot turn into "true".
    const bool answer = a.disjoint( b );
    return predicateValue( answer, a, parent );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "touches" ), 2, geom, QStringLiteral( "Whether two geometries touch at their boundaries only." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry a = toGeometry( v.at( 0 ), parent ), b = toGeometry( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    const bool answer = a.touches( b );
    return predicateValue( answer, a, parent );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "crosses" ), 2, geom, QStringLiteral( "Whether two geometries cross." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry a = toGeometry( v.at( 0 ), parent ), b = toGeometry( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    const bool answer = a.crosses( b );
    return predicateValue( answer, a, parent );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "overlaps" ), 2, geom, QStringLiteral( "Whether two geometries overlap." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry a = toGeometry( v.at( 0 ), parent ), b = toGeometry( v.at( 1 ), parent );
    if ( failed( parent ) )
      return QVariant();
    const bool answer = a.overlaps( b );
    return predicateValue( answer, a, parent );
  } ) );
  add( new BuiltinFunction( QStringLiteral( "geom_from_wkt" ), 1, geom, QStringLiteral( "Returns the geometry of a Well-Known Text." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry g = VlmGeometry::fromWkt( toString( v.at( 0 ) ) );
    if ( g.isNull() )
    {
      // The text is cut to 80 characters in the message, since a geometry's text can be very long.
      setError( parent, QStringLiteral( "Cannot read the WKT '%1'" ).arg( toString( v.at( 0 ) ).left( 80 ) ) );
      return QVariant();
    }
    return geometryValue( g );
  } ) )->aliases( { QStringLiteral( "geomFromWKT" ) } );
  add( new BuiltinFunction( QStringLiteral( "geom_to_wkt" ), VlmExpressionFunction::ParameterList { P( QStringLiteral( "geometry" ) ), P( QStringLiteral( "precision" ), true, 8 ) }, geom,
                            QStringLiteral( "Returns the Well-Known Text of a geometry." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry g = toGeometry( v.at( 0 ), parent );
    const qlonglong precision = toInt( v.value( 1, 8 ), parent );
    if ( failed( parent ) )
      return QVariant();
    // The precision is limited to 0 to 17 before the cast to int: -1 becomes 0 and 40 becomes 17.
    return g.asWkt( static_cast<int>( std::max<qlonglong>( 0, std::min<qlonglong>( precision, 17 ) ) ) );
  } ) )->aliases( { QStringLiteral( "geomToWKT" ) } );
  add( new BuiltinFunction( QStringLiteral( "centroid" ), 1, geom, QStringLiteral( "Returns the centroid of a geometry." ),
                            []( const QVariantList & v, const VlmExpressionContext *, VlmExpression * parent, const VlmExpressionNodeFunction * ) -> QVariant
  {
    const VlmGeometry g = toGeometry( v.at( 0 ), parent );
    if ( failed( parent ) )
      return QVariant();
    const VlmGeometry c = g.centroid();
    // As with buffer(), a null geometry becomes a plain NULL.
    return c.isNull() ? QVariant() : geometryValue( c );
  } ) );

  return f;
}

// Tells whether a function evaluates all its arguments up front, so that a caller could evaluate
// them itself and call func() directly. A null pointer or a function of another class gives false.
bool vlmIsEagerBuiltinExpressionFunction( const VlmExpressionFunction *function )
{
  // the built-in class is private to this file: no other object is one of its instances
  const BuiltinFunction *builtin = dynamic_cast<const BuiltinFunction *>( function );
  // coalesce and if have to be left out: they have only a lazy body, so func() called directly
  // would return NULL.
  return builtin && !builtin->isLazy() && !builtin->isContextual();
}

// Tells whether the function's own body depends on its argument values alone. It says nothing
// about the arguments, unlike isStatic(): coalesce counts as pure even when it is given $id. A new
// function whose body reads the feature, a variable or the clock must be marked dynamic() or
// geometry() for this answer to hold.
bool vlmIsPureBuiltinExpressionFunction( const VlmExpressionFunction *function )
{
  // every built-in function that reads the context (its feature, variables) is dynamic
  const BuiltinFunction *builtin = dynamic_cast<const BuiltinFunction *>( function );
  return builtin && !builtin->isDynamic();
}
