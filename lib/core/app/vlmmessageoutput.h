#ifndef VLMMESSAGEOUTPUT_H
#define VLMMESSAGEOUTPUT_H

#include "velm_core.h"

#include <QObject>
#include <QString>

/**
 * Shows one titled message to the user without tying the library to a user interface.
 * After showing, an output deletes itself.
 */
class VELM_CORE_EXPORT VlmMessageOutput
{
  public:
    //! Kind of message text.
    enum MessageType
    {
      MessageText = 0,
      MessageHtml = 1
    };

    virtual ~VlmMessageOutput() = default;

    //! Sets the message; it is not shown until showMessage().
    virtual void setMessage( const QString &message, MessageType msgType ) = 0;

    //! Appends to the current message.
    virtual void appendMessage( const QString &message ) = 0;

    //! Sets the title.
    virtual void setTitle( const QString &title ) = 0;

    //! Shows the message; the output deletes itself afterwards.
    virtual void showMessage( bool blocking = true ) = 0;

    //! Shows a blocking message through the application's output.
    static void showMessage( const QString &title, const QString &message, MessageType msgType );

    //! Returns a new output object of the running application.
    static VlmMessageOutput *createMessageOutput();
};

/**
 * The console output: writes the message to standard output.
 */
class VELM_CORE_EXPORT VlmMessageOutputConsole : public QObject, public VlmMessageOutput
{
    Q_OBJECT

  public:
    VlmMessageOutputConsole() = default;

    void setMessage( const QString &message, MessageType msgType ) override { mMessage = message; mMsgType = msgType; }
    void appendMessage( const QString &message ) override { mMessage += message; }
    void setTitle( const QString &title ) override { mTitle = title; }
    void showMessage( bool blocking = true ) override;

  signals:
    //! Emitted when the object is about to be destroyed and must no longer be used.
    void destroyed();

  private:
    QString mMessage;
    QString mTitle;
    MessageType mMsgType = MessageText;
};

#endif // VLMMESSAGEOUTPUT_H
