#ifndef VLMSIMPLEFILLSYMBOLLAYER_H
#define VLMSIMPLEFILLSYMBOLLAYER_H

#include "vlmfillsymbollayer.h"

#include <QBrush>
#include <QPen>
#include <QPointF>

class QPainter;

//! A simple fill symbol layer: a brush of a style and colour with a stroke.
class VELM_CORE_EXPORT VlmSimpleFillSymbolLayer : public VlmFillSymbolLayer
{
  public:
    VlmSimpleFillSymbolLayer( const QColor &color = QColor( 0, 0, 255 ), Qt::BrushStyle style = Qt::SolidPattern,
                              const QColor &strokeColor = QColor( 35, 35, 35 ), Qt::PenStyle strokeStyle = Qt::SolidLine,
                              double strokeWidth = 0.26, Qt::PenJoinStyle penJoinStyle = Qt::BevelJoin );

    //! A new simple fill from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new layer read from an SLD symbolizer element, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "SimpleFill" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    //! The layer as an OGR feature style string (OGR's style syntax: PEN, BRUSH, SYMBOL tools).
    QString ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const override;
    VlmSimpleFillSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;

    QColor strokeColor() const override { return mStrokeColor; }
    void setStrokeColor( const QColor &color ) override { mStrokeColor = color; }
    QColor fillColor() const override { return color(); }
    void setFillColor( const QColor &color ) override { setColor( color ); }
    Qt::BrushStyle brushStyle() const { return mBrushStyle; }
    void setBrushStyle( Qt::BrushStyle style ) { mBrushStyle = style; }
    Qt::PenStyle strokeStyle() const { return mStrokeStyle; }
    void setStrokeStyle( Qt::PenStyle style ) { mStrokeStyle = style; }
    double strokeWidth() const { return mStrokeWidth; }
    void setStrokeWidth( double w ) { mStrokeWidth = w; }
    VlmUnitTypes::RenderUnit strokeWidthUnit() const { return mStrokeWidthUnit; }
    void setStrokeWidthUnit( VlmUnitTypes::RenderUnit u ) { mStrokeWidthUnit = u; }
    //! The map unit scale of the stroke width.
    const VlmMapUnitScale &strokeWidthMapUnitScale() const { return mStrokeWidthMapUnitScale; }
    //! Sets the map unit scale of the stroke width.
    void setStrokeWidthMapUnitScale( const VlmMapUnitScale &scale ) { mStrokeWidthMapUnitScale = scale; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }
    QPointF offset() const { return mOffset; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit u ) { mOffsetUnit = u; }
    //! The map unit scale of the offset.
    const VlmMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    //! Sets the map unit scale of the offset.
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    void setMapUnitScale( const VlmMapUnitScale &scale ) override { mStrokeWidthMapUnitScale = scale; mOffsetMapUnitScale = scale; }
    VlmMapUnitScale mapUnitScale() const override { return mStrokeWidthMapUnitScale == mOffsetMapUnitScale ? mStrokeWidthMapUnitScale : VlmMapUnitScale(); }

    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override { mStrokeWidthUnit = unit; mOffsetUnit = unit; }
    VlmUnitTypes::RenderUnit outputUnit() const override { return mStrokeWidthUnit == mOffsetUnit ? mStrokeWidthUnit : VlmUnitTypes::RenderUnknownUnit; }
    double estimateMaxBleed( const VlmRenderContext &context ) const override;
    Qt::PenStyle dxfPenStyle() const override { return mStrokeStyle; }
    Qt::BrushStyle dxfBrushStyle() const override { return mBrushStyle; }

  private:
    Qt::BrushStyle mBrushStyle;
    QColor mStrokeColor;
    Qt::PenStyle mStrokeStyle;
    double mStrokeWidth;
    VlmUnitTypes::RenderUnit mStrokeWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mStrokeWidthMapUnitScale;
    Qt::PenJoinStyle mPenJoinStyle;
    QPointF mOffset;
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;

    /**
     * The painter's pen, brush and antialiasing when a render cycle started, put back when it
     * stops: the features in between change them only where they differ, so that a vector
     * output (PDF) does not get a new graphics state for every polygon. Never copied: a clone
     * starts outside any render cycle.
     */
    struct PainterState
    {
      PainterState() = default;
      PainterState( const PainterState & ) {}
      PainterState &operator=( const PainterState & ) { return *this; }
      QPainter *painter = nullptr;
      QPen pen;
      QBrush brush;
      bool antialiasing = false;
    };
    PainterState mStartState;
};

#endif // VLMSIMPLEFILLSYMBOLLAYER_H
