#ifndef VLMPROCESSINGALGORITHM_H
#define VLMPROCESSINGALGORITHM_H

#include "velm_core.h"

#include <QString>

/**
 * The abstract base of processing algorithms.
 */
class VELM_CORE_EXPORT VlmProcessingAlgorithm
{
  public:
    VlmProcessingAlgorithm() = default;
    virtual ~VlmProcessingAlgorithm() = default;

    //! The unique name of the algorithm within its provider.
    virtual QString name() const = 0;

    //! The translated name shown to users.
    virtual QString displayName() const = 0;

    //! The id of the algorithm (the name; providers prefix their own id).
    QString id() const { return name(); }

  private:
    VlmProcessingAlgorithm( const VlmProcessingAlgorithm & ) = delete;
    VlmProcessingAlgorithm &operator=( const VlmProcessingAlgorithm & ) = delete;
};

#endif // VLMPROCESSINGALGORITHM_H
