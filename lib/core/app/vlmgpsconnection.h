#ifndef VLMGPSCONNECTION_H
#define VLMGPSCONNECTION_H

#include "velm_core.h"
#include "vlmgpsinformation.h"

#include <QObject>
#include <QString>

class QIODevice;

/**
 * Reads from a Qt I/O device, keeps the latest GPS information and a connection status,
 * and announces changes through its signals. Subclasses parse the data.
 */
class VELM_CORE_EXPORT VlmGpsConnection : public QObject
{
    Q_OBJECT

  public:
    //! Connection states.
    enum Status
    {
      NotConnected = 0,
      Connected = 1,
      DataReceived = 2,
      GPSDataReceived = 3
    };

    //! Takes ownership of \a dev.
    VlmGpsConnection( QIODevice *dev );
    ~VlmGpsConnection() override;

    //! Opens the connection to the device.
    bool connect();

    //! Closes the connection to the device.
    bool close();

    //! Makes \a source the connection's device and takes ownership of it.
    void setSource( QIODevice *source );

    //! Returns the current GPS information.
    VlmGpsInformation currentGPSInformation() const { return mLastGPSInformation; }

    //! Returns the status of the connection.
    Status status() const { return mStatus; }

  signals:
    void stateChanged( const VlmGpsInformation &info );
    void nmeaSentenceReceived( const QString &substring );

  protected:
    //! The device the connection reads from.
    QIODevice *mSource = nullptr;
    //! The last decoded information.
    VlmGpsInformation mLastGPSInformation;
    //! The status of the connection.
    Status mStatus = NotConnected;

  protected slots:
    //! Parses the content available from the device.
    virtual void parseData() = 0;

  private:
    void attachSource();
    void cleanupSource();
    void clearLastGPSInformation();
};

#endif // VLMGPSCONNECTION_H
