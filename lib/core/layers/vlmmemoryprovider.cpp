/*
 * Keeps a vector layer's features in memory, in a map from feature id to feature, beside the field
 * list, reference system and geometry type read from the layer's URI. Iteration works on a
 * snapshot taken under the read lock, and the subset string is applied there, so the map holds the
 * hidden features too. Changes run under the write lock, drop the ordered copy first and mark the
 * extent dirty where it may have moved. beginCommit() must come before the changes that
 * rollBackCommit() is to undo; endCommit() gives up the saved state.
 */
#include "vlmmemoryprovider.h"
#include "vlmmessagelog.h"

#include "vlmexpression.h"
#include "vlmmemoryfeatureiterator.h"
#include "vlmextentaccumulator_p.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace
{
  // Unknown is both a type that a layer may ask for and the result for a word that does not parse,
  // so callers must look at ok and not at the type: "unknown" gives Unknown with ok true, while a
  // misspelt or empty word gives Unknown with ok false.
  VlmWkbTypes::Type geometryTypeFromWord( const QString &word, bool &ok )
  {
    const QString w = word.trimmed().toLower();
    ok = true;
    if ( w == QLatin1String( "none" ) || w == QLatin1String( "nogeometry" ) )
      return VlmWkbTypes::NoGeometry;
    // a layer of no one geometry type: it keeps every geometry as it is given
    if ( w == QLatin1String( "unknown" ) )
      return VlmWkbTypes::Unknown;
    const VlmWkbTypes::Type type = VlmWkbTypes::parseType( w );
    ok = type != VlmWkbTypes::Unknown && !w.isEmpty();
    return ok ? type : VlmWkbTypes::Unknown;
  }

  // A value that the field cannot hold, named with its type for the reason; a value that
  // Python wrapped (an object of a type that no field holds) has no text of its own.
  QString refusedValue( const VlmField &field, const QVariant &value )
  {
    // typeName() is null for an invalid variant, which fromLatin1() would turn into an empty name
    // in the message.
    const QString typeName = QString::fromLatin1( value.typeName() ? value.typeName() : "unknown" );
    const QString what = typeName == QLatin1String( "PyQt_PyObject" ) ? QStringLiteral( "a Python object of a type that no field holds" )
                         : value.canConvert<QString>() ? QStringLiteral( "the value '%1' (%2)" ).arg( value.toString(), typeName )
                         : QStringLiteral( "a value of type %1" ).arg( typeName );
    // The form of arg() with several strings replaces all places in one pass, so a "%2" inside the
    // user's value stays as it is. The text "abc" given to an integer field pop reads: the value
    // 'abc' (QString) cannot be held by the integer field pop.
    return QStringLiteral( "%1 cannot be held by the %2 field %3" ).arg( what, field.typeName(), field.name() );
  }

  // The word for a field type in a layer URI. Each word returned here must be one that
  // fieldFromDefinition() accepts, or a URI from createMemoryUri() would not open again. The item
  // type matters for lists only.
  QString typeWord( QVariant::Type type, QVariant::Type subType )
  {
    switch ( type )
    {
      case QVariant::Int:
        return QStringLiteral( "integer" );
      case QVariant::LongLong:
        return QStringLiteral( "long" );
      case QVariant::Double:
        return QStringLiteral( "double" );
      case QVariant::Bool:
        return QStringLiteral( "bool" );
      case QVariant::Date:
        return QStringLiteral( "date" );
      case QVariant::Time:
        return QStringLiteral( "time" );
      case QVariant::DateTime:
        return QStringLiteral( "datetime" );
      case QVariant::ByteArray:
        return QStringLiteral( "binary" );
      case QVariant::StringList:
        return QStringLiteral( "stringlist" );
      case QVariant::List:
        switch ( subType )
        {
          case QVariant::Int:
            return QStringLiteral( "integerlist" );
          case QVariant::LongLong:
            return QStringLiteral( "integer64list" );
          case QVariant::Double:
            return QStringLiteral( "doublelist" );
          default:
            // A list with any other item type, or none, is written as a string list, and so it is
            // read back as a StringList field and not as a List.
            return QStringLiteral( "stringlist" );
        }
      // A type without a word of its own becomes text.
      default:
        return QStringLiteral( "string" );
    }
  }

  // "name:type(length,precision)" with the type and its sizes optional
  bool fieldFromDefinition( const QString &definition, VlmField &field )
  {
    // The name is everything before the first colon and cannot hold one itself: "pop:double(10,3)"
    // captures pop, double, 10 and 3, "pop" alone captures just the name, and "a:b:int" does not
    // match. Sizes can only follow a type.
    static const QRegularExpression re( QStringLiteral( "^([^:]+)(?::([a-zA-Z0-9]+)(?:\\((-?\\d+)(?:,(-?\\d+))?\\))?)?$" ) );
    const QRegularExpressionMatch m = re.match( definition.trimmed() );
    if ( !m.hasMatch() )
      return false;
    const QString typeName = m.captured( 2 ).toLower();
    QVariant::Type type = QVariant::String;
    QVariant::Type subType = QVariant::Invalid;
    if ( typeName.isEmpty() || typeName == QLatin1String( "string" ) || typeName == QLatin1String( "text" ) )
      type = QVariant::String;
    else if ( typeName == QLatin1String( "integer" ) || typeName == QLatin1String( "int" ) )
      type = QVariant::Int;
    else if ( typeName == QLatin1String( "long" ) || typeName == QLatin1String( "int8" ) || typeName == QLatin1String( "integer64" ) )
      type = QVariant::LongLong;
    else if ( typeName == QLatin1String( "double" ) || typeName == QLatin1String( "real" ) )
      type = QVariant::Double;
    else if ( typeName == QLatin1String( "bool" ) || typeName == QLatin1String( "boolean" ) )
      type = QVariant::Bool;
    else if ( typeName == QLatin1String( "date" ) )
      type = QVariant::Date;
    else if ( typeName == QLatin1String( "time" ) )
      type = QVariant::Time;
    else if ( typeName == QLatin1String( "datetime" ) )
      type = QVariant::DateTime;
    else if ( typeName == QLatin1String( "binary" ) )
      type = QVariant::ByteArray;
    else if ( typeName == QLatin1String( "stringlist" ) )
    {
      type = QVariant::StringList;
      // The item type is kept apart from the list type, since convertToField() needs it to convert
      // the items one by one.
      subType = QVariant::String;
    }
    else if ( typeName == QLatin1String( "integerlist" ) )
    {
      type = QVariant::List;
      subType = QVariant::Int;
    }
    else if ( typeName == QLatin1String( "integer64list" ) )
    {
      type = QVariant::List;
      subType = QVariant::LongLong;
    }
    else if ( typeName == QLatin1String( "doublelist" ) )
    {
      type = QVariant::List;
      subType = QVariant::Double;
    }
    else
      return false;
    // A size left out counts as 0, which createMemoryUri() in turn leaves out: "name:string(20)"
    // gives length 20 and precision 0.
    const int length = m.captured( 3 ).isEmpty() ? 0 : m.captured( 3 ).toInt();
    const int precision = m.captured( 4 ).isEmpty() ? 0 : m.captured( 4 ).toInt();
    // The type name is stored as the definition spelt it, in lower case, so "int" and "integer"
    // give fields of the same type with different type names.
    field = VlmField( m.captured( 1 ).trimmed(), type, typeName.isEmpty() ? QStringLiteral( "string" ) : typeName, length, precision,
                      QString(), subType );
    return true;
  }

  // a value converted to the type of its field; false when it does not convert
  bool convertToField( const VlmField &field, QVariant &value )
  {
    // Null is accepted by every field, but it is stored as a null of the field's own type, so that
    // the variant's type still agrees with the field.
    if ( value.isNull() || !value.isValid() )
    {
      value = QVariant( field.type() );
      return true;
    }
    // A list field without an item type skips this branch and is handled like a single value, with
    // its items left as they are.
    if ( field.type() == QVariant::List && field.subType() != QVariant::Invalid )
    {
      // the items of a list field have the field's item type
      if ( value.type() != QVariant::List && value.type() != QVariant::StringList )
        return false;
      QVariantList items = value.toList();
      // QVariant's conversion rounds a double to a whole number without failing, so the fraction
      // has to be tested beforehand: 2.5 refuses the whole list, while 2.0 passes and becomes 2.
      const bool whole = field.subType() == QVariant::Int || field.subType() == QVariant::LongLong;
      for ( QVariant &item : items )
      {
        // a number with a fraction does not go into a list of whole numbers
        if ( whole && item.type() == QVariant::Double && item.toDouble() != std::floor( item.toDouble() ) )
          return false;
        if ( item.type() != field.subType() && !item.convert( field.subType() ) )
          return false;
      }
      // The items were converted in a copy and are put back only when all of them fit, so a
      // refused list leaves the caller's value untouched.
      value = QVariant( items );
      return true;
    }
    if ( value.type() == field.type() )
      return true;
    // A failed convert() clears the variant it is called on, so a copy is converted and the caller
    // keeps the original value.
    QVariant converted = value;
    if ( !converted.convert( field.type() ) )
      return false;
    value = converted;
    return true;
  }
} // namespace

