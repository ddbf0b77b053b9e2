/*
 * Declares a collection restricted to point parts, with the serialising, copying and boundary
 * methods of a geometry collection. The protected hooks fix what may be added and how parts appear
 * in WKT.
 */
#ifndef VLMMULTIPOINT_H
#define VLMMULTIPOINT_H

#include "velm_core.h"
#include "vlmgeometrycollection.h"

/**
 * Multi point geometry collection.
 */
class VELM_CORE_EXPORT VlmMultiPoint : public VlmGeometryCollection
{
    Q_GADGET

  public:
    VlmMultiPoint();

    QString geometryType() const override { return QStringLiteral( "MultiPoint" ); }
    VlmMultiPoint *clone() const override;
    void clear() override;
    bool fromWkt( const QString &wkt ) override;
    QDomElement asGml2( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QString asJson( int precision = 17 ) const override;
    VlmMultiPoint *createEmptyWithSameType() const override;
    VlmAbstractGeometry *boundary() const override;
    VlmMultiPoint *toCurveType() const override;

  protected:
    bool wktOmitChildType() const override { return true; }
    // Compares flat types, so Point, PointZ, PointM and PointZM all pass. The pointer is
    // dereferenced without a test and must not be null.
    bool acceptsPart( const VlmAbstractGeometry *g ) const override { return VlmWkbTypes::flatType( g->wkbType() ) == VlmWkbTypes::Point; }
};

#endif // VLMMULTIPOINT_H
