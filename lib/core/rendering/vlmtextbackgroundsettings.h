/*
 * Holds the shape, size, placement, colours and effect of a text background as plain values with
 * their units. Each length is kept beside its render unit and map unit scale, and the three only
 * have a meaning together. The setters store without checking or converting, so changing a unit
 * reinterprets the number already there. Reading from XML or a layer fills the same members, after
 * which the getters supply them to the drawing code.
 */
#ifndef VLMTEXTBACKGROUNDSETTINGS_H
#define VLMTEXTBACKGROUNDSETTINGS_H

#include "velm_core.h"
#include "vlmmapunitscale.h"
#include "vlmpainteffect.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QPainter>
#include <QPointF>
#include <QSizeF>

// Forward declarations are enough, since the header uses these classes just by reference or
// pointer.
class VlmReadWriteContext;
class VlmVectorLayer;

//! The shape drawn behind a text. Copies are independent (the effect is cloned).
class VELM_CORE_EXPORT VlmTextBackgroundSettings
{
  public:
    // The numbers are written to files and layer properties, so keep the existing ones. The
    // readers accept the range ShapeRectangle to ShapeSVG; a type added after ShapeSVG would be
    // read as ShapeRectangle until those checks are extended.
    enum ShapeType
    {
      ShapeRectangle = 0,
      ShapeSquare,
      ShapeEllipse,
      ShapeCircle,
      ShapeSVG,
    };

    // Stored as numbers 0 to 2; the readers treat anything else as SizeBuffer.
    enum SizeType
    {
      SizeBuffer = 0, //!< the size is a margin added around the text
      SizeFixed,      //!< the size is the shape's width and height
      SizePercent,    //!< the size is a percentage of the text size
    };

    // Stored as numbers 0 to 2, with RotationSync for anything else. For a label turned by 30
    // degrees and a rotation() of 15, RotationOffset gives 45 and RotationFixed gives 15.
    enum RotationType
    {
      RotationSync = 0, //!< turns with the label
      RotationOffset,   //!< the label's rotation plus rotation()
      RotationFixed,    //!< rotation() alone
    };

