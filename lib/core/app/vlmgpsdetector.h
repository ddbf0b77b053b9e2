#ifndef VLMGPSDETECTOR_H
#define VLMGPSDETECTOR_H

#include "velm_core.h"
#include "vlmgpsinformation.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QStringList>

class QTimer;
class VlmGpsConnection;

/**
 * Finds the port of a GPS device. It tries candidates one after another: a serial port at
 * each common speed, or a gpsd given as "host:port" or "host:port:device". The first
 * connection that delivers GPS data is handed out through detected(); when every candidate
 * failed, detectionFailed() is emitted.
 *
 * An empty port name tries the local gpsd and every serial port found.
 */
class VELM_CORE_EXPORT VlmGpsDetector : public QObject
{
    Q_OBJECT

  public:
    VlmGpsDetector( const QString &portName );
    ~VlmGpsDetector() override;

    //! The available ports as (port name, description) pairs; gpsd first.
    static QList<QPair<QString, QString>> availablePorts();

  public slots:
    //! Moves on to the next candidate.
    void advance();
    //! Called with the state of the connection under test.
    void detected( const VlmGpsInformation & );
    //! Called when the connection under test is destroyed.
    void connDestroyed( QObject * );

  signals:
    void detected( VlmGpsConnection * );
    void detectionFailed();

  private:
    int mPortIndex = 0;
    int mBaudIndex = -1;
    QList<QPair<QString, QString>> mPortList;
    QList<int> mBaudList;
    QPointer<VlmGpsConnection> mConn;
    QTimer *mTimeoutTimer = nullptr;
};

#endif // VLMGPSDETECTOR_H
