/*
 * Supplies the default behaviour of a vector data provider: the basic editing calls refuse, no
 * capability is announced, and the general queries are worked out from getFeatures(), fields() and
 * capabilities(). Queries that read features end with VlmFeatureReadCheck::finish(), so that a
 * broken read is not taken for a complete one. Minimum and maximum values come from one scan of
 * the features, cached under a mutex until clearMinMaxCache() is called. Errors pile up in a list
 * until clearErrors().
 */
#include "vlmvectordataprovider.h"
#include "vlmfeaturereadcheck.h"
#include "vlmsortorder_p.h"

#include "vlmabstractfeaturesource.h"
#include "vlmfeedback.h"

#include <QDate>
#include <QDateTime>
#include <QMutexLocker>
#include <QTextCodec>
#include <QTime>

#include <algorithm>

VlmVectorDataProvider::VlmVectorDataProvider( const QString &uri, const VlmDataProvider::ProviderOptions &options )
  : VlmDataProvider( uri, options )
{
  mEncoding = QTextCodec::codecForName( "UTF-8" );
}

VlmVectorDataProvider::~VlmVectorDataProvider() = default;

QString VlmVectorDataProvider::storageType() const
{
  return QStringLiteral( "Generic vector file" );
}

// Asks for one feature without attributes or geometry, so at most one has to be fetched however
// large the source is. After a failed read the answer is false, and hasFeatures() then reports
// features as available.
bool VlmVectorDataProvider::empty() const
{
  VlmFeature f;
  VlmFeatureRequest request;
  request.setNoAttributes();
  request.setFlags( VlmFeatureRequest::NoGeometry );
  request.setLimit( 1 );
  VlmFeatureIterator it = getFeatures( request );
  if ( it.nextFeature( f ) )
    return false;
  // a read that failed does not show the provider empty
  return VlmFeatureReadCheck::finish( it, this, QObject::tr( "Checking for features" ) );
}

VlmFeatureSource::FeatureAvailability VlmVectorDataProvider::hasFeatures() const
{
  return empty() ? VlmFeatureSource::NoFeaturesAvailable : VlmFeatureSource::FeaturesAvailable;
}

VlmCoordinateReferenceSystem VlmVectorDataProvider::sourceCrs() const
{
  return crs();
}

VlmRectangle VlmVectorDataProvider::sourceExtent() const
{
  return extent();
}

QString VlmVectorDataProvider::dataComment() const
{
  return QString();
}

bool VlmVectorDataProvider::addFeatures( QList<VlmFeature> &flist, VlmFeatureSink::Flags flags )
{
  Q_UNUSED( flist ) Q_UNUSED( flags )
  return false;
}

bool VlmVectorDataProvider::deleteFeatures( const VlmFeatureIds &id )
{
  Q_UNUSED( id )
  return false;
}

// Generic way to empty the source: it collects the ids of the features first and hands them to
// deleteFeatures() in one call, so memory use grows with the number of features. Without the
// DeleteFeatures capability nothing is read or deleted.
bool VlmVectorDataProvider::truncate()
{
  if ( !( capabilities() & DeleteFeatures ) )
    return false;
  const VlmFeatureIds ids = allFeatureIds();
  return deleteFeatures( ids );
}

bool VlmVectorDataProvider::cancelReload()
{
  return false;
}

bool VlmVectorDataProvider::addAttributes( const QList<VlmField> &attributes )
{
  Q_UNUSED( attributes )
  return false;
}

bool VlmVectorDataProvider::deleteAttributes( const VlmAttributeIds &attributes )
{
  Q_UNUSED( attributes )
  return false;
}

bool VlmVectorDataProvider::renameAttributes( const QMap<int, QString> &renamedAttributes )
{
  Q_UNUSED( renamedAttributes )
  return false;
}

bool VlmVectorDataProvider::changeAttributeValues( const VlmChangedAttributesMap &attr_map )
{
  Q_UNUSED( attr_map )
  return false;
}

bool VlmVectorDataProvider::changeFeatures( const VlmChangedAttributesMap &attr_map, const VlmGeometryMap &geometry_map )
{
  // Both capability checks run before the first write, so a request that is refused here leaves
  // the data untouched. An empty map needs no capability.
  if ( !attr_map.isEmpty() && !( capabilities() & ChangeAttributeValues ) )
    return false;
  if ( !geometry_map.isEmpty() && !( capabilities() & ChangeGeometries ) )
    return false;
  // Attributes go first, and geometries are not tried when they fail. Both calls are made even for
  // an empty map, so changeAttributeValues() must return true for an empty map if a change of
  // geometries alone is to go through.
  return changeAttributeValues( attr_map ) && changeGeometryValues( geometry_map );
}

