/*
 * Draws features by a tree of rules, and converts that tree to and from XML, SLD and other
 * renderer types. A draw must run startRender(), then renderFeature() for each feature, then
 * stopRender(). The first picks the rules that can draw at the current scale, combines their
 * filters and numbers the symbol levels; the second only queues jobs on those levels; the last
 * paints the queue level by level and resets the tree. Queued jobs refer to features kept by the
 * renderer and to symbols owned by the rules, so both must live until the queue has been painted.
 * Outside a draw, the queries for symbols, legend keys and rules walk all children instead of the
 * active ones.
 */
#include "vlmrulebasedrenderer.h"

#include "vlmcategorizedsymbolrenderer.h"
#include "vlmexpression.h"
#include "vlmgraduatedsymbolrenderer.h"
#include "vlmmessagelog.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmrenderersld_p.h"
#include "vlmsymbollayer.h"
#include "vlmsinglesymbolrenderer.h"
#include "vlmsymbollayerutils.h"

#include <QUuid>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
  // A scale kept as a double, converted to the int that legend items and rule copies take:
  // NaN becomes 0 (no scale limit) and values beyond the int range are clamped, since the
  // conversion of such a double is undefined.
  int scaleToInt( double scale )
  {
    // Tested first because NaN fails both comparisons below and would reach the cast.
    if ( std::isnan( scale ) )
      return 0;
    if ( scale >= static_cast<double>( std::numeric_limits<int>::max() ) )
      return std::numeric_limits<int>::max();
    if ( scale <= static_cast<double>( std::numeric_limits<int>::min() ) )
      return std::numeric_limits<int>::min();
    // The cast drops the fraction: 2500.7 gives 2500, while 1e12 has already been clamped to
    // 2147483647.
    return static_cast<int>( scale );
  }

  // The next nesting level (indentation, legend level), without running past INT_MAX.
  int nextLevel( int level, int step )
  {
    // The limit is compared by subtraction, since level + step could itself overflow. With step 2,
    // a level of INT_MAX - 1 gives INT_MAX.
    return level > std::numeric_limits<int>::max() - step ? std::numeric_limits<int>::max() : level + step;
  }
}

namespace
{
  QString newRuleKey()
  {
    return QUuid::createUuid().toString();
  }
}

// Takes ownership of symbol, which may be null for a rule that only groups others. The limits come
// in as int, so callers holding double values set the members afterwards.
VlmRuleBasedRenderer::Rule::Rule( VlmSymbol *symbol, int maximumScale, int minimumScale, const QString &filterExp,
                                  const QString &label, const QString &description, bool elseRule )
  : mSymbol( symbol )
  , mMaximumScale( maximumScale )
  , mMinimumScale( minimumScale )
  , mFilterExp( filterExp )
  , mLabel( label )
  , mDescription( description )
  , mElseRule( elseRule )
  , mRuleKey( newRuleKey() )
{
  // initFilter() derives the else flag from the filter text, so the flag has to be put into the
  // text first; with an empty filter it would otherwise be reset.
  if ( mElseRule )
    mFilterExp = QStringLiteral( "ELSE" );
  initFilter();
}

// Deletes the subtree but does not leave the parent's lists, so a rule in a tree is deleted
// through removeChild() or removeChildAt().
VlmRuleBasedRenderer::Rule::~Rule()
{
  qDeleteAll( mChildren );
}

// The filter text decides the rule's kind: "ELSE" in any case, with or without surrounding blanks,
// makes an else rule, blank text a rule without condition, and other text is parsed. A null
// mFilter therefore means that nothing is tested.
void VlmRuleBasedRenderer::Rule::initFilter()
{
  if ( mFilterExp.trimmed().compare( QLatin1String( "ELSE" ), Qt::CaseInsensitive ) == 0 )
  {
    mElseRule = true;
    mFilter.reset();
  }
  else if ( mFilterExp.trimmed().isEmpty() )
  {
    mElseRule = false;
    mFilter.reset();
  }
  else
  {
    mElseRule = false;
    mFilter.reset( new VlmExpression( mFilterExp ) );
  }
  // A newly parsed expression has not been prepared for a draw, so isFilterOK() must not take the
  // prepared path with it.
  mPrepared = false;
}

// Can also change the rule's kind, since initFilter() sets the else flag from the new text.
void VlmRuleBasedRenderer::Rule::setFilterExpression( const QString &filterExp )
{
  mFilterExp = filterExp;
  initFilter();
}

void VlmRuleBasedRenderer::Rule::setIsElse( bool iselse )
{
  mElseRule = iselse;
  if ( iselse )
  {
    // Flag and text are kept in step, because clone(), save() and create() carry the else state in
    // the filter text alone.
    mFilterExp = QStringLiteral( "ELSE" );
    mFilter.reset();
  }
  else if ( mFilterExp == QLatin1String( "ELSE" ) )
    mFilterExp.clear();
  // The parent caches its else children, and this rule may just have joined or left them.
  if ( mParent )
    mParent->updateElseRules();
}

// Takes ownership and frees the previous symbol; null leaves the rule without one. Passing the
// symbol already held changes nothing.
void VlmRuleBasedRenderer::Rule::setSymbol( VlmSymbol *sym )
{
  if ( sym != mSymbol.get() )
    mSymbol.reset( sym );
}

// mElseRules is a list derived from mChildren and owns nothing, so it must be rebuilt after every
// change of the children. It includes inactive else rules; startRender() replaces it with those
// that can draw.
void VlmRuleBasedRenderer::Rule::updateElseRules()
{
  mElseRules.clear();
  for ( Rule *rule : qAsConst( mChildren ) )
  {
    if ( rule->isElse() )
      mElseRules << rule;
  }
}

// Null, the rule itself and a rule already present are ignored, and the caller then still owns
// what it passed. A rule from another parent must first be released with takeChild(), or both
// parents would delete it.
void VlmRuleBasedRenderer::Rule::appendChild( Rule *rule )
{
  if ( !rule || rule == this || mChildren.contains( rule ) )
    return;
  mChildren.append( rule );
  rule->mParent = this;
  updateElseRules();
}

void VlmRuleBasedRenderer::Rule::insertChild( int i, Rule *rule )
{
  if ( !rule || rule == this || mChildren.contains( rule ) )
    return;
  // The index is clamped instead of refused: with three children, 9 appends and -1 inserts at the
  // front.
  mChildren.insert( qBound( 0, i, mChildren.count() ), rule );
  rule->mParent = this;
  updateElseRules();
}

void VlmRuleBasedRenderer::Rule::removeChild( Rule *rule )
{
  // Membership is checked by pointer, so a rule deeper in the tree or in another one is neither
  // removed nor deleted.
  if ( !rule || !mChildren.contains( rule ) )
    return;
  mChildren.removeAll( rule );
  delete rule;
  // Must follow the removal, or the else list would keep a pointer to the deleted rule.
  updateElseRules();
}

