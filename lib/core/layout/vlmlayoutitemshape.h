#ifndef VLMLAYOUTITEMSHAPE_H
#define VLMLAYOUTITEMSHAPE_H

#include "velm_core.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutmeasurement.h"

#include <memory>

class VlmFillSymbol;

/**
 * Layout item for basic filled shapes (rectangles, ellipses and triangles), drawn with a fill
 * symbol. Rectangles may have rounded corners.
 */
class VELM_CORE_EXPORT VlmLayoutItemShape : public VlmLayoutItem
{
    Q_OBJECT

  public:
    enum Shape
    {
      Ellipse,
      Rectangle,
      Triangle
    };

    //! A shape with the specified parent \a layout.
    explicit VlmLayoutItemShape( VlmLayout *layout );
    ~VlmLayoutItemShape() override;

    //! A new shape item for \a layout; the caller takes responsibility for deleting it.
    static VlmLayoutItemShape *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;
    QString displayName() const override;

    VlmLayoutItemShape::Shape shapeType() const { return mShape; }
    //! Sets the type of shape (rectangle, ellipse, triangle).
    void setShapeType( VlmLayoutItemShape::Shape type );

    //! Sets the fill symbol; the item keeps a clone of \a symbol (null clears the symbol).
    void setSymbol( VlmFillSymbol *symbol );
    //! The fill symbol that draws the shape; it belongs to the item.
    VlmFillSymbol *symbol() { return mShapeStyleSymbol.get(); }

    //! Sets the radius of rounded rectangle corners; it does not redraw the item.
    void setCornerRadius( VlmLayoutMeasurement radius ) { mCornerRadius = radius; }
    VlmLayoutMeasurement cornerRadius() const { return mCornerRadius; }

    QRectF boundingRect() const override;
    double estimatedFrameBleed() const override;

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private:
    //! The outline of the shape in painter units for a rectangle of \a size painter units.
    QPolygonF shapePolygon( QSizeF size, double radius ) const;
    void updateBoundingRect();

    Shape mShape = Rectangle;
    std::unique_ptr<VlmFillSymbol> mShapeStyleSymbol;
    VlmLayoutMeasurement mCornerRadius = VlmLayoutMeasurement( 0.0 );
    double mMaxSymbolBleed = 0.0;
    QRectF mCurrentRectangle;
};

#endif // VLMLAYOUTITEMSHAPE_H
