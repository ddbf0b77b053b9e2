#ifndef VLMRASTERBLOCKFEEDBACK_H
#define VLMRASTERBLOCKFEEDBACK_H

#include "velm_core.h"
#include "vlmfeedback.h"

/**
 * Feedback of raster block requests: cancellation and progress (from the base class), whether
 * only a fast preview is wanted, and whether partial output may be drawn.
 */
class VELM_CORE_EXPORT VlmRasterBlockFeedback : public VlmFeedback
{
    Q_OBJECT

  public:
    //! A feedback object with the Qt \a parent.
    VlmRasterBlockFeedback( QObject *parent = nullptr ) : VlmFeedback( parent ) {}

    //! Called when new data have arrived for the request; does nothing here.
    virtual void onNewData() {}

    bool isPreviewOnly() const { return mPreviewOnly; }
    void setPreviewOnly( bool preview ) { mPreviewOnly = preview; }
    bool renderPartialOutput() const { return mRenderPartialOutput; }
    void setRenderPartialOutput( bool enable ) { mRenderPartialOutput = enable; }

  private:
    bool mPreviewOnly = false;
    bool mRenderPartialOutput = false;
};

#endif // VLMRASTERBLOCKFEEDBACK_H
