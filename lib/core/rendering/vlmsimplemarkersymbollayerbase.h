#ifndef VLMSIMPLEMARKERSYMBOLLAYERBASE_H
#define VLMSIMPLEMARKERSYMBOLLAYERBASE_H

#include "vlmmarkersymbollayer.h"

#include <QPainterPath>
#include <QPolygonF>

/**
 * Abstract base class for simple marker symbol layers: creates the symbol shapes and leaves
 * the drawing to subclasses.
 */
class VELM_CORE_EXPORT VlmSimpleMarkerSymbolLayerBase : public VlmMarkerSymbolLayer
{
  public:
    enum Shape
    {
      Square = 0, Diamond, Pentagon, Hexagon, Triangle, EquilateralTriangle, Star, Arrow, Circle, Cross, CrossFill,
      Cross2, Line, ArrowHead, ArrowHeadFilled, SemiCircle, ThirdCircle, QuarterCircle, QuarterSquare, HalfSquare,
      DiagonalHalfSquare, RightHalfTriangle, LeftHalfTriangle,
    };

    //! All available shape types.
    static QList<Shape> availableShapes();
    //! True if shape uses a fill, false if it uses lines only.
    static bool shapeIsFilled( Shape shape );
    //! The shape decoded from its string form; ok tells whether it was decoded.
    static Shape decodeShape( const QString &name, bool *ok = nullptr );
    //! The string form of the shape.
    static QString encodeShape( Shape shape );

    Shape shape() const { return mShape; }
    void setShape( Shape shape ) { mShape = shape; }

    void stopRender( VlmSymbolRenderContext &context ) override { Q_UNUSED( context ) }
    QRectF bounds( QPointF point, VlmSymbolRenderContext &context ) override;

    //! The shape as a polygon or a path of unit size 1 around the origin; false if it has neither form.
    static bool shapeToPolygon( Shape shape, QPolygonF &polygon );
    static QPainterPath shapeToPath( Shape shape );

    // Protected members of the library's interface, declared public for the bindings.

    //! The marker size in the layer's unit, with a data-defined size evaluated; hasDataDefinedSize tells whether one is set.
    double calculateSize( VlmSymbolRenderContext &context, bool &hasDataDefinedSize ) const;
    //! The marker's offset (painter units) and rotation for a marker of scaledSize painter units.
    void calculateOffsetAndRotation( VlmSymbolRenderContext &context, double scaledSize, bool &hasDataDefinedRotation,
                                     QPointF &offset, double &angle ) const;
    //! Prepares the unit polygon of shape for drawing; false if the shape has no polygon form.
    bool prepareMarkerShape( Shape shape );
    //! Prepares the unit path of symbol for drawing; false if the shape has no path form.
    bool prepareMarkerPath( Shape symbol );

  protected:
    VlmSimpleMarkerSymbolLayerBase( Shape shape, double size, double angle, VlmSymbol::ScaleMethod scaleMethod );

    QPolygonF mPolygon;
    QPainterPath mPath;

    //! The size of the marker in painter units.
    double scaledSize( VlmSymbolRenderContext &context ) const;
    //! The transform from the unit shape to the painter at point.
    QTransform markerTransform( QPointF point, VlmSymbolRenderContext &context ) const;

    Shape mShape = Circle;
};

#endif // VLMSIMPLEMARKERSYMBOLLAYERBASE_H
