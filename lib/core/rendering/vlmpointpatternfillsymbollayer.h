/*
 * Declares a polygon fill whose pattern is a grid described by four lengths: the column and row
 * distances and the displacements of odd rows and odd columns. Each length is stored as a number
 * with a unit and a map unit scale, and stays in that form until drawing converts it. The setters
 * only store values; the checks happen in create(), createFromSld() and renderPolygon().
 */
#ifndef VLMPOINTPATTERNFILLSYMBOLLAYER_H
#define VLMPOINTPATTERNFILLSYMBOLLAYER_H

#include "vlmimagefillsymbollayer.h"

class VlmMarkerSymbol;

//! A fill of markers repeated on a grid, drawn with a marker sub-symbol and clipped to the polygon.
class VELM_CORE_EXPORT VlmPointPatternFillSymbolLayer : public VlmImageFillSymbolLayer
{
  public:
    VlmPointPatternFillSymbolLayer();
    ~VlmPointPatternFillSymbolLayer() override;

    //! A new point pattern fill from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! A new point pattern fill from an SLD polygon symbolizer with a mark graphic fill, or null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "PointPatternFill" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    void renderPolygon( const QPolygonF &points, const QList<QPolygonF> *rings, VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmPointPatternFillSymbolLayer *clone() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    double estimateMaxBleed( const VlmRenderContext &context ) const override;
    // Takes ownership of the symbol and deletes it when it is null or not a marker, returning
    // false.
    bool setSubSymbol( VlmSymbol *symbol ) override;
    // The layer keeps ownership; the pointer is valid until another marker is set or the layer is
    // destroyed.
    VlmSymbol *subSymbol() override;
    void setColor( const QColor &c ) override;
    QColor color() const override;
    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;

    double distanceX() const { return mDistanceX; }
    // Accepts any number, but a distance that is not positive and finite in painter units makes
    // renderPolygon() draw nothing.
    void setDistanceX( double d ) { mDistanceX = d; }
    double distanceY() const { return mDistanceY; }
    void setDistanceY( double d ) { mDistanceY = d; }
    double displacementX() const { return mDisplacementX; }
    void setDisplacementX( double d ) { mDisplacementX = d; }
    double displacementY() const { return mDisplacementY; }
    void setDisplacementY( double d ) { mDisplacementY = d; }
    // Reinterprets the stored number without converting it.
    void setDistanceXUnit( VlmUnitTypes::RenderUnit unit ) { mDistanceXUnit = unit; }
    VlmUnitTypes::RenderUnit distanceXUnit() const { return mDistanceXUnit; }
    void setDistanceXMapUnitScale( const VlmMapUnitScale &scale ) { mDistanceXMapUnitScale = scale; }
    const VlmMapUnitScale &distanceXMapUnitScale() const { return mDistanceXMapUnitScale; }
    void setDistanceYUnit( VlmUnitTypes::RenderUnit unit ) { mDistanceYUnit = unit; }
    VlmUnitTypes::RenderUnit distanceYUnit() const { return mDistanceYUnit; }
    void setDistanceYMapUnitScale( const VlmMapUnitScale &scale ) { mDistanceYMapUnitScale = scale; }
    const VlmMapUnitScale &distanceYMapUnitScale() const { return mDistanceYMapUnitScale; }
    void setDisplacementXUnit( VlmUnitTypes::RenderUnit unit ) { mDisplacementXUnit = unit; }
    VlmUnitTypes::RenderUnit displacementXUnit() const { return mDisplacementXUnit; }
    void setDisplacementXMapUnitScale( const VlmMapUnitScale &scale ) { mDisplacementXMapUnitScale = scale; }
    const VlmMapUnitScale &displacementXMapUnitScale() const { return mDisplacementXMapUnitScale; }
    void setDisplacementYUnit( VlmUnitTypes::RenderUnit unit ) { mDisplacementYUnit = unit; }
    VlmUnitTypes::RenderUnit displacementYUnit() const { return mDisplacementYUnit; }
    void setDisplacementYMapUnitScale( const VlmMapUnitScale &scale ) { mDisplacementYMapUnitScale = scale; }
    const VlmMapUnitScale &displacementYMapUnitScale() const { return mDisplacementYMapUnitScale; }

  private:
    // Private because copies are made through clone(), which gives the new layer a marker of its
    // own.
    VlmPointPatternFillSymbolLayer( const VlmPointPatternFillSymbolLayer &other );

    // Owned by this layer. setSubSymbol() never stores null here, yet the methods that use the
    // marker test for it.
    std::unique_ptr<VlmMarkerSymbol> mMarkerSymbol;
    // Space between neighbouring columns, measured in mDistanceXUnit. The value 15 is also what
    // create() uses when the key is missing.
    double mDistanceX = 15;
    VlmUnitTypes::RenderUnit mDistanceXUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mDistanceXMapUnitScale;
    // Space between neighbouring rows, in a unit that may differ from the one for columns.
    double mDistanceY = 15;
    VlmUnitTypes::RenderUnit mDistanceYUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mDistanceYMapUnitScale;
    // Sideways shift of the odd rows. Half the column distance, such as 7.5 for 15, gives a
    // staggered pattern, and 0 gives straight columns.
    double mDisplacementX = 0;
    VlmUnitTypes::RenderUnit mDisplacementXUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mDisplacementXMapUnitScale;
    // Downward shift of the odd columns in painter coordinates; a negative value moves them up.
    double mDisplacementY = 0;
    VlmUnitTypes::RenderUnit mDisplacementYUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mDisplacementYMapUnitScale;
};

#endif // VLMPOINTPATTERNFILLSYMBOLLAYER_H