    VlmTextBackgroundSettings() = default;
    // Member-wise copying is enough because the effect, the one member held through a pointer,
    // sits in a holder that clones it. A raw owning pointer added here would break that.
    VlmTextBackgroundSettings( const VlmTextBackgroundSettings &other ) = default;
    VlmTextBackgroundSettings &operator=( const VlmTextBackgroundSettings &other ) = default;

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled ) { mEnabled = enabled; }
    ShapeType type() const { return mType; }
    void setType( ShapeType type ) { mType = type; }
    //! The absolute path of the SVG picture (ShapeSVG only).
    QString svgFile() const { return mSvgFile; }
    void setSvgFile( const QString &file ) { mSvgFile = file; }
    QSizeF size() const { return mSize; }
    // What the numbers mean depends on sizeType(): 2 by 1 can be a margin, the full dimensions or
    // percentages.
    void setSize( QSizeF size ) { mSize = size; }
    SizeType sizeType() const { return mSizeType; }
    void setSizeType( SizeType type ) { mSizeType = type; }
    VlmUnitTypes::RenderUnit sizeUnit() const { return mSizeUnit; }
    // Changes the unit only: a size of 2 in millimetres becomes 2 in the new unit, without
    // conversion.
    void setSizeUnit( VlmUnitTypes::RenderUnit unit ) { mSizeUnit = unit; }
    VlmMapUnitScale sizeMapUnitScale() const { return mSizeMapUnitScale; }
    void setSizeMapUnitScale( const VlmMapUnitScale &scale ) { mSizeMapUnitScale = scale; }
    RotationType rotationType() const { return mRotationType; }
    void setRotationType( RotationType type ) { mRotationType = type; }
    //! Degrees clockwise.
    double rotation() const { return mRotation; }
    void setRotation( double rotation ) { mRotation = rotation; }
    QPointF offset() const { return mOffset; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit units ) { mOffsetUnit = units; }
    VlmMapUnitScale offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    //! Corner radii (rectangles and squares).
    QSizeF radii() const { return mRadii; }
    void setRadii( QSizeF radii ) { mRadii = radii; }
    VlmUnitTypes::RenderUnit radiiUnit() const { return mRadiiUnit; }
    void setRadiiUnit( VlmUnitTypes::RenderUnit units ) { mRadiiUnit = units; }
    VlmMapUnitScale radiiMapUnitScale() const { return mRadiiMapUnitScale; }
    void setRadiiMapUnitScale( const VlmMapUnitScale &scale ) { mRadiiMapUnitScale = scale; }
    QColor fillColor() const { return mFillColor; }
    void setFillColor( const QColor &color ) { mFillColor = color; }
    QColor strokeColor() const { return mStrokeColor; }
    void setStrokeColor( const QColor &color ) { mStrokeColor = color; }
    double strokeWidth() const { return mStrokeWidth; }
    void setStrokeWidth( double width ) { mStrokeWidth = width; }
    VlmUnitTypes::RenderUnit strokeWidthUnit() const { return mStrokeWidthUnit; }
    void setStrokeWidthUnit( VlmUnitTypes::RenderUnit units ) { mStrokeWidthUnit = units; }
    VlmMapUnitScale strokeWidthMapUnitScale() const { return mStrokeWidthMapUnitScale; }
    void setStrokeWidthMapUnitScale( const VlmMapUnitScale &scale ) { mStrokeWidthMapUnitScale = scale; }
    Qt::PenJoinStyle joinStyle() const { return mJoinStyle; }
    void setJoinStyle( Qt::PenJoinStyle style ) { mJoinStyle = style; }
    double opacity() const { return mOpacity; }
    // Not clamped here; 0 is transparent and 1 is opaque, which is also the scale on which
    // readFromLayer() computes it.
    void setOpacity( double opacity ) { mOpacity = opacity; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    // The settings keep ownership, so the pointer is valid only until the effect is replaced or
    // the settings are destroyed. It is null when no effect is set.
    VlmPaintEffect *paintEffect() const { return mEffect.get(); }
    //! Sets the paint effect; the settings take ownership (null removes it).
    void setPaintEffect( VlmPaintEffect *effect ) { mEffect.reset( effect ); }

    // Changes nothing if elem is not a background element and has no such child.
    void readXml( const QDomElement &elem, const VlmReadWriteContext &context );
    QDomElement writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const;
    // Reads the layer's custom properties; a null layer changes nothing.
    void readFromLayer( VlmVectorLayer *layer );

  private:
    // Off by default, so the remaining values have no effect on a text until the background is
    // enabled.
    bool mEnabled = false;
    ShapeType mType = ShapeRectangle;
    QString mSvgFile;
    SizeType mSizeType = SizeBuffer;
    QSizeF mSize = QSizeF( 0.0, 0.0 );
    VlmUnitTypes::RenderUnit mSizeUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mSizeMapUnitScale;
    RotationType mRotationType = RotationSync;
    double mRotation = 0.0;
    QPointF mOffset = QPointF( 0.0, 0.0 );
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;
    QSizeF mRadii = QSizeF( 0.0, 0.0 );
    VlmUnitTypes::RenderUnit mRadiiUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mRadiiMapUnitScale;
    QColor mFillColor = Qt::white;
    QColor mStrokeColor = Qt::darkGray;
    double mStrokeWidth = 0.0;
    VlmUnitTypes::RenderUnit mStrokeWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mStrokeWidthMapUnitScale;
    Qt::PenJoinStyle mJoinStyle = Qt::BevelJoin;
    double mOpacity = 1.0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    VlmPaintEffectHolder mEffect;
};

#endif // VLMTEXTBACKGROUNDSETTINGS_H
