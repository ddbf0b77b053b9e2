/*
 * Steps a layout through the features of its coverage layer, one page for each feature.
 * updateFeatures() queries, filters and sorts the layer into two parallel lists, feature ids and
 * page names, whose index is the feature number. beginRender() runs that query and places the
 * atlas before the first feature; next() and the other moves then go through prepareForFeature(),
 * which reads the feature, passes it to the report context, computes the file name and refreshes
 * the layout. endRender() takes the feature and the hidden coverage layer out of the layout again.
 * Changes to the layer, filter, sort or page name reach the lists only with the next
 * updateFeatures().
 */
#include "vlmlayoutatlas.h"
#include "vlmfeaturereadcheck.h"
#include "vlmexpression.h"
#include "vlmexpressioncontextutils.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmlayout.h"
#include "vlmlayoutrendercontext.h"
#include "vlmlayoutreportcontext.h"
#include "vlmlayoutundostack.h"
#include "vlmprintlayout.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmvectorlayer.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <algorithm>

// Each operation that emits holds the layout in use: a slot may remove the layout from its
// manager (or clear the project), and the layout, with this atlas, then goes only once the
// operation returned.

VlmLayoutAtlas::VlmLayoutAtlas( VlmLayout *layout )
  : QObject( layout )
  , mLayout( layout )
  , mFilenameExpressionString( QStringLiteral( "'output_'||@atlas_featurenumber" ) )
{
}

// Setting the present value again emits nothing.
void VlmLayoutAtlas::setEnabled( bool enabled )
{
  const VlmLayoutInUse inUse( mLayout.data() );
  if ( enabled == mEnabled )
    return;
  mEnabled = enabled;
  emit toggled( enabled );
  emit changed();
}

// The render context is not touched here; beginRender() hands the flag to it.
void VlmLayoutAtlas::setHideCoverage( bool hide )
{
  const VlmLayoutInUse inUse( mLayout.data() );
  mHideCoverage = hide;
  if ( mLayout )
    mLayout->refresh();
  emit changed();
}

// Checks the syntax only: errors of evaluation come up later, when features are filtered or file
// names computed. A blank expression passes, since it means no filter or no file name. The error
// string is cleared first, so an old message does not outlive a success.
static bool checkExpression( const QString &expression, QString &errorString )
{
  errorString.clear();
  if ( expression.trimmed().isEmpty() )
    return true;
  const VlmExpression parsed( expression );
  if ( parsed.hasParserError() )
  {
    errorString = parsed.parserErrorString();
    return false;
  }
  return true;
}

bool VlmLayoutAtlas::setFilenameExpression( const QString &expression, QString &errorString )
{
  const VlmLayoutInUse inUse( mLayout.data() );
  // On a syntax error the previous expression stays in force and changed() is not emitted.
  if ( !checkExpression( expression, errorString ) )
    return false;
  mFilenameExpressionString = expression;
  emit changed();
  return true;
}

// Stores the filter without querying the layer. It has an effect only while mFilterFeatures is
// set, and from the next updateFeatures() on.
bool VlmLayoutAtlas::setFilterExpression( const QString &expression, QString &errorString )
{
  const VlmLayoutInUse inUse( mLayout.data() );
  if ( !checkExpression( expression, errorString ) )
    return false;
  mFilterExpression = expression;
  emit changed();
  return true;
}

void VlmLayoutAtlas::setCoverageLayer( VlmVectorLayer *layer )
{
  const VlmLayoutInUse inUse( mLayout.data() );
  // Cleared before the comparison below, so that setting null also forgets a remembered unloaded
  // layer when the coverage layer was null already.
  mUnloadedCoverageLayerId.clear();
  mUnloadedCoverageLayerName.clear();
  if ( layer == mCoverageLayer )
    return;
  mCoverageLayer = layer;
  emit coverageLayerChanged( layer );
  emit changed();
}

QString VlmLayoutAtlas::currentFilename() const
{
  return mCurrentFilename;
}

QString VlmLayoutAtlas::nameForPage( int page ) const
{
  if ( page < 0 || page >= mPageNames.size() )
    return QString();
  return mPageNames.at( page );
}

