#ifndef VLMAUTHMANAGER_H
#define VLMAUTHMANAGER_H

#include "velm_core.h"

#include <QObject>

//! The application's authentication manager.
class VELM_CORE_EXPORT VlmAuthManager : public QObject
{
    Q_OBJECT

  public:
    explicit VlmAuthManager( QObject *parent = nullptr )
      : QObject( parent )
    {}

  private:
    Q_DISABLE_COPY( VlmAuthManager )
};

#endif // VLMAUTHMANAGER_H
