#ifndef VLMCPTCITYDATAITEM_H
#define VLMCPTCITYDATAITEM_H

#include "velm_core.h"

#include <QIcon>
#include <QObject>
#include <QVector>

class QAction;
class QMimeData;
class QWidget;

/**
 * Base class for all items in the model of a cpt-city archive: collections, directories,
 * selections, the all-ramps item and the colour ramps at the leaves. An item has a kind, a
 * parent, children created on demand by populate(), a name, a path inside the archive,
 * descriptive texts and an icon. Children are announced through the four item signals.
 */
class VELM_CORE_EXPORT VlmCptCityDataItem : public QObject
{
    Q_OBJECT

  public:
    enum Type
    {
      ColorRamp,
      Collection,
      Directory,
      Selection,
      AllRamps,
    };

    VlmCptCityDataItem( VlmCptCityDataItem::Type type, VlmCptCityDataItem *parent, const QString &name, const QString &path );
    //! Deletes none of the children: the collections delete theirs.
    ~VlmCptCityDataItem() override = default;

    bool hasChildren();
    int rowCount();
    //! The number of colour ramps at and below this item.
    virtual int leafCount() const;
    //! Creates the children (once); they are announced through the item signals.
    virtual void populate();
    bool isPopulated() { return mPopulated; }
    //! Creates new children; the caller owns them.
    virtual QVector<VlmCptCityDataItem *> createChildren();
    //! Drops the children and creates them anew.
    virtual void refresh();
    //! Adds \a child, which this item then owns, in name order.
    virtual void addChildItem( VlmCptCityDataItem *child, bool refresh = false );
    //! Removes and deletes \a child.
    virtual void deleteChildItem( VlmCptCityDataItem *child );
    //! Removes \a child and hands it to the caller (null when it is no child).
    virtual VlmCptCityDataItem *removeChildItem( VlmCptCityDataItem *child );
    //! Whether \a other stands for the same archive entry.
    virtual bool equal( const VlmCptCityDataItem *other );
    virtual QWidget *paramWidget() { return nullptr; }
    virtual QList<QAction *> actions() { return QList<QAction *>(); }
    virtual bool acceptDrop() { return false; }
    virtual bool handleDrop( const QMimeData *, Qt::DropAction ) { return false; }
    //! The position in \a items of an item equal to \a item, or -1.
    static int findItem( QVector<VlmCptCityDataItem *> items, VlmCptCityDataItem *item );

    virtual QIcon icon() { return mIcon; }
    virtual QIcon icon( QSize size ) { Q_UNUSED( size ) return icon(); }
    void setIcon( const QIcon &icon ) { mIcon = icon; }

    Type type() const { return mType; }
    VlmCptCityDataItem *parent() const { return mParent; }
    //! Sets the parent field only: no children list changes.
    void setParent( VlmCptCityDataItem *parent ) { mParent = parent; }
    QVector<VlmCptCityDataItem *> children() const { return mChildren; }
    QString name() const { return mName; }
    QString path() const { return mPath; }
    QString info() const { return mInfo; }
    QString shortInfo() const { return mShortInfo; }
    void setToolTip( const QString &msg ) { mToolTip = msg; }
    QString toolTip() const { return mToolTip; }
    bool isValid() { return mValid; }

  signals:
    void beginInsertItems( VlmCptCityDataItem *parent, int first, int last );
    void endInsertItems();
    void beginRemoveItems( VlmCptCityDataItem *parent, int first, int last );
    void endRemoveItems();

  protected:
    Type mType;
    VlmCptCityDataItem *mParent = nullptr;
    QVector<VlmCptCityDataItem *> mChildren;
    bool mPopulated = false;
    QString mName;
    QString mPath;
    QString mInfo;
    QString mShortInfo;
    QString mToolTip;
    QIcon mIcon;
    bool mValid = true;
};

#endif // VLMCPTCITYDATAITEM_H
