/*
 * Declares the arrow line layer: its settings, each size paired with a unit and a map unit scale,
 * and the fill sub-symbol that paints the shape. The setters store values unchecked; limits are
 * applied later, when create() reads a map or arrowPolygon() builds the outline. Copying goes
 * through clone(), because the sub-symbol has a single owner.
 */
#ifndef VLMARROWSYMBOLLAYER_H
#define VLMARROWSYMBOLLAYER_H

#include "vlmlinesymbollayer.h"

#include <memory>

// A forward declaration is enough for the unique_ptr member as long as constructors and destructor
// are defined in the source file.
class VlmFillSymbol;

//! A line layer that draws each line as an arrow, a shape filled with a fill sub-symbol.
class VELM_CORE_EXPORT VlmArrowSymbolLayer : public VlmLineSymbolLayer
{
  public:
    // The numbers are written out by properties() and read back by create(), whose range check
    // relies on the first and last entry, so the order must stay and a new last entry needs that
    // check changed.
    enum HeadType { HeadSingle = 0, HeadReversed, HeadDouble };
    // Stored as numbers under the same rule as HeadType. A half arrow keeps one side of the centre
    // line.
    enum ArrowType { ArrowPlain = 0, ArrowLeftHalf, ArrowRightHalf };

    VlmArrowSymbolLayer();
    ~VlmArrowSymbolLayer() override;

    //! A new arrow layer from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );

    QString layerType() const override { return QStringLiteral( "ArrowLine" ); }
    VlmArrowSymbolLayer *clone() const override;
    // The pointer stays owned by the layer and is invalid once setSubSymbol() has replaced the
    // symbol.
    VlmSymbol *subSymbol() override;
    bool setSubSymbol( VlmSymbol *symbol ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    QMap<QString, QString> properties() const override;
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPolyline( const QPolygonF &points, VlmSymbolRenderContext &context ) override;
    void setColor( const QColor &c ) override;
    QColor color() const override;

    double arrowWidth() const { return mArrowWidth; }
    void setArrowWidth( double width ) { mArrowWidth = width; }
    VlmUnitTypes::RenderUnit arrowWidthUnit() const { return mArrowWidthUnit; }
    void setArrowWidthUnit( VlmUnitTypes::RenderUnit unit ) { mArrowWidthUnit = unit; }
    VlmMapUnitScale arrowWidthUnitScale() const { return mArrowWidthUnitScale; }
    void setArrowWidthUnitScale( const VlmMapUnitScale &scale ) { mArrowWidthUnitScale = scale; }
    double arrowStartWidth() const { return mArrowStartWidth; }
    void setArrowStartWidth( double width ) { mArrowStartWidth = width; }
    VlmUnitTypes::RenderUnit arrowStartWidthUnit() const { return mArrowStartWidthUnit; }
    void setArrowStartWidthUnit( VlmUnitTypes::RenderUnit unit ) { mArrowStartWidthUnit = unit; }
    VlmMapUnitScale arrowStartWidthUnitScale() const { return mArrowStartWidthUnitScale; }
    void setArrowStartWidthUnitScale( const VlmMapUnitScale &scale ) { mArrowStartWidthUnitScale = scale; }
    double headLength() const { return mHeadLength; }
    void setHeadLength( double length ) { mHeadLength = length; }
    VlmUnitTypes::RenderUnit headLengthUnit() const { return mHeadLengthUnit; }
    void setHeadLengthUnit( VlmUnitTypes::RenderUnit unit ) { mHeadLengthUnit = unit; }
    VlmMapUnitScale headLengthUnitScale() const { return mHeadLengthUnitScale; }
    void setHeadLengthUnitScale( const VlmMapUnitScale &scale ) { mHeadLengthUnitScale = scale; }
    double headThickness() const { return mHeadThickness; }
    void setHeadThickness( double thickness ) { mHeadThickness = thickness; }
    VlmUnitTypes::RenderUnit headThicknessUnit() const { return mHeadThicknessUnit; }
    void setHeadThicknessUnit( VlmUnitTypes::RenderUnit unit ) { mHeadThicknessUnit = unit; }
    VlmMapUnitScale headThicknessUnitScale() const { return mHeadThicknessUnitScale; }
    void setHeadThicknessUnitScale( const VlmMapUnitScale &scale ) { mHeadThicknessUnitScale = scale; }
    bool isCurved() const { return mIsCurved; }
    void setIsCurved( bool isCurved ) { mIsCurved = isCurved; }
    bool isRepeated() const { return mIsRepeated; }
    void setIsRepeated( bool isRepeated ) { mIsRepeated = isRepeated; }
    HeadType headType() const { return mHeadType; }
    void setHeadType( HeadType type ) { mHeadType = type; }
    ArrowType arrowType() const { return mArrowType; }
    void setArrowType( ArrowType type ) { mArrowType = type; }

    //! The outline of an arrow along line, all sizes in painter units.
    static QPolygonF arrowPolygon( const QPolygonF &line, double startWidth, double endWidth, double headLength,
                                   double headThickness, HeadType headType, ArrowType arrowType );

  private:
    // Private, so that copies are made through clone(), which returns the full type.
    VlmArrowSymbolLayer( const VlmArrowSymbolLayer &other );

    // May be null in principle, so users of it check first; without it nothing is drawn.
    std::unique_ptr<VlmFillSymbol> mSymbol;
    // Full width of the shaft at the end of the line; the start has its own, and the shaft tapers
    // evenly between them.
    double mArrowWidth = 1.0;
    VlmUnitTypes::RenderUnit mArrowWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mArrowWidthUnitScale;
    double mArrowStartWidth = 1.0;
    VlmUnitTypes::RenderUnit mArrowStartWidthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mArrowStartWidthUnitScale;
    // Measured along the line and cut to the room available, so a short line can consist of its
    // head alone.
    double mHeadLength = 1.5;
    VlmUnitTypes::RenderUnit mHeadLengthUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mHeadLengthUnitScale;
    // How far each wing reaches beyond the shaft's edge, not the whole head: with width 1 and
    // thickness 1.5 the head is 2 * (0.5 + 1.5) = 4 wide.
    double mHeadThickness = 1.5;
    VlmUnitTypes::RenderUnit mHeadThicknessUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mHeadThicknessUnitScale;
    HeadType mHeadType = HeadSingle;
    ArrowType mArrowType = ArrowPlain;
    bool mIsCurved = true;
    // When true, each segment gets its own arrow; otherwise one arrow follows the whole line.
    bool mIsRepeated = true;
};

#endif // VLMARROWSYMBOLLAYER_H
