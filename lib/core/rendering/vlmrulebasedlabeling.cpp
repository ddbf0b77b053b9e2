/*
 * Labels a layer's features by a tree of rules and converts that tree to and from XML and to SLD.
 * For a draw, the labeling hands out a provider that works on its own clone of the tree; for every
 * feature it walks down from the root, passes the feature to the base class with the settings of
 * the rules that match, and falls back to else rules where no sibling matched. A rule owns its
 * settings and children, so deleting or cloning the root covers the whole tree. Rule keys survive
 * cloning and saving, and they are the provider ids by which settings are found and replaced.
 */
#include "vlmrulebasedlabeling.h"
#include "vlmrenderersld_p.h"
#include "vlmexpression.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmlabelfeature.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerfeaturesource.h"
#include "vlmvectorlayerlabelprovider.h"

#include <QUuid>

namespace
{
  // A scale within about 8.9e-16 of zero counts as zero, which a rule reads as "no limit" and
  // isScaleOK() as "scale unknown".
  bool vlmZeroScale( double v )
  {
    return v > -8.881784197001252e-16 && v <= 8.881784197001252e-16;
  }

  //! The label provider of a rule tree: every matching rule with settings labels the feature.
  class RuleBasedLabelProvider : public VlmVectorLayerLabelProvider
  {
    public:
      // The base class gets default settings because the rules bring their own. The clone keeps
      // later edits of the labeling's tree away from a running draw.
      RuleBasedLabelProvider( VlmVectorLayer *layer, const VlmRuleBasedLabeling::Rule &root )
        : VlmVectorLayerLabelProvider( layer, QString(), VlmPalLayerSettings() )
        , mRoot( root.clone() )
      {
      }

      void registerFeatures( VlmRenderContext &context, QList<VlmLabelFeature *> &features, QStringList &errors ) override
      {
        if ( !mSource )
          return;
        context.setCoordinateTransform( mTransform );
        context.setExtent( mLayerExtent );
        for ( VlmRuleBasedLabeling::Rule *r : mRoot->descendants() )
        {
          if ( r->settings() )
          {
            // These settings belong to the provider's clone, so the transform and fields written
            // here do not reach the labeling's own rules.
            r->settings()->ct = mTransform;
            r->settings()->mCurFields = mFields;
          }
        }
        VlmFeatureIterator it = mSource->getFeatures( featureRequest() );
        VlmFeature f;
        while ( it.nextFeature( f ) )
        {
          // Tested before each feature is evaluated, so a stopped draw keeps the labels registered
          // so far.
          if ( context.renderingStopped() )
            break;
          // isFilterOK() reads the feature from the expression context and not from an argument,
          // so it must be set before the tree is walked.
          context.expressionContext().setFeature( f );
          registerRule( mRoot.get(), f, context, features, errors );
        }
        // The loop ends the same way when features run out and when the source fails, so only this
        // check tells the two apart.
        if ( it.hasError() )
          errors << it.errorMessage();
      }

    private:
      //! True when the rule (or one below it) matched.
      bool registerRule( VlmRuleBasedLabeling::Rule *rule, const VlmFeature &f, VlmRenderContext &context, QList<VlmLabelFeature *> &features, QStringList &errors )
      {
        // A rule that fails here cuts off its whole subtree, and the false result leaves the way
        // open for its else siblings.
        if ( !rule->active() || !rule->isScaleOK( context.rendererScale() ) || !rule->isFilterOK( context ) )
          return false;
        // A match here does not stop the children: a feature that passes a parent and a child,
        // both with settings, is registered once for each, under different keys.
        if ( rule->settings() )
          registerWith( *rule->settings(), f, context, features, errors, rule->ruleKey() );
        bool anyMatched = false;
        for ( VlmRuleBasedLabeling::Rule *child : rule->children() )
        {
          // The call does not depend on anyMatched, so every ordinary child gets its turn even
          // after one has matched.
          if ( !child->isElse() && registerRule( child, f, context, features, errors ) )
            anyMatched = true;
        }
        if ( !anyMatched )
        {
          // Else children still go through registerRule(), so their active flag and scale range
          // count as for other rules.
          for ( VlmRuleBasedLabeling::Rule *child : rule->children() )
          {
            if ( child->isElse() )
              registerRule( child, f, context, features, errors );
          }
        }
        // True even when no label came of it: a rule without settings whose children all failed
        // still keeps its else siblings from labeling the feature.
        return true;
      }

