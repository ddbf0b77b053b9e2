#ifndef VLMIMAGEFILLSYMBOLLAYER_H
#define VLMIMAGEFILLSYMBOLLAYER_H

#include "vlmfillsymbollayer.h"

#include <QBrush>
#include <memory>

class VlmLineSymbol;

/**
 * Base class for fills of a repeated image (a texture brush): subclasses prepare the brush,
 * the base fills the polygon with it and strokes the outline with an optional line sub-symbol.
 */
class VELM_CORE_EXPORT VlmImageFillSymbolLayer : public VlmFillSymbolLayer
{
  public:
    VlmImageFillSymbolLayer();
    ~VlmImageFillSymbolLayer() override;

    void renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) override;

    void setStrokeWidthUnit( VlmUnitTypes::RenderUnit unit ) { mStrokeWidthUnit = unit; }
    VlmUnitTypes::RenderUnit strokeWidthUnit() const { return mStrokeWidthUnit; }
    void setStrokeWidthMapUnitScale( const VlmMapUnitScale &scale ) { mStrokeWidthMapUnitScale = scale; }
    const VlmMapUnitScale &strokeWidthMapUnitScale() const { return mStrokeWidthMapUnitScale; }

    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;
    double estimateMaxBleed( const VlmRenderContext &context ) const override;
    double dxfWidth( const VlmDxfExport &e, VlmSymbolRenderContext &context ) const override;
    QColor dxfColor( VlmSymbolRenderContext &context ) const override;
    Qt::PenStyle dxfPenStyle() const override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;

    //! The stroke of the outline: a line symbol, or none.
    VlmSymbol *subSymbol() override;
    bool setSubSymbol( VlmSymbol *symbol ) override;

    // Protected member of the library's interface, declared public for the bindings.
    //! Updates the brush from the data-defined settings of the feature being drawn.
    virtual void applyDataDefinedSettings( VlmSymbolRenderContext &context ) { Q_UNUSED( context ) }

  protected:
    VlmImageFillSymbolLayer( const VlmImageFillSymbolLayer &other );
    //! The brush's transform for the polygon: pattern fills anchor at the painter's origin.
    virtual QTransform brushTransform( const QPolygonF &points, VlmSymbolRenderContext &context ) const;

    QBrush mBrush;
    double mNextAngle = 0.0;
    std::unique_ptr<VlmLineSymbol> mStroke;
    double mStrokeWidth = 0.0;
    VlmUnitTypes::RenderUnit mStrokeWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mStrokeWidthMapUnitScale;
};

#endif // VLMIMAGEFILLSYMBOLLAYER_H
