/*
 * Picks a symbol for each feature by comparing its value with the values of a list of categories.
 * The value comes from a field or an expression, and both sides are turned into text by valueKey()
 * before they are compared. startRender() resolves the field or prepares the expression and fills
 * two hashes for fast lookup; stopRender() drops them, and outside that pair the same methods
 * search the list directly. Category edits do not touch the hashes, so they belong outside a
 * render cycle. The list position of a category is also its legend key and its symbol name in XML.
 */
#include "vlmcategorizedsymbolrenderer.h"

#include "vlmstyle.h"

#include "vlmcolorramp.h"
#include "vlmexpression.h"
#include "vlmfeature.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmrenderersld_p.h"
#include "vlmsinglesymbolrenderer.h"
#include "vlmsymbollayerutils.h"

#include <algorithm>
#include <cmath>

// The name may be a field or an expression; which of them it is gets decided against the fields at
// render time.
VlmCategorizedSymbolRenderer::VlmCategorizedSymbolRenderer( const QString &attrName, const VlmCategoryList &categories )
  : VlmFeatureRenderer( QStringLiteral( "categorizedSymbol" ) )
  , mAttrName( attrName )
{
  for ( const VlmRendererCategory &cat : categories )
    addCategory( cat );
}

VlmCategorizedSymbolRenderer::~VlmCategorizedSymbolRenderer()
{
  mDataDefinedSizeLegend.reset();
}

void VlmCategorizedSymbolRenderer::setDataDefinedSizeLegend( VlmDataDefinedSizeLegend *settings )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the object and keep a
  // dangling pointer, hence the comparison.
  if ( settings != mDataDefinedSizeLegend.get() )
    mDataDefinedSizeLegend.reset( settings );
}

VlmDataDefinedSizeLegend *VlmCategorizedSymbolRenderer::dataDefinedSizeLegend() const
{
  return mDataDefinedSizeLegend.get();
}

QString VlmCategorizedSymbolRenderer::valueKey( const QVariant &value )
{
  if ( value.isNull() )
    return QString();
  if ( value.type() == QVariant::Double )
  {
    // 3 and 3.0 are the same class
    const double d = value.toDouble();
    // The limit keeps the cast to a 64-bit integer exact and also shuts out infinity; NaN fails
    // the comparison with its own floor.
    if ( d == std::floor( d ) && std::fabs( d ) < 1e15 )
      return QString::number( static_cast<qlonglong>( d ) );
  }
  return value.toString();
}

// Fills both hashes with the same keys, one leading to the symbol and one to the list position. A
// category holding a list is entered once for each of its values.
void VlmCategorizedSymbolRenderer::rebuildHash()
{
  mSymbolHash.clear();
  mIndexHash.clear();
  for ( int i = 0; i < mCategories.count(); ++i )
  {
    const VlmRendererCategory &cat = mCategories.at( i );
    const QVariantList values = cat.value().type() == QVariant::List ? cat.value().toList() : QVariantList() << cat.value();
    for ( const QVariant &v : values )
    {
      const QString key = valueKey( v );
      if ( mIndexHash.contains( key ) )
        continue;  // the first category of a value wins
      // A hidden category is entered with a null symbol instead of being left out, so its value
      // still counts as matched. While mCounting is set, hidden categories keep their symbol.
      mSymbolHash.insert( key, cat.renderState() || mCounting ? cat.symbol() : nullptr );
      mIndexHash.insert( key, i );
    }
  }
}

// The flag separates two reasons for a null result: no category has the value, or the matching one
// is hidden or has no symbol. A value without a match does not fall back to the category of all
// other values here; categoryIndexForFeature() does that.
VlmSymbol *VlmCategorizedSymbolRenderer::symbolForValue( const QVariant &value, bool &foundMatchingSymbol ) const
{
  foundMatchingSymbol = false;
  if ( mIndexHash.isEmpty() )
  {
    // outside a render cycle: the first category holding the value
    const QString key = valueKey( value );
    for ( const VlmRendererCategory &cat : mCategories )
    {
      const QVariantList values = cat.value().type() == QVariant::List ? cat.value().toList() : QVariantList() << cat.value();
      for ( const QVariant &v : values )
      {
        if ( valueKey( v ) == key )
        {
          foundMatchingSymbol = true;
          return cat.renderState() ? cat.symbol() : nullptr;
        }
      }
    }
    return nullptr;
  }
  auto it = mSymbolHash.constFind( valueKey( value ) );
  if ( it == mSymbolHash.constEnd() )
    return nullptr;
  foundMatchingSymbol = true;
  return *it;
}

