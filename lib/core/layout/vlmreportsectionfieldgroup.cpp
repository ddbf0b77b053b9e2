/*
 * Steps through the features of a layer in the order of one field and yields the body layout for
 * each of them. Loading fills a sorted list, which nextBody() walks with a cursor; each step also
 * sets the context for the child sections and a flag telling whether their turn has come. Filters
 * set by enclosing groups arrive through context(), so nested groups narrow the features step by
 * step. The list depends on those filters and must be loaded again for each new run, which is what
 * beginRender() and reset() bring about.
 */
#include "vlmreportsectionfieldgroup.h"
#include "vlmfeaturereadcheck.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmlayout.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"

#include <QCoreApplication>

#include <algorithm>

VlmReportSectionFieldGroup::VlmReportSectionFieldGroup( VlmAbstractReportSection *parentSection )
  : VlmAbstractReportSection( parentSection )
{
  // without features there is no group for the children to run in
  mChildrenWithoutBody = false;
}

VlmReportSectionFieldGroup::~VlmReportSectionFieldGroup() = default;

QString VlmReportSectionFieldGroup::description() const
{
  if ( mField.isEmpty() )
    return QCoreApplication::translate( "QObject", "Group" );
  return QCoreApplication::translate( "QObject", "Group: %1" ).arg( mField );
}

QIcon VlmReportSectionFieldGroup::icon() const
{
  return QIcon();
}

VlmReportSectionFieldGroup *VlmReportSectionFieldGroup::clone() const
{
  std::unique_ptr<VlmReportSectionFieldGroup> copy( new VlmReportSectionFieldGroup( nullptr ) );
  copyCommonProperties( copy.get() );
  // The copy needs a body of its own, since each section deletes the one it holds. Loaded features
  // and the cursor are not copied, so the copy starts unloaded.
  copy->setBody( mBody ? mBody->clone() : nullptr );
  copy->mBodyEnabled = mBodyEnabled;
  copy->mCoverageLayer = mCoverageLayer;
  copy->mField = mField;
  copy->mSortAscending = mSortAscending;
  copy->mHeaderVisibility = mHeaderVisibility;
  copy->mFooterVisibility = mFooterVisibility;
  return copy.release();
}

bool VlmReportSectionFieldGroup::sortAscending() const
{
  return mSortAscending;
}

void VlmReportSectionFieldGroup::setSortAscending( bool sortAscending )
{
  mSortAscending = sortAscending;
}

void VlmReportSectionFieldGroup::setBody( VlmLayout *body )
{
  // Resetting the pointer to the layout it already holds would delete that layout and leave the
  // pointer dangling.
  if ( body == mBody.get() )
    return;
  mBody.reset( body );
}

void VlmReportSectionFieldGroup::setParentSection( VlmAbstractReportSection *parentSection )
{
  VlmAbstractReportSection::setParentSection( parentSection );
}