void VlmRuleBasedRenderer::Rule::removeChildAt( int i )
{
  if ( i < 0 || i >= mChildren.count() )
    return;
  delete mChildren.takeAt( i );
  updateElseRules();
}

// Passes ownership back to the caller, unlike removeChild(). Returns null when the rule is not a
// direct child.
VlmRuleBasedRenderer::Rule *VlmRuleBasedRenderer::Rule::takeChild( Rule *rule )
{
  if ( !rule || !mChildren.contains( rule ) )
    return nullptr;
  mChildren.removeAll( rule );
  rule->mParent = nullptr;
  updateElseRules();
  return rule;
}

VlmRuleBasedRenderer::Rule *VlmRuleBasedRenderer::Rule::takeChildAt( int i )
{
  if ( i < 0 || i >= mChildren.count() )
    return nullptr;
  Rule *rule = mChildren.takeAt( i );
  // Without a parent the rule is the root of its own subtree, which is where climbs such as the
  // one in reportFilterError() end.
  rule->mParent = nullptr;
  updateElseRules();
  return rule;
}

// Searches this rule first and then its children depth first, so the first of several equal keys
// is found.
VlmRuleBasedRenderer::Rule *VlmRuleBasedRenderer::Rule::findRuleByKey( const QString &key )
{
  if ( key == mRuleKey )
    return this;
  for ( Rule *rule : qAsConst( mChildren ) )
  {
    if ( Rule *r = rule->findRuleByKey( key ) )
      return r;
  }
  return nullptr;
}

// Lists each child directly before its own descendants; the rule itself is not included.
VlmRuleBasedRenderer::RuleList VlmRuleBasedRenderer::Rule::descendants() const
{
  RuleList l;
  for ( Rule *c : mChildren )
  {
    l += c;
    l += c->descendants();
  }
  return l;
}

QString VlmRuleBasedRenderer::Rule::dump( int indent ) const
{
  const QString off = QString().fill( QChar( ' ' ), indent );
  QString symbolDump = mSymbol ? mSymbol->dump() : QStringLiteral( "[]" );
  // Filter and symbol text are filled in by one arg() call, so a "%5" inside the filter is not
  // mistaken for the symbol's place.
  QString msg = off + QStringLiteral( "RULE %1 - scale [%2,%3] - filter %4 - %5\n" )
                .arg( mLabel ).arg( mMaximumScale ).arg( mMinimumScale ).arg( mFilterExp, symbolDump );
  QStringList lst;
  for ( Rule *rule : mChildren )
    lst.append( rule->dump( nextLevel( indent, 2 ) ) );
  msg += lst.join( QLatin1Char( '\n' ) );
  return msg;
}

// Covers the whole subtree, including rules that are inactive or out of scale, so the set can hold
// more than one draw needs.
QSet<QString> VlmRuleBasedRenderer::Rule::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attrs;
  if ( mFilter )
    attrs.unite( mFilter->referencedColumns() );
  if ( mSymbol )
    attrs.unite( mSymbol->usedAttributes( context ) );
  for ( Rule *rule : mChildren )
    attrs.unite( rule->usedAttributes( context ) );
  return attrs;
}

// Asks the filters alone; the symbols are not consulted.
bool VlmRuleBasedRenderer::Rule::needsGeometry() const
{
  if ( mFilter && mFilter->needsGeometry() )
    return true;
  for ( Rule *rule : mChildren )
  {
    if ( rule->needsGeometry() )
      return true;
  }
  return false;
}

// The pointers stay owned by the rules and are valid while those keep their symbols.
VlmSymbolList VlmRuleBasedRenderer::Rule::symbols( const VlmRenderContext &context ) const
{
  VlmSymbolList lst;
  if ( mSymbol )
    lst.append( mSymbol.get() );
  for ( Rule *rule : mChildren )
    lst += rule->symbols( context );
  return lst;
}

VlmLegendSymbolList VlmRuleBasedRenderer::Rule::legendSymbolItems( int currentLevel ) const
{
  VlmLegendSymbolList lst;
  if ( currentLevel != -1 ) // root rule should not be shown
    lst << VlmLegendSymbolItem( mSymbol.get(), mLabel, mRuleKey, true, scaleToInt( mMaximumScale ), scaleToInt( mMinimumScale ),
                                currentLevel, mParent ? mParent->mRuleKey : QString() );
  // The root's level of -1 becomes 0 for its children, 1 for theirs and so on. Rules without a
  // symbol are listed as well, so the parent keys form an unbroken tree.
  for ( Rule *rule : mChildren )
    lst << rule->legendSymbolItems( nextLevel( currentLevel, 1 ) );
  return lst;
}

// An else rule passes here for every feature. Whether it applies depends on its siblings, which
// the callers have to check.
bool VlmRuleBasedRenderer::Rule::isFilterOK( const VlmFeature &f, VlmRenderContext *context ) const
{
  if ( !mFilter || mElseRule )
    return true;
  VlmExpressionContext local;
  VlmExpressionContext *ctx = context ? &context->expressionContext() : &local;
  // The feature is stored in a scope, so one has to exist before it is set.
  vlmEnsureFeatureScope( *ctx );
  ctx->setFeature( f );
  // The local context starts empty and takes its fields from the feature; a passed context keeps
  // those already set on it.
  if ( !context )
    ctx->setFields( f.fields() );
  QVariant res;
  // The quick path needs both the preparation by startRender() and a context to evaluate in.
  if ( mPrepared && context )
    res = mFilter->evaluate( ctx );   // prepared by startRender
  else
  {
    // Works on a copy, because preparing would change mFilter inside a const method. The cost is a
    // preparation per call.
    VlmExpression exp( *mFilter );
    exp.prepare( ctx );
    res = exp.evaluate( ctx );
    if ( exp.hasEvalError() )
      reportFilterError( exp, context );
  }
  // Covers the prepared path; the copy above has reported its own error already.
  if ( mPrepared && context && mFilter->hasEvalError() )
    reportFilterError( *mFilter, context );
  // A null result, as from comparing with a NULL attribute, counts as no match.
  if ( res.isNull() )
    return false;
  if ( res.type() == QVariant::Bool )
    return res.toBool();
  bool ok = false;
  // Results that convert to a number match unless they are zero, so the texts "0" and "0.0" fail.
  // Other text matches when it is not empty, so "abc" passes.
  const double d = res.toDouble( &ok );
  return ok ? d != 0 : !res.toString().isEmpty();
}

