/*
 * Declares a surface collection narrowed to polygons, which inherits its text formats and boundary
 * from VlmMultiSurface.
 */
#ifndef VLMMULTIPOLYGON_H
#define VLMMULTIPOLYGON_H

#include "velm_core.h"
#include "vlmmultisurface.h"

/**
 * Multi polygon geometry collection.
 */
class VELM_CORE_EXPORT VlmMultiPolygon : public VlmMultiSurface
{
    Q_GADGET

  public:
    VlmMultiPolygon();

    QString geometryType() const override { return QStringLiteral( "MultiPolygon" ); }
    VlmMultiPolygon *clone() const override;
    VlmMultiPolygon *createEmptyWithSameType() const override;
    VlmMultiSurface *toCurveType() const override;

  protected:
    bool wktOmitChildType() const override { return true; }
    // Stricter than the base class: a curve polygon is a surface but is refused here. The pointer
    // must not be null.
    bool acceptsPart( const VlmAbstractGeometry *g ) const override { return VlmWkbTypes::flatType( g->wkbType() ) == VlmWkbTypes::Polygon; }
};

#endif // VLMMULTIPOLYGON_H
