/*
 * Converts between expressions, geometries and rectangles on one side and OGC filter XML and GML
 * on the other. Encoding walks the parsed expression tree and builds DOM elements in the caller's
 * document; decoding goes the other way, turning filter elements into expression text that
 * VlmExpression then parses. Both directions stop at the first problem, which travels up as a null
 * element or an empty string, and leave its message in a per-thread variable that
 * lastErrorMessage() reads. Geometries pass through GDAL as WKB, and the spatial operators of both
 * directions use the same geometry functions. The public methods are mostly thin overloads that
 * fill in defaults for one shared worker.
 */
#include "vlmogcutils.h"
#include "vlmmessagelog.h"

#include "vlmexpression.h"
#include "vlmexpressionnode.h"
#include "vlmexpressionnodeimpl.h"
#include "vlmexpressionfunction.h"
#include "vlmvectorlayer.h"

#include <QStringList>
#include <QTextStream>

#include <cmath>
#include <mutex>

#include <cpl_conv.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>

namespace
{
  const QString OGC_NS = QStringLiteral( "http://www.opengis.net/ogc" );
  const QString FES_NS = QStringLiteral( "http://www.opengis.net/fes/2.0" );
  const QString GML_NS = QStringLiteral( "http://www.opengis.net/gml" );
  const QString GML32_NS = QStringLiteral( "http://www.opengis.net/gml/3.2" );

  // Holds the message of the latest filter conversion on this thread. encodeExpression() and
  // decodeFilter() clear it on entry and set it on failure, so it must be read on the same thread
  // and before the next conversion. The geometry and rectangle functions do not write to it.
  thread_local QString tLastError;

  // Must run before the OGR calls below. The once flag makes repeated and concurrent calls cheap:
  // one thread registers the drivers while others that arrive at the same time wait for it to
  // finish.
  void registerGdal()
  {
    static std::once_flag once;
    std::call_once( once, [] { GDALAllRegister(); } );
  }

  // Strips the prefix by hand, so "ogc:And", "fes:And" and plain "And" give the same name.
  // QDomNode::localName() would not do, as it is empty for nodes made without namespace
  // processing.
  QString localName( const QDomNode &n )
  {
    const QString name = n.nodeName();
    const int colon = name.indexOf( ':' );
    return colon >= 0 ? name.mid( colon + 1 ) : name;
  }

  // Skips text, comments and other non-element nodes, so operand counts taken from this list are
  // not upset by indentation in the XML.
  QList<QDomElement> childElements( const QDomNode &n )
  {
    QList<QDomElement> out;
    for ( QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling() )
      if ( c.isElement() )
        out << c.toElement();
    return out;
  }

  // Looks at direct children and ignores their prefix. When nothing matches the result is a null
  // element, whose text() is empty, which lets callers read the text first and check it
  // afterwards.
  QDomElement firstChildNamed( const QDomNode &n, const QString &name )
  {
    for ( const QDomElement &e : childElements( n ) )
      if ( localName( e ) == name )
        return e;
    return QDomElement();
  }

  QString nodeText( const QDomNode &n )
  {
    QString s;
    QTextStream ts( &s );
    // An indent of -1 adds no whitespace, so the text content of the node is passed on as it was.
    n.save( ts, -1 );
    return s;
  }

  // Fixed notation without an exponent, cut to the shortest form: 12.5 with precision 3 is first
  // "12.500" and then "12.5", and 3 with precision 2 goes from "3.00" to "3".
  QString formatNumber( double v, int precision )
  {
    // The clamp keeps the precision between 0 and 17, so a negative one rounds to whole numbers.
    QString s = QString::number( v, 'f', std::max( 0, std::min( precision, 17 ) ) );
    // Zeros may be cut only after a decimal point; without this test "100" would shrink to "1".
    if ( s.contains( '.' ) )
    {
      while ( s.endsWith( '0' ) )
        s.chop( 1 );
      if ( s.endsWith( '.' ) )
        s.chop( 1 );
    }
    // Small negative values round to a signed zero: -0.001 with precision 2 becomes "-0.00", then
    // "-0", and is written as "0".
    if ( s == QLatin1String( "-0" ) )
      s = QStringLiteral( "0" );
    return s;
  }

  //! Rounds every coordinate of \a g to \a precision decimal places.
  VlmGeometry rounded( const VlmGeometry &g, int precision )
  {
    // A precision of 17 or more, or a negative one, means that the coordinates stay untouched,
    // which also avoids the trip through text.
    if ( precision >= 17 || precision < 0 || g.isNull() )
      return g;
    // The rounding happens in the WKT writer. If the rounded text cannot be read back as a
    // geometry, the unrounded one is used instead of losing it.
    VlmGeometry r = VlmGeometry::fromWkt( g.asWkt( precision ) );
    return r.isNull() ? g : r;
  }

  // Recursive writer for one expression tree. Each method returns a detached element that its
  // caller appends, or a null element on failure, in which case the error member holds the reason.
  // An instance serves one encodeExpression() call, which fills the members in their declared
  // order.
  struct Encoder
  {
    // A reference, so the document must outlive the encoder. The elements are created from it
    // because DOM nodes belong to the document that made them.
    QDomDocument &doc;
    VlmOgcUtils::GMLVersion gmlVersion;
    VlmOgcUtils::FilterVersion filterVersion;
    // Name of the geometry property to write in spatial operators; encodeFunction() uses
    // "geometry" when it is empty.
    QString geometryName;
    QString srsName;
    bool invertAxis;
    QString error;
    // Counter behind the gml:id values, raised before use, so the first geometry gets velm_geom_1
    // and the next velm_geom_2. Ids are thus unique within one filter, but numbering starts again
    // with each encodeExpression() call.
    int gmlId = 0;

    // The prefix has to agree with the xmlns attributes that encodeExpression() puts on the Filter
    // element; a change here needs the same change there.
    QString ns() const { return filterVersion == VlmOgcUtils::FILTER_FES_2_0 ? QStringLiteral( "fes" ) : QStringLiteral( "ogc" ); }
    QDomElement el( const QString &name ) { return doc.createElement( ns() + ':' + name ); }
    // FES 2.0 renamed the element that holds a property name, and the older filter versions know
    // only the former name. The decoder accepts both.
    QString propertyTag() const { return filterVersion == VlmOgcUtils::FILTER_FES_2_0 ? QStringLiteral( "ValueReference" ) : QStringLiteral( "PropertyName" ); }

    // Keeps the first message, which comes from the innermost node and names the real cause;
    // messages added while the recursion unwinds are dropped. Returns a null element so that
    // callers can write "return fail( ... )".
    QDomElement fail( const QString &m )
    {
      if ( error.isEmpty() )
        error = m;
      return QDomElement();
    }

    QDomElement literal( const QVariant &v )
    {
      QDomElement e = el( QStringLiteral( "Literal" ) );
      QString text;
      // Seventeen significant digits are enough to read back exactly the same double, at the price
      // of longer text: 0.1 is written as 0.10000000000000001.
      if ( v.type() == QVariant::Double )
        text = QString::number( v.toDouble(), 'g', 17 );
      else if ( v.type() == QVariant::Bool )
        text = v.toBool() ? QStringLiteral( "true" ) : QStringLiteral( "false" );
      else
        text = v.toString();
      e.appendChild( doc.createTextNode( text ) );
      return e;
    }

    QDomElement property( const QString &name )
    {
      QDomElement e = el( propertyTag() );
      e.appendChild( doc.createTextNode( name ) );
      return e;
    }

