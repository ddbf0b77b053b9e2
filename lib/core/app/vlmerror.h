#ifndef VLMERROR_H
#define VLMERROR_H

#include "velm_core.h"

#include <QList>
#include <QString>

/**
 * One message of an error report: the text, a tag naming its origin (the data library, the
 * provider, the layer) and the source location where it was created.
 */
class VELM_CORE_EXPORT VlmErrorMessage
{
  public:
    //! Output formats of an error report.
    enum Format
    {
      Text = 0,
      Html = 1
    };

    VlmErrorMessage() = default;

    /**
     * A message \a message with origin \a tag, created in \a file, \a function at \a line.
     */
    VlmErrorMessage( const QString &message, const QString &tag = QString(), const QString &file = QString(),
                     const QString &function = QString(), int line = 0 );

    QString message() const { return mMessage; }
    QString tag() const { return mTag; }
    QString file() const { return mFile; }
    QString function() const { return mFunction; }
    int line() const { return mLine; }

  private:
    QString mMessage;
    QString mTag;
    QString mFile;
    QString mFunction;
    int mLine = 0;
};

/**
 * An error report: a chain of messages from the lowest-level cause to the highest-level
 * context, which is appended last.
 */
class VELM_CORE_EXPORT VlmError
{
  public:
    VlmError() = default;

    //! A report of one message \a message with origin \a tag.
    VlmError( const QString &message, const QString &tag );

    //! Appends a message built from \a message and \a tag.
    void append( const QString &message, const QString &tag );

    //! Appends a copy of \a message.
    void append( const VlmErrorMessage &message );

    //! Returns true when the report holds no message.
    bool isEmpty() const { return mMessageList.isEmpty(); }

    //! Returns the whole report in the given \a format.
    QString message( VlmErrorMessage::Format format = VlmErrorMessage::Html ) const;

    //! Returns a short description: the first message of the chain, which is the real cause.
    QString summary() const;

    //! Empties the report.
    void clear() { mMessageList.clear(); }

    //! Returns the messages in the order in which they were appended.
    QList<VlmErrorMessage> messageList() const { return mMessageList; }

  private:
    QList<VlmErrorMessage> mMessageList;
};

#endif // VLMERROR_H