      std::unique_ptr<VlmRuleBasedLabeling::Rule> mRoot;
  };
}

// The new rule has no parent until appendChild() or insertChild() sets one. Its fresh key is
// replaced when clone() or create() has an older key to keep.
VlmRuleBasedLabeling::Rule::Rule( VlmPalLayerSettings *settings, double maximumScale, double minimumScale, const QString &filterExp, const QString &description, bool elseRule )
  : mSettings( settings )
  , mMaximumScale( maximumScale )
  , mMinimumScale( minimumScale )
  , mFilterExp( filterExp )
  , mDescription( description )
  , mElseRule( elseRule )
  , mRuleKey( QUuid::createUuid().toString() )
{
  initFilter();
}

// The rule does not take itself out of its parent's list, so a child in a tree must be deleted
// through removeChildAt().
VlmRuleBasedLabeling::Rule::~Rule()
{
  delete mSettings;
  qDeleteAll( mChildren );
}

void VlmRuleBasedLabeling::Rule::setSettings( VlmPalLayerSettings *settings )
{
  // Without this test, passing the settings already held would delete them and keep the dangling
  // pointer.
  if ( settings == mSettings )
    return;
  delete mSettings;
  mSettings = settings;
}

// Lists parents before their children, depth first. The rule itself is left out, so callers that
// need it add it themselves.
QList<VlmRuleBasedLabeling::Rule *> VlmRuleBasedLabeling::Rule::descendants() const
{
  QList<Rule *> l;
  for ( Rule *c : mChildren )
  {
    l << c;
    l << c->descendants();
  }
  return l;
}

// The rule must not already be in a tree: it is not taken out of its old parent's list, and both
// parents would then delete it.
void VlmRuleBasedLabeling::Rule::appendChild( Rule *rule )
{
  if ( !rule )
    return;
  mChildren.append( rule );
  rule->mParent = this;
}

bool VlmRuleBasedLabeling::Rule::insertChild( int i, Rule *rule )
{
  // An index equal to the child count is valid and appends. On false the caller still owns the
  // rule.
  if ( !rule || i < 0 || i > mChildren.count() )
    return false;
  mChildren.insert( i, rule );
  rule->mParent = this;
  return true;
}

bool VlmRuleBasedLabeling::Rule::removeChildAt( int i )
{
  if ( i < 0 || i >= mChildren.count() )
    return false;
  delete mChildren.takeAt( i );
  return true;
}

// Tests the rule itself, then its children depth first, so with duplicate keys the first one in
// tree order wins.
const VlmRuleBasedLabeling::Rule *VlmRuleBasedLabeling::Rule::findRuleByKey( const QString &key ) const
{
  if ( key == mRuleKey )
    return this;
  for ( const Rule *c : mChildren )
  {
    if ( const Rule *r = c->findRuleByKey( key ) )
      return r;
  }
  return nullptr;
}

VlmRuleBasedLabeling::Rule *VlmRuleBasedLabeling::Rule::findRuleByKey( const QString &key )
{
  // The cast to const picks the const overload; without it this method would call itself without
  // end.
  return const_cast<Rule *>( static_cast<const Rule *>( this )->findRuleByKey( key ) );
}

