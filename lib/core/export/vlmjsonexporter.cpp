/*
 * Writes features as GeoJSON text, assembling the string piece by piece and leaving the encoding
 * of values to VlmJsonUtils. Coordinates are transformed from the source system to EPSG:4326.
 * Setting a layer also sets the source system, so a differing system has to be set after the
 * layer. The layer further supplies field names and the relations through which child features are
 * added, and exportFeatures() wraps the result of exportFeature() for each feature in a
 * collection.
 */
#include "vlmjsonexporter.h"
#include "vlmfeaturereadcheck.h"

#include "vlmcoordinatetransformcontext.h"
#include "vlmgeometry.h"
#include "vlmjsonutils.h"
#include "vlmvectorlayer.h"
#include "vlmfeatureiterator.h"
#include "vlmproject.h"
#include "vlmrelation.h"
#include "vlmrelationmanager.h"

#include <QStringList>

VlmJsonExporter::VlmJsonExporter( VlmVectorLayer *vectorLayer, int precision )
  : mPrecision( precision )
  , mLayer( vectorLayer )
{
  if ( vectorLayer )
    setSourceCrs( vectorLayer->crs() );
}

void VlmJsonExporter::setVectorLayer( VlmVectorLayer *vectorLayer )
{
  // Passing null removes the layer but keeps the source system and transform that were set before.
  mLayer = vectorLayer;
  if ( vectorLayer )
    setSourceCrs( vectorLayer->crs() );
}

VlmVectorLayer *VlmJsonExporter::vectorLayer() const
{
  return mLayer.data();
}

void VlmJsonExporter::setSourceCrs( const VlmCoordinateReferenceSystem &crs )
{
  mCrs = crs;
  // The transform is rebuilt together with mCrs, because exportFeature() uses the two as a pair.
  mTransform = VlmCoordinateTransform( mCrs, VlmCoordinateReferenceSystem::fromEpsgId( 4326 ), VlmCoordinateTransformContext() );
}

VlmCoordinateReferenceSystem VlmJsonExporter::sourceCrs() const
{
  return mCrs;
}

QString VlmJsonExporter::exportFeature( const VlmFeature &feature, const QVariantMap &extraProperties, const QVariant &id ) const
{
  QString s = QStringLiteral( "{\"type\":\"Feature\"" );

  // A valid id given by the caller replaces the feature's own.
  const QVariant fid = id.isValid() ? id : QVariant( feature.id() );
  s += QStringLiteral( ",\"id\":" ) + VlmJsonUtils::encodeValue( fid );

  if ( mIncludeGeometry )
  {
    VlmGeometry geom = feature.geometry();
    if ( !geom.isNull() )
    {
      // Without a valid source system the coordinates are written as they are.
      if ( mCrs.isValid() && mTransform.isValid() )
      {
        try
        {
          geom.transform( mTransform );
        }
        catch ( ... )
        {
          // An untransformable geometry is written as null rather than in the wrong system.
          geom = VlmGeometry();
        }
      }
    }
    s += QStringLiteral( ",\"geometry\":" ) + ( geom.isNull() ? QStringLiteral( "null" ) : geom.asJson( mPrecision ) );
  }

  // Extra properties come first, followed by attributes and then relations.
  QStringList props;
  for ( auto it = extraProperties.constBegin(); it != extraProperties.constEnd(); ++it )
    props << VlmJsonUtils::encodeValue( it.key() ) + ':' + VlmJsonUtils::encodeValue( it.value() );

  if ( mIncludeAttributes )
  {
    const VlmFields fields = mLayer ? mLayer->fields() : feature.fields();
    const VlmAttributes attrs = feature.attributes();
    for ( int i = 0; i < attrs.size(); ++i )
    {
      // An empty index list means that all attributes are wanted. The exclusion below is tested as
      // well, so an index in both lists is left out.
      if ( !mAttributeIndexes.isEmpty() && !mAttributeIndexes.contains( i ) )
        continue;
      if ( mExcludedAttributeIndexes.contains( i ) )
        continue;
      // An attribute beyond the known fields gets a name counted from one: index 2 becomes
      // "field_3".
      const QString name = i < fields.count() ? fields.at( i ).name() : QStringLiteral( "field_%1" ).arg( i + 1 );
      props << VlmJsonUtils::encodeValue( name ) + ':' + VlmJsonUtils::encodeValue( attrs.at( i ) );
    }
  }
  if ( mIncludeRelatedAttributes && mLayer && VlmProject::instance()->relationManager() )
  {
    // Each relation in which the layer is the parent adds the attributes of the child features.
    const QList<VlmRelation> relations = VlmProject::instance()->relationManager()->referencedRelations( mLayer.data() );
    // Each relation becomes one property named after it, holding an array with one object per
    // child feature; no children gives an empty array. A relation whose child layer isn't
    // available adds nothing.
    for ( const VlmRelation &relation : relations )
    {
      VlmVectorLayer *child = relation.referencingLayer();
      if ( !child )
        continue;
      const VlmFields childFields = child->fields();
      QStringList children;
      VlmFeatureIterator it = relation.getRelatedFeatures( feature );
      VlmFeature related;
      while ( it.nextFeature( related ) )
      {
        QStringList attrs;
        const VlmAttributes values = related.attributes();
        // Bounded by both counts, so a value without a matching field is dropped here rather than
        // given a made-up name as above.
        for ( int i = 0; i < values.size() && i < childFields.count(); ++i )
          attrs << VlmJsonUtils::encodeValue( childFields.at( i ).name() ) + ':' + VlmJsonUtils::encodeValue( values.at( i ) );
        children << '{' + attrs.join( ',' ) + '}';
      }
      // the children that could be read are not the feature's: the relation's value is null
      if ( !VlmFeatureReadCheck::finish( it, child, QObject::tr( "Reading the related features of %1" ).arg( relation.name() ) ) )
      {
        props << VlmJsonUtils::encodeValue( relation.name() ) + QStringLiteral( ":null" );
        continue;
      }
      props << VlmJsonUtils::encodeValue( relation.name() ) + QStringLiteral( ":[" ) + children.join( ',' ) + ']';
    }
  }
  // With attributes switched off and nothing else to write, properties is null. With attributes
  // switched on but none left after filtering, it is an empty object.
  s += QStringLiteral( ",\"properties\":" ) + ( props.isEmpty() && !mIncludeAttributes && extraProperties.isEmpty() ? QStringLiteral( "null" ) : '{' + props.join( ',' ) + '}' );
  s += '}';
  return s;
}

QString VlmJsonExporter::exportFeatures( const QList<VlmFeature> &features ) const
{
  QStringList parts;
  // No id or extra properties are passed, so each feature is written with its own id. An empty
  // list still gives a valid collection with an empty array.
  for ( const VlmFeature &f : features )
    parts << exportFeature( f );
  return QStringLiteral( "{\"type\":\"FeatureCollection\",\"features\":[" ) + parts.join( ',' ) + QStringLiteral( "]}" );
}