// The atlas that belongs to a print layout uses the layout's context as it is. Another atlas
// builds its own: the layout's or the global scope, then the layer scope, then the atlas scope,
// and the current feature if the atlas is enabled.
VlmExpressionContext VlmLayoutAtlas::createExpressionContext() const
{
  VlmExpressionContext context;
  if ( mLayout && qobject_cast<VlmPrintLayout *>( mLayout.data() ) && static_cast<VlmPrintLayout *>( mLayout.data() )->atlas() == this )
    return mLayout->createExpressionContext();
  if ( mLayout )
    context = mLayout->createExpressionContext();
  else
    context.appendScope( VlmExpressionContextUtils::globalScope() );
  if ( mCoverageLayer )
    context.appendScope( VlmExpressionContextUtils::layerScope( mCoverageLayer ) );
  context.appendScope( VlmExpressionContextUtils::atlasScope( this ) );
  if ( mEnabled )
    context.setFeature( mFeature );
  return context;
}

// Rebuilds the lists of ids and page names and returns their length; 0 stands for no layer, a
// filter that does not parse, a failed read or no match alike. The current feature itself is not
// read again, only its number is kept within range.
int VlmLayoutAtlas::updateFeatures()
{
  const VlmLayoutInUse inUse( mLayout.data() );
  // Emptied before the first early return, so that a query that fails leaves no pages of an
  // earlier one behind.
  mFeatureIds.clear();
  mPageNames.clear();
  mReadError.clear();
  if ( !mCoverageLayer )
  {
    emit numberFeaturesChanged( 0 );
    return 0;
  }

  VlmExpressionContext context;
  if ( mLayout )
    context = mLayout->createExpressionContext();
  else
    context.appendScope( VlmExpressionContextUtils::globalScope() );
  context.appendScope( VlmExpressionContextUtils::layerScope( mCoverageLayer ) );
  context.setFields( mCoverageLayer->fields() );

  std::unique_ptr<VlmExpression> filter;
  if ( mFilterFeatures && !mFilterExpression.trimmed().isEmpty() )
  {
    filter.reset( new VlmExpression( mFilterExpression ) );
    // A broken filter yields no features rather than all of them, as an unfiltered atlas could be
    // far larger than intended.
    if ( filter->hasParserError() )
    {
      emit messagePushed( tr( "Atlas filter parse error: %1" ).arg( filter->parserErrorString() ) );
      emit numberFeaturesChanged( 0 );
      return 0;
    }
    filter->prepare( &context );
  }

  std::unique_ptr<VlmExpression> sort;
  if ( mSortFeatures && !mSortExpression.trimmed().isEmpty() )
  {
    sort.reset( new VlmExpression( mSortExpression ) );
    // Unlike the filter, a sort expression that does not parse is dropped, and the features stay
    // in the order the layer returns them.
    if ( sort->hasParserError() )
      sort.reset();
    else
      sort->prepare( &context );
  }

  // A page name expression that is simply the name of a field is read straight from the attribute.
  // It is parsed as an expression only when no field matches, and if that fails too, pages are
  // named by number.
  const int pageNameField = mCoverageLayer->fields().lookupField( mPageNameExpression );
  std::unique_ptr<VlmExpression> pageName;
  if ( pageNameField < 0 && !mPageNameExpression.trimmed().isEmpty() )
  {
    pageName.reset( new VlmExpression( mPageNameExpression ) );
    if ( pageName->hasParserError() )
      pageName.reset();
    else
      pageName->prepare( &context );
  }

  struct Entry
  {
    VlmFeatureId id;
    QVariant sortKey;
    QString pageName;
  };
  QList<Entry> entries;

  VlmFeatureIterator it = mCoverageLayer->getFeatures( VlmFeatureRequest() );
  VlmFeature feature;
  // Counts the features kept so far. Those filtered out do not advance it, so page names made from
  // it have no gaps: if the second of three features is dropped, the others become "1" and "2".
  int n = 0;
  while ( it.nextFeature( feature ) )
  {
    context.setFeature( feature );
    if ( filter )
    {
      const QVariant result = filter->evaluate( &context );
      if ( filter->hasEvalError() )
        emit messagePushed( tr( "Atlas filter eval error: %1" ).arg( filter->evalErrorString() ) );
      // A null or invalid result excludes the feature just as false does.
      if ( !result.isValid() || result.isNull() || !result.toBool() )
        continue;
    }
    Entry entry;
    entry.id = feature.id();
    if ( sort )
      entry.sortKey = sort->evaluate( &context );
    if ( pageNameField >= 0 )
      entry.pageName = feature.attribute( pageNameField ).toString();
    else if ( pageName )
      entry.pageName = pageName->evaluate( &context ).toString();
    else
      entry.pageName = QString::number( n + 1 );
    entries << entry;
    ++n;
  }
  // pages of the features that could be read are not the atlas: it has none, and says why
  mReadError = VlmFeatureReadCheck::failure( it, mCoverageLayer->name() );
  if ( !mReadError.isEmpty() )
  {
    VlmFeatureReadCheck::report( mReadError, mCoverageLayer.data() );
    emit messagePushed( mReadError );
    // The code runs on with no entries, so the current number falls to -1 and listeners are told
    // of 0 features.
    entries.clear();
  }

  if ( sort )
  {
    const bool ascending = mSortAscending;
    // Stable, so features with equal keys stay in the order they were read.
    std::stable_sort( entries.begin(), entries.end(), [ascending]( const Entry &a, const Entry &b )
    {
      // nulls sort first in ascending order
      const bool aNull = !a.sortKey.isValid() || a.sortKey.isNull();
      const bool bNull = !b.sortKey.isValid() || b.sortKey.isNull();
      // Two nulls count as equal, which std::stable_sort needs for a consistent order. In
      // descending order the nulls come last.
      if ( aNull || bNull )
        return ascending ? ( aNull && !bNull ) : ( bNull && !aNull );
      bool okA = false, okB = false;
      const double da = a.sortKey.toDouble( &okA );
      const double db = b.sortKey.toDouble( &okB );
      // Keys are compared by value only if both convert to a number and neither is a string: the
      // numbers 9 and 10 sort as 9, 10, while the texts "9" and "10" go to the locale comparison
      // below.
      if ( okA && okB && a.sortKey.type() != QVariant::String && b.sortKey.type() != QVariant::String )
        return ascending ? da < db : da > db;
      const int cmp = QString::localeAwareCompare( a.sortKey.toString(), b.sortKey.toString() );
      return ascending ? cmp < 0 : cmp > 0;
    } );
  }

  for ( const Entry &entry : qAsConst( entries ) )
  {
    mFeatureIds << entry.id;
    mPageNames << entry.pageName;
  }
  // If the atlas stood at number 7 and 5 features remain, it now stands at 4; with none left it
  // stands at -1.
  if ( mCurrentFeatureNo >= mFeatureIds.size() )
    mCurrentFeatureNo = mFeatureIds.size() - 1;
  emit numberFeaturesChanged( mFeatureIds.size() );
  return mFeatureIds.size();
}