VlmSymbol *VlmCategorizedSymbolRenderer::symbolForValue( const QVariant &value ) const
{
  bool found = false;
  return symbolForValue( value, found );
}

QVariant VlmCategorizedSymbolRenderer::valueForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  // Inside a render cycle the index found by startRender() saves a lookup by name for each
  // feature.
  if ( mAttrNum >= 0 )
    return feature.attribute( mAttrNum );
  if ( mExpression )
  {
    // The shared context is pointed at this feature before evaluating; otherwise the expression
    // would see the previous one.
    context.expressionContext().setFeature( feature );
    return mExpression->evaluate( &context.expressionContext() );
  }
  // outside a render cycle: look the attribute up by name, or evaluate an expression
  const int idx = feature.fields().lookupField( mAttrName );
  if ( idx >= 0 )
    return feature.attribute( idx );
  VlmExpression exp( mAttrName );
  // Works on a copy, so the caller's context keeps its own feature and fields. The expression is
  // parsed and prepared anew on each such call.
  VlmExpressionContext ctx = context.expressionContext();
  vlmEnsureFeatureScope( ctx );
  ctx.setFeature( feature );
  ctx.setFields( feature.fields() );
  exp.prepare( &ctx );
  return exp.evaluate( &ctx );
}

// An exact match wins; failing that, the category with the empty key takes the feature, and
// without one the result is -1. Hidden categories are returned as well, so callers have to look at
// the render state themselves.
int VlmCategorizedSymbolRenderer::categoryIndexForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  const QVariant value = valueForFeature( feature, context );
  // An empty hash normally means no render cycle is running. With no categories it is empty
  // anyway, and the lookup then ends in -1 directly.
  const bool hashed = !mIndexHash.isEmpty() || mCategories.isEmpty();
  if ( hashed )
  {
    auto it = mIndexHash.constFind( valueKey( value ) );
    if ( it != mIndexHash.constEnd() )
      return *it;
    // the category of all other values
    it = mIndexHash.constFind( QString() );
    return it == mIndexHash.constEnd() ? -1 : *it;
  }
  // no hash (outside a render cycle)
  const QString key = valueKey( value );
  int other = -1;
  // The first category with an empty key is remembered while the search goes on, because an exact
  // match may come later. With the categories null and "a", the value "a" gives 1 and "b" gives 0.
  for ( int i = 0; i < mCategories.count(); ++i )
  {
    const QVariant v = mCategories.at( i ).value();
    const QVariantList values = v.type() == QVariant::List ? v.toList() : QVariantList() << v;
    for ( const QVariant &cv : values )
    {
      const QString ck = valueKey( cv );
      if ( ck == key && !( ck.isEmpty() && !key.isEmpty() ) )
        return i;
      if ( ck.isEmpty() && other < 0 )
        other = i;
    }
  }
  return other;
}

VlmSymbol *VlmCategorizedSymbolRenderer::originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  const int idx = categoryIndexForFeature( feature, context );
  if ( idx < 0 )
    return nullptr;
  const VlmRendererCategory &cat = mCategories.at( idx );
  // Null here means a hidden category, just as it means no category above; the feature is not
  // passed on to another one.
  return cat.renderState() || mCounting ? cat.symbol() : nullptr;
}

VlmSymbol *VlmCategorizedSymbolRenderer::symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return originalSymbolForFeature( feature, context );
}

// The key is the list position as text, the same that legendSymbolItems() hands out. A feature in
// a hidden category still reports its key.
QSet<QString> VlmCategorizedSymbolRenderer::legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  const int idx = categoryIndexForFeature( feature, context );
  if ( idx < 0 )
    return QSet<QString>();
  return QSet<QString>() << QString::number( idx );
}

// Finds the category that holds exactly this value, with no fallback to the one for all other
// values.
int VlmCategorizedSymbolRenderer::categoryIndexForValue( const QVariant &val )
{
  const QString key = valueKey( val );
  for ( int i = 0; i < mCategories.count(); ++i )
  {
    const QVariant v = mCategories.at( i ).value();
    if ( v.type() == QVariant::List )
    {
      for ( const QVariant &cv : v.toList() )
        if ( valueKey( cv ) == key )
          return i;
    }
    else if ( valueKey( v ) == key && v.isNull() == val.isNull() )
      return i;
  }
  return -1;
}

// A label used by two or more categories is ambiguous and gives -1, like one that is not found.
int VlmCategorizedSymbolRenderer::categoryIndexForLabel( const QString &val )
{
  int idx = -1;
  for ( int i = 0; i < mCategories.count(); ++i )
  {
    if ( mCategories.at( i ).label() == val )
    {
      if ( idx != -1 )
        return -1;
      idx = i;
    }
  }
  return idx;
}

