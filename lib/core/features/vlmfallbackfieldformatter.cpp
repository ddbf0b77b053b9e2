#include "vlmfallbackfieldformatter.h"

QString VlmFallbackFieldFormatter::id() const
{
  // the fallback answers for every id that is not registered: it has none of its own
  return QString();
}
