#ifndef VLMSIMPLELINESYMBOLLAYER_H
#define VLMSIMPLELINESYMBOLLAYER_H

#include "vlmlinesymbollayer.h"

//! A simple line symbol layer: a solid, dashed or dotted pen of a width and colour.
class VELM_CORE_EXPORT VlmSimpleLineSymbolLayer : public VlmLineSymbolLayer
{
  public:
    VlmSimpleLineSymbolLayer( const QColor &color = QColor( 35, 35, 35 ), double width = 0.26, Qt::PenStyle penStyle = Qt::SolidLine );

    //! A new simple line from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new layer read from an SLD symbolizer element, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "SimpleLine" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override { Q_UNUSED( context ) }
    void renderPolyline( const QPolygonF &points, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    //! The layer as an OGR feature style string (OGR's style syntax: PEN, BRUSH, SYMBOL tools).
    QString ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const override;
    VlmSimpleLineSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;

    Qt::PenStyle penStyle() const { return mPenStyle; }
    void setPenStyle( Qt::PenStyle style ) { mPenStyle = style; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }
    Qt::PenCapStyle penCapStyle() const { return mPenCapStyle; }
    void setPenCapStyle( Qt::PenCapStyle style ) { mPenCapStyle = style; }
    bool useCustomDashPattern() const { return mUseCustomDashPattern; }
    void setUseCustomDashPattern( bool b ) { mUseCustomDashPattern = b; }
    QVector<qreal> customDashVector() const { return mCustomDashVector; }
    void setCustomDashVector( const QVector<qreal> &vector ) { mCustomDashVector = vector; }

    //! The units for lengths used in the custom dash pattern (see setCustomDashPatternUnit()).
    VlmUnitTypes::RenderUnit customDashPatternUnit() const { return mCustomDashPatternUnit; }
    //! Sets the units for lengths used in the custom dash pattern (see customDashPatternUnit()).
    void setCustomDashPatternUnit( VlmUnitTypes::RenderUnit unit ) { mCustomDashPatternUnit = unit; }
    const VlmMapUnitScale &customDashPatternMapUnitScale() const { return mCustomDashPatternMapUnitScale; }
    void setCustomDashPatternMapUnitScale( const VlmMapUnitScale &scale ) { mCustomDashPatternMapUnitScale = scale; }

    //! Whether the line is only drawn inside polygons, any part outside being clipped away.
    //! It has an effect only when the line renders polygon rings.
    bool drawInsidePolygon() const { return mDrawInsidePolygon; }
    //! Sets whether the line is only drawn inside polygons (see drawInsidePolygon()).
    void setDrawInsidePolygon( bool drawInsidePolygon ) { mDrawInsidePolygon = drawInsidePolygon; }

    void renderPolygonStroke( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) override;

    Qt::PenStyle dxfPenStyle() const override { return mPenStyle; }
    QVector<qreal> dxfCustomDashPattern( VlmUnitTypes::RenderUnit &unit ) const override;

  private:
    Qt::PenStyle mPenStyle = Qt::SolidLine;
    Qt::PenJoinStyle mPenJoinStyle = Qt::BevelJoin;
    Qt::PenCapStyle mPenCapStyle = Qt::SquareCap;
    bool mUseCustomDashPattern = false;
    QVector<qreal> mCustomDashVector;
    VlmUnitTypes::RenderUnit mCustomDashPatternUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mCustomDashPatternMapUnitScale;
    bool mDrawInsidePolygon = false;
};

#endif // VLMSIMPLELINESYMBOLLAYER_H