void VlmRuleBasedRenderer::Rule::reportFilterError( const VlmExpression &filter, const VlmRenderContext *context ) const
{
  // A filter that fails (a function unregistered by a plug-in's unload, say) does not match,
  // as before, and the failure is told once for each layer and draw: the root rule of the
  // renderer that draws this layer keeps whether it was.
  if ( !context )
    return;
  const Rule *root = this;
  while ( root->mParent )
    root = root->mParent;
  // The root's mRendering limits messages to the time between startRender() and stopRender(). One
  // flag serves the whole tree, so several failing rules over thousands of features give a single
  // message.
  if ( !root->mRendering || root->mFilterErrorReported )
    return;
  root->mFilterErrorReported = true;
  VlmMessageLog::logMessage( QObject::tr( "The filter expression %1 failed: %2" ).arg( filter.expression(), filter.evalErrorString() ),
                             QObject::tr( "Expressions" ), Velm::Warning );
}

// Scales are denominators and both limits are inclusive: with 1000 and 5000, a scale of 1000
// passes and 5001 fails. A limit of 0 is open, and an unknown scale of 0 passes every rule.
bool VlmRuleBasedRenderer::Rule::isScaleOK( double scale ) const
{
  if ( scale == 0 )
    return true;
  if ( ( mMaximumScale == 0.0 ) && ( mMinimumScale == 0.0 ) )
    return true;
  if ( !( mMaximumScale == 0.0 ) && mMaximumScale > scale )
    return false;
  if ( !( mMinimumScale == 0.0 ) && mMinimumScale < scale )
    return false;
  return true;
}

// Makes an independent copy of the subtree with its own symbols but the same keys, so legend keys
// still find their rules. No else flag is passed, because the "ELSE" text carries it.
VlmRuleBasedRenderer::Rule *VlmRuleBasedRenderer::Rule::clone() const
{
  VlmSymbol *sym = mSymbol ? mSymbol->clone() : nullptr;
  Rule *newrule = new Rule( sym, scaleToInt( mMaximumScale ), scaleToInt( mMinimumScale ), mFilterExp, mLabel, mDescription );
  // The constructor took the limits as clamped int values; this restores fractions and large
  // values.
  newrule->mMaximumScale = mMaximumScale;
  newrule->mMinimumScale = mMinimumScale;
  newrule->setActive( mIsActive );
  newrule->setRuleKey( mRuleKey );
  for ( Rule *rule : mChildren )
    newrule->appendChild( rule->clone() );
  return newrule;
}

QDomElement VlmRuleBasedRenderer::Rule::save( QDomDocument &doc, QMap<QString, VlmSymbol *> &symbolMap ) const
{
  QDomElement ruleElem = doc.createElement( QStringLiteral( "rule" ) );
  if ( mSymbol )
  {
    // The map's size serves as a running number through the whole recursion, giving "0", "1" and
    // so on in tree order. The map just borrows the symbols, and its entries must stay in place
    // while rules are being saved.
    const QString name = QString::number( symbolMap.size() );
    symbolMap[name] = mSymbol.get();
    ruleElem.setAttribute( QStringLiteral( "symbol" ), name );
  }
  if ( !mFilterExp.isEmpty() )
    ruleElem.setAttribute( QStringLiteral( "filter" ), mFilterExp );
  if ( mMaximumScale != 0 )
    ruleElem.setAttribute( QStringLiteral( "scalemindenom" ), mMaximumScale );
  if ( mMinimumScale != 0 )
    ruleElem.setAttribute( QStringLiteral( "scalemaxdenom" ), mMinimumScale );
  if ( !mLabel.isEmpty() )
    ruleElem.setAttribute( QStringLiteral( "label" ), mLabel );
  if ( !mDescription.isEmpty() )
    ruleElem.setAttribute( QStringLiteral( "description" ), mDescription );
  if ( !mIsActive )
    ruleElem.setAttribute( QStringLiteral( "checkstate" ), 0 );
  ruleElem.setAttribute( QStringLiteral( "key" ), mRuleKey );
  for ( Rule *rule : mChildren )
    ruleElem.appendChild( rule->save( doc, symbolMap ) );
  return ruleElem;
}

// Rebuilds a rule and its subtree from an element written by save(). A null element gives null;
// otherwise the caller owns the result.
VlmRuleBasedRenderer::Rule *VlmRuleBasedRenderer::Rule::create( QDomElement &ruleElem, QMap<QString, VlmSymbol *> &symbolMap )
{
  if ( ruleElem.isNull() )
    return nullptr;
  const QString symbolIdx = ruleElem.attribute( QStringLiteral( "symbol" ) );
  VlmSymbol *symbol = nullptr;
  // The rule gets its own clone, since the caller clears the map afterwards. A name missing from
  // the map leaves the rule without a symbol.
  if ( !symbolIdx.isEmpty() && symbolMap.value( symbolIdx ) )
    symbol = symbolMap.value( symbolIdx )->clone();
  const QString filterExp = ruleElem.attribute( QStringLiteral( "filter" ) );
  const QString label = ruleElem.attribute( QStringLiteral( "label" ) );
  const QString description = ruleElem.attribute( QStringLiteral( "description" ) );
  const double scaleMinDenom = ruleElem.attribute( QStringLiteral( "scalemindenom" ), QStringLiteral( "0" ) ).toDouble();
  const double scaleMaxDenom = ruleElem.attribute( QStringLiteral( "scalemaxdenom" ), QStringLiteral( "0" ) ).toDouble();
  const QString ruleKey = ruleElem.attribute( QStringLiteral( "key" ) );
  Rule *rule = new Rule( symbol, 0, 0, filterExp, label, description );
  // The smallest denominator is the zoomed-in limit and so becomes the maximum scale. Both are
  // assigned here as double, past the int parameters of the constructor.
  rule->mMaximumScale = scaleMinDenom;
  rule->mMinimumScale = scaleMaxDenom;
  if ( !ruleKey.isEmpty() )
    rule->mRuleKey = ruleKey;
  // A missing attribute means active; text that is not a number converts to 0 and switches the
  // rule off.
  rule->setActive( ruleElem.attribute( QStringLiteral( "checkstate" ), QStringLiteral( "1" ) ).toInt() );
  for ( QDomElement childRuleElem = ruleElem.firstChildElement( QStringLiteral( "rule" ) ); !childRuleElem.isNull(); childRuleElem = childRuleElem.nextSiblingElement( QStringLiteral( "rule" ) ) )
  {
    if ( Rule *childRule = create( childRuleElem, symbolMap ) )
      rule->appendChild( childRule );
  }
  return rule;
}