// The constructor parses the filter again, so the copy shares no expression with the original. The
// copy has no parent.
VlmRuleBasedLabeling::Rule *VlmRuleBasedLabeling::Rule::clone() const
{
  Rule *r = new Rule( mSettings ? new VlmPalLayerSettings( *mSettings ) : nullptr, mMaximumScale, mMinimumScale, mFilterExp, mDescription, mElseRule );
  r->mRuleKey = mRuleKey;
  r->mIsActive = mIsActive;
  for ( const Rule *c : mChildren )
    r->appendChild( c->clone() );
  return r;
}

VlmRuleBasedLabeling::Rule *VlmRuleBasedLabeling::Rule::create( const QDomElement &ruleElem, const VlmReadWriteContext &context )
{
  // Settings stay null without a "settings" element, which makes a rule that only groups and
  // limits its children.
  VlmPalLayerSettings *settings = nullptr;
  const QDomElement settingsElem = ruleElem.firstChildElement( QStringLiteral( "settings" ) );
  if ( !settingsElem.isNull() )
  {
    settings = new VlmPalLayerSettings();
    settings->readXml( settingsElem, context );
  }
  // The smallest denominator becomes the maximum scale: "scalemindenom" 1000 and "scalemaxdenom"
  // 5000 give a rule that applies from 1:1000 to 1:5000.
  Rule *rule = new Rule( settings, ruleElem.attribute( QStringLiteral( "scalemindenom" ), QStringLiteral( "0" ) ).toDouble(),
                         ruleElem.attribute( QStringLiteral( "scalemaxdenom" ), QStringLiteral( "0" ) ).toDouble(),
                         ruleElem.attribute( QStringLiteral( "filter" ) ), ruleElem.attribute( QStringLiteral( "description" ) ),
                         ruleElem.attribute( QStringLiteral( "filter" ) ) == QLatin1String( "ELSE" ) );
  // "ELSE" is a marker in the file and not an expression, so it is cleared from the filter text
  // once the flag holds it.
  if ( rule->mElseRule )
  {
    rule->mFilterExp.clear();
    rule->initFilter();
  }
  const QString key = ruleElem.attribute( QStringLiteral( "key" ) );
  if ( !key.isEmpty() )
    rule->mRuleKey = key;
  // A missing attribute means active. Text that is not a number converts to 0 and makes the rule
  // inactive.
  rule->mIsActive = ruleElem.attribute( QStringLiteral( "active" ), QStringLiteral( "1" ) ).toInt() != 0;
  for ( QDomElement child = ruleElem.firstChildElement( QStringLiteral( "rule" ) ); !child.isNull(); child = child.nextSiblingElement( QStringLiteral( "rule" ) ) )
    rule->appendChild( create( child, context ) );
  return rule;
}

QDomElement VlmRuleBasedLabeling::Rule::save( QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "rule" ) );
  if ( mSettings )
    e.appendChild( mSettings->writeXml( doc, context ) );
  // For an else rule the marker is written in place of any filter text it still holds, since
  // create() recognises else rules by it.
  if ( !mFilterExp.isEmpty() || mElseRule )
    e.setAttribute( QStringLiteral( "filter" ), mElseRule ? QStringLiteral( "ELSE" ) : mFilterExp );
  // "min" and "max" denominators as the scale range of the older files: the maximum scale
  // (most zoomed in) is the smallest denominator
  if ( !vlmZeroScale( mMaximumScale ) )
    e.setAttribute( QStringLiteral( "scalemindenom" ), QString::number( mMaximumScale, 'g', 17 ) );
  // Seventeen significant digits are enough to read the same double back.
  if ( !vlmZeroScale( mMinimumScale ) )
    e.setAttribute( QStringLiteral( "scalemaxdenom" ), QString::number( mMinimumScale, 'g', 17 ) );
  if ( !mDescription.isEmpty() )
    e.setAttribute( QStringLiteral( "description" ), mDescription );
  if ( !mIsActive )
    e.setAttribute( QStringLiteral( "active" ), 0 );
  e.setAttribute( QStringLiteral( "key" ), mRuleKey );
  for ( const Rule *c : mChildren )
    e.appendChild( c->save( doc, context ) );
  return e;
}