namespace
{
  // Drops the ordered copy of the features, at the start of every change of them (under the
  // write lock, so that no reader is making it).
  void invalidateOrdered( QVector<VlmFeature> &ordered, bool &valid )
  {
    // Clearing lets go of this reference only; a source that was handed the vector earlier shares
    // its data and goes on reading it.
    ordered.clear();
    valid = false;
  }
} // namespace

VlmMemoryProvider::VlmMemoryProvider( const QString &uri, const VlmDataProvider::ProviderOptions &options )
  : VlmVectorDataProvider( uri, options )
{
  // A URI that does not parse still yields a provider object, but one marked invalid, and
  // addFeatures() refuses to work on it.
  mValid = parseUri( uri );
  setNativeTypes( QList<NativeType>()
                  << NativeType( QStringLiteral( "Whole number (integer)" ), QStringLiteral( "integer" ), QVariant::Int, 0, 10 )
                  << NativeType( QStringLiteral( "Whole number (integer - 64 bit)" ), QStringLiteral( "long" ), QVariant::LongLong, 0, 20 )
                  << NativeType( QStringLiteral( "Decimal number (double)" ), QStringLiteral( "double" ), QVariant::Double, 0, 20, 0, 20 )
                  << NativeType( QStringLiteral( "Text (string)" ), QStringLiteral( "string" ), QVariant::String, 0, 255 )
                  << NativeType( QStringLiteral( "Boolean" ), QStringLiteral( "bool" ), QVariant::Bool )
                  << NativeType( QStringLiteral( "Date" ), QStringLiteral( "date" ), QVariant::Date )
                  << NativeType( QStringLiteral( "Time" ), QStringLiteral( "time" ), QVariant::Time )
                  << NativeType( QStringLiteral( "Date & Time" ), QStringLiteral( "datetime" ), QVariant::DateTime ) );
}