// Returns false if there is nothing to render, which includes an atlas without matching features.
// renderBegun() goes out before the query, so its slots can still change the settings the query
// uses.
bool VlmLayoutAtlas::beginRender()
{
  const VlmLayoutInUse inUse( mLayout.data() );
  if ( !mEnabled || !mCoverageLayer || !mLayout )
    return false;
  emit renderBegun();
  if ( !updateFeatures() )
    return false;
  // One before the first feature, so that the first call of next() arrives at number 0.
  mCurrentFeatureNo = -1;
  if ( mHideCoverage )
    mLayout->renderContext()->setFlag( VlmLayoutRenderContext::FlagHideCoverageLayer, true );
  return true;
}

// Undoes what rendering set in the layout. The atlas keeps its own feature number, feature and
// file name; listeners get an empty feature.
bool VlmLayoutAtlas::endRender()
{
  const VlmLayoutInUse inUse( mLayout.data() );
  if ( mLayout )
  {
    mLayout->renderContext()->setFlag( VlmLayoutRenderContext::FlagHideCoverageLayer, false );
    mLayout->reportContext()->setFeature( VlmFeature() );
    mLayout->refresh();
  }
  emit featureChanged( VlmFeature() );
  emit renderEnded();
  return true;
}

// False at the end of the list leaves the current feature as it is, so a loop over next() stops
// after the last page.
bool VlmLayoutAtlas::next()
{
  const int newFeatureNo = mCurrentFeatureNo + 1;
  if ( newFeatureNo >= mFeatureIds.size() )
    return false;
  return prepareForFeature( newFeatureNo );
}

