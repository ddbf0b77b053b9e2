#ifndef VLMXMLUTILS_H
#define VLMXMLUTILS_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QVariant>

#include "vlmrectangle.h"
#include "vlmunittypes.h"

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
    //! Reads the distance unit that writeMapUnits() wrote into \a element (its text).
    static VlmUnitTypes::DistanceUnit readMapUnits( const QDomElement &element );

    //! Reads the rectangle that writeRectangle() wrote into \a element.
    static VlmRectangle readRectangle( const QDomElement &element );

    //! Writes \a units as a new "units" element of \a doc.
    static QDomElement writeMapUnits( VlmUnitTypes::DistanceUnit units, QDomDocument &doc );

    //! Writes \a rect as a new "extent" element of \a doc, with xmin, ymin, xmax and ymax children.
    static QDomElement writeRectangle( const VlmRectangle &rect, QDomDocument &doc );

    //! Writes \a value as a new element of \a doc.
    static QDomElement writeVariant( const QVariant &value, QDomDocument &doc );

    //! Reads a value written by writeVariant() from \a element.
    static QVariant readVariant( const QDomElement &element );

    /**
     * The UTF-8 text of \a document, each level indented by \a indent spaces, like
     * QDomDocument::toByteArray() but the same bytes for the same document in every process:
     * the attributes of each element are written in the order of their names (QtXml's own
     * order follows its per-process hash seed). Namespace declarations that elements and
     * attributes made with a namespace need are added where QtXml adds them.
     */
    static QByteArray toByteArray( const QDomDocument &document, int indent = 2 );
};

#endif // VLMXMLUTILS_H
