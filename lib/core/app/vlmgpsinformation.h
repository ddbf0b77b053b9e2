#ifndef VLMGPSINFORMATION_H
#define VLMGPSINFORMATION_H

#include "velm_core.h"

#include <QMetaType>
#include "vlmsatelliteinfo.h"

#include <QChar>
#include <QDateTime>
#include <QList>

/**
 * One snapshot of what a GPS connection has decoded: position, motion, precision, fix and
 * satellites. Latitude and longitude are decimal degrees (south and west negative),
 * elevation metres above mean sea level, speed km/h and direction degrees from true north.
 */
class VELM_CORE_EXPORT VlmGpsInformation
{
  public:
    double latitude;
    double longitude;
    double elevation;
    double speed;
    double direction;
    QList<VlmSatelliteInfo> satellitesInView;
    double pdop;
    double hdop;
    double vdop;
    double hacc;
    double vacc;
    QDateTime utcDateTime;
    //! 'M' for a manual and 'A' for an automatic choice between 2D and 3D fixes.
    QChar fixMode;
    //! 1: no fix, 2: 2D, 3: 3D.
    int fixType;
    //! The fix quality: 0 invalid, 1 GPS, 2 differential GPS ...
    int quality;
    int satellitesUsed;
    //! 'A' for valid data, 'V' for a navigation receiver warning.
    QChar status;
    //! The numbers of the satellites used for the fix.
    QList<int> satPrn;
    //! True when the last group of satellite-in-view sentences was complete.
    bool satInfoComplete;
};

Q_DECLARE_METATYPE( VlmGpsInformation )

#endif // VLMGPSINFORMATION_H