// Writes the subtree as flat se:Rule elements under element. The props are taken by value, so the
// limits added here reach the children but not the siblings.
void VlmRuleBasedRenderer::Rule::toSld( QDomDocument &doc, QDomElement &element, QMap<QString, QString> props ) const
{
  // a child rule narrows the filter and the scales of its parents
  if ( !mFilterExp.isEmpty() && !mElseRule )
  {
    const QString parentFilter = props.value( QStringLiteral( "filter" ) );
    // The parentheses keep each part whole: parent "a = 1 OR a = 2" and child "b = 3" give "(a = 1
    // OR a = 2) AND (b = 3)".
    props[QStringLiteral( "filter" )] = parentFilter.isEmpty() ? mFilterExp : QStringLiteral( "(%1) AND (%2)" ).arg( parentFilter, mFilterExp );
  }
  VlmSymbolLayerUtils::mergeScaleDependencies( mMaximumScale, mMinimumScale, props );
  // A rule without a symbol writes no element of its own, but its filter and scales still narrow
  // its children through props.
  if ( mSymbol )
  {
    QDomElement ruleElem = doc.createElement( QStringLiteral( "se:Rule" ) );
    element.appendChild( ruleElem );
    QDomElement nameElem = doc.createElement( QStringLiteral( "se:Name" ) );
    nameElem.appendChild( doc.createTextNode( mLabel ) );
    ruleElem.appendChild( nameElem );
    if ( !mDescription.isEmpty() )
    {
      QDomElement descrElem = doc.createElement( QStringLiteral( "se:Description" ) );
      QDomElement abstractElem = doc.createElement( QStringLiteral( "se:Abstract" ) );
      abstractElem.appendChild( doc.createTextNode( mDescription ) );
      descrElem.appendChild( abstractElem );
      ruleElem.appendChild( descrElem );
    }
    if ( mElseRule )
      ruleElem.appendChild( doc.createElement( QStringLiteral( "se:ElseFilter" ) ) );
    else if ( !props.value( QStringLiteral( "filter" ) ).isEmpty() )
    {
      // A filter that SLD cannot express is left as an XML comment, so the text is not lost
      // without a trace.
      if ( !vlmExpressionToSldFilter( doc, ruleElem, props.value( QStringLiteral( "filter" ) ) ) )
        ruleElem.appendChild( doc.createComment( QStringLiteral( "Filter without SLD form: %1" ).arg( props.value( QStringLiteral( "filter" ) ) ) ) );
    }
    VlmSymbolLayerUtils::applyScaleDependency( doc, ruleElem, props );
    mSymbol->toSld( doc, ruleElem, props );
  }
  for ( Rule *rule : mChildren )
    rule->toSld( doc, element, props );
}

