#ifndef VLMNETWORKCONTENTFETCHERREGISTRY_H
#define VLMNETWORKCONTENTFETCHERREGISTRY_H

#include "velm_core.h"

#include <QObject>

//! The application-wide registry of temporarily downloaded files.
class VELM_CORE_EXPORT VlmNetworkContentFetcherRegistry : public QObject
{
    Q_OBJECT

  public:
    explicit VlmNetworkContentFetcherRegistry( QObject *parent = nullptr )
      : QObject( parent )
    {}

  private:
    Q_DISABLE_COPY( VlmNetworkContentFetcherRegistry )
};

#endif // VLMNETWORKCONTENTFETCHERREGISTRY_H
