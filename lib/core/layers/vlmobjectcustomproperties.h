#ifndef VLMOBJECTCUSTOMPROPERTIES_H
#define VLMOBJECTCUSTOMPROPERTIES_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomNode>
#include <QMap>
#include <QStringList>
#include <QVariant>

/**
 * A store of custom properties: string keys and variant values, saved in and read from an
 * XML element named "customproperties".
 *
 * Each property is a "property" element with the attributes "key" and "type" (the variant's
 * type name); scalar values are in the "value" attribute, lists and maps are child
 * "property" elements (the keys of list items are their positions).
 */
class VELM_CORE_EXPORT VlmObjectCustomProperties
{
  public:
    //! A new empty store.
    VlmObjectCustomProperties() = default;

    //! The stored keys, in ascending order.
    QStringList keys() const { return mMap.keys(); }

    //! Stores \a value under \a key, over any value stored there.
    void setValue( const QString &key, const QVariant &value ) { mMap[key] = value; }

    //! The value stored under \a key, or \a defaultValue.
    QVariant value( const QString &key, const QVariant &defaultValue = QVariant() ) const { return mMap.value( key, defaultValue ); }

    //! Removes the value of \a key.
    void remove( const QString &key ) { mMap.remove( key ); }

    /**
     * Reads the "customproperties" child element of \a parentNode: the properties whose key
     * starts with \a keyStartsWith, or all when it is empty. Stored properties with that
     * prefix are dropped first.
     */
    void readXml( const QDomNode &parentNode, const QString &keyStartsWith = QString() );

    //! Writes the properties as a "customproperties" child element of \a parentNode.
    void writeXml( QDomNode &parentNode, QDomDocument &doc ) const;

  private:
    QMap<QString, QVariant> mMap;
};

#endif // VLMOBJECTCUSTOMPROPERTIES_H
