#ifndef VLMBLUREFFECT_H
#define VLMBLUREFFECT_H

#include "velm_core.h"
#include "vlmpainteffect.h"

/**
 * A paint effect that blurs the source picture, with a stack blur or a gaussian blur of a
 * strength in pixels.
 */
class VELM_CORE_EXPORT VlmBlurEffect : public VlmPaintEffect
{
  public:
    //! The blur algorithm.
    enum BlurMethod
    {
      StackBlur,
      GaussianBlur
    };

    VlmBlurEffect() = default;

    //! A new blur effect from a property map.
    static VlmPaintEffect *create( const QMap<QString, QString> &map );

    QString type() const override { return QStringLiteral( "blur" ); }
    VlmBlurEffect *clone() const override;
    QMap<QString, QString> properties() const override;
    void readProperties( const QMap<QString, QString> &props ) override;
    using VlmPaintEffect::readProperties;

    //! The strength, in pixels, whose effect depends on the blur method.
    void setBlurLevel( int level ) { mBlurLevel = level; }
    int blurLevel() const { return mBlurLevel; }
    void setBlurMethod( BlurMethod method ) { mBlurMethod = method; }
    BlurMethod blurMethod() const { return mBlurMethod; }
    void setOpacity( double opacity ) { mOpacity = opacity; }
    double opacity() const { return mOpacity; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }

  protected:
    void draw( VlmRenderContext &context ) override;
    QRectF boundingRect( const QRectF &rect, const VlmRenderContext &context ) const override;

  private:
    int mBlurLevel = 10;
    BlurMethod mBlurMethod = StackBlur;
    double mOpacity = 1.0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
};

#endif // VLMBLUREFFECT_H
