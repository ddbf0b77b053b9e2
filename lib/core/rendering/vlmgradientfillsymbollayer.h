/*
 * Declares a polygon fill that paints a gradient between two reference points, coloured by two
 * colours or by a colour ramp. Callers configure it through plain setters or through create(), and
 * the render calls then turn those settings into a brush for each polygon. The settings are simple
 * values apart from the ramp, which the layer owns and clones on copying. The static helpers for
 * stops, centroid and ramp settings use no layer state, so they can be called without a layer.
 */
#ifndef VLMGRADIENTFILLSYMBOLLAYER_H
#define VLMGRADIENTFILLSYMBOLLAYER_H

#include "vlmfillsymbollayer.h"

#include <QGradient>
#include <memory>

// A forward declaration is enough because the ramp is held by pointer; the destructor therefore
// has to be defined in the source file, where the type is complete.
class VlmColorRamp;

//! A fill of a linear, radial or conical gradient between two colours or along a colour ramp.
class VELM_CORE_EXPORT VlmGradientFillSymbolLayer : public VlmFillSymbolLayer
{
  public:
    // The numbers are written into the properties map, so existing values must keep their meaning;
    // the same goes for the three enums below. ColorRamp takes effect only while the layer holds a
    // ramp with stops.
    enum GradientColorType { SimpleTwoColor = 0, ColorRamp };
    // create() accepts the numbers from Linear to Conical, so a new type at the end needs that
    // check and the switch in renderPolygon extended.
    enum GradientType { Linear = 0, Radial, Conical };
    // Feature measures the reference points in the bounding box of the polygon, Viewport in the
    // area of the paint device.
    enum GradientCoordinateMode { Feature = 0, Viewport };
    // Decides what shows beyond the reference points: the end colours, the gradient mirrored, or
    // the gradient started over. create() accepts the numbers from Pad to Repeat.
    enum GradientSpread { Pad = 0, Reflect, Repeat };

    VlmGradientFillSymbolLayer( const QColor &color = QColor( 0, 0, 255 ), const QColor &color2 = Qt::white,
                                GradientColorType gradientColorType = SimpleTwoColor, GradientType gradientType = Linear,
                                GradientCoordinateMode coordinateMode = Feature, GradientSpread gradientSpread = Pad );
    // Copies are independent: the ramp is cloned, so changing it in one layer leaves the other
    // alone.
    VlmGradientFillSymbolLayer( const VlmGradientFillSymbolLayer &other );
    VlmGradientFillSymbolLayer &operator=( const VlmGradientFillSymbolLayer &other );
    ~VlmGradientFillSymbolLayer() override;

    //! A new gradient fill from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    QString layerType() const override { return QStringLiteral( "GradientFill" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmGradientFillSymbolLayer *clone() const override;
    // Reports how far the offset can push the fill outside the polygon, in painter units.
    double estimateMaxBleed( const VlmRenderContext &context ) const override;
    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;

    GradientType gradientType() const { return mGradientType; }
    void setGradientType( GradientType gradientType ) { mGradientType = gradientType; }
    GradientColorType gradientColorType() const { return mGradientColorType; }
    void setGradientColorType( GradientColorType gradientColorType ) { mGradientColorType = gradientColorType; }
    // The layer keeps ownership, and the pointer dies when another ramp is set. Null when no ramp
    // was given.
    VlmColorRamp *colorRamp() { return mGradientRamp.get(); }
    //! Sets the colour ramp; the layer takes it.
    void setColorRamp( VlmColorRamp *ramp );
    QColor color2() const { return mColor2; }
    void setColor2( const QColor &color2 ) { mColor2 = color2; }
    GradientCoordinateMode coordinateMode() const { return mCoordinateMode; }
    void setCoordinateMode( GradientCoordinateMode coordinateMode ) { mCoordinateMode = coordinateMode; }
    GradientSpread gradientSpread() const { return mGradientSpread; }
    void setGradientSpread( GradientSpread gradientSpread ) { mGradientSpread = gradientSpread; }
    // The point is a fraction of the box and not a position in painter units: (0, 0) is the top
    // left corner and (1, 1) the bottom right.
    void setReferencePoint1( QPointF referencePoint ) { mReferencePoint1 = referencePoint; }
    QPointF referencePoint1() const { return mReferencePoint1; }
    // While set, the centroid is used in place of reference point 1, whose stored value is kept.
    void setReferencePoint1IsCentroid( bool isCentroid ) { mReferencePoint1IsCentroid = isCentroid; }
    bool referencePoint1IsCentroid() const { return mReferencePoint1IsCentroid; }
    void setReferencePoint2( QPointF referencePoint ) { mReferencePoint2 = referencePoint; }
    QPointF referencePoint2() const { return mReferencePoint2; }
    void setReferencePoint2IsCentroid( bool isCentroid ) { mReferencePoint2IsCentroid = isCentroid; }
    bool referencePoint2IsCentroid() const { return mReferencePoint2IsCentroid; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    QPointF offset() const { return mOffset; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit unit ) { mOffsetUnit = unit; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const VlmMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }

    //! The ramp described by the "rampType" entry and the ramp settings of properties, or null.
    static VlmColorRamp *rampFromProperties( const QMap<QString, QString> &properties );
    //! Writes the ramp's type and settings into properties.
    static void rampToProperties( const VlmColorRamp *ramp, QMap<QString, QString> &properties );
    //! The colour stops of the gradient from color1 to color2, or along the ramp when there is one.
    static QGradientStops gradientStops( const QColor &color1, const QColor &color2, const VlmColorRamp *ramp, const VlmSymbolRenderContext &context );
    //! The area centroid of the polygon points, their mean for degenerate rings.
    static QPointF polygonCentroid( const QPolygonF &points );

  private:
    GradientColorType mGradientColorType;
    QColor mColor2;
    // Kept even in SimpleTwoColor mode, so switching the colour type back and forth does not lose
    // it.
    std::unique_ptr<VlmColorRamp> mGradientRamp;
    GradientType mGradientType;
    GradientCoordinateMode mCoordinateMode;
    GradientSpread mGradientSpread;
    // Together with the default of the second point this runs a linear gradient straight down the
    // middle, from the top edge of the box to the bottom.
    QPointF mReferencePoint1 = QPointF( 0.5, 0 );
    bool mReferencePoint1IsCentroid = false;
    QPointF mReferencePoint2 = QPointF( 0.5, 1 );
    bool mReferencePoint2IsCentroid = false;
    // Shifts shape and gradient together; measured in mOffsetUnit, scaled by mOffsetMapUnitScale.
    QPointF mOffset;
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;
};

#endif // VLMGRADIENTFILLSYMBOLLAYER_H
