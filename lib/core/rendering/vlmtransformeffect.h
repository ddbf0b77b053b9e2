/*
 * Holds the settings of a picture transform and declares the steps that apply them. The setters
 * only store what they are given, without range checks or conversion. The translation is kept in
 * its own unit together with a map unit scale, so it takes a render context to turn it into
 * painter units; draw, boundingRect and createTransform all receive one.
 */
#ifndef VLMTRANSFORMEFFECT_H
#define VLMTRANSFORMEFFECT_H

#include "velm_core.h"
#include "vlmmapunitscale.h"
#include "vlmpainteffect.h"
#include "vlmunittypes.h"

#include <QTransform>

/**
 * A paint effect that transforms the source picture: translation (in a render unit),
 * scaling, rotation (degrees clockwise), shearing and reflection, about the centre of the
 * picture.
 */
class VELM_CORE_EXPORT VlmTransformEffect : public VlmPaintEffect
{
  public:
    VlmTransformEffect() = default;

    //! A new transform effect from a property map.
    static VlmPaintEffect *create( const QMap<QString, QString> &map );

    QString type() const override { return QStringLiteral( "transform" ); }
    VlmTransformEffect *clone() const override;
    QMap<QString, QString> properties() const override;
    // Declaring this override hides the base class's other overloads of the name, so the using
    // declaration below brings them back into scope.
    void readProperties( const QMap<QString, QString> &props ) override;
    using VlmPaintEffect::readProperties;

    void setTranslateX( double translateX ) { mTranslateX = translateX; }
    double translateX() const { return mTranslateX; }
    void setTranslateY( double translateY ) { mTranslateY = translateY; }
    double translateY() const { return mTranslateY; }
    // Applies to both translations and converts neither: a stored 2.0 stays 2.0 and is from then
    // on read in the new unit.
    void setTranslateUnit( VlmUnitTypes::RenderUnit unit ) { mTranslateUnit = unit; }
    VlmUnitTypes::RenderUnit translateUnit() const { return mTranslateUnit; }
    void setTranslateMapUnitScale( const VlmMapUnitScale &scale ) { mTranslateMapUnitScale = scale; }
    const VlmMapUnitScale &translateMapUnitScale() const { return mTranslateMapUnitScale; }
    void setScaleX( double scaleX ) { mScaleX = scaleX; }
    double scaleX() const { return mScaleX; }
    void setScaleY( double scaleY ) { mScaleY = scaleY; }
    double scaleY() const { return mScaleY; }
    // The angle is not normalised, so 370 is kept and read back as 370.
    void setRotation( double rotation ) { mRotation = rotation; }
    double rotation() const { return mRotation; }
    void setShearX( double shearX ) { mShearX = shearX; }
    double shearX() const { return mShearX; }
    void setShearY( double shearY ) { mShearY = shearY; }
    double shearY() const { return mShearY; }
    // Reflection is a flag of its own: setting it leaves the sign of mScaleX as it is.
    void setReflectX( bool reflectX ) { mReflectX = reflectX; }
    bool reflectX() const { return mReflectX; }
    void setReflectY( bool reflectY ) { mReflectY = reflectY; }
    bool reflectY() const { return mReflectY; }

  protected:
    void draw( VlmRenderContext &context ) override;
    QRectF boundingRect( const QRectF &rect, const VlmRenderContext &context ) const override;

  private:
    QTransform createTransform( const VlmRenderContext &context ) const;

    // The defaults describe a transform that changes nothing: no translation, rotation, shear or
    // reflection, and a scale of 1.
    double mTranslateX = 0.0;
    double mTranslateY = 0.0;
    VlmUnitTypes::RenderUnit mTranslateUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mTranslateMapUnitScale;
    // The neutral scale is 1.0, not 0.0 as for the other numbers; a factor of 0 would flatten the
    // picture.
    double mScaleX = 1.0;
    double mScaleY = 1.0;
    double mRotation = 0.0;
    double mShearX = 0.0;
    double mShearY = 0.0;
    bool mReflectX = false;
    bool mReflectY = false;
};

#endif // VLMTRANSFORMEFFECT_H