bool VlmLayoutAtlas::previous()
{
  const int newFeatureNo = mCurrentFeatureNo - 1;
  if ( newFeatureNo < 0 || newFeatureNo >= mFeatureIds.size() )
    return false;
  return prepareForFeature( newFeatureNo );
}

// An empty atlas gives -1 here, which prepareForFeature() refuses.
bool VlmLayoutAtlas::last()
{
  return prepareForFeature( mFeatureIds.size() - 1 );
}

bool VlmLayoutAtlas::first()
{
  return prepareForFeature( 0 );
}

bool VlmLayoutAtlas::seekTo( int feature )
{
  return prepareForFeature( feature );
}

// Finds the feature by id among the atlas features, so one that the filter left out gives false.
bool VlmLayoutAtlas::seekTo( const VlmFeature &feature )
{
  const int index = mFeatureIds.indexOf( feature.id() );
  if ( index < 0 )
    return false;
  return prepareForFeature( index );
}

void VlmLayoutAtlas::refreshCurrentFeature()
{
  if ( mCurrentFeatureNo >= 0 && mCurrentFeatureNo < mFeatureIds.size() )
    prepareForFeature( mCurrentFeatureNo );
}

// The common step of all moves. The members change only after the feature was read, so a refused
// number or a failed read leaves the previous feature current.
bool VlmLayoutAtlas::prepareForFeature( int featureNumber )
{
  const VlmLayoutInUse inUse( mLayout.data() );
  // a coverage layer that a slot removed from its project is gone for the atlas, although
  // its deletion waits for the running call
  if ( !mCoverageLayer || mCoverageLayer->isDeletionPending() || featureNumber < 0 || featureNumber >= mFeatureIds.size() )
    return false;

  VlmFeature feature;
  // Only ids are kept between moves, so the attributes are those the layer has now, while the page
  // name dates from updateFeatures().
  VlmFeatureIterator it = mCoverageLayer->getFeatures( VlmFeatureRequest().setFilterFid( mFeatureIds.at( featureNumber ) ) );
  if ( !it.nextFeature( feature ) )
  {
    // No feature came back, either because the read failed or because the id no longer exists.
    // Only a failure that the check reports leads to a message; both return false.
    mReadError = VlmFeatureReadCheck::failure( it, mCoverageLayer->name() );
    if ( !mReadError.isEmpty() )
    {
      VlmFeatureReadCheck::report( mReadError, mCoverageLayer.data() );
      emit messagePushed( mReadError );
    }
    return false;
  }

  // Set before the file name is computed and the signals go out, because expressions and slots
  // read the atlas's current state.
  mCurrentFeatureNo = featureNumber;
  mFeature = feature;
  mPageName = mPageNames.value( featureNumber );

  if ( mLayout )
  {
    // maps and other items follow the report context to the feature
    mLayout->reportContext()->blockSignals( true );
    // Signals are blocked while the layer is set, so that listeners do not see the new layer
    // paired with the previous feature; setFeature() below then announces both at once.
    mLayout->reportContext()->setLayer( mCoverageLayer );
    mLayout->reportContext()->blockSignals( false );
    mLayout->reportContext()->setFeature( mFeature );
  }

  // Comes before featureChanged(), so that its slots already find the new name in
  // currentFilename().
  mCurrentFilename = evaluateFilename();
  emit featureChanged( mFeature );
  // Numbers count from 0 inside and from 1 in the message: number 0 of 12 reads "1 of 12".
  emit messagePushed( tr( "Atlas feature %1 of %2" ).arg( featureNumber + 1 ).arg( mFeatureIds.size() ) );
  if ( mLayout )
    mLayout->refresh();
  return true;
}

// Evaluates the expression for whichever feature the members hold and returns the name without
// storing it. A blank expression and errors of parsing or evaluation give an empty name, which
// pathInFolder() refuses.
QString VlmLayoutAtlas::evaluateFilename()
{
  const VlmLayoutInUse inUse( mLayout.data() );
  if ( mFilenameExpressionString.trimmed().isEmpty() )
    return QString();
  VlmExpression expression( mFilenameExpressionString );
  if ( expression.hasParserError() )
  {
    emit messagePushed( tr( "Atlas filename parse error: %1" ).arg( expression.parserErrorString() ) );
    return QString();
  }
  // Built anew on each call, since it carries the current feature.
  VlmExpressionContext context = createExpressionContext();
  expression.prepare( &context );
  const QVariant value = expression.evaluate( &context );
  if ( expression.hasEvalError() )
  {
    emit messagePushed( tr( "Atlas filename eval error: %1" ).arg( expression.evalErrorString() ) );
    return QString();
  }
  return value.toString();
}

