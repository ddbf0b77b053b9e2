#ifndef VLMPROCESSINGCONTEXT_H
#define VLMPROCESSINGCONTEXT_H

#include "velm_core.h"

#include <QPointer>

#include "vlmproject.h"

/**
 * The context in which a processing algorithm runs: the project it works on, among other
 * settings of the run.
 */
class VELM_CORE_EXPORT VlmProcessingContext
{
  public:
    VlmProcessingContext() = default;
    VlmProcessingContext( const VlmProcessingContext & ) = delete;
    VlmProcessingContext &operator=( const VlmProcessingContext & ) = delete;

    //! The project of the run, or null.
    VlmProject *project() const { return mProject; }
    void setProject( VlmProject *project ) { mProject = project; }

  private:
    QPointer<VlmProject> mProject;
};

#endif // VLMPROCESSINGCONTEXT_H
