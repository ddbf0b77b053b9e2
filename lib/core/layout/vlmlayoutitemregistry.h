#ifndef VLMLAYOUTITEMREGISTRY_H
#define VLMLAYOUTITEMREGISTRY_H

#include "velm_core.h"

#include <QGraphicsItem>
#include <QIcon>
#include <QMap>
#include <QObject>
#include <QVariantMap>
#include <QPointer>
#include <functional>

class VlmLayout;
class VlmLayoutItemRegistry;
class VlmLayoutItem;
class VlmLayoutMultiFrame;
class VlmPathResolver;

//! Stores metadata about one layout item class; a companion class handles its interface.
class VELM_CORE_EXPORT VlmLayoutItemAbstractMetadata
{
  public:
    //! Metadata of the item class \a type with the user-visible name \a visibleName.
    VlmLayoutItemAbstractMetadata( int type, const QString &visibleName )
      : mType( type )
      , mVisibleName( visibleName )
    {}
    VlmLayoutItemAbstractMetadata( const VlmLayoutItemAbstractMetadata &other )
      : mType( other.mType )
      , mVisibleName( other.mVisibleName )
    {}
    //! A registry that holds the metadata forgets it when it is deleted elsewhere.
    virtual ~VlmLayoutItemAbstractMetadata();

    int type() const { return mType; }
    QString visibleName() const { return mVisibleName; }

    //! Creates an item of this class for \a layout.
    virtual VlmLayoutItem *createItem( VlmLayout *layout ) = 0;

    /**
     * Resolves paths in the item's \a properties: absolute to relative when \a saving,
     * relative to absolute otherwise.
     */
    virtual void resolvePaths( QVariantMap &properties, const VlmPathResolver &pathResolver, bool saving )
    {
      Q_UNUSED( properties ) Q_UNUSED( pathResolver ) Q_UNUSED( saving )
    }

  private:
    int mType = -1;
    QString mVisibleName;
    QPointer<VlmLayoutItemRegistry> mRegistry;

    friend class VlmLayoutItemRegistry;
};

//! Item metadata whose creation is a function (the library's own item classes).
class VELM_CORE_EXPORT VlmLayoutItemMetadata : public VlmLayoutItemAbstractMetadata
{
  public:
    using CreateFunction = std::function<VlmLayoutItem *( VlmLayout * )>;

    VlmLayoutItemMetadata( int type, const QString &visibleName, const CreateFunction &create )
      : VlmLayoutItemAbstractMetadata( type, visibleName )
      , mCreateFunc( create )
    {}

    VlmLayoutItem *createItem( VlmLayout *layout ) override { return mCreateFunc ? mCreateFunc( layout ) : nullptr; }

  private:
    CreateFunction mCreateFunc;
};

//! Stores metadata about one layout multiframe class.
class VELM_CORE_EXPORT VlmLayoutMultiFrameAbstractMetadata
{
  public:
    VlmLayoutMultiFrameAbstractMetadata( int type, const QString &visibleName )
      : mType( type )
      , mVisibleName( visibleName )
    {}
    VlmLayoutMultiFrameAbstractMetadata( const VlmLayoutMultiFrameAbstractMetadata &other )
      : mType( other.mType )
      , mVisibleName( other.mVisibleName )
    {}
    virtual ~VlmLayoutMultiFrameAbstractMetadata();

    int type() const { return mType; }
    QString visibleName() const { return mVisibleName; }

    //! An icon for the multiframe type.
    virtual QIcon icon() const;

    //! Creates a multiframe of this class for \a layout.
    virtual VlmLayoutMultiFrame *createMultiFrame( VlmLayout *layout ) = 0;

    virtual void resolvePaths( QVariantMap &properties, const VlmPathResolver &pathResolver, bool saving )
    {
      Q_UNUSED( properties ) Q_UNUSED( pathResolver ) Q_UNUSED( saving )
    }

  private:
    int mType = -1;
    QString mVisibleName;
    QPointer<VlmLayoutItemRegistry> mRegistry;

    friend class VlmLayoutItemRegistry;
};

/**
 * Registry of available layout item types; a companion registry of the graphical interface
 * handles the interface behaviour of items. The application's registry holds the library's
 * own item types.
 */
class VELM_CORE_EXPORT VlmLayoutItemRegistry : public QObject
{
    Q_OBJECT

  public:
    //! The type ids of the layout items.
    enum ItemType
    {
      LayoutItem = QGraphicsItem::UserType + 100,
      LayoutGroup,
      LayoutPage,
      LayoutMap,
      LayoutPicture,
      LayoutLabel,
      LayoutLegend,
      LayoutShape,
      LayoutPolygon,
      LayoutPolyline,
      LayoutScaleBar,
      LayoutFrame,
      LayoutHtml,
      LayoutAttributeTable,
      LayoutTextTable,
      Layout3DMap,
      PluginItem = LayoutTextTable + 10000,
    };

    //! A new, empty registry.
    explicit VlmLayoutItemRegistry( QObject *parent = nullptr );
    ~VlmLayoutItemRegistry() override;

    //! Adds the standard item types; an already populated registry is left alone (false).
    bool populate();

    VlmLayoutItemAbstractMetadata *itemMetadata( int type ) const;
    VlmLayoutMultiFrameAbstractMetadata *multiFrameMetadata( int type ) const;

    //! Registers a new item type and takes the metadata; false (nothing taken) for a type already known.
    bool addLayoutItemType( VlmLayoutItemAbstractMetadata *metadata );
    bool addLayoutMultiFrameType( VlmLayoutMultiFrameAbstractMetadata *metadata );

    //! A new item of \a type for \a layout; the caller owns it.
    VlmLayoutItem *createItem( int type, VlmLayout *layout ) const;
    VlmLayoutMultiFrame *createMultiFrame( int type, VlmLayout *layout ) const;

    //! Asks the metadata of \a type to resolve the paths in \a properties.
    void resolvePaths( int type, QVariantMap &properties, const VlmPathResolver &pathResolver, bool saving ) const;

    //! Every registered item type id with its visible name.
    QMap<int, QString> itemTypes() const;

  signals:
    void typeAdded( int type, const QString &name );
    void multiFrameTypeAdded( int type, const QString &name );

  private:
    Q_DISABLE_COPY( VlmLayoutItemRegistry )

    friend class VlmLayoutItemAbstractMetadata;
    friend class VlmLayoutMultiFrameAbstractMetadata;

    QMap<int, VlmLayoutItemAbstractMetadata *> mMetadata;
    QMap<int, VlmLayoutMultiFrameAbstractMetadata *> mMultiFrameMetadata;
};

#endif // VLMLAYOUTITEMREGISTRY_H