// Inactive rules are asked too, so the answer covers the whole tree and not just what would draw
// now.
bool VlmRuleBasedLabeling::Rule::requiresAdvancedEffects() const
{
  if ( mSettings && mSettings->format().containsAdvancedEffects() )
    return true;
  for ( const Rule *c : mChildren )
  {
    if ( c->requiresAdvancedEffects() )
      return true;
  }
  return false;
}

// A null mFilter stands for "no condition", which isFilterOK() lets pass; blank text and else
// rules both end up that way.
void VlmRuleBasedLabeling::Rule::initFilter()
{
  if ( mElseRule || mFilterExp.trimmed().isEmpty() )
  {
    mFilter.reset();
    return;
  }
  mFilter = std::make_unique<VlmExpression>( mFilterExp );
}

// The scale is a denominator, so larger means further zoomed out. Both limits are inclusive: with
// a maximum scale of 1000 and a minimum scale of 5000, 1000 and 5000 pass while 999 and 5001 fail.
bool VlmRuleBasedLabeling::Rule::isScaleOK( double scale ) const
{
  if ( vlmZeroScale( scale ) )
    return true;
  if ( !vlmZeroScale( mMinimumScale ) && scale > mMinimumScale )
    return false;
  if ( !vlmZeroScale( mMaximumScale ) && scale < mMaximumScale )
    return false;
  return true;
}

bool VlmRuleBasedLabeling::Rule::isFilterOK( VlmRenderContext &context ) const
{
  if ( !mFilter )
    return true;
  // An expression that does not parse, fails or gives null matches nothing, so a broken filter
  // hides labels instead of labeling everything.
  if ( mFilter->hasParserError() )
    return false;
  const QVariant v = mFilter->evaluate( &context.expressionContext() );
  if ( mFilter->hasEvalError() || v.isNull() )
    return false;
  // Texts are judged here because QVariant::toBool() would turn the text "false" into false; here
  // just empty text and "0" fail.
  if ( v.type() == QVariant::String )
    return !v.toString().isEmpty() && v.toString() != QLatin1String( "0" );
  return v.toBool();
}

// A null root is allowed, and the other methods test for it.
VlmRuleBasedLabeling::VlmRuleBasedLabeling( Rule *root )
  : mRootRule( root )
{
}

VlmRuleBasedLabeling::~VlmRuleBasedLabeling()
{
  delete mRootRule;
}

QString VlmRuleBasedLabeling::type() const
{
  return QStringLiteral( "rule-based" );
}

VlmRuleBasedLabeling *VlmRuleBasedLabeling::clone() const
{
  return new VlmRuleBasedLabeling( mRootRule ? mRootRule->clone() : nullptr );
}

VlmVectorLayerLabelProvider *VlmRuleBasedLabeling::provider( VlmVectorLayer *layer ) const
{
  if ( !layer || !mRootRule )
    return nullptr;
  return new RuleBasedLabelProvider( layer, *mRootRule );
}

QDomElement VlmRuleBasedLabeling::save( QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  QDomElement elem = doc.createElement( QStringLiteral( "labeling" ) );
  elem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "rule-based" ) );
  if ( mRootRule )
  {
    // The root is saved like any other rule and then renamed, because create() looks for a "rules"
    // element.
    QDomElement rules = mRootRule->save( doc, context );
    rules.setTagName( QStringLiteral( "rules" ) );
    elem.appendChild( rules );
  }
  return elem;
}

QStringList VlmRuleBasedLabeling::subProviders() const
{
  QStringList keys;
  if ( !mRootRule )
    return keys;
  // descendants() omits the root, which may carry settings of its own and must then be listed.
  const QList<Rule *> all = QList<Rule *>() << mRootRule << mRootRule->descendants();
  for ( const Rule *r : all )
  {
    if ( r->settings() )
      keys << r->ruleKey();
  }
  return keys;
}