bool VlmReportSectionFieldGroup::loadFeatures()
{
  mFeatures.clear();
  mNextFeature = 0;
  // Set before the early returns: a missing layer or an unknown field counts as loaded with no
  // features, which is an empty group and not a failure.
  mLoaded = true;
  VlmVectorLayer *vl = mCoverageLayer.get();
  if ( !vl )
    return true;
  const int fieldIndex = vl->fields().lookupField( mField );
  if ( fieldIndex < 0 )
    return true;

  // The filters of enclosing groups apply where this layer has the filtered field.
  const VlmReportSectionContext ctx = context();
  // Field names are resolved to indexes once here, so the loop over the features compares by index
  // only.
  QList<QPair<int, QVariant>> filters;
  for ( auto it = ctx.fieldFilters.constBegin(); it != ctx.fieldFilters.constEnd(); ++it )
  {
    const int index = vl->fields().lookupField( it.key() );
    if ( index >= 0 )
      filters << qMakePair( index, it.value() );
  }

  VlmFeatureIterator features = vl->getFeatures( VlmFeatureRequest() );
  VlmFeature f;
  while ( features.nextFeature( f ) )
  {
    // A feature has to meet all the filters: with region = North and year = 2020, one from North
    // with year 2019 is left out. Without filters each feature is kept.
    bool matches = true;
    for ( const auto &filter : qAsConst( filters ) )
    {
      if ( f.attribute( filter.first ) != filter.second )
      {
        matches = false;
        break;
      }
    }
    if ( matches )
      mFeatures << f;
  }
  // a report of the features that could be read is not the layer's
  if ( !VlmFeatureReadCheck::finish( features, vl, QObject::tr( "Reading the features of the report section" ) ) )
  {
    mFeatures.clear();
    return false;
  }

  // Null values sort first. Two values that both convert to numbers compare as numbers, so "9"
  // comes before "10"; otherwise they compare as text, where "10" comes before "9a".
  auto lessThan = [fieldIndex]( const VlmFeature & a, const VlmFeature & b )
  {
    const QVariant va = a.attribute( fieldIndex );
    const QVariant vb = b.attribute( fieldIndex );
    if ( va.isNull() != vb.isNull() )
      return va.isNull();
    bool okA = false, okB = false;
    const double da = va.toDouble( &okA );
    const double db = vb.toDouble( &okB );
    if ( okA && okB )
      return da < db;
    return va.toString() < vb.toString();
  };
  // Sorting brings equal values together, which nextBody() relies on to find the last feature of a
  // value; the stable sort keeps equal ones in reading order. Descending order is the reversed
  // list: 1, null, 2 becomes null, 1, 2 and then 2, 1, null, and features with equal values swap
  // their order too.
  std::stable_sort( mFeatures.begin(), mFeatures.end(), lessThan );
  if ( !mSortAscending )
    std::reverse( mFeatures.begin(), mFeatures.end() );
  return true;
}

bool VlmReportSectionFieldGroup::beginRender()
{
  mLoaded = false;
  const bool result = VlmAbstractReportSection::beginRender();
  // loadFeatures() stands on the left of the && so that it runs even if the base class reported a
  // failure.
  return loadFeatures() && result;
}

void VlmReportSectionFieldGroup::reset()
{
  // Features kept from an earlier run would match the filters of that run, so they are dropped and
  // the next use loads them under the current context.
  VlmAbstractReportSection::reset();
  mLoaded = false;
  mFeatures.clear();
  mNextFeature = 0;
}

bool VlmReportSectionFieldGroup::prepareHeader()
{
  // Whether the header appears can depend on there being features, so they must be loaded before
  // the first nextBody().
  if ( !mLoaded )
    loadFeatures();
  return mHeaderVisibility == AlwaysInclude || !mFeatures.isEmpty();
}

bool VlmReportSectionFieldGroup::prepareFooter()
{
  // nextBody() only moves the cursor and removes nothing, so the list still tells after the last
  // body whether there were features.
  return mFooterVisibility == AlwaysInclude || !mFeatures.isEmpty();
}

// For the sorted values A, A, B the first call leaves mRunChildren false, the second sets it
// because B follows, and the third sets it because the list ends. The fourth call sets ok to
// false.
VlmLayout *VlmReportSectionFieldGroup::nextBody( bool &ok )
{
  if ( !mLoaded )
    loadFeatures();
  if ( mNextFeature >= mFeatures.count() )
  {
    ok = false;
    return nullptr;
  }
  VlmVectorLayer *vl = mCoverageLayer.get();
  const int fieldIndex = vl ? vl->fields().lookupField( mField ) : -1;
  const VlmFeature feature = mFeatures.at( mNextFeature++ );
  const QVariant value = fieldIndex >= 0 ? feature.attribute( fieldIndex ) : QVariant();

  VlmReportSectionContext childContext = context();
  childContext.feature = feature;
  childContext.currentLayer = vl;
  childContext.fieldFilters.insert( mField, value );
  mChildContext = childContext;

  // Children run once per value: after the last feature that has it.
  mRunChildren = mNextFeature >= mFeatures.count() || mFeatures.at( mNextFeature ).attribute( fieldIndex ) != value;

  ok = true;
  // With ok true a null result means a feature without a body, not the end, so a group with its
  // body disabled still goes through its features.
  return mBodyEnabled ? mBody.get() : nullptr;
}

