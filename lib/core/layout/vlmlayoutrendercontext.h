#ifndef VLMLAYOUTRENDERCONTEXT_H
#define VLMLAYOUTRENDERCONTEXT_H

#include "velm_core.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmrendercontext.h"

#include <QColor>
#include <QObject>

class VlmLayout;

/**
 * The current rendering settings of a layout: flags, output resolution, the export layer
 * being drawn, visibility of pages, grid and bounding boxes, the selection colour and the
 * measurement converter that translates other units to the layout's native unit.
 */
class VELM_CORE_EXPORT VlmLayoutRenderContext : public QObject
{
    Q_OBJECT

  public:
    enum Flag
    {
      FlagDebug = 1 << 1,
      FlagOutlineOnly = 1 << 2,
      FlagAntialiasing = 1 << 3,
      FlagUseAdvancedEffects = 1 << 4,
      FlagForceVectorOutput = 1 << 5,
      FlagHideCoverageLayer = 1 << 6,
      FlagDrawSelection = 1 << 7,
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    //! A render context for \a layout, which becomes its parent.
    explicit VlmLayoutRenderContext( VlmLayout *layout );

    void setFlags( VlmLayoutRenderContext::Flags flags );
    void setFlag( VlmLayoutRenderContext::Flag flag, bool on = true );
    VlmLayoutRenderContext::Flags flags() const;
    bool testFlag( Flag flag ) const;

    //! The map render-context flags that match this context's flags.
    VlmRenderContext::Flags renderContextFlags() const;

    //! Sets the output resolution, and that of the measurement converter.
    void setDpi( double dpi );
    double dpi() const;

    const VlmLayoutMeasurementConverter &measurementConverter() const { return mMeasurementConverter; }
    VlmLayoutMeasurementConverter &measurementConverter() { return mMeasurementConverter; }

    bool isPreviewRender() const { return mIsPreviewRender; }
    void setIsPreviewRender( bool preview ) { mIsPreviewRender = preview; }

    bool gridVisible() const;
    void setGridVisible( bool visible );
    bool boundingBoxesVisible() const;
    void setBoundingBoxesVisible( bool visible );
    void setPagesVisible( bool visible );
    bool pagesVisible() const { return mPagesVisible; }

    int currentExportLayer() const { return mCurrentExportLayer; }
    void setCurrentExportLayer( int layer = -1 ) { mCurrentExportLayer = layer; }

    QColor selectionColor() const { return mSelectionColor; }
    void setSelectionColor( const QColor &color ) { mSelectionColor = color; }

    VlmRenderContext::TextRenderFormat textRenderFormat() const { return mTextRenderFormat; }
    void setTextRenderFormat( VlmRenderContext::TextRenderFormat format ) { mTextRenderFormat = format; }

  signals:
    void flagsChanged( VlmLayoutRenderContext::Flags flags );
    void dpiChanged();

  private:
    Flags mFlags = Flags( FlagAntialiasing | FlagUseAdvancedEffects );
    VlmLayout *mLayout = nullptr;
    int mCurrentExportLayer = -1;
    bool mIsPreviewRender = true;
    bool mGridVisible = false;
    bool mBoundingBoxesVisible = true;
    bool mPagesVisible = true;
    QColor mSelectionColor = QColor( 255, 255, 0 );
    VlmRenderContext::TextRenderFormat mTextRenderFormat = VlmRenderContext::TextFormatAlwaysOutlines;
    VlmLayoutMeasurementConverter mMeasurementConverter;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmLayoutRenderContext::Flags )

#endif // VLMLAYOUTRENDERCONTEXT_H
