#ifndef VLMFILLEDMARKERSYMBOLLAYER_H
#define VLMFILLEDMARKERSYMBOLLAYER_H

#include "vlmsimplemarkersymbollayerbase.h"

#include <memory>

class VlmFillSymbol;

/**
 * A marker of one of the simple shapes that is painted with a fill symbol, its sub-symbol,
 * so that its interior and stroke take any fill styling.
 */
class VELM_CORE_EXPORT VlmFilledMarkerSymbolLayer : public VlmSimpleMarkerSymbolLayerBase
{
  public:
    VlmFilledMarkerSymbolLayer( Shape shape = Circle, double size = 2.0, double angle = 0.0,
                                VlmSymbol::ScaleMethod scaleMethod = VlmSymbol::ScaleDiameter );
    ~VlmFilledMarkerSymbolLayer() override;

    //! A new filled marker from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    QString layerType() const override { return QStringLiteral( "FilledMarker" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPoint( QPointF point, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmFilledMarkerSymbolLayer *clone() const override;
    VlmSymbol *subSymbol() override;
    bool setSubSymbol( VlmSymbol *symbol ) override;
    double estimateMaxBleed( const VlmRenderContext &context ) const override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    void setColor( const QColor &c ) override;
    QColor color() const override;

  private:
    VlmFilledMarkerSymbolLayer( const VlmFilledMarkerSymbolLayer &other );
    std::unique_ptr<VlmFillSymbol> mFill;
};

#endif // VLMFILLEDMARKERSYMBOLLAYER_H
