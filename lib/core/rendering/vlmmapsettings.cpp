#include "vlmmapsettings.h"

double VlmMapSettings::scale() const
{
  if ( mSize.width() <= 0 || mDpi <= 0 || mExtent.width() <= 0 )
    return 0.0;
  const double outputWidthMetres = mSize.width() / mDpi * 0.0254;
  return mExtent.width() / outputWidthMetres;
}
