#ifndef VLMVIRTUALLAYERTASK_H
#define VLMVIRTUALLAYERTASK_H

#include "velm_core.h"
#include "vlmtask.h"
#include "vlmvirtuallayerdefinition.h"

class VlmVectorLayer;

/**
 * Builds a virtual layer in a background task: the layer is prepared with postponed (lazy)
 * loading when the task is made, and its data (the possibly long query) are loaded when the
 * task runs. Afterwards the caller takes the layer out of the task.
 */
class VELM_CORE_EXPORT VlmVirtualLayerTask : public VlmTask
{
    Q_OBJECT

  public:
    //! A task for a copy of \a definition.
    explicit VlmVirtualLayerTask( const VlmVirtualLayerDefinition &definition );
    ~VlmVirtualLayerTask() override;

    //! Reloads the data of the virtual layer; true when the layer is valid.
    bool run() override;
    //! Cancels the pending query and the task.
    void cancel() override;

    //! The virtual layer definition.
    VlmVirtualLayerDefinition definition() const { return mDefinition; }
    //! The virtual layer, still owned by the task; null when there is none.
    VlmVectorLayer *layer();
    //! Takes the layer out of the task: the task no longer holds or deletes it.
    VlmVectorLayer *takeLayer();

    //! The text of the exception raised while running, or an empty string.
    QString exceptionText() const { return mExceptionText; }
    //! Records an exception text.
    void setExceptionText( const QString &exceptionText ) { mExceptionText = exceptionText; }

  private:
    QString mExceptionText;
    VlmVirtualLayerDefinition mDefinition;
    VlmVectorLayer *mLayer = nullptr;
};

#endif // VLMVIRTUALLAYERTASK_H
