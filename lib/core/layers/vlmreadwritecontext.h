#ifndef VLMREADWRITECONTEXT_H
#define VLMREADWRITECONTEXT_H

#include "velm_core.h"
#include "velm.h"
#include "vlmpathresolver.h"
#include "vlmprojecttranslator.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class VlmReadWriteContextCategoryPopper;

/**
 * The context of reading or writing a project or layer definition as XML.
 *
 * It carries the path resolver that converts the paths stored in the document, the
 * translator of the stored texts, the stack of categories that names where in the document
 * the reading code is, and the messages that the operation collects for its caller.
 */
class VELM_CORE_EXPORT VlmReadWriteContext
{
  public:

    //! A warning or error collected during a read or write, with the categories it was pushed in.
    class VELM_CORE_EXPORT ReadWriteMessage
    {
      public:
        //! Creates a message with its \a level and the \a categories it belongs to.
        ReadWriteMessage( const QString &message, Velm::MessageLevel level = Velm::Warning, const QStringList &categories = QStringList() )
          : mMessage( message )
          , mLevel( level )
          , mCategories( categories )
        {}

        //! The message text.
        QString message() const { return mMessage; }

        //! The message level.
        Velm::MessageLevel level() const { return mLevel; }

        //! The categories of the message, innermost last.
        QStringList categories() const { return mCategories; }

      private:
        QString mMessage;
        Velm::MessageLevel mLevel;
        QStringList mCategories;
    };

    //! Creates a context with no base path; texts are returned untranslated.
    VlmReadWriteContext();

    //! Copies the resolver, messages, categories and translator of \a other.
    VlmReadWriteContext( const VlmReadWriteContext &other );

    VlmReadWriteContext &operator=( const VlmReadWriteContext &other );

    ~VlmReadWriteContext();

    //! The path resolver used to read and write paths.
    const VlmPathResolver &pathResolver() const;

    //! Sets the path resolver (a copy is kept).
    void setPathResolver( const VlmPathResolver &resolver );

    //! Appends a message, recorded with the current categories.
    void pushMessage( const QString &message, Velm::MessageLevel level = Velm::Warning );

    /**
     * Enters a category made of \a category and \a details. The category stays entered until
     * the returned popper is destroyed.
     */
    VlmReadWriteContextCategoryPopper enterCategory( const QString &category, const QString &details = QString() );

    //! Leaves the innermost category; does nothing when no category is entered.
    void leaveCategory();

    //! The current categories, innermost last.
    QStringList categories() const { return mCategories; }

    //! Returns the stored messages and removes them from the context.
    QList<VlmReadWriteContext::ReadWriteMessage> takeMessages();

    //! The translator of stored texts (the context's own one, which returns texts unchanged, by default).
    const VlmProjectTranslator *projectTranslator() const { return mProjectTranslator; }

    /**
     * Sets the translator of stored texts; it replaces the default translator. The context
     * does not take ownership: \a projectTranslator must outlive its use by the context.
     */
    void setProjectTranslator( VlmProjectTranslator *projectTranslator );

  private:

    //! Returns every text unchanged.
    class DefaultTranslator : public VlmProjectTranslator
    {
      public:
        QString translate( const QString &context, const QString &sourceText, const char *disambiguation = nullptr, int n = -1 ) const override;
    };

    VlmPathResolver mPathResolver;
    QList<VlmReadWriteContext::ReadWriteMessage> mMessages;
    QStringList mCategories;
    VlmProjectTranslator *mProjectTranslator = nullptr;
    DefaultTranslator mDefaultTranslator;

    // Lives exactly as long as this context (a copy has its own): a popper that outlives its
    // context sees it expired and leaves nothing.
    std::shared_ptr<int> mLifetime = std::make_shared<int>( 0 );
    friend class VlmReadWriteContextCategoryPopper;

    // The translator of a copy: the source's own default translator becomes the copy's own.
    VlmProjectTranslator *adoptedTranslator( const VlmReadWriteContext &other );
};

#include "vlmreadwritecontextcategorypopper.h"

#endif // VLMREADWRITECONTEXT_H
