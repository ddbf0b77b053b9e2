#ifndef VLMMAPTOPIXEL_H
#define VLMMAPTOPIXEL_H

#include "velm_core.h"
#include "vlmpointxy.h"
#include "vlmunittypes.h"

#include <QPoint>
#include <QString>
#include <QTransform>

/**
 * Converts between map coordinates and device (pixel) coordinates for one map view, from the
 * map units per pixel, the map centre, the output size in pixels and the rotation.
 *
 * Device y grows downwards; the map centre lies at the centre of the output.
 */
class VELM_CORE_EXPORT VlmMapToPixel
{
  public:
    //! A transform with the given parameters; the rotation is in degrees clockwise.
    VlmMapToPixel( double mapUnitsPerPixel, double centerX, double centerY, int widthPixels, int heightPixels, double rotation );

    //! A transform with only the map units per pixel set.
    explicit VlmMapToPixel( double mapUnitsPerPixel );

    //! An identity-like transform (one map unit per pixel), to be filled with setParameters().
    VlmMapToPixel();

    //! A transform for the scale denominator \a scale of a map in \a mapUnits on a screen of \a dpi.
    static VlmMapToPixel fromScale( double scale, VlmUnitTypes::DistanceUnit mapUnits, double dpi = 96 );

    double mapUnitsPerPixel() const { return mMapUnitsPerPixel; }
    void setMapUnitsPerPixel( double mapUnitsPerPixel );

    //! The map width in pixels.
    int mapWidth() const { return mWidth; }
    //! The map height in pixels.
    int mapHeight() const { return mHeight; }
    //! The rotation in degrees clockwise.
    double mapRotation() const { return mRotation; }

    //! Sets the rotation (degrees clockwise) about the centre \a cx, \a cy in map units.
    void setMapRotation( double degrees, double cx, double cy );

    void setParameters( double mapUnitsPerPixel, double centerX, double centerY, int widthPixels, int heightPixels, double rotation );

    double xCenter() const { return mXCenter; }
    double yCenter() const { return mYCenter; }

    //! The parameters as text.
    QString showParameters() const;

    VlmPointXY toMapCoordinates( int x, int y ) const;
    VlmPointXY toMapCoordinates( QPoint p ) const;
    VlmPointXY toMapCoordinates( double x, double y ) const;

    //! Device to map coordinates (the older name of toMapCoordinates).
    VlmPointXY toMapPoint( double x, double y ) const { return toMapCoordinates( x, y ); }

    //! Map to device coordinates of a point.
    VlmPointXY transform( const VlmPointXY &p ) const;
    //! Map to device coordinates, written into \a p.
    void transform( VlmPointXY *p ) const;
    VlmPointXY transform( double x, double y ) const;
    //! Device to map coordinates of \a x and \a y, in place.
    void transformInPlace( double &x, double &y ) const;

    //! The matrix that maps map coordinates to device coordinates.
    QTransform transform() const { return mMatrix; }

  private:
    void updateMatrix();

    double mMapUnitsPerPixel = 1;
    int mWidth = 1;
    int mHeight = 1;
    double mRotation = 0;
    double mXCenter = 0.5;
    double mYCenter = 0.5;
    QTransform mMatrix;
};

#endif
