#ifndef VLMSVGFILLSYMBOLLAYER_H
#define VLMSVGFILLSYMBOLLAYER_H

#include "vlmimagefillsymbollayer.h"

class VlmPathResolver;

//! A fill of a repeated SVG picture, from a file or from SVG data, with its parameters replaced.
class VELM_CORE_EXPORT VlmSVGFillSymbolLayer : public VlmImageFillSymbolLayer
{
  public:
    VlmSVGFillSymbolLayer( const QString &svgFilePath, double width = 20, double rotation = 0.0 );
    VlmSVGFillSymbolLayer( const QByteArray &svgData, double width = 20, double rotation = 0.0 );
    ~VlmSVGFillSymbolLayer() override;

    //! A new SVG fill from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new SVG fill from an SLD polygon symbolizer with an SVG graphic fill, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );
    //! Turns the SVG path of properties into a relative one (saving) or an absolute one (reading).
    static void resolvePaths( QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving );

    QString layerType() const override { return QStringLiteral( "SVGFill" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmSVGFillSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;

    void setSvgFilePath( const QString &svgPath );
    QString svgFilePath() const { return mSvgFilePath; }
    void setPatternWidth( double width ) { mPatternWidth = width; }
    double patternWidth() const { return mPatternWidth; }
    void setSvgFillColor( const QColor &c ) { setColor( c ); }
    QColor svgFillColor() const { return color(); }
    void setSvgStrokeColor( const QColor &c ) { mSvgStrokeColor = c; }
    QColor svgStrokeColor() const { return mSvgStrokeColor; }
    void setSvgStrokeWidth( double w ) { mSvgStrokeWidth = w; }
    double svgStrokeWidth() const { return mSvgStrokeWidth; }
    void setPatternWidthUnit( VlmUnitTypes::RenderUnit unit ) { mPatternWidthUnit = unit; }
    VlmUnitTypes::RenderUnit patternWidthUnit() const { return mPatternWidthUnit; }
    void setPatternWidthMapUnitScale( const VlmMapUnitScale &scale ) { mPatternWidthMapUnitScale = scale; }
    const VlmMapUnitScale &patternWidthMapUnitScale() const { return mPatternWidthMapUnitScale; }
    void setSvgStrokeWidthUnit( VlmUnitTypes::RenderUnit unit ) { mSvgStrokeWidthUnit = unit; }
    VlmUnitTypes::RenderUnit svgStrokeWidthUnit() const { return mSvgStrokeWidthUnit; }
    void setSvgStrokeWidthMapUnitScale( const VlmMapUnitScale &scale ) { mSvgStrokeWidthMapUnitScale = scale; }
    const VlmMapUnitScale &svgStrokeWidthMapUnitScale() const { return mSvgStrokeWidthMapUnitScale; }

    void applyDataDefinedSettings( VlmSymbolRenderContext &context ) override;

  private:
    VlmSVGFillSymbolLayer( const VlmSVGFillSymbolLayer &other ) = default;
    //! The path handed to the SVG cache: the file, or the SVG data inline.
    QString sourcePath() const;
    void applyPattern( VlmSymbolRenderContext &context );

    QString mSvgFilePath;
    QByteArray mSvgData;
    double mPatternWidth = 20;
    VlmUnitTypes::RenderUnit mPatternWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mPatternWidthMapUnitScale;
    QColor mSvgStrokeColor = QColor( 35, 35, 35 );
    double mSvgStrokeWidth = 0.2;
    VlmUnitTypes::RenderUnit mSvgStrokeWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mSvgStrokeWidthMapUnitScale;
};

#endif // VLMSVGFILLSYMBOLLAYER_H
