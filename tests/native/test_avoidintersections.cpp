// Avoiding intersections with the features of layers, leaving out the features that the caller
// asks to ignore (a map that the Python binding cannot pass).

#include "vlmgeometry.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"

#include <gtest/gtest.h>

namespace
{
  VlmFeatureId addPolygon( VlmVectorLayer &layer, const QString &wkt )
  {
    VlmFeature f;
    f.setGeometry( VlmGeometry::fromWkt( wkt ) );
    // written through the provider: the layer itself changes only in editing mode
    EXPECT_TRUE( layer.dataProvider()->addFeature( f ) );
    return f.id();
  }
}

TEST( AvoidIntersections, IgnoredFeaturesAreNotSubtracted )
{
  VlmVectorLayer a( QStringLiteral( "polygon?crs=epsg:3857" ), QStringLiteral( "a" ), QStringLiteral( "memory" ) );
  VlmVectorLayer b( QStringLiteral( "polygon?crs=epsg:3857" ), QStringLiteral( "b" ), QStringLiteral( "memory" ) );
  const VlmFeatureId right = addPolygon( a, QStringLiteral( "Polygon((5 0, 20 0, 20 10, 5 10, 5 0))" ) );
  addPolygon( a, QStringLiteral( "Polygon((0 8, 5 8, 5 20, 0 20, 0 8))" ) );
  const VlmFeatureId bottom = addPolygon( b, QStringLiteral( "Polygon((-5 -5, 20 -5, 20 2, -5 2, -5 -5))" ) );

  const QString square = QStringLiteral( "Polygon((0 0, 10 0, 10 10, 0 10, 0 0))" );

  VlmGeometry all = VlmGeometry::fromWkt( square );
  EXPECT_EQ( all.avoidIntersections( { &a, &b } ), 0 );
  EXPECT_NEAR( all.area(), 5 * 6, 1e-9 );

  QHash<VlmVectorLayer *, QSet<qint64> > ignore;
  ignore[&a] << right;
  VlmGeometry someIgnored = VlmGeometry::fromWkt( square );
  EXPECT_EQ( someIgnored.avoidIntersections( { &a, &b }, ignore ), 0 );
  // the square less the top-left strip and the bottom strip
  EXPECT_NEAR( someIgnored.area(), 100 - 5 * 2 - 10 * 2 + 0, 1e-9 );

  // ids are per layer: ignoring b's feature id under a leaves b's feature in play
  QHash<VlmVectorLayer *, QSet<qint64> > wrongLayer;
  wrongLayer[&a] << bottom;
  VlmGeometry g = VlmGeometry::fromWkt( square );
  EXPECT_EQ( g.avoidIntersections( { &b }, wrongLayer ), 0 );
  EXPECT_NEAR( g.area(), 80, 1e-9 );

  ignore[&b] << bottom;
  ignore[&a] << right + 1;
  VlmGeometry none = VlmGeometry::fromWkt( square );
  EXPECT_EQ( none.avoidIntersections( { &a, &b }, ignore ), 0 );
  EXPECT_NEAR( none.area(), 100, 1e-9 );
}

TEST( AvoidIntersections, NullLayersAreSkipped )
{
  VlmGeometry g = VlmGeometry::fromWkt( QStringLiteral( "Polygon((0 0, 10 0, 10 10, 0 10, 0 0))" ) );
  EXPECT_EQ( g.avoidIntersections( { nullptr } ), 0 );
  EXPECT_NEAR( g.area(), 100, 1e-9 );
}
