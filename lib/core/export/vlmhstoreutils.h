#ifndef VLMHSTOREUTILS_H
#define VLMHSTOREUTILS_H

#include "velm_core.h"

#include <QString>
#include <QVariantMap>

/**
 * Encoding and decoding of the hstore key/value text format (the text form of PostgreSQL's
 * hstore type): "key"=>"value" pairs separated by commas, NULL for a null value.
 */
namespace VlmHstoreUtils
{
  //! The map as one hstore string; null values are written as NULL.
  VELM_CORE_EXPORT QString build( const QVariantMap &map );

  //! The map that the hstore string holds; malformed text gives the pairs read before the fault.
  VELM_CORE_EXPORT QVariantMap parse( const QString &string );
}

#endif // VLMHSTOREUTILS_H
