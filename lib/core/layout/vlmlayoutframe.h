#ifndef VLMLAYOUTFRAME_H
#define VLMLAYOUTFRAME_H

#include "velm_core.h"
#include "vlmlayoutitem.h"

#include <QPointer>

class VlmLayoutMultiFrame;

//! Base class for frame items, which show sections of a layout multiframe item.
class VELM_CORE_EXPORT VlmLayoutFrame : public VlmLayoutItem
{
    Q_OBJECT

  public:
    //! A frame of \a layout that shows a section of \a multiFrame (both may be null).
    VlmLayoutFrame( VlmLayout *layout, VlmLayoutMultiFrame *multiFrame );
    ~VlmLayoutFrame() override;

    //! A new frame of \a layout; the caller owns it.
    static VlmLayoutFrame *create( VlmLayout *layout );

    int type() const override;
    QIcon icon() const override;
    VlmLayoutSize fixedSize() const override;
    VlmLayoutSize minimumSize() const override;
    QString displayName() const override;
    void cleanup() override;
    VlmExpressionContext createExpressionContext() const override;

    //! The multiframe the frame belongs to.
    VlmLayoutMultiFrame *multiFrame() const;

    //! Sets the section of the multiframe's content shown in this frame (layout units).
    void setContentSection( const QRectF &section ) { mSection = section; }
    //! The section of the multiframe's content shown in this frame.
    QRectF extent() const { return mSection; }

    bool hidePageIfEmpty() const { return mHidePageIfEmpty; }
    void setHidePageIfEmpty( bool hidePageIfEmpty );
    bool hideBackgroundIfEmpty() const { return mHideBackgroundIfEmpty; }
    void setHideBackgroundIfEmpty( bool hideBackgroundIfEmpty );

    //! Whether the frame shows none of the content.
    bool isEmpty() const;

  protected:
    void draw( VlmLayoutItemRenderContext &context ) override;
    void drawFrame( VlmRenderContext &context ) override;
    void drawBackground( VlmRenderContext &context ) override;
    bool writePropertiesToElement( QDomElement &parentElement, QDomDocument &document, const VlmReadWriteContext &context ) const override;
    bool readPropertiesFromElement( const QDomElement &itemElement, const QDomDocument &document, const VlmReadWriteContext &context ) override;

  public:
    //! Joins the frame's multiframe (by its stored identifier) after a layout is read.
    void finalizeRestoreFromXml() override;

  private:
    QPointer<VlmLayoutMultiFrame> mMultiFrame;
    QString mMultiFrameUuid;
    int mRestoredIndex = -1;
    QRectF mSection;
    bool mHidePageIfEmpty = false;
    bool mHideBackgroundIfEmpty = false;

    friend class VlmLayoutMultiFrame;
};

#endif // VLMLAYOUTFRAME_H
