#ifndef VLMSHADOWEFFECT_H
#define VLMSHADOWEFFECT_H

#include "velm_core.h"
#include "vlmmapunitscale.h"
#include "vlmpainteffect.h"
#include "vlmunittypes.h"

#include <QColor>

/**
 * Base class for paint effects which draw offset, blurred shadows: outside the picture (drop
 * shadows) or within it (inner shadows). The offset goes at an angle in degrees clockwise
 * from North, over a distance in the offset unit.
 */
class VELM_CORE_EXPORT VlmShadowEffect : public VlmPaintEffect
{
  public:
    VlmShadowEffect() = default;

    QMap<QString, QString> properties() const override;
    void readProperties( const QMap<QString, QString> &props ) override;
    using VlmPaintEffect::readProperties;

    //! Blur strength; 0 to 16 are valid, larger values blur more.
    void setBlurLevel( int level ) { mBlurLevel = level; }
    int blurLevel() const { return mBlurLevel; }
    void setOffsetAngle( int angle ) { mOffsetAngle = angle; }
    int offsetAngle() const { return mOffsetAngle; }
    void setOffsetDistance( double distance ) { mOffsetDist = distance; }
    double offsetDistance() const { return mOffsetDist; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit unit ) { mOffsetUnit = unit; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const VlmMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    void setOpacity( double opacity ) { mOpacity = opacity; }
    double opacity() const { return mOpacity; }
    void setColor( const QColor &color ) { mColor = color; }
    QColor color() const { return mColor; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

  protected:
    void draw( VlmRenderContext &context ) override;
    QRectF boundingRect( const QRectF &rect, const VlmRenderContext &context ) const override;
    //! True if the shadow is drawn outside the picture, false if within it.
    virtual bool exteriorShadow() const = 0;

    int mBlurLevel = 10;
    int mOffsetAngle = 135;
    double mOffsetDist = 2.0;
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;
    double mOpacity = 1.0;
    QColor mColor = Qt::black;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_Multiply;
};

//! Draws an offset and optionally blurred drop shadow.
class VELM_CORE_EXPORT VlmDropShadowEffect : public VlmShadowEffect
{
  public:
    VlmDropShadowEffect() = default;
    //! A new drop shadow effect from a property map.
    static VlmPaintEffect *create( const QMap<QString, QString> &map );
    QString type() const override { return QStringLiteral( "dropShadow" ); }
    VlmDropShadowEffect *clone() const override;

  protected:
    bool exteriorShadow() const override { return true; }
};

//! Draws an offset and optionally blurred shadow within a picture.
class VELM_CORE_EXPORT VlmInnerShadowEffect : public VlmShadowEffect
{
  public:
    VlmInnerShadowEffect() = default;
    //! A new inner shadow effect from a property map.
    static VlmPaintEffect *create( const QMap<QString, QString> &map );
    QString type() const override { return QStringLiteral( "innerShadow" ); }
    VlmInnerShadowEffect *clone() const override;

  protected:
    bool exteriorShadow() const override { return false; }
};

#endif // VLMSHADOWEFFECT_H
