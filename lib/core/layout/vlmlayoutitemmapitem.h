#ifndef VLMLAYOUTITEMMAPITEM_H
#define VLMLAYOUTITEMMAPITEM_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmlayoutobject.h"

#include <QList>
#include <QPointer>

class QPainter;
class VlmLayoutItemMap;
class VlmReadWriteContext;
class VlmLayoutItemMapItemStack;

/**
 * An item which is drawn inside a VlmLayoutItemMap, e.g., a grid or map overview.
 *
 * A component refers to its map item through a guarded pointer: when the map item is deleted,
 * map() returns null instead of a dangling pointer.
 */
class VELM_CORE_EXPORT VlmLayoutItemMapItem : public VlmLayoutObject
{
    Q_OBJECT

  public:
    //! A component with the friendly display \a name, attached to \a map (which may be null).
    VlmLayoutItemMapItem( const QString &name, VlmLayoutItemMap *map );
    ~VlmLayoutItemMapItem() override;

    //! Draws the component on \a painter, whose units are layout units of the map item.
    virtual void draw( QPainter *painter ) = 0;

    //! Stores the component's common state in \a element.
    virtual bool writeXml( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const;
    //! Sets the component's common state from \a element.
    virtual bool readXml( const QDomElement &element, const QDomDocument &doc, const VlmReadWriteContext &context );
    //! Steps that need every item of the layout restored first.
    virtual void finalizeRestoreFromXml();

    void setMap( VlmLayoutItemMap *map );
    const VlmLayoutItemMap *map() const;

    //! The unique id of the component.
    QString id() const { return mUuid; }

    void setName( const QString &name );
    QString name() const;

    void setEnabled( bool enabled );
    bool enabled() const;

    //! Whether the component is drawn with blend modes or other effects needing rasterizing.
    virtual bool usesAdvancedEffects() const;

  protected:
    QString mName;
    QPointer<VlmLayoutItemMap> mMap;
    QString mUuid;
    bool mEnabled = true;

  private:
    // The stack that owns the component (the one it was added to), or null.
    const VlmLayoutItemMapItemStack *mOwnerStack = nullptr;

    friend class VlmLayoutItemMapItemStack;
};

/**
 * A collection of components drawn above the map content of a VlmLayoutItemMap; the stack
 * controls which components are drawn and in which order (the last one on top).
 *
 * The stack owns the components added to it. A copy of a stack refers to the same components
 * but does not own them: only the stack a component was added to deletes it, and the copy's
 * references empty themselves when that happens.
 */
class VELM_CORE_EXPORT VlmLayoutItemMapItemStack : public VlmDeletionNotice
{
  public:
    //! A stack attached to \a map (which may be null).
    VlmLayoutItemMapItemStack( VlmLayoutItemMap *map );
    VlmLayoutItemMapItemStack( const VlmLayoutItemMapItemStack &other )
      : VlmDeletionNotice()
      , mItems( other.mItems )
      , mMap( other.mMap )
    {}
    virtual ~VlmLayoutItemMapItemStack();

    //! The number of components in the stack.
    int size() const
    {
      int count = 0;
      for ( const QPointer<VlmLayoutItemMapItem> &item : mItems )
      {
        if ( item )
          ++count;
      }
      return count;
    }

    virtual bool writeXml( QDomElement &element, QDomDocument &doc, const VlmReadWriteContext &context ) const;
    virtual bool readXml( const QDomElement &element, const QDomDocument &doc, const VlmReadWriteContext &context ) = 0;
    virtual void finalizeRestoreFromXml();

    //! Draws the enabled components, first to last, on \a painter (layout units of the map).
    void drawItems( QPainter *painter );

    //! Whether any enabled component uses advanced effects.
    bool containsAdvancedEffects() const;

  protected:
    //! Adds \a item at the end of the stack; the stack takes it.
    void addItem( VlmLayoutItemMapItem *item );
    //! Removes the component with \a itemId and deletes it.
    void removeItem( const QString &itemId );
    void moveItemUp( const QString &itemId );
    void moveItemDown( const QString &itemId );
    VlmLayoutItemMapItem *item( const QString &itemId ) const;
    //! The component at \a index, or null for an index outside the stack.
    VlmLayoutItemMapItem *item( int index ) const;
    //! The component at \a index; the index must be valid.
    VlmLayoutItemMapItem &operator[]( int index );
    QList<VlmLayoutItemMapItem *> asList() const;
    //! Removes and deletes all components.
    void removeItems();

    //! The live components, in stack order.
    QList<VlmLayoutItemMapItem *> liveItems() const;

    QList<QPointer<VlmLayoutItemMapItem>> mItems;
    QPointer<VlmLayoutItemMap> mMap;

  private:
    //! Deletes \a item when this stack is the one that owns it.
    void release( VlmLayoutItemMapItem *item );
};

#endif // VLMLAYOUTITEMMAPITEM_H