// Changes the list only; hashes built by startRender() keep the old value until the next render
// cycle.
bool VlmCategorizedSymbolRenderer::updateCategoryValue( int catIndex, const QVariant &value )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
    return false;
  mCategories[catIndex].setValue( value );
  return true;
}

bool VlmCategorizedSymbolRenderer::updateCategorySymbol( int catIndex, VlmSymbol *symbol )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
  {
    // The symbol was handed over by the caller, so it is deleted when no category can take it.
    delete symbol;
    return false;
  }
  mCategories[catIndex].setSymbol( symbol );
  return true;
}

bool VlmCategorizedSymbolRenderer::updateCategoryLabel( int catIndex, const QString &label )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
    return false;
  mCategories[catIndex].setLabel( label );
  return true;
}

bool VlmCategorizedSymbolRenderer::updateCategoryRenderState( int catIndex, bool render )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
    return false;
  mCategories[catIndex].setRenderState( render );
  return true;
}

void VlmCategorizedSymbolRenderer::addCategory( const VlmRendererCategory &category )
{
  mCategories.append( category );
}

bool VlmCategorizedSymbolRenderer::deleteCategory( int catIndex )
{
  if ( catIndex < 0 || catIndex >= mCategories.size() )
    return false;
  // Later categories move up by one, which also changes their legend keys.
  mCategories.removeAt( catIndex );
  return true;
}

void VlmCategorizedSymbolRenderer::deleteAllCategories()
{
  mCategories.clear();
}

void VlmCategorizedSymbolRenderer::moveCategory( int from, int to )
{
  if ( from < 0 || from >= mCategories.size() || to < 0 || to >= mCategories.size() )
    return;
  // The target is the position after the move: moving 0 to 2 turns a, b, c into b, c, a.
  mCategories.move( from, to );
}

namespace
{
  bool valueLessThan( const QVariant &a, const QVariant &b )
  {
    // nulls last; numbers numerically; everything else as text
    if ( a.isNull() != b.isNull() )
      return b.isNull();
    bool okA = false, okB = false;
    const double da = a.toDouble( &okA );
    const double db = b.toDouble( &okB );
    // Digits held as text are not compared as numbers, so the texts "10" and "9" follow text order
    // while the numbers 9 and 10 follow their size.
    if ( okA && okB && a.type() != QVariant::String && b.type() != QVariant::String )
      return da < db;
    return QString::localeAwareCompare( a.toString(), b.toString() ) < 0;
  }
}

void VlmCategorizedSymbolRenderer::sortByValue( Qt::SortOrder order )
{
  // A stable sort keeps the order of equal categories. Descending order swaps the arguments
  // instead of negating the result, as a negation would call equal values less than each other;
  // nulls come first that way.
  std::stable_sort( mCategories.begin(), mCategories.end(), [order]( const VlmRendererCategory & a, const VlmRendererCategory & b )
  {
    return order == Qt::AscendingOrder ? valueLessThan( a.value(), b.value() ) : valueLessThan( b.value(), a.value() );
  } );
}

// Orders by the label in the user's locale, keeping the present order among equal labels.
void VlmCategorizedSymbolRenderer::sortByLabel( Qt::SortOrder order )
{
  std::stable_sort( mCategories.begin(), mCategories.end(), [order]( const VlmRendererCategory & a, const VlmRendererCategory & b )
  {
    const int c = QString::localeAwareCompare( a.label(), b.label() );
    return order == Qt::AscendingOrder ? c < 0 : c > 0;
  } );
}

// Has to run before features are drawn and be paired with stopRender(). It fixes the category
// lookup, the source of the value and the symbols for the whole cycle.
void VlmCategorizedSymbolRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  VlmFeatureRenderer::startRender( context, fields );
  rebuildHash();

  mAttrNum = fields.lookupField( mAttrName );
  mExpression.reset();
  // A name that is no field is taken as an expression and prepared once here, so that each feature
  // needs only an evaluation. An empty name gets neither index nor expression.
  if ( mAttrNum == -1 && !mAttrName.isEmpty() )
  {
    mExpression.reset( new VlmExpression( mAttrName ) );
    vlmEnsureFeatureScope( context.expressionContext() );
    context.expressionContext().setFields( fields );
    mExpression->prepare( &context.expressionContext() );
  }
  // Hidden categories are started too, which keeps this loop matched with the one in stopRender().
  for ( const VlmRendererCategory &cat : qAsConst( mCategories ) )
  {
    if ( cat.symbol() )
      cat.symbol()->startRender( context, fields );
  }
}

