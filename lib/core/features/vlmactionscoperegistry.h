#ifndef VLMACTIONSCOPEREGISTRY_H
#define VLMACTIONSCOPEREGISTRY_H

#include "velm_core.h"

#include <QObject>

//! The application-wide registry of action scopes.
class VELM_CORE_EXPORT VlmActionScopeRegistry : public QObject
{
    Q_OBJECT

  public:
    explicit VlmActionScopeRegistry( QObject *parent = nullptr )
      : QObject( parent )
    {}

  private:
    Q_DISABLE_COPY( VlmActionScopeRegistry )
};

#endif // VLMACTIONSCOPEREGISTRY_H
