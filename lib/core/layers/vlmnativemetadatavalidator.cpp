/*
 * Extends the common checks with those for layers: constraints, CRS, and spatial and temporal
 * extents. Results are appended to the caller's list, and the return value is false as soon as
 * either the common part or one of these checks fails.
 */
#include "vlmnativemetadatavalidator.h"

#include "vlmlayermetadata.h"

#include <QObject>

bool VlmNativeMetadataValidator::validate( const VlmAbstractMetadataBase *baseMetadata, QList<ValidationResult> &results ) const
{
  // The cast gives null both for a null pointer and for metadata of another kind; the message
  // below tells the two apart by looking at the original pointer.
  const VlmLayerMetadata *metadata = dynamic_cast<const VlmLayerMetadata *>( baseMetadata );
  if ( !metadata )
  {
    results << ValidationResult( QStringLiteral( "metadata" ), baseMetadata ? QObject::tr( "Layer metadata is required." ) : QObject::tr( "No metadata was given." ) );
    return false;
  }

  // The qualified name calls the base version directly; a plain virtual call would come back to
  // this method without end.
  bool result = VlmNativeMetadataBaseValidator::validate( metadata, results );
  auto fail = [&]( const QString &section, const QString &note, const QVariant &identifier = QVariant() )
  {
    results << ValidationResult( section, note, identifier );
    result = false;
  };

  const VlmLayerMetadata::ConstraintList constraints = metadata->constraints();
  for ( int i = 0; i < constraints.size(); ++i )
  {
    if ( constraints.at( i ).constraint.trimmed().isEmpty() )
      fail( QStringLiteral( "constraints" ), QObject::tr( "Constraint cannot be empty." ), i );
  }

  if ( !metadata->crs().isValid() )
    fail( QStringLiteral( "crs" ), QObject::tr( "A valid CRS element is required." ) );

  const QList<VlmLayerMetadata::SpatialExtent> spatialExtents = metadata->extent().spatialExtents();
  if ( spatialExtents.isEmpty() )
    fail( QStringLiteral( "extent" ), QObject::tr( "A valid spatial extent is required." ) );
  for ( int i = 0; i < spatialExtents.size(); ++i )
  {
    const VlmLayerMetadata::SpatialExtent &spatial = spatialExtents.at( i );
    if ( !spatial.extentCrs.isValid() )
      fail( QStringLiteral( "extent" ), QObject::tr( "A valid CRS element for the spatial extent is required." ), i );
    // Written as a negated comparison so that NaN fails too: NaN > 0 is false, just as 0 > 0 is.
    if ( !( spatial.bounds.width() > 0 ) || !( spatial.bounds.height() > 0 ) )
      fail( QStringLiteral( "extent" ), QObject::tr( "A non-zero width and height are required for the spatial extent." ), i );
  }

  const QList<VlmDateTimeRange> temporalExtents = metadata->extent().temporalExtents();
  // Temporal extents are optional: an empty list adds no result.
  for ( int i = 0; i < temporalExtents.size(); ++i )
  {
    if ( temporalExtents.at( i ).isEmpty() )
      fail( QStringLiteral( "extent" ), QObject::tr( "A temporal extent cannot end before it begins." ), i );
  }

  return result;
}
