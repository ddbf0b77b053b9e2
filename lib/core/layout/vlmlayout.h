#ifndef VLMLAYOUT_H
#define VLMLAYOUT_H

#include "velm_core.h"
#include "vlmexpressioncontextgenerator.h"
#include "vlmlayoutgridsettings.h"
#include "vlmlayoutmeasurement.h"
#include "vlmlayoutpoint.h"
#include "vlmlayoutsize.h"
#include "vlmlayoutsnapper.h"
#include "vlmlayoutundoobjectinterface.h"

#include <QDomDocument>
#include <QGraphicsScene>
#include <QPointer>
#include <QVariant>
#include <memory>

#include "vlmproject.h"

class VlmLayoutGuideCollection;
class VlmLayoutItem;
class VlmLayoutItemGroup;
class VlmLayoutItemMap;
class VlmLayoutModel;
class VlmLayoutMultiFrame;
class VlmLayoutPageCollection;
class VlmLayoutRenderContext;
class VlmLayoutReportContext;
class VlmLayoutUndoStack;
class VlmReadWriteContext;

/**
 * Base class for layouts, which can contain items such as maps, labels, scale bars and
 * pictures: a graphics scene holding the items, multiframes, pages, guides, grid, snapper,
 * undo stack, render and report contexts and the items model of one printable document of a
 * project. Rendering to a painter goes through the layout exporter, not the raw scene.
 */
class VELM_CORE_EXPORT VlmLayout : public QGraphicsScene, public VlmExpressionContextGenerator, public VlmLayoutUndoObjectInterface
{
    Q_OBJECT

  public:
    //! Stacking values of the kinds of scene items.
    enum ZValues
    {
      ZPage = 0,
      ZItem = 1,
      ZGrid = 9997,
      ZGuide = 9998,
      ZSmartGuide = 9999,
      ZMouseHandles = 10000,
      ZViewTool = 10001,
      ZSnapIndicator = 10002,
    };

    enum UndoCommand
    {
      UndoLayoutDpi,
      UndoNone = -1,
    };

    /**
     * A new layout linked to \a project. A new layout (as opposed to one restored from XML)
     * should have initializeDefaults() called.
     */
    explicit VlmLayout( VlmProject *project );

    /**
     * Whether layouts can be built now: their graphics scene needs the widgets application
     * (a QApplication, not only a QGuiApplication) and fails hard without it. Code that builds
     * layouts of its own accord checks this first and reports a failure instead.
     */
    static bool sceneAvailable();
    ~VlmLayout() override;

    //! A new copy of the layout; the caller owns it.
    VlmLayout *clone() const;

    //! Initialises an empty layout: one A4 landscape page.
    void initializeDefaults();

    //! Removes all items and pages.
    void clear();

    VlmProject *project() const { return mProject; }

    QString name() const { return mName; }
    void setName( const QString &name );

    //! The layout's native units, also the default unit of its measurements.
    void setUnits( VlmUnitTypes::LayoutUnit units ) { mUnits = units; }
    VlmUnitTypes::LayoutUnit units() const { return mUnits; }

    double convertToLayoutUnits( VlmLayoutMeasurement measurement ) const;
    QSizeF convertToLayoutUnits( const VlmLayoutSize &size ) const;
    QPointF convertToLayoutUnits( const VlmLayoutPoint &point ) const;
    VlmLayoutMeasurement convertFromLayoutUnits( double length, VlmUnitTypes::LayoutUnit unit ) const;
    VlmLayoutSize convertFromLayoutUnits( QSizeF size, VlmUnitTypes::LayoutUnit unit ) const;
    VlmLayoutPoint convertFromLayoutUnits( QPointF point, VlmUnitTypes::LayoutUnit unit ) const;

    //! Adds \a item to the layout (instead of the scene's addItem()); the layout takes it.
    void addLayoutItem( VlmLayoutItem *item );
    //! Removes \a item from the layout and deletes it.
    void removeLayoutItem( VlmLayoutItem *item );

    //! Adds a multiframe; the layout takes it until removeMultiFrame().
    void addMultiFrame( VlmLayoutMultiFrame *multiFrame );
    //! Removes a multiframe without deleting it; the caller owns it again.
    void removeMultiFrame( VlmLayoutMultiFrame *multiFrame );
    QList<VlmLayoutMultiFrame *> multiFrames() const;

