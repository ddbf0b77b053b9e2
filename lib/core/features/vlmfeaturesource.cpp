/*
 * Answers general questions about a source (whether it has features, its values, extent and ids, a
 * copy as a layer) by walking getFeatures(). The requests leave out geometry or attributes where
 * the answer does not need them. After a walk the iterator is checked through VlmFeatureReadCheck,
 * and a failed read gives an empty or null answer, or FeaturesMaybeAvailable, instead of a partial
 * one. minimumValue() and maximumValue() share one walk, extremeValue(), and differ in the sign
 * they pass.
 */
#include "vlmfeaturesource.h"
#include "vlmfeaturereadcheck.h"

#include "vlmfeedback.h"
#include "vlmvectorlayer.h"
#include "vlmextentaccumulator_p.h"

VlmFeatureSource::FeatureAvailability VlmFeatureSource::hasFeatures() const
{
  // A negative count settles nothing, so the code below tries to read one feature.
  const long long count = featureCount();
  if ( count == 0 )
    return NoFeaturesAvailable;
  if ( count > 0 )
    return FeaturesAvailable;
  VlmFeatureRequest request;
  // setFlags() comes first because it replaces all flags and would wipe out the one that
  // setNoAttributes() sets.
  request.setFlags( VlmFeatureRequest::NoGeometry ).setNoAttributes().setLimit( 1 );
  VlmFeatureIterator it = getFeatures( request );
  VlmFeature f;
  if ( it.nextFeature( f ) )
    return FeaturesAvailable;
  // a read that failed tells nothing of whether there are features
  return VlmFeatureReadCheck::finish( it, this, QObject::tr( "Checking for features" ) ) ? NoFeaturesAvailable : FeaturesMaybeAvailable;
}

QSet<QVariant> VlmFeatureSource::uniqueValues( int fieldIndex, int limit ) const
{
  QSet<QVariant> values;
  if ( fieldIndex < 0 || fieldIndex >= fields().count() )
    return values;
  VlmFeatureRequest request;
  request.setFlags( VlmFeatureRequest::NoGeometry ).setSubsetOfAttributes( QList<int>() << fieldIndex );
  VlmFeatureIterator it = getFeatures( request );
  VlmFeature f;
  // The size is tested before the fetch, so no further feature is read once the limit is reached.
  // A negative limit means no limit, and a limit of 0 gives an empty set. A null attribute is
  // inserted like any other value.
  while ( ( limit < 0 || values.size() < limit ) && it.nextFeature( f ) )
    values.insert( f.attribute( fieldIndex ) );
  // the values of the features that could be read are not the field's values
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Listing the unique values" ) ) )
    return QSet<QVariant>();
  return values;
}

namespace
{
  // Orders two non-null values of a field: numbers as numbers, everything else by its text.
  int compareValues( const QVariant &a, const QVariant &b )
  {
    // Strings stay text even when they look like numbers: the numbers 9 and 10 sort as 9, 10, but
    // the strings "9" and "10" sort as "10", "9". A number compared with a string is compared as
    // text too.
    bool okA = false, okB = false;
    const double da = a.toDouble( &okA );
    const double db = b.toDouble( &okB );
    if ( okA && okB && a.type() != QVariant::String && b.type() != QVariant::String )
      return da < db ? -1 : ( da > db ? 1 : 0 );
    return QString::compare( a.toString(), b.toString() );
  }

  QVariant extremeValue( const VlmFeatureSource &source, int fieldIndex, int sign )
  {
    if ( fieldIndex < 0 || fieldIndex >= source.fields().count() )
      return QVariant();
    VlmFeatureRequest request;
    request.setFlags( VlmFeatureRequest::NoGeometry ).setSubsetOfAttributes( QList<int>() << fieldIndex );
    VlmFeatureIterator it = source.getFeatures( request );
    VlmFeature f;
    // Stays null until the first value that is not null, so a field with nothing but nulls gives a
    // null result.
    QVariant best;
    while ( it.nextFeature( f ) )
    {
      const QVariant v = f.attribute( fieldIndex );
      if ( v.isNull() )
        continue;
      // The sign turns "greater" into "better". For the minimum (-1) with best 5 and v 3, the
      // comparison gives -1, times -1 is 1, so 3 is taken. Equal values give 0 and the first one
      // stays.
      if ( best.isNull() || compareValues( v, best ) * sign > 0 )
        best = v;
    }
    if ( !VlmFeatureReadCheck::finish( it, &source, QObject::tr( "Finding the extreme value" ) ) )
      return QVariant();
    return best;
  }
} // namespace

QVariant VlmFeatureSource::minimumValue( int fieldIndex ) const
{
  return extremeValue( *this, fieldIndex, -1 );
}

QVariant VlmFeatureSource::maximumValue( int fieldIndex ) const
{
  return extremeValue( *this, fieldIndex, 1 );
}

VlmRectangle VlmFeatureSource::sourceExtent() const
{
  VlmExtentAccumulator extent;
  VlmFeatureRequest request;
  // Geometry is what this walk needs, so only the attributes are left out.
  request.setNoAttributes();
  VlmFeatureIterator it = getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
    extent.addGeometry( f.geometry() );
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Computing the extent" ) ) )
    return VlmRectangle();
  return extent.extent();
}