    // Doubles as a type test: returns null, leaving the name untouched, when the node is missing
    // or is not a function call. Callers may therefore pass a null node.
    static const VlmExpressionNodeFunction *asFunction( const VlmExpressionNode *n, QString &name )
    {
      if ( !n || n->nodeType() != VlmExpressionNode::ntFunction )
        return nullptr;
      const auto *f = static_cast<const VlmExpressionNodeFunction *>( n );
      // the function that evaluating the node calls (and dump() names): the registered one
      // that has the node's name now, or that name when none has it
      name = f->calledName();
      return f;
    }

    //! The geometry of a geom_from_wkt('...') node, else null.
    VlmGeometry geometryLiteral( const VlmExpressionNode *n )
    {
      QString name;
      const VlmExpressionNodeFunction *f = asFunction( n, name );
      if ( !f || !f->args() || f->args()->count() != 1 )
        return VlmGeometry();
      const VlmExpressionNode *arg = f->args()->at( 0 );
      // The argument must be a constant, because no feature is at hand to evaluate it.
      // geom_from_wkt( "col" ) therefore gives a null geometry, which encodeFunction() reports as
      // an error.
      if ( arg->nodeType() != VlmExpressionNode::ntLiteral )
        return VlmGeometry();
      const QString text = static_cast<const VlmExpressionNodeLiteral *>( arg )->value().toString();
      if ( name.compare( QLatin1String( "geom_from_wkt" ), Qt::CaseInsensitive ) == 0 )
        return VlmGeometry::fromWkt( text );
      if ( name.compare( QLatin1String( "geom_from_gml" ), Qt::CaseInsensitive ) == 0 )
        return VlmOgcUtils::geometryFromGML( text );
      return VlmGeometry();
    }

    // The feature's geometry appears in the tree as a function node called $geometry, not as a
    // column reference.
    bool isGeometryRef( const VlmExpressionNode *n )
    {
      QString name;
      if ( asFunction( n, name ) )
        return name == QLatin1String( "$geometry" );
      return false;
    }

    QDomElement geometry( const VlmGeometry &g )
    {
      return VlmOgcUtils::geometryToGML( g, doc, gmlVersion, srsName, invertAxis, QStringLiteral( "velm_geom_%1" ).arg( ++gmlId ) );
    }

    // Central dispatch of the recursion. A null result from a child is handed up unchanged, since
    // the child has already recorded the reason through fail().
    QDomElement encode( const VlmExpressionNode *n )
    {
      if ( !n )
        return fail( QStringLiteral( "Node is empty" ) );
      switch ( n->nodeType() )
      {
        case VlmExpressionNode::ntLiteral:
        {
          const QVariant v = static_cast<const VlmExpressionNodeLiteral *>( n )->value();
          // A filter literal has no way to say NULL, so "a = NULL" is refused here. IS NULL and IS
          // NOT NULL do not reach this test, because encodeBinary() leaves the NULL side out.
          if ( !v.isValid() || v.isNull() )
            return fail( QStringLiteral( "NULL is only supported in IS NULL tests" ) );
          return literal( v );
        }
        case VlmExpressionNode::ntColumnRef:
          return property( static_cast<const VlmExpressionNodeColumnRef *>( n )->name() );
        case VlmExpressionNode::ntUnaryOperator:
        {
          const auto *u = static_cast<const VlmExpressionNodeUnaryOperator *>( n );
          if ( u->op() == VlmExpressionNodeUnaryOperator::uoNot )
          {
            QDomElement operand = encode( u->operand() );
            if ( operand.isNull() )
              return operand;
            QDomElement e = el( QStringLiteral( "Not" ) );
            e.appendChild( operand );
            return e;
          }
          // -x as a literal or as 0 - x
          if ( u->operand() && u->operand()->nodeType() == VlmExpressionNode::ntLiteral )
          {
            const QVariant v = static_cast<const VlmExpressionNodeLiteral *>( u->operand() )->value();
            bool ok = false;
            const double d = v.toDouble( &ok );
            // Folds the sign into the literal, so -5 becomes the literal -5 and not a subtraction.
            // Doubles stay doubles, while integers are negated as 64-bit integers and keep their
            // exact digits.
            if ( ok )
              return literal( v.type() == QVariant::Double ? QVariant( -d ) : QVariant( -v.toLongLong() ) );
          }
          QDomElement operand = encode( u->operand() );
          if ( operand.isNull() )
            return operand;
          QDomElement e = el( QStringLiteral( "Sub" ) );
          e.appendChild( literal( 0 ) );
          e.appendChild( operand );
          return e;
        }
        case VlmExpressionNode::ntBinaryOperator:
          return encodeBinary( static_cast<const VlmExpressionNodeBinaryOperator *>( n ) );
        case VlmExpressionNode::ntInOperator:
        {
          const auto *in = static_cast<const VlmExpressionNodeInOperator *>( n );
          // An empty list would give an Or without operands, which is not a valid filter, so it is
          // refused.
          if ( !in->list() || in->list()->count() == 0 )
            return fail( QStringLiteral( "IN with an empty list" ) );
          // Filters have no IN, so it is spelled out as equality tests: x IN (1, 2) becomes Or( x
          // = 1, x = 2 ).
          QDomElement orEl = el( QStringLiteral( "Or" ) );
          for ( int i = 0; i < in->list()->count(); ++i )
          {
            QDomElement cmp = el( QStringLiteral( "PropertyIsEqualTo" ) );
            // The left side is encoded again for each list item. A DOM node has one parent, so
            // appending a shared element a second time would move it out of the earlier
            // comparison.
            QDomElement l = encode( in->node() );
            QDomElement r = encode( in->list()->at( i ) );
            if ( l.isNull() || r.isNull() )
              return QDomElement();
            cmp.appendChild( l );
            cmp.appendChild( r );
            orEl.appendChild( cmp );
          }
          // Or needs at least two operands, so a list with one item gives the bare comparison,
          // taken out of the Or element that held it.
          QDomElement result = in->list()->count() == 1 ? orEl.firstChildElement() : orEl;
          if ( in->isNotIn() )
          {
            QDomElement notEl = el( QStringLiteral( "Not" ) );
            notEl.appendChild( result );
            return notEl;
          }
          return result;
        }
        case VlmExpressionNode::ntFunction:
          return encodeFunction( static_cast<const VlmExpressionNodeFunction *>( n ) );
        case VlmExpressionNode::ntCondition:
          return fail( QStringLiteral( "CASE is not supported in OGC filters" ) );
      }
      return fail( QStringLiteral( "Unknown node" ) );
    }

