#ifndef VLMJSONFEATURECOUNT_H
#define VLMJSONFEATURECOUNT_H

#include "velm_core.h"

#include <QString>

/**
 * Counts the features of a GeoJSON file (the objects of its top-level "features" array) or of
 * a GeoJSON sequence (its top-level objects) in one pass over the bytes, without building
 * them: the check of a file just written, which costs a small part of what parsing it costs.
 * The scan also checks the file's structure: every string and bracket closed in order, nothing
 * but white space between values, no byte that JSON does not allow (a block of zeros that a
 * lost write leaves). Library code only.
 */
class VELM_CORE_EXPORT VlmJsonFeatureCount
{
  public:
    /**
     * The number of features of the file \a path, a GeoJSON sequence when \a sequence; -1 with
     * \a problem saying what was found where the file is not whole.
     */
    static long long count( const QString &path, bool sequence, QString &problem );
};

#endif // VLMJSONFEATURECOUNT_H
