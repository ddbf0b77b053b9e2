/*
 * Declares a collection for parts of differing surface classes, with the polygon-only variant
 * derived from it. Overrides that create objects return the concrete class, and the caller owns
 * what they return.
 */
#ifndef VLMMULTISURFACE_H
#define VLMMULTISURFACE_H

#include "velm_core.h"
#include "vlmgeometrycollection.h"
#include "vlmsurface.h"

/**
 * Multi surface geometry collection.
 */
class VELM_CORE_EXPORT VlmMultiSurface : public VlmGeometryCollection
{
    Q_GADGET

  public:
    VlmMultiSurface();

    QString geometryType() const override { return QStringLiteral( "MultiSurface" ); }
    VlmMultiSurface *clone() const override;
    void clear() override;
    bool fromWkt( const QString &wkt ) override;
    QDomElement asGml2( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QString asJson( int precision = 17 ) const override;
    VlmMultiSurface *createEmptyWithSameType() const override;
    VlmAbstractGeometry *boundary() const override;
    VlmMultiSurface *toCurveType() const override;

  protected:
    bool wktOmitChildType() const override { return false; }
    // The cast accepts subclasses of VlmSurface whatever their WKB type, and gives false for null.
    // VlmMultiPolygon replaces this with a test on the flat type.
    bool acceptsPart( const VlmAbstractGeometry *g ) const override { return dynamic_cast< const VlmSurface * >( g ) != nullptr; }
};

#endif // VLMMULTISURFACE_H