    // Handles two kinds of call. The seven spatial predicates with two arguments become spatial
    // operators; other calls become a generic Function element whose arguments are encoded in
    // order. A spatial name with a different number of arguments takes the generic route.
    QDomElement encodeFunction( const VlmExpressionNodeFunction *f )
    {
      QString name;
      asFunction( f, name );
      // Keys are lower case because the lookup uses the lower-cased function name; the values are
      // the element names in their exact OGC spelling.
      static const QMap<QString, QString> spatial {
        { QStringLiteral( "intersects" ), QStringLiteral( "Intersects" ) },
        { QStringLiteral( "contains" ), QStringLiteral( "Contains" ) },
        { QStringLiteral( "within" ), QStringLiteral( "Within" ) },
        { QStringLiteral( "disjoint" ), QStringLiteral( "Disjoint" ) },
        { QStringLiteral( "touches" ), QStringLiteral( "Touches" ) },
        { QStringLiteral( "crosses" ), QStringLiteral( "Crosses" ) },
        { QStringLiteral( "overlaps" ), QStringLiteral( "Overlaps" ) },
      };
      const QString lower = name.toLower();
      if ( spatial.contains( lower ) && f->args() && f->args()->count() == 2 )
      {
        const VlmExpressionNode *a = f->args()->at( 0 );
        const VlmExpressionNode *b = f->args()->at( 1 );
        QString op = spatial.value( lower );
        if ( !isGeometryRef( a ) && isGeometryRef( b ) )
        {
          // The filter names the feature's geometry first: contains and within trade places.
          std::swap( a, b );
          if ( op == QLatin1String( "Contains" ) )
            op = QStringLiteral( "Within" );
          else if ( op == QLatin1String( "Within" ) )
            op = QStringLiteral( "Contains" );
        }
        VlmGeometry g = geometryLiteral( b );
        // After the possible swap, the first argument must be $geometry and the second a constant
        // geometry. Comparing two constants, or a geometry computed by another function, has no
        // form here and fails.
        if ( !isGeometryRef( a ) || g.isNull() )
          return fail( QStringLiteral( "%1 needs $geometry and a geometry literal" ).arg( name ) );
        QDomElement e = el( op );
        e.appendChild( property( geometryName.isEmpty() ? QStringLiteral( "geometry" ) : geometryName ) );
        QDomElement ge = geometry( g );
        if ( ge.isNull() )
          return fail( QStringLiteral( "The geometry cannot be written as GML" ) );
        e.appendChild( ge );
        return e;
      }
      // Names that start with $ stand for values of the current feature inside the expression
      // engine, such as $geometry, and a server would not know them as functions.
      if ( name.startsWith( '$' ) )
        return fail( QStringLiteral( "%1 is not supported in OGC filters" ).arg( name ) );
      QDomElement e = el( QStringLiteral( "Function" ) );
      e.setAttribute( QStringLiteral( "name" ), name );
      if ( f->args() )
        for ( int i = 0; i < f->args()->count(); ++i )
        {
          QDomElement a = encode( f->args()->at( i ) );
          if ( a.isNull() )
            return a;
          e.appendChild( a );
        }
      return e;
    }

    //! a >= lo AND a <= hi on one column: PropertyIsBetween.
    QDomElement between( const VlmExpressionNodeBinaryOperator *b )
    {
      // Accepts a comparison with the wanted operator and a plain column on its left. "5 <= x"
      // does not match, as its column is on the right.
      auto side = []( const VlmExpressionNode *n, VlmExpressionNodeBinaryOperator::BinaryOperator op ) -> const VlmExpressionNodeBinaryOperator * {
        if ( !n || n->nodeType() != VlmExpressionNode::ntBinaryOperator )
          return nullptr;
        const auto *c = static_cast<const VlmExpressionNodeBinaryOperator *>( n );
        if ( c->op() != op || !c->opLeft() || c->opLeft()->nodeType() != VlmExpressionNode::ntColumnRef )
          return nullptr;
        return c;
      };
      // The order is fixed, lower bound first: "x >= 1 AND x <= 5" matches, while "x <= 5 AND x >=
      // 1" does not and is written as an ordinary And with the same meaning.
      const auto *lo = side( b->opLeft(), VlmExpressionNodeBinaryOperator::boGE );
      const auto *hi = side( b->opRight(), VlmExpressionNodeBinaryOperator::boLE );
      // A null result here means that the pattern does not apply. No error is recorded, and
      // encodeBinary() carries on with And.
      if ( !lo || !hi )
        return QDomElement();
      const QString col = static_cast<const VlmExpressionNodeColumnRef *>( lo->opLeft() )->name();
      if ( col != static_cast<const VlmExpressionNodeColumnRef *>( hi->opLeft() )->name() )
        return QDomElement();
      QDomElement lower = encode( lo->opRight() );
      QDomElement upper = encode( hi->opRight() );
      // When a bound cannot be encoded its error is already stored. encodeBinary() then tries And,
      // meets the same operand, fails again and reports that first message.
      if ( lower.isNull() || upper.isNull() )
        return QDomElement();
      QDomElement e = el( QStringLiteral( "PropertyIsBetween" ) );
      e.appendChild( property( col ) );
      QDomElement lb = el( QStringLiteral( "LowerBoundary" ) );
      lb.appendChild( lower );
      QDomElement ub = el( QStringLiteral( "UpperBoundary" ) );
      ub.appendChild( upper );
      e.appendChild( lb );
      e.appendChild( ub );
      return e;
    }

    // Runs in stages whose order matters: IS tests first, then the BETWEEN shortcut, then the
    // table of names. LIKE leaves before the right side is encoded because it takes its pattern
    // straight from the literal node.
    QDomElement encodeBinary( const VlmExpressionNodeBinaryOperator *b )
    {
      using B = VlmExpressionNodeBinaryOperator;
      const B::BinaryOperator op = b->op();
      if ( op == B::boIs || op == B::boIsNot )
      {
        // NULL may stand on either side; the other side becomes the operand of PropertyIsNull. So
        // "x IS NOT NULL" gives Not( PropertyIsNull( x ) ), and "x IS 5" is refused.
        const VlmExpressionNode *other = nullptr;
        if ( b->opRight() && b->opRight()->nodeType() == VlmExpressionNode::ntLiteral && static_cast<const VlmExpressionNodeLiteral *>( b->opRight() )->value().isNull() )
          other = b->opLeft();
        else if ( b->opLeft() && b->opLeft()->nodeType() == VlmExpressionNode::ntLiteral && static_cast<const VlmExpressionNodeLiteral *>( b->opLeft() )->value().isNull() )
          other = b->opRight();
        if ( !other )
          return fail( QStringLiteral( "IS is supported with NULL only" ) );
        QDomElement operand = encode( other );
        if ( operand.isNull() )
          return operand;
        QDomElement e = el( QStringLiteral( "PropertyIsNull" ) );
        e.appendChild( operand );
        if ( op == B::boIsNot )
        {
          QDomElement notEl = el( QStringLiteral( "Not" ) );
          notEl.appendChild( e );
          return notEl;
        }
        return e;
      }
      if ( op == B::boAnd )
      {
        // Has to come before the name lookup, which would otherwise turn a range test into two
        // comparisons under And.
        QDomElement bt = between( b );
        if ( !bt.isNull() )
          return bt;
      }
      QString name;
      switch ( op )
      {
        case B::boAnd: name = QStringLiteral( "And" ); break;
        case B::boOr: name = QStringLiteral( "Or" ); break;
        case B::boEQ: name = QStringLiteral( "PropertyIsEqualTo" ); break;
        case B::boNE: name = QStringLiteral( "PropertyIsNotEqualTo" ); break;
        case B::boLE: name = QStringLiteral( "PropertyIsLessThanOrEqualTo" ); break;
        case B::boGE: name = QStringLiteral( "PropertyIsGreaterThanOrEqualTo" ); break;
        case B::boLT: name = QStringLiteral( "PropertyIsLessThan" ); break;
        case B::boGT: name = QStringLiteral( "PropertyIsGreaterThan" ); break;
        // The four LIKE variants share one element. Case sensitivity goes into an attribute and
        // negation into an enclosing Not further down.
        case B::boLike:
        case B::boILike:
        case B::boNotLike:
        case B::boNotILike: name = QStringLiteral( "PropertyIsLike" ); break;
        case B::boPlus: name = QStringLiteral( "Add" ); break;
        case B::boMinus: name = QStringLiteral( "Sub" ); break;
        case B::boMul: name = QStringLiteral( "Mul" ); break;
        case B::boDiv: name = QStringLiteral( "Div" ); break;
        default:
          return fail( QStringLiteral( "The operator %1 is not supported in OGC filters" ).arg( b->text() ) );
      }
      QDomElement left = encode( b->opLeft() );
      if ( left.isNull() )
        return left;
      QDomElement e = el( name );
      if ( name == QLatin1String( "PropertyIsLike" ) )
      {
        const VlmExpressionNode *r = b->opRight();
        // The pattern has to be a constant, since the wildcard attributes describe literal text
        // and not a computed value.
        if ( !r || r->nodeType() != VlmExpressionNode::ntLiteral )
          return fail( QStringLiteral( "LIKE needs a text pattern" ) );
        // The expression's own wildcards, escaped with a backslash.
        e.setAttribute( QStringLiteral( "wildCard" ), QStringLiteral( "%" ) );
        // Because the wildcards are declared, the pattern can be copied as it is: LIKE 'A_%' is
        // written with singleChar "_" and wildCard "%", and its text stays A_%.
        e.setAttribute( QStringLiteral( "singleChar" ), QStringLiteral( "_" ) );
        // Filter 1.0 names this attribute "escape" and the later versions "escapeChar". The
        // decoder looks for both.
        e.setAttribute( filterVersion == VlmOgcUtils::FILTER_OGC_1_0 ? QStringLiteral( "escape" ) : QStringLiteral( "escapeChar" ), QStringLiteral( "\\" ) );
        if ( op == B::boILike || op == B::boNotILike )
          e.setAttribute( QStringLiteral( "matchCase" ), QStringLiteral( "false" ) );
        e.appendChild( left );
        e.appendChild( literal( static_cast<const VlmExpressionNodeLiteral *>( r )->value().toString() ) );
        if ( op == B::boNotLike || op == B::boNotILike )
        {
          QDomElement notEl = el( QStringLiteral( "Not" ) );
          notEl.appendChild( e );
          return notEl;
        }
        return e;
      }
      QDomElement right = encode( b->opRight() );
      if ( right.isNull() )
        return right;
      e.appendChild( left );
      e.appendChild( right );
      return e;
    }
  };

