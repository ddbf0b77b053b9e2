#ifndef VLMLAYOUTITEMGROUP_H
#define VLMLAYOUTITEMGROUP_H

#include "velm_core.h"
#include "vlmlayoutitem.h"

#include <QList>
#include <QPointer>

/**
 * A container for grouping several layout items: moving, resizing and hiding the group moves,
 * resizes and hides its members. The members stay items of the layout.
 */
class VELM_CORE_EXPORT VlmLayoutItemGroup : public VlmLayoutItem
{
    Q_OBJECT

  public:
    explicit VlmLayoutItemGroup( VlmLayout *layout );
    ~VlmLayoutItemGroup() override;

    //! A new group item for \a layout; the caller takes responsibility for deleting it.
    static VlmLayoutItemGroup *create( VlmLayout *layout );

    void cleanup() override;
    int type() const override;
    QString displayName() const override;

    //! Adds \a item to the group; the group's bounds grow to cover it.
    void addItem( VlmLayoutItem *item );
    //! Removes every member from the group; the members stay in the layout.
    void removeItems();
    //! The members of the group.
    QList<VlmLayoutItem *> items() const;

    //! A group draws no content of its own: only its frame and background when they are enabled.
    void paint( QPainter *painter, const QStyleOptionGraphicsItem *itemStyle, QWidget *pWidget ) override;

    void setVisibility( bool visible ) override;
    void attemptMove( const VlmLayoutPoint &point, bool useReferencePoint = true, bool includesFrame = false, int page = -1 ) override;
    void attemptResize( const VlmLayoutSize &size, bool includesFrame = false ) override;

    //! Sets the group's bounds to those of its members.
    void updateBoundingRect();

    // Kept in step by VlmLayoutItem::setParentGroup().
    void addItemToList( VlmLayoutItem *item );
    void removeItemFromList( VlmLayoutItem *item );

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  public:
    void finalizeRestoreFromXml() override;

  private:
    QList<QPointer<VlmLayoutItem>> mItems;
    QStringList mItemUuids;
    bool mMovingMembers = false;
};

#endif // VLMLAYOUTITEMGROUP_H