// Uses the name stored by the last successful move, so the atlas must have been moved to the
// feature first.
QString VlmLayoutAtlas::filePath( const QString &baseFilePath, const QString &extension )
{
  return pathInFolder( mCurrentFilename, baseFilePath, extension );
}

// Returns one entry for each feature number, or an empty list if there is no layer, no features or
// a failed read.
QStringList VlmLayoutAtlas::featureFilePaths( const QString &baseFilePath, const QString &extension )
{
  const VlmLayoutInUse inUse( mLayout.data() );
  QStringList paths;
  if ( !mCoverageLayer || mFeatureIds.isEmpty() )
    return paths;
  // the features in one request, then each made current for the filename expression alone
  QHash<VlmFeatureId, VlmFeature> features;
  // The layer need not return the features in the order of the atlas, hence the hash by id.
  const VlmFeatureIds ids( mFeatureIds.constBegin(), mFeatureIds.constEnd() );
  VlmFeatureIterator it = mCoverageLayer->getFeatures( VlmFeatureRequest().setFilterFids( ids ) );
  VlmFeature feature;
  while ( it.nextFeature( feature ) )
    features.insert( feature.id(), feature );
  // the names of the features that could be read are not the atlas' names: there are none
  mReadError = VlmFeatureReadCheck::failure( it, mCoverageLayer->name() );
  if ( !mReadError.isEmpty() )
  {
    VlmFeatureReadCheck::report( mReadError, mCoverageLayer.data() );
    emit messagePushed( mReadError );
    return paths;
  }

  // evaluateFilename() works on the members, so the loop below puts each feature into them in turn
  // without emitting featureChanged() or touching the report context. These copies bring the real
  // current feature back afterwards.
  const int currentNumber = mCurrentFeatureNo;
  const VlmFeature currentFeature = mFeature;
  const QString currentPageName = mPageName;
  const QString currentFilename = mCurrentFilename;
  for ( int i = 0; i < mFeatureIds.size(); ++i )
  {
    mCurrentFeatureNo = i;
    mFeature = features.value( mFeatureIds.at( i ) );
    mPageName = mPageNames.value( i );
    // A feature that is no longer in the layer still takes its place with an empty path, so the
    // index into the list remains the feature number.
    paths << ( features.contains( mFeatureIds.at( i ) ) ? pathInFolder( evaluateFilename(), baseFilePath, extension ) : QString() );
  }
  mCurrentFeatureNo = currentNumber;
  mFeature = currentFeature;
  mPageName = currentPageName;
  mCurrentFilename = currentFilename;
  return paths;
}

QString VlmLayoutAtlas::pathInFolder( const QString &name, const QString &baseFilePath, const QString &extension )
{
  // The name comes from feature values: it must stay inside the chosen folder.
  if ( name.isEmpty() || QDir::isAbsolutePath( name ) || name.startsWith( QLatin1Char( '~' ) ) )
    return QString();
  const QDir base( baseFilePath );
  const QString baseDir = QDir::cleanPath( base.absolutePath() );
  // Cleaning resolves ".." before the comparison. In the folder /out with the extension .pdf,
  // "sub/a" becomes /out/sub/a.pdf and is accepted, while "../a" becomes /a.pdf and is refused.
  const QString candidate = QDir::cleanPath( base.absoluteFilePath( name + extension ) );
  // The slash is part of the prefix so that a neighbour such as /out2/a.pdf does not pass for a
  // file in /out.
  if ( !candidate.startsWith( baseDir + QLatin1Char( '/' ) ) )
    return QString();
  return candidate;
}