  // Shared worker of the four public encoding overloads. The asFilter flag decides between a
  // complete Filter element and the bare expression. On failure the result is null and the message
  // goes both to the thread's last error and to errorMessage, when that is given.
  QDomElement encodeExpression( const VlmExpression &exp, QDomDocument &doc, VlmOgcUtils::GMLVersion gmlVersion,
                                VlmOgcUtils::FilterVersion filterVersion, const QString &geometryName, const QString &srsName,
                                bool invertAxis, QString *errorMessage, bool asFilter )
  {
    tLastError.clear();
    auto failWith = [errorMessage]( const QString &m ) {
      tLastError = m;
      if ( errorMessage )
        *errorMessage = m;
      return QDomElement();
    };
    // Checked before encoding, as a parser error or a missing root node leaves no usable tree to
    // walk.
    if ( exp.hasParserError() || !exp.rootNode() )
      return failWith( exp.hasParserError() ? exp.parserErrorString() : QStringLiteral( "The expression is empty" ) );
    // Aggregate initialisation: the values must follow the declaration order of the members. The
    // id counter is left out and keeps its default of 0.
    Encoder enc { doc, gmlVersion, filterVersion, geometryName, srsName, invertAxis, QString() };
    QDomElement body = enc.encode( exp.rootNode() );
    if ( body.isNull() )
      return failWith( enc.error.isEmpty() ? QStringLiteral( "The expression cannot be encoded" ) : enc.error );
    // Success clears the caller's string, so text left there by an earlier call is not taken for a
    // new error.
    if ( errorMessage )
      errorMessage->clear();
    // The bare form carries no xmlns attributes, so whoever inserts it must place it where the
    // prefix is declared.
    if ( !asFilter )
      return body;
    // The namespaces are declared once on the root, and the prefixed operators and GML geometries
    // below it rely on them.
    QDomElement filter = doc.createElement( enc.ns() + QStringLiteral( ":Filter" ) );
    if ( filterVersion == VlmOgcUtils::FILTER_FES_2_0 )
    {
      filter.setAttribute( QStringLiteral( "xmlns:fes" ), FES_NS );
      filter.setAttribute( QStringLiteral( "xmlns:gml" ), GML32_NS );
    }
    else
    {
      filter.setAttribute( QStringLiteral( "xmlns:ogc" ), OGC_NS );
      filter.setAttribute( QStringLiteral( "xmlns:gml" ), GML_NS );
    }
    filter.appendChild( body );
    return filter;
  }

  // Decoding.

  struct Decoder
  {
    // Used only to look up field types, and may be null; literals are then typed by their look
    // alone. The decoder does not own it.
    VlmVectorLayer *layer = nullptr;
    QString error;

    // Returns an empty string, which the decoding methods treat as failure and pass upwards. As in
    // the encoder, the first message wins.
    QString fail( const QString &m )
    {
      if ( error.isEmpty() )
        error = m;
      return QString();
    }

    // Invalid stands for "unknown" and is returned both without a layer and for a name that is not
    // a field.
    QVariant::Type fieldType( const QString &name ) const
    {
      if ( !layer )
        return QVariant::Invalid;
      const int idx = layer->fields().indexFromName( name );
      return idx >= 0 ? layer->fields().at( idx ).type() : QVariant::Invalid;
    }

    // Filter literals are untyped text, so the type is guessed unless the hint says string. For a
    // text field, 007 stays the string 007; without the hint it becomes the number 7, and abc is
    // quoted in both cases.
    QString literal( const QString &text, QVariant::Type hint = QVariant::Invalid )
    {
      if ( hint == QVariant::String )
        return VlmExpression::quotedString( text );
      bool ok = false;
      // Integers are tried before doubles so that large values keep all digits: 9007199254740993
      // would lose its last digit as a double.
      const qlonglong i = text.toLongLong( &ok );
      if ( ok )
        return QString::number( i );
      const double d = text.toDouble( &ok );
      // Text such as "nan" or "inf" converts to a double but is not a number that can be written
      // in an expression, so it is quoted instead.
      if ( ok && std::isfinite( d ) )
        return QString::number( d, 'g', 17 );
      return VlmExpression::quotedString( text );
    }

    // Turns a value element, as opposed to a condition, into expression text. The hint reaches
    // only a direct literal; operands nested in functions or arithmetic are decoded without one.
    QString operand( const QDomElement &e, QVariant::Type hint = QVariant::Invalid )
    {
      const QString n = localName( e );
      if ( n == QLatin1String( "PropertyName" ) || n == QLatin1String( "ValueReference" ) )
        return VlmExpression::quotedColumnRef( e.text().trimmed() );
      if ( n == QLatin1String( "Literal" ) )
        return literal( e.text(), hint );
      if ( n == QLatin1String( "Function" ) )
      {
        QStringList args;
        for ( const QDomElement &c : childElements( e ) )
        {
          const QString a = operand( c );
          if ( a.isEmpty() )
            return QString();
          args << a;
        }
        return QStringLiteral( "%1(%2)" ).arg( e.attribute( QStringLiteral( "name" ) ), args.join( QLatin1String( ", " ) ) );
      }
      static const QMap<QString, QString> arith { { QStringLiteral( "Add" ), QStringLiteral( "+" ) }, { QStringLiteral( "Sub" ), QStringLiteral( "-" ) },
        { QStringLiteral( "Mul" ), QStringLiteral( "*" ) }, { QStringLiteral( "Div" ), QStringLiteral( "/" ) } };
      if ( arith.contains( n ) )
      {
        const QList<QDomElement> c = childElements( e );
        if ( c.size() != 2 )
          return fail( QStringLiteral( "%1 needs two operands" ).arg( n ) );
        const QString a = operand( c.at( 0 ) ), b = operand( c.at( 1 ) );
        if ( a.isEmpty() || b.isEmpty() )
          return QString();
        // The brackets preserve the nesting of the XML: Mul( Add( a, b ), 2 ) becomes ((a + b) *
        // 2). Passing all arguments to one arg() call matters too, as a "%2" inside an operand is
        // then not taken for a placeholder.
        return QStringLiteral( "(%1 %2 %3)" ).arg( a, arith.value( n ), b );
      }
      return fail( QStringLiteral( "Unknown operand %1" ).arg( n ) );
    }