QVariant VlmVectorDataProvider::defaultValue( int fieldIndex ) const
{
  Q_UNUSED( fieldIndex )
  return QVariant();
}

QString VlmVectorDataProvider::defaultValueClause( int fieldIndex ) const
{
  Q_UNUSED( fieldIndex )
  return QString();
}

bool VlmVectorDataProvider::skipConstraintCheck( int fieldIndex, VlmFieldConstraints::Constraint constraint, const QVariant &value ) const
{
  Q_UNUSED( fieldIndex ) Q_UNUSED( constraint ) Q_UNUSED( value )
  return false;
}

bool VlmVectorDataProvider::changeGeometryValues( const VlmGeometryMap &geometry_map )
{
  Q_UNUSED( geometry_map )
  return false;
}

bool VlmVectorDataProvider::createSpatialIndex()
{
  return false;
}

bool VlmVectorDataProvider::createAttributeIndex( int field )
{
  Q_UNUSED( field )
  return true;
}

VlmVectorDataProvider::Capabilities VlmVectorDataProvider::capabilities() const
{
  return NoCapabilities;
}

QString VlmVectorDataProvider::capabilitiesString() const
{
  // Built once, on the first call. The order here is the order in the result: capabilities with
  // the bits of AddFeatures and TransactionSupport give "Add Features, Transactions". A capability
  // without an entry here does not appear in the text.
  static const QList<QPair<Capability, QString>> names
  {
    { AddFeatures, QStringLiteral( "Add Features" ) },
    { DeleteFeatures, QStringLiteral( "Delete Features" ) },
    { ChangeAttributeValues, QStringLiteral( "Change Attribute Values" ) },
    { AddAttributes, QStringLiteral( "Add Attributes" ) },
    { DeleteAttributes, QStringLiteral( "Delete Attributes" ) },
    { RenameAttributes, QStringLiteral( "Rename Attributes" ) },
    { CreateSpatialIndex, QStringLiteral( "Create Spatial Index" ) },
    { CreateAttributeIndex, QStringLiteral( "Create Attribute Indexes" ) },
    { SelectAtId, QStringLiteral( "Fast Access to Features at ID" ) },
    { ChangeGeometries, QStringLiteral( "Change Geometries" ) },
    { SimplifyGeometries, QStringLiteral( "Presimplify Geometries" ) },
    { SimplifyGeometriesWithTopologicalValidation, QStringLiteral( "Presimplify Geometries with Validity Check" ) },
    { ChangeFeatures, QStringLiteral( "Simultaneous Geometry and Attribute Updates" ) },
    { TransactionSupport, QStringLiteral( "Transactions" ) },
    { CircularGeometries, QStringLiteral( "Curved Geometries" ) },
    { FastTruncate, QStringLiteral( "Fast Truncate" ) },
  };
  const Capabilities caps = capabilities();
  QStringList result;
  for ( const auto &n : names )
    if ( caps & n.first )
      result << n.second;
  return result.join( QLatin1String( ", " ) );
}

// An unknown name records an error and keeps the codec already set. The codecs belong to Qt, so
// the one replaced must not be deleted.
void VlmVectorDataProvider::setEncoding( const QString &e )
{
  QTextCodec *codec = QTextCodec::codecForName( e.toLocal8Bit() );
  if ( codec )
    mEncoding = codec;
  else
    pushError( QStringLiteral( "Codec %1 not found. Falling back to system locale" ).arg( e ) );
  // Reached without a codec only when none was set before and the requested one was not found
  // either.
  if ( !mEncoding )
    mEncoding = QTextCodec::codecForLocale();
}

QString VlmVectorDataProvider::encoding() const
{
  // This is the codec's own name, which can differ from the one passed to setEncoding(): "latin1"
  // comes back as "ISO-8859-1".
  return mEncoding ? QString::fromLatin1( mEncoding->name() ) : QString();
}

int VlmVectorDataProvider::fieldNameIndex( const QString &fieldName ) const
{
  return fields().lookupField( fieldName );
}

QMap<QString, int> VlmVectorDataProvider::fieldNameMap() const
{
  QMap<QString, int> map;
  const VlmFields f = fields();
  // When names repeat, the last index wins: fields a, b, a give a = 2 and b = 1.
  // palAttributeIndexNames() is keyed by index and keeps all three.
  for ( int i = 0; i < f.count(); ++i )
    map.insert( f.at( i ).name(), i );
  return map;
}

VlmAttributeList VlmVectorDataProvider::attributeIndexes() const
{
  return fields().allAttributesList();
}

QMap<int, QString> VlmVectorDataProvider::palAttributeIndexNames() const
{
  QMap<int, QString> map;
  const VlmFields f = fields();
  for ( int i = 0; i < f.count(); ++i )
    map.insert( i, f.at( i ).name() );
  return map;
}

