/*
 * Holds a few output members out of line: two type() overrides that forward to typeName(), and the
 * vector data type accessors.
 */
#include "vlmprocessingoutputs.h"

QString VlmProcessingOutputMultipleLayers::type() const
{
  return typeName();
}

QString VlmProcessingOutputMapLayer::type() const
{
  return typeName();
}

VlmProcessing::SourceType VlmProcessingOutputVectorLayer::dataType() const
{
  return mDataType;
}

void VlmProcessingOutputVectorLayer::setDataType( VlmProcessing::SourceType type )
{
  mDataType = type;
}
