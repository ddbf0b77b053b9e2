#ifndef VLMOGCUTILS_H
#define VLMOGCUTILS_H

#include "velm_core.h"
#include "vlmgeometry.h"
#include "vlmrectangle.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QString>

class VlmExpression;
class VlmVectorLayer;

/**
 * Conversions between OGC encodings and the library's types: GML geometries, boxes and
 * envelopes, OGC filters (Filter Encoding 1.0 and 1.1, FES 2.0) and fill colours.
 */
class VELM_CORE_EXPORT VlmOgcUtils
{
  public:
    enum GMLVersion
    {
      GML_2_1_2,
      GML_3_1_0,
      GML_3_2_1,
    };

    enum FilterVersion
    {
      FILTER_OGC_1_0,
      FILTER_OGC_1_1,
      FILTER_FES_2_0,
    };

    //! A geometry from GML text, in the default or the "gml" namespace.
    static VlmGeometry geometryFromGML( const QString &xmlString );
    static VlmGeometry geometryFromGML( const QDomNode &geometryNode );
    static VlmRectangle rectangleFromGMLBox( const QDomNode &boxNode );
    static VlmRectangle rectangleFromGMLEnvelope( const QDomNode &envelopeNode );

    static QDomElement geometryToGML( const VlmGeometry &geometry, QDomDocument &doc, VlmOgcUtils::GMLVersion gmlVersion,
                                      const QString &srsName, bool invertAxisOrientation, const QString &gmlIdBase, int precision = 17 );
    //! GML2 or GML3, as \a format ("GML2", "GML3") names it.
    static QDomElement geometryToGML( const VlmGeometry &geometry, QDomDocument &doc, const QString &format, int precision = 17 );
    static QDomElement geometryToGML( const VlmGeometry &geometry, QDomDocument &doc, int precision = 17 );

    static QDomElement rectangleToGMLBox( VlmRectangle *box, QDomDocument &doc, int precision = 17 );
    static QDomElement rectangleToGMLBox( VlmRectangle *box, QDomDocument &doc, const QString &srsName, bool invertAxisOrientation, int precision = 17 );
    static QDomElement rectangleToGMLEnvelope( VlmRectangle *env, QDomDocument &doc, int precision = 17 );
    static QDomElement rectangleToGMLEnvelope( VlmRectangle *env, QDomDocument &doc, const QString &srsName, bool invertAxisOrientation, int precision = 17 );

    static QColor colorFromOgcFill( const QDomElement &fillElement );

    //! An expression from an OGC filter; null when the filter cannot be read.
    static VlmExpression *expressionFromOgcFilter( const QDomElement &element, VlmVectorLayer *layer = nullptr );
    static VlmExpression *expressionFromOgcFilter( const QDomElement &element, VlmOgcUtils::FilterVersion version, VlmVectorLayer *layer = nullptr );

    /**
     * An OGC Filter element for \a exp (comparisons, AND, OR, NOT, LIKE, IS NULL, BETWEEN
     * written as two comparisons, IN, arithmetic and the spatial predicates); a null element
     * with a message in \a errorMessage (and lastErrorMessage()) when it cannot be encoded.
     */
    static QDomElement expressionToOgcFilter( const VlmExpression &exp, QDomDocument &doc, QString *errorMessage = nullptr );
    static QDomElement expressionToOgcFilter( const VlmExpression &exp, QDomDocument &doc, VlmOgcUtils::GMLVersion gmlVersion,
        VlmOgcUtils::FilterVersion filterVersion, const QString &geometryName, const QString &srsName, bool honourAxisOrientation,
        bool invertAxisOrientation, QString *errorMessage = nullptr );
    static QDomElement expressionToOgcExpression( const VlmExpression &exp, QDomDocument &doc, QString *errorMessage = nullptr );
    static QDomElement expressionToOgcExpression( const VlmExpression &exp, QDomDocument &doc, VlmOgcUtils::GMLVersion gmlVersion,
        VlmOgcUtils::FilterVersion filterVersion, const QString &geometryName, const QString &srsName, bool honourAxisOrientation,
        bool invertAxisOrientation, QString *errorMessage = nullptr );

    //! The message of the last failed conversion of this thread; empty after a successful one.
    static QString lastErrorMessage();
};

#endif // VLMOGCUTILS_H
