#ifndef VLMSVGMARKERSYMBOLLAYER_H
#define VLMSVGMARKERSYMBOLLAYER_H

#include "vlmmarkersymbollayer.h"

class VlmPathResolver;

/**
 * A marker that draws an SVG picture, with its fill, stroke colour and stroke width
 * parameters replaced, at a size and rotation.
 */
class VELM_CORE_EXPORT VlmSvgMarkerSymbolLayer : public VlmMarkerSymbolLayer
{
  public:
    //! A marker of the SVG file at the absolute path.
    VlmSvgMarkerSymbolLayer( const QString &path, double size = 4.0, double angle = 0.0,
                             VlmSymbol::ScaleMethod scaleMethod = VlmSymbol::ScaleDiameter );
    VlmSvgMarkerSymbolLayer( const VlmSvgMarkerSymbolLayer &other ) = default;

    //! A new SVG marker from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new SVG marker from an SLD point symbolizer with an SVG external graphic, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );
    //! Turns the SVG path of properties into a relative one (saving) or an absolute one (reading).
    static void resolvePaths( QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving );

    QString layerType() const override { return QStringLiteral( "SvgMarker" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPoint( QPointF point, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmSvgMarkerSymbolLayer *clone() const override;
    void writeSldMarker( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    QRectF bounds( QPointF point, VlmSymbolRenderContext &context ) override;

    QString path() const { return mPath; }
    //! Sets the path and reads the picture's own aspect ratio and parameter defaults.
    void setPath( const QString &path );

    double defaultAspectRatio() const { return mDefaultAspectRatio; }
    //! Reads the aspect ratio of the picture again.
    double updateDefaultAspectRatio();
    bool preservedAspectRatio() const { return mFixedAspectRatio <= 0.0; }
    //! Sets whether the picture keeps its own aspect ratio; returns the new state.
    bool setPreservedAspectRatio( bool par );
    double fixedAspectRatio() const { return mFixedAspectRatio; }
    void setFixedAspectRatio( double ratio ) { mFixedAspectRatio = ratio; }

    QColor fillColor() const override { return color(); }
    void setFillColor( const QColor &color ) override { setColor( color ); }
    QColor strokeColor() const override { return mStrokeColor; }
    void setStrokeColor( const QColor &c ) override { mStrokeColor = c; }
    double strokeWidth() const { return mStrokeWidth; }
    void setStrokeWidth( double w ) { mStrokeWidth = w; }
    VlmUnitTypes::RenderUnit strokeWidthUnit() const { return mStrokeWidthUnit; }
    void setStrokeWidthUnit( VlmUnitTypes::RenderUnit unit ) { mStrokeWidthUnit = unit; }
    const VlmMapUnitScale &strokeWidthMapUnitScale() const { return mStrokeWidthMapUnitScale; }
    void setStrokeWidthMapUnitScale( const VlmMapUnitScale &scale ) { mStrokeWidthMapUnitScale = scale; }

    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;

    // Protected member of the library's interface, declared public for the bindings.
    //! The aspect ratio used for drawing at scaledSize, and whether it comes from the picture.
    double calculateAspectRatio( VlmSymbolRenderContext &context, double scaledSize, bool &hasDataDefinedAspectRatio ) const;

  private:
    QString mPath;
    double mDefaultAspectRatio = 0;
    double mFixedAspectRatio = 0;
    QColor mStrokeColor = QColor( 35, 35, 35 );
    double mStrokeWidth = 0.2;
    VlmUnitTypes::RenderUnit mStrokeWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mStrokeWidthMapUnitScale;
};

#endif // VLMSVGMARKERSYMBOLLAYER_H
