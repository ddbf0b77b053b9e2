#ifndef VLMPOLYGON_H
#define VLMPOLYGON_H

#include "velm_core.h"
#include "vlmcurvepolygon.h"

class VlmLineString;

/**
 * Polygon: a curve polygon whose rings are line strings.
 */
class VELM_CORE_EXPORT VlmPolygon : public VlmCurvePolygon
{
    Q_GADGET

  public:
    VlmPolygon();
    //! Builds a polygon from an exterior ring and interior rings; takes ownership of them.
    VlmPolygon( VlmLineString *exterior, const QList< VlmLineString * > &rings = QList< VlmLineString * >() );

    QString geometryType() const override { return QStringLiteral( "Polygon" ); }
    VlmPolygon *clone() const override;
    void clear() override;
    bool fromWkb( VlmConstWkbPtr &wkb ) override;
    QByteArray asWkb() const override;
    QString asWkt( int precision = 17 ) const override;
    bool insertVertex( VlmVertexId position, const VlmPoint &vertex ) override;
    VlmAbstractGeometry *boundary() const override;
    VlmAbstractGeometry *toCurveType() const override;
    VlmPolygon *createEmptyWithSameType() const override;
    VlmPolygon *surfaceToPolygon() const override;
    //! Sets the exterior ring, segmentized when it is curved; ownership to the polygon.
    void setExteriorRing( VlmCurve *ring ) override;
    //! Adds an interior ring, segmentized when it is curved; ownership to the polygon.
    void addInteriorRing( VlmCurve *ring ) override;
    //! Distance from \a point to the closest ring; NaN for an empty polygon.
    double pointDistanceToBoundary( double x, double y ) const;
};

#endif // VLMPOLYGON_H
