/*
 * Declares a symbol that draws markers at points and is built from a list of symbol layers. Size,
 * angle, unit, map unit scale and scale method are set on the symbol as a whole, and angle and
 * size each have a data-defined property beside the plain value.
 */
#ifndef VLMMARKERSYMBOL_H
#define VLMMARKERSYMBOL_H

#include "vlmsymbol.h"
#include "vlmproperty.h"

#include <QRectF>

#include "vlmfeature.h"

//! A symbol that draws markers at points.
class VELM_CORE_EXPORT VlmMarkerSymbol : public VlmSymbol
{
  public:
    explicit VlmMarkerSymbol( const QList<VlmSymbolLayer *> &layers = QList<VlmSymbolLayer *>() );

    //! A new symbol with one simple marker layer made from properties.
    static VlmMarkerSymbol *createSimple( const QMap<QString, QString> &properties );

    double angle() const;
    void setAngle( double symbolAngle );
    void setLineAngle( double lineAngle );
    double size() const;
    void setSize( double size );
    VlmUnitTypes::RenderUnit sizeUnit() const;
    void setSizeUnit( VlmUnitTypes::RenderUnit unit );
    VlmMapUnitScale sizeMapUnitScale() const;
    void setSizeMapUnitScale( const VlmMapUnitScale &scale );
    // Not const, unlike the other getters here, so it cannot be called through a const symbol.
    ScaleMethod scaleMethod();
    void setScaleMethod( ScaleMethod scaleMethod );
    VlmProperty dataDefinedAngle() const;
    void setDataDefinedAngle( const VlmProperty &property );
    VlmProperty dataDefinedSize() const;
    void setDataDefinedSize( const VlmProperty &property );

    void renderPoint( QPointF point, const VlmFeature *f, VlmRenderContext &context, int layer = -1, bool selected = false );
    // The default empty feature lets a caller ask for bounds when no feature is at hand.
    QRectF bounds( QPointF point, VlmRenderContext &context, const VlmFeature &feature = VlmFeature() ) const;

    // Narrows the return type, so callers copying a marker symbol need no cast.
    VlmMarkerSymbol *clone() const override;
};

#endif // VLMMARKERSYMBOL_H
