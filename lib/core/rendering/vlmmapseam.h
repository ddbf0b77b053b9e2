#ifndef VLMMAPSEAM_H
#define VLMMAPSEAM_H

// The seam of a map: where a source in geographic coordinates is cut when it is drawn into the
// map's system. A world projection puts the longitudes just east and just west of its seam (180
// degrees for one centred on Greenwich, the central meridian plus 180 for one centred elsewhere)
// on opposite edges of the map, and many cannot draw a pole, or only as a line. A ring that
// crosses the seam, transformed vertex by vertex, would run as a band across the whole map; a
// ring round a pole (Antarctica) bounds the polar cap only once it is closed along the seam and
// the pole; and a ring reaching beyond the latitudes the projection draws (web Mercator stops at
// 85.06 degrees) runs off to huge or undefined coordinates.
//
// VlmMapSeam works out once per map (per coordinate transform of a layer into it) where the map
// is cut and which latitudes it keeps, and then gives each geometry's pieces, cut at the seam
// and each moved to its own side of the map, and each ring kept inside the drawable latitudes.
// The pieces of a feature's geometry are worked out once for the feature and shared by every
// symbol and symbol layer that draws it.

#include "velm_core.h"
#include "vlmcoordinatetransform.h"

#include <QPolygonF>

#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

class VlmAbstractGeometry;
class VlmGeometry;
class VlmCurve;
class VlmPolygon;

class VELM_CORE_EXPORT VlmMapSeam
{
  public:

    /**
     * How a map cuts a source in geographic coordinates drawn into it.
     *
     * The seam is the longitude where points just east and just west of it land far apart on the
     * map. A map in degrees and a world projection centred on the prime meridian (web Mercator,
     * Equal Earth, Robinson ...) are cut at 180 degrees; one centred elsewhere (a Pacific-centred
     * Mercator or Equal Earth) at its central meridian plus 180, and so is a cone whose gap lies
     * there. NaN where the map is not cut there: a polar system, or a local one that cannot draw
     * that longitude.
     *
     * The band is the latitudes that polygon rings are kept within before they are transformed:
     * the destination's valid area where that area goes round the whole earth but stops short of
     * a pole (web Mercator ends at 85.06 degrees, a polar stereographic system at its standard
     * parallel); for a map cut at a seam whose projection cannot draw a pole, or puts it further
     * from the equator than twice the map's half width (a Mercator centred on the Pacific, whose
     * area of use is not the whole earth), the latitude where the map is as tall as it is wide, as
     * the web's square Mercator stops.
     */
    struct Cut
    {
      double seam = std::numeric_limits<double>::quiet_NaN();
      //! The meridian the map is centred on, in (-180, 180]: 0 for a map cut at 180 or not cut.
      double centre = 0;
      bool band = false;
      double south = -90;
      double north = 90;
    };

    //! The pieces a geometry is drawn as.
    using Pieces = std::vector<std::unique_ptr<VlmAbstractGeometry>>;

    //! The seam of the map that \a ct draws into; nothing is cut for a source that is not geographic.
    explicit VlmMapSeam( const VlmCoordinateTransform &ct );
    ~VlmMapSeam();

    VlmMapSeam( const VlmMapSeam & ) = delete;
    VlmMapSeam &operator=( const VlmMapSeam & ) = delete;

    //! Whether the source is in geographic coordinates (else the seam leaves every geometry alone).
    bool isGeographic() const { return mGeographic; }

    //! Where the map is cut and the latitudes it keeps.
    const Cut &cut() const { return mCut; }

    /**
     * Whether the ring \a ring of a polygon (in the source's coordinates) is to be passed through
     * clipRing() before it is transformed.
     */
    bool clipsRing( const VlmCurve &ring ) const;

    /**
     * Keeps the points of a polygon ring in geographic coordinates inside the band of latitudes
     * the map draws; a ring round a pole is first closed along the map's seam and the pole. A ring
     * wholly beyond the band is emptied.
     */
    void clipRing( QPolygonF &ring ) const;

    /**
     * The pieces to draw of \a polygon (or of the line \a line, when \a polygon is null) in the
     * source's coordinates, cut at the map's seam. Returns false, with nothing added, when the
     * geometry is drawn as it is.
     */
    bool cutGeometry( const VlmPolygon *polygon, const VlmCurve *line, Pieces &pieces ) const;

    /**
     * The pieces of the part \a part (the polygon \a polygon or the line \a line) of the feature
     * geometry \a whole being drawn, as cutGeometry() gives them. For \a whole itself and each of
     * its parts they are worked out once while the same geometry is drawn (by any number of
     * symbols and symbol layers). Null when the part is drawn as it is.
     */
    std::shared_ptr<const Pieces> pieces( const VlmGeometry &whole, const VlmAbstractGeometry *part,
                                          const VlmPolygon *polygon, const VlmCurve *line ) const;

  private:
    bool mGeographic = false;
    Cut mCut;

    // the pieces of the parts of the last feature geometry drawn, by part
    struct Memo;
    mutable std::mutex mMutex;
    mutable std::unique_ptr<Memo> mMemo;
};

#endif // VLMMAPSEAM_H
