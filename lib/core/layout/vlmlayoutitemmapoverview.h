#ifndef VLMLAYOUTITEMMAPOVERVIEW_H
#define VLMLAYOUTITEMMAPOVERVIEW_H

#include "velm_core.h"
#include "vlmlayoutitemmapitem.h"

#include <QPainter>
#include <QPointer>
#include <memory>

class VlmFillSymbol;
class VlmLayoutItemMapOverview;

/**
 * A collection of overviews drawn above the map content of a VlmLayoutItemMap; the stack
 * controls which overviews are drawn and in which order.
 */
class VELM_CORE_EXPORT VlmLayoutItemMapOverviewStack : public VlmLayoutItemMapItemStack
{
  public:
    //! An overview stack attached to \a map.
    VlmLayoutItemMapOverviewStack( VlmLayoutItemMap *map );

    //! Adds \a overview at the end of the stack (drawn above the others); the stack takes it.
    void addOverview( VlmLayoutItemMapOverview *overview );
    //! Removes the overview with \a overviewId and deletes it.
    void removeOverview( const QString &overviewId );
    void moveOverviewUp( const QString &overviewId );
    void moveOverviewDown( const QString &overviewId );
    VlmLayoutItemMapOverview *overview( const QString &overviewId ) const;
    VlmLayoutItemMapOverview *overview( int index ) const;
    //! The overview at \a index; the index must be valid.
    VlmLayoutItemMapOverview &operator[]( int index );
    QList<VlmLayoutItemMapOverview *> asList() const;

    bool readXml( const QDomElement &elem, const QDomDocument &doc, const VlmReadWriteContext &context ) override;
};

/**
 * An individual overview which is drawn above the map content of a VlmLayoutItemMap and shows
 * the extent of another map item (the linked map) with a fill symbol.
 */
class VELM_CORE_EXPORT VlmLayoutItemMapOverview : public VlmLayoutItemMapItem
{
    Q_OBJECT

  public:
    //! An overview with the friendly display \a name, attached to \a map.
    VlmLayoutItemMapOverview( const QString &name, VlmLayoutItemMap *map );
    ~VlmLayoutItemMapOverview() override;

    void draw( QPainter *painter ) override;
    bool writeXml( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const override;
    bool readXml( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context ) override;
    void finalizeRestoreFromXml() override;
    bool usesAdvancedEffects() const override;

    //! Sets the map whose extent is shown (not owned).
    void setLinkedMap( VlmLayoutItemMap *map );
    VlmLayoutItemMap *linkedMap();

    //! Sets the fill symbol of the overview extent; the overview takes it.
    void setFrameSymbol( VlmFillSymbol *symbol );
    VlmFillSymbol *frameSymbol();
    const VlmFillSymbol *frameSymbol() const;

    QPainter::CompositionMode blendMode() const { return mBlendMode; }
    void setBlendMode( QPainter::CompositionMode blendMode );

    //! Whether the shaded area lies outside the linked map's extent.
    bool inverted() const { return mInverted; }
    void setInverted( bool inverted );

    //! Whether the map is recentred on the linked map's extent.
    bool centered() const { return mCentered; }
    void setCentered( bool centered );

    //! Reconnects the linked map's signals.
    void connectSignals();

  public slots:
    //! Recentres the map when asked to and redraws it.
    void overviewExtentChanged();

  private:
    QString mFrameMapUuid;
    QPointer<VlmLayoutItemMap> mFrameMap;
    std::unique_ptr<VlmFillSymbol> mFrameSymbol;
    QPainter::CompositionMode mBlendMode = QPainter::CompositionMode_SourceOver;
    bool mInverted = false;
    bool mCentered = false;

    void createDefaultFrameSymbol();
};

#endif // VLMLAYOUTITEMMAPOVERVIEW_H