    // Boxes and envelopes are turned into a rectangular polygon, so the spatial operators need to
    // handle one kind of geometry text. An empty result makes decode() report that the operator
    // needs a geometry.
    QString geometryWkt( const QDomElement &e )
    {
      const QString n = localName( e );
      if ( n == QLatin1String( "Box" ) || n == QLatin1String( "Envelope" ) )
      {
        const VlmRectangle r = n == QLatin1String( "Box" ) ? VlmOgcUtils::rectangleFromGMLBox( e ) : VlmOgcUtils::rectangleFromGMLEnvelope( e );
        if ( r.isNull() && r.width() == 0 )
          return QString();
        return VlmGeometry::fromRect( r ).asWkt();
      }
      const VlmGeometry g = VlmOgcUtils::geometryFromGML( e );
      return g.isNull() ? QString() : g.asWkt();
    }

    // Turns a condition element into expression text by recursion. The root may be a Filter or
    // directly one of the operators, and an element that is not known fails instead of being
    // skipped, which would change what the filter selects.
    QString decode( const QDomElement &e )
    {
      const QString n = localName( e );
      const QList<QDomElement> c = childElements( e );
      static const QMap<QString, QString> comparisons {
        { QStringLiteral( "PropertyIsEqualTo" ), QStringLiteral( "=" ) }, { QStringLiteral( "PropertyIsNotEqualTo" ), QStringLiteral( "<>" ) },
        { QStringLiteral( "PropertyIsLessThan" ), QStringLiteral( "<" ) }, { QStringLiteral( "PropertyIsGreaterThan" ), QStringLiteral( ">" ) },
        { QStringLiteral( "PropertyIsLessThanOrEqualTo" ), QStringLiteral( "<=" ) }, { QStringLiteral( "PropertyIsGreaterThanOrEqualTo" ), QStringLiteral( ">=" ) },
      };
      static const QStringList spatial { QStringLiteral( "Intersects" ), QStringLiteral( "Contains" ), QStringLiteral( "Within" ),
                                         QStringLiteral( "Disjoint" ), QStringLiteral( "Touches" ), QStringLiteral( "Crosses" ),
                                         QStringLiteral( "Overlaps" ), QStringLiteral( "BBOX" ) };
      if ( n == QLatin1String( "Filter" ) )
      {
        if ( c.isEmpty() )
          return fail( QStringLiteral( "Empty filter" ) );
        QStringList parts;
        // Feature ids are collected apart from the conditions and written as one test after the
        // loop, so several id elements match any of those features.
        QStringList ids;
        for ( const QDomElement &x : c )
        {
          const QString ln = localName( x );
          if ( ln == QLatin1String( "FeatureId" ) || ln == QLatin1String( "GmlObjectId" ) || ln == QLatin1String( "ResourceId" ) )
          {
            // The attribute depends on the filter version, so fid, rid and gml:id are tried in
            // turn.
            QString id = x.attribute( QStringLiteral( "fid" ) );
            if ( id.isEmpty() )
              id = x.attribute( QStringLiteral( "rid" ) );
            if ( id.isEmpty() )
              id = x.attribute( QStringLiteral( "gml:id" ) );
            // Keeps what follows the last dot, as ids often carry the type name in front:
            // "roads.12" gives 12, and together with "roads.15" the test is $id IN (12, 15). An id
            // without a dot is used whole.
            id = id.section( '.', -1 );
            ids << literal( id );
            continue;
          }
          const QString p = decode( x );
          if ( p.isEmpty() )
            return QString();
          parts << p;
        }
        if ( !ids.isEmpty() )
          parts << QStringLiteral( "$id IN (%1)" ).arg( ids.join( QLatin1String( ", " ) ) );
        return parts.join( QLatin1String( " AND " ) );
      }
      if ( n == QLatin1String( "And" ) || n == QLatin1String( "Or" ) )
      {
        if ( c.size() < 2 )
          return fail( QStringLiteral( "%1 needs two operands" ).arg( n ) );
        QStringList parts;
        for ( const QDomElement &x : c )
        {
          const QString p = decode( x );
          if ( p.isEmpty() )
            return QString();
          // Each operand gets its own brackets so that operator precedence cannot regroup them:
          // And( Or( a, b ), c ) becomes ((a) OR (b)) AND (c).
          parts << QStringLiteral( "(%1)" ).arg( p );
        }
        return parts.join( n == QLatin1String( "And" ) ? QLatin1String( " AND " ) : QLatin1String( " OR " ) );
      }
      if ( n == QLatin1String( "Not" ) )
      {
        if ( c.size() != 1 )
          return fail( QStringLiteral( "Not needs one operand" ) );
        const QString p = decode( c.first() );
        // Without the brackets NOT would bind to the first part of a compound operand only.
        return p.isEmpty() ? QString() : QStringLiteral( "NOT (%1)" ).arg( p );
      }
      if ( comparisons.contains( n ) )
      {
        if ( c.size() != 2 )
          return fail( QStringLiteral( "%1 needs two operands" ).arg( n ) );
        // The text of the first operand is looked up as a field name, and the field's type then
        // guides how the second operand is read. This is how a number-like literal compared with a
        // text field stays a string.
        const QVariant::Type hint = fieldType( c.at( 0 ).text().trimmed() );
        const QString a = operand( c.at( 0 ) ), b = operand( c.at( 1 ), localName( c.at( 0 ) ).contains( QLatin1String( "Literal" ) ) ? QVariant::Invalid : hint );
        if ( a.isEmpty() || b.isEmpty() )
          return QString();
        // Equality that ignores case is expressed through ILIKE; the other comparisons do not look
        // at this flag.
        const bool noCase = e.attribute( QStringLiteral( "matchCase" ) ) == QLatin1String( "false" );
        if ( noCase && n == QLatin1String( "PropertyIsEqualTo" ) )
          return QStringLiteral( "%1 ILIKE %2" ).arg( a, b );
        return QStringLiteral( "%1 %2 %3" ).arg( a, comparisons.value( n ), b );
      }
      if ( n == QLatin1String( "PropertyIsLike" ) )
      {
        if ( c.size() != 2 )
          return fail( QStringLiteral( "PropertyIsLike needs two operands" ) );
        const QString a = operand( c.at( 0 ) );
        // Filters choose their own wildcards. When an attribute is missing, "*", "." and "!" are
        // assumed, and the loop below translates them to the expression's "%", "_" and backslash.
        const QString wild = e.attribute( QStringLiteral( "wildCard" ), QStringLiteral( "*" ) );
        const QString single = e.attribute( QStringLiteral( "singleChar" ), QStringLiteral( "." ) );
        QString esc = e.attribute( QStringLiteral( "escapeChar" ), e.attribute( QStringLiteral( "escape" ), QStringLiteral( "!" ) ) );
        const QString pattern = c.at( 1 ).text();
        QString out;
        // Rewrites the pattern piece by piece. With the default characters, "a!*b*c." becomes
        // "a*b%c_": the escaped star is plain text, the second one a wildcard.
        for ( int i = 0; i < pattern.size(); ++i )
        {
          const QString ch = pattern.mid( i, 1 );
          // The escape is tested first, otherwise an escaped wildcard would still act as one. An
          // escape at the very end has nothing to protect and falls through to the other cases.
          if ( !esc.isEmpty() && pattern.midRef( i ).startsWith( esc ) && i + esc.size() < pattern.size() )
          {
            const QChar next = pattern.at( i + esc.size() );
            // An escaped character that is special in LIKE keeps a backslash; others, such as "*",
            // need none there and are copied alone.
            out += ( next == '%' || next == '_' || next == '\\' ) ? QStringLiteral( "\\" ) + next : QString( next );
            // Moves past the escape; the loop's own increment then skips the character it
            // protected.
            i += esc.size();
          }
          else if ( pattern.midRef( i ).startsWith( wild ) )
          {
            out += '%';
            // Wildcards may be longer than one character. The loop adds the last step, hence the
            // minus one.
            i += wild.size() - 1;
          }
          else if ( pattern.midRef( i ).startsWith( single ) )
          {
            out += '_';
            i += single.size() - 1;
          }
          else
            out += ch;
        }
        const bool noCase = e.attribute( QStringLiteral( "matchCase" ) ) == QLatin1String( "false" );
        return a.isEmpty() ? QString() : QStringLiteral( "%1 %2 %3" ).arg( a, noCase ? QStringLiteral( "ILIKE" ) : QStringLiteral( "LIKE" ), VlmExpression::quotedString( out ) );
      }
      if ( n == QLatin1String( "PropertyIsNull" ) || n == QLatin1String( "PropertyIsNil" ) )
      {
        if ( c.size() != 1 )
          return fail( QStringLiteral( "PropertyIsNull needs one operand" ) );
        const QString a = operand( c.first() );
        return a.isEmpty() ? QString() : QStringLiteral( "%1 IS NULL" ).arg( a );
      }
      if ( n == QLatin1String( "PropertyIsBetween" ) )
      {
        // The boundaries are found by name, but the tested expression is taken to be the first
        // child, so the order of the elements matters for it.
        const QDomElement lo = firstChildNamed( e, QStringLiteral( "LowerBoundary" ) );
        const QDomElement hi = firstChildNamed( e, QStringLiteral( "UpperBoundary" ) );
        if ( c.isEmpty() || lo.isNull() || hi.isNull() || childElements( lo ).isEmpty() || childElements( hi ).isEmpty() )
          return fail( QStringLiteral( "PropertyIsBetween needs an expression and two boundaries" ) );
        const QString a = operand( c.first() );
        const QString l = operand( childElements( lo ).first() ), h = operand( childElements( hi ).first() );
        if ( a.isEmpty() || l.isEmpty() || h.isEmpty() )
          return QString();
        // The range is inclusive at both ends. The operand is written twice through the same
        // placeholder, giving for example x >= 1 AND x <= 5.
        return QStringLiteral( "%1 >= %2 AND %1 <= %3" ).arg( a, l, h );
      }
      if ( spatial.contains( n ) )
      {
        QString wkt;
        for ( const QDomElement &x : c )
        {
          const QString ln = localName( x );
          // The property name is passed over because the expression refers to the feature's
          // geometry as $geometry, whatever the filter calls it.
          if ( ln == QLatin1String( "PropertyName" ) || ln == QLatin1String( "ValueReference" ) )
            continue;
          wkt = geometryWkt( x );
        }
        if ( wkt.isEmpty() )
          return fail( QStringLiteral( "%1 needs a geometry" ).arg( n ) );
        // The expression has no bounding box operator, so BBOX becomes an intersection with the
        // box's polygon. The other operators share their name with a function once it is in lower
        // case.
        const QString fn = n == QLatin1String( "BBOX" ) ? QStringLiteral( "intersects" ) : n.toLower();
        return QStringLiteral( "%1($geometry, geom_from_wkt(%2))" ).arg( fn, VlmExpression::quotedString( wkt ) );
      }
      return fail( QStringLiteral( "Unsupported filter element %1" ).arg( n ) );
    }
  };

