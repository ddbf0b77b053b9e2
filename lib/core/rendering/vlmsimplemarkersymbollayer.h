#ifndef VLMSIMPLEMARKERSYMBOLLAYER_H
#define VLMSIMPLEMARKERSYMBOLLAYER_H

#include "vlmsimplemarkersymbollayerbase.h"

#include <QBrush>
#include <QImage>
#include <QPen>

class QPainter;

//! A simple marker symbol layer: a rendered shape with solid fill color and a stroke.
class VELM_CORE_EXPORT VlmSimpleMarkerSymbolLayer : public VlmSimpleMarkerSymbolLayerBase
{
  public:
    VlmSimpleMarkerSymbolLayer( Shape shape = Circle, double size = 2.0, double angle = 0.0,
                                VlmSymbol::ScaleMethod scaleMethod = VlmSymbol::ScaleDiameter,
                                const QColor &color = QColor( 255, 0, 0 ), const QColor &strokeColor = QColor( 35, 35, 35 ),
                                Qt::PenJoinStyle penJoinStyle = Qt::BevelJoin );

    //! A new simple marker from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new layer read from an SLD symbolizer element, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "SimpleMarker" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void renderPoint( QPointF point, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    //! The layer as an OGR feature style string (OGR's style syntax: PEN, BRUSH, SYMBOL tools).
    QString ogrFeatureStyle( double mmScaleFactor, double mapUnitScaleFactor ) const override;
    VlmSimpleMarkerSymbolLayer *clone() const override;
    void writeSldMarker( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;

    QColor strokeColor() const override { return mStrokeColor; }
    void setStrokeColor( const QColor &color ) override { mStrokeColor = color; }
    QColor fillColor() const override { return color(); }
    void setFillColor( const QColor &color ) override { setColor( color ); }
    Qt::PenStyle strokeStyle() const { return mStrokeStyle; }
    void setStrokeStyle( Qt::PenStyle style ) { mStrokeStyle = style; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }
    double strokeWidth() const { return mStrokeWidth; }
    void setStrokeWidth( double w ) { mStrokeWidth = w; }
    VlmUnitTypes::RenderUnit strokeWidthUnit() const { return mStrokeWidthUnit; }
    void setStrokeWidthUnit( VlmUnitTypes::RenderUnit u ) { mStrokeWidthUnit = u; }
    //! The map unit scale of the stroke width.
    const VlmMapUnitScale &strokeWidthMapUnitScale() const { return mStrokeWidthMapUnitScale; }
    //! Sets the map unit scale of the stroke width.
    void setStrokeWidthMapUnitScale( const VlmMapUnitScale &scale ) { mStrokeWidthMapUnitScale = scale; }

    double estimateMaxBleed( const VlmRenderContext &context ) const override;

    // Protected members of the library's interface, declared public for the bindings.

    /**
     * Draws the marker shape with \a p, centred on the painter's origin, at the layer's size and
     * rotation. It does not set the painter's pen or brush to the symbol's fill or stroke: the
     * caller's pen and brush are used. Nothing is drawn without a painter.
     */
    void drawMarker( QPainter *p, VlmSymbolRenderContext &context );

    /**
     * Prepares the cache images of the marker (normal and selected) at its size in \a context.
     * Returns true in case of success, false if the cache image size is too large (the cache is
     * then left empty).
     */
    bool prepareCache( VlmSymbolRenderContext &context );

  private:
    //! The largest side of a cache image, in pixels.
    static constexpr int MAXIMUM_CACHE_SIZE = 3000;

    //! The pen and brush of the marker, with the selection colour when \a selected.
    void markerPenAndBrush( VlmSymbolRenderContext &context, bool selected, QPen &pen, QBrush &brush ) const;

    QColor mStrokeColor;
    Qt::PenStyle mStrokeStyle = Qt::SolidLine;
    double mStrokeWidth = 0;
    VlmUnitTypes::RenderUnit mStrokeWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mStrokeWidthMapUnitScale;
    Qt::PenJoinStyle mPenJoinStyle = Qt::BevelJoin;

    // the drawing state prepared for rendering
    QImage mCache;
    QImage mSelCache;
};

#endif // VLMSIMPLEMARKERSYMBOLLAYER_H
