#ifndef VLMHTMLUTILS_H
#define VLMHTMLUTILS_H

#include "velm_core.h"

#include <QStringList>

//! HTML helpers.
class VELM_CORE_EXPORT VlmHtmlUtils
{
  public:
    //! Returns the HTML of one "ul" element holding \a values as items.
    static QString buildBulletList( const QStringList &values );
};

#endif // VLMHTMLUTILS_H
