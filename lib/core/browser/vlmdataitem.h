#ifndef VLMDATAITEM_H
#define VLMDATAITEM_H

#include "velm_core.h"
#include "vlmmimedatautils.h"

#include <QFlags>
#include <QIcon>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVector>

#include <atomic>

class QAction;
class QMenu;
class QMimeData;
class QThread;
class QWidget;
class VlmCoordinateReferenceSystem;

/**
 * Base class of all items of the data browser tree. Parent/children hierarchy is not based on
 * QObject: each item has at most one parent item and an ordered vector of child items, which
 * it owns. Children are created on demand by createChildren(), on a worker thread unless the
 * item is Fast or the population is asked for in the foreground.
 */
class VELM_CORE_EXPORT VlmDataItem : public QObject
{
    Q_OBJECT

  public:
    enum Type
    {
      Collection,
      Directory,
      Layer,
      Error,
      Favorites,
      Project,
      Custom,
    };
    Q_ENUM( Type )

    enum State
    {
      NotPopulated,
      Populating,
      Populated,
    };
    Q_ENUM( State )

    enum Capability
    {
      NoCapabilities = 0,
      SetCrs = 1,
      Fertile = 1 << 1,
      Fast = 1 << 2,
      Collapse = 1 << 3,
      Rename = 1 << 4,
    };
    Q_DECLARE_FLAGS( Capabilities, Capability )

    //! Create new data item.
    VlmDataItem( VlmDataItem::Type type, VlmDataItem *parent, const QString &name, const QString &path );
    ~VlmDataItem() override;

    bool hasChildren();
    int rowCount();

    /**
     * Creates the children. Children are not expected to have parent set.
     * This method MUST BE THREAD SAFE.
     */
    virtual QVector<VlmDataItem *> createChildren();

    VlmDataItem::State state() const;
    virtual void setState( VlmDataItem::State state );

    //! Inserts a child in the alphabetical order of names and takes it over.
    virtual void addChildItem( VlmDataItem *child, bool refresh = false );
    //! Removes and deletes a child.
    virtual void deleteChildItem( VlmDataItem *child );
    //! Removes a child without deleting it; null when it is not a child.
    virtual VlmDataItem *removeChildItem( VlmDataItem *child );
    //! Equality by item type and path.
    virtual bool equal( const VlmDataItem *other );
    virtual QWidget *paramWidget() { return nullptr; }
    virtual QList<QAction *> actions( QWidget *parent );
    virtual QList<QMenu *> menus( QWidget *parent );
    virtual bool acceptDrop() { return false; }
    virtual bool handleDrop( const QMimeData *, Qt::DropAction ) { return false; }
    virtual bool handleDoubleClick();
    virtual bool hasDragEnabled() const { return false; }
    virtual VlmMimeDataUtils::Uri mimeUri() const { return VlmMimeDataUtils::Uri(); }
    virtual bool setCrs( const VlmCoordinateReferenceSystem &crs );
    virtual bool rename( const QString &name );
    virtual VlmDataItem::Capabilities capabilities2() const { return mCapabilities; }
    virtual void setCapabilities( VlmDataItem::Capabilities capabilities ) { mCapabilities = capabilities; }

    //! The index of the item in \a items that equals \a item, or -1.
    static int findItem( QVector<VlmDataItem *> items, VlmDataItem *item );

    virtual QIcon icon();
    QString name() const { return mName; }
    void setName( const QString &name );
    QString path() const { return mPath; }
    void setPath( const QString &path ) { mPath = path; }
    //! The component with its path separators replaced.
    static QString pathComponent( const QString &component );

    virtual QVariant sortKey() const;
    void setSortKey( const QVariant &key );

    VlmDataItem::Type type() const { return mType; }
    VlmDataItem *parent() const { return mParent; }
    //! Connects the item to \a parent; does not add it to the parent's children.
    void setParent( VlmDataItem *parent );
    QVector<VlmDataItem *> children() const { return mChildren; }
    QString toolTip() const { return mToolTip; }
    void setToolTip( const QString &msg ) { mToolTip = msg; }
    void setIconName( const QString &iconName ) { mIconName = iconName; }
    void setIcon( const QIcon &icon ) { mIcon = icon; }

