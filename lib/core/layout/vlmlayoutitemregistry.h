#ifndef VLMLAYOUTITEMREGISTRY_H
#define VLMLAYOUTITEMREGISTRY_H

#include "velm_core.h"

#include <QObject>

//! The application-wide registry of layout item types.
class VELM_CORE_EXPORT VlmLayoutItemRegistry : public QObject
{
    Q_OBJECT

  public:
    explicit VlmLayoutItemRegistry( QObject *parent = nullptr )
      : QObject( parent )
    {}

  private:
    Q_DISABLE_COPY( VlmLayoutItemRegistry )
};

#endif // VLMLAYOUTITEMREGISTRY_H
