#ifndef VLMCENTROIDFILLSYMBOLLAYER_H
#define VLMCENTROIDFILLSYMBOLLAYER_H

#include "vlmfillsymbollayer.h"

#include <memory>

class VlmMarkerSymbol;

//! A fill that draws a marker sub-symbol at the centroid (or a point on the surface) of each polygon.
class VELM_CORE_EXPORT VlmCentroidFillSymbolLayer : public VlmFillSymbolLayer
{
  public:
    VlmCentroidFillSymbolLayer();
    ~VlmCentroidFillSymbolLayer() override;

    //! A new centroid fill from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new centroid fill from an SLD point symbolizer drawn on polygons, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "CentroidFill" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmCentroidFillSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    void setColor( const QColor &color ) override;
    QColor color() const override;
    VlmSymbol *subSymbol() override;
    bool setSubSymbol( VlmSymbol *symbol ) override;
    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    double estimateMaxBleed( const VlmRenderContext &context ) const override;

    void setPointOnSurface( bool pointOnSurface ) { mPointOnSurface = pointOnSurface; }
    bool pointOnSurface() const { return mPointOnSurface; }
    //! Whether every part of a multi-part polygon gets a marker, or only the first.
    void setPointOnAllParts( bool pointOnAllParts ) { mPointOnAllParts = pointOnAllParts; }
    bool pointOnAllParts() const { return mPointOnAllParts; }

    //! A point inside the polygon less its rings: the middle of the widest inside span of a horizontal line.
    static QPointF pointOnSurfaceOf( const QPolygonF &points, const QList<QPolygonF> *rings );

  private:
    VlmCentroidFillSymbolLayer( const VlmCentroidFillSymbolLayer &other );

    std::unique_ptr<VlmMarkerSymbol> mMarker;
    bool mPointOnSurface = false;
    bool mPointOnAllParts = true;
};

#endif // VLMCENTROIDFILLSYMBOLLAYER_H
