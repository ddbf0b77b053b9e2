#ifndef VLMTEXTFORMAT_H
#define VLMTEXTFORMAT_H

#include "velm_core.h"
#include "vlmmapunitscale.h"
#include "vlmtextbackgroundsettings.h"
#include "vlmtextbuffersettings.h"
#include "vlmtextshadowsettings.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QFont>
#include <QPainter>

class QMimeData;
class VlmReadWriteContext;
class VlmRenderContext;
class VlmVectorLayer;

/**
 * Everything that decides how a piece of text is drawn: font, size and unit, colour, opacity,
 * blend mode, line height, and the buffer, background and shadow settings.
 */
class VELM_CORE_EXPORT VlmTextFormat
{
  public:
    //! The largest font size in points (or pixels) that is ever drawn; larger sizes are bounded.
    static constexpr double MAXIMUM_FONT_SIZE = 2000.0;

    VlmTextFormat();
    VlmTextFormat( const VlmTextFormat &other ) = default;
    VlmTextFormat &operator=( const VlmTextFormat &other ) = default;

    VlmTextBufferSettings &buffer() { return mBufferSettings; }
    VlmTextBufferSettings buffer() const { return mBufferSettings; }
    void setBuffer( const VlmTextBufferSettings &bufferSettings ) { mBufferSettings = bufferSettings; }
    VlmTextBackgroundSettings &background() { return mBackgroundSettings; }
    VlmTextBackgroundSettings background() const { return mBackgroundSettings; }
    void setBackground( const VlmTextBackgroundSettings &backgroundSettings ) { mBackgroundSettings = backgroundSettings; }
    VlmTextShadowSettings &shadow() { return mShadowSettings; }
    VlmTextShadowSettings shadow() const { return mShadowSettings; }
    void setShadow( const VlmTextShadowSettings &shadowSettings ) { mShadowSettings = shadowSettings; }

    //! The font (its own size is not used for rendering: see size()).
    QFont font() const { return mFont; }
    void setFont( const QFont &font ) { mFont = font; }
    //! The font sized for the context by size(), sizeUnit() and sizeMapUnitScale().
    QFont scaledFont( const VlmRenderContext &context ) const;
    //! The font with the format's size (points or pixels) applied.
    QFont toQFont() const;
    //! A format with the font, its size and unit.
    static VlmTextFormat fromQFont( const QFont &font );

    QString namedStyle() const { return mNamedStyle; }
    void setNamedStyle( const QString &style );

    //! The family used when the wanted font was not on the system.
    QString resolvedFontFamily() const { return mTextFontFamily; }
    //! False when a replacement font is in use.
    bool fontFound() const { return mTextFontFound; }

    double size() const { return mSize; }
    void setSize( double size ) { mSize = size; }
    VlmUnitTypes::RenderUnit sizeUnit() const { return mSizeUnit; }
    void setSizeUnit( VlmUnitTypes::RenderUnit unit ) { mSizeUnit = unit; }
    VlmMapUnitScale sizeMapUnitScale() const { return mSizeMapUnitScale; }
    void setSizeMapUnitScale( const VlmMapUnitScale &scale ) { mSizeMapUnitScale = scale; }
    QColor color() const { return mColor; }
    void setColor( const QColor &color ) { mColor = color; }
    double opacity() const { return mOpacity; }
    void setOpacity( double opacity ) { mOpacity = opacity; }
    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setBlendMode( QPainter::CompositionMode mode ) { mBlendMode = mode; }
    //! Multiplier of the line height (0.0 to 10.0).
    double lineHeight() const { return mLineHeight; }
    void setLineHeight( double height ) { mLineHeight = height; }

    //! Whether some part uses effects (blend modes, paint effects) that only raster output respects.
    bool containsAdvancedEffects() const;

    void readXml( const QDomElement &elem, const VlmReadWriteContext &context );
    QDomElement writeXml( QDomDocument &doc, const VlmReadWriteContext &context ) const;
    //! Reads the format from the custom properties of a layer of an older project (null: nothing).
    void readFromLayer( VlmVectorLayer *layer );

    //! The format as clipboard data (the caller owns the result).
    QMimeData *toMimeData() const;
    //! A format read from clipboard data (XML, or a font in plain text); \a ok tells whether one was read.
    static VlmTextFormat fromMimeData( const QMimeData *data, bool *ok = nullptr );

  private:
    //! Sets the font family, noting a replacement when it is not on the system.
    void resolveFamily( const QString &family );

    VlmTextBufferSettings mBufferSettings;
    VlmTextBackgroundSettings mBackgroundSettings;
    VlmTextShadowSettings mShadowSettings;
    QString mTextFontFamily;
    bool mTextFontFound = true;
    QFont mFont;
    QString mNamedStyle;
    double mSize = 10.0;
    VlmUnitTypes::RenderUnit mSizeUnit = VlmUnitTypes::RenderPoints;
    VlmMapUnitScale mSizeMapUnitScale;
    QColor mColor = Qt::black;
    double mOpacity = 1.0;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    double mLineHeight = 1.0;
};

#endif // VLMTEXTFORMAT_H
