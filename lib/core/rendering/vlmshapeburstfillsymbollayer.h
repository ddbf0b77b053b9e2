/*
 * Holds the settings of a polygon fill coloured by distance to the boundary and declares the
 * rendering that uses them. The values fall into groups: the colours or ramp, the blur, the
 * shading distance, and an offset for the drawn shape. Distance and offset each carry their own
 * unit and map unit scale, so a bare number means nothing without that pair. Inline setters only
 * store a value. startRender(), renderPolygon() and stopRender() override the fill layer's render
 * cycle, while distanceTransform() is static and works on a plain mask without a layer.
 */
#ifndef VLMSHAPEBURSTFILLSYMBOLLAYER_H
#define VLMSHAPEBURSTFILLSYMBOLLAYER_H

#include "vlmfillsymbollayer.h"

#include <QImage>
#include <memory>

class VlmColorRamp;

/**
 * A fill that shades the polygon by the distance of each pixel to its boundary, from the colour
 * at the edge to the second colour (or along a colour ramp) at the inside, optionally blurred.
 */
class VELM_CORE_EXPORT VlmShapeburstFillSymbolLayer : public VlmFillSymbolLayer
{
  public:
    // SimpleTwoColor selects the pair of the layer colour and mColor2, ColorRamp selects
    // mGradientRamp.
    enum ShapeburstColorType { SimpleTwoColor = 0, ColorRamp };

    // The five members without an initializer in the class body (blur radius, whole shape, maximum
    // distance, colour type, second colour) get their values from these parameters.
    VlmShapeburstFillSymbolLayer( const QColor &color = QColor( 0, 0, 255 ), const QColor &color2 = Qt::white,
                                  ShapeburstColorType colorType = SimpleTwoColor, int blurRadius = 0,
                                  bool useWholeShape = true, double maxDistance = 5 );
    // Declared here and defined elsewhere because VlmColorRamp is only forward declared:
    // std::unique_ptr needs the complete type to delete it.
    ~VlmShapeburstFillSymbolLayer() override;

    //! A new shapeburst fill from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    QString layerType() const override { return QStringLiteral( "ShapeburstFill" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmShapeburstFillSymbolLayer *clone() const override;
    double estimateMaxBleed( const VlmRenderContext &context ) const override;
    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;

    void setBlurRadius( int blurRadius ) { mBlurRadius = blurRadius; }
    int blurRadius() const { return mBlurRadius; }
    void setUseWholeShape( bool useWholeShape ) { mUseWholeShape = useWholeShape; }
    bool useWholeShape() const { return mUseWholeShape; }
    void setMaxDistance( double maxDistance ) { mMaxDistance = maxDistance; }
    double maxDistance() const { return mMaxDistance; }
    void setDistanceUnit( VlmUnitTypes::RenderUnit unit ) { mDistanceUnit = unit; }
    VlmUnitTypes::RenderUnit distanceUnit() const { return mDistanceUnit; }
    void setDistanceMapUnitScale( const VlmMapUnitScale &scale ) { mDistanceMapUnitScale = scale; }
    const VlmMapUnitScale &distanceMapUnitScale() const { return mDistanceMapUnitScale; }
    void setColorType( ShapeburstColorType colorType ) { mColorType = colorType; }
    ShapeburstColorType colorType() const { return mColorType; }
    //! Sets the colour ramp; the layer takes it.
    void setColorRamp( VlmColorRamp *ramp );
    // The pointer stays owned by the layer, so the caller must not delete it. It is null while no
    // ramp is held.
    VlmColorRamp *colorRamp() { return mGradientRamp.get(); }
    void setColor2( const QColor &color2 ) { mColor2 = color2; }
    QColor color2() const { return mColor2; }
    void setIgnoreRings( bool ignoreRings ) { mIgnoreRings = ignoreRings; }
    bool ignoreRings() const { return mIgnoreRings; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    QPointF offset() const { return mOffset; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit unit ) { mOffsetUnit = unit; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const VlmMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }

    /**
     * The exact Euclidean distance, in pixels, of every set pixel of mask to the nearest unset
     * pixel (or the image border); row-major, width by height.
     */
    static QVector<double> distanceTransform( const QVector<bool> &mask, int width, int height );

  private:
    // Private, so outside code copies a layer through clone(). The ramp is held in a
    // std::unique_ptr, which cannot be copied by a defaulted constructor.
    VlmShapeburstFillSymbolLayer( const VlmShapeburstFillSymbolLayer &other );

    int mBlurRadius;
    bool mUseWholeShape;
    // Measured in mDistanceUnit with mDistanceMapUnitScale, not in pixels as the results of
    // distanceTransform() are.
    double mMaxDistance;
    VlmUnitTypes::RenderUnit mDistanceUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mDistanceMapUnitScale;
    ShapeburstColorType mColorType;
    QColor mColor2;
    std::unique_ptr<VlmColorRamp> mGradientRamp;
    bool mIgnoreRings = false;
    QPointF mOffset;
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;
};

#endif // VLMSHAPEBURSTFILLSYMBOLLAYER_H