// Returns a copy, so changes must go back through setSettings(). An unknown key or a rule without
// settings gives default settings.
VlmPalLayerSettings VlmRuleBasedLabeling::settings( const QString &providerId ) const
{
  const Rule *rule = mRootRule ? mRootRule->findRuleByKey( providerId ) : nullptr;
  if ( rule && rule->settings() )
    return *rule->settings();
  return VlmPalLayerSettings();
}

void VlmRuleBasedLabeling::setSettings( VlmPalLayerSettings *settings, const QString &providerId )
{
  Rule *rule = mRootRule ? mRootRule->findRuleByKey( providerId ) : nullptr;
  if ( rule )
    rule->setSettings( settings );
  else
    delete settings; // no rule takes them: the labeling owns them and lets them go
}

bool VlmRuleBasedLabeling::requiresAdvancedEffects() const
{
  return mRootRule && mRootRule->requiresAdvancedEffects();
}

// Writes the tree as a flat list of se:Rule elements, so each one has to carry the conditions of
// the rules above it.
void VlmRuleBasedLabeling::toSld( QDomNode &parent, const QMap<QString, QString> &props ) const
{
  if ( !mRootRule || parent.isNull() || parent.ownerDocument().isNull() )
    return;
  QDomDocument doc = parent.ownerDocument();
  for ( Rule *rule : mRootRule->descendants() )
  {
    VlmPalLayerSettings *settings = rule->settings();
    if ( !settings || !settings->drawLabels || !rule->active() )
      continue;
    QDomElement ruleElement = doc.createElement( QStringLiteral( "se:Rule" ) );
    parent.appendChild( ruleElement );
    if ( !rule->description().isEmpty() )
    {
      QDomElement name = doc.createElement( QStringLiteral( "se:Name" ) );
      name.appendChild( doc.createTextNode( rule->description() ) );
      ruleElement.appendChild( name );
    }
    // a rule labels what it and every rule above it let through, within all their scales
    QStringList filters;
    // Each pair is (most zoomed in, most zoomed out), the order vlmWriteSldLabelRuleLimits()
    // expects; the settings' own range counts when its switch is on.
    QList<std::pair<double, double>> scales;
    if ( settings->scaleVisibility )
      scales << std::make_pair( settings->maximumScale, settings->minimumScale );
    // Climbs from the rule to the root, and prepending puts the outermost filter first. The root
    // is never written as a rule itself, but its filter and scales count here.
    for ( const Rule *r = rule; r; r = r->parent() )
    {
      if ( !r->filterExpression().trimmed().isEmpty() && !r->isElse() )
        filters.prepend( r->filterExpression() );
      scales << std::make_pair( r->maximumScale(), r->minimumScale() );
    }
    QString filter;
    // Parentheses keep an OR inside one filter from spilling over: "a = 1 OR a = 2" above "b = 3"
    // becomes "(a = 1 OR a = 2) AND (b = 3)".
    if ( filters.size() == 1 )
      filter = filters.first();
    else if ( filters.size() > 1 )
      filter = QStringLiteral( "(" ) + filters.join( QLatin1String( ") AND (" ) ) + QStringLiteral( ")" );
    vlmWriteSldLabelRuleLimits( doc, ruleElement, filter, rule->isElse() && filters.isEmpty(), scales, props );
    writeTextSymbolizer( ruleElement, *settings, props );
  }
}

// Returns null when there is no "rules" element; otherwise the caller owns the new labeling.
VlmRuleBasedLabeling *VlmRuleBasedLabeling::create( const QDomElement &element, const VlmReadWriteContext &context )
{
  const QDomElement rulesElem = element.firstChildElement( QStringLiteral( "rules" ) );
  if ( rulesElem.isNull() )
    return nullptr;
  Rule *root = Rule::create( rulesElem, context );
  return root ? new VlmRuleBasedLabeling( root ) : nullptr;
}
