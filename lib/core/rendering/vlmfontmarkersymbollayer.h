/*
 * Declares a marker layer whose shape is text in a font, adding family, string and stroke to the
 * size, angle, offset and fill colour that it takes from its base class. The setters only store
 * values; the path is built anew from them at each drawing or measuring, so a change shows the
 * next time without any cache to reset.
 */
#ifndef VLMFONTMARKERSYMBOLLAYER_H
#define VLMFONTMARKERSYMBOLLAYER_H

#include "vlmmarkersymbollayer.h"

//! A marker that draws one character of a font, with an optional stroke around it.
class VELM_CORE_EXPORT VlmFontMarkerSymbolLayer : public VlmMarkerSymbolLayer
{
  public:
    // Despite its name, pointSize is stored in the base class's size and is read in that size's
    // unit when drawing.
    VlmFontMarkerSymbolLayer( const QString &fontFamily = QStringLiteral( "Dingbats" ), QString chr = QStringLiteral( "A" ),
                              double pointSize = 4.2333333333333325, const QColor &color = QColor( 35, 35, 35 ), double angle = 0.0 );
    VlmFontMarkerSymbolLayer( const VlmFontMarkerSymbolLayer &other ) = default;
    // Written out by hand in the source file, unlike the copy constructor, so new members need a
    // line there.
    VlmFontMarkerSymbolLayer &operator=( const VlmFontMarkerSymbolLayer &other );

    //! A new font marker from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new font marker from an SLD mark "ttf://family" with its character index, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "FontMarker" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPoint( QPointF point, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    // Returns the concrete type, so a caller holding a font marker needs no cast; the caller owns
    // the copy.
    VlmFontMarkerSymbolLayer *clone() const override;
    void writeSldMarker( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    QRectF bounds( QPointF point, VlmSymbolRenderContext &context ) override;

    QString fontFamily() const { return mFontFamily; }
    void setFontFamily( const QString &family ) { mFontFamily = family; }
    QString character() const { return mString; }
    void setCharacter( QString ch ) { mString = ch; }
    QColor strokeColor() const override { return mStrokeColor; }
    void setStrokeColor( const QColor &color ) override { mStrokeColor = color; }
    double strokeWidth() const { return mStrokeWidth; }
    void setStrokeWidth( double width ) { mStrokeWidth = width; }
    VlmUnitTypes::RenderUnit strokeWidthUnit() const { return mStrokeWidthUnit; }
    void setStrokeWidthUnit( VlmUnitTypes::RenderUnit unit ) { mStrokeWidthUnit = unit; }
    const VlmMapUnitScale &strokeWidthMapUnitScale() const { return mStrokeWidthMapUnitScale; }
    void setStrokeWidthMapUnitScale( const VlmMapUnitScale &scale ) { mStrokeWidthMapUnitScale = scale; }
    Qt::PenJoinStyle penJoinStyle() const { return mPenJoinStyle; }
    void setPenJoinStyle( Qt::PenJoinStyle style ) { mPenJoinStyle = style; }

  private:
    //! The character's outline centred on the origin, for a size in painter units.
    QPainterPath glyphPath( double size ) const;

    QString mFontFamily;
    // Normally one character, but nothing enforces it: the whole string is drawn, centred as one
    // shape. An empty string draws nothing.
    QString mString;
    QColor mStrokeColor = QColor( 35, 35, 35 );
    // Zero, the default, means no stroke at all, and the colour and join style then have no
    // effect.
    double mStrokeWidth = 0;
    // The unit of mStrokeWidth; both are converted together with the scale below when drawing, so
    // changing the unit alone changes the drawn width.
    VlmUnitTypes::RenderUnit mStrokeWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mStrokeWidthMapUnitScale;
    Qt::PenJoinStyle mPenJoinStyle = Qt::MiterJoin;
};

#endif // VLMFONTMARKERSYMBOLLAYER_H
