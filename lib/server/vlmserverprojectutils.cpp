/*
 * Reads the server settings stored in a project, one function per setting. Each function passes
 * the common scope and a fixed path to the project's reader for text, list, boolean or number, and
 * nothing is cached or written, so a call reflects the project as it is at that time. Flags and
 * numbers name their default here, while texts and lists leave it to the reader. Only the extent,
 * the layer aliases and the layer precision do more than a plain read: the first two parse list
 * entries, the last builds its path from a layer id.
 */
#include "vlmserverprojectutils.h"
#include "vlmproject.h"

QString VlmServerProjectUtils::scope()
{
  // Shared by all the reads below; changing it would detach them from the settings that existing
  // projects have stored.
  return QStringLiteral( "Server" );
}

QString VlmServerProjectUtils::owsServiceAbstract( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/OWS/Abstract" ) );
}

QString VlmServerProjectUtils::owsServiceAccessConstraints( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/OWS/AccessConstraints" ) );
}

bool VlmServerProjectUtils::owsServiceCapabilities( const VlmProject &project )
{
  // Off unless the project says otherwise, like the other flags below.
  return project.readBoolEntry( scope(), QStringLiteral( "/OWS/Capabilities" ), false );
}

QString VlmServerProjectUtils::owsServiceContactMail( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/OWS/ContactMail" ) );
}

QString VlmServerProjectUtils::owsServiceContactOrganization( const VlmProject &project )
{
  // The paths are the storage format: renaming a function is harmless to saved projects, renaming
  // its path is not.
  return project.readEntry( scope(), QStringLiteral( "/OWS/ContactOrganization" ) );
}

QString VlmServerProjectUtils::owsServiceContactPerson( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/OWS/ContactPerson" ) );
}

QString VlmServerProjectUtils::owsServiceContactPhone( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/OWS/ContactPhone" ) );
}

QString VlmServerProjectUtils::owsServiceContactPosition( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/OWS/ContactPosition" ) );
}

QString VlmServerProjectUtils::owsServiceFees( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/OWS/Fees" ) );
}

QStringList VlmServerProjectUtils::owsServiceKeywords( const VlmProject &project )
{
  return project.readListEntry( scope(), QStringLiteral( "/OWS/Keywords" ) );
}

QString VlmServerProjectUtils::owsServiceOnlineResource( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/OWS/OnlineResource" ) );
}

QString VlmServerProjectUtils::owsServiceTitle( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/OWS/Title" ) );
}

QStringList VlmServerProjectUtils::wcsLayerIds( const VlmProject &project )
{
  // Returns the ids as stored; whether the project still has such layers is not checked here, nor
  // in the other layer lists.
  return project.readListEntry( scope(), QStringLiteral( "/WCS/LayerIds" ) );
}

QString VlmServerProjectUtils::wcsServiceUrl( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WCS/Url" ) );
}

QStringList VlmServerProjectUtils::wfsLayerIds( const VlmProject &project )
{
  return project.readListEntry( scope(), QStringLiteral( "/WFS/LayerIds" ) );
}

QString VlmServerProjectUtils::wfsServiceUrl( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WFS/Url" ) );
}

QStringList VlmServerProjectUtils::wfstDeleteLayerIds( const VlmProject &project )
{
  // Deleting, inserting and updating have separate lists, and none is compared with the WFS list:
  // a caller that needs a layer to be in both has to check both.
  return project.readListEntry( scope(), QStringLiteral( "/WFST/DeleteLayerIds" ) );
}

QStringList VlmServerProjectUtils::wfstInsertLayerIds( const VlmProject &project )
{
  return project.readListEntry( scope(), QStringLiteral( "/WFST/InsertLayerIds" ) );
}

QStringList VlmServerProjectUtils::wfstUpdateLayerIds( const VlmProject &project )
{
  return project.readListEntry( scope(), QStringLiteral( "/WFST/UpdateLayerIds" ) );
}

bool VlmServerProjectUtils::wmsFeatureInfoAddWktGeometry( const VlmProject &project )
{
  return project.readBoolEntry( scope(), QStringLiteral( "/WMS/FeatureInfo/AddWktGeometry" ), false );
}

QString VlmServerProjectUtils::wmsFeatureInfoDocumentElement( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMS/FeatureInfo/DocumentElement" ) );
}

QString VlmServerProjectUtils::wmsFeatureInfoDocumentElementNs( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMS/FeatureInfo/DocumentElementNs" ) );
}

int VlmServerProjectUtils::wmsFeatureInfoPrecision( const VlmProject &project )
{
  // Six is the default when no precision is stored, the same as for a WFS layer in
  // wfsLayerPrecision().
  return project.readNumEntry( scope(), QStringLiteral( "/WMS/FeatureInfo/Precision" ), 6 );
}

QString VlmServerProjectUtils::wmsFeatureInfoSchema( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMS/FeatureInfo/Schema" ) );
}

bool VlmServerProjectUtils::wmsFeatureInfoSegmentizeWktGeometry( const VlmProject &project )
{
  return project.readBoolEntry( scope(), QStringLiteral( "/WMS/FeatureInfo/SegmentizeWktGeometry" ), false );
}

