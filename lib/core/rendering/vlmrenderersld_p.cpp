/*
 * Translates between renderer parts and their XML forms: symbols, sizes and names read from SLD
 * rules, filters converted in both directions, and colour ramps saved and loaded. Elements are
 * matched by local name, so the namespace prefix of a document does not matter when reading.
 * Filter conversion recurses over the expression tree one way and over the filter elements the
 * other way. It is all or nothing: one part that cannot be expressed makes the whole conversion
 * fail, with false when writing and an empty string when reading, instead of giving a filter that
 * selects other features.
 */
#include "vlmrenderersld_p.h"

#include "vlmcolorbrewercolorramp.h"
#include "vlmfillsymbol.h"
#include "vlmgradientcolorramp.h"
#include "vlmrandomcolorramp.h"
#include "vlmlinesymbol.h"
#include "vlmmarkersymbol.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayerutils.h"

QString vlmSldLocalName( const QDomElement &element )
{
  // localName() is empty for elements made without namespace processing, such as those from
  // createElement(). The tag name is then cut at its last colon: "se:Rule" gives "Rule", and a
  // name without a prefix stays whole.
  const QString local = element.localName();
  return local.isEmpty() ? element.tagName().section( ':', -1 ) : local;
}

// Looks at direct children and returns the first match, or a null element. Callers here may ask a
// null element for its text, which is empty, so a missing child reads like an empty one.
QDomElement vlmSldChild( const QDomElement &parent, const QString &localName )
{
  for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
  {
    if ( vlmSldLocalName( c ) == localName )
      return c;
  }
  return QDomElement();
}

VlmUnitTypes::RenderUnit vlmSldSizeUnit( const QDomElement &element, double &scale )
{
  const QString uom = element.attribute( QStringLiteral( "uom" ) );
  scale = 1.0;
  const VlmUnitTypes::RenderUnit unit = uom.isEmpty() ? VlmUnitTypes::RenderPixels : VlmSymbolLayerUtils::decodeSldUom( uom, &scale );
  if ( unit != VlmUnitTypes::RenderPixels )
    return unit;
  // Pixel sizes, and sizes without a uom attribute, are turned into millimetres at 0.28 mm per
  // pixel, so a width of 10 stands for 2.8 mm. Other units return above with the scale set by
  // decodeSldUom.
  scale = 0.28;
  return VlmUnitTypes::RenderMillimeters;
}

QString vlmSldName( const QDomElement &element )
{
  return vlmSldChild( element, QStringLiteral( "Name" ) ).text();
}