VlmMemoryProvider::~VlmMemoryProvider() = default;

// Reads a URI such as "Point?crs=EPSG:4326&field=name:string(20)&index=yes": the geometry word
// stands before the question mark, the items after it. Without a question mark the whole string is
// the geometry word, and the layer has no fields and no reference system.
bool VlmMemoryProvider::parseUri( const QString &source )
{
  const int question = source.indexOf( '?' );
  bool ok = false;
  const VlmWkbTypes::Type type = geometryTypeFromWord( question < 0 ? source : source.left( question ), ok );
  if ( !ok )
  {
    // Without a question mark left() gets -1 and returns the whole string, so the message names
    // the word in that case as well.
    appendError( VlmErrorMessage( QStringLiteral( "Unknown geometry type in memory data source: %1" ).arg( source.left( question ) ),
                                  QStringLiteral( "memory" ) ) );
    return false;
  }
  VlmFields fields;
  VlmCoordinateReferenceSystem crs;
  if ( question >= 0 )
  {
    const QUrlQuery query( source.mid( question + 1 ) );
    // Items are taken in the order of the URI, so the order of the field items sets the field
    // indexes that attributes are stored by.
    for ( const auto &item : query.queryItems( QUrl::FullyDecoded ) )
    {
      if ( item.first == QLatin1String( "crs" ) )
      {
        if ( !crs.createFromString( item.second ) )
        {
          appendError( VlmErrorMessage( QStringLiteral( "Invalid reference system: %1" ).arg( item.second ), QStringLiteral( "memory" ) ) );
          return false;
        }
      }
      else if ( item.first == QLatin1String( "field" ) )
      {
        VlmField field;
        // A definition is refused when it does not parse and also when the field list does not
        // take the field; either one fails the whole URI.
        if ( !fieldFromDefinition( item.second, field ) || !fields.append( field, VlmFields::OriginProvider, fields.count() ) )
        {
          appendError( VlmErrorMessage( QStringLiteral( "Invalid field definition: %1" ).arg( item.second ), QStringLiteral( "memory" ) ) );
          return false;
        }
      }
      else if ( item.first == QLatin1String( "index" ) )
        mSpatialIndex = item.second == QLatin1String( "yes" );
      // other items (a uuid, say) do not change what the layer holds
    }
  }
  // Type, fields and reference system are set only now, after every item has been accepted, so a
  // URI that fails halfway leaves none of them partly filled.
  mWkbType = type;
  mFields = fields;
  mCrs = crs;
  return true;
}