  // Decodes to text first and then parses it, so a filter that decodes but does not form a valid
  // expression also ends with an error. Returns null on failure; otherwise the caller owns the new
  // expression.
  VlmExpression *decodeFilter( const QDomElement &element, VlmVectorLayer *layer )
  {
    tLastError.clear();
    if ( element.isNull() )
    {
      tLastError = QStringLiteral( "The filter element is null" );
      return nullptr;
    }
    Decoder dec;
    dec.layer = layer;
    const QString text = dec.decode( element );
    if ( text.isEmpty() )
    {
      tLastError = dec.error.isEmpty() ? QStringLiteral( "The filter cannot be read" ) : dec.error;
      return nullptr;
    }
    // The smart pointer frees the expression on the error path; release() hands it to the caller
    // on success.
    std::unique_ptr<VlmExpression> exp( new VlmExpression( text ) );
    if ( exp->hasParserError() )
    {
      tLastError = exp->parserErrorString();
      return nullptr;
    }
    return exp.release();
  }
}

// Geometries.

VlmGeometry VlmOgcUtils::geometryFromGML( const QString &xmlString )
{
  registerGdal();
  QString xml = xmlString.trimmed();
  if ( xml.isEmpty() )
    return VlmGeometry();
  // Silences GDAL's error output for text that is not GML, which is answered with a null geometry.
  // Push and pop must stay paired, so there is no return between them.
  CPLPushErrorHandler( CPLQuietErrorHandler );
  OGRGeometryH g = OGR_G_CreateFromGML( xml.toUtf8().constData() );
  CPLPopErrorHandler();
  if ( !g )
    return VlmGeometry();
  // Curves are replaced by line approximations, with 0 leaving the step size to GDAL. The linear
  // geometry is a new object, so the curved one has to be destroyed separately.
  if ( OGR_G_HasCurveGeometry( g, FALSE ) )
  {
    OGRGeometryH lin = OGR_G_GetLinearGeometry( g, 0, nullptr );
    OGR_G_DestroyGeometry( g );
    g = lin;
  }
  // The buffer must be sized from the geometry that is exported, thus after the curves are
  // replaced, because OGR writes into it without knowing its length. The ISO variant is used so
  // that Z and M values have standard type codes.
  QByteArray wkb( OGR_G_WkbSize( g ), 0 );
  OGR_G_ExportToIsoWkb( g, wkbNDR, reinterpret_cast<unsigned char *>( wkb.data() ) );
  OGR_G_DestroyGeometry( g );
  VlmGeometry out;
  out.fromWkb( wkb );
  return out;
}

VlmGeometry VlmOgcUtils::geometryFromGML( const QDomNode &geometryNode )
{
  if ( geometryNode.isNull() )
    return VlmGeometry();
  return geometryFromGML( nodeText( geometryNode ) );
}

// Reads both GML 2 notations: a coordinates element such as "0,0 10,5", giving the corners (0, 0)
// and (10, 5), or two coord elements with X and Y. Anything but exactly two corners gives an empty
// rectangle.
VlmRectangle VlmOgcUtils::rectangleFromGMLBox( const QDomNode &boxNode )
{
  const QDomElement coords = firstChildNamed( boxNode, QStringLiteral( "coordinates" ) );
  if ( !coords.isNull() )
  {
    // GML lets the document choose its separators; comma and space are the defaults when the
    // attributes are absent.
    const QString cs = coords.attribute( QStringLiteral( "cs" ), QStringLiteral( "," ) );
    const QString ts = coords.attribute( QStringLiteral( "ts" ), QStringLiteral( " " ) );
    const QStringList tuples = coords.text().trimmed().split( ts, Qt::SkipEmptyParts );
    if ( tuples.size() != 2 )
      return VlmRectangle();
    const QStringList a = tuples.at( 0 ).split( cs ), b = tuples.at( 1 ).split( cs );
    if ( a.size() < 2 || b.size() < 2 )
      return VlmRectangle();
    return VlmRectangle( a.at( 0 ).toDouble(), a.at( 1 ).toDouble(), b.at( 0 ).toDouble(), b.at( 1 ).toDouble() );
  }
  // <gml:coord><gml:X/><gml:Y/></gml:coord> twice
  QList<double> xs, ys;
  for ( const QDomElement &c : childElements( boxNode ) )
  {
    if ( localName( c ) != QLatin1String( "coord" ) )
      continue;
    xs << firstChildNamed( c, QStringLiteral( "X" ) ).text().toDouble();
    ys << firstChildNamed( c, QStringLiteral( "Y" ) ).text().toDouble();
  }
  if ( xs.size() != 2 )
    return VlmRectangle();
  return VlmRectangle( xs.at( 0 ), ys.at( 0 ), xs.at( 1 ), ys.at( 1 ) );
}

