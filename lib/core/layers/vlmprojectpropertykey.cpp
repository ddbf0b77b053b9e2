/*
 * Holds a tree of named settings and carries it to and from XML. Children sit in a hash of raw
 * pointers, so a node taken out or replaced has to be deleted by hand. Copying, reading, writing
 * and dumping recurse from a key into its children and end at value nodes. When reading, a "type"
 * attribute on an element is what makes it a value instead of a nested key.
 */
#include "vlmprojectpropertykey.h"

#include <QDebug>

VlmProjectPropertyKey::VlmProjectPropertyKey( const QString &name )
  : mName( name )
{
}

VlmProjectPropertyKey::VlmProjectPropertyKey( const VlmProjectPropertyKey &other )
  : VlmProjectProperty( other )
  , mName( other.mName )
{
  // The hash is still empty at this point, which copyChildren relies on: it inserts without
  // deleting an entry already stored under the same name.
  copyChildren( other );
}

VlmProjectPropertyKey &VlmProjectPropertyKey::operator=( const VlmProjectPropertyKey &other )
{
  if ( this != &other )
  {
    // copy first: other may be a descendant of this key
    VlmProjectPropertyKey copy( other );
    VlmProjectPropertyKey::clearKeys();
    mName = copy.mName;
    // The swap leaves the local copy with an empty hash, so its destructor deletes none of the
    // nodes this key now owns.
    mProperties.swap( copy.mProperties );
  }
  return *this;
}

VlmProjectPropertyKey::~VlmProjectPropertyKey()
{
  // The hash would free its pointers but not the nodes behind them.
  VlmProjectPropertyKey::clearKeys();
}

void VlmProjectPropertyKey::copyChildren( const VlmProjectPropertyKey &other )
{
  // every child is a node of the library's own classes (keys and values made by addKey,
  // setValue and readXml), so copying them by their class keeps the whole subtree
  for ( auto it = other.mProperties.constBegin(); it != other.mProperties.constEnd(); ++it )
  {
    VlmProjectProperty *copy = nullptr;
    if ( const VlmProjectPropertyKey *key = dynamic_cast<const VlmProjectPropertyKey *>( it.value() ) )
      copy = new VlmProjectPropertyKey( *key );
    else if ( const VlmProjectPropertyValue *value = dynamic_cast<const VlmProjectPropertyValue *>( it.value() ) )
      copy = new VlmProjectPropertyValue( *value );
    if ( copy )
      mProperties.insert( it.key(), copy );
  }
}

void VlmProjectPropertyKey::setName( const QString &name )
{
  mName = name;
}

// Gives an invalid QVariant when nothing is stored under the key's own name, and also when the
// child there is itself a key.
QVariant VlmProjectPropertyKey::value() const
{
  VlmProjectProperty *own = mProperties.value( mName );
  if ( own && own->isValue() )
    return own->value();
  return QVariant();
}

// A key "a" holding just the value "a" is a leaf; adding a child "b" ends that. A key with no
// children is not a leaf either, so subkeyList reports it.
bool VlmProjectPropertyKey::isLeaf() const
{
  // a key that holds nothing but its own value (stored under the key's name)
  if ( mProperties.count() != 1 )
    return false;
  VlmProjectProperty *only = mProperties.value( mName );
  return only && only->isValue();
}

void VlmProjectPropertyKey::dump( int tabs ) const
{
  const QString indent = indentation( tabs );
  qDebug( "%sname: %s", indent.toUtf8().constData(), mName.toUtf8().constData() );
  // Clamping before the addition keeps deep trees from indenting without end: tabs 3 gives 4,
  // while 64 and 100 both give 65.
  const int childTabs = qBound( 0, tabs, 64 ) + 1;
  const QString childIndent = indentation( childTabs );
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    VlmProjectProperty *child = it.value();
    if ( !child )
      continue;
    if ( child->isValue() )
    {
      qDebug( "%s%s: ", childIndent.toUtf8().constData(), it.key().toUtf8().constData() );
      child->dump( childTabs + 1 );
    }
    else
    {
      qDebug( "%s[%s]", childIndent.toUtf8().constData(), it.key().toUtf8().constData() );
      child->dump( childTabs + 1 );
    }
  }
}

// A node that is not an element returns false before anything is cleared, so the old children
// survive. The key's own name is not changed by reading.
bool VlmProjectPropertyKey::readXml( const QDomNode &keyNode )
{
  const QDomElement keyElement = keyNode.toElement();
  if ( keyElement.isNull() )
    return false;

  VlmProjectPropertyKey::clearKeys();
  bool ok = true;
  for ( QDomElement child = keyElement.firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
  {
    const QString name = child.tagName();
    if ( child.hasAttribute( QStringLiteral( "type" ) ) )
    {
      VlmProjectPropertyValue *value = new VlmProjectPropertyValue();
      // The read stands to the left of && so that it still runs after an earlier sibling has
      // failed.
      ok = value->readXml( child ) && ok;
      // Of two siblings with the same tag the later one wins, and the earlier node is deleted
      // here.
      deleteChild( mProperties.take( name ) );
      mProperties.insert( name, value );
    }
    else
    {
      VlmProjectPropertyKey *key = new VlmProjectPropertyKey( name );
      ok = key->readXml( child ) && ok;
      deleteChild( mProperties.take( name ) );
      mProperties.insert( name, key );
    }
  }
  return ok;
}

bool VlmProjectPropertyKey::writeXml( const QString &nodeName, QDomElement &element, QDomDocument &document )
{
  if ( !isValidNodeName( nodeName ) )
    return false;
  QDomElement keyElement = document.createElement( nodeName );
  if ( keyElement.isNull() )
    return false;

  bool ok = true;
  // sorted, so that the same tree always writes the same document
  QStringList names = mProperties.keys();
  names.sort();
  for ( const QString &name : qAsConst( names ) )
  {
    VlmProjectProperty *child = mProperties.value( name );
    if ( child && !child->writeXml( name, keyElement, document ) )
      ok = false;
  }
  // The element is attached even when a child failed, so a false result can come with a partly
  // written subtree.
  element.appendChild( keyElement );
  return ok;
}

// Appends without clearing the list, in the hash's arbitrary order. subkeyList takes the
// complement, so a non-null child lands in exactly one of the two.
void VlmProjectPropertyKey::entryList( QStringList &entries ) const
{
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    if ( it.value() && it.value()->isLeaf() )
      entries << it.key();
  }
}

void VlmProjectPropertyKey::subkeyList( QStringList &entries ) const
{
  for ( auto it = mProperties.constBegin(); it != mProperties.constEnd(); ++it )
  {
    if ( it.value() && !it.value()->isLeaf() )
      entries << it.key();
  }
}
