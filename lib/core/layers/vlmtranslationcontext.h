#ifndef VLMTRANSLATIONCONTEXT_H
#define VLMTRANSLATIONCONTEXT_H

#include "velm_core.h"


//! The context in which project strings that need translation are collected.
class VELM_CORE_EXPORT VlmTranslationContext
{
  public:
    VlmTranslationContext() = default;

  private:
    VlmTranslationContext( const VlmTranslationContext & ) = delete;
    VlmTranslationContext &operator=( const VlmTranslationContext & ) = delete;
};

#endif // VLMTRANSLATIONCONTEXT_H
