/*
 * Supplies the defaults for layer legends: a base legend stores no configuration, and three
 * factory functions each allocate the default legend for one kind of layer.
 */
#include "vlmmaplayerlegend.h"

#include "vlmdefaultmeshlayerlegend.h"
#include "vlmdefaultrasterlayerlegend.h"
#include "vlmdefaultvectorlayerlegend.h"

void VlmMapLayerLegend::readXml( const QDomElement &, const VlmReadWriteContext & )
{
}

// An override that returns settings here needs a matching readXml() override, since the base
// ignores them.
QDomElement VlmMapLayerLegend::writeXml( QDomDocument &, const VlmReadWriteContext & ) const
{
  return QDomElement();
}

VlmMapLayerLegend *VlmMapLayerLegend::defaultVectorLegend( VlmVectorLayer *vl )
{
  return new VlmDefaultVectorLayerLegend( vl );
}

VlmMapLayerLegend *VlmMapLayerLegend::defaultRasterLegend( VlmRasterLayer *rl )
{
  return new VlmDefaultRasterLayerLegend( rl );
}

VlmMapLayerLegend *VlmMapLayerLegend::defaultMeshLegend( VlmMeshLayer *ml )
{
  return new VlmDefaultMeshLayerLegend( ml );
}
