#ifndef VLMLAYOUTMULTIFRAME_H
#define VLMLAYOUTMULTIFRAME_H

#include "velm_core.h"
#include "vlmlayoutobject.h"
#include "vlmlayoutundoobjectinterface.h"

#include <QIcon>
#include <QPointer>
#include <QRectF>
#include <QSizeF>

class VlmLayoutFrame;
class VlmLayoutItemRenderContext;
class VlmLayoutMultiFrameUndoCommand;

/**
 * The abstract base of layout items that distribute their content over several frames
 * (tables, HTML). The layout holds its multiframes; the frames that show sections of the
 * content are layout items of their own.
 */
class VELM_CORE_EXPORT VlmLayoutMultiFrame : public VlmLayoutObject, public VlmLayoutUndoObjectInterface
{
    Q_OBJECT

  public:
    //! How frames are added and removed when the content changes.
    enum ResizeMode
    {
      UseExistingFrames = 0,
      ExtendToNextPage,
      RepeatOnEveryPage,
      RepeatUntilFinished,
    };

    //! Ids of undo commands that merge when they follow each other.
    enum UndoCommand
    {
      UndoNone = -1,
      UndoHtmlBreakDistance,
      UndoHtmlSource,
      UndoHtmlStylesheet,
      UndoTableCellStyle,
      UndoTableMaximumFeatures,
      UndoTableMargin,
      UndoTableHeaderFontColor,
      UndoTableContentFontColor,
      UndoTableGridStrokeWidth,
      UndoTableGridColor,
      UndoTableBackgroundColor,
    };

    //! A new multiframe attached to \a layout.
    explicit VlmLayoutMultiFrame( VlmLayout *layout );
    ~VlmLayoutMultiFrame() override;

    //! The total size of the content, in layout units.
    virtual QSizeF totalSize() const = 0;

    //! The multiframe type id (VlmLayoutItemRegistry::ItemType).
    virtual int type() const = 0;

    virtual QIcon icon() const;

    //! The fixed size wanted for frame \a frameIndex; 0 in a direction means not fixed.
    virtual QSizeF fixedFrameSize( int frameIndex = -1 ) const;
    //! The minimum size wanted for frame \a frameIndex; 0 in a direction means no minimum.
    virtual QSizeF minFrameSize( int frameIndex = -1 ) const;

    /**
     * Renders the part \a renderExtent (layout units, relative to the whole content) of the
     * content into the frame \a frameIndex. The painter of \a context draws in pixels: one
     * layout millimetre is the render context's scale factor.
     */
    virtual void render( VlmLayoutItemRenderContext &context, const QRectF &renderExtent, int frameIndex ) = 0;

    //! Adds \a frame (added to the layout as well when it is not on it yet).
    virtual void addFrame( VlmLayoutFrame *frame, bool recalcFrameSizes = true );

    //! The best position at or before \a yPos (layout units) to break a frame.
    virtual double findNearbyPageBreak( double yPos ) { return yPos; }

    //! Removes frame \a index from the multiframe and deletes it; with \a removeEmptyPages, pages left empty go.
    void removeFrame( int index, bool removeEmptyPages = false );
    //! Removes and deletes every frame.
    void deleteFrames();

    ResizeMode resizeMode() const { return mResizeMode; }
    //! Sets the resize mode and recalculates the frame sizes.
    void setResizeMode( ResizeMode mode );

    //! The multiframe's state as a "LayoutMultiFrame" element under \a parentElement (with the frames' state when asked).
    bool writeXml( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context, bool includeFrames = false ) const;
    bool readXml( const QDomElement &itemElement, const QDomDocument &document, const VlmReadWriteContext &context, bool includeFrames = false );

    QList<VlmLayoutFrame *> frames() const;
    int frameCount() const { return mFrameItems.size(); }
    VlmLayoutFrame *frame( int index ) const;
    int frameIndex( VlmLayoutFrame *frame ) const;

    /**
     * A new frame at \a pos with \a size, its frame and background settings copied from
     * \a currentFrame (which may be null), added to the multiframe and the layout.
     */
    VlmLayoutFrame *createNewFrame( VlmLayoutFrame *currentFrame, QPointF pos, QSizeF size );

    virtual QString displayName() const;

    VlmAbstractLayoutUndoCommand *createCommand( const QString &text, int id, QUndoCommand *parent = nullptr ) override;

    //! Starts an undo command; consecutive commands with the same \a command id merge.
    void beginCommand( const QString &commandText, UndoCommand command = UndoNone );
    void endCommand();
    void cancelCommand();

    //! Called after every item of a layout is restored from XML: frames find their multiframe by then.
    virtual void finalizeRestoreFromXml();

    //! The unique identifier given to the multiframe on creation.
    QString uuid() const { return mUuid; }

  public slots:
    void refresh() override;
    //! Redraws every frame.
    void update();
    //! Recalculates which section of the content each frame shows; adds or removes frames by the resize mode.
    virtual void recalculateFrameSizes();
    //! Sets the frames' rectangles from the fixed and minimum frame sizes.
    void recalculateFrameRects();
    virtual void refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property = VlmLayoutObject::AllProperties );

  signals:
    //! Emitted when the contents of the multiframe have changed and the frames must be redrawn.
    void contentsChanged();

  protected:
    virtual bool writePropertiesToElement( QDomElement &element, QDomDocument &document, const VlmReadWriteContext &context ) const;
    virtual bool readPropertiesFromElement( const QDomElement &element, const QDomDocument &document, const VlmReadWriteContext &context );

    //! A new frame on the page after the last frame's, where the last frame sits on its page (a page is added when needed).
    VlmLayoutFrame *extendWithNewFrame();
    //! Whether recalculateFrameSizes() is running or updates are blocked.
    bool frameSizesLocked() const { return mIsRecalculatingSize || mBlockUpdates; }
    void setFrameSizesLocked( bool locked ) { mIsRecalculatingSize = locked; }

  private:
    void handleFrameRemoval( VlmLayoutFrame *frame );
    void removeFrameFromList( VlmLayoutFrame *frame );

    QList<VlmLayoutFrame *> mFrameItems;
    ResizeMode mResizeMode = UseExistingFrames;
    QString mUuid;
    bool mIsRecalculatingSize = false;
    bool mBlockUpdates = false;
    std::unique_ptr<VlmAbstractLayoutUndoCommand> mCommand;

    friend class VlmLayoutFrame;
};

class VlmLayoutItemRegistry;

//! Registers the library's own multiframe types (HTML, tables) with \a registry.
VELM_CORE_EXPORT void vlmRegisterLayoutMultiFrameTypes( VlmLayoutItemRegistry *registry );

#endif // VLMLAYOUTMULTIFRAME_H