// Reads one SLD rule, without children. It returns null for another element and for a filter that
// cannot be converted, so that a rule does not end up drawing features its filter excluded.
VlmRuleBasedRenderer::Rule *VlmRuleBasedRenderer::Rule::createFromSld( QDomElement &ruleElem, VlmWkbTypes::GeometryType geomType )
{
  // localName() is empty for elements parsed without namespace processing, hence the second test
  // by helper.
  if ( ruleElem.localName() != QLatin1String( "Rule" ) && vlmSldLocalName( ruleElem ) != QLatin1String( "Rule" ) )
    return nullptr;
  QString label, description, filterExp;
  double scaleMinDenom = 0, scaleMaxDenom = 0;
  for ( QDomElement child = ruleElem.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
  {
    const QString name = vlmSldLocalName( child );
    if ( name == QLatin1String( "Name" ) )
    {
      // The first label found stays, so a title fills in just when no name or title came before
      // it.
      if ( label.isEmpty() )
        label = child.firstChild().nodeValue();
    }
    else if ( name == QLatin1String( "Description" ) || name == QLatin1String( "Abstract" ) )
    {
      const QDomElement abstractElem = vlmSldChild( child, QStringLiteral( "Abstract" ) );
      // With an se:Description the text comes from the Abstract inside it; a bare Abstract has no
      // such child and gives its own text.
      description = abstractElem.isNull() ? child.text() : abstractElem.text();
      const QDomElement titleElem = vlmSldChild( child, QStringLiteral( "Title" ) );
      if ( label.isEmpty() && !titleElem.isNull() )
        label = titleElem.text();
    }
    else if ( name == QLatin1String( "Title" ) && label.isEmpty() )
      label = child.firstChild().nodeValue();
    else if ( name == QLatin1String( "Filter" ) )
    {
      filterExp = vlmSldFilterToExpression( child );
      if ( filterExp.isEmpty() )
        return nullptr;
    }
    else if ( name == QLatin1String( "ElseFilter" ) )
      filterExp = QStringLiteral( "ELSE" );
    else if ( name == QLatin1String( "MinScaleDenominator" ) )
      scaleMinDenom = child.firstChild().nodeValue().toDouble();
    else if ( name == QLatin1String( "MaxScaleDenominator" ) )
      scaleMaxDenom = child.firstChild().nodeValue().toDouble();
  }
  // Built after the loop, so the early return for an unreadable filter has no symbol to free.
  VlmSymbol *symbol = vlmSymbolFromSldRule( ruleElem, geomType );
  Rule *rule = new Rule( symbol, 0, 0, filterExp, label, description );
  rule->mMaximumScale = scaleMinDenom;
  rule->mMinimumScale = scaleMaxDenom;
  return rule;
}

// Starts this rule and the children that can draw, and puts into filter a condition that the
// drawable features meet; an empty one means no restriction. Returns false when nothing in the
// subtree can draw.
bool VlmRuleBasedRenderer::Rule::startRender( VlmRenderContext &context, const VlmFields &fields, QString &filter )
{
  if ( !mParent )
    mFilterErrorReported = false; // a new draw tells its own failures
  if ( mFilter )
  {
    vlmEnsureFeatureScope( context.expressionContext() );
    context.expressionContext().setFields( fields );
    // Prepared once per draw, which spares isFilterOK() a copy and a preparation for every
    // feature.
    mFilter->prepare( &context.expressionContext() );
    mPrepared = true;
  }
  if ( mSymbol )
    mSymbol->startRender( context, fields );
  mRendering = true;

  // children that may draw at this scale
  QStringList subfilters;
  // Both lists are rebuilt for the current scale; from here until stopRender() they hold just the
  // children taking part in this draw.
  mActiveChildren.clear();
  mElseRules.clear();
  bool allChildrenUnfiltered = false;
  for ( Rule *rule : qAsConst( mChildren ) )
  {
    QString subfilter;
    // The order matters: a child that is off or out of scale is not started, and so its symbol
    // needs no stop.
    if ( rule->active() && rule->isScaleOK( context.rendererScale() ) && rule->startRender( context, fields, subfilter ) )
    {
      mActiveChildren.append( rule );
      if ( rule->isElse() )
      {
        mElseRules << rule;
        // An else child may draw whatever its siblings reject, so the children cannot narrow the
        // set of features. A child with an empty condition has the same effect.
        allChildrenUnfiltered = true;
      }
      else if ( subfilter.isEmpty() )
        allChildrenUnfiltered = true;
      else
        subfilters << QStringLiteral( "(%1)" ).arg( subfilter );
    }
  }
  QString sf;
  // A rule with its own symbol draws all that passes its filter, so its children's conditions do
  // not matter. Without a symbol or an active child nothing can draw, and "FALSE" says so.
  if ( !mSymbol && !allChildrenUnfiltered )
    sf = subfilters.isEmpty() ? QStringLiteral( "FALSE" ) : subfilters.join( QStringLiteral( " OR " ) );
  // For "t = 1" without a symbol above children "a > 1" and "b < 2", the result is "(t = 1) AND
  // (((a > 1)) OR ((b < 2)))".
  if ( !mFilterExp.isEmpty() && !mElseRule )
    filter = sf.isEmpty() ? QStringLiteral( "(%1)" ).arg( mFilterExp ) : QStringLiteral( "(%1) AND (%2)" ).arg( mFilterExp, sf );
  else
    filter = sf;
  // the rule can draw when it has a symbol or an active child
  return mSymbol || !mActiveChildren.isEmpty();
}

// Gathers the rendering passes of the symbols taking part in the draw. It relies on
// mActiveChildren, so startRender() must have run before.
QSet<int> VlmRuleBasedRenderer::Rule::collectZLevels()
{
  QSet<int> symbolZLevelsSet;
  if ( mSymbol )
  {
    for ( int i = 0; i < mSymbol->symbolLayerCount(); ++i )
      symbolZLevelsSet.insert( mSymbol->symbolLayer( i )->renderingPass() );
  }
  for ( Rule *rule : qAsConst( mActiveChildren ) )
    symbolZLevelsSet.unite( rule->collectZLevels() );
  return symbolZLevelsSet;
}

void VlmRuleBasedRenderer::Rule::setNormZLevels( const QMap<int, int> &zLevelsToNormLevels )
{
  mSymbolNormZLevels.clear();
  if ( mSymbol )
  {
    for ( int i = 0; i < mSymbol->symbolLayerCount(); ++i )
    {
      // The map turns a pass number into an index of the render queue; a pass it does not know
      // gives -1 and is dropped.
      const int normLevel = zLevelsToNormLevels.value( mSymbol->symbolLayer( i )->renderingPass(), -1 );
      if ( normLevel >= 0 )
        mSymbolNormZLevels.insert( normLevel );
    }
  }
  for ( Rule *rule : qAsConst( mActiveChildren ) )
    rule->setNormZLevels( zLevelsToNormLevels );
}

// Queues jobs for a feature and its matching rules without painting. Scale is not tested, since
// startRender() kept only children within range. The result tells the parent whether its else
// rules may still apply.
VlmRuleBasedRenderer::Rule::RenderResult VlmRuleBasedRenderer::Rule::renderFeature( FeatureToRender &featToRender, VlmRenderContext &context, RenderQueue &renderQueue )
{
  if ( !isFilterOK( featToRender.feat, &context ) )
    return Filtered;
  bool rendered = false;
  if ( mSymbol && mIsActive )
  {
    // one job on every level that one of the symbol's layers draws on
    for ( const int normZLevel : qAsConst( mSymbolNormZLevels ) )
    {
      // Guards the index, because the queue may hold fewer levels than the rule was prepared for.
      if ( normZLevel >= 0 && normZLevel < renderQueue.count() )
      {
        renderQueue[normZLevel].jobs.append( new RenderJob( featToRender, mSymbol.get() ) );
        rendered = true;
      }
    }
    // A symbol without levels, for example one with no layers, goes on the first level so that its
    // match still counts as rendered.
    if ( mSymbolNormZLevels.isEmpty() && !renderQueue.isEmpty() )
    {
      renderQueue[0].jobs.append( new RenderJob( featToRender, mSymbol.get() ) );
      rendered = true;
    }
  }
  bool matchedAChild = false;
  for ( Rule *rule : qAsConst( mActiveChildren ) )
  {
    if ( rule->isElse() )
      continue;
    const RenderResult res = rule->renderFeature( featToRender, context, renderQueue );
    // Inactive counts as a match as well: the feature belongs to that child even though nothing
    // was queued, so else rules must not claim it.
    matchedAChild |= ( res == Rendered || res == Inactive );
    rendered |= ( res == Rendered );
  }
  // else rules draw when no other child rule matched
  if ( !matchedAChild )
  {
    for ( Rule *rule : qAsConst( mElseRules ) )
    {
      const RenderResult res = rule->renderFeature( featToRender, context, renderQueue );
      rendered |= ( res == Rendered );
    }
  }
  if ( !mIsActive || ( mSymbol && !rendered ) )
    return Inactive;
  // A grouping rule whose children all rejected the feature reports Filtered, which lets an else
  // sibling of the group take the feature.
  return rendered ? Rendered : Filtered;
}

// Answers whether a feature would be drawn without queuing anything, and stops at the first rule
// that settles it.
bool VlmRuleBasedRenderer::Rule::willRenderFeature( const VlmFeature &feature, VlmRenderContext *context )
{
  if ( !isFilterOK( feature, context ) )
    return false;
  if ( mSymbol )
    return true;
  // mActiveChildren is filled only during a draw; at other times, or without a context, all
  // children are looked at and their active flags tested below.
  const RuleList children = context && mRendering ? mActiveChildren : mChildren;
  for ( Rule *rule : children )
  {
    if ( !rule->active() )
      continue;
    if ( rule->isElse() )
    {
      if ( rule->children().isEmpty() )
      {
        // An else rule without children applies when no other rule here matches. The list holds
        // matching rules with symbols, inactive ones included; this rule is in it too, because
        // else rules pass their filter, and has to be taken out before the test.
        RuleList lst = rulesForFeature( feature, context, false );
        lst.removeOne( rule );
        if ( lst.empty() )
          return true;
      }
      else
        return rule->willRenderFeature( feature, context );
    }
    else if ( rule->willRenderFeature( feature, context ) )
      return true;
  }
  return false;
}

// Returns the symbols of all matching rules, a parent's before its children's. The rules keep
// ownership.
VlmSymbolList VlmRuleBasedRenderer::Rule::symbolsForFeature( const VlmFeature &feature, VlmRenderContext *context )
{
  VlmSymbolList lst;
  if ( !isFilterOK( feature, context ) )
    return lst;
  if ( mSymbol )
    lst.append( mSymbol.get() );
  bool matched = false;
  const RuleList children = context && mRendering ? mActiveChildren : mChildren;
  for ( Rule *rule : children )
  {
    if ( rule->isElse() || !rule->active() )
      continue;
    const VlmSymbolList sub = rule->symbolsForFeature( feature, context );
    // The filter decides and not the returned list, so a matching child without any symbol still
    // holds back the else rules.
    if ( rule->isFilterOK( feature, context ) )
      matched = true;
    lst += sub;
  }
  if ( !matched )
  {
    for ( Rule *rule : children )
    {
      if ( rule->isElse() && rule->active() )
        lst += rule->symbolsForFeature( feature, context );
    }
  }
  return lst;
}

// Follows the same path as symbolsForFeature(), but collects keys, including those of matching
// rules without a symbol.
QSet<QString> VlmRuleBasedRenderer::Rule::legendKeysForFeature( const VlmFeature &feature, VlmRenderContext *context )
{
  QSet<QString> lst;
  if ( !isFilterOK( feature, context ) )
    return lst;
  lst.insert( mRuleKey );
  bool matched = false;
  const RuleList children = context && mRendering ? mActiveChildren : mChildren;
  for ( Rule *rule : children )
  {
    if ( rule->isElse() || !rule->active() )
      continue;
    if ( rule->isFilterOK( feature, context ) )
    {
      matched = true;
      lst.unite( rule->legendKeysForFeature( feature, context ) );
    }
  }
  if ( !matched )
  {
    for ( Rule *rule : children )
    {
      if ( rule->isElse() && rule->active() )
        lst.unite( rule->legendKeysForFeature( feature, context ) );
    }
  }
  return lst;
}

// Lists the matching rules that have a symbol. Else rules are not weighed against their siblings
// here, so they appear whenever scale and parents allow; callers must account for that.
VlmRuleBasedRenderer::RuleList VlmRuleBasedRenderer::Rule::rulesForFeature( const VlmFeature &feature, VlmRenderContext *context, bool onlyActive )
{
  RuleList lst;
  if ( !isFilterOK( feature, context ) || ( context && !isScaleOK( context->rendererScale() ) ) )
    return lst;
  if ( mSymbol )
    lst.append( this );
  // With onlyActive false all children are used even during a draw, so that rules switched off are
  // found too.
  const RuleList listChildren = onlyActive && context && mRendering ? mActiveChildren : mChildren;
  for ( Rule *rule : listChildren )
  {
    if ( !onlyActive || rule->active() )
      lst += rule->rulesForFeature( feature, context, onlyActive );
  }
  return lst;
}

void VlmRuleBasedRenderer::Rule::stopRender( VlmRenderContext &context )
{
  if ( mSymbol )
    mSymbol->stopRender( context );
  // Reaches the children that startRender() accepted, so it has to run before the list is cleared.
  for ( Rule *rule : qAsConst( mActiveChildren ) )
    rule->stopRender( context );
  mActiveChildren.clear();
  mSymbolNormZLevels.clear();
  mPrepared = false;
  mRendering = false;
  // startRender() had narrowed the else list to the drawing children; this restores the full one.
  updateElseRules();
}

// ---------------------------------------------------------------------------------------------

VlmRuleBasedRenderer::VlmRuleBasedRenderer( Rule *root )
  : VlmFeatureRenderer( QStringLiteral( "RuleRenderer" ) )
  , mRootRule( root )
{
}

// Takes ownership of defaultSymbol and hangs it on a rule without filter or limits, so every
// feature is drawn with it.
VlmRuleBasedRenderer::VlmRuleBasedRenderer( VlmSymbol *defaultSymbol )
  : VlmFeatureRenderer( QStringLiteral( "RuleRenderer" ) )
{
  mRootRule = new Rule( nullptr ); // root has no symbol, no filter etc - just a container
  mRootRule->appendChild( new Rule( defaultSymbol ) );
}

VlmRuleBasedRenderer::~VlmRuleBasedRenderer()
{
  // Frees features still waiting when a draw was begun but never stopped.
  qDeleteAll( mCurrentFeatures );
  delete mRootRule;
}

// With several matching rules only the first symbol is given, and a parent's comes before its
// children's.
VlmSymbol *VlmRuleBasedRenderer::symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  const VlmSymbolList symbols = symbolsForFeature( feature, context );
  return symbols.isEmpty() ? nullptr : symbols.first();
}