void VlmCategorizedSymbolRenderer::stopRender( VlmRenderContext &context )
{
  VlmFeatureRenderer::stopRender( context );
  for ( const VlmRendererCategory &cat : qAsConst( mCategories ) )
  {
    if ( cat.symbol() )
      cat.symbol()->stopRender( context );
  }
  // Clearing the expression, hashes and index returns the lookups to their slower path, which
  // reads the current list and so sees later edits.
  mExpression.reset();
  mSymbolHash.clear();
  mIndexHash.clear();
  mAttrNum = -1;
}

// Joins the columns behind the classification with those that the category symbols need, hidden
// categories included, so the result does not depend on render states.
QSet<QString> VlmCategorizedSymbolRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attributes = columnsOfFieldOrExpression( mAttrName );
  for ( const VlmRendererCategory &cat : mCategories )
  {
    if ( cat.symbol() )
      attributes.unite( cat.symbol()->usedAttributes( context ) );
  }
  return attributes;
}

bool VlmCategorizedSymbolRenderer::filterNeedsGeometry() const
{
  return fieldOrExpressionNeedsGeometry( mAttrName );
}

QString VlmCategorizedSymbolRenderer::dump() const
{
  QString s = QStringLiteral( "CATEGORIZED: idx %1\n" ).arg( mAttrName );
  for ( const VlmRendererCategory &cat : mCategories )
    s += cat.dump();
  return s;
}

// The constructor takes over the categories, while source symbol, ramp and size legend are copied
// deeply because each renderer owns its own. Lookup state of a running cycle is not carried over:
// the clone needs its own startRender().
VlmCategorizedSymbolRenderer *VlmCategorizedSymbolRenderer::clone() const
{
  VlmCategorizedSymbolRenderer *r = new VlmCategorizedSymbolRenderer( mAttrName, mCategories );
  if ( mSourceSymbol )
    r->setSourceSymbol( mSourceSymbol->clone() );
  if ( mSourceColorRamp )
    r->setSourceColorRamp( mSourceColorRamp->clone() );
  if ( mDataDefinedSizeLegend )
    r->setDataDefinedSizeLegend( new VlmDataDefinedSizeLegend( *mDataDefinedSizeLegend ) );
  copyRendererData( r );
  return r;
}

void VlmCategorizedSymbolRenderer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  // The attribute name is added to a copy of the properties, through which each category learns
  // what its rule compares.
  QMap<QString, QString> newProps = props;
  newProps[QStringLiteral( "attribute" )] = mAttrName;
  for ( const VlmRendererCategory &cat : mCategories )
    cat.toSld( doc, element, newProps );
}

// Builds an expression that selects the features of visible categories; an empty result means no
// restriction. With "a" visible, "b" hidden and no category for other values it is an IN list of
// 'a'. If a visible category for other values is added, it becomes NOT IN with 'b', or null.
QString VlmCategorizedSymbolRenderer::filter( const VlmFields &fields )
{
  const int attrNum = fields.lookupField( mAttrName );
  const bool isExpression = attrNum == -1;

  bool hasDefault = false;
  bool defaultActive = false;
  bool allActive = true;
  bool noneActive = true;
  QString activeValues;
  QString inactiveValues;
  for ( const VlmRendererCategory &cat : mCategories )
  {
    // A single value with an empty key marks the category of all other values; a list never does,
    // even if it contains an empty item.
    if ( valueKey( cat.value() ).isEmpty() && cat.value().type() != QVariant::List )
    {
      hasDefault = true;
      defaultActive = cat.renderState();
    }
    noneActive = noneActive && !cat.renderState();
    allActive = allActive && cat.renderState();
    const QVariantList values = cat.value().type() == QVariant::List ? cat.value().toList() : QVariantList() << cat.value();
    for ( const QVariant &v : values )
    {
      // Empty values have no literal in the lists; the IS NULL part below speaks for nulls.
      if ( valueKey( v ).isEmpty() )
        continue;
      // For a field the literal follows the field's type, so a value held as text is still written
      // to suit the column. An expression has no declared type, and the value's own is used.
      const QString value = VlmExpression::quotedValue( v, isExpression ? v.type() : fields.at( attrNum ).type() );
      QString &list = cat.renderState() ? activeValues : inactiveValues;
      if ( !list.isEmpty() )
        list.append( ',' );
      list.append( value );
    }
  }
  const QString attr = isExpression ? QStringLiteral( "(%1)" ).arg( mAttrName ) : VlmExpression::quotedColumnRef( mAttrName );
  // With all categories visible but none for other values, a filter is still needed, since
  // features without a category are not drawn.
  if ( allActive && hasDefault )
    return QString();
  // Also reached when there are no categories at all.
  if ( noneActive )
    return QStringLiteral( "FALSE" );
  // Other values are visible, so the hidden ones are excluded. Null has its own clause because NOT
  // IN gives null, not true, for it. Both texts go into a single arg() call, so a "%1" inside a
  // value is not replaced.
  if ( defaultActive )
    return inactiveValues.isEmpty() ? QString() : QStringLiteral( "(%1) NOT IN (%2) OR (%1) IS NULL" ).arg( attr, inactiveValues );
  return activeValues.isEmpty() ? QStringLiteral( "FALSE" ) : QStringLiteral( "(%1) IN (%2)" ).arg( attr, activeValues );
}