VlmFeatureIds VlmFeatureSource::allFeatureIds() const
{
  VlmFeatureRequest request;
  request.setFlags( VlmFeatureRequest::NoGeometry ).setNoAttributes();
  VlmFeatureIterator it = getFeatures( request );
  VlmFeatureIds ids;
  VlmFeature f;
  while ( it.nextFeature( f ) )
    ids.insert( f.id() );
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Listing the feature ids" ) ) )
    return VlmFeatureIds();
  return ids;
}

// Returns a new layer that the caller has to delete, or null when a read failed. A cancelled copy
// is still returned, with the features read up to then.
VlmVectorLayer *VlmFeatureSource::materialize( const VlmFeatureRequest &request, VlmFeedback *feedback )
{
  const VlmFields sourceFields = fields();
  // the requested attributes, in the order of the request, each once and only valid ones
  QList<int> attributes;
  if ( request.flags() & VlmFeatureRequest::SubsetOfAttributes )
  {
    for ( int index : request.subsetOfAttributes() )
      if ( sourceFields.exists( index ) && !attributes.contains( index ) )
        attributes << index;
  }
  else
    attributes = sourceFields.allAttributesList();

  VlmFields layerFields;
  // From here on, position i in the new layer stands for source field attributes[i]. A request for
  // 4, 1, 4 gives two fields: 0 from source field 4 and 1 from source field 1.
  for ( int index : attributes )
    layerFields.append( sourceFields.at( index ) );

  const VlmWkbTypes::Type type = ( request.flags() & VlmFeatureRequest::NoGeometry ) ? VlmWkbTypes::NoGeometry : wkbType();
  const VlmCoordinateReferenceSystem crs = request.destinationCrs().isValid() ? request.destinationCrs() : sourceCrs();
  VlmVectorLayer *layer = new VlmVectorLayer( layerFields, type, crs, sourceName() );

  const long long count = featureCount();
  // The share of one feature in percent: with 200 features it is 0.5, so 50 copied features show
  // as 25. An unknown or zero count gives 0, which turns progress off.
  const double step = count > 0 ? 100.0 / static_cast<double>( count ) : 0;
  long long done = 0;
  VlmFeatureIterator it = getFeatures( request );
  VlmFeature f;
  QList<VlmFeature> batch;
  while ( it.nextFeature( f ) )
  {
    if ( feedback && feedback->isCanceled() )
      break;
    VlmFeature copy( layerFields, f.id() );
    for ( int i = 0; i < attributes.size(); ++i )
      copy.setAttribute( i, f.attribute( attributes.at( i ) ) );
    if ( type != VlmWkbTypes::NoGeometry && f.hasGeometry() )
      copy.setGeometry( f.geometry() );
    batch << copy;
    // Handing over 1000 features at a time keeps the list from growing to the size of the source;
    // the remainder follows after the error check.
    if ( batch.size() >= 1000 )
    {
      layer->dataProvider()->addFeatures( batch );
      batch.clear();
    }
    ++done;
    // Capped because the walk may yield more features than featureCount() announced.
    if ( feedback && step > 0 )
      feedback->setProgress( std::min( 100.0, static_cast<double>( done ) * step ) );
  }
  // a layer of the features that could be read is no copy of the source
  const QString error = VlmFeatureReadCheck::failure( it, sourceName() );
  if ( !error.isEmpty() )
  {
    // The null pointer is this reader's own sign of failure, so the partly filled layer goes
    // before the error is reported.
    delete layer;
    VlmFeatureReadCheck::report( error, this );
    return nullptr;
  }
  layer->dataProvider()->addFeatures( batch );
  return layer;
}

QStringList VlmFeatureSource::uniqueStringsMatchingIn( const VlmFeatureSource &source, int index, const QString &substring, int limit,
    VlmFeedback *feedback )
{
  QStringList results;
  if ( index < 0 || index >= source.fields().count() )
    return results;
  VlmFeatureRequest request;
  request.setFlags( VlmFeatureRequest::NoGeometry ).setSubsetOfAttributes( VlmAttributeList() << index );
  VlmFeatureIterator it = source.getFeatures( request );
  QSet<QString> seen;
  VlmFeature f;
  // The limit counts the matches found, not the features read, so a rare substring can take the
  // walk through the whole source.
  while ( ( limit < 0 || results.size() < limit ) && it.nextFeature( f ) )
  {
    if ( feedback && feedback->isCanceled() )
      break;
    const QVariant v = f.attribute( index );
    if ( v.isNull() || !v.isValid() )
      continue;
    const QString text = v.toString();
    // The match ignores case but the test for repeats does not: searching "roa" lists both "Road"
    // and "road", in the order in which they first appear.
    if ( text.contains( substring, Qt::CaseInsensitive ) && !seen.contains( text ) )
    {
      seen.insert( text );
      results << text;
    }
  }
  if ( !VlmFeatureReadCheck::finish( it, &source, QObject::tr( "Listing the matching values" ) ) )
    return QStringList();
  return results;
}
