/*
 * Declares the settings that decide how two attributes become a vector, and the overrides through
 * which the symbol rendering drives the layer. The inline setters only store their value, which
 * the next call of displacement picks up. The vector type decides what the two attributes mean,
 * and the angle settings count in Polar mode alone.
 */
#ifndef VLMVECTORFIELDSYMBOLLAYER_H
#define VLMVECTORFIELDSYMBOLLAYER_H

#include "vlmmarkersymbollayer.h"

#include <memory>

class VlmLineSymbol;

/**
 * A marker layer that draws, at each point, a displacement arrow computed from two attributes
 * of the point's feature, with a line sub-symbol.
 */
class VELM_CORE_EXPORT VlmVectorFieldSymbolLayer : public VlmMarkerSymbolLayer
{
  public:
    // Cartesian takes x as the eastward and y as the northward part, Polar takes x as the length
    // and y as the angle, and Height uses y alone as a vertical length. create accepts the range
    // from Cartesian to Height, so a new type placed after Height needs that check widened.
    enum VectorFieldType { Cartesian = 0, Polar, Height };
    // Names the direction of angle 0 and the sense in which angles grow: a quarter turn points
    // east in the first case and north in the second.
    enum AngleOrientation { ClockwiseFromNorth = 0, CounterclockwiseFromEast };
    enum AngleUnits { Degrees = 0, Radians };

    VlmVectorFieldSymbolLayer();
    ~VlmVectorFieldSymbolLayer() override;

    //! A new vector field layer from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! SLD has no vector fields: always null.
    static VlmSymbolLayer *createFromSld( QDomElement &element );

    QString layerType() const override { return QStringLiteral( "VectorField" ); }
    bool setSubSymbol( VlmSymbol *symbol ) override;
    VlmSymbol *subSymbol() override;
    void setColor( const QColor &color ) override;
    QColor color() const override;
    void renderPoint( QPointF point, VlmSymbolRenderContext &context ) override;
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    VlmVectorFieldSymbolLayer *clone() const override;
    QMap<QString, QString> properties() const override;
    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const override;
    void drawPreviewIcon( VlmSymbolRenderContext &context, QSize size ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    QRectF bounds( QPointF point, VlmSymbolRenderContext &context ) override { Q_UNUSED( point ) Q_UNUSED( context ) return QRectF(); }

    void setXAttribute( const QString &attribute ) { mXAttribute = attribute; }
    QString xAttribute() const { return mXAttribute; }
    void setYAttribute( const QString &attribute ) { mYAttribute = attribute; }
    QString yAttribute() const { return mYAttribute; }
    // A negative scale reverses the vector: with -1, the Cartesian values 3 and 4 point left and
    // down.
    void setScale( double s ) { mScale = s; }
    double scale() const { return mScale; }
    void setVectorFieldType( VectorFieldType type ) { mVectorFieldType = type; }
    VectorFieldType vectorFieldType() const { return mVectorFieldType; }
    void setAngleOrientation( AngleOrientation orientation ) { mAngleOrientation = orientation; }
    AngleOrientation angleOrientation() const { return mAngleOrientation; }
    void setAngleUnits( AngleUnits units ) { mAngleUnits = units; }
    AngleUnits angleUnits() const { return mAngleUnits; }
    // Changes the vector's unit alone, unlike setOutputUnit; outputUnit() then reports an unknown
    // unit if the base class has a different one.
    void setDistanceUnit( VlmUnitTypes::RenderUnit unit ) { mDistanceUnit = unit; }
    VlmUnitTypes::RenderUnit distanceUnit() const { return mDistanceUnit; }
    void setDistanceMapUnitScale( const VlmMapUnitScale &scale ) { mDistanceMapUnitScale = scale; }
    const VlmMapUnitScale &distanceMapUnitScale() const { return mDistanceMapUnitScale; }

    void setOutputUnit( VlmUnitTypes::RenderUnit unit ) override;
    VlmUnitTypes::RenderUnit outputUnit() const override;
    void setMapUnitScale( const VlmMapUnitScale &scale ) override;
    VlmMapUnitScale mapUnitScale() const override;

    //! The displacement in painter units of the attribute values x and y.
    QPointF displacement( double x, double y, const VlmRenderContext &context ) const;

  private:
    // Private, so that outside code copies a layer through clone().
    VlmVectorFieldSymbolLayer( const VlmVectorFieldSymbolLayer &other );

    // An empty name means no value, and renderPoint then draws nothing, except that Height ignores
    // the x name.
    QString mXAttribute;
    QString mYAttribute;
    VlmUnitTypes::RenderUnit mDistanceUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mDistanceMapUnitScale;
    // Multiplies both parts of a Cartesian vector, but only the length of a Polar one.
    double mScale = 1.0;
    VectorFieldType mVectorFieldType = Cartesian;
    AngleOrientation mAngleOrientation = ClockwiseFromNorth;
    AngleUnits mAngleUnits = Degrees;
    // Owned by this layer alone. setSubSymbol refuses null, yet the methods that draw still check
    // for it.
    std::unique_ptr<VlmLineSymbol> mLineSymbol;
};

#endif // VLMVECTORFIELDSYMBOLLAYER_H