    QList<VlmLayoutItem *> selectedLayoutItems( bool includeLockedItems = true );
    void setSelectedItem( VlmLayoutItem *item );
    //! Clears the selection (instead of the scene's clearSelection(), which does not tell the model).
    void deselectAll();

    bool raiseItem( VlmLayoutItem *item, bool deferUpdate = false );
    bool lowerItem( VlmLayoutItem *item, bool deferUpdate = false );
    bool moveItemToTop( VlmLayoutItem *item, bool deferUpdate = false );
    bool moveItemToBottom( VlmLayoutItem *item, bool deferUpdate = false );
    //! Resets the items' stacking values from the layout's order.
    void updateZValues( bool addUndoCommands = true );

    VlmLayoutItem *itemByUuid( const QString &uuid, bool includeTemplateUuids = false ) const;
    VlmLayoutItem *itemByTemplateUuid( const QString &uuid ) const;
    VlmLayoutItem *itemById( const QString &id ) const;
    VlmLayoutMultiFrame *multiFrameByUuid( const QString &uuid, bool includeTemplateUuids = false ) const;

    //! The topmost item at \a position (pages ignored), locked items ignored when asked.
    VlmLayoutItem *layoutItemAt( QPointF position, bool ignoreLocked = false ) const;
    VlmLayoutItem *layoutItemAt( QPointF position, const VlmLayoutItem *belowItem, bool ignoreLocked = false ) const;

    void setCustomProperty( const QString &key, const QVariant &value );
    QVariant customProperty( const QString &key, const QVariant &defaultValue = QVariant() ) const;
    void removeCustomProperty( const QString &key );
    QStringList customProperties() const;

    //! Bounds of the layout's items (pages ignored when asked), enlarged by \a margin (a fraction).
    QRectF layoutBounds( bool ignorePages = false, double margin = 0.0 ) const;
    QRectF pageItemBounds( int page, bool visibleOnly = false ) const;
    void updateBounds();

    VlmLayoutPageCollection *pageCollection();
    const VlmLayoutPageCollection *pageCollection() const;
    VlmLayoutGuideCollection &guides();
    const VlmLayoutGuideCollection &guides() const;
    VlmLayoutGridSettings &gridSettings() { return mGridSettings; }
    const VlmLayoutGridSettings &gridSettings() const { return mGridSettings; }
    VlmLayoutSnapper &snapper() { return mSnapper; }
    const VlmLayoutSnapper &snapper() const { return mSnapper; }
    VlmLayoutUndoStack *undoStack();
    const VlmLayoutUndoStack *undoStack() const;
    VlmLayoutRenderContext *renderContext();
    const VlmLayoutRenderContext *renderContext() const;
    VlmLayoutReportContext *reportContext();
    VlmLayoutModel *itemsModel();

    //! The global, project and layout scopes.
    VlmExpressionContext createExpressionContext() const override;