// The pointers stay owned by the categories. Categories without a symbol are skipped, so a
// position in this list need not equal the category's index.
VlmSymbolList VlmCategorizedSymbolRenderer::symbols( VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  VlmSymbolList list;
  for ( const VlmRendererCategory &cat : mCategories )
  {
    if ( cat.symbol() )
      list.append( cat.symbol() );
  }
  return list;
}

// Rebuilds a renderer from the XML of save(); the result is null when the symbols or the
// categories element is missing. The caller owns the renderer.
VlmFeatureRenderer *VlmCategorizedSymbolRenderer::create( QDomElement &element, const VlmReadWriteContext &context )
{
  QDomElement symbolsElem = element.firstChildElement( QStringLiteral( "symbols" ) );
  if ( symbolsElem.isNull() )
    return nullptr;
  QDomElement catsElem = element.firstChildElement( QStringLiteral( "categories" ) );
  if ( catsElem.isNull() )
    return nullptr;

  VlmSymbolMap symbolMap = VlmSymbolLayerUtils::loadSymbols( symbolsElem, context );
  VlmCategoryList cats;
  for ( QDomElement catElem = catsElem.firstChildElement( QStringLiteral( "category" ) ); !catElem.isNull(); catElem = catElem.nextSiblingElement( QStringLiteral( "category" ) ) )
  {
    const QString symbolName = catElem.attribute( QStringLiteral( "symbol" ) );
    const QString label = catElem.attribute( QStringLiteral( "label" ) );
    // A missing attribute counts as visible; just the text "false" hides the category.
    const bool render = catElem.attribute( QStringLiteral( "render" ) ) != QLatin1String( "false" );
    QVariant value;
    const QDomElement valElem = catElem.firstChildElement( QStringLiteral( "val" ) );
    // Children named "val" mean a list of values and take precedence over a value attribute. Their
    // items come back as text, which valueKey() still matches with numbers. With neither form
    // present the value stays null, which makes this the category of all other values.
    if ( !valElem.isNull() )
    {
      QVariantList values;
      for ( QDomElement v = valElem; !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "val" ) ) )
        values << v.attribute( QStringLiteral( "value" ) );
      value = values;
    }
    else if ( catElem.hasAttribute( QStringLiteral( "value" ) ) )
    {
      // numbers come back as numbers, other texts as texts
      const QString text = catElem.attribute( QStringLiteral( "value" ) );
      const QString type = catElem.attribute( QStringLiteral( "type" ) );
      if ( type == QLatin1String( "double" ) )
        value = text.toDouble();
      else if ( type == QLatin1String( "int" ) || type == QLatin1String( "longlong" ) )
        value = text.toLongLong();
      else if ( type == QLatin1String( "null" ) )
        value = QVariant();
      else
        value = text;
    }
    // Taking the symbol out of the map hands it to the category, so that the clearing below deals
    // just with symbols no category asked for.
    VlmSymbol *symbol = symbolMap.take( symbolName );
    cats.append( VlmRendererCategory( value, symbol, label, render ) );
  }
  VlmSymbolLayerUtils::clearSymbolMap( symbolMap );

  VlmCategorizedSymbolRenderer *r = new VlmCategorizedSymbolRenderer( element.attribute( QStringLiteral( "attr" ) ), cats );

  QDomElement sourceSymbolElem = element.firstChildElement( QStringLiteral( "source-symbol" ) );
  if ( !sourceSymbolElem.isNull() )
  {
    VlmSymbolMap sourceSymbolMap = VlmSymbolLayerUtils::loadSymbols( sourceSymbolElem, context );
    // save() stores the source symbol under the name "0"; whatever else was loaded is cleared.
    if ( sourceSymbolMap.contains( QStringLiteral( "0" ) ) )
      r->setSourceSymbol( sourceSymbolMap.take( QStringLiteral( "0" ) ) );
    VlmSymbolLayerUtils::clearSymbolMap( sourceSymbolMap );
  }
  QDomElement sourceColorRampElem = element.firstChildElement( QStringLiteral( "colorramp" ) );
  if ( !sourceColorRampElem.isNull() && sourceColorRampElem.attribute( QStringLiteral( "name" ) ) == QLatin1String( "[source]" ) )
    r->setSourceColorRamp( vlmLoadColorRamp( sourceColorRampElem ) );

  const QDomElement rotationElem = element.firstChildElement( QStringLiteral( "rotation" ) );
  // Applies to XML that names a rotation field for the whole renderer; it is moved into each
  // category's symbol. save() writes this element without a field, so the conversion does not run
  // again on its output.
  if ( !rotationElem.isNull() && !rotationElem.attribute( QStringLiteral( "field" ) ).isEmpty() )
  {
    for ( const VlmRendererCategory &cat : qAsConst( r->mCategories ) )
      convertSymbolRotation( cat.symbol(), rotationElem.attribute( QStringLiteral( "field" ) ) );
  }
  r->setDataDefinedSizeLegend( vlmLoadDataDefinedSizeLegend( element, context ) );
  return r;
}

