/*
 * Holds the parameters of a text's drop shadow as a plain value type that can be copied freely.
 * Each length is kept with its own unit and map unit scale, and the three must be read together to
 * get a size on the device. The setters store what they are given without checking or clamping it,
 * so code that draws from these values has to cope with out-of-range numbers. Loading and saving
 * go through the XML and layer methods, which write straight to the members.
 */
#ifndef VLMTEXTSHADOWSETTINGS_H
#define VLMTEXTSHADOWSETTINGS_H

#include "velm_core.h"
#include "vlmmapunitscale.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QPainter>

class VlmVectorLayer;

//! The drop shadow cast by a text, its buffer or its background shape.
class VELM_CORE_EXPORT VlmTextShadowSettings
{
  public:
    //! Which component casts the shadow (and where it stacks).
    enum ShadowPlacement
    {
      // These numbers are what gets saved, so existing enumerators must keep their values. The
      // readers accept the range from ShadowLowest to ShadowShape; an enumerator added after the
      // last one also needs those checks widened.
      ShadowLowest = 0, //!< the lowest drawn component
      ShadowText,
      ShadowBuffer,
      ShadowShape,
    };

    VlmTextShadowSettings() = default;
    VlmTextShadowSettings( const VlmTextShadowSettings &other ) = default;
    VlmTextShadowSettings &operator=( const VlmTextShadowSettings &other ) = default;

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled ) { mEnabled = enabled; }
    ShadowPlacement shadowPlacement() const { return mPlacement; }
    void setShadowPlacement( ShadowPlacement placement ) { mPlacement = placement; }
    //! Degrees, clockwise from north.
    int offsetAngle() const { return mOffsetAngle; }
    void setOffsetAngle( int angle ) { mOffsetAngle = angle; }
    // The distance means nothing without offsetUnit(): with the initial values it is 1.0
    // millimetre.
    double offsetDistance() const { return mOffsetDist; }
    void setOffsetDistance( double distance ) { mOffsetDist = distance; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit units ) { mOffsetUnit = units; }
    VlmMapUnitScale offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    bool offsetGlobal() const { return mOffsetGlobal; }
    void setOffsetGlobal( bool global ) { mOffsetGlobal = global; }
    double blurRadius() const { return mRadius; }
    void setBlurRadius( double blurRadius ) { mRadius = blurRadius; }
    VlmUnitTypes::RenderUnit blurRadiusUnit() const { return mRadiusUnit; }
    void setBlurRadiusUnit( VlmUnitTypes::RenderUnit units ) { mRadiusUnit = units; }
    VlmMapUnitScale blurRadiusMapUnitScale() const { return mRadiusMapUnitScale; }
    void setBlurRadiusMapUnitScale( const VlmMapUnitScale &scale ) { mRadiusMapUnitScale = scale; }
    bool blurAlphaOnly() const { return mRadiusAlphaOnly; }
    void setBlurAlphaOnly( bool alphaOnly ) { mRadiusAlphaOnly = alphaOnly; }
    // A fraction rather than a percentage, unlike scale(): 0.7 here corresponds to 30 percent
    // transparency in an older layer.
    double opacity() const { return mOpacity; }
    void setOpacity( double opacity ) { mOpacity = opacity; }
    //! Percent of the unscaled size.
    int scale() const { return mScale; }
    void setScale( int scale ) { mScale = scale; }
    QColor color() const { return mColor; }
    void setColor( const QColor &color ) { mColor = color; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }

    // Leaves the settings untouched when no "shadow" element is found.
    void readXml( const QDomElement &elem );
    QDomElement writeXml( QDomDocument &doc ) const;
    void readFromLayer( VlmVectorLayer *layer );

  private:
    // These initial values are repeated as defaults in readXml() and, for the most part, in
    // readFromLayer(). Change them together, or a new object and one loaded from an element
    // without the attribute will differ.
    bool mEnabled = false;
    ShadowPlacement mPlacement = ShadowLowest;
    int mOffsetAngle = 135;
    double mOffsetDist = 1.0;
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;
    bool mOffsetGlobal = true;
    double mRadius = 1.5;
    VlmUnitTypes::RenderUnit mRadiusUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mRadiusMapUnitScale;
    bool mRadiusAlphaOnly = false;
    double mOpacity = 0.7;
    int mScale = 100;
    QColor mColor = Qt::black;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_Multiply;
};

#endif // VLMTEXTSHADOWSETTINGS_H