bool VlmRuleBasedRenderer::renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer, bool selected, bool drawVertexMarker )
{
  Q_UNUSED( layer )
  if ( !mRootRule )
    return false;
  const int flags = ( selected ? FeatIsSelected : 0 ) | ( drawVertexMarker ? FeatDrawMarkers : 0 );
  // Allocated on its own and kept in mCurrentFeatures, since the jobs refer to it until
  // stopRender() has painted them.
  FeatureToRender *ftr = new FeatureToRender( feature, flags );
  mCurrentFeatures.append( ftr );
  // Gives the rules a level to queue on when none has been set up.
  if ( mRenderQueue.isEmpty() )
    mRenderQueue.append( RenderLevel( 0 ) );
  // True means that a job was queued; the painting follows in stopRender().
  return mRootRule->renderFeature( *ftr, context, mRenderQueue ) == Rule::Rendered;
}

void VlmRuleBasedRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  VlmFeatureRenderer::startRender( context, fields );
  // Clears what an unfinished earlier draw may have left, so that its features are not painted
  // again.
  qDeleteAll( mCurrentFeatures );
  mCurrentFeatures.clear();
  mRenderQueue.clear();
  if ( !mRootRule )
    return;
  // The rules fill this member, and filter() just returns it, so filter() is of use only after
  // startRender().
  mFilter.clear();
  mRootRule->startRender( context, fields, mFilter );

  // one level per symbol-layer pass when symbol levels are used, otherwise a single level
  QList<int> symbolZLevels = usingSymbolLevels() ? mRootRule->collectZLevels().values() : QList<int>() << 0;
  // The passes come from a QSet, which has no order, while the queue has to be painted from the
  // lowest pass upwards.
  std::sort( symbolZLevels.begin(), symbolZLevels.end() );
  QMap<int, int> zLevelsToNormLevels;
  int maxNormLevel = -1;
  for ( const int zLevel : qAsConst( symbolZLevels ) )
  {
    // Gaps between passes vanish: 0, 5 and 10 become queue indexes 0, 1 and 2, while each
    // RenderLevel keeps its original pass for stopRender().
    zLevelsToNormLevels[zLevel] = ++maxNormLevel;
    mRenderQueue.append( RenderLevel( zLevel ) );
  }
  if ( usingSymbolLevels() )
    mRootRule->setNormZLevels( zLevelsToNormLevels );
  else
  {
    // every symbol draws whole on the single level
    QMap<int, int> all;
    // With all passes mapped to 0, a symbol of several layers still gets one job, as its rule
    // keeps the levels in a set.
    for ( const int z : mRootRule->collectZLevels() )
      all[z] = 0;
    mRootRule->setNormZLevels( all );
  }
}

