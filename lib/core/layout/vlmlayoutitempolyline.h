#ifndef VLMLAYOUTITEMPOLYLINE_H
#define VLMLAYOUTITEMPOLYLINE_H

#include "velm_core.h"
#include "vlmlayoutnodesitem.h"

#include <QColor>
#include <memory>

class VlmLineSymbol;

//! Layout item for node based polyline shapes, with optional arrow heads or SVG markers at its ends.
class VELM_CORE_EXPORT VlmLayoutItemPolyline : public VlmLayoutNodesItem
{
    Q_OBJECT

  public:
    //! What is drawn at an end of the line.
    enum MarkerMode
    {
      NoMarker,
      ArrowHead,
      SvgMarker,
    };

    //! A polyline item attached to \a layout.
    explicit VlmLayoutItemPolyline( VlmLayout *layout );
    //! A polyline item with the \a polyline nodes, attached to \a layout.
    VlmLayoutItemPolyline( const QPolygonF &polyline, VlmLayout *layout );
    ~VlmLayoutItemPolyline() override;

    //! A new polyline item for \a layout; the caller takes responsibility for deleting it.
    static VlmLayoutItemPolyline *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;
    QString displayName() const override;

    //! The line symbol used to draw the shape.
    VlmLineSymbol *symbol() { return mPolylineStyleSymbol.get(); }
    //! Sets the line symbol; ownership is not transferred (the item keeps a clone).
    void setSymbol( VlmLineSymbol *symbol );

    MarkerMode startMarker() const { return mStartMarker; }
    void setStartMarker( MarkerMode mode );
    MarkerMode endMarker() const { return mEndMarker; }
    void setEndMarker( MarkerMode mode );

    //! Width of the arrow heads, in millimetres.
    double arrowHeadWidth() const { return mArrowHeadWidth; }
    void setArrowHeadWidth( double width );

    QString startSvgMarkerPath() const { return mStartMarkerFile; }
    void setStartSvgMarkerPath( const QString &path );
    QString endSvgMarkerPath() const { return mEndMarkerFile; }
    void setEndSvgMarkerPath( const QString &path );

    //! Pen width of the arrow head stroke, in millimetres.
    double arrowHeadStrokeWidth() const { return mArrowHeadStrokeWidth; }
    void setArrowHeadStrokeWidth( double width );

    QColor arrowHeadStrokeColor() const { return mArrowHeadStrokeColor; }
    void setArrowHeadStrokeColor( const QColor &color );
    QColor arrowHeadFillColor() const { return mArrowHeadFillColor; }
    void setArrowHeadFillColor( const QColor &color );

  protected:
    bool _addNode( int indexPoint, QPointF newPoint, double radius ) override;
    bool _removeNode( int nodeIndex ) override;
    void _draw( VlmLayoutItemRenderContext &context, const QStyleOptionGraphicsItem *itemStyle = nullptr ) override;
    void _readXmlStyle( const QDomElement &elmt, const VlmReadWriteContext &context ) override;
    void _writeXmlStyle( QDomDocument &doc, QDomElement &elmt, const VlmReadWriteContext &context ) const override;
    void updateBoundingRect() override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private:
    void createDefaultPolylineStyleSymbol();
    void refreshSymbol();
    void drawMarker( QPainter *painter, MarkerMode mode, const QString &svgPath, QPointF tip, QPointF from, double mmToPixels ) const;

    std::unique_ptr<VlmLineSymbol> mPolylineStyleSymbol;
    MarkerMode mStartMarker = NoMarker;
    MarkerMode mEndMarker = NoMarker;
    double mArrowHeadWidth = 4.0;
    QString mStartMarkerFile;
    QString mEndMarkerFile;
    double mArrowHeadStrokeWidth = 1.0;
    QColor mArrowHeadStrokeColor = QColor( 0, 0, 0 );
    QColor mArrowHeadFillColor = QColor( 0, 0, 0 );
};

#endif // VLMLAYOUTITEMPOLYLINE_H
