#ifndef VLMXMLUTILS_H
#define VLMXMLUTILS_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QVariant>

/**
 * Reads and writes small pieces of XML.
 *
 * Variants are written as an "Option" element whose "type" attribute names the kind of value:
 * "invalid", "Map", "List", "StringList", "int", "double", "bool", "QString" and the other
 * scalar kinds that a string can carry.
 */
class VELM_CORE_EXPORT VlmXmlUtils
{
  public:
    //! Writes \a value as a new element of \a doc.
    static QDomElement writeVariant( const QVariant &value, QDomDocument &doc );

    //! Reads a value written by writeVariant() from \a element.
    static QVariant readVariant( const QDomElement &element );
};

#endif // VLMXMLUTILS_H