// The reverse of parseUri(): builds a URI from which a new provider gets the same kind of layer.
// It describes the structure only and carries no features.
QString VlmMemoryProvider::createMemoryUri( const VlmFields &fields, VlmWkbTypes::Type wkbType, const VlmCoordinateReferenceSystem &crs )
{
  QString uri = wkbType == VlmWkbTypes::NoGeometry ? QStringLiteral( "none" ) : VlmWkbTypes::displayString( wkbType );
  QUrlQuery query;
  if ( crs.isValid() )
    query.addQueryItem( QStringLiteral( "crs" ), crs.authid().isEmpty() ? crs.toWkt() : crs.authid() );
  for ( int i = 0; i < fields.count(); ++i )
  {
    const VlmField f = fields.at( i );
    QString def = f.name() + ':' + typeWord( f.type(), f.subType() );
    // Sizes are written only for a positive length, so a double field pop with length 10 and
    // precision 3 becomes "pop:double(10,3)" and one without a length "pop:double".
    if ( f.length() > 0 )
      def += QStringLiteral( "(%1,%2)" ).arg( f.length() ).arg( f.precision() );
    // The definition is encoded before it goes into the query, because a field name may hold
    // characters such as & or % that would otherwise be read as part of the query's own syntax.
    query.addQueryItem( QStringLiteral( "field" ), QString::fromUtf8( QUrl::toPercentEncoding( def ) ) );
  }
  const QString q = query.toString( QUrl::FullyEncoded );
  if ( !q.isEmpty() )
    uri += '?' + q;
  return uri;
}

VlmAbstractFeatureSource *VlmMemoryProvider::featureSource() const
{
  QReadLocker locker( &mLock );
  // Map and ordered vector are taken under one lock and so describe the same state. The containers
  // are implicitly shared, so handing them over does not copy the features, and a later change
  // detaches the provider's side.
  return new VlmMemoryFeatureSource( mFeatures, mFields, mCrs, mSubsetString, orderedFeaturesLocked() );
}

VlmFeatureIterator VlmMemoryProvider::getFeatures( const VlmFeatureRequest &request ) const
{
  QReadLocker locker( &mLock );
  const VlmMemoryFeatureSource source( mFeatures, mFields, mCrs, mSubsetString, orderedFeaturesLocked() );
  // The snapshot is complete here. Unlocking before the iterator is made keeps writers from
  // waiting while it prepares its expressions and transform.
  locker.unlock();
  return VlmFeatureIterator( new VlmMemoryFeatureIterator( source, request ) );
}

// The caller must hold mLock, for reading at least, so that the map cannot change during the copy.
// The mutex is needed on top of it because a read lock admits several readers, and this method
// writes to mOrdered.
QVector<VlmFeature> VlmMemoryProvider::orderedFeaturesLocked() const
{
  // readers may come here together: the first one makes the vector
  QMutexLocker locker( &mOrderedMutex );
  // Made at the first read after a change and then shared by all reads up to the next change.
  // Walking the map yields the features in id order.
  if ( !mOrderedValid )
  {
    mOrdered.clear();
    mOrdered.reserve( mFeatures.size() );
    for ( auto it = mFeatures.constBegin(); it != mFeatures.constEnd(); ++it )
      mOrdered.append( it.value() );
    mOrderedValid = true;
  }
  // The copy returned shares its data and is made while the mutex is still held.
  return mOrdered;
}