// Stores settings only; the feature list and the current position are not written, so after
// reading, updateFeatures() has to find the features again.
bool VlmLayoutAtlas::writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext & ) const
{
  QDomElement element = document.createElement( QStringLiteral( "Atlas" ) );
  element.setAttribute( QStringLiteral( "enabled" ), mEnabled ? 1 : 0 );
  element.setAttribute( QStringLiteral( "hideCoverage" ), mHideCoverage ? 1 : 0 );
  if ( mCoverageLayer )
  {
    element.setAttribute( QStringLiteral( "coverageLayer" ), mCoverageLayer->id() );
    element.setAttribute( QStringLiteral( "coverageLayerName" ), mCoverageLayer->name() );
  }
  else if ( !mUnloadedCoverageLayerId.isEmpty() && mLayout && mLayout->project() && mLayout->project()->isUnloadedLayer( mUnloadedCoverageLayerId ) )
  {
    // a coverage layer that the project could not load stays the coverage layer
    element.setAttribute( QStringLiteral( "coverageLayer" ), mUnloadedCoverageLayerId );
    element.setAttribute( QStringLiteral( "coverageLayerName" ), mUnloadedCoverageLayerName );
  }
  element.setAttribute( QStringLiteral( "filenamePattern" ), mFilenameExpressionString );
  element.setAttribute( QStringLiteral( "pageNameExpression" ), mPageNameExpression );
  element.setAttribute( QStringLiteral( "sortFeatures" ), mSortFeatures ? 1 : 0 );
  element.setAttribute( QStringLiteral( "sortAscending" ), mSortAscending ? 1 : 0 );
  element.setAttribute( QStringLiteral( "sortKey" ), mSortExpression );
  element.setAttribute( QStringLiteral( "filterFeatures" ), mFilterFeatures ? 1 : 0 );
  element.setAttribute( QStringLiteral( "featureFilter" ), mFilterExpression );
  parentElement.appendChild( element );
  return true;
}

// Accepts the Atlas element itself or an element that contains it. If there is neither, it returns
// false and the atlas stays unchanged.
bool VlmLayoutAtlas::readXml( const QDomElement &e, const QDomDocument &, const VlmReadWriteContext & )
{
  const VlmLayoutInUse inUse( mLayout.data() );
  QDomElement element = e;
  if ( element.nodeName() != QLatin1String( "Atlas" ) )
    element = e.firstChildElement( QStringLiteral( "Atlas" ) );
  if ( element.isNull() )
    return false;
  // A missing attribute takes the default, and a value other than "0" counts as true.
  auto flag = [&element]( const char *name, bool def )
  {
    return element.attribute( QLatin1String( name ), def ? QStringLiteral( "1" ) : QStringLiteral( "0" ) ) != QLatin1String( "0" );
  };
  // Read here but applied near the end, so that slots of toggled() find the other settings in
  // place.
  const bool enabled = flag( "enabled", false );

  VlmVectorLayer *layer = nullptr;
  const QString layerId = element.attribute( QStringLiteral( "coverageLayer" ) );
  if ( !layerId.isEmpty() )
  {
    VlmProject *project = mLayout ? mLayout->project() : nullptr;
    if ( project )
      layer = qobject_cast<VlmVectorLayer *>( project->mapLayer( layerId ) );
  }
  // Must come before the id is remembered below, since setCoverageLayer() clears the remembered id
  // and name.
  setCoverageLayer( layer );
  if ( !layer && !layerId.isEmpty() && mLayout && mLayout->project() && mLayout->project()->isUnloadedLayer( layerId ) )
  {
    mUnloadedCoverageLayerId = layerId;
    mUnloadedCoverageLayerName = element.attribute( QStringLiteral( "coverageLayerName" ) );
  }

  // From here on the members are set directly, without a signal for each. The expressions are not
  // checked either: a filter or file name that does not parse is reported when it is used.
  mHideCoverage = flag( "hideCoverage", false );
  // Without the attribute the present pattern stays, whereas the other expressions become empty.
  mFilenameExpressionString = element.attribute( QStringLiteral( "filenamePattern" ), mFilenameExpressionString );
  mPageNameExpression = element.attribute( QStringLiteral( "pageNameExpression" ) );
  mSortFeatures = flag( "sortFeatures", false );
  mSortAscending = flag( "sortAscending", true );
  mSortExpression = element.attribute( QStringLiteral( "sortKey" ) );
  mFilterFeatures = flag( "filterFeatures", false );
  mFilterExpression = element.attribute( QStringLiteral( "featureFilter" ) );
  setEnabled( enabled );
  // setEnabled() emits nothing if the state did not change, so this tells listeners about the
  // other settings in either case.
  emit changed();
  return true;
}
