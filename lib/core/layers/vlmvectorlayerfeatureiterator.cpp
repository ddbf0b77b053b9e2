#include "vlmvectorlayerfeatureiterator.h"
#include "vlmfeaturereadcheck.h"
#include "vlmorderbygeometry_p.h"

#include <QSet>

#include "vlmexpressioncontextscope.h"
#include "vlmmemoryfeatureiterator.h"
#include "vlmogrfeatureiterator.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayerjoinbuffer.h"
#include "vlmvectorlayerjoininfo.h"

namespace
{
  bool isEmptyValue( const QVariant &v )
  {
    return !v.isValid() || v.isNull();
  }
}

VlmVectorLayerFeatureIterator::VlmVectorLayerFeatureIterator( VlmVectorLayerFeatureSource *source, bool ownSource, const VlmFeatureRequest &request )
  : VlmAbstractFeatureIteratorFromSource<VlmVectorLayerFeatureSource>( source, ownSource, request )
{
  if ( !mSource || !mSource->mProviderFeatureSource )
  {
    mValid = false;
    mClosed = true;
    return;
  }
  // the provider gives the layer's own fields with the id and rectangle filters; the filter
  // expression, the ordering and the limit are applied here, once joined and computed values are in
  mProviderRequest = mRequest;
  const bool ownFieldsOnly = !mSource->mHasEditBuffer && mSource->mJoins->isEmpty() && mSource->mExpressionFields->isEmpty()
                             && mSource->mOwnFieldCount == mSource->mFields.count();
  if ( mProviderRequest.filterType() == VlmFeatureRequest::FilterExpression )
  {
    // When the layer's fields are the provider's own, the memory provider's iterator evaluates
    // the filter against its stored features, before it copies them, in the context the
    // layer would use (the request's scopes and the layer's).
    if ( ownFieldsOnly && mRequest.filterExpression()
         && dynamic_cast<VlmMemoryFeatureSource *>( mSource->mProviderFeatureSource.get() ) )
    {
      VlmExpressionContext context( *mRequest.expressionContext() );
      context.appendScope( new VlmExpressionContextScope( mSource->mLayerScope ) );
      context.setFields( mSource->mFields );
      mProviderRequest.setExpressionContext( context );
      mFilterInProvider = true;
    }
    else
      mProviderRequest.disableFilter();
  }
  mProviderRequest.setLimit( -1 );
  mProviderRequest.setOrderBy( VlmFeatureRequest::OrderBy() );
  mProviderRequest.setFlags( mProviderRequest.flags() & ~VlmFeatureRequest::SubsetOfAttributes );
  if ( ( mRequest.flags() & VlmFeatureRequest::SubsetOfAttributes ) && ownFieldsOnly )
  {
    // Without joined, computed or edited fields the layer's fields are the provider's: the
    // provider reads only the attributes asked for and those that the filter expression and
    // the ordering use.
    const QList<int> subset = mRequest.subsetOfAttributes();
    QSet<int> wanted( subset.begin(), subset.end() );
    bool all = false;
    QSet<QString> columns;
    if ( mRequest.filterType() == VlmFeatureRequest::FilterExpression && mRequest.filterExpression() )
      columns = mRequest.filterExpression()->referencedColumns();
    for ( const VlmFeatureRequest::OrderByClause &clause : mRequest.orderBy() )
      columns.unite( clause.expression().referencedColumns() );
    {
      for ( const QString &column : std::as_const( columns ) )
      {
        if ( column == VlmFeatureRequest::ALL_ATTRIBUTES || column == QLatin1String( "*" ) )
        {
          all = true;
          break;
        }
        const int idx = mSource->mFields.lookupField( column );
        if ( idx >= 0 )
          wanted.insert( idx );
      }
    }
    if ( !all )
      mProviderRequest.setSubsetOfAttributes( QList<int>( wanted.begin(), wanted.end() ) );
  }
  // A filter that needs geometries needs them from the provider, unless the provider's
  // iterator evaluates it (and drops the geometries afterwards when the request wants none).
  if ( mRequest.filterType() == VlmFeatureRequest::FilterExpression && mRequest.filterExpression() && mRequest.filterExpression()->needsGeometry()
       && !mFilterInProvider )
    mProviderRequest.setFlags( mProviderRequest.flags() & ~VlmFeatureRequest::NoGeometry );
  // so does an order by a geometry expression ($x, $area): the features are sorted with their
  // geometries, which are dropped after sorting when the request wants none
  if ( orderNeedsGeometry( mRequest ) )
    mProviderRequest.setFlags( mProviderRequest.flags() & ~VlmFeatureRequest::NoGeometry );
  // An order with a limit over the provider's own fields, with no other filter: a source whose
  // SQL orders as the clauses do names the ids of the best features, and only those are read
  // (they are sorted and limited here again, which keeps the result the same).
  if ( ownFieldsOnly && mRequest.limit() >= 0 && !mRequest.orderBy().isEmpty()
       && mRequest.filterType() == VlmFeatureRequest::FilterNone && mRequest.filterRect().isNull()
       && mRequest.invalidGeometryCheck() == VlmFeatureRequest::GeometryNoCheck )
  {
    if ( const VlmOgrFeatureSource *ogr = dynamic_cast<const VlmOgrFeatureSource *>( mSource->mProviderFeatureSource.get() ) )
    {
      QList<VlmFeatureId> ids;
      if ( ogr->orderedIds( mRequest.orderBy(), mRequest.limit(), ids ) )
        mProviderRequest.setFilterFids( VlmFeatureIds( ids.begin(), ids.end() ) );
    }
  }
  mProviderIterator = mSource->mProviderFeatureSource->getFeatures( mProviderRequest );
}