// Collects the layers of the rule's symbolizers first and then puts them into a symbol that fits
// geomType. The caller owns the result, which is null when no usable layer is found or the
// geometry is neither point, line nor polygon.
VlmSymbol *vlmSymbolFromSldRule( QDomElement &ruleElem, VlmWkbTypes::GeometryType geomType )
{
  QList<VlmSymbolLayer *> layers;
  for ( QDomElement c = ruleElem.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
  {
    if ( vlmSldLocalName( c ).endsWith( QLatin1String( "Symbolizer" ) ) )
      VlmSymbolLayerUtils::createSymbolLayerListFromSld( c, geomType, layers );
  }
  if ( layers.isEmpty() )
    return nullptr;
  VlmSymbol *symbol = nullptr;
  switch ( geomType )
  {
    case VlmWkbTypes::PointGeometry:
      symbol = new VlmMarkerSymbol();
      break;
    case VlmWkbTypes::LineGeometry:
      symbol = new VlmLineSymbol();
      break;
    case VlmWkbTypes::PolygonGeometry:
      symbol = new VlmFillSymbol();
      break;
    default:
      break;
  }
  // Layers of another kind than the symbol (a line symbolizer in a polygon rule) are dropped.
  for ( VlmSymbolLayer *layer : qAsConst( layers ) )
  {
    // A layer the symbol accepts belongs to it; a refused one is still owned here and has to be
    // deleted. Without a symbol this deletes each collected layer.
    if ( !symbol || !symbol->appendSymbolLayer( layer ) )
      delete layer;
  }
  if ( symbol && symbol->symbolLayerCount() == 0 )
  {
    delete symbol;
    symbol = nullptr;
  }
  return symbol;
}

// The element is returned unattached, for the caller to insert. A null ramp gives an element
// without a type, which vlmLoadColorRamp reads back as null.
QDomElement vlmSaveColorRamp( const QString &name, const VlmColorRamp *ramp, QDomDocument &doc )
{
  QDomElement rampEl = doc.createElement( QStringLiteral( "colorramp" ) );
  if ( !ramp )
    return rampEl;
  rampEl.setAttribute( QStringLiteral( "type" ), ramp->type() );
  rampEl.setAttribute( QStringLiteral( "name" ), name );
  VlmSymbolLayerUtils::saveProperties( ramp->properties(), doc, rampEl );
  return rampEl;
}

VlmColorRamp *vlmLoadColorRamp( const QDomElement &element )
{
  if ( element.isNull() )
    return nullptr;
  // QDomElement is a handle to a shared node, so this gives a non-const element for
  // parseProperties without cloning the XML.
  QDomElement e = element;
  const QMap<QString, QString> props = VlmSymbolLayerUtils::parseProperties( e );
  const QString type = element.attribute( QStringLiteral( "type" ) );
  if ( type == QLatin1String( "gradient" ) )
    return VlmGradientColorRamp::create( props );
  if ( type == QLatin1String( "random" ) )
    return VlmLimitedRandomColorRamp::create( props );
  if ( type == QLatin1String( "randomcolors" ) )
    return new VlmRandomColorRamp();
  if ( type == QLatin1String( "colorbrewer" ) )
    return VlmColorBrewerColorRamp::create( props );
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Filters: comparisons of a field with a literal, IS NULL, LIKE, AND, OR and NOT.

#include "vlmexpression.h"
#include "vlmexpressionnodeimpl.h"

namespace
{
  // Builds each element detached and appends it to parent as the last step, so a false result
  // leaves parent as it was. For a = 1 AND b IS NULL, the And element receives a PropertyIsEqualTo
  // and a PropertyIsNull from the two recursive calls.
  bool nodeToSld( QDomDocument &doc, QDomElement &parent, const VlmExpressionNode *node )
  {
    if ( !node )
      return false;
    switch ( node->nodeType() )
    {
      case VlmExpressionNode::ntUnaryOperator:
      {
        const auto *u = static_cast<const VlmExpressionNodeUnaryOperator *>( node );
        if ( u->op() != VlmExpressionNodeUnaryOperator::uoNot )
          return false;
        QDomElement notElem = doc.createElement( QStringLiteral( "ogc:Not" ) );
        if ( !nodeToSld( doc, notElem, u->operand() ) )
          return false;
        parent.appendChild( notElem );
        return true;
      }
      case VlmExpressionNode::ntBinaryOperator:
      {
        const auto *b = static_cast<const VlmExpressionNodeBinaryOperator *>( node );
        QString name;
        switch ( b->op() )
        {
          case VlmExpressionNodeBinaryOperator::boAnd: name = QStringLiteral( "ogc:And" ); break;
          case VlmExpressionNodeBinaryOperator::boOr: name = QStringLiteral( "ogc:Or" ); break;
          case VlmExpressionNodeBinaryOperator::boEQ: name = QStringLiteral( "ogc:PropertyIsEqualTo" ); break;
          case VlmExpressionNodeBinaryOperator::boNE: name = QStringLiteral( "ogc:PropertyIsNotEqualTo" ); break;
          case VlmExpressionNodeBinaryOperator::boLE: name = QStringLiteral( "ogc:PropertyIsLessThanOrEqualTo" ); break;
          case VlmExpressionNodeBinaryOperator::boGE: name = QStringLiteral( "ogc:PropertyIsGreaterThanOrEqualTo" ); break;
          case VlmExpressionNodeBinaryOperator::boLT: name = QStringLiteral( "ogc:PropertyIsLessThan" ); break;
          case VlmExpressionNodeBinaryOperator::boGT: name = QStringLiteral( "ogc:PropertyIsGreaterThan" ); break;
          case VlmExpressionNodeBinaryOperator::boLike: name = QStringLiteral( "ogc:PropertyIsLike" ); break;
          case VlmExpressionNodeBinaryOperator::boIs: name = QStringLiteral( "ogc:PropertyIsNull" ); break;
          default: return false;
        }
        QDomElement e = doc.createElement( name );
        if ( b->op() == VlmExpressionNodeBinaryOperator::boAnd || b->op() == VlmExpressionNodeBinaryOperator::boOr )
        {
          if ( !nodeToSld( doc, e, b->opLeft() ) || !nodeToSld( doc, e, b->opRight() ) )
            return false;
          parent.appendChild( e );
          return true;
        }
        const VlmExpressionNode *l = b->opLeft();
        const VlmExpressionNode *r = b->opRight();
        // The field must be on the left and the literal on the right: a > 5 is converted, while 5
        // < a or a comparison of two fields makes the conversion fail.
        if ( !l || !r || l->nodeType() != VlmExpressionNode::ntColumnRef || r->nodeType() != VlmExpressionNode::ntLiteral )
          return false;
        QDomElement prop = doc.createElement( QStringLiteral( "ogc:PropertyName" ) );
        prop.appendChild( doc.createTextNode( static_cast<const VlmExpressionNodeColumnRef *>( l )->name() ) );
        e.appendChild( prop );
        const QVariant v = static_cast<const VlmExpressionNodeLiteral *>( r )->value();
        if ( b->op() == VlmExpressionNodeBinaryOperator::boIs )
        {
          // PropertyIsNull has no literal, so IS can be written with NULL on its right side and
          // nothing else.
          if ( !v.isNull() )
            return false;
        }
        else
        {
          if ( b->op() == VlmExpressionNodeBinaryOperator::boLike )
          {
            // These attributes tell a reader of the filter how to understand the pattern, which is
            // written unchanged with the wildcards of the expression language.
            e.setAttribute( QStringLiteral( "wildCard" ), QStringLiteral( "%" ) );
            e.setAttribute( QStringLiteral( "singleChar" ), QStringLiteral( "_" ) );
            e.setAttribute( QStringLiteral( "escape" ), QStringLiteral( "\\" ) );
          }
          QDomElement lit = doc.createElement( QStringLiteral( "ogc:Literal" ) );
          lit.appendChild( doc.createTextNode( v.toString() ) );
          e.appendChild( lit );
        }
        parent.appendChild( e );
        return true;
      }
      default:
        return false;
    }
  }

  // SLD literals carry no type, so text that parses as a number stays bare and other text is
  // quoted: 12.5 remains a number, road becomes a string.
  QString literalText( const QDomElement &lit )
  {
    const QString text = lit.text();
    bool ok = false;
    text.toDouble( &ok );
    return ok ? text : VlmExpression::quotedValue( text );
  }

  QString sldToExpression( const QDomElement &e )
  {
    const QString name = vlmSldLocalName( e );
    if ( name == QLatin1String( "And" ) || name == QLatin1String( "Or" ) )
    {
      QStringList parts;
      for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      {
        const QString p = sldToExpression( c );
        // Leaving out the failed part would change the meaning: an And would select more features,
        // an Or fewer.
        if ( p.isEmpty() )
          return QString();
        // The parentheses preserve the nesting whatever the operator precedence: an And of Or(A,
        // B) and C becomes ((A) OR (B)) AND (C).
        parts << QStringLiteral( "(%1)" ).arg( p );
      }
      return parts.join( name == QLatin1String( "And" ) ? QStringLiteral( " AND " ) : QStringLiteral( " OR " ) );
    }
    if ( name == QLatin1String( "Not" ) )
    {
      const QString p = sldToExpression( e.firstChildElement() );
      return p.isEmpty() ? QString() : QStringLiteral( "NOT (%1)" ).arg( p );
    }
    static const QMap<QString, QString> ops
    {
      { QStringLiteral( "PropertyIsEqualTo" ), QStringLiteral( "=" ) },
      { QStringLiteral( "PropertyIsNotEqualTo" ), QStringLiteral( "<>" ) },
      { QStringLiteral( "PropertyIsLessThan" ), QStringLiteral( "<" ) },
      { QStringLiteral( "PropertyIsGreaterThan" ), QStringLiteral( ">" ) },
      { QStringLiteral( "PropertyIsLessThanOrEqualTo" ), QStringLiteral( "<=" ) },
      { QStringLiteral( "PropertyIsGreaterThanOrEqualTo" ), QStringLiteral( ">=" ) },
      { QStringLiteral( "PropertyIsLike" ), QStringLiteral( "LIKE" ) },
    };
    const QString prop = vlmSldChild( e, QStringLiteral( "PropertyName" ) ).text();
    if ( prop.isEmpty() )
      return QString();
    if ( name == QLatin1String( "PropertyIsNull" ) )
      return QStringLiteral( "%1 IS NULL" ).arg( VlmExpression::quotedColumnRef( prop ) );
    if ( !ops.contains( name ) )
      return QString();
    const QDomElement lit = vlmSldChild( e, QStringLiteral( "Literal" ) );
    if ( lit.isNull() )
      return QString();
    // A LIKE pattern is text even when it looks like a number, so it is quoted without the check
    // in literalText.
    const QString value = name == QLatin1String( "PropertyIsLike" ) ? VlmExpression::quotedValue( lit.text() ) : literalText( lit );
    // The three values go in with one arg() call. Chained calls would search the inserted text
    // again and could replace a "%3" that belongs to a column name.
    return QStringLiteral( "%1 %2 %3" ).arg( VlmExpression::quotedColumnRef( prop ), ops.value( name ), value );
  }
}

// The filter is attached to ruleElem after the whole expression has been converted. On false, for
// a parser error, an empty tree or an unsupported node, the rule has gained no filter and the
// caller must deal with that.
bool vlmExpressionToSldFilter( QDomDocument &doc, QDomElement &ruleElem, const QString &expression )
{
  const VlmExpression exp( expression );
  if ( exp.hasParserError() || !exp.rootNode() )
    return false;
  QDomElement filterElem = doc.createElement( QStringLiteral( "ogc:Filter" ) );
  if ( !nodeToSld( doc, filterElem, exp.rootNode() ) )
    return false;
  ruleElem.appendChild( filterElem );
  return true;
}

QString vlmSldFilterToExpression( const QDomElement &filterElem )
{
  // Translates the first child element of the filter. A null or empty filter has none, and the
  // result is then an empty string, the same as for an unsupported filter.
  return sldToExpression( filterElem.firstChildElement() );
}

#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"

void vlmEnsureFeatureScope( VlmExpressionContext &context )
{
  // A context that already has a scope is left unchanged, so repeated calls do not pile up scopes.
  if ( context.scopeCount() == 0 )
    context.appendScope( new VlmExpressionContextScope() );
}
