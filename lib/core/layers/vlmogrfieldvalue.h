#ifndef VLMOGRFIELDVALUE_H
#define VLMOGRFIELDVALUE_H

#include "velm_core.h"

#include <QString>
#include <QVariant>

#include <ogr_api.h>

/**
 * Values as OGR's fields hold them, for the two places that write features through OGR (the
 * "ogr" provider and the vector file writer): the field type that holds a value's type, a
 * value set on a field as its type holds it, and OGR's own text of a value, which a text
 * field receives for a type its format cannot hold.
 */
class VELM_CORE_EXPORT VlmOgrFieldValue
{
  public:
    //! The OGR field type that holds values of \a type (with items of \a subType for a list).
    static OGRFieldType fieldType( QVariant::Type type, QVariant::Type subType, OGRFieldSubType &sub );

    /**
     * Sets \a value on the field \a index of \a f in the way the field's OGR type holds it.
     * The value is taken as it converts: callers that must refuse what a field cannot hold
     * check it first.
     */
    static void set( OGRFeatureH f, int index, const QVariant &value );

    //! OGR's text form of \a value: a list as "(3:1,2,3)", binary data in hexadecimal.
    static QString text( const QVariant &value );
};

#endif // VLMOGRFIELDVALUE_H
