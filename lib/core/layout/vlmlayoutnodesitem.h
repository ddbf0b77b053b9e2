#ifndef VLMLAYOUTNODESITEM_H
#define VLMLAYOUTNODESITEM_H

#include "velm_core.h"
#include "vlmlayoutitem.h"

#include <QPolygonF>

class QStyleOptionGraphicsItem;

/**
 * An abstract layout item that provides generic methods for node based shapes such as polygons
 * or polylines. The nodes are kept in item coordinates; the node methods take and give scene
 * (layout) coordinates.
 */
class VELM_CORE_EXPORT VlmLayoutNodesItem : public VlmLayoutItem
{
    Q_OBJECT

  public:
    //! A nodes item attached to \a layout.
    explicit VlmLayoutNodesItem( VlmLayout *layout );
    //! A nodes item with the \a polygon nodes (scene coordinates), attached to \a layout.
    VlmLayoutNodesItem( const QPolygonF &polygon, VlmLayout *layout );

    //! Sets the nodes the shape consists of.
    void setNodes( const QPolygonF &nodes );
    //! The nodes the shape consists of.
    QPolygonF nodes() const { return mPolygon; }

    /**
     * Adds a node at \a point (scene coordinates). With \a checkArea the point must lie within
     * \a radius of the shape. Calls _addNode().
     */
    bool addNode( QPointF point, bool checkArea = true, double radius = 10 );
    //! Sets whether the nodes are drawn (for editing).
    void setDisplayNodes( bool display = true ) { mDrawNodes = display; }
    //! Moves node \a index to \a node (scene coordinates).
    bool moveNode( int index, QPointF node );
    //! The index of the node nearest to \a point (scene coordinates), or -1.
    int nodeAtPosition( QPointF point, bool searchInRadius = true, double radius = 10 ) const;
    //! Writes the scene position of node \a index to \a position; false for an invalid index.
    bool nodePosition( int index, QPointF &position ) const;
    //! Removes node \a index; calls _removeNode().
    bool removeNode( int index );
    int nodesSize() const { return mPolygon.size(); }
    //! Selects node \a index; false for an invalid index.
    bool setSelectedNode( int index );
    //! The selected node, or -1.
    int selectedNode() const { return mSelectedNode; }
    void deselectNode() { mSelectedNode = -1; }

    QRectF boundingRect() const override;
    double estimatedFrameBleed() const override;

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

    //! Inserts \a newNode (item coordinates) at \a nodeIndex; called by addNode().
    virtual bool _addNode( int nodeIndex, QPointF newNode, double radius ) = 0;
    //! Removes the node \a nodeIndex; called by removeNode().
    virtual bool _removeNode( int nodeIndex ) = 0;
    //! Draws the shape; called by draw().
    virtual void _draw( VlmLayoutItemRenderContext &context, const QStyleOptionGraphicsItem *itemStyle = nullptr ) = 0;
    //! Reads the shape's style from its XML element.
    virtual void _readXmlStyle( const QDomElement &elmt, const VlmReadWriteContext &context ) = 0;
    //! Writes the shape's style into its XML element.
    virtual void _writeXmlStyle( QDomDocument &doc, QDomElement &elmt, const VlmReadWriteContext &context ) const = 0;

    //! Rescales the nodes to the item's rectangle (after a resize).
    void rescaleToFitBoundingBox();
    //! The euclidean distance between two points.
    double computeDistance( QPointF pt1, QPointF pt2 ) const;
    //! Sets the item's scene rectangle to the nodes' bounds.
    void updateSceneRect();
    //! Recalculates the bounding rectangle from the item's rectangle and its bleed.
    virtual void updateBoundingRect();

    //! The nodes in the painter units (pixels) of \a context.
    QPolygonF nodesInPainterUnits( const VlmRenderContext &context ) const;
    //! The factor from layout units to the painter units of \a context.
    double layoutUnitsToPainterUnits( const VlmRenderContext &context ) const;

    QPolygonF mPolygon;
    //! Bleed of the drawn shape outside its nodes, in millimetres.
    double mMaxSymbolBleed = 0.0;
    QRectF mCurrentRectangle;

  private:
    void init();
    void drawNodes( VlmLayoutItemRenderContext &context ) const;

    int mSelectedNode = -1;
    bool mDrawNodes = false;
    bool mUpdatingSceneRect = false;
};

#endif // VLMLAYOUTNODESITEM_H
