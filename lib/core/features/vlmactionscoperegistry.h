#ifndef VLMACTIONSCOPEREGISTRY_H
#define VLMACTIONSCOPEREGISTRY_H

#include "velm_core.h"
#include "vlmactionscope.h"

#include <QObject>
#include <QSet>

/**
 * The application-wide registry of action scopes. The "Canvas", "Feature", "Field" and "Layer"
 * scopes are registered by default; more can be registered at run time. A registry of one's
 * own is not normally needed: use VlmApplication::actionScopeRegistry().
 */
class VELM_CORE_EXPORT VlmActionScopeRegistry : public QObject
{
    Q_OBJECT

  public:
    explicit VlmActionScopeRegistry( QObject *parent = nullptr );

    QSet<VlmActionScope> actionScopes() const { return mActionScopes; }
    //! Registers a copy of \a actionScope; a registered scope with the same id is replaced.
    void registerActionScope( const VlmActionScope &actionScope );
    void unregisterActionScope( const VlmActionScope &actionScope );
    //! The registered scope with \a id, or an invalid scope.
    VlmActionScope actionScope( const QString &id );

  signals:
    void actionScopesChanged();

  private:
    Q_DISABLE_COPY( VlmActionScopeRegistry )
    QSet<VlmActionScope> mActionScopes;
};

#endif // VLMACTIONSCOPEREGISTRY_H
