#ifndef VLMPROJECTTRANSLATOR_H
#define VLMPROJECTTRANSLATOR_H

#include "velm_core.h"

#include <QString>

/**
 * The interface of anything that translates the texts stored in a project: the project
 * itself, or a translator given to a read/write context.
 */
class VELM_CORE_EXPORT VlmProjectTranslator
{
  public:
    VlmProjectTranslator() = default;
    VlmProjectTranslator( const VlmProjectTranslator & ) = default;
    VlmProjectTranslator &operator=( const VlmProjectTranslator & ) = default;
    virtual ~VlmProjectTranslator() = default;

    /**
     * Translates \a sourceText, used in \a context, with the optional \a disambiguation and
     * the plural form chosen by \a n (-1 chooses the appropriate form). Returns the
     * translation, or \a sourceText itself when no translation is loaded.
     */
    virtual QString translate( const QString &context, const QString &sourceText, const char *disambiguation = nullptr, int n = -1 ) const = 0;
};

#endif // VLMPROJECTTRANSLATOR_H
