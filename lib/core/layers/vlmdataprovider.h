#ifndef VLMDATAPROVIDER_H
#define VLMDATAPROVIDER_H

#include "velm_core.h"

#include <QObject>
#include <QString>

/**
 * Base class of the data providers: the objects that read a layer's data from its source.
 */
class VELM_CORE_EXPORT VlmDataProvider : public QObject
{
    Q_OBJECT

  public:
    //! A provider of the data source \a uri.
    explicit VlmDataProvider( const QString &uri = QString() )
      : mDataSourceURI( uri )
    {}

    //! The key of the provider, for example "memory" or "ogr".
    virtual QString name() const = 0;

    //! The data source of the provider.
    QString dataSourceUri() const { return mDataSourceURI; }

  private:
    QString mDataSourceURI;
};

#endif // VLMDATAPROVIDER_H