// Writes categories and symbols as two separate elements tied together by name. The order of the
// category elements is the order of the list, which create() restores.
QDomElement VlmCategorizedSymbolRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "categorizedSymbol" ) );
  rendererElem.setAttribute( QStringLiteral( "attr" ), mAttrName );
  saveRendererData( doc, rendererElem, context );

  int i = 0;
  VlmSymbolMap symbols;
  QDomElement catsElem = doc.createElement( QStringLiteral( "categories" ) );
  for ( const VlmRendererCategory &cat : qAsConst( mCategories ) )
  {
    // The counter advances for categories without a symbol too, so the name always equals the list
    // position. If the second of three has none, symbols "0" and "2" are written.
    const QString symbolName = QString::number( i++ );
    if ( cat.symbol() )
      symbols.insert( symbolName, cat.symbol() );
    QDomElement catElem = doc.createElement( QStringLiteral( "category" ) );
    const QVariant v = cat.value();
    // Items of a list are written without their type, unlike a single value.
    if ( v.type() == QVariant::List )
    {
      for ( const QVariant &item : v.toList() )
      {
        QDomElement valElem = doc.createElement( QStringLiteral( "val" ) );
        valElem.setAttribute( QStringLiteral( "value" ), item.toString() );
        catElem.appendChild( valElem );
      }
    }
    else
    {
      catElem.setAttribute( QStringLiteral( "value" ), v.toString() );
      QString type = QStringLiteral( "string" );
      // Null is tested first because a null variant can still carry a type such as double. The
      // integer kinds share "int", which create() reads as a 64-bit number; kinds not listed here
      // are kept as text.
      if ( v.isNull() )
        type = QStringLiteral( "null" );
      else if ( v.type() == QVariant::Double )
        type = QStringLiteral( "double" );
      else if ( v.type() == QVariant::Int || v.type() == QVariant::LongLong || v.type() == QVariant::UInt || v.type() == QVariant::ULongLong )
        type = QStringLiteral( "int" );
      catElem.setAttribute( QStringLiteral( "type" ), type );
    }
    catElem.setAttribute( QStringLiteral( "symbol" ), symbolName );
    catElem.setAttribute( QStringLiteral( "label" ), cat.label() );
    catElem.setAttribute( QStringLiteral( "render" ), cat.renderState() ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
    catsElem.appendChild( catElem );
  }
  rendererElem.appendChild( catsElem );
  rendererElem.appendChild( VlmSymbolLayerUtils::saveSymbols( symbols, QStringLiteral( "symbols" ), doc, context ) );

  if ( mSourceSymbol )
  {
    VlmSymbolMap sourceSymbols;
    // The map borrows the symbol for saving, and the renderer remains its owner.
    sourceSymbols.insert( QStringLiteral( "0" ), mSourceSymbol.get() );
    rendererElem.appendChild( VlmSymbolLayerUtils::saveSymbols( sourceSymbols, QStringLiteral( "source-symbol" ), doc, context ) );
  }
  if ( mSourceColorRamp )
    rendererElem.appendChild( vlmSaveColorRamp( QStringLiteral( "[source]" ), mSourceColorRamp.get(), doc ) );
  // These two elements are written without attributes, as placeholders in the format.
  rendererElem.appendChild( doc.createElement( QStringLiteral( "rotation" ) ) );
  rendererElem.appendChild( doc.createElement( QStringLiteral( "sizescale" ) ) );
  vlmSaveDataDefinedSizeLegend( mDataDefinedSizeLegend.get(), rendererElem, context );
  return rendererElem;
}

