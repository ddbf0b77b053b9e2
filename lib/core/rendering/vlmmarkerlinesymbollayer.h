/*
 * Holds the settings for drawing one marker repeatedly along a line: spacing, shift along the
 * line, placement, and whether markers turn with the line. The two lengths each carry their own
 * unit and map unit scale and are converted to painter units only while drawing, so the inline
 * setters just store values that the next draw picks up. Colour and width are passed on to the
 * marker, which the layer owns.
 */
#ifndef VLMMARKERLINESYMBOLLAYER_H
#define VLMMARKERLINESYMBOLLAYER_H

#include "vlmlinesymbollayer.h"

#include <memory>

class VlmMarkerSymbol;

//! A line layer that places a marker sub-symbol along the line: at intervals, at vertices or at its centre.
class VELM_CORE_EXPORT VlmMarkerLineSymbolLayer : public VlmLineSymbolLayer
{
  public:
    // create() and properties() store these as names, so a new value needs a name in both and a
    // case in renderPolyline.
    enum Placement { Interval = 0, Vertex, LastVertex, FirstVertex, CentralPoint, CurvePoint };

    // The interval is in millimetres until setIntervalUnit or setOutputUnit changes the unit.
    VlmMarkerLineSymbolLayer( bool rotateMarker = true, double interval = 3 );
    // Defined in the source file, where VlmMarkerSymbol is complete. The unique_ptr below cannot
    // delete a type that is only declared.
    ~VlmMarkerLineSymbolLayer() override;

    //! A new marker line from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new marker line from an SLD line symbolizer with a graphic stroke, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "MarkerLine" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPolyline( const QPolygonF &points, VlmSymbolRenderContext &context ) override;
    void renderPolygonStroke( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmMarkerLineSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    void setColor( const QColor &color ) override;
    QColor color() const override;
    VlmSymbol *subSymbol() override;
    bool setSubSymbol( VlmSymbol *symbol ) override;
    void setWidth( double width ) override;
    double width() const override;
    double estimateMaxBleed( const VlmRenderContext &context ) const override;
    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    void setDataDefinedProperty( VlmSymbolLayer::Property key, const VlmProperty &property ) override;

    bool rotateMarker() const { return mRotateMarker; }
    void setRotateMarker( bool rotate ) { mRotateMarker = rotate; }
    double interval() const { return mInterval; }
    // The value is tested only when drawing: after conversion it must be finite and above zero, or
    // no markers are drawn at intervals.
    void setInterval( double interval ) { mInterval = interval; }
    VlmUnitTypes::RenderUnit intervalUnit() const { return mIntervalUnit; }
    void setIntervalUnit( VlmUnitTypes::RenderUnit unit ) { mIntervalUnit = unit; }
    const VlmMapUnitScale &intervalMapUnitScale() const { return mIntervalMapUnitScale; }
    void setIntervalMapUnitScale( const VlmMapUnitScale &scale ) { mIntervalMapUnitScale = scale; }
    Placement placement() const { return mPlacement; }
    void setPlacement( Placement p ) { mPlacement = p; }
    double offsetAlongLine() const { return mOffsetAlongLine; }
    // May be negative or longer than the interval. Interval placement wraps it to within one
    // interval, the first and last vertex use it to move the marker inwards, and the other
    // placements ignore it.
    void setOffsetAlongLine( double offsetAlongLine ) { mOffsetAlongLine = offsetAlongLine; }
    VlmUnitTypes::RenderUnit offsetAlongLineUnit() const { return mOffsetAlongLineUnit; }
    void setOffsetAlongLineUnit( VlmUnitTypes::RenderUnit unit ) { mOffsetAlongLineUnit = unit; }
    const VlmMapUnitScale &offsetAlongLineMapUnitScale() const { return mOffsetAlongLineMapUnitScale; }
    void setOffsetAlongLineMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetAlongLineMapUnitScale = scale; }

    // Protected members of the library's interface, declared public for the bindings.
    void renderPolylineInterval( const QPolygonF &points, VlmSymbolRenderContext &context );
    void renderPolylineVertex( const QPolygonF &points, VlmSymbolRenderContext &context, Placement placement = Vertex );
    void renderPolylineCentral( const QPolygonF &points, VlmSymbolRenderContext &context );
    //! The angle in degrees of the line at the vertex (the mean of the two segments' angles inside).
    double markerAngle( const QPolygonF &points, bool isRing, int vertex );

  private:
    // Private, so copies are made through clone().
    VlmMarkerLineSymbolLayer( const VlmMarkerLineSymbolLayer &other );
    void renderMarker( QPointF point, double angle, VlmSymbolRenderContext &context );

    // When false, markers keep their own angle whatever way the line runs.
    bool mRotateMarker;
    // Measured from one marker's point to the next and not between their edges, so a marker larger
    // than this overlaps its neighbour.
    double mInterval;
    VlmUnitTypes::RenderUnit mIntervalUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mIntervalMapUnitScale;
    Placement mPlacement = Interval;
    double mOffsetAlongLine = 0;
    VlmUnitTypes::RenderUnit mOffsetAlongLineUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetAlongLineMapUnitScale;
    // Set by the constructor and not replaced by null, as setSubSymbol refuses that. Its angle and
    // opacity change during drawing, so two renders at the same time each need their own clone of
    // the layer.
    std::unique_ptr<VlmMarkerSymbol> mMarker;
};

#endif // VLMMARKERLINESYMBOLLAYER_H
