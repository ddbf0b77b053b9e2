/*
 * Declares a collection that can mix different kinds of curve, as long as each part derives from
 * VlmCurve. Its copying and converting methods narrow their return types, so callers with a
 * VlmMultiCurve need no cast. VlmMultiLineString builds on it and tightens the two protected
 * hooks.
 */
#ifndef VLMMULTICURVE_H
#define VLMMULTICURVE_H

#include "velm_core.h"
#include "vlmgeometrycollection.h"
#include "vlmcurve.h"

/**
 * Multi curve geometry collection.
 */
class VELM_CORE_EXPORT VlmMultiCurve : public VlmGeometryCollection
{
    Q_GADGET

  public:
    VlmMultiCurve();

    QString geometryType() const override { return QStringLiteral( "MultiCurve" ); }
    VlmMultiCurve *clone() const override;
    void clear() override;
    bool fromWkt( const QString &wkt ) override;
    QDomElement asGml2( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QDomElement asGml3( QDomDocument &doc, int precision = 17, const QString &ns = "gml", AxisOrder axisOrder = XY ) const override;
    QString asJson( int precision = 17 ) const override;
    VlmMultiCurve *createEmptyWithSameType() const override;
    VlmAbstractGeometry *boundary() const override;
    VlmMultiCurve *toCurveType() const override;
    //! Returns a copy with every curve reversed; ownership to the caller.
    VlmMultiCurve *reversed() const;

  protected:
    bool wktOmitChildType() const override { return false; }
    // Tests the C++ class and not the WKB type, so subclasses of VlmCurve pass too; a null pointer
    // yields false.
    bool acceptsPart( const VlmAbstractGeometry *g ) const override { return dynamic_cast< const VlmCurve * >( g ) != nullptr; }
};

#endif // VLMMULTICURVE_H
