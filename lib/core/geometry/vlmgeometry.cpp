#include "vlmgeometry.h"

VlmGeometry::VlmGeometry() = default;
VlmGeometry::VlmGeometry( const VlmGeometry & ) = default;
VlmGeometry &VlmGeometry::operator=( const VlmGeometry & ) = default;
VlmGeometry::~VlmGeometry() = default;

bool VlmGeometry::isNull() const
{
  return true;
}
