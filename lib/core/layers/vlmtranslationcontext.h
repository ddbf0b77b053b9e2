#ifndef VLMTRANSLATIONCONTEXT_H
#define VLMTRANSLATIONCONTEXT_H

#include "velm_core.h"

#include <QList>
#include <QPointer>
#include <QString>

class VlmProject;

/**
 * The context in which project strings that need translation are collected, and from which
 * they are written as a Qt Linguist TS file.
 */
class VELM_CORE_EXPORT VlmTranslationContext
{
  public:
    VlmTranslationContext() = default;

    //! The project being translated (not owned), or null (also once the project is deleted).
    VlmProject *project() const;

    //! Sets the project being translated; the context does not own it.
    void setProject( VlmProject *project );

    //! The name of the TS file that writeTsFile() writes.
    QString fileName() const { return mFileName; }

    //! Sets the name of the TS file that writeTsFile() writes.
    void setFileName( const QString &fileName ) { mFileName = fileName; }

    /**
     * Records \a source as a text to translate, used in \a context (the layer name and the
     * sub-category of the object). A text registered twice in one context is kept once.
     */
    void registerTranslation( const QString &context, const QString &source );

    /**
     * Writes the registered texts as a TS file for \a locale to fileName(), grouped by their
     * contexts, every translation unfinished. Failures go to the message log.
     */
    void writeTsFile( const QString &locale );

  private:
    struct TranslatableObject
    {
      QString context;
      QString source;
    };

    QPointer<VlmProject> mProject;
    QString mFileName;
    QList<TranslatableObject> mTranslatableObjects;
};

#endif // VLMTRANSLATIONCONTEXT_H