void VlmReportSectionFieldGroup::reloadSettings()
{
  VlmAbstractReportSection::reloadSettings();
  if ( mBody )
    mBody->reloadSettings();
}

bool VlmReportSectionFieldGroup::writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  element.setAttribute( QStringLiteral( "headerVisibility" ), static_cast<int>( mHeaderVisibility ) );
  element.setAttribute( QStringLiteral( "footerVisibility" ), static_cast<int>( mFooterVisibility ) );
  element.setAttribute( QStringLiteral( "field" ), mField );
  element.setAttribute( QStringLiteral( "ascending" ), mSortAscending ? 1 : 0 );
  element.setAttribute( QStringLiteral( "bodyEnabled" ), mBodyEnabled ? 1 : 0 );
  // If the layer cannot be resolved, the stored id and name are written, so saving does not lose
  // the link to it.
  element.setAttribute( QStringLiteral( "coverageLayer" ), mCoverageLayer.get() ? mCoverageLayer.get()->id() : mCoverageLayer.layerId );
  element.setAttribute( QStringLiteral( "coverageLayerName" ), mCoverageLayer.get() ? mCoverageLayer.get()->name() : mCoverageLayer.name );
  if ( mBody )
  {
    QDomElement bodyElement = document.createElement( QStringLiteral( "body" ) );
    bodyElement.appendChild( mBody->writeXml( document, context ) );
    element.appendChild( bodyElement );
  }
  return true;
}

bool VlmReportSectionFieldGroup::readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context )
{
  // Only the number of AlwaysInclude is taken as such. A missing, unreadable or unknown number
  // gives IncludeWhenFeaturesFound, so the enum's numbers are part of the stored format.
  mHeaderVisibility = element.attribute( QStringLiteral( "headerVisibility" ), QStringLiteral( "0" ) ).toInt() == AlwaysInclude ? AlwaysInclude : IncludeWhenFeaturesFound;
  mFooterVisibility = element.attribute( QStringLiteral( "footerVisibility" ), QStringLiteral( "0" ) ).toInt() == AlwaysInclude ? AlwaysInclude : IncludeWhenFeaturesFound;
  mField = element.attribute( QStringLiteral( "field" ) );
  mSortAscending = element.attribute( QStringLiteral( "ascending" ), QStringLiteral( "1" ) ).toInt();
  mBodyEnabled = element.attribute( QStringLiteral( "bodyEnabled" ), QStringLiteral( "1" ) ).toInt();

  const QString layerId = element.attribute( QStringLiteral( "coverageLayer" ) );
  VlmVectorLayer *vl = nullptr;
  if ( VlmProject *p = project() )
    vl = qobject_cast<VlmVectorLayer *>( p->mapLayer( layerId ) );
  mCoverageLayer = _LayerRef<VlmVectorLayer>( vl );
  if ( !vl )
  {
    // keep what identifies the layer so that it is written back unchanged
    mCoverageLayer.layerId = layerId;
    mCoverageLayer.name = element.attribute( QStringLiteral( "coverageLayerName" ) );
  }

  const QDomElement bodyElement = element.firstChildElement( QStringLiteral( "body" ) ).firstChildElement( QStringLiteral( "Layout" ) );
  if ( bodyElement.isNull() )
  {
    // An element without a body also removes the body the section had before.
    setBody( nullptr );
    return true;
  }
  if ( !VlmLayout::sceneAvailable() )
    return false; // the body cannot be built without the widgets application
  // Built aside and handed over only after a successful read; on failure the partly read layout is
  // deleted and the section keeps its previous body.
  std::unique_ptr<VlmLayout> body( new VlmLayout( project() ) );
  if ( !body->readXml( bodyElement, document, context ) )
    return false;
  setBody( body.release() );
  return true;
}
