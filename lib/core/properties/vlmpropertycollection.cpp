/*
 * Stores properties in a hash by integer key and answers queries about them, telling an entry that
 * merely exists from one that is active. Evaluation and preparation pass over inactive entries,
 * while key listing and lookup include them. Saving and loading translate between integer keys and
 * definition names, so matching definitions have to be supplied both ways for entries to return
 * under their keys.
 */
#include "vlmpropertycollection.h"

#include "vlmexpressioncontext.h"

#include <QVariantMap>

VlmPropertyCollection::VlmPropertyCollection( const QString &name )
  : VlmAbstractPropertyCollection( name )
{
}

QSet<int> VlmPropertyCollection::propertyKeys() const
{
  QSet<int> keys;
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
    keys.insert( it.key() );
  return keys;
}

void VlmPropertyCollection::clear()
{
  mProperties.clear();
}

bool VlmPropertyCollection::hasProperty( int key ) const
{
  return mProperties.contains( key );
}

VlmProperty VlmPropertyCollection::property( int key ) const
{
  return mProperties.value( key );
}

// operator[] inserts a default-constructed property when the key is absent, so even a mere read
// through this overload raises count() and makes hasProperty() true; the const overload returns a
// default without storing it.
VlmProperty &VlmPropertyCollection::property( int key )
{
  return mProperties[key];
}

QVariant VlmPropertyCollection::value( int key, const VlmExpressionContext &context, const QVariant &defaultValue ) const
{
  const auto it = mProperties.constFind( key );
  // The end test has to come first, since the iterator may not be dereferenced when the key is
  // absent; an inactive entry gives the default just as a missing one does.
  if ( it == mProperties.constEnd() || !it->isActive() )
    return defaultValue;
  return it->value( context, defaultValue );
}

bool VlmPropertyCollection::prepare( const VlmExpressionContext &context ) const
{
  bool result = true;
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    if ( !it->isActive() )
      continue;
    // prepare() stands left of && so that it runs even after an earlier failure: with results
    // false then true, the second property is still prepared and the total stays false.
    result = it->prepare( context ) && result;
  }
  return result;
}

QSet<QString> VlmPropertyCollection::referencedFields( const VlmExpressionContext &context ) const
{
  QSet<QString> fields;
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
    fields.unite( it->referencedFields( context ) );
  return fields;
}

bool VlmPropertyCollection::isActive( int key ) const
{
  const auto it = mProperties.constFind( key );
  return it != mProperties.constEnd() && it->isActive();
}

bool VlmPropertyCollection::hasActiveProperties() const
{
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    if ( it->isActive() )
      return true;
  }
  return false;
}

bool VlmPropertyCollection::hasDynamicProperties() const
{
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    if ( it->isActive() && ( it->propertyType() == VlmProperty::FieldBasedProperty || it->propertyType() == VlmProperty::ExpressionBasedProperty ) )
      return true;
  }
  return false;
}

QVariant VlmPropertyCollection::toVariant( const VlmPropertiesDefinition &definitions ) const
{
  QVariantMap collection;
  collection.insert( QStringLiteral( "name" ), name() );
  collection.insert( QStringLiteral( "type" ), QStringLiteral( "collection" ) );

  // Properties are stored under the names of their definitions: a key without a definition
  // has no stable name and is not stored.
  QVariantMap properties;
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    const auto def = definitions.constFind( it.key() );
    if ( def == definitions.constEnd() || def->name().isEmpty() || !*it )
      continue;
    properties.insert( def->name(), it->toVariant() );
  }
  collection.insert( QStringLiteral( "properties" ), properties );
  return collection;
}

bool VlmPropertyCollection::loadVariant( const QVariant &configuration, const VlmPropertiesDefinition &definitions )
{
  if ( configuration.type() != QVariant::Map )
    return false;
  const QVariantMap collection = configuration.toMap();

  // Clearing comes after the type check, so a variant that is not a map leaves the existing
  // contents and name untouched.
  clear();
  setName( collection.value( QStringLiteral( "name" ) ).toString() );

  const QVariantMap properties = collection.value( QStringLiteral( "properties" ) ).toMap();
  for ( auto def = definitions.constBegin(); def != definitions.constEnd(); ++def )
  {
    const auto stored = properties.constFind( def->name() );
    if ( def->name().isEmpty() || stored == properties.constEnd() )
      continue;
    // Only a property that both loads and is valid gets stored; a rejected one is dropped without
    // making the whole load fail.
    VlmProperty prop;
    if ( prop.loadVariant( stored.value() ) && prop )
      mProperties.insert( def.key(), prop );
  }
  return true;
}

void VlmPropertyCollection::setProperty( int key, const VlmProperty &property )
{
  if ( property )
    mProperties.insert( key, property );
  else
    mProperties.remove( key );
}

void VlmPropertyCollection::setProperty( int key, const QVariant &value )
{
  mProperties.insert( key, VlmProperty::fromValue( value ) );
}

// The pointer refers into the hash itself, so it must not be used after the entry is removed or
// the collection cleared.
const VlmProperty *VlmPropertyCollection::storedProperty( int key ) const
{
  const auto it = mProperties.constFind( key );
  return it == mProperties.constEnd() ? nullptr : &it.value();
}