// Paints all that renderFeature() queued, lowest level first and within a level in the order of
// queuing, and then releases the features and stops the rules.
void VlmRuleBasedRenderer::stopRender( VlmRenderContext &context )
{
  VlmFeatureRenderer::stopRender( context );
  for ( const RenderLevel &level : qAsConst( mRenderQueue ) )
  {
    for ( const RenderJob *job : qAsConst( level.jobs ) )
    {
      if ( !job || !job->symbol || !job->ftr )
        continue;
      const bool selected = job->ftr->flags & FeatIsSelected;
      const bool markers = job->ftr->flags & FeatDrawMarkers;
      if ( !usingSymbolLevels() )
      {
        // Without symbol levels the layer index of -1 stands for the whole symbol, painted in one
        // go.
        renderFeatureWithSymbol( job->ftr->feat, job->symbol, context, -1, selected, markers );
        continue;
      }
      // only the symbol layers of this pass
      for ( int i = 0; i < job->symbol->symbolLayerCount(); ++i )
      {
        // A symbol spread over passes 0 and 5 has a job on both levels. Comparing with the
        // original pass number makes each job paint its own layers, so that none is painted twice.
        if ( job->symbol->symbolLayer( i )->renderingPass() == level.zIndex )
          renderFeatureWithSymbol( job->ftr->feat, job->symbol, context, i, selected, markers );
      }
    }
  }
  // The queue goes before the features its jobs refer to.
  mRenderQueue.clear();
  qDeleteAll( mCurrentFeatures );
  mCurrentFeatures.clear();
  // Comes last, because the symbols must stay started while the queue is painted.
  if ( mRootRule )
    mRootRule->stopRender( context );
}

QString VlmRuleBasedRenderer::filter( const VlmFields &fields )
{
  Q_UNUSED( fields )
  return mFilter;
}

QSet<QString> VlmRuleBasedRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  return mRootRule ? mRootRule->usedAttributes( context ) : QSet<QString>();
}

bool VlmRuleBasedRenderer::filterNeedsGeometry() const
{
  return mRootRule && mRootRule->needsGeometry();
}

VlmRuleBasedRenderer *VlmRuleBasedRenderer::clone() const
{
  // The rules are copied with their keys and symbols, so the two renderers can be changed and
  // deleted independently.
  VlmRuleBasedRenderer *r = new VlmRuleBasedRenderer( mRootRule ? mRootRule->clone() : nullptr );
  copyRendererData( r );
  return r;
}

void VlmRuleBasedRenderer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  if ( mRootRule )
    mRootRule->toSld( doc, element, props );
}

VlmSymbolList VlmRuleBasedRenderer::symbols( VlmRenderContext &context ) const
{
  return mRootRule ? mRootRule->symbols( context ) : VlmSymbolList();
}

QDomElement VlmRuleBasedRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "RuleRenderer" ) );
  saveRendererData( doc, rendererElem, context );
  VlmSymbolMap symbols;
  if ( mRootRule )
  {
    // Saving the rules fills the symbols map, so the symbols can be written only afterwards. The
    // root is renamed because create() looks for "rules".
    QDomElement rulesElem = mRootRule->save( doc, symbols );
    rulesElem.setTagName( QStringLiteral( "rules" ) );
    rendererElem.appendChild( rulesElem );
  }
  rendererElem.appendChild( VlmSymbolLayerUtils::saveSymbols( symbols, QStringLiteral( "symbols" ), doc, context ) );
  return rendererElem;
}

VlmFeatureRenderer *VlmRuleBasedRenderer::create( QDomElement &element, const VlmReadWriteContext &context )
{
  QDomElement symbolsElem = element.firstChildElement( QStringLiteral( "symbols" ) );
  if ( symbolsElem.isNull() )
    return nullptr;
  VlmSymbolMap symbolMap = VlmSymbolLayerUtils::loadSymbols( symbolsElem, context );
  QDomElement rulesElem = element.firstChildElement( QStringLiteral( "rules" ) );
  Rule *root = Rule::create( rulesElem, symbolMap );
  // The rules hold clones by now. Clearing before the null test releases the loaded symbols on the
  // failing path as well.
  VlmSymbolLayerUtils::clearSymbolMap( symbolMap );
  if ( !root )
    return nullptr;
  return new VlmRuleBasedRenderer( root );
}

VlmFeatureRenderer *VlmRuleBasedRenderer::createFromSld( QDomElement &element, VlmWkbTypes::GeometryType geomType )
{
  Rule *root = nullptr;
  for ( QDomElement ruleElem = vlmSldChild( element, QStringLiteral( "Rule" ) ); !ruleElem.isNull(); ruleElem = ruleElem.nextSiblingElement() )
  {
    // The loop steps through all siblings, so elements other than rules have to be skipped here.
    if ( vlmSldLocalName( ruleElem ) != QLatin1String( "Rule" ) )
      continue;
    // The root is made at the first Rule element. Without one the result is null, while a rule
    // that cannot be read is left out and the renderer is still created.
    if ( !root )
      root = new Rule( nullptr );
    if ( Rule *child = Rule::createFromSld( ruleElem, geomType ) )
      root->appendChild( child );
  }
  if ( !root )
    return nullptr;
  return new VlmRuleBasedRenderer( root );
}

bool VlmRuleBasedRenderer::legendSymbolItemChecked( const QString &key )
{
  Rule *rule = mRootRule ? mRootRule->findRuleByKey( key ) : nullptr;
  // An unknown key counts as checked.
  return rule ? rule->active() : true;
}

void VlmRuleBasedRenderer::checkLegendSymbolItem( const QString &key, bool state )
{
  if ( Rule *rule = mRootRule ? mRootRule->findRuleByKey( key ) : nullptr )
    rule->setActive( state );
}

// Takes ownership of symbol in every case: it is deleted when no rule has the key.
void VlmRuleBasedRenderer::setLegendSymbolItem( const QString &key, VlmSymbol *symbol )
{
  if ( Rule *rule = mRootRule ? mRootRule->findRuleByKey( key ) : nullptr )
    rule->setSymbol( symbol );
  else
    delete symbol;
}

VlmLegendSymbolList VlmRuleBasedRenderer::legendSymbolItems() const
{
  return mRootRule ? mRootRule->legendSymbolItems() : VlmLegendSymbolList();
}

QString VlmRuleBasedRenderer::dump() const
{
  return mRootRule ? mRootRule->dump() : QStringLiteral( "RULE BASED (no rules)" );
}

bool VlmRuleBasedRenderer::willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mRootRule && mRootRule->willRenderFeature( feature, &context );
}

VlmSymbolList VlmRuleBasedRenderer::symbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mRootRule ? mRootRule->symbolsForFeature( feature, &context ) : VlmSymbolList();
}

VlmSymbolList VlmRuleBasedRenderer::originalSymbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  // The rules' symbols are used as they are, without per-draw copies, so the originals are the
  // same ones.
  return symbolsForFeature( feature, context );
}

QSet<QString> VlmRuleBasedRenderer::legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return mRootRule ? mRootRule->legendKeysForFeature( feature, &context ) : QSet<QString>();
}