VlmVectorLayerFeatureIterator::~VlmVectorLayerFeatureIterator()
{
  close();
}

void VlmVectorLayerFeatureIterator::prepare()
{
  mPrepared = true;
  const VlmFields fields = mSource->mFields;
  for ( const auto &join : std::as_const( *mSource->mJoins ) )
  {
    const VlmVectorLayerJoinInfo &info = join.first;
    if ( !join.second )
      continue;
    FetchJoinInfo fetch;
    fetch.joinInfo = &info;
    fetch.joinLayer = info.joinLayer();
    fetch.joinSource = join.second;
    fetch.targetField = fields.lookupField( info.targetFieldName() );
    const VlmFields joinFields = join.second->fields();
    fetch.joinField = joinFields.lookupField( info.joinFieldName() );
    if ( fetch.targetField < 0 || fetch.joinField < 0 )
      continue; // a missing field: the join gives no values
    // the joined fields in the order the join buffer appends them
    fetch.indexOffset = -1;
    for ( int i = mSource->mOwnFieldCount; i < fields.count(); ++i )
    {
      if ( fields.fieldOrigin( i ) != VlmFields::OriginJoin )
        continue;
      const int origin = fields.fieldOriginIndex( i );
      const int joinIndex = origin / 1000;
      if ( joinIndex < 0 || joinIndex >= mSource->mJoins->size() || &mSource->mJoins->at( joinIndex ).first != &info )
        continue;
      if ( fetch.indexOffset < 0 )
        fetch.indexOffset = i;
      fetch.attributes << origin - joinIndex * 1000;
    }
    if ( fetch.indexOffset < 0 )
      continue;
    mFetchJoinInfo << fetch;
  }

  const QList<QPair<QString, VlmField>> &expressionFields = *mSource->mExpressionFields;
  if ( !expressionFields.isEmpty() || ( mRequest.filterType() == VlmFeatureRequest::FilterExpression && !mFilterInProvider ) )
  {
    mExpressionContext.reset( new VlmExpressionContext( *mRequest.expressionContext() ) );
    mExpressionContext->appendScope( new VlmExpressionContextScope( mSource->mLayerScope ) );
    mExpressionContext->setFields( fields );
  }
  for ( int i = 0; i < fields.count(); ++i )
  {
    if ( fields.fieldOrigin( i ) != VlmFields::OriginExpression )
      continue;
    const int origin = fields.fieldOriginIndex( i );
    if ( origin < 0 || origin >= expressionFields.size() )
      continue;
    VlmExpression expression( expressionFields.at( origin ).first );
    expression.prepare( mExpressionContext.get() );
    mExpressions << expression;
    mExpressionIndexes << i;
  }
  if ( mRequest.filterType() == VlmFeatureRequest::FilterExpression && mRequest.filterExpression() && !mFilterInProvider )
  {
    mFilter.reset( new VlmExpression( *mRequest.filterExpression() ) );
    mFilter->prepare( mExpressionContext.get() );
  }
}