// The ids of the features that pass the subset string, found by a full pass. The caller must hold
// mLock.
VlmFeatureIds VlmMemoryProvider::matchingIdsLocked() const
{
  VlmFeatureIds ids;
  // A source is made directly because getFeatures() would take mLock again. It needs no ordered
  // vector, as the ids end up in a set without order.
  VlmMemoryFeatureSource source( mFeatures, mFields, mCrs, mSubsetString );
  VlmFeatureRequest request;
  // A subset that reads the geometry still works: the iterator evaluates it on the stored feature
  // and drops the geometry only afterwards.
  request.setFlags( VlmFeatureRequest::NoGeometry );
  VlmFeatureIterator it = source.getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
    ids.insert( f.id() );
  return ids;
}

long long VlmMemoryProvider::featureCount() const
{
  QReadLocker locker( &mLock );
  if ( mSubsetString.isEmpty() )
    return mFeatures.size();
  // With a subset each call evaluates the expression on every feature; without one the count is
  // just the size of the map.
  return matchingIdsLocked().size();
}

VlmFeatureIds VlmMemoryProvider::allFeatureIds() const
{
  QReadLocker locker( &mLock );
  if ( mSubsetString.isEmpty() )
  {
    const QList<VlmFeatureId> keys = mFeatures.keys();
    return VlmFeatureIds( keys.begin(), keys.end() );
  }
  return matchingIdsLocked();
}

VlmFields VlmMemoryProvider::fields() const
{
  QReadLocker locker( &mLock );
  return mFields;
}

void VlmMemoryProvider::beginCommit()
{
  QReadLocker locker( &mLock );
  // the map and the features are shared until a stage changes them
  mSaved.active = true;
  // Thanks to implicit sharing this costs little now; the first change after it makes mFeatures
  // detach, and the saved map keeps the old state.
  mSaved.features = mFeatures;
  mSaved.fields = mFields;
  mSaved.nextFeatureId = mNextFeatureId;
}

void VlmMemoryProvider::rollBackCommit()
{
  // Without a beginCommit() before it there is nothing to go back to, and restoring the empty
  // saved state would wipe the layer.
  if ( !mSaved.active )
    return;
  {
    QWriteLocker locker( &mLock );
    invalidateOrdered( mOrdered, mOrderedValid );
    mFeatures = mSaved.features;
    mFields = mSaved.fields;
    // The id counter goes back too, so ids handed out since beginCommit() will be given again to
    // other features.
    mNextFeatureId = mSaved.nextFeatureId;
    mExtentDirty = true;
  }
  endCommit();
  clearMinMaxCache();
}

void VlmMemoryProvider::endCommit()
{
  // Letting go of the saved copies ends the sharing, so later changes do not have to detach from
  // them.
  mSaved = Saved();
}