VlmFieldConstraints::Constraints VlmVectorDataProvider::fieldConstraints( int fieldIndex ) const
{
  const VlmFields f = fields();
  // An index out of range yields an empty set of constraints rather than an error.
  if ( fieldIndex < 0 || fieldIndex >= f.count() )
    return VlmFieldConstraints::Constraints();
  return f.at( fieldIndex ).constraints().constraints();
}

QList<VlmVectorDataProvider::NativeType> VlmVectorDataProvider::nativeTypes() const
{
  return mNativeTypes;
}

void VlmVectorDataProvider::setNativeTypes( const QList<VlmVectorDataProvider::NativeType> &nativeTypes )
{
  mNativeTypes = nativeTypes;
}

// One native type has to fit in type, length and precision together; matches spread over several
// entries do not count. With no native types set, no field is supported.
bool VlmVectorDataProvider::supportedType( const VlmField &field ) const
{
  for ( const NativeType &type : mNativeTypes )
  {
    if ( field.type() != type.mType )
      continue;
    // The length counts only when both the field and the native type set one. With a range of 1 to
    // 255, a length of 300 is turned down, while a length of 0 passes as unspecified. Precision
    // follows the same rule below.
    if ( field.length() > 0 && type.mMaxLen > 0 && ( field.length() < type.mMinLen || field.length() > type.mMaxLen ) )
      continue;
    if ( field.precision() > 0 && type.mMaxPrec > 0 && ( field.precision() < type.mMinPrec || field.precision() > type.mMaxPrec ) )
      continue;
    return true;
  }
  return false;
}

QStringList VlmVectorDataProvider::availableEncodings()
{
  QStringList encodings;
  for ( const QByteArray &name : QTextCodec::availableCodecs() )
    encodings << QString::fromLatin1( name );
  // The comparison is case-sensitive, as is the sort after it, which puts upper-case names before
  // lower-case ones.
  encodings.removeDuplicates();
  std::sort( encodings.begin(), encodings.end() );
  return encodings;
}

bool VlmVectorDataProvider::hasErrors() const
{
  return !mErrors.isEmpty();
}

void VlmVectorDataProvider::clearErrors()
{
  mErrors.clear();
}

QStringList VlmVectorDataProvider::errors() const
{
  return mErrors;
}

bool VlmVectorDataProvider::isSaveAndLoadStyleToDatabaseSupported() const
{
  return false;
}

bool VlmVectorDataProvider::isDeleteStyleFromDatabaseSupported() const
{
  return false;
}

QVariant VlmVectorDataProvider::convertValue( QVariant::Type type, const QString &value )
{
  QVariant v( value );
  // convert() changes v even when it fails, so v is replaced by a null value of the wanted type.
  // For Int, "12" gives 12 and "abc" gives a null Int. The isNull() test covers a null string
  // whose conversion succeeds, as it does for the String type.
  if ( !v.convert( type ) || value.isNull() )
    v = QVariant( type );
  return v;
}

// Const, so that const read methods can report too; mErrors has to stay mutable for this. The
// message is stored before the signal goes out, so a directly connected slot already finds it in
// errors().
void VlmVectorDataProvider::pushError( const QString &msg ) const
{
  mErrors << msg;
  emit raiseError( msg );
}

VlmGeometry VlmVectorDataProvider::convertToProviderType( const VlmGeometry &geom ) const
{
  if ( geom.isNull() )
    return VlmGeometry();
  const VlmWkbTypes::Type target = wkbType();
  // A provider without a fixed geometry type takes the geometry as it is, and so does one whose
  // type already matches.
  if ( target == VlmWkbTypes::Unknown || target == VlmWkbTypes::NoGeometry || geom.wkbType() == target )
    return geom;
  // Only the geometry type and the choice between single and multi are passed on: a Point for a
  // MultiPoint provider becomes a MultiPoint. If the conversion yields null the original is
  // returned, so callers that need the exact type must compare wkbType() themselves.
  const VlmGeometry converted = geom.convertToType( VlmWkbTypes::geometryType( target ), VlmWkbTypes::isMultiType( target ) );
  return converted.isNull() ? geom : converted;
}

QTextCodec *VlmVectorDataProvider::textEncoding() const
{
  return mEncoding;
}

// Has to be called when the data changes, since a filled cache is otherwise returned without
// looking at the features again. The next request for an extreme value scans them anew.
void VlmVectorDataProvider::clearMinMaxCache()
{
  QMutexLocker locker( &mMinMaxMutex );
  mCacheMinMaxDirty = true;
  mCacheMinValues.clear();
  mCacheMaxValues.clear();
}


