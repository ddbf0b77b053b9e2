#include "vlmfeaturesource.h"

VlmFeatureSource::FeatureAvailability VlmFeatureSource::hasFeatures() const
{
  const long long count = featureCount();
  if ( count == 0 )
    return NoFeaturesAvailable;
  if ( count > 0 )
    return FeaturesAvailable;
  VlmFeatureRequest request;
  request.setFlags( VlmFeatureRequest::NoGeometry ).setNoAttributes().setLimit( 1 );
  VlmFeatureIterator it = getFeatures( request );
  VlmFeature f;
  return it.nextFeature( f ) ? FeaturesAvailable : NoFeaturesAvailable;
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
  while ( ( limit < 0 || values.size() < limit ) && it.nextFeature( f ) )
    values.insert( f.attribute( fieldIndex ) );
  return values;
}

namespace
{
  // Orders two non-null values of a field: numbers as numbers, everything else by its text.
  int compareValues( const QVariant &a, const QVariant &b )
  {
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
    QVariant best;
    while ( it.nextFeature( f ) )
    {
      const QVariant v = f.attribute( fieldIndex );
      if ( v.isNull() )
        continue;
      if ( best.isNull() || compareValues( v, best ) * sign > 0 )
        best = v;
    }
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
  VlmRectangle extent;
  bool first = true;
  VlmFeatureRequest request;
  request.setNoAttributes();
  VlmFeatureIterator it = getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( !f.hasGeometry() || f.geometry().isEmpty() )
      continue;
    const VlmRectangle box = f.geometry().boundingBox();
    if ( first )
      extent = box;
    else
      extent.combineExtentWith( box );
    first = false;
  }
  return extent;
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
  return ids;
}