    //! Moves the item and all its descendants to \a targetThread.
    void moveToThread( QThread *targetThread );

    //! Safely deletes the items and empties \a items.
    static void deleteLater( QVector<VlmDataItem *> &items );

    /**
     * Makes this item the owner of \a item while \a item is in no item's children: this item then
     * deletes it with itself. An item that the bindings create with this item as its parent
     * belongs to it, although it is not among its children until it is added.
     */
    void ownItem( VlmDataItem *item );

    // protected in the library interface, public for the bindings
    virtual void populate( const QVector<VlmDataItem *> &children );
    virtual void refresh( const QVector<VlmDataItem *> &children );
    bool deferredDelete() { return mDeferredDelete; }

    /**
     * Waits for a population running on a worker thread to end and deletes its result. A class
     * whose createChildren() reads members of its own calls it in its destructor, before those
     * members go; the bindings call it before they delete an item.
     */
    void waitForPopulation();

  public slots:
    virtual void deleteLater();
    virtual void populate( bool foreground = false );
    virtual void depopulate();
    virtual void refresh();
    virtual void refreshConnections();
    virtual void childrenCreated();
    void updateIcon();

  signals:
    //! Emitted when the provider connections of the child items have changed.
    void connectionsChanged();
    void stateChanged( VlmDataItem *item, VlmDataItem::State oldState );
    void dataChanged( VlmDataItem *item );
    void endRemoveItems();
    void beginRemoveItems( VlmDataItem *parent, int first, int last );
    void endInsertItems();
    void beginInsertItems( VlmDataItem *parent, int first, int last );

  protected:
    QString mIconName;
    QIcon mIcon;
    VlmDataItem::Type mType;
    VlmDataItem::Capabilities mCapabilities;
    // Guarded: an item made with a parent is not in that parent's children until it is
    // added, so the parent may go first without clearing it.
    QPointer<VlmDataItem> mParent;
    QVector<VlmDataItem *> mChildren;
    VlmDataItem::State mState = NotPopulated;
    QString mName;
    QString mPath;
    QString mToolTip;
    QVariant mSortKey;
    std::atomic<bool> mDeferredDelete { false };
    std::atomic<bool> mPopulating { false };
    std::atomic<bool> mCancelPopulation { false };

    //! Whether the running population's result is no longer wanted (it was cancelled or the
    //! item is going): a slow createChildren() gives up early.
    bool populationCancelled() const { return mDeferredDelete || mCancelPopulation; }

  private:
    /**
     * Cancels a population running on a worker thread, waits for its worker to end and deletes
     * what it created, so that no second worker ever starts on this item beside it.
     */
    void cancelPopulation();
    //! Cancels a running population; true when the item was waiting for it to be deleted, and
    //! now is (nothing else is then done with it).
    bool stopPopulation();
    //! Marks the item as populating and creates its children on the thread pool; with \a refresh
    //! they are merged with the existing children when they arrive.
    void startPopulation( bool refresh );
    //! Takes \a items as children in their sorted places, announcing each run of them that lands
    //! in one place as one insertion.
    void insertChildItems( const QVector<VlmDataItem *> &items );
    //! Whether \a item is this item or one of its ancestors, which never becomes its child.
    bool isSelfOrAncestor( const VlmDataItem *item ) const;
    //! Takes \a child from its owner and its former parent and inserts it at \a index.
    void adoptChild( VlmDataItem *child, int index );
    void connectChild( VlmDataItem *child );
    void disconnectChild( VlmDataItem *child );
    //! Leaves the item's owner (see ownItem()), which then no longer deletes it.
    void releaseOwner();

    QPointer<VlmDataItem> mOwner;
    QVector<QPointer<VlmDataItem>> mOwnedItems;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmDataItem::Capabilities )

#endif // VLMDATAITEM_H
