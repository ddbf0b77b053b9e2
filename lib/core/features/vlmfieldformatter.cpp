/*
 * Provides the default formatting that subclasses override. Text and alignment come from the
 * layer's field when the layer exists and the index is within its fields; otherwise they fall back
 * to plain text and left alignment. Sorting uses the raw value, and no cache is built.
 */
#include "vlmfieldformatter.h"
#include "vlmvectorlayer.h"
#include "vlmapplication.h"

QString VlmFieldFormatter::representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
    const QVariant &cache, const QVariant &value ) const
{
  Q_UNUSED( config )
  Q_UNUSED( cache )
  if ( layer )
  {
    const VlmFields fields = layer->fields();
    if ( fieldIndex >= 0 && fieldIndex < fields.count() )
      return fields.at( fieldIndex ).displayString( value );
  }
  // Reached only without a usable field; a null value in a valid field has already become the
  // field's own "NULL" text.
  if ( value.isNull() )
    return VlmApplication::nullRepresentation();
  return value.toString();
}

QVariant VlmFieldFormatter::sortValue( VlmVectorLayer *, int, const QVariantMap &, const QVariant &, const QVariant &value ) const
{
  return value;
}

Qt::AlignmentFlag VlmFieldFormatter::alignmentFlag( VlmVectorLayer *layer, int fieldIndex, const QVariantMap & ) const
{
  if ( layer )
  {
    const VlmFields fields = layer->fields();
    if ( fieldIndex >= 0 && fieldIndex < fields.count() && fields.at( fieldIndex ).isNumeric() )
      return Qt::AlignRight;
  }
  return Qt::AlignLeft;
}

QVariant VlmFieldFormatter::createCache( VlmVectorLayer *, int, const QVariantMap & ) const
{
  return QVariant();
}
