/*
 * Keeps the state that a read or write of a document carries along: path resolver, translator,
 * category stack and collected messages. enterCategory() pushes a category and returns a popper
 * that calls leaveCategory() when destroyed, while pushMessage() stamps each message with the
 * stack of that moment. takeMessages() hands the messages over at the end.
 */
#include "vlmreadwritecontext.h"

VlmReadWriteContext::VlmReadWriteContext()
  : mProjectTranslator( &mDefaultTranslator )
{
}

VlmReadWriteContext::VlmReadWriteContext( const VlmReadWriteContext &other )
  : mPathResolver( other.mPathResolver )
  , mMessages( other.mMessages )
  , mCategories( other.mCategories )
{
  // Categories are copied without their poppers, so they stay in the copy until leaveCategory() is
  // called on it.
  mProjectTranslator = adoptedTranslator( other );
}

VlmReadWriteContext &VlmReadWriteContext::operator=( const VlmReadWriteContext &other )
{
  if ( this != &other )
  {
    mPathResolver = other.mPathResolver;
    mMessages = other.mMessages;
    mCategories = other.mCategories;
    mProjectTranslator = adoptedTranslator( other );
  }
  return *this;
}

VlmReadWriteContext::~VlmReadWriteContext() = default;

VlmProjectTranslator *VlmReadWriteContext::adoptedTranslator( const VlmReadWriteContext &other )
{
  // The source's default translator dies with the source: refer to our own instead.
  if ( other.mProjectTranslator == &other.mDefaultTranslator )
    return &mDefaultTranslator;
  return other.mProjectTranslator;
}

const VlmPathResolver &VlmReadWriteContext::pathResolver() const
{
  return mPathResolver;
}

void VlmReadWriteContext::setPathResolver( const VlmPathResolver &resolver )
{
  mPathResolver = resolver;
}

void VlmReadWriteContext::pushMessage( const QString &message, Velm::MessageLevel level )
{
  mMessages.append( ReadWriteMessage( message, level, mCategories ) );
}

VlmReadWriteContextCategoryPopper VlmReadWriteContext::enterCategory( const QString &category, const QString &details )
{
  // Category "Layer" with details "roads" is stored as "Layer :: roads"; without details it is
  // just "Layer".
  mCategories.append( details.isEmpty() ? category : QStringLiteral( "%1 :: %2" ).arg( category, details ) );
  // The caller must keep the popper in a variable: a discarded one leaves the category again at
  // the end of the statement.
  return VlmReadWriteContextCategoryPopper( *this );
}

void VlmReadWriteContext::leaveCategory()
{
  if ( !mCategories.isEmpty() )
    mCategories.removeLast();
}

QList<VlmReadWriteContext::ReadWriteMessage> VlmReadWriteContext::takeMessages()
{
  QList<ReadWriteMessage> messages;
  messages.swap( mMessages );
  return messages;
}

void VlmReadWriteContext::setProjectTranslator( VlmProjectTranslator *projectTranslator )
{
  // Null is stored as given, so readers must check projectTranslator() before using it.
  mProjectTranslator = projectTranslator;
}

QString VlmReadWriteContext::DefaultTranslator::translate( const QString &, const QString &sourceText, const char *, int ) const
{
  return sourceText;
}