// Each feature is judged by itself: a refused one is reported and skipped, the others are stored,
// and the result is false if any was refused. Ids are used up by stored features only, so with the
// next id at 5 and the second of three refused, the first gets 5 and the third 6.
bool VlmMemoryProvider::addFeatures( QList<VlmFeature> &flist, VlmFeatureSink::Flags flags )
{
  if ( !mValid )
    return false;
  bool result = true;
  {
    QWriteLocker locker( &mLock );
    invalidateOrdered( mOrdered, mOrderedValid );
    const int fieldCount = mFields.count();
    for ( VlmFeature &feature : flist )
    {
      VlmAttributes attributes = feature.attributes();
      if ( attributes.size() > fieldCount )
      {
        pushError( QStringLiteral( "Feature has too many attributes (expecting %1, received %2)" ).arg( fieldCount ).arg( attributes.size() ) );
        result = false;
        continue;
      }
      bool converted = true;
      // Missing trailing attributes are filled with nulls of their field's type; too many
      // attributes are refused above, since there would be no field for them.
      while ( attributes.size() < fieldCount )
        attributes << QVariant( mFields.at( attributes.size() ).type() );
      // The loop stops at the first value that does not convert, and its index is kept so that the
      // message can name the field and the value.
      int refused = -1;
      for ( int i = 0; i < fieldCount && converted; ++i )
      {
        const QVariant given = attributes.at( i );
        converted = convertToField( mFields.at( i ), attributes[i] );
        if ( !converted )
        {
          refused = i;
          attributes[i] = given;
        }
      }
      if ( !converted )
      {
        pushError( QStringLiteral( "Could not store attribute values of a feature: %1" ).arg( refusedValue( mFields.at( refused ), attributes.at( refused ) ) ) );
        result = false;
        continue;
      }
      VlmFeature stored( feature );
      stored.setFields( mFields, false );
      stored.setAttributes( attributes );
      // A layer without geometry drops the geometry silently, while a layer of another type
      // refuses a geometry that does not fit. A feature without a geometry is accepted by every
      // layer, and a layer of type Unknown takes any geometry.
      if ( mWkbType == VlmWkbTypes::NoGeometry )
        stored.clearGeometry();
      else if ( stored.hasGeometry() && VlmWkbTypes::geometryType( stored.geometry().wkbType() ) != VlmWkbTypes::geometryType( mWkbType )
                && mWkbType != VlmWkbTypes::Unknown )
      {
        pushError( QStringLiteral( "Could not add feature with geometry type %1 to layer of type %2" )
                   .arg( VlmWkbTypes::displayString( stored.geometry().wkbType() ), VlmWkbTypes::displayString( mWkbType ) ) );
        result = false;
        continue;
      }
      stored.setId( mNextFeatureId++ );
      stored.setValid( true );
      mFeatures.insert( stored.id(), stored );
      // The caller's feature gets its new id in both cases. The converted attributes are written
      // back only without FastInsert, so with that flag the caller's values may differ in type
      // from the stored ones.
      if ( !( flags & VlmFeatureSink::FastInsert ) )
      {
        feature.setId( stored.id() );
        feature.setAttributes( attributes );
      }
      else
        feature.setId( stored.id() );
    }
    mExtentDirty = true;
  }
  clearMinMaxCache();
  return result;
}

bool VlmMemoryProvider::deleteFeatures( const VlmFeatureIds &id )
{
  bool result = true;
  {
    QWriteLocker locker( &mLock );
    invalidateOrdered( mOrdered, mOrderedValid );
    // An id that is not stored makes the result false but does not stop the removal of the others.
    for ( VlmFeatureId fid : id )
      if ( !mFeatures.remove( fid ) )
        result = false;
    mExtentDirty = true;
  }
  clearMinMaxCache();
  return result;
}

bool VlmMemoryProvider::addAttributes( const QList<VlmField> &attributes )
{
  QWriteLocker locker( &mLock );
  invalidateOrdered( mOrdered, mOrderedValid );
  bool result = true;
  for ( const VlmField &field : attributes )
  {
    // In this switch, break goes on to append the field, while continue belongs to the loop around
    // it and moves to the next field.
    switch ( field.type() )
    {
      case QVariant::Int:
      case QVariant::LongLong:
      case QVariant::Double:
      case QVariant::String:
      case QVariant::Bool:
      case QVariant::Date:
      case QVariant::Time:
      case QVariant::DateTime:
      case QVariant::ByteArray:
      case QVariant::StringList:
      case QVariant::List:
        break;
      default:
        result = false;
        continue;
    }
    if ( !mFields.append( field, VlmFields::OriginProvider, mFields.count() ) )
    {
      result = false;
      continue;
    }
    // Every stored feature carries its own field list and attributes, so each gets the new list
    // and a null at the end, where the new field's index points.
    for ( auto it = mFeatures.begin(); it != mFeatures.end(); ++it )
    {
      VlmAttributes attrs = it->attributes();
      attrs << QVariant( field.type() );
      it->setFields( mFields, false );
      it->setAttributes( attrs );
    }
  }
  return result;
}