void VlmVectorDataProvider::fillMinMaxCache() const
{
  // The lock is held during the whole scan: a second thread waits, then finds the cache filled and
  // returns at once.
  QMutexLocker locker( &mMinMaxMutex );
  if ( !mCacheMinMaxDirty )
    return;
  const VlmFields flds = fields();
  VlmFeatureRequest request;
  request.setFlags( VlmFeatureRequest::NoGeometry );
  VlmFeatureIterator it = getFeatures( request );
  mCacheMinValues.clear();
  mCacheMaxValues.clear();
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    const VlmAttributes attrs = f.attributes();
    // Bounded by both counts, because a feature may carry fewer or more attributes than there are
    // fields.
    for ( int i = 0; i < attrs.size() && i < flds.count(); ++i )
    {
      const QVariant &v = attrs.at( i );
      // NULL and NaN are no value; the rest in the order that ordering uses
      if ( VlmSortOrder::isNullKey( v ) )
        continue;
      // The first value of a field becomes both its minimum and its maximum. The values 5, NULL,
      // 2, 9 end with 2 and 9. Of values that compare equal, the first one read is kept.
      if ( !mCacheMinValues.contains( i ) || VlmSortOrder::compare( v, mCacheMinValues.value( i ) ) < 0 )
        mCacheMinValues.insert( i, v );
      if ( !mCacheMaxValues.contains( i ) || VlmSortOrder::compare( mCacheMaxValues.value( i ), v ) < 0 )
        mCacheMaxValues.insert( i, v );
    }
  }
  // the extremes of the features that could be read are not the layer's: the cache stays unfilled
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Finding the extreme values" ) ) )
  {
    mCacheMinValues.clear();
    mCacheMaxValues.clear();
    return;
  }
  // Cleared last, after a complete read; until then each request scans again.
  mCacheMinMaxDirty = false;
}

QVariant VlmVectorDataProvider::minimumValue( int index ) const
{
  if ( index < 0 || index >= fields().count() )
    return QVariant();
  // Called before the lock is taken here, since it locks the same mutex itself.
  fillMinMaxCache();
  QMutexLocker locker( &mMinMaxMutex );
  // Still dirty when the scan failed, or when another thread cleared the cache between the two
  // locks. The result is then an invalid QVariant.
  if ( mCacheMinMaxDirty )
    return QVariant();
  // A field without values has no entry and gives a null value of its own type, which callers can
  // tell from the invalid QVariant of a bad index or a failed scan.
  return mCacheMinValues.value( index, QVariant( fields().at( index ).type() ) );
}

QVariant VlmVectorDataProvider::maximumValue( int index ) const
{
  if ( index < 0 || index >= fields().count() )
    return QVariant();
  // Same order as in minimumValue(): fill, lock, then test the flag again.
  fillMinMaxCache();
  QMutexLocker locker( &mMinMaxMutex );
  if ( mCacheMinMaxDirty )
    return QVariant();
  return mCacheMaxValues.value( index, QVariant( fields().at( index ).type() ) );
}

bool VlmVectorDataProvider::storesFeature( VlmFeatureId fid ) const
{
  VlmFeature existing;
  VlmFeatureIterator it = getFeatures( VlmFeatureRequest( fid ).setNoAttributes().setFlags( VlmFeatureRequest::NoGeometry ) );
  if ( it.nextFeature( existing ) )
    return true;
  // The result is not used: a failed lookup returns false as well, so false alone does not prove
  // that the feature is absent.
  VlmFeatureReadCheck::finish( it, this, QObject::tr( "Looking up feature %1" ).arg( fid ) );
  return false;
}

QStringList VlmVectorDataProvider::uniqueStringsMatching( int index, const QString &substring, int limit, VlmFeedback *feedback ) const
{
  return uniqueStringsMatchingIn( *this, index, substring, limit, feedback );
}

// Nothing is calculated here. Callers must look at ok, not at the returned value, to learn that
// they have to work out the aggregate themselves.
QVariant VlmVectorDataProvider::aggregate( VlmAggregateCalculator::Aggregate aggregate, int index,
    const VlmAggregateCalculator::AggregateParameters &parameters,
    VlmExpressionContext *context, bool &ok ) const
{
  Q_UNUSED( aggregate ) Q_UNUSED( index ) Q_UNUSED( parameters ) Q_UNUSED( context )
  ok = false;
  return QVariant();
}

QList<VlmRelation> VlmVectorDataProvider::discoverRelations( const VlmVectorLayer *self, const QList<VlmVectorLayer *> &layers ) const
{
  Q_UNUSED( self )
  Q_UNUSED( layers )
  return QList<VlmRelation>();
}
