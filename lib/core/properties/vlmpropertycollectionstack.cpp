/*
 * Layers several owned collections and answers as though they were one. Single-property lookup
 * walks from the last appended collection down and stops at the first that is active for the key,
 * and value() is built on that lookup. Yes/no queries need just one matching collection, while
 * key, field and preparation calls visit the whole stack. The destructor, assignment and
 * successful loading delete the held collections through clear(), so pointers obtained earlier
 * from at() or collection() must not be used once those have run.
 */
#include "vlmpropertycollectionstack.h"

#include "vlmexpressioncontext.h"

#include <QVariantMap>

VlmPropertyCollectionStack::~VlmPropertyCollectionStack()
{
  clear();
}

VlmPropertyCollectionStack::VlmPropertyCollectionStack( const VlmPropertyCollectionStack &other )
  : VlmAbstractPropertyCollection( other )
{
  // Copying the pointers instead would leave two stacks deleting the same collections.
  for ( const VlmPropertyCollection *collection : other.mStack )
    mStack << new VlmPropertyCollection( *collection );
}

VlmPropertyCollectionStack &VlmPropertyCollectionStack::operator=( const VlmPropertyCollectionStack &other )
{
  // Without this test, self-assignment would delete the very collections that are about to be
  // copied.
  if ( this == &other )
    return *this;
  setName( other.name() );
  clear();
  for ( const VlmPropertyCollection *collection : other.mStack )
    mStack << new VlmPropertyCollection( *collection );
  return *this;
}

void VlmPropertyCollectionStack::clear()
{
  qDeleteAll( mStack );
  mStack.clear();
}

void VlmPropertyCollectionStack::appendCollection( VlmPropertyCollection *collection )
{
  // A collection held twice would be deleted twice by clear(), so a repeated pointer is ignored
  // and keeps its original position.
  if ( !collection || mStack.contains( collection ) )
    return;
  mStack.append( collection );
}

// takeAt() closes the gap, so collections above the taken one move down by one: after taking index
// 0 of three, the former 1 and 2 become 0 and 1.
VlmPropertyCollection *VlmPropertyCollectionStack::takeCollection( int index )
{
  return index >= 0 && index < mStack.count() ? mStack.takeAt( index ) : nullptr;
}

VlmPropertyCollection *VlmPropertyCollectionStack::at( int index )
{
  return index >= 0 && index < mStack.count() ? mStack.at( index ) : nullptr;
}

const VlmPropertyCollection *VlmPropertyCollectionStack::at( int index ) const
{
  return index >= 0 && index < mStack.count() ? mStack.at( index ) : nullptr;
}

VlmPropertyCollection *VlmPropertyCollectionStack::collection( const QString &name )
{
  // The search starts at the bottom, the reverse of property(), so among collections sharing a
  // name the one with the lowest priority is returned.
  for ( VlmPropertyCollection *collection : qAsConst( mStack ) )
  {
    if ( collection->name() == name )
      return collection;
  }
  return nullptr;
}

bool VlmPropertyCollectionStack::hasActiveProperties() const
{
  for ( const VlmPropertyCollection *collection : mStack )
  {
    if ( collection->hasActiveProperties() )
      return true;
  }
  return false;
}

bool VlmPropertyCollectionStack::hasDynamicProperties() const
{
  for ( const VlmPropertyCollection *collection : mStack )
  {
    if ( collection->hasDynamicProperties() )
      return true;
  }
  return false;
}

bool VlmPropertyCollectionStack::isActive( int key ) const
{
  for ( const VlmPropertyCollection *collection : mStack )
  {
    if ( collection->isActive( key ) )
      return true;
  }
  return false;
}

// For a key active in collections 0 and 1 but inactive in 2, the walk skips 2 and returns the
// property of 1.
VlmProperty VlmPropertyCollectionStack::property( int key ) const
{
  // Latest appended first: it has the highest priority. The stored property is read through
  // the collection's own accessor, so that a collection's reimplementation of it is used.
  for ( auto it = mStack.crbegin(); it != mStack.crend(); ++it )
  {
    VlmPropertyCollection *collection = *it;
    if ( collection->isActive( key ) )
      return collection->property( key );
  }
  return VlmProperty();
}

QVariant VlmPropertyCollectionStack::value( int key, const VlmExpressionContext &context, const QVariant &defaultValue ) const
{
  const VlmProperty p = property( key );
  if ( !p )
    return defaultValue;
  return p.value( context, defaultValue );
}

QSet<QString> VlmPropertyCollectionStack::referencedFields( const VlmExpressionContext &context ) const
{
  QSet<QString> fields;
  for ( const VlmPropertyCollection *collection : mStack )
    fields.unite( collection->referencedFields( context ) );
  return fields;
}

bool VlmPropertyCollectionStack::prepare( const VlmExpressionContext &context ) const
{
  bool result = true;
  // The call precedes && so that one failing collection does not keep those after it from being
  // prepared.
  for ( const VlmPropertyCollection *collection : mStack )
    result = collection->prepare( context ) && result;
  return result;
}

QSet<int> VlmPropertyCollectionStack::propertyKeys() const
{
  QSet<int> keys;
  for ( const VlmPropertyCollection *collection : mStack )
    keys.unite( collection->propertyKeys() );
  return keys;
}

bool VlmPropertyCollectionStack::hasProperty( int key ) const
{
  for ( const VlmPropertyCollection *collection : mStack )
  {
    if ( collection->hasProperty( key ) )
      return true;
  }
  return false;
}

QVariant VlmPropertyCollectionStack::toVariant( const VlmPropertiesDefinition &definitions ) const
{
  QVariantMap stack;
  stack.insert( QStringLiteral( "name" ), name() );
  stack.insert( QStringLiteral( "type" ), QStringLiteral( "stack" ) );
  // Written bottom to top, so appending in list order on load restores the same priorities.
  QVariantList collections;
  for ( const VlmPropertyCollection *collection : mStack )
    collections.append( collection->toVariant( definitions ) );
  stack.insert( QStringLiteral( "collections" ), collections );
  return stack;
}

bool VlmPropertyCollectionStack::loadVariant( const QVariant &configuration, const VlmPropertiesDefinition &definitions )
{
  if ( configuration.type() != QVariant::Map )
    return false;
  const QVariantMap stack = configuration.toMap();
  // Checked before clear(), so a map of another type, such as a single saved collection, leaves
  // the stack as it was.
  if ( stack.value( QStringLiteral( "type" ) ).toString() != QLatin1String( "stack" ) )
    return false;

  clear();
  setName( stack.value( QStringLiteral( "name" ) ).toString() );
  const QVariantList collections = stack.value( QStringLiteral( "collections" ) ).toList();
  for ( const QVariant &stored : collections )
  {
    VlmPropertyCollection *collection = new VlmPropertyCollection();
    collection->loadVariant( stored, definitions );
    mStack.append( collection );
  }
  return true;
}
