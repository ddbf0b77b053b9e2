#ifndef VLMLAYOUTSNAPPER_H
#define VLMLAYOUTSNAPPER_H

#include "velm_core.h"
#include "vlmlayoutserializableobject.h"

#include <QGraphicsLineItem>
#include <QList>
#include <QPointF>
#include <QRectF>

class VlmLayout;
class VlmLayoutItem;

/**
 * Snapping in a layout: to the page grid, to the guides and to the bounds of items, within a
 * tolerance given in pixels. A single coordinate snaps along the axis of its orientation:
 * Qt::Horizontal snapping lines carry y values, Qt::Vertical ones x values.
 */
class VELM_CORE_EXPORT VlmLayoutSnapper : public VlmLayoutSerializableObject
{
  public:
    //! A snapper attached to \a layout.
    explicit VlmLayoutSnapper( VlmLayout *layout );

    QString stringType() const override { return QStringLiteral( "LayoutSnapper" ); }
    VlmLayout *layout() override;

    void setSnapTolerance( int snapTolerance );
    int snapTolerance() const { return mTolerance; }

    bool snapToGrid() const { return mSnapToGrid; }
    void setSnapToGrid( bool enabled );
    bool snapToGuides() const { return mSnapToGuides; }
    void setSnapToGuides( bool enabled );
    bool snapToItems() const { return mSnapToItems; }
    void setSnapToItems( bool enabled );

    /**
     * Snaps a layout point to the grid, the guides and item bounds; \a scaleFactor is the
     * scale from layout units to pixels. The snap lines, when given, show where it snapped.
     */
    QPointF snapPoint( QPointF point, double scaleFactor, bool &snapped, QGraphicsLineItem *horizontalSnapLine = nullptr,
                       QGraphicsLineItem *verticalSnapLine = nullptr, const QList<VlmLayoutItem *> *ignoreItems = nullptr ) const;
    //! Moves (never resizes) \a rect so that one of its edges or its centre snaps.
    QRectF snapRect( const QRectF &rect, double scaleFactor, bool &snapped, QGraphicsLineItem *horizontalSnapLine = nullptr,
                     QGraphicsLineItem *verticalSnapLine = nullptr, const QList<VlmLayoutItem *> *ignoreItems = nullptr ) const;

    QPointF snapPointToGrid( QPointF point, double scaleFactor, bool &snappedX, bool &snappedY ) const;
    QPointF snapPointsToGrid( const QList<QPointF> &points, double scaleFactor, bool &snappedX, bool &snappedY ) const;
    double snapPointToGuides( double original, Qt::Orientation orientation, double scaleFactor, bool &snapped ) const;
    double snapPointsToGuides( const QList<double> &points, Qt::Orientation orientation, double scaleFactor, bool &snapped ) const;
    double snapPointToItems( double original, Qt::Orientation orientation, double scaleFactor, const QList<VlmLayoutItem *> &ignoreItems, bool &snapped,
                             QGraphicsLineItem *snapLine = nullptr ) const;
    double snapPointsToItems( const QList<double> &points, Qt::Orientation orientation, double scaleFactor, const QList<VlmLayoutItem *> &ignoreItems, bool &snapped,
                              QGraphicsLineItem *snapLine = nullptr ) const;

    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readXml( const QDomElement &gridElement, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  private:
    QList<double> itemEdges( Qt::Orientation orientation, const QList<VlmLayoutItem *> &ignoreItems ) const;
    void showLine( QGraphicsLineItem *line, Qt::Orientation orientation, double position ) const;

    VlmLayout *mLayout = nullptr;
    int mTolerance = 5;
    bool mSnapToGrid = false;
    bool mSnapToGuides = true;
    bool mSnapToItems = true;
};

#endif // VLMLAYOUTSNAPPER_H
