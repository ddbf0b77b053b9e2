#ifndef VLMSATELLITEINFO_H
#define VLMSATELLITEINFO_H

#include "velm_core.h"

//! One satellite in view of a GPS receiver.
class VELM_CORE_EXPORT VlmSatelliteInfo
{
  public:
    //! The satellite's number (PRN).
    int id;
    //! True when the receiver uses the satellite for its fix.
    bool inUse;
    //! Elevation in degrees.
    int elevation;
    //! Azimuth in degrees from true north.
    int azimuth;
    //! Signal to noise ratio in dB, or -1 when not tracking.
    int signal;
};

#endif // VLMSATELLITEINFO_H