bool VlmMemoryProvider::renameAttributes( const QMap<int, QString> &renamedAttributes )
{
  QWriteLocker locker( &mLock );
  invalidateOrdered( mOrdered, mOrderedValid );
  bool result = true;
  for ( auto it = renamedAttributes.constBegin(); it != renamedAttributes.constEnd(); ++it )
  {
    // Renames are applied one by one in index order, and each new name is checked against the
    // names as they stand by then. With fields a and b, renaming 0 to "b" is refused although 1 is
    // to become "c" in the same call; the second rename still goes through.
    if ( it.key() < 0 || it.key() >= mFields.count() || mFields.lookupField( it.value() ) >= 0 )
    {
      result = false;
      continue;
    }
    VlmFields renamed;
    for ( int i = 0; i < mFields.count(); ++i )
    {
      VlmField f = mFields.at( i );
      if ( i == it.key() )
        f.setName( it.value() );
      renamed.append( f, VlmFields::OriginProvider, i );
    }
    mFields = renamed;
  }
  // The features hold the old names until they get the new list. Their attributes are read first
  // and set again afterwards, so the values stay in place.
  for ( auto it = mFeatures.begin(); it != mFeatures.end(); ++it )
  {
    const VlmAttributes attrs = it->attributes();
    it->setFields( mFields, false );
    it->setAttributes( attrs );
  }
  return result;
}

bool VlmMemoryProvider::deleteAttributes( const VlmAttributeIds &attributes )
{
  QWriteLocker locker( &mLock );
  invalidateOrdered( mOrdered, mOrderedValid );
  QList<int> indexes = attributes.values();
  // Removing from the highest index down keeps the remaining indexes right: for 1 and 3, taking 1
  // away first would move field 3 to position 2.
  std::sort( indexes.begin(), indexes.end(), std::greater<int>() );
  for ( int idx : indexes )
  {
    // Indexes out of range are passed over and do not make the result false.
    if ( idx < 0 || idx >= mFields.count() )
      continue;
    mFields.remove( idx );
    for ( auto it = mFeatures.begin(); it != mFeatures.end(); ++it )
    {
      VlmAttributes attrs = it->attributes();
      if ( idx < attrs.size() )
        attrs.remove( idx );
      it->setFields( mFields, false );
      it->setAttributes( attrs );
    }
  }
  clearMinMaxCache();
  return true;
}

// Each value is judged by itself: one that does not convert, or whose index has no field, leaves
// the old value in place and makes the result false, while the other changes of the same feature
// are still stored.
bool VlmMemoryProvider::changeAttributeValues( const VlmChangedAttributesMap &attr_map )
{
  bool result = true;
  {
    QWriteLocker locker( &mLock );
    invalidateOrdered( mOrdered, mOrderedValid );
    for ( auto it = attr_map.constBegin(); it != attr_map.constEnd(); ++it )
    {
      const auto found = mFeatures.find( it.key() );
      if ( found == mFeatures.end() )
      {
        result = false;
        continue;
      }
      VlmAttributes attrs = found->attributes();
      const VlmAttributeMap &changes = it.value();
      for ( auto c = changes.constBegin(); c != changes.constEnd(); ++c )
      {
        if ( c.key() < 0 || c.key() >= mFields.count() )
        {
          result = false;
          continue;
        }
        // Conversion works on a copy, since the map is constant and the message below quotes the
        // value as it was given.
        QVariant value = c.value();
        if ( !convertToField( mFields.at( c.key() ), value ) )
        {
          pushError( QStringLiteral( "Could not change an attribute value of feature %1: %2" ).arg( it.key() ).arg( refusedValue( mFields.at( c.key() ), c.value() ) ) );
          result = false;
          continue;
        }
        attrs[c.key()] = value;
      }
      found->setAttributes( attrs );
    }
  }
  clearMinMaxCache();
  return result;
}

bool VlmMemoryProvider::changeGeometryValues( const VlmGeometryMap &geometry_map )
{
  QWriteLocker locker( &mLock );
  invalidateOrdered( mOrdered, mOrderedValid );
  bool result = true;
  for ( auto it = geometry_map.constBegin(); it != geometry_map.constEnd(); ++it )
  {
    // An id that is not stored makes the result false; the remaining geometries are still changed.
    const auto found = mFeatures.find( it.key() );
    if ( found == mFeatures.end() )
    {
      result = false;
      continue;
    }
    found->setGeometry( it.value() );
  }
  mExtentDirty = true;
  return result;
}