// One item per category in list order, hidden ones included, with the position as key. The other
// legend methods turn that key back into an index, so it is valid until the list is reordered or
// shortened.
VlmLegendSymbolList VlmCategorizedSymbolRenderer::legendSymbolItems() const
{
  VlmLegendSymbolList lst;
  int i = 0;
  for ( const VlmRendererCategory &cat : mCategories )
    lst << VlmLegendSymbolItem( cat.symbol(), cat.label(), QString::number( i++ ), true );
  // the classes sized by one data-defined size share one size legend after them
  QList<const VlmSymbol *> classSymbols;
  for ( const auto &cat : mCategories )
    classSymbols << cat.symbol();
  // The size legend is modelled on the source symbol or, without one, on the first category's
  // symbol, and may be given null when there is neither.
  lst << vlmDataDefinedSizeLegendItems( mDataDefinedSizeLegend.get(), mSourceSymbol ? mSourceSymbol.get() : ( classSymbols.isEmpty() ? nullptr : classSymbols.first() ), classSymbols );
  return lst;
}

bool VlmCategorizedSymbolRenderer::legendSymbolItemChecked( const QString &key )
{
  bool ok = false;
  const int index = key.toInt( &ok );
  if ( ok && index >= 0 && index < mCategories.size() )
    return mCategories.at( index ).renderState();
  // A key that is no category index, such as one from another legend item, counts as checked.
  return true;
}

// The symbol is handed over whatever the key: a key that is no number deletes it here, and an
// index out of range deletes it in updateCategorySymbol().
void VlmCategorizedSymbolRenderer::setLegendSymbolItem( const QString &key, VlmSymbol *symbol )
{
  bool ok = false;
  const int index = key.toInt( &ok );
  if ( ok )
    updateCategorySymbol( index, symbol );
  else
    delete symbol;
}

void VlmCategorizedSymbolRenderer::checkLegendSymbolItem( const QString &key, bool state )
{
  bool ok = false;
  const int index = key.toInt( &ok );
  if ( ok )
    updateCategoryRenderState( index, state );
}

void VlmCategorizedSymbolRenderer::setSourceSymbol( VlmSymbol *sym )
{
  if ( sym != mSourceSymbol.get() )
    mSourceSymbol.reset( sym );
}

void VlmCategorizedSymbolRenderer::setSourceColorRamp( VlmColorRamp *ramp )
{
  if ( ramp != mSourceColorRamp.get() )
    mSourceColorRamp.reset( ramp );
}

// Takes ownership of the ramp and recolours the existing symbols in place. Null removes the source
// ramp and leaves the symbols' colours as they are.
void VlmCategorizedSymbolRenderer::updateColorRamp( VlmColorRamp *ramp )
{
  setSourceColorRamp( ramp );
  if ( !mSourceColorRamp )
    return;
  const int n = mCategories.count();
  // Positions run from 0 to 1 with both ends included: 5 categories get 0, 0.25, 0.5, 0.75 and 1.
  // A single category gets 0, which avoids dividing by zero.
  for ( int i = 0; i < n; ++i )
  {
    // spread the categories over the whole ramp
    const double x = n > 1 ? static_cast<double>( i ) / ( n - 1 ) : 0.0;
    if ( VlmSymbol *s = mCategories.at( i ).symbol() )
      s->setColor( mSourceColorRamp->color( x ) );
  }
}

// Gives each category its own clone of the symbol but keeps the category's colour, so the classes
// stay distinguishable. The symbol passed in remains the caller's.
void VlmCategorizedSymbolRenderer::updateSymbols( VlmSymbol *sym )
{
  if ( !sym )
    return;
  for ( int i = 0; i < mCategories.count(); ++i )
  {
    VlmSymbol *symbol = sym->clone();
    // The old colour must be read before setSymbol() replaces the symbol it comes from.
    if ( VlmSymbol *old = mCategories.at( i ).symbol() )
      symbol->setColor( old->color() );
    mCategories[i].setSymbol( symbol );
  }
  setSourceSymbol( sym->clone() );
}

