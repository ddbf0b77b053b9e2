#ifndef VLMLAYOUTITEMPOLYGON_H
#define VLMLAYOUTITEMPOLYGON_H

#include "velm_core.h"
#include "vlmlayoutnodesitem.h"

#include <memory>

class VlmFillSymbol;

//! Layout item for node based polygon shapes.
class VELM_CORE_EXPORT VlmLayoutItemPolygon : public VlmLayoutNodesItem
{
    Q_OBJECT

  public:
    //! A polygon item attached to \a layout.
    explicit VlmLayoutItemPolygon( VlmLayout *layout );
    //! A polygon item with the \a polygon nodes, attached to \a layout.
    VlmLayoutItemPolygon( const QPolygonF &polygon, VlmLayout *layout );
    ~VlmLayoutItemPolygon() override;

    //! A new polygon item for \a layout; the caller takes responsibility for deleting it.
    static VlmLayoutItemPolygon *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;
    QString displayName() const override;

    //! Sets the fill symbol; ownership is not transferred (the item keeps a clone).
    void setSymbol( VlmFillSymbol *symbol );
    //! The fill symbol used to draw the shape.
    VlmFillSymbol *symbol() { return mPolygonStyleSymbol.get(); }

  protected:
    bool _addNode( int indexPoint, QPointF newPoint, double radius ) override;
    bool _removeNode( int nodeIndex ) override;
    void _draw( VlmLayoutItemRenderContext &context, const QStyleOptionGraphicsItem *itemStyle = nullptr ) override;
    void _readXmlStyle( const QDomElement &elmt, const VlmReadWriteContext &context ) override;
    void _writeXmlStyle( QDomDocument &doc, QDomElement &elmt, const VlmReadWriteContext &context ) const override;

  private:
    void createDefaultPolygonStyleSymbol();
    void refreshSymbolBleed();

    std::unique_ptr<VlmFillSymbol> mPolygonStyleSymbol;
};

#endif // VLMLAYOUTITEMPOLYGON_H
