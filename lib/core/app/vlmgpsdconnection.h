#ifndef VLMGPSDCONNECTION_H
#define VLMGPSDCONNECTION_H

#include "velm_core.h"
#include "vlmnmeaconnection.h"

/**
 * Evaluates NMEA sentences coming from a gpsd daemon at a host and port, for one device
 * (all devices when the device is empty).
 */
class VELM_CORE_EXPORT VlmGpsdConnection : public VlmNmeaConnection
{
    Q_OBJECT

  public:
    VlmGpsdConnection( const QString &host, qint16 port, const QString &device );
    ~VlmGpsdConnection() override = default;

  private slots:
    void connected();
    void error( int socketError );

  private:
    QString mDevice;
};

#endif // VLMGPSDCONNECTION_H
