#ifndef VLMPROJECTPROPERTYKEY_H
#define VLMPROJECTPROPERTYKEY_H

#include "velm_core.h"
#include "vlmprojectproperty.h"
#include "vlmprojectpropertyvalue.h"

#include <QHash>
#include <QStringList>

/**
 * A key node of the property tree: a named node that holds named child nodes (keys and
 * values). A key's own value is the value node stored under the key's own name.
 *
 * The key owns its children. A copy of a key holds copies of the children.
 */
class VELM_CORE_EXPORT VlmProjectPropertyKey : public VlmProjectProperty
{
  public:
    //! Creates a key named \a name with no children.
    VlmProjectPropertyKey( const QString &name = QString() );
    VlmProjectPropertyKey( const VlmProjectPropertyKey &other );
    VlmProjectPropertyKey &operator=( const VlmProjectPropertyKey &other );
    ~VlmProjectPropertyKey() override;

    //! The key's name.
    QString name() const { return mName; }

    //! Renames the key.
    void setName( const QString &name );

    //! The value node stored under the key's own name, if any.
    QVariant value() const override;

    /**
     * Replaces any child named \a keyName by a new empty key of that name and returns it;
     * the key owns it.
     */
    VlmProjectPropertyKey *addKey( const QString &keyName )
    {
      deleteChild( mProperties.take( keyName ) );
      VlmProjectPropertyKey *key = new VlmProjectPropertyKey( keyName );
      mProperties.insert( keyName, key );
      return key;
    }

    //! Removes the child named \a keyName and deletes it; a missing name does nothing.
    void removeKey( const QString &keyName )
    {
      deleteChild( mProperties.take( keyName ) );
    }

    /**
     * Replaces any child named \a name by a new value node holding \a value and returns it;
     * the key owns it.
     */
    VlmProjectPropertyValue *setValue( const QString &name, const QVariant &value )
    {
      deleteChild( mProperties.take( name ) );
      VlmProjectPropertyValue *property = new VlmProjectPropertyValue( value );
      mProperties.insert( name, property );
      return property;
    }

    //! Sets the key's own value: the value node stored under the key's name.
    VlmProjectPropertyValue *setValue( const QVariant &value )
    {
      const QString name = mName;
      return setValue( name, value );
    }

    //! The number of children.
    int count() const { return mProperties.count(); }

    //! Whether the key has no children.
    bool isEmpty() const { return mProperties.isEmpty(); }

    bool isKey() const override { return true; }
    bool isValue() const override { return false; }
    bool isLeaf() const override;

    void dump( int tabs = 0 ) const override;
    bool readXml( const QDomNode &keyNode ) override;
    bool writeXml( const QString &nodeName, QDomElement &element, QDomDocument &document ) override;

    //! Appends to \a entries the names of the children that hold no keys (values and leaf keys).
    void entryList( QStringList &entries ) const;

    //! Appends to \a entries the names of the children that hold keys.
    void subkeyList( QStringList &entries ) const;

    //! Empties the name and removes every child.
    virtual void clear()
    {
      mName.clear();
      clearKeys();
    }

    //! Deletes every child.
    virtual void clearKeys()
    {
      const QHash<QString, VlmProjectProperty *> children = mProperties;
      mProperties = QHash<QString, VlmProjectProperty *>();
      for ( VlmProjectProperty *child : children )
      {
        if ( child )
          deleteChild( child );
      }
    }

    //! The child named \a propertyName, or null.
    VlmProjectProperty *find( const QString &propertyName ) const
    {
      return mProperties.value( propertyName );
    }

  private:
    QString mName;
    QHash<QString, VlmProjectProperty *> mProperties;

    static void deleteChild( VlmProjectProperty *child ) { delete child; }
    void copyChildren( const VlmProjectPropertyKey &other );
};

#endif // VLMPROJECTPROPERTYKEY_H