int VlmServerProjectUtils::wmsImageQuality( const VlmProject &project )
{
  // The default of -1 stands for "not set", so a caller has to test for it before using the number
  // as a quality.
  return project.readNumEntry( scope(), QStringLiteral( "/WMS/ImageQuality" ), -1 );
}

bool VlmServerProjectUtils::wmsInfoFormatSia2045( const VlmProject &project )
{
  return project.readBoolEntry( scope(), QStringLiteral( "/WMS/InfoFormatSia2045" ), false );
}

bool VlmServerProjectUtils::wmsInspireActivate( const VlmProject &project )
{
  // The stored path ends in "Activated", unlike the function's name. The other INSPIRE getters do
  // not look at this flag, so the caller has to test it.
  return project.readBoolEntry( scope(), QStringLiteral( "/WMS/Inspire/Activated" ), false );
}

QString VlmServerProjectUtils::wmsInspireLanguage( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMS/Inspire/Language" ) );
}

QString VlmServerProjectUtils::wmsInspireMetadataDate( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMS/Inspire/MetadataDate" ) );
}

QString VlmServerProjectUtils::wmsInspireMetadataUrl( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMS/Inspire/MetadataUrl" ) );
}

QString VlmServerProjectUtils::wmsInspireMetadataUrlType( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMS/Inspire/MetadataUrlType" ) );
}

QString VlmServerProjectUtils::wmsInspireTemporalReference( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMS/Inspire/TemporalReference" ) );
}

int VlmServerProjectUtils::wmsMaxHeight( const VlmProject &project )
{
  // As with the width, -1 means that the project sets no limit; compared directly as a maximum, it
  // would reject every size.
  return project.readNumEntry( scope(), QStringLiteral( "/WMS/MaxHeight" ), -1 );
}

int VlmServerProjectUtils::wmsMaxWidth( const VlmProject &project )
{
  return project.readNumEntry( scope(), QStringLiteral( "/WMS/MaxWidth" ), -1 );
}

QStringList VlmServerProjectUtils::wmsOutputCrsList( const VlmProject &project )
{
  // The path is "CrsList", without the "Output" of the function's name.
  return project.readListEntry( scope(), QStringLiteral( "/WMS/CrsList" ) );
}

QStringList VlmServerProjectUtils::wmsRestrictedPlattors( const VlmProject &project )
{
  // The stored path is "RestrictedLayouts"; searching for the function's name will not find the
  // setting.
  return project.readListEntry( scope(), QStringLiteral( "/WMS/RestrictedLayouts" ) );
}

QStringList VlmServerProjectUtils::wmsRestrictedLayers( const VlmProject &project )
{
  return project.readListEntry( scope(), QStringLiteral( "/WMS/RestrictedLayers" ) );
}

QString VlmServerProjectUtils::wmsRootName( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMS/RootName" ) );
}

QString VlmServerProjectUtils::wmsServiceUrl( const VlmProject &project )
{
  // WMS, WFS, WCS and WMTS each have a URL of their own, and none falls back to another or to the
  // OWS online resource.
  return project.readEntry( scope(), QStringLiteral( "/WMS/Url" ) );
}

bool VlmServerProjectUtils::wmsUseLayerIds( const VlmProject &project )
{
  // False by default, so a project has to opt in to the use of ids.
  return project.readBoolEntry( scope(), QStringLiteral( "/WMS/UseLayerIds" ), false );
}

QString VlmServerProjectUtils::wmtsServiceUrl( const VlmProject &project )
{
  return project.readEntry( scope(), QStringLiteral( "/WMTS/Url" ) );
}

VlmRectangle VlmServerProjectUtils::wmsExtent( const VlmProject &project )
{
  const QStringList values = project.readListEntry( scope(), QStringLiteral( "/WMS/Extent" ) );
  // A missing extent and a malformed one give the same default rectangle, so a caller cannot tell
  // them apart.
  if ( values.size() != 4 )
    return VlmRectangle();
  double v[4];
  for ( int i = 0; i < 4; ++i )
  {
    bool ok = false;
    v[i] = values[i].toDouble( &ok );
    if ( !ok )
      return VlmRectangle();
  }
  // The stored order is that of the constructor: xmin, ymin, xmax, ymax.
  return VlmRectangle( v[0], v[1], v[2], v[3] );
}

QHash<QString, QString> VlmServerProjectUtils::wmsFeatureInfoLayerAliasMap( const VlmProject &project )
{
  QHash<QString, QString> map;
  for ( const QString &item : project.readListEntry( scope(), QStringLiteral( "/WMS/FeatureInfo/LayerAliases" ) ) )
  {
    // Only the first '=' separates, so an alias may contain more: "roads=A=B" maps "roads" to
    // "A=B".
    const int eq = item.indexOf( '=' );
    // Skips entries without '=' (-1) and those with an empty key (0). "roads=" is kept with an
    // empty alias, and a repeated key keeps its last alias.
    if ( eq > 0 )
      map.insert( item.left( eq ), item.mid( eq + 1 ) );
  }
  return map;
}

int VlmServerProjectUtils::wfsLayerPrecision( const VlmProject &project, const QString &layerId )
{
  // Each layer has its own entry, its id being the last part of the path; a layer without one gets
  // 6 decimals.
  return project.readNumEntry( scope(), QStringLiteral( "/WFS/Precision/" ) + layerId, 6 );
}