bool VlmMemoryProvider::truncate()
{
  {
    QWriteLocker locker( &mLock );
    invalidateOrdered( mOrdered, mOrderedValid );
    // Fields and the id counter stay, so features added later do not take up the ids of those
    // removed here.
    mFeatures.clear();
    mExtentDirty = true;
  }
  clearMinMaxCache();
  return true;
}

bool VlmMemoryProvider::createSpatialIndex()
{
  // the iterators test bounding boxes, which is fast enough for memory data
  mSpatialIndex = true;
  return true;
}

VlmVectorDataProvider::Capabilities VlmMemoryProvider::capabilities() const
{
  return AddFeatures | DeleteFeatures | ChangeGeometries | ChangeAttributeValues | AddAttributes | DeleteAttributes
         | RenameAttributes | CreateSpatialIndex | SelectAtId | CircularGeometries | FastTruncate;
}

QString VlmMemoryProvider::subsetString() const
{
  return mSubsetString;
}

// A string that does not parse is refused before anything changes, so the old subset stays in
// force. An empty string removes the filter. The count flag has no use here, because
// featureCount() works the number out on each call.
bool VlmMemoryProvider::setSubsetString( const QString &theSQL, bool updateFeatureCount )
{
  Q_UNUSED( updateFeatureCount )
  if ( !theSQL.isEmpty() )
  {
    const VlmExpression expression( theSQL );
    if ( expression.hasParserError() )
    {
      // refused as a request's filter is: the reason goes to the provider's errors and the log
      const QString message = QStringLiteral( "Subset string \"%1\": %2" ).arg( theSQL, expression.parserErrorString() );
      pushError( message );
      VlmMessageLog::logMessage( message, QObject::tr( "Expressions" ), Velm::Warning );
      return false;
    }
  }
  // Setting the same string again keeps the cached extent and sends no signal.
  if ( theSQL == mSubsetString )
    return true;
  {
    QWriteLocker locker( &mLock );
    invalidateOrdered( mOrdered, mOrderedValid );
    mSubsetString = theSQL;
    // The extent covers only the features that pass the subset, so it changes along with it.
    mExtentDirty = true;
  }
  clearMinMaxCache();
  // Sent after the write lock is released: a directly connected slot may call featureCount() or
  // getFeatures(), which would wait for mLock forever if it were still held.
  emit dataChanged();
  return true;
}

VlmRectangle VlmMemoryProvider::extent() const
{
  // A write lock although this is a read: the call may refresh the cached extent and its flag,
  // which readers side by side must not do.
  QWriteLocker locker( &mLock );
  if ( mExtentDirty )
  {
    VlmExtentAccumulator rect;
    auto addGeometryOf = [&rect]( const VlmFeature & f )
    {
      rect.addGeometry( f.geometry() );
    };
    if ( mSubsetString.isEmpty() )
    {
      for ( const VlmFeature &f : mFeatures )
        addGeometryOf( f );
    }
    else
    {
      VlmMemoryFeatureSource source( mFeatures, mFields, mCrs, mSubsetString );
      // Asking for no attributes does not change which features pass, because the iterator
      // evaluates the subset on the stored feature with all its values.
      VlmFeatureIterator it = source.getFeatures( VlmFeatureRequest().setNoAttributes() );
      VlmFeature f;
      while ( it.nextFeature( f ) )
        addGeometryOf( f );
    }
    mExtent = rect.extent();
    mExtentDirty = false;
  }
  return mExtent;
}

void VlmMemoryProvider::updateExtents()
{
  QWriteLocker locker( &mLock );
  // Nothing is computed here; the next extent() call goes through the geometries again.
  mExtentDirty = true;
}

bool VlmMemoryProvider::storesFeature( VlmFeatureId fid ) const
{
  QReadLocker locker( &mLock );
  // Looks at the map alone, so a feature that the subset string hides still counts as stored.
  return mFeatures.contains( fid );
}
