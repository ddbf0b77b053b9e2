#ifndef VLMLABELINGRESULTS_H
#define VLMLABELINGRESULTS_H

#include "velm_core.h"

/**
 * The results of the labeling engine of one rendering: which labels were placed where.
 * Jobs hand it over once through takeLabelingResults().
 */
class VELM_CORE_EXPORT VlmLabelingResults
{
  public:
    VlmLabelingResults() = default;
    virtual ~VlmLabelingResults() = default;

  private:
    VlmLabelingResults( const VlmLabelingResults & ) = delete;
    VlmLabelingResults &operator=( const VlmLabelingResults & ) = delete;
};

#endif // VLMLABELINGRESULTS_H
