/*
 * Declares a marker layer that keeps its shape as a name and its size as two lengths, each with a
 * unit and a map unit scale of its own. The setters store what they get without checking it; bad
 * values are dealt with at drawing time. The fill colour lives in the base class, while the
 * stroke's colour, style, join and width are held here. A layer built with no settings is a white
 * oval, 4 by 3 millimetres, with a thin dark grey outline.
 */
#ifndef VLMELLIPSESYMBOLLAYER_H
#define VLMELLIPSESYMBOLLAYER_H

#include "vlmmarkersymbollayer.h"

#include <QPainterPath>

/**
 * A marker of a shape with a major and a minor axis (ellipse, rectangle, cross, triangle ...),
 * named by its symbol name, with its own width and height.
 */
class VELM_CORE_EXPORT VlmEllipseSymbolLayer : public VlmMarkerSymbolLayer
{
  public:
    VlmEllipseSymbolLayer();
    VlmEllipseSymbolLayer( const VlmEllipseSymbolLayer &other ) = default;
    // Written by hand in the source file, unlike the copy constructor, so a new field needs a line
    // there.
    VlmEllipseSymbolLayer &operator=( const VlmEllipseSymbolLayer &other );

    //! A new ellipse marker from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new ellipse marker from an SLD mark named "ellipse" (or another shape name), or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "EllipseMarker" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPoint( QPointF point, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    // The copy is allocated with new and belongs to the caller.
    VlmEllipseSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    void writeSldMarker( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    QRectF bounds( QPointF point, VlmSymbolRenderContext &context ) override;

    // The name is not checked here; an unknown one is drawn as an ellipse.
    void setSymbolName( const QString &name ) { mSymbolName = name; }
    QString symbolName() const { return mSymbolName; }
    // Measured along the shape's own horizontal axis, before the marker is rotated. Zero or a
    // negative value makes renderPoint() skip the marker.
    void setSymbolWidth( double w ) { mSymbolWidth = w; }
    double symbolWidth() const { return mSymbolWidth; }
    // Changes the unit alone: the number is not converted, so 4 millimetres becomes 4 of the new
    // unit.
    void setSymbolWidthUnit( VlmUnitTypes::RenderUnit unit ) { mSymbolWidthUnit = unit; }
    VlmUnitTypes::RenderUnit symbolWidthUnit() const { return mSymbolWidthUnit; }
    void setSymbolWidthMapUnitScale( const VlmMapUnitScale &scale ) { mSymbolWidthMapUnitScale = scale; }
    // Refers to the layer's own field, so it must not be used after the layer is gone.
    const VlmMapUnitScale &symbolWidthMapUnitScale() const { return mSymbolWidthMapUnitScale; }
    void setSymbolHeight( double h ) { mSymbolHeight = h; }
    double symbolHeight() const { return mSymbolHeight; }
    void setSymbolHeightUnit( VlmUnitTypes::RenderUnit unit ) { mSymbolHeightUnit = unit; }
    VlmUnitTypes::RenderUnit symbolHeightUnit() const { return mSymbolHeightUnit; }
    void setSymbolHeightMapUnitScale( const VlmMapUnitScale &scale ) { mSymbolHeightMapUnitScale = scale; }
    const VlmMapUnitScale &symbolHeightMapUnitScale() const { return mSymbolHeightMapUnitScale; }

    Qt::PenStyle strokeStyle() const { return mStrokeStyle; }
    void setStrokeStyle( Qt::PenStyle strokeStyle ) { mStrokeStyle = strokeStyle; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }
    void setStrokeWidth( double w ) { mStrokeWidth = w; }
    double strokeWidth() const { return mStrokeWidth; }
    void setStrokeWidthUnit( VlmUnitTypes::RenderUnit unit ) { mStrokeWidthUnit = unit; }
    VlmUnitTypes::RenderUnit strokeWidthUnit() const { return mStrokeWidthUnit; }
    void setStrokeWidthMapUnitScale( const VlmMapUnitScale &scale ) { mStrokeWidthMapUnitScale = scale; }
    const VlmMapUnitScale &strokeWidthMapUnitScale() const { return mStrokeWidthMapUnitScale; }

    // The fill is the layer's inherited colour and not a separate field, so setColor() and this
    // setter change the same value.
    void setFillColor( const QColor &c ) override { setColor( c ); }
    QColor fillColor() const override { return color(); }
    void setStrokeColor( const QColor &c ) override { mStrokeColor = c; }
    QColor strokeColor() const override { return mStrokeColor; }

    // Overwrites the width, height and stroke units together, again without converting the
    // numbers.
    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;

  private:
    //! The shape of the symbol name, width by height painter units, centred on the origin.
    QPainterPath shapePath( double width, double height ) const;
    // False for the shapes made of open lines, which are drawn with the pen alone.
    bool shapeIsFilled() const;

    // "circle" takes both axes like the other shapes: it is round only if width and height come
    // out equal, which the defaults of 4 and 3 do not.
    QString mSymbolName = QStringLiteral( "circle" );
    double mSymbolWidth = 4;
    VlmUnitTypes::RenderUnit mSymbolWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mSymbolWidthMapUnitScale;
    double mSymbolHeight = 3;
    VlmUnitTypes::RenderUnit mSymbolHeightUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mSymbolHeightMapUnitScale;
    QColor mStrokeColor = QColor( 35, 35, 35 );
    Qt::PenStyle mStrokeStyle = Qt::SolidLine;
    Qt::PenJoinStyle mPenJoinStyle = Qt::MiterJoin;
    // Zero asks for a cosmetic pen, which is one pixel wide at any scale.
    double mStrokeWidth = 0;
    VlmUnitTypes::RenderUnit mStrokeWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mStrokeWidthMapUnitScale;
};

#endif // VLMELLIPSESYMBOLLAYER_H