    //! The layout's state as a new "Layout" element.
    virtual QDomElement writeXml( QDomDocument &document, const VlmReadWriteContext &context ) const;
    //! Sets the layout's state from its "Layout" element.
    virtual bool readXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context );

    //! Saves the layout as a template file at \a path.
    bool saveAsTemplate( const QString &path, const VlmReadWriteContext &context ) const;

    /**
     * Loads a template: by default the existing items go and every setting comes from the
     * template; with \a clearExisting false only the template's items are added.
     */
    QList<VlmLayoutItem *> loadFromTemplate( const QDomDocument &document, const VlmReadWriteContext &context, bool clearExisting = true, bool *ok = nullptr );

    /**
     * Adds the items stored under \a parentElement. With a \a position the top-left of their
     * joint bounds lands there (\a pasteInPlace keeps them where they were relative to the
     * page under \a position); the items get new unique ids.
     */
    QList<VlmLayoutItem *> addItemsFromXml( const QDomElement &parentElement, const QDomDocument &document, const VlmReadWriteContext &context,
                                            QPointF *position = nullptr, bool pasteInPlace = false );

    //! Groups \a items; null when fewer than two items are given.
    VlmLayoutItemGroup *groupItems( const QList<VlmLayoutItem *> &items );
    //! Ungroups \a group, which goes; its items stay.
    QList<VlmLayoutItem *> ungroupItems( VlmLayoutItemGroup *group );

    VlmAbstractLayoutUndoCommand *createCommand( const QString &text, int id = 0, QUndoCommand *parent = nullptr ) override;

    //! Refreshes the layout settings after global layout options change.
    void reloadSettings();

    /**
     * The map item used as the reference for the layout (scales, coordinates of the whole
     * layout): the one set with setReferenceMap(), else the largest map of the first page
     * that has maps, or null when the layout has no map.
     */
    VlmLayoutItemMap *referenceMap() const;
    //! Sets the reference map item (not owned; a deleted map is forgotten).
    void setReferenceMap( VlmLayoutItemMap *map );

    //! Whether an operation of the layout or of its atlas that emits signals is running.
    bool isInUse() const { return mInUse > 0; }

    /**
     * Deletes the layout: at once when no operation of it or of its atlas is running and no
     * library call is running below on this thread (VlmIdleQueue::isCallRunning());
     * otherwise once the last of them returned and control is back with the outermost caller
     * (VlmIdleQueue). The layout manager calls this instead of deleting a layout.
     */
    void deleteWhenIdle();

    //! Whether the deletion of the layout waits (deleteWhenIdle()).
    bool isDeletionPending() const { return mDeletePending; }

    //! Gives a waiting deletion up: a manager holds the layout again.
    void cancelPendingDeletion() { mDeletePending = false; }

  public slots:
    void refresh();

  signals:
    void changed();
    void variablesChanged();
    void selectedItemChanged( VlmLayoutItem *selected );
    void refreshed();

  protected:
    void drawBackground( QPainter *painter, const QRectF &rect ) override;

  private:
    // Adding and removing without undo commands, for the commands themselves.
    void addLayoutItemPrivate( VlmLayoutItem *item );
    void removeLayoutItemPrivate( VlmLayoutItem *item );
    //! Deletes the multiframes; \a whenIdle: those that a running call may use go after it (clear()).
    void deleteAndRemoveMultiFrames( bool whenIdle );
    bool readSettingsXml( const QDomElement &layoutElement, const QDomDocument &document, const VlmReadWriteContext &context );
    void writeSettingsXml( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const;

    QPointer<VlmProject> mProject;
    QString mName;
    VlmUnitTypes::LayoutUnit mUnits = VlmUnitTypes::LayoutMillimeters;
    QVariantMap mCustomProperties;
    std::unique_ptr<VlmLayoutRenderContext> mRenderContext;
    std::unique_ptr<VlmLayoutReportContext> mReportContext;
    std::unique_ptr<VlmLayoutUndoStack> mUndoStack;
    std::unique_ptr<VlmLayoutModel> mItemsModel;
    std::unique_ptr<VlmLayoutPageCollection> mPageCollection;
    VlmLayoutGridSettings mGridSettings;
    VlmLayoutSnapper mSnapper;
    QList<VlmLayoutMultiFrame *> mMultiFrames;
    // the reference map item, by unique id: a deleted map is simply not found
    QString mReferenceMapUuid;

    //! Running operations (VlmLayoutInUse scopes) and whether a deletion waits for them.
    int mInUse = 0;
    bool mDeletePending = false;
    //! Deletes the layout unless an operation of it runs again.
    void deleteIfIdle();

    friend class VlmLayoutItemUndoCommand;
    friend class VlmLayoutLayoutUndoCommand;
    friend class VlmLayoutInUse;
};

/**
 * Marks a layout in use for as long as it lives: an operation of the layout, of its atlas or
 * of an export that emits signals in its middle holds one, so that a slot which removes the
 * layout from its manager does not delete it under the running operation
 * (VlmLayout::deleteWhenIdle()). A null layout is ignored.
 */
class VELM_CORE_EXPORT VlmLayoutInUse
{
  public:
    explicit VlmLayoutInUse( VlmLayout *layout );
    ~VlmLayoutInUse();
    VlmLayoutInUse( const VlmLayoutInUse & ) = delete;
    VlmLayoutInUse &operator=( const VlmLayoutInUse & ) = delete;

  private:
    QPointer<VlmLayout> mLayout;
};

#endif // VLMLAYOUT_H
