#ifndef VLMTASKMANAGER_H
#define VLMTASKMANAGER_H

#include "velm_core.h"

#include <QObject>

//! Runs background tasks and keeps track of them.
class VELM_CORE_EXPORT VlmTaskManager : public QObject
{
    Q_OBJECT

  public:
    explicit VlmTaskManager( QObject *parent = nullptr )
      : QObject( parent )
    {}

  private:
    Q_DISABLE_COPY( VlmTaskManager )
};

#endif // VLMTASKMANAGER_H
