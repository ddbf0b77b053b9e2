#ifndef VLMACTION_H
#define VLMACTION_H

#include "velm_core.h"
#include "vlmexpressioncontextscope.h"

#include <QIcon>
#include <QSet>
#include <QSharedPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

class VlmVectorLayer;
class VlmFeature;
class VlmExpressionContext;
class QDomNode;

/**
 * Utility class that encapsulates an action based on vector attributes: a command, interpreted
 * as its type says, with the name, title, icon and action scopes under which it is offered.
 *
 * Running an action replaces each [% expression %] of the command with the expression's value
 * for the feature. Values never become program text: a command is split into its program and
 * arguments before the values are put in, each value stays inside the argument it stands in,
 * and the program is started without a shell. In Python actions a value is written as a
 * Python literal (a number, None, or a string literal; inside a string literal its characters
 * are escaped), and in URLs it is percent-encoded.
 */
class VELM_CORE_EXPORT VlmAction
{
  public:
    enum ActionType
    {
      Generic,
      GenericPython,
      Mac,
      Windows,
      Unix,
      OpenUrl,
    };

    VlmAction() = default;
    VlmAction( ActionType type, const QString &description, const QString &command, bool capture = false, bool enabledOnlyWhenEditable = false )
      : mType( type ), mDescription( description ), mCommand( command ), mCaptureOutput( capture )
      , mId( QUuid::createUuid() ), mIsEnabledOnlyWhenEditable( enabledOnlyWhenEditable ) {}
    VlmAction( ActionType type, const QString &description, const QString &action, const QString &icon, bool capture,
               const QString &shortTitle = QString(), const QSet<QString> &actionScopes = QSet<QString>(),
               const QString &notificationMessage = QString(), bool enabledOnlyWhenEditable = false )
      : mType( type ), mDescription( description ), mShortTitle( shortTitle ), mIcon( icon ), mCommand( action )
      , mCaptureOutput( capture ), mActionScopes( actionScopes ), mNotificationMessage( notificationMessage )
      , mId( QUuid::createUuid() ), mIsEnabledOnlyWhenEditable( enabledOnlyWhenEditable ) {}

    QString name() const { return mDescription; }
    QString shortTitle() const { return mShortTitle; }
    QUuid id() const { return mId; }
    bool isValid() const { return !mId.isNull(); }
    QString iconPath() const { return mIcon; }
    QIcon icon() const { return QIcon( mIcon ); }
    QString command() const { return mCommand; }
    QString notificationMessage() const { return mNotificationMessage; }
    ActionType type() const { return mType; }
    bool capture() const { return mCaptureOutput; }
    bool isEnabledOnlyWhenEditable() const { return mIsEnabledOnlyWhenEditable; }
    //! Whether the action can run on the current platform.
    bool runable() const;

    //! Runs the action for \a feature of \a layer in \a expressionContext.
    void run( VlmVectorLayer *layer, const VlmFeature &feature, const VlmExpressionContext &expressionContext ) const;
    //! Runs the action in \a expressionContext.
    void run( const VlmExpressionContext &expressionContext ) const;

    QSet<QString> actionScopes() const;
    void setActionScopes( const QSet<QString> &actionScopes );
    void readXml( const QDomNode &actionNode );
    void writeXml( QDomNode &actionsNode ) const;
    void setExpressionContextScope( const VlmExpressionContextScope &scope );
    VlmExpressionContextScope expressionContextScope() const;

    //! The program and the arguments of a command, each [% expression %] replaced by its value in \a context.
    static QStringList commandArguments( const QString &command, const VlmExpressionContext *context );
    //! Python code with each [% expression %] replaced by a literal of its value in \a context.
    static QString substitutePythonCode( const QString &code, const VlmExpressionContext *context );
    //! A URL with each [% expression %] replaced by its percent-encoded value in \a context.
    static QString substituteUrl( const QString &url, const VlmExpressionContext *context );

  private:
    ActionType mType = Generic;
    QString mDescription;
    QString mShortTitle;
    QString mIcon;
    QString mCommand;
    bool mCaptureOutput = false;
    QSet<QString> mActionScopes;
    QString mNotificationMessage;
    QSharedPointer<QObject> mAction;
    QUuid mId;
    VlmExpressionContextScope mExpressionContextScope;
    bool mIsEnabledOnlyWhenEditable = false;
};

#endif // VLMACTION_H
