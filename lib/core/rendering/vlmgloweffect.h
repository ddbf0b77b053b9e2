#ifndef VLMGLOWEFFECT_H
#define VLMGLOWEFFECT_H

#include "velm_core.h"
#include "vlmmapunitscale.h"
#include "vlmpainteffect.h"
#include "vlmunittypes.h"

#include <QColor>

class VlmColorRamp;

/**
 * Base class for paint effects which draw a glow inside or outside a picture: the distance
 * to the picture's edge, up to the spread, shaded with a single colour fading to transparency
 * or with a colour ramp, then smoothed by a blur.
 */
class VELM_CORE_EXPORT VlmGlowEffect : public VlmPaintEffect
{
  public:
    //! The colour mode of a glow.
    enum GlowColorType
    {
      SingleColor,
      ColorRamp
    };

    VlmGlowEffect();
    VlmGlowEffect( const VlmGlowEffect &other );
    VlmGlowEffect &operator=( const VlmGlowEffect &other );
    ~VlmGlowEffect() override;

    QMap<QString, QString> properties() const override;
    void readProperties( const QMap<QString, QString> &props ) override;
    using VlmPaintEffect::readProperties;

    void setSpread( double spread ) { mSpread = spread; }
    double spread() const { return mSpread; }
    void setSpreadUnit( VlmUnitTypes::RenderUnit unit ) { mSpreadUnit = unit; }
    VlmUnitTypes::RenderUnit spreadUnit() const { return mSpreadUnit; }
    void setSpreadMapUnitScale( const VlmMapUnitScale &scale ) { mSpreadMapUnitScale = scale; }
    const VlmMapUnitScale &spreadMapUnitScale() const { return mSpreadMapUnitScale; }
    //! Sets the colour ramp of the glow; the effect takes ownership of \a ramp.
    void setRamp( VlmColorRamp *ramp );
    VlmColorRamp *ramp() const { return mRamp; }
    void setBlurLevel( int level ) { mBlurLevel = level; }
    int blurLevel() const { return mBlurLevel; }
    void setOpacity( double opacity ) { mOpacity = opacity; }
    double opacity() const { return mOpacity; }
    void setColor( const QColor &color ) { mColor = color; }
    QColor color() const { return mColor; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setColorType( GlowColorType colorType ) { mColorType = colorType; }
    GlowColorType colorType() const { return mColorType; }

  protected:
    void draw( VlmRenderContext &context ) override;
    QRectF boundingRect( const QRectF &rect, const VlmRenderContext &context ) const override;
    //! True if the glow is drawn outside the picture, false if within it.
    virtual bool shadeExterior() const = 0;

    double mSpread = 2.0;
    VlmUnitTypes::RenderUnit mSpreadUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mSpreadMapUnitScale;
    VlmColorRamp *mRamp = nullptr;
    int mBlurLevel = 3;
    double mOpacity = 0.5;
    QColor mColor = Qt::white;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    GlowColorType mColorType = SingleColor;
};

//! Draws a glow outside of a picture.
class VELM_CORE_EXPORT VlmOuterGlowEffect : public VlmGlowEffect
{
  public:
    VlmOuterGlowEffect() = default;
    //! A new outer glow effect from a property map.
    static VlmPaintEffect *create( const QMap<QString, QString> &map );
    QString type() const override { return QStringLiteral( "outerGlow" ); }
    VlmOuterGlowEffect *clone() const override;

  protected:
    bool shadeExterior() const override { return true; }
};

//! Draws a glow within a picture.
class VELM_CORE_EXPORT VlmInnerGlowEffect : public VlmGlowEffect
{
  public:
    VlmInnerGlowEffect() = default;
    //! A new inner glow effect from a property map.
    static VlmPaintEffect *create( const QMap<QString, QString> &map );
    QString type() const override { return QStringLiteral( "innerGlow" ); }
    VlmInnerGlowEffect *clone() const override;

  protected:
    bool shadeExterior() const override { return false; }
};

#endif // VLMGLOWEFFECT_H