VlmRectangle VlmOgcUtils::rectangleFromGMLEnvelope( const QDomNode &envelopeNode )
{
  // simplified() turns line breaks and repeated blanks into single spaces before the split. A
  // missing corner gives an empty list and is caught by the size check, while ordinates after the
  // second are ignored. Values are taken in the order written, without an axis swap.
  const QStringList lower = firstChildNamed( envelopeNode, QStringLiteral( "lowerCorner" ) ).text().simplified().split( ' ', Qt::SkipEmptyParts );
  const QStringList upper = firstChildNamed( envelopeNode, QStringLiteral( "upperCorner" ) ).text().simplified().split( ' ', Qt::SkipEmptyParts );
  if ( lower.size() < 2 || upper.size() < 2 )
    return VlmRectangle();
  return VlmRectangle( lower.at( 0 ).toDouble(), lower.at( 1 ).toDouble(), upper.at( 0 ).toDouble(), upper.at( 1 ).toDouble() );
}

// Worker behind the geometryToGML overloads: round, convert to an OGR geometry through WKB, adapt
// it to the GML version, export as text, and import the parsed text into doc. The result is not
// yet attached to the document, and is null for a null geometry or when a step fails.
QDomElement VlmOgcUtils::geometryToGML( const VlmGeometry &geometry, QDomDocument &doc, VlmOgcUtils::GMLVersion gmlVersion,
                                        const QString &srsName, bool invertAxisOrientation, const QString &gmlIdBase, int precision )
{
  if ( geometry.isNull() )
    return QDomElement();
  registerGdal();
  const QByteArray wkb = rounded( geometry, precision ).asWkb();
  OGRGeometryH g = nullptr;
  if ( OGR_G_CreateFromWkb( reinterpret_cast<const unsigned char *>( wkb.constData() ), nullptr, &g, wkb.size() ) != OGRERR_NONE || !g )
    return QDomElement();
  if ( gmlVersion == GML_2_1_2 && OGR_G_HasCurveGeometry( g, FALSE ) )
  {
    // GML 2 has no curves: arcs are written as the lines that approximate them
    OGRGeometryH lin = OGR_G_GetLinearGeometry( g, 0, nullptr );
    OGR_G_DestroyGeometry( g );
    g = lin;
    if ( !g )
    {
      VlmMessageLog::logMessage( QStringLiteral( "The curved geometry cannot be straightened for GML 2" ), QStringLiteral( "OGC" ), Velm::Warning );
      return QDomElement();
    }
  }
  // Swaps the copy held by OGR, so the caller's geometry keeps its axis order.
  if ( invertAxisOrientation )
    OGR_G_SwapXY( g );
  QStringList opts;
  opts << ( gmlVersion == GML_2_1_2 ? QStringLiteral( "FORMAT=GML2" ) : gmlVersion == GML_3_1_0 ? QStringLiteral( "FORMAT=GML3" ) : QStringLiteral( "FORMAT=GML32" ) );
  // The id option applies to GML 3 and later only. An empty base becomes "geom", so callers that
  // write several geometries to one document should pass distinct bases.
  if ( gmlVersion != GML_2_1_2 )
    opts << QStringLiteral( "GMLID=%1" ).arg( gmlIdBase.isEmpty() ? QStringLiteral( "geom" ) : gmlIdBase );
  char **o = nullptr;
  // CSLAddString() copies the string, so the temporary UTF-8 buffer may go away, and it may move
  // the list, so the returned pointer must replace the old one. CSLDestroy() frees the list.
  for ( const QString &s : opts )
    o = CSLAddString( o, s.toUtf8().constData() );
  // Clears older errors so that the message read after a failed export belongs to this call. The
  // quiet handler suppresses output but still lets GDAL record the message.
  CPLErrorReset();
  CPLPushErrorHandler( CPLQuietErrorHandler );
  char *text = OGR_G_ExportToGMLEx( g, o );
  CPLPopErrorHandler();
  CSLDestroy( o );
  OGR_G_DestroyGeometry( g );
  if ( !text )
  {
    // a geometry that GML cannot hold: the reason goes to the message log
    const QString reason = QString::fromUtf8( CPLGetLastErrorMsg() );
    VlmMessageLog::logMessage( QStringLiteral( "The geometry cannot be written as GML: %1" ).arg( reason.isEmpty() ? QStringLiteral( "unknown error" ) : reason ),
                               QStringLiteral( "OGC" ), Velm::Warning );
    return QDomElement();
  }
  const QString gml = QString::fromUtf8( text );
  CPLFree( text );
  QDomDocument tmp;
  // The exported fragment uses the gml prefix without declaring it, so a temporary root supplies
  // the declaration. With namespace processing off, the prefix stays part of the element names.
  if ( !tmp.setContent( QStringLiteral( "<root xmlns:gml=\"%1\">%2</root>" ).arg( gmlVersion == GML_3_2_1 ? GML32_NS : GML_NS, gml ), false ) )
    return QDomElement();
  // The parsed nodes belong to the temporary document; a deep import copies them into the caller's
  // one.
  QDomElement el = doc.importNode( tmp.documentElement().firstChildElement(), true ).toElement();
  // The OGR geometry was created without a spatial reference, so the name is set here, on the
  // outermost element.
  if ( !srsName.isEmpty() )
    el.setAttribute( QStringLiteral( "srsName" ), srsName );
  return el;
}

QDomElement VlmOgcUtils::geometryToGML( const VlmGeometry &geometry, QDomDocument &doc, const QString &format, int precision )
{
  // Matches the format name without regard to case. A name other than GML3 or GML32 falls back to
  // GML 2.1.2.
  const GMLVersion v = format.compare( QLatin1String( "GML3" ), Qt::CaseInsensitive ) == 0 ? GML_3_1_0
                       : format.compare( QLatin1String( "GML32" ), Qt::CaseInsensitive ) == 0 ? GML_3_2_1 : GML_2_1_2;
  return geometryToGML( geometry, doc, v, QString(), false, QString(), precision );
}

QDomElement VlmOgcUtils::geometryToGML( const VlmGeometry &geometry, QDomDocument &doc, int precision )
{
  return geometryToGML( geometry, doc, GML_2_1_2, QString(), false, QString(), precision );
}

QDomElement VlmOgcUtils::rectangleToGMLBox( VlmRectangle *box, QDomDocument &doc, int precision )
{
  return rectangleToGMLBox( box, doc, QString(), false, precision );
}

// Writes the minimum corner and then the maximum: (1, 2) to (3, 4) gives "1,2 3,4", or "2,1 4,3"
// with inverted axes. A null box gives a null element.
QDomElement VlmOgcUtils::rectangleToGMLBox( VlmRectangle *box, QDomDocument &doc, const QString &srsName, bool invertAxisOrientation, int precision )
{
  if ( !box )
    return QDomElement();
  QDomElement el = doc.createElement( QStringLiteral( "gml:Box" ) );
  if ( !srsName.isEmpty() )
    el.setAttribute( QStringLiteral( "srsName" ), srsName );
  QDomElement coords = doc.createElement( QStringLiteral( "gml:coordinates" ) );
  // States the default separators explicitly; rectangleFromGMLBox() reads these attributes back.
  coords.setAttribute( QStringLiteral( "cs" ), QStringLiteral( "," ) );
  coords.setAttribute( QStringLiteral( "ts" ), QStringLiteral( " " ) );
  double x1 = box->xMinimum(), y1 = box->yMinimum(), x2 = box->xMaximum(), y2 = box->yMaximum();
  if ( invertAxisOrientation )
  {
    std::swap( x1, y1 );
    std::swap( x2, y2 );
  }
  coords.appendChild( doc.createTextNode( QStringLiteral( "%1,%2 %3,%4" ).arg( formatNumber( x1, precision ), formatNumber( y1, precision ),
                                          formatNumber( x2, precision ), formatNumber( y2, precision ) ) ) );
  el.appendChild( coords );
  return el;
}

