#ifndef VLMPROCESSINGREGISTRY_H
#define VLMPROCESSINGREGISTRY_H

#include "velm_core.h"

#include <QObject>

//! The application-wide registry of processing providers, algorithms, parameters and outputs.
class VELM_CORE_EXPORT VlmProcessingRegistry : public QObject
{
    Q_OBJECT

  public:
    explicit VlmProcessingRegistry( QObject *parent = nullptr )
      : QObject( parent )
    {}

  private:
    Q_DISABLE_COPY( VlmProcessingRegistry )
};

#endif // VLMPROCESSINGREGISTRY_H
