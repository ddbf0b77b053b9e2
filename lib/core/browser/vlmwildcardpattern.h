#ifndef VLMWILDCARDPATTERN_H
#define VLMWILDCARDPATTERN_H

#include "velm_core.h"

#include <QString>

/**
 * Wildcard patterns as the browser's filters read them, turned into regular expressions of the
 * same meaning: * any run of characters (a run of stars is one), ? one character, [...] a set
 * of characters, everything else itself. The filters match with QRegularExpression, whose
 * compilation takes time linear in the pattern's length (QRegExp's grows with its square:
 * seconds for a pattern of a few hundred thousand characters).
 */
class VELM_CORE_EXPORT VlmWildcardPattern
{
  public:
    //! The regular expression that matches what \a pattern matches, unanchored.
    static QString toRegularExpression( const QString &pattern );
};

#endif // VLMWILDCARDPATTERN_H