QDomElement VlmOgcUtils::rectangleToGMLEnvelope( VlmRectangle *env, QDomDocument &doc, int precision )
{
  return rectangleToGMLEnvelope( env, doc, QString(), false, precision );
}

// GML 3 counterpart of the box: one element per corner, with the ordinates separated by a space.
// The axis swap affects both corners, and the rectangle itself is not changed.
QDomElement VlmOgcUtils::rectangleToGMLEnvelope( VlmRectangle *env, QDomDocument &doc, const QString &srsName, bool invertAxisOrientation, int precision )
{
  if ( !env )
    return QDomElement();
  QDomElement el = doc.createElement( QStringLiteral( "gml:Envelope" ) );
  if ( !srsName.isEmpty() )
    el.setAttribute( QStringLiteral( "srsName" ), srsName );
  double x1 = env->xMinimum(), y1 = env->yMinimum(), x2 = env->xMaximum(), y2 = env->yMaximum();
  if ( invertAxisOrientation )
  {
    std::swap( x1, y1 );
    std::swap( x2, y2 );
  }
  QDomElement lower = doc.createElement( QStringLiteral( "gml:lowerCorner" ) );
  lower.appendChild( doc.createTextNode( formatNumber( x1, precision ) + ' ' + formatNumber( y1, precision ) ) );
  QDomElement upper = doc.createElement( QStringLiteral( "gml:upperCorner" ) );
  upper.appendChild( doc.createTextNode( formatNumber( x2, precision ) + ' ' + formatNumber( y2, precision ) ) );
  el.appendChild( lower );
  el.appendChild( upper );
  return el;
}

// Reads the named parameters of a fill. Parameters with other names are ignored, and without a
// readable fill colour the result is an invalid QColor, even when an opacity is present.
QColor VlmOgcUtils::colorFromOgcFill( const QDomElement &fillElement )
{
  QColor color;
  // The opacity is kept apart until the end because the parameters can come in either order, and
  // assigning the colour later would reset its alpha.
  int alpha = 255;
  for ( const QDomElement &p : childElements( fillElement ) )
  {
    const QString name = p.attribute( QStringLiteral( "name" ) );
    if ( name == QLatin1String( "fill" ) )
      color = QColor( p.text().trimmed() );
    else if ( name == QLatin1String( "fill-opacity" ) )
    {
      bool ok = false;
      const double o = p.text().toDouble( &ok );
      // Opacity outside 0 to 1, or text that is not a number, leaves the colour opaque. A value of
      // 0.5 gives 127.5, rounded to an alpha of 128.
      if ( ok && o >= 0 && o <= 1 )
        alpha = static_cast<int>( std::round( o * 255 ) );
    }
  }
  if ( color.isValid() )
    color.setAlpha( alpha );
  return color;
}

// The caller owns the returned expression. A null result means failure, with the reason in
// lastErrorMessage().
VlmExpression *VlmOgcUtils::expressionFromOgcFilter( const QDomElement &element, VlmVectorLayer *layer )
{
  return decodeFilter( element, layer );
}

VlmExpression *VlmOgcUtils::expressionFromOgcFilter( const QDomElement &element, VlmOgcUtils::FilterVersion version, VlmVectorLayer *layer )
{
  Q_UNUSED( version ) // the decoder reads the elements of every version
  return decodeFilter( element, layer );
}

namespace
{
  /**
   * Whether the coordinates written for \a srsName swap their axes. Names in the OGC's URN and
   * URL forms (urn:ogc:def:crs:EPSG::4326, http://www.opengis.net/def/crs/EPSG/0/4326) mean the
   * system with its axes in the order that its definition gives, so when the axis order is
   * honoured a system whose first axis is northing (latitude first, as EPSG:4326 defines it)
   * is written northing first; the short form (EPSG:4326) keeps easting first, as GML readers
   * read it. An inversion asked for by the caller swaps once more.
   */
  bool axesInverted( const QString &srsName, bool honourAxisOrientation, bool invertAxisOrientation )
  {
    bool invert = invertAxisOrientation;
    const bool ogcName = srsName.startsWith( QLatin1String( "urn:ogc:def:crs:" ), Qt::CaseInsensitive )
                         || srsName.startsWith( QLatin1String( "urn:x-ogc:def:crs:" ), Qt::CaseInsensitive )
                         || srsName.startsWith( QLatin1String( "http://www.opengis.net/def/crs/" ), Qt::CaseInsensitive );
    if ( honourAxisOrientation && ogcName )
    {
      const VlmCoordinateReferenceSystem crs = VlmCoordinateReferenceSystem::fromOgcWmsCrs( srsName );
      // The definition is consulted only for names in the long forms. A system that cannot be
      // resolved keeps the order that the caller asked for.
      if ( crs.isValid() && crs.hasAxisInverted() )
        invert = !invert;
    }
    return invert;
  }
}

// Short form with fixed choices: Filter 1.0 with GML 2.1.2, no srsName, no axis swap, and
// "geometry" as the name of the geometry property.
QDomElement VlmOgcUtils::expressionToOgcFilter( const VlmExpression &exp, QDomDocument &doc, QString *errorMessage )
{
  return encodeExpression( exp, doc, GML_2_1_2, FILTER_OGC_1_0, QString(), QString(), false, errorMessage, true );
}

// The axis decision is made once here from srsName and the two flags, and then applies to all
// geometries in the filter.
QDomElement VlmOgcUtils::expressionToOgcFilter( const VlmExpression &exp, QDomDocument &doc, VlmOgcUtils::GMLVersion gmlVersion,
    VlmOgcUtils::FilterVersion filterVersion, const QString &geometryName, const QString &srsName, bool honourAxisOrientation,
    bool invertAxisOrientation, QString *errorMessage )
{
  return encodeExpression( exp, doc, gmlVersion, filterVersion, geometryName, srsName,
                           axesInverted( srsName, honourAxisOrientation, invertAxisOrientation ), errorMessage, true );
}

// Same defaults as the short filter form, but returns the expression without the enclosing Filter
// and therefore without namespace declarations.
QDomElement VlmOgcUtils::expressionToOgcExpression( const VlmExpression &exp, QDomDocument &doc, QString *errorMessage )
{
  return encodeExpression( exp, doc, GML_2_1_2, FILTER_OGC_1_0, QString(), QString(), false, errorMessage, false );
}

QDomElement VlmOgcUtils::expressionToOgcExpression( const VlmExpression &exp, QDomDocument &doc, VlmOgcUtils::GMLVersion gmlVersion,
    VlmOgcUtils::FilterVersion filterVersion, const QString &geometryName, const QString &srsName, bool honourAxisOrientation,
    bool invertAxisOrientation, QString *errorMessage )
{
  return encodeExpression( exp, doc, gmlVersion, filterVersion, geometryName, srsName,
                           axesInverted( srsName, honourAxisOrientation, invertAxisOrientation ), errorMessage, false );
}

// Empty after a successful conversion, since each one starts by clearing the message. Failures on
// other threads are not visible here.
QString VlmOgcUtils::lastErrorMessage()
{
  return tLastError;
}
