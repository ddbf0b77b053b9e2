#ifndef VLMJSONUTILS_H
#define VLMJSONUTILS_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfields.h"

#include <QString>
#include <QVariant>
#include <QVector>

class VlmVectorLayer;
class QTextCodec;

/**
 * Helper utilities for working with JSON and GeoJSON conversions.
 */
class VELM_CORE_EXPORT VlmJsonUtils
{
  public:
    //! The JSON text of \a value, quoted and escaped where needed.
    static QString encodeValue( const QVariant &value );
    //! All attributes of \a feature as a JSON map.
    static QString exportAttributes( const VlmFeature &feature, VlmVectorLayer *layer = nullptr,
                                     const QVector<QVariant> &attributeWidgetCaches = QVector<QVariant>() );
    //! The elements of a flat JSON array, converted to \a type (when valid).
    static QVariantList parseArray( const QString &json, QVariant::Type type );
    //! The features of a GeoJSON text, with \a fields.
    static QList<VlmFeature> stringToFeatureList( const QString &string, const VlmFields &fields, QTextCodec *encoding );
    //! The fields of a GeoJSON feature collection.
    static VlmFields stringToFields( const QString &string, QTextCodec *encoding );
};

#endif // VLMJSONUTILS_H
