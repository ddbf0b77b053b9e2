#ifndef VLMNMEACONNECTION_H
#define VLMNMEACONNECTION_H

#include "velm_core.h"
#include "vlmgpsconnection.h"

/**
 * Evaluates NMEA 0183 sentences coming from a GPS device: GGA, RMC, GSV, VTG and GSA.
 * Sentences with a wrong checksum and text that is no sentence are skipped.
 */
class VELM_CORE_EXPORT VlmNmeaConnection : public VlmGpsConnection
{
    Q_OBJECT

  public:
    VlmNmeaConnection( QIODevice *device );
    ~VlmNmeaConnection() override = default;

  protected slots:
    //! Parses the content available from the device.
    void parseData() override;

  protected:
    //! The received text that is not yet split into sentences.
    QString mStringBuffer;

    //! Splits mStringBuffer into sentences and processes them.
    void processStringBuffer();
    //! Process GGA sentence.
    void processGgaSentence( const char *data, int len );
    //! Process RMC sentence.
    void processRmcSentence( const char *data, int len );
    //! Process GSV sentence.
    void processGsvSentence( const char *data, int len );
    //! Process VTG sentence.
    void processVtgSentence( const char *data, int len );
    //! Process GSA sentence.
    void processGsaSentence( const char *data, int len );

  private:
    // Satellites collected from the GSV sentences of the group being received.
    QList<VlmSatelliteInfo> mPendingSatellites;
    // Whether the last sentence given to a process method was well formed.
    bool mLastSentenceValid = false;
};

#endif // VLMNMEACONNECTION_H