void VlmVectorLayerFeatureIterator::FetchJoinInfo::addJoinedAttributesCached( VlmFeature &f, const QVariant &joinValue ) const
{
  if ( !joinInfo )
    return;
  const VlmAttributes values = joinInfo->cachedAttributes.value( joinValue.toString() );
  if ( values.isEmpty() )
    return;
  // the cache holds every attribute of the joined feature, by the joined layer's field indexes
  for ( int i = 0; i < attributes.size(); ++i )
    f.setAttribute( indexOffset + i, values.value( attributes.at( i ) ) );
}

void VlmVectorLayerFeatureIterator::FetchJoinInfo::addJoinedAttributesDirect( VlmFeature &f, const QVariant &joinValue ) const
{
  if ( !joinInfo || isEmptyValue( joinValue ) )
    return;
  std::shared_ptr<VlmVectorLayerFeatureSource> source = joinSource;
  if ( !source && joinLayer )
    source = std::make_shared<VlmVectorLayerFeatureSource>( joinLayer );
  if ( !source )
    return;
  const int field = joinField >= 0 ? joinField : source->fields().lookupField( joinInfo->joinFieldName() );
  if ( field < 0 )
    return;
  const QString joinFieldName = source->fields().at( field ).name();
  VlmFeatureRequest request;
  request.setFilterExpression( VlmExpression::createFieldEqualityExpression( joinFieldName, joinValue ) );
  request.setFlags( VlmFeatureRequest::NoGeometry );
  request.setLimit( 1 );
  VlmFeature joined;
  if ( !VlmFeatureReadCheck::fetchOne( source->getFeatures( request ), joined, joinLayer, QObject::tr( "Reading the joined feature" ) ) )
    return;
  for ( int i = 0; i < attributes.size(); ++i )
    f.setAttribute( indexOffset + i, joined.attribute( attributes.at( i ) ) );
}

void VlmVectorLayerFeatureIterator::addJoinedAttributes( VlmFeature &f )
{
  for ( FetchJoinInfo &fetch : mFetchJoinInfo )
  {
    const QVariant value = f.attribute( fetch.targetField );
    if ( isEmptyValue( value ) )
      continue;
    if ( fetch.joinInfo->isUsingMemoryCache() && !fetch.joinInfo->cachedAttributes.isEmpty() )
    {
      fetch.addJoinedAttributesCached( f, value );
      continue;
    }
    if ( !fetch.lookup )
    {
      // the joined layer is read once: its features by the text of their join value
      fetch.lookup = std::make_shared<QHash<QString, VlmAttributes>>();
      VlmFeatureIterator it = fetch.joinSource->getFeatures( VlmFeatureRequest().setFlags( VlmFeatureRequest::NoGeometry ) );
      VlmFeature joined;
      while ( it.nextFeature( joined ) )
      {
        const QVariant key = joined.attribute( fetch.joinField );
        if ( isEmptyValue( key ) || fetch.lookup->contains( key.toString() ) )
          continue;
        fetch.lookup->insert( key.toString(), joined.attributes() );
      }
      // a joined layer read only in part would leave features without their joined values
      if ( takeError( it ) )
        return;
    }
    const auto found = fetch.lookup->constFind( value.toString() );
    if ( found == fetch.lookup->constEnd() )
      continue;
    for ( int i = 0; i < fetch.attributes.size(); ++i )
      f.setAttribute( fetch.indexOffset + i, found->value( fetch.attributes.at( i ) ) );
  }
}