// Adds a child rule for each category, in the categories' order. The symbols are cloned, so r
// keeps its own.
void VlmRuleBasedRenderer::refineRuleCategories( Rule *initialRule, VlmCategorizedSymbolRenderer *r )
{
  if ( !initialRule || !r )
    return;
  const QString attr = r->classAttribute();
  const VlmFields noFields;
  const bool isField = VlmExpression( attr ).isField();
  // A field becomes a quoted column reference. An expression is put in parentheses, so that "a OR
  // b" is compared as a whole and not just its last part.
  const QString attrRef = isField ? VlmExpression::quotedColumnRef( VlmExpression( attr ).referencedColumns().values().value( 0, attr ) ) : QStringLiteral( "(%1)" ).arg( attr );
  for ( const VlmRendererCategory &cat : r->categories() )
  {
    const QVariant value = cat.value();
    QString filter;
    // A category with an empty value stands for everything the others leave, which is what an else
    // rule does.
    if ( value.isNull() || value.toString().isEmpty() )
      filter = QStringLiteral( "ELSE" );
    else if ( value.type() == QVariant::List )
    {
      QStringList values;
      for ( const QVariant &v : value.toList() )
        values << VlmExpression::quotedValue( v );
      filter = QStringLiteral( "%1 IN (%2)" ).arg( attrRef, values.join( ',' ) );
    }
    else
      filter = QStringLiteral( "%1 = %2" ).arg( attrRef, VlmExpression::quotedValue( value ) );
    Rule *rule = new Rule( cat.symbol() ? cat.symbol()->clone() : nullptr, 0, 0, filter, cat.label() );
    rule->setActive( cat.renderState() );
    initialRule->appendChild( rule );
  }
}

// Adds a child rule for each range, and relies on the ranges coming in ascending order.
void VlmRuleBasedRenderer::refineRuleRanges( Rule *initialRule, VlmGraduatedSymbolRenderer *r )
{
  if ( !initialRule || !r )
    return;
  const QString attr = r->classAttribute();
  const bool isField = VlmExpression( attr ).isField();
  const QString attrRef = isField ? VlmExpression::quotedColumnRef( VlmExpression( attr ).referencedColumns().values().value( 0, attr ) ) : QStringLiteral( "(%1)" ).arg( attr );
  bool first = true;
  // For ranges 0 to 10 and 10 to 20 the filters are ">= 0 AND <= 10" and "> 10 AND <= 20", so 10
  // falls into the first class alone and 0 is not lost.
  for ( const VlmRendererRange &rng : r->ranges() )
  {
    // the first class holds its lower value, the others start above it
    const QString filter = QStringLiteral( "%1 %2 %3 AND %1 <= %4" ).arg( attrRef, first ? QStringLiteral( ">=" ) : QStringLiteral( ">" ),
                           QString::number( rng.lowerValue(), 'g', 17 ), QString::number( rng.upperValue(), 'g', 17 ) );
    first = false;
    Rule *rule = new Rule( rng.symbol() ? rng.symbol()->clone() : nullptr, 0, 0, filter, rng.label() );
    rule->setActive( rng.renderState() );
    initialRule->appendChild( rule );
  }
}

// Splits a rule into children by scale. For a rule without limits and the scales 1000 and 5000,
// the children cover 5000 and beyond, 1000 to 5000, and up to 1000.
void VlmRuleBasedRenderer::refineRuleScales( Rule *initialRule, QList<int> scales )
{
  if ( !initialRule )
    return;
  std::sort( scales.begin(), scales.end(), std::greater<int>() ); // largest denominator first
  // Carries the zoomed-out limit of the next child. A rule without a limit starts at 0, which
  // leaves the first child open towards small scales.
  double oldScale = initialRule->maximumScale();
  for ( const int scale : qAsConst( scales ) )
  {
    if ( initialRule->symbol() && initialRule->maximumScale() != 0 && initialRule->maximumScale() >= scale )
      continue;
    Rule *rule = new Rule( initialRule->symbol() ? initialRule->symbol()->clone() : nullptr, 0, 0, QString(), QStringLiteral( "Scale %1" ).arg( scale ) );
    // zoomed-in limit is this scale, zoomed-out limit the previous one
    rule->setMaximumScale( scale );
    rule->setMinimumScale( oldScale );
    initialRule->appendChild( rule );
    oldScale = scale;
  }
  // The last child has no maximum scale, so it stays open for zooming in further.
  Rule *last = new Rule( initialRule->symbol() ? initialRule->symbol()->clone() : nullptr, 0, 0, QString(), QStringLiteral( "Scale %1" ).arg( oldScale ) );
  last->setMinimumScale( oldScale );
  initialRule->appendChild( last );
}

// Returns a new renderer owned by the caller, or null when the type is not known and no embedded
// renderer leads to a known one. The type string decides the casts, so it must match the real
// class.
VlmRuleBasedRenderer *VlmRuleBasedRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  VlmRuleBasedRenderer *r = nullptr;
  const QString type = renderer->type();
  if ( type == QLatin1String( "RuleRenderer" ) )
    r = static_cast<const VlmRuleBasedRenderer *>( renderer )->clone();
  else if ( type == QLatin1String( "singleSymbol" ) )
  {
    const VlmSymbol *s = static_cast<const VlmSingleSymbolRenderer *>( renderer )->symbol();
    r = new VlmRuleBasedRenderer( s ? s->clone() : nullptr );
  }
  else if ( type == QLatin1String( "categorizedSymbol" ) )
  {
    Rule *root = new Rule( nullptr );
    // The const_cast is there for the parameter type; the source renderer is only read and its
    // symbols cloned.
    refineRuleCategories( root, const_cast<VlmCategorizedSymbolRenderer *>( static_cast<const VlmCategorizedSymbolRenderer *>( renderer ) ) );
    r = new VlmRuleBasedRenderer( root );
  }
  else if ( type == QLatin1String( "graduatedSymbol" ) )
  {
    Rule *root = new Rule( nullptr );
    refineRuleRanges( root, const_cast<VlmGraduatedSymbolRenderer *>( static_cast<const VlmGraduatedSymbolRenderer *>( renderer ) ) );
    r = new VlmRuleBasedRenderer( root );
  }
  else if ( const VlmFeatureRenderer *embedded = renderer->embeddedRenderer() )
    r = convertFromRenderer( embedded );
  // Runs for each wrapper in turn, innermost first, so the ordering and symbol-level settings of
  // the outermost renderer win.
  if ( r )
  {
    r->setOrderBy( renderer->orderBy() );
    r->setOrderByEnabled( renderer->orderByEnabled() );
    r->setUsingSymbolLevels( renderer->usingSymbolLevels() );
  }
  return r;
}

// Changes the given symbol in place. An empty field name leaves that property alone, and the sizes
// are scaled by area.
void VlmRuleBasedRenderer::convertToDataDefinedSymbology( VlmSymbol *symbol, const QString &sizeScaleField, const QString &rotationField )
{
  if ( !symbol )
    return;
  if ( !rotationField.isEmpty() )
    convertSymbolRotation( symbol, rotationField );
  if ( !sizeScaleField.isEmpty() )
    convertSymbolSizeScale( symbol, VlmSymbol::ScaleArea, sizeScaleField );
}
