#ifndef VLMSERVERPROJECTUTILS_H
#define VLMSERVERPROJECTUTILS_H

#include "velm_server.h"
#include "vlmrectangle.h"

#include <QHash>
#include <QStringList>

class VlmProject;

/**
 * The settings under which the map server publishes a project, read from the project's
 * entries of the scope "Server" (keys such as "/WMS/MaxWidth"). Lists are string lists; the
 * WMS extent is a list of four numbers; the GetFeatureInfo layer alias map is a list of
 * "name=alias" texts; the WFS precision of a layer is "/WFS/Precision/<layer id>".
 */
namespace VlmServerProjectUtils
{
  //! The scope of the server settings among the entries of a project.
  VELM_SERVER_EXPORT QString scope();

  //! Returns the abstract of the OWS service description.
  VELM_SERVER_EXPORT QString owsServiceAbstract( const VlmProject &project );
  //! Returns the access constraints of the OWS service.
  VELM_SERVER_EXPORT QString owsServiceAccessConstraints( const VlmProject &project );
  //! Returns whether the OWS service capabilities are enabled.
  VELM_SERVER_EXPORT bool owsServiceCapabilities( const VlmProject &project );
  //! Returns the contact e-mail address of the OWS service.
  VELM_SERVER_EXPORT QString owsServiceContactMail( const VlmProject &project );
  //! Returns the contact organisation of the OWS service.
  VELM_SERVER_EXPORT QString owsServiceContactOrganization( const VlmProject &project );
  //! Returns the contact person of the OWS service.
  VELM_SERVER_EXPORT QString owsServiceContactPerson( const VlmProject &project );
  //! Returns the contact telephone number of the OWS service.
  VELM_SERVER_EXPORT QString owsServiceContactPhone( const VlmProject &project );
  //! Returns the position of the contact person of the OWS service.
  VELM_SERVER_EXPORT QString owsServiceContactPosition( const VlmProject &project );
  //! Returns the fees of the OWS service.
  VELM_SERVER_EXPORT QString owsServiceFees( const VlmProject &project );
  //! Returns the keywords of the OWS service.
  VELM_SERVER_EXPORT QStringList owsServiceKeywords( const VlmProject &project );
  //! Returns the online resource of the OWS service.
  VELM_SERVER_EXPORT QString owsServiceOnlineResource( const VlmProject &project );
  //! Returns the title of the OWS service.
  VELM_SERVER_EXPORT QString owsServiceTitle( const VlmProject &project );
  //! Returns the ids of the layers published in WCS.
  VELM_SERVER_EXPORT QStringList wcsLayerIds( const VlmProject &project );
  //! Returns the WCS service URL; an empty string if not defined.
  VELM_SERVER_EXPORT QString wcsServiceUrl( const VlmProject &project );
  //! Returns the ids of the layers published in WFS.
  VELM_SERVER_EXPORT QStringList wfsLayerIds( const VlmProject &project );
  //! Returns the WFS service URL; an empty string if not defined.
  VELM_SERVER_EXPORT QString wfsServiceUrl( const VlmProject &project );
  //! Returns the ids of the layers published as WFS-T with delete capability.
  VELM_SERVER_EXPORT QStringList wfstDeleteLayerIds( const VlmProject &project );
  //! Returns the ids of the layers published as WFS-T with insert capability.
  VELM_SERVER_EXPORT QStringList wfstInsertLayerIds( const VlmProject &project );
  //! Returns the ids of the layers published as WFS-T with update capability.
  VELM_SERVER_EXPORT QStringList wfstUpdateLayerIds( const VlmProject &project );
  //! Returns whether GetFeatureInfo shows geometries as Well Known Text.
  VELM_SERVER_EXPORT bool wmsFeatureInfoAddWktGeometry( const VlmProject &project );
  //! Returns the document element name of XML GetFeatureInfo responses.
  VELM_SERVER_EXPORT QString wmsFeatureInfoDocumentElement( const VlmProject &project );
  //! Returns the namespace of the document element of XML GetFeatureInfo responses.
  VELM_SERVER_EXPORT QString wmsFeatureInfoDocumentElementNs( const VlmProject &project );
  //! Returns the geometry precision of GetFeatureInfo (6 if not defined).
  VELM_SERVER_EXPORT int wmsFeatureInfoPrecision( const VlmProject &project );
  //! Returns the schema URL of XML GetFeatureInfo responses.
  VELM_SERVER_EXPORT QString wmsFeatureInfoSchema( const VlmProject &project );
  //! Returns whether GetFeatureInfo segmentizes geometries.
  VELM_SERVER_EXPORT bool wmsFeatureInfoSegmentizeWktGeometry( const VlmProject &project );
  //! Returns the quality of WMS images; -1 if not defined.
  VELM_SERVER_EXPORT int wmsImageQuality( const VlmProject &project );
  //! Returns whether the GetFeatureInfo format is SIA2045.
  VELM_SERVER_EXPORT bool wmsInfoFormatSia2045( const VlmProject &project );
  //! Returns whether INSPIRE is activated.
  VELM_SERVER_EXPORT bool wmsInspireActivate( const VlmProject &project );
  //! Returns the INSPIRE language.
  VELM_SERVER_EXPORT QString wmsInspireLanguage( const VlmProject &project );
  //! Returns the INSPIRE metadata date.
  VELM_SERVER_EXPORT QString wmsInspireMetadataDate( const VlmProject &project );
  //! Returns the INSPIRE metadata URL.
  VELM_SERVER_EXPORT QString wmsInspireMetadataUrl( const VlmProject &project );
  //! Returns the type of the INSPIRE metadata URL.
  VELM_SERVER_EXPORT QString wmsInspireMetadataUrlType( const VlmProject &project );
  //! Returns the INSPIRE temporal reference.
  VELM_SERVER_EXPORT QString wmsInspireTemporalReference( const VlmProject &project );
  //! Returns the maximum height of WMS images; -1 if not defined.
  VELM_SERVER_EXPORT int wmsMaxHeight( const VlmProject &project );
  //! Returns the maximum width of WMS images; -1 if not defined.
  VELM_SERVER_EXPORT int wmsMaxWidth( const VlmProject &project );
  //! Returns the WMS output reference system list.
  VELM_SERVER_EXPORT QStringList wmsOutputCrsList( const VlmProject &project );
  //! Returns the print layouts that WMS must not publish.
  VELM_SERVER_EXPORT QStringList wmsRestrictedPlattors( const VlmProject &project );
  //! Returns the names of the layers that WMS must not publish.
  VELM_SERVER_EXPORT QStringList wmsRestrictedLayers( const VlmProject &project );
  //! Returns the name of the WMS root layer; an empty string if not defined.
  VELM_SERVER_EXPORT QString wmsRootName( const VlmProject &project );
  //! Returns the WMS service URL; an empty string if not defined.
  VELM_SERVER_EXPORT QString wmsServiceUrl( const VlmProject &project );
  //! Returns whether WMS names layers by their ids.
  VELM_SERVER_EXPORT bool wmsUseLayerIds( const VlmProject &project );
  //! Returns the WMTS service URL; an empty string if not defined.
  VELM_SERVER_EXPORT QString wmtsServiceUrl( const VlmProject &project );
  //! Returns the WMS extent restriction (a null rectangle if not defined).
  VELM_SERVER_EXPORT VlmRectangle wmsExtent( const VlmProject &project );
  //! Returns the mapping from layer name to WMS layer name for GetFeatureInfo.
  VELM_SERVER_EXPORT QHash<QString, QString> wmsFeatureInfoLayerAliasMap( const VlmProject &project );
  //! Returns the precision of the geometries of a layer in WFS GetFeature (6 if not defined).
  VELM_SERVER_EXPORT int wfsLayerPrecision( const VlmProject &project, const QString &layerId );
}

#endif // VLMSERVERPROJECTUTILS_H