void VlmVectorLayerFeatureIterator::addExpressionAttributes( VlmFeature &f )
{
  if ( mExpressions.isEmpty() )
    return;
  mExpressionContext->setFeature( f );
  for ( int i = 0; i < mExpressions.size(); ++i )
  {
    const QVariant value = mExpressions[i].evaluate( mExpressionContext.get() );
    f.setAttribute( mExpressionIndexes.at( i ), mExpressions.at( i ).hasEvalError() ? QVariant() : value );
    // later expression fields can use earlier ones
    mExpressionContext->setFeature( f );
  }
}

bool VlmVectorLayerFeatureIterator::fetchFeature( VlmFeature &feature )
{
  if ( mClosed || !mSource )
    return false;
  if ( !mPrepared )
    prepare();
  const VlmFields &fields = mSource->mFields;
  VlmFeature f;
  while ( mProviderIterator.nextFeature( f ) )
  {
    // the layer's own fields, with room for joined and computed values (resized only when
    // they are there: resizing a shared vector copies it)
    if ( f.attributes().size() != fields.count() )
    {
      VlmAttributes attributes = f.attributes();
      attributes.resize( fields.count() );
      f.setAttributes( attributes );
    }
    // setting the same fields again would detach the feature's data from the provider's copy;
    // the provider hands out one list for every feature, compared whole only once
    const VlmFields given = f.fields();
    if ( !mFieldsSeenSet || !given.sharesDataWith( mFieldsSeen ) )
    {
      mFieldsSeen = given;
      mFieldsSeenSet = true;
      mFieldsSeenEqual = given == fields;
    }
    if ( !mFieldsSeenEqual )
      f.setFields( fields, false );
    f.setValid( true );
    addJoinedAttributes( f );
    if ( hasError() )
      return false;
    addExpressionAttributes( f );
    if ( mFilter )
    {
      mExpressionContext->setFeature( f );
      const QVariant result = mFilter->evaluate( mExpressionContext.get() );
      if ( mFilter->hasEvalError() )
      {
        // a field the layer does not have, or a value the filter cannot use: that feature does
        // not pass, and the log says why (once for the request), naming the layer; unless the
        // caller judges the feature again itself and tells why that fails
        if ( !mRequest.filterFailuresPass() )
        {
          reportFilterError( QObject::tr( "The filter expression %1 failed on the layer %2: %3" )
                             .arg( mFilter->expression(), mSource->mLayerScope.variable( QStringLiteral( "layer_name" ) ).toString(), mFilter->evalErrorString() ) );
          continue;
        }
      }
      else if ( !VlmFeatureRequest::filterResultIsTrue( result ) )
        continue;
    }
    feature = f;
    return true;
  }
  takeError( mProviderIterator );
  return false;
}

bool VlmVectorLayerFeatureIterator::rewind()
{
  if ( mClosed || !mSource || !mSource->mProviderFeatureSource )
    return false;
  mProviderIterator = mSource->mProviderFeatureSource->getFeatures( mProviderRequest );
  return true;
}

bool VlmVectorLayerFeatureIterator::close()
{
  if ( mClosed )
    return false;
  mProviderIterator.close();
  iteratorClosed();
  mClosed = true;
  return true;
}

bool VlmVectorLayerFeatureIterator::isValid() const
{
  return mValid && mSource && mSource->mProviderFeatureSource;
}

bool VlmVectorLayerFeatureIterator::prepareSimplification( const VlmSimplifyMethod &simplifyMethod )
{
  Q_UNUSED( simplifyMethod )
  // geometries come unsimplified from the provider's iterator
  return false;
}
