#ifndef VLMMARKERSYMBOLLAYER_H
#define VLMMARKERSYMBOLLAYER_H

#include "vlmsymbollayer.h"

#include <QPointF>
#include <QRectF>

/**
 * Abstract base class for marker symbol layers: a marker of a size, angle and offset drawn
 * so that its anchor point lies on the point.
 */
class VELM_CORE_EXPORT VlmMarkerSymbolLayer : public VlmSymbolLayer
{
  public:
    enum HorizontalAnchorPoint { Left = 0, HCenter, Right };
    enum VerticalAnchorPoint { Top = 0, VCenter, Bottom };

    void startRender( VlmSymbolRenderContext &context ) override;
    virtual void renderPoint( QPointF point, VlmSymbolRenderContext &context ) = 0;
    void drawPreviewIcon( VlmSymbolRenderContext &context, QSize size ) override;

    double angle() const { return mAngle; }
    void setAngle( double angle ) { mAngle = angle; }
    void setLineAngle( double lineAngle ) { mLineAngle = lineAngle; }
    double size() const { return mSize; }
    void setSize( double size ) { mSize = size; }
    VlmUnitTypes::RenderUnit sizeUnit() const { return mSizeUnit; }
    void setSizeUnit( VlmUnitTypes::RenderUnit unit ) { mSizeUnit = unit; }
    const VlmMapUnitScale &sizeMapUnitScale() const { return mSizeMapUnitScale; }
    void setSizeMapUnitScale( const VlmMapUnitScale &scale ) { mSizeMapUnitScale = scale; }
    QPointF offset() const { return mOffset; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit unit ) { mOffsetUnit = unit; }
    const VlmMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    VlmSymbol::ScaleMethod scaleMethod() const { return mScaleMethod; }
    void setScaleMethod( VlmSymbol::ScaleMethod scaleMethod ) { mScaleMethod = scaleMethod; }
    HorizontalAnchorPoint horizontalAnchorPoint() const { return mHorizontalAnchorPoint; }
    void setHorizontalAnchorPoint( HorizontalAnchorPoint h ) { mHorizontalAnchorPoint = h; }
    VerticalAnchorPoint verticalAnchorPoint() const { return mVerticalAnchorPoint; }
    void setVerticalAnchorPoint( VerticalAnchorPoint v ) { mVerticalAnchorPoint = v; }

    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;

    //! Writes the marker as an SLD mark under element; the default writes a comment that it cannot.
    virtual void writeSldMarker( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
    {
      Q_UNUSED( props )
      element.appendChild( doc.createComment( QStringLiteral( "VlmMarkerSymbolLayer %1 not implemented yet" ).arg( layerType() ) ) );
    }

    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;

    //! Approximate bounds of the marker drawn at point, in painter units.
    virtual QRectF bounds( QPointF point, VlmSymbolRenderContext &context ) = 0;

    double estimateMaxBleed( const VlmRenderContext &context ) const override;

    // Protected members of the library's interface, declared public for the bindings.

    //! The offset of the marker in painter units.
    void markerOffset( VlmSymbolRenderContext &context, double &offsetX, double &offsetY ) const;
    //! The offset of a marker of width by height, anchored, in painter units.
    void markerOffset( VlmSymbolRenderContext &context, double width, double height, double &offsetX, double &offsetY ) const;
    //! As above with the units and map unit scales of the width and height.
    void markerOffset( VlmSymbolRenderContext &context, double width, double height, VlmUnitTypes::RenderUnit widthUnit,
                       VlmUnitTypes::RenderUnit heightUnit, double &offsetX, double &offsetY,
                       const VlmMapUnitScale &widthMapUnitScale, const VlmMapUnitScale &heightMapUnitScale ) const;
    //! offset rotated clockwise by angle degrees.
    static QPointF _rotatedOffset( QPointF offset, double angle );

    //! Writes the size, angle, offset, scale method and anchor settings into map.
    void saveMarkerProperties( QMap<QString, QString> &map ) const;
    //! Reads the settings that saveMarkerProperties() writes.
    void restoreMarkerProperties( const QMap<QString, QString> &map );

  protected:
    explicit VlmMarkerSymbolLayer( bool locked = false );
    VlmMarkerSymbolLayer( const VlmMarkerSymbolLayer &other ) = default;

    double mAngle = 0;
    double mLineAngle = 0;
    double mSize = 2.0;
    VlmUnitTypes::RenderUnit mSizeUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mSizeMapUnitScale;
    QPointF mOffset;
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;
    VlmSymbol::ScaleMethod mScaleMethod = VlmSymbol::ScaleDiameter;
    HorizontalAnchorPoint mHorizontalAnchorPoint = HCenter;
    VerticalAnchorPoint mVerticalAnchorPoint = VCenter;
};

#endif // VLMMARKERSYMBOLLAYER_H
