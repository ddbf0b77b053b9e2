#ifndef VLMTEXTBUFFERSETTINGS_H
#define VLMTEXTBUFFERSETTINGS_H

#include "velm_core.h"
#include "vlmmapunitscale.h"
#include "vlmpainteffect.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QPainter>

class VlmVectorLayer;

/**
 * The buffer (halo) drawn around the letters of a text. Copies are independent: a copy
 * holds its own clone of the paint effect.
 */
class VELM_CORE_EXPORT VlmTextBufferSettings
{
  public:
    VlmTextBufferSettings() = default;
    VlmTextBufferSettings( const VlmTextBufferSettings &other ) = default;
    VlmTextBufferSettings &operator=( const VlmTextBufferSettings &other ) = default;

    bool enabled() const { return mEnabled; }
    void setEnabled( bool enabled ) { mEnabled = enabled; }
    //! The buffer size in sizeUnit() (bounded to a sane range when drawn).
    double size() const { return mSize; }
    void setSize( double size ) { mSize = size; }
    VlmUnitTypes::RenderUnit sizeUnit() const { return mSizeUnit; }
    void setSizeUnit( VlmUnitTypes::RenderUnit unit ) { mSizeUnit = unit; }
    VlmMapUnitScale sizeMapUnitScale() const { return mSizeMapUnitScale; }
    void setSizeMapUnitScale( const VlmMapUnitScale &scale ) { mSizeMapUnitScale = scale; }
    QColor color() const { return mColor; }
    void setColor( const QColor &color ) { mColor = color; }
    //! 0 (transparent) to 1 (opaque).
    double opacity() const { return mOpacity; }
    void setOpacity( double opacity ) { mOpacity = opacity; }
    //! False draws only the stroke of the letters as the buffer.
    bool fillBufferInterior() const { return mFillBufferInterior; }
    void setFillBufferInterior( bool fill ) { mFillBufferInterior = fill; }
    Qt::PenJoinStyle joinStyle() const { return mJoinStyle; }
    void setJoinStyle( Qt::PenJoinStyle style ) { mJoinStyle = style; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    //! The paint effect of the buffer (owned by the settings), or null.
    VlmPaintEffect *paintEffect() const { return mEffect.get(); }
    //! Sets the paint effect; the settings take ownership (null removes it).
    void setPaintEffect( VlmPaintEffect *effect ) { mEffect.reset( effect ); }

    void readXml( const QDomElement &elem );
    QDomElement writeXml( QDomDocument &doc ) const;
    //! Reads the settings from the custom properties of a layer of an older project (null: nothing).
    void readFromLayer( VlmVectorLayer *layer );

  private:
    bool mEnabled = false;
    double mSize = 1.0;
    VlmUnitTypes::RenderUnit mSizeUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mSizeMapUnitScale;
    QColor mColor = Qt::white;
    double mOpacity = 1.0;
    bool mFillBufferInterior = false;
    Qt::PenJoinStyle mJoinStyle = Qt::RoundJoin;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    VlmPaintEffectHolder mEffect;
};

#endif // VLMTEXTBUFFERSETTINGS_H
