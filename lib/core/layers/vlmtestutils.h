#ifndef VLMTESTUTILS_H
#define VLMTESTUTILS_H

#include "velm_core.h"
#include "vlmfeaturerequest.h"

class VlmVectorDataProvider;

//! Utilities for test suites.
namespace VlmTestUtils
{
  /**
   * Requests features of \a provider with \a request from several threads at once, each
   * iterating to the end; true when every thread finished. A null provider gives false.
   */
  bool VELM_CORE_EXPORT testProviderIteratorThreadSafety( VlmVectorDataProvider *provider,
      const VlmFeatureRequest &request = VlmFeatureRequest() );
}

#endif // VLMTESTUTILS_H
