#ifndef VLMMULTILINESTRING_H
#define VLMMULTILINESTRING_H

#include "velm_core.h"
#include "vlmmulticurve.h"

/**
 * Multi line string geometry collection.
 */
class VELM_CORE_EXPORT VlmMultiLineString : public VlmMultiCurve
{
    Q_GADGET

  public:
    VlmMultiLineString();

    QString geometryType() const override { return QStringLiteral( "MultiLineString" ); }
    VlmMultiLineString *clone() const override;
    VlmMultiLineString *createEmptyWithSameType() const override;
    VlmMultiCurve *toCurveType() const override;
    //! Returns a copy with every curve reversed; ownership to the caller.
    VlmMultiLineString *reversed() const;

  protected:
    bool wktOmitChildType() const override { return true; }
    bool acceptsPart( const VlmAbstractGeometry *g ) const override { return VlmWkbTypes::flatType( g->wkbType() ) == VlmWkbTypes::LineString; }
};

#endif // VLMMULTILINESTRING_H
