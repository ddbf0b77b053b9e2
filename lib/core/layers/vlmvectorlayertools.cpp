#include "vlmvectorlayertools.h"
#include "vlmfeaturereadcheck.h"

#include "vlmvectorlayer.h"

bool VlmVectorLayerTools::copyMoveFeatures( VlmVectorLayer *layer, VlmFeatureRequest &request, double dx, double dy, QString *errorMsg ) const
{
  if ( !layer || !layer->isEditable() )
  {
    if ( errorMsg )
      *errorMsg = tr( "The layer is not in editing mode" );
    return false;
  }
  // read every feature first: the copies must not be read back by the same request
  QList<VlmFeature> features;
  VlmFeatureIterator it = layer->getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
    features << f;
  // copies of the features that could be read are not the copy asked for
  const QString unread = VlmFeatureReadCheck::failure( it, layer->name() );
  if ( !unread.isEmpty() )
  {
    if ( errorMsg )
      *errorMsg = unread;
    return false;
  }

  VlmFeatureIds copies;
  int failed = 0;
  for ( VlmFeature feature : features )
  {
    VlmGeometry geometry = feature.geometry();
    if ( !geometry.isNull() && ( dx != 0 || dy != 0 ) && geometry.translate( dx, dy ) != VlmGeometry::Success )
    {
      ++failed;
      continue;
    }
    VlmFeature copy( layer->fields() );
    copy.setAttributes( feature.attributes() );
    copy.setGeometry( geometry );
    if ( layer->addFeature( copy ) )
      copies.insert( copy.id() );
    else
      ++failed;
  }
  request = VlmFeatureRequest();
  request.setFilterFids( copies );
  if ( failed > 0 )
  {
    if ( errorMsg )
      *errorMsg = tr( "%n feature(s) could not be copied", nullptr, failed );
    return false;
  }
  return true;
}
