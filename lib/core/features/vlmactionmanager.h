#ifndef VLMACTIONMANAGER_H
#define VLMACTIONMANAGER_H

#include "velm_core.h"
#include "vlmaction.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QUuid>

class VlmVectorLayer;
class VlmFeature;
class VlmExpressionContext;
class VlmExpressionContextScope;
class QDomNode;

/**
 * Storage and management of the actions of a layer, which can run custom code or applications
 * on the attributes of a feature, with a default action per action scope. The manager does not
 * own its layer.
 */
class VELM_CORE_EXPORT VlmActionManager : public QObject
{
    Q_OBJECT

  public:
    VlmActionManager( VlmVectorLayer *layer )
      : mLayer( layer ) {}

    QUuid addAction( VlmAction::ActionType type, const QString &name, const QString &command, bool capture = false );
    QUuid addAction( VlmAction::ActionType type, const QString &name, const QString &command, const QString &icon, bool capture = false );
    void addAction( const VlmAction &action );
    void removeAction( const QUuid &actionId );
    //! Runs the action with \a actionId for \a feature in \a context.
    void doAction( const QUuid &actionId, const VlmFeature &feature, const VlmExpressionContext &context );
    //! Runs the action for \a feature; field_index, field_name and field_value describe the field at \a defaultValueIndex.
    void doAction( const QUuid &actionId, const VlmFeature &feature, int defaultValueIndex = 0, const VlmExpressionContextScope &scope = VlmExpressionContextScope() );
    void clearActions();
    //! The actions offered in \a actionScope; all actions for a null scope.
    QList<VlmAction> actions( const QString &actionScope = QString() ) const;
    VlmVectorLayer *layer() const { return mLayer; }
    bool writeXml( QDomNode &layer_node ) const;
    bool readXml( const QDomNode &layer_node );
    VlmAction action( const QUuid &id );
    void setDefaultAction( const QString &actionScope, const QUuid &actionId );
    VlmAction defaultAction( const QString &actionScope );

  private:
    QList<VlmAction> mActions;
    VlmVectorLayer *mLayer = nullptr;
    QMap<QString, QUuid> mDefaultActions;
    bool mOnNotifyConnected = false;
};

#endif // VLMACTIONMANAGER_H