// Makes one visible category per value, in sorted order with nulls last. Duplicates are not
// merged. Symbol and ramp are just read and stay with the caller; either may be null, leaving
// categories without a symbol or with the symbol's own colour.
VlmCategoryList VlmCategorizedSymbolRenderer::createCategories( const QList<QVariant> &values, const VlmSymbol *symbol, VlmColorRamp *ramp )
{
  QList<QVariant> sorted = values;
  std::sort( sorted.begin(), sorted.end(), valueLessThan );
  VlmCategoryList cats;
  const int n = sorted.count();
  for ( int i = 0; i < n; ++i )
  {
    const QVariant &v = sorted.at( i );
    VlmSymbol *s = symbol ? symbol->clone() : nullptr;
    if ( s && ramp )
      s->setColor( ramp->color( n > 1 ? static_cast<double>( i ) / ( n - 1 ) : 0.0 ) );
    // A null value gets an empty label.
    cats.append( VlmRendererCategory( v, s, v.isNull() ? QString() : v.toString(), true ) );
  }
  return cats;
}

// Returns a new renderer owned by the caller. A categorized one is cloned, a renderer that wraps
// another is followed inwards by recursion, and any other kind gives an empty renderer with just a
// source symbol.
VlmCategorizedSymbolRenderer *VlmCategorizedSymbolRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  VlmCategorizedSymbolRenderer *r = nullptr;
  if ( renderer->type() == QLatin1String( "categorizedSymbol" ) )
    r = static_cast<const VlmCategorizedSymbolRenderer *>( renderer )->clone();
  else if ( const VlmFeatureRenderer *embedded = renderer->embeddedRenderer() )
    r = convertFromRenderer( embedded );
  else
  {
    // the renderer's first symbol becomes the source symbol of a renderer without categories
    r = new VlmCategorizedSymbolRenderer( QString(), VlmCategoryList() );
    VlmRenderContext context;
    const VlmSymbolList symbols = renderer->symbols( context );
    if ( !symbols.isEmpty() && symbols.at( 0 ) )
      r->setSourceSymbol( symbols.at( 0 )->clone() );
  }
  if ( r )
  {
    // Set after the recursion has returned, so the order settings of the outermost renderer
    // replace those of an embedded one.
    r->setOrderBy( renderer->orderBy() );
    r->setOrderByEnabled( renderer->orderByEnabled() );
  }
  return r;
}

// Gives categories the style symbol whose name equals their value and returns how many were
// matched. Both output lists are cleared first, except when the style is null, where they stay
// untouched.
int VlmCategorizedSymbolRenderer::matchToSymbols( VlmStyle *style, VlmSymbol::SymbolType type, QVariantList &unmatchedCategories,
    QStringList &unmatchedSymbols, bool caseSensitive, bool useTolerantMatch )
{
  if ( !style )
    return 0;
  // Applied to names and values alike. A tolerant match drops all but letters and digits: "Main
  // Road_1" becomes "MainRoad1", and "mainroad1" when case is ignored.
  auto normalized = [caseSensitive, useTolerantMatch]( QString name )
  {
    if ( useTolerantMatch )
    {
      QString kept;
      for ( const QChar c : name )
      {
        if ( c.isLetterOrNumber() )
          kept += c;
      }
      name = kept;
    }
    return caseSensitive ? name : name.toLower();
  };

  // The style's symbols of the type, by normalised name.
  QHash<QString, QString> symbolsByKey;
  QStringList candidates;
  for ( const QString &name : style->symbolNames() )
  {
    const VlmSymbol *symbol = style->symbolRef( name );
    if ( !symbol || symbol->type() != type )
      continue;
    // Two names with the same normalised form share one entry and the later one wins; the other is
    // then reported as unmatched.
    symbolsByKey.insert( normalized( name ), name );
    candidates << name;
  }

  QSet<QString> used;
  int matched = 0;
  unmatchedCategories.clear();
  for ( int i = 0; i < mCategories.size(); ++i )
  {
    const QVariant value = mCategories.at( i ).value();
    const QString symbolName = symbolsByKey.value( normalized( value.toString() ) );
    // A list of values has no single name to compare and always counts as unmatched.
    if ( value.type() == QVariant::List || symbolName.isEmpty() )
    {
      unmatchedCategories << value;
      continue;
    }
    if ( VlmSymbol *symbol = style->symbol( symbolName ) )
    {
      updateCategorySymbol( i, symbol );
      // Names are collected in a set because several categories may match one symbol; the count
      // goes by categories.
      used.insert( symbolName );
      ++matched;
    }
  }
  unmatchedSymbols.clear();
  // Goes through the candidates in the style's order, so the list of unmatched names keeps that
  // order.
  for ( const QString &name : candidates )
  {
    if ( !used.contains( name ) )
      unmatchedSymbols << name;
  }
  return matched;
}
