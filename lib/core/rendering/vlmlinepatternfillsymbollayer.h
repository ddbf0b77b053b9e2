#ifndef VLMLINEPATTERNFILLSYMBOLLAYER_H
#define VLMLINEPATTERNFILLSYMBOLLAYER_H

#include "vlmimagefillsymbollayer.h"

#include <QBrush>
#include <QImage>
#include <QTransform>

#include <array>

//! A fill of parallel lines at an angle and distance, drawn with a line sub-symbol and clipped to the polygon.
class VELM_CORE_EXPORT VlmLinePatternFillSymbolLayer : public VlmImageFillSymbolLayer
{
  public:
    VlmLinePatternFillSymbolLayer();
    ~VlmLinePatternFillSymbolLayer() override;

    //! A new line pattern fill from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new line pattern fill from an SLD polygon symbolizer with a hatching graphic fill, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "LinePatternFill" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmLinePatternFillSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    double estimateMaxBleed( const VlmRenderContext &context ) const override;
    QString ogrFeatureStyleWidth( double widthScaleFactor ) const;
    void setColor( const QColor &c ) override;
    QColor color() const override;
    VlmSymbol *subSymbol() override;
    bool setSubSymbol( VlmSymbol *symbol ) override;
    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;

    void setLineAngle( double a ) { mLineAngle = a; }
    double lineAngle() const { return mLineAngle; }
    void setDistance( double d ) { mDistance = d; }
    double distance() const { return mDistance; }
    void setLineWidth( double w );
    double lineWidth() const { return mLineWidth; }
    void setOffset( double offset ) { mOffset = offset; }
    double offset() const { return mOffset; }
    void setDistanceUnit( VlmUnitTypes::RenderUnit unit ) { mDistanceUnit = unit; }
    VlmUnitTypes::RenderUnit distanceUnit() const { return mDistanceUnit; }
    void setDistanceMapUnitScale( const VlmMapUnitScale &scale ) { mDistanceMapUnitScale = scale; }
    const VlmMapUnitScale &distanceMapUnitScale() const { return mDistanceMapUnitScale; }
    void setLineWidthUnit( VlmUnitTypes::RenderUnit unit ) { mLineWidthUnit = unit; }
    VlmUnitTypes::RenderUnit lineWidthUnit() const { return mLineWidthUnit; }
    void setLineWidthMapUnitScale( const VlmMapUnitScale &scale ) { mLineWidthMapUnitScale = scale; }
    const VlmMapUnitScale &lineWidthMapUnitScale() const { return mLineWidthMapUnitScale; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit unit ) { mOffsetUnit = unit; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const VlmMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }

  private:
    VlmLinePatternFillSymbolLayer( const VlmLinePatternFillSymbolLayer &other );
    //! A texture brush of the lines when the sub-symbol is one plain solid line; a null brush otherwise.
    QBrush patternBrush( VlmSymbolRenderContext &context, double distance, double offset );

    // The texture of the last drawing and what it was made for.
    // (compared as numbers: the key is checked for every polygon drawn)
    QImage mTile;
    QBrush mTileBrush;
    std::array<double, 6> mTileKey {};
    bool mTileValid = false;

    double mDistance = 5.0;
    VlmUnitTypes::RenderUnit mDistanceUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mDistanceMapUnitScale;
    double mLineWidth = 0;
    VlmUnitTypes::RenderUnit mLineWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mLineWidthMapUnitScale;
    double mLineAngle = 45.0;
    double mOffset = 0.0;
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;
    std::unique_ptr<VlmLineSymbol> mFillLineSymbol;
};

#endif // VLMLINEPATTERNFILLSYMBOLLAYER_H
