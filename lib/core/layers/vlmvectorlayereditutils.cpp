/*
 * Edits feature geometries of an editable vector layer: vertices, rings, parts, translation,
 * splitting and shared points between neighbours. An edit reads the feature's geometry from the
 * layer, changes that local copy and writes it back only once the change has worked, usually
 * through storeGeometry(), which applies the layer's geometry options. Operations that look for
 * their own features collect ids by bounding box first and then visit them in ascending order. The
 * two splits may write several features, so they run inside one edit command; mPendingCommand and
 * mCommandOpened carry its state from inOneEditCommand() to the first storeGeometry(), where the
 * command is really opened.
 */
#include "vlmvectorlayereditutils.h"
#include "vlmfeaturereadcheck.h"

#include "vlmcurve.h"
#include "vlmgeometryoptions.h"
#include "vlmlinestring.h"
#include "vlmvertexiterator.h"

#include <algorithm>
#include <cmath>

namespace
{
  // The distance under which a point counts as lying on a segment or on a vertex: relative to
  // the size of the coordinates, so that it works in degrees as in metres.
  double snapTolerance( const VlmPointXY &p )
  {
    // The floor of 1.0 keeps the tolerance above zero near the origin. A point at (10, 50) gets
    // 5e-9, one at (500000, 4000000) gets 4e-4.
    return 1e-10 * std::max( 1.0, std::max( std::fabs( p.x() ), std::fabs( p.y() ) ) );
  }

  // A box that also meets features when the box of the input is a line or a point.
  VlmRectangle searchBox( VlmRectangle box )
  {
    // Ten times the factor of snapTolerance(), so for coordinates of the same size the search
    // reaches further than the test that follows it. A horizontal line from (0, 5) to (10, 5) has
    // a box of no height; the pad of 1e-8 gives it one.
    const double pad = 1e-9 * std::max( { 1.0, std::fabs( box.xMinimum() ), std::fabs( box.xMaximum() ),
                                          std::fabs( box.yMinimum() ), std::fabs( box.yMaximum() ) } );
    return box.buffered( pad );
  }

  // A fixed order makes results repeatable whatever order the set iterates in. It matters most in
  // addRingGeometry(), which stops at the first feature that takes the ring: with several possible
  // ones, the lowest id is cut.
  QVector<VlmFeatureId> sortedIds( const VlmFeatureIds &ids )
  {
    QVector<VlmFeatureId> sorted( ids.begin(), ids.end() );
    std::sort( sorted.begin(), sorted.end() );
    return sorted;
  }
}

// A null layer is accepted here; editable() and featureGeometry() test for it later.
VlmVectorLayerEditUtils::VlmVectorLayerEditUtils( VlmVectorLayer *layer )
  : mLayer( layer )
{
}

// Has to be asked before storeGeometry() or candidates(), as both use mLayer without testing it.
bool VlmVectorLayerEditUtils::editable() const
{
  return mLayer && mLayer->isValid() && mLayer->isEditable();
}

// True means that the feature was read, not that it has a geometry: a feature without one gives
// true and a null geometry, which callers test for themselves. On false, the caller's geometry is
// left as it was.
bool VlmVectorLayerEditUtils::featureGeometry( VlmFeatureId fid, VlmGeometry &geometry ) const
{
  if ( !mLayer )
    return false;
  VlmFeature f;
  if ( !VlmFeatureReadCheck::fetchOne( mLayer->getFeatures( VlmFeatureRequest( fid ).setNoAttributes() ), f, mLayer,
                                      QObject::tr( "Reading the geometry of feature %1" ).arg( fid ) ) || f.id() != fid )
    return false;
  geometry = f.geometry();
  return true;
}

// Expects an editable layer. The options are applied before the write, so the layer receives the
// adjusted geometry.
bool VlmVectorLayerEditUtils::storeGeometry( VlmFeatureId fid, VlmGeometry &geometry )
{
  // Must come before changeGeometry(), or the first change of a split would lie outside the
  // split's command. For edits other than splits no command is pending and this does nothing.
  openPendingEditCommand();
  if ( VlmGeometryOptions *options = mLayer->geometryOptions() )
    options->apply( geometry );
  return mLayer->changeGeometry( fid, geometry );
}

// Selects by rectangle only, so a returned feature need not touch the shape itself; the geometry
// operation of the caller decides that. Collecting the ids first also means that this iterator is
// gone before the caller starts to change the layer.
VlmFeatureIds VlmVectorLayerEditUtils::candidates( const VlmRectangle &box ) const
{
  VlmFeatureIds ids;
  VlmFeatureIterator it = mLayer->getFeatures( VlmFeatureRequest().setFilterRect( searchBox( box ) ).setNoAttributes() );
  VlmFeature f;
  while ( it.nextFeature( f ) )
    ids.insert( f.id() );
  // an edit of the features that could be read would leave the others as they were: there is none
  if ( !VlmFeatureReadCheck::finish( it, mLayer, QObject::tr( "Finding the features to edit" ) ) )
    return VlmFeatureIds();
  return ids;
}

bool VlmVectorLayerEditUtils::insertVertex( double x, double y, VlmFeatureId atFeatureId, int beforeVertex )
{
  return insertVertex( VlmPoint( x, y ), atFeatureId, beforeVertex );
}

// The layer is written only after the geometry has accepted the vertex, so a refused position
// changes nothing and leaves no undo step.
bool VlmVectorLayerEditUtils::insertVertex( const VlmPoint &point, VlmFeatureId atFeatureId, int beforeVertex )
{
  VlmGeometry geometry;
  if ( !editable() || !featureGeometry( atFeatureId, geometry ) || geometry.isNull() )
    return false;
  if ( !geometry.insertVertex( point, beforeVertex ) )
    return false;
  return storeGeometry( atFeatureId, geometry );
}

bool VlmVectorLayerEditUtils::moveVertex( double x, double y, VlmFeatureId atFeatureId, int atVertex )
{
  VlmGeometry geometry;
  if ( !editable() || !featureGeometry( atFeatureId, geometry ) || geometry.isNull() )
    return false;
  if ( !geometry.moveVertex( x, y, atVertex ) )
    return false;
  return storeGeometry( atFeatureId, geometry );
}

// Hands the whole point to the geometry, where the other overload passes x and y alone.
bool VlmVectorLayerEditUtils::moveVertex( const VlmPoint &p, VlmFeatureId atFeatureId, int atVertex )
{
  VlmGeometry geometry;
  if ( !editable() || !featureGeometry( atFeatureId, geometry ) || geometry.isNull() )
    return false;
  if ( !geometry.moveVertex( p, atVertex ) )
    return false;
  return storeGeometry( atFeatureId, geometry );
}

// Unlike the other vertex edits, tells the reasons for failure apart. EmptyGeometry is not a
// failure: the change was written and the feature now has no geometry.
VlmVectorLayer::EditResult VlmVectorLayerEditUtils::deleteVertex( VlmFeatureId featureId, int vertex )
{
  if ( !mLayer || !mLayer->isValid() )
    return VlmVectorLayer::InvalidLayer;
  if ( !mLayer->isEditable() )
    return VlmVectorLayer::EditFailed;
  VlmGeometry geometry;
  if ( !featureGeometry( featureId, geometry ) )
    return VlmVectorLayer::FetchFeatureFailed;
  if ( geometry.isNull() )
    return VlmVectorLayer::EditFailed;
  // For a single point, vertex 0 is refused here but nCoordinates() is 1, so the geometry is
  // replaced by a null one and the branch below stores it. Vertex 1 of the same point gives
  // EditFailed. constGet() can be used because a null geometry has returned already.
  if ( !geometry.deleteVertex( vertex ) )
  {
    // the only vertex of a point cannot be deleted from it: the point goes as a whole
    if ( vertex != 0 || geometry.constGet()->nCoordinates() != 1 )
      return VlmVectorLayer::EditFailed;
    geometry = VlmGeometry();
  }
  if ( geometry.isNull() || geometry.isEmpty() )
  {
    // the last vertex of the feature went: the feature keeps no geometry
    VlmGeometry none;
    // Written directly rather than through storeGeometry(), so the geometry options are not run on
    // a null geometry.
    return mLayer->changeGeometry( featureId, none ) ? VlmVectorLayer::EmptyGeometry : VlmVectorLayer::EditFailed;
  }
  return storeGeometry( featureId, geometry ) ? VlmVectorLayer::Success : VlmVectorLayer::EditFailed;
}

// The points are not closed here: a list that does not return to its start ends in
// AddRingNotClosed.
VlmGeometry::OperationResult VlmVectorLayerEditUtils::addRing( const QVector<VlmPointXY> &ring, const VlmFeatureIds &targetFeatureIds, VlmFeatureId *modifiedFeatureId )
{
  const VlmLineString line( ring );
  return addRingGeometry( line, targetFeatureIds, modifiedFeatureId );
}

// The output id is reset before the null test, so that it is defined on that return too.
VlmGeometry::OperationResult VlmVectorLayerEditUtils::addRing( const VlmCurve *ring, const VlmFeatureIds &targetFeatureIds, VlmFeatureId *modifiedFeatureId )
{
  if ( modifiedFeatureId )
    *modifiedFeatureId = -1;
  if ( !ring )
    return VlmGeometry::InvalidInputGeometryType;
  return addRingGeometry( *ring, targetFeatureIds, modifiedFeatureId );
}

// Cuts the ring into at most one feature, the first that accepts it. If none does, the last reason
// that concerns the ring itself is returned: when feature 3 reports crossing rings and feature 7
// merely does not contain the ring, the result is AddRingCrossesExistingRings.
VlmGeometry::OperationResult VlmVectorLayerEditUtils::addRingGeometry( const VlmCurve &ring, const VlmFeatureIds &targetFeatureIds, VlmFeatureId *modifiedFeatureId )
{
  if ( modifiedFeatureId )
    *modifiedFeatureId = -1;
  if ( !editable() )
    return VlmGeometry::LayerNotEditable;
  if ( !ring.isClosed() )
    return VlmGeometry::AddRingNotClosed;

  // An empty target set means "search the layer", not "no targets". A caller that passes an empty
  // selection therefore lets any feature near the ring be cut.
  const VlmFeatureIds ids = targetFeatureIds.isEmpty() ? candidates( ring.boundingBox() ) : targetFeatureIds;
  VlmGeometry::OperationResult result = VlmGeometry::AddRingNotInExistingFeature;
  for ( const VlmFeatureId fid : sortedIds( ids ) )
  {
    VlmGeometry geometry;
    if ( !featureGeometry( fid, geometry ) || geometry.isNull() )
      continue;
    // The ring stays the caller's and may be offered to several features, so each attempt gets a
    // clone of its own.
    const VlmGeometry::OperationResult r = geometry.addRing( static_cast<VlmCurve *>( ring.clone() ) );
    if ( r == VlmGeometry::Success )
    {
      // the cut feature keeps the layer's geometry type, as the new pieces do
      if ( !VlmWkbTypes::isMultiType( mLayer->wkbType() ) )
        geometry.convertToSingleType();
      else
        geometry.convertToMultiType();
      if ( !storeGeometry( fid, geometry ) )
        return VlmGeometry::GeometryEngineError;
      // Set only after the write, so the id stays -1 whenever no feature was changed.
      if ( modifiedFeatureId )
        *modifiedFeatureId = fid;
      return VlmGeometry::Success;
    }
    // a reason that concerns the ring itself tells more than "in no feature"
    if ( r == VlmGeometry::AddRingNotValid || r == VlmGeometry::AddRingCrossesExistingRings || r == VlmGeometry::AddRingNotClosed )
      result = r;
  }
  return result;
}

// Holds the checks and the write shared by the addPart() overloads; they differ only in the
// callback, which adds the part to the geometry it is given. The callback runs before this
// returns, so it may capture the caller's locals by reference.
VlmGeometry::OperationResult VlmVectorLayerEditUtils::addPartGeometry( VlmFeatureId featureId, const std::function<VlmGeometry::OperationResult( VlmGeometry & )> &add )
{
  if ( !editable() )
    return VlmGeometry::LayerNotEditable;
  VlmGeometry geometry;
  if ( !featureGeometry( featureId, geometry ) )
    return VlmGeometry::AddPartSelectedGeometryNotFound;
  const bool layerIsMulti = VlmWkbTypes::isMultiType( mLayer->wkbType() );
  const bool hadGeometry = !geometry.isNull() && !geometry.isEmpty();
  // In a single-type layer a part can only become the first geometry of a feature. A polygon layer
  // refuses a part for a feature that already has a polygon, but accepts it for one whose geometry
  // is null or empty.
  if ( hadGeometry && !layerIsMulti )
    return VlmGeometry::AddPartNotMultiGeometry;
  // An empty geometry that is not null is replaced, so that the callback starts from the same
  // state in both cases.
  if ( !hadGeometry )
    geometry = VlmGeometry();
  const VlmGeometry::OperationResult r = add( geometry );
  if ( r != VlmGeometry::Success )
    return r;
  if ( !layerIsMulti )
    geometry.convertToSingleType();
  return storeGeometry( featureId, geometry ) ? VlmGeometry::Success : VlmGeometry::GeometryEngineError;
}

VlmGeometry::OperationResult VlmVectorLayerEditUtils::addPart( const QList<VlmPointXY> &ring, VlmFeatureId featureId )
{
  VlmPointSequence points;
  points.reserve( ring.size() );
  for ( const VlmPointXY &p : ring )
    points << VlmPoint( p.x(), p.y() );
  return addPart( points, featureId );
}

VlmGeometry::OperationResult VlmVectorLayerEditUtils::addPart( const VlmPointSequence &ring, VlmFeatureId featureId )
{
  if ( ring.isEmpty() )
    return VlmGeometry::InvalidInputGeometryType;
  // The fallback only avoids using a null layer here; addPartGeometry() then returns
  // LayerNotEditable without calling the callback.
  const VlmWkbTypes::GeometryType type = mLayer ? VlmWkbTypes::geometryType( mLayer->wkbType() ) : VlmWkbTypes::UnknownGeometry;
  return addPartGeometry( featureId, [&]( VlmGeometry & g ) { return g.addPart( ring, type ); } );
}

VlmGeometry::OperationResult VlmVectorLayerEditUtils::addPart( const VlmCurve *ring, VlmFeatureId featureId )
{
  if ( !ring )
    return VlmGeometry::InvalidInputGeometryType;
  const VlmWkbTypes::GeometryType type = mLayer ? VlmWkbTypes::geometryType( mLayer->wkbType() ) : VlmWkbTypes::UnknownGeometry;
  // a curve added to a polygon layer becomes the outline of the new part
  return addPartGeometry( featureId, [&]( VlmGeometry & g ) { return g.addPart( ring->clone(), type ); } );
}

// Returns 0 on success and 1 for every failure, whatever its cause.
int VlmVectorLayerEditUtils::translateFeature( VlmFeatureId featureId, double dx, double dy )
{
  VlmGeometry geometry;
  if ( !editable() || !featureGeometry( featureId, geometry ) || geometry.isNull() )
    return 1;
  if ( geometry.translate( dx, dy ) != VlmGeometry::Success )
    return 1;
  return storeGeometry( featureId, geometry ) ? 0 : 1;
}

VlmGeometry::OperationResult VlmVectorLayerEditUtils::splitFeatures( const QVector<VlmPointXY> &splitLine, bool topologicalEditing )
{
  return inOneEditCommand( QObject::tr( "Features split" ), [&] { return doSplitFeatures( splitLine, topologicalEditing ); } );
}

VlmGeometry::OperationResult VlmVectorLayerEditUtils::splitParts( const QVector<VlmPointXY> &splitLine, bool topologicalEditing )
{
  return inOneEditCommand( QObject::tr( "Parts split" ), [&] { return doSplitParts( splitLine, topologicalEditing ); } );
}

template <class Operation> VlmGeometry::OperationResult VlmVectorLayerEditUtils::inOneEditCommand( const QString &text, Operation operation )
{
  // A split is one undo step: inside a command the caller opened it is part of that command.
  // The command is opened only before the first write: opening one discards the commands that
  // could be redone, which a split that cuts nothing must keep.
  const bool own = editable() && !mLayer->isEditCommandActive();
  // If the caller has a command open, mPendingCommand stays empty, storeGeometry() opens nothing
  // and the edits join the caller's command. Ending or destroying it is then left to the caller.
  if ( own )
  {
    mPendingCommand = text;
    mCommandOpened = false;
  }
  const VlmGeometry::OperationResult result = operation();
  if ( own )
  {
    mPendingCommand.clear();
    if ( mCommandOpened )
    {
      // An error after some features were written destroys the command instead of ending it, so a
      // half-finished split is not kept as an undo step.
      if ( result == VlmGeometry::Success )
        mLayer->endEditCommand();
      else
        mLayer->destroyEditCommand();
    }
    mCommandOpened = false;
  }
  return result;
}

// Called before each write but opens the command once per split. The text doubles as the "pending"
// flag, so it must not be empty.
void VlmVectorLayerEditUtils::openPendingEditCommand()
{
  if ( mPendingCommand.isEmpty() || mCommandOpened )
    return;
  mLayer->beginEditCommand( mPendingCommand );
  mCommandOpened = true;
}

// Cuts each feature the line crosses: one piece stays in the feature, the others become new
// features. A feature that refuses the cut does not stop the rest, and its reason is returned only
// if no feature was cut at all.
VlmGeometry::OperationResult VlmVectorLayerEditUtils::doSplitFeatures( const QVector<VlmPointXY> &splitLine, bool topologicalEditing )
{
  if ( !editable() )
    return VlmGeometry::LayerNotEditable;
  if ( splitLine.size() < 2 )
    return VlmGeometry::InvalidInputGeometryType;
  if ( VlmWkbTypes::geometryType( mLayer->wkbType() ) == VlmWkbTypes::PointGeometry )
    return VlmGeometry::SplitCannotSplitPoint;

  const VlmRectangle box = VlmGeometry::fromPolylineXY( splitLine ).boundingBox();
  VlmFeatureIds ids = candidates( box );
  // With a selection, only selected features are cut; without one, all features near the line are
  // tried.
  if ( mLayer->selectedFeatureCount() > 0 )
    ids.intersect( mLayer->selectedFeatureIds() );

  VlmGeometry::OperationResult result = VlmGeometry::NothingHappened;
  bool split = false;
  QVector<VlmGeometry> cutGeometries;
  VlmPolylineXY testPoints;
  for ( const VlmFeatureId fid : sortedIds( ids ) )
  {
    // Read with its attributes, unlike in featureGeometry(), because the new features copy them.
    VlmFeature f;
    if ( !VlmFeatureReadCheck::fetchOne( mLayer->getFeatures( VlmFeatureRequest( fid ) ), f, mLayer, QObject::tr( "Reading feature %1" ).arg( fid ) )
         || !f.hasGeometry() )
      continue;
    VlmGeometry geometry = f.geometry();
    QVector<VlmGeometry> pieces;
    VlmPolylineXY points;
    const VlmGeometry::OperationResult r = geometry.splitGeometry( splitLine, pieces, topologicalEditing, points );
    if ( r == VlmGeometry::Success )
    {
      // the cut feature keeps the layer's geometry type, as the new pieces do
      if ( !VlmWkbTypes::isMultiType( mLayer->wkbType() ) )
        geometry.convertToSingleType();
      else
        geometry.convertToMultiType();
      // Stored before the new pieces are added: this call opens the pending command, which
      // addFeature() below does not do itself.
      if ( !storeGeometry( fid, geometry ) )
        return VlmGeometry::GeometryEngineError;
      cutGeometries << geometry;
      for ( VlmGeometry piece : pieces )
      {
        // the other pieces become new features with the attributes of the split one
        if ( !VlmWkbTypes::isMultiType( mLayer->wkbType() ) )
          piece.convertToSingleType();
        else
          piece.convertToMultiType();
        // The pieces go in through addFeature() and so bypass storeGeometry(); the options have to
        // be applied here.
        if ( VlmGeometryOptions *options = mLayer->geometryOptions() )
          options->apply( piece );
        VlmFeature nf( f.fields() );
        nf.setAttributes( f.attributes() );
        nf.setGeometry( piece );
        if ( !mLayer->addFeature( nf ) )
          return VlmGeometry::GeometryEngineError;
        cutGeometries << piece;
      }
      testPoints << points;
      split = true;
    }
    else if ( r != VlmGeometry::NothingHappened )
      result = r;
  }
  if ( !split )
    return result;
  // Done after the loop, when all cuts are in the layer, so that the search for features to
  // receive a point also meets the new pieces.
  if ( topologicalEditing )
  {
    for ( const VlmPointXY &p : testPoints )
      addTopologicalPoints( p );
  }
  return VlmGeometry::Success;
}

// Cuts parts within their feature, so the number of features stays the same: a feature of three
// parts, one of them cut in two, ends with four. This needs a multi-type layer, as the pieces have
// to fit into one geometry.
VlmGeometry::OperationResult VlmVectorLayerEditUtils::doSplitParts( const QVector<VlmPointXY> &splitLine, bool topologicalEditing )
{
  if ( !editable() )
    return VlmGeometry::LayerNotEditable;
  if ( splitLine.size() < 2 )
    return VlmGeometry::InvalidInputGeometryType;
  if ( VlmWkbTypes::geometryType( mLayer->wkbType() ) == VlmWkbTypes::PointGeometry )
    return VlmGeometry::SplitCannotSplitPoint;
  if ( !VlmWkbTypes::isMultiType( mLayer->wkbType() ) )
    return VlmGeometry::AddPartNotMultiGeometry;

  const VlmRectangle box = VlmGeometry::fromPolylineXY( splitLine ).boundingBox();
  VlmFeatureIds ids = candidates( box );
  if ( mLayer->selectedFeatureCount() > 0 )
    ids.intersect( mLayer->selectedFeatureIds() );

  VlmGeometry::OperationResult result = VlmGeometry::NothingHappened;
  bool split = false;
  VlmPolylineXY testPoints;
  for ( const VlmFeatureId fid : sortedIds( ids ) )
  {
    VlmGeometry geometry;
    if ( !featureGeometry( fid, geometry ) || geometry.isNull() )
      continue;
    // each part is split on its own; the pieces of all parts make the new multipart geometry
    VlmGeometry joined;
    bool featureSplit = false;
    for ( const VlmGeometry &part : geometry.asGeometryCollection() )
    {
      VlmGeometry piece = part;
      QVector<VlmGeometry> pieces;
      VlmPolylineXY points;
      const VlmGeometry::OperationResult r = piece.splitGeometry( splitLine, pieces, topologicalEditing, points );
      if ( r == VlmGeometry::Success )
      {
        featureSplit = true;
        testPoints << points;
      }
      else if ( r != VlmGeometry::NothingHappened )
        result = r;
      // After a cut, piece holds one of the pieces and the list the others. For a part the line
      // missed, the list is empty and piece is the whole part, which is thereby carried over
      // instead of being lost from the feature.
      pieces.prepend( piece );
      for ( const VlmGeometry &p : pieces )
      {
        if ( joined.addPart( p ) != VlmGeometry::Success )
          return VlmGeometry::GeometryEngineError;
      }
    }
    // A feature without a cut part is not written, though its geometry was reassembled, so it
    // causes no change and opens no command.
    if ( !featureSplit )
      continue;
    joined.convertToMultiType();
    if ( !storeGeometry( fid, joined ) )
      return VlmGeometry::GeometryEngineError;
    split = true;
  }
  if ( !split )
    return result;
  if ( topologicalEditing )
  {
    for ( const VlmPointXY &p : testPoints )
      addTopologicalPoints( p );
  }
  return VlmGeometry::Success;
}

// Returns 2 if the layer cannot be edited, 1 for an empty geometry or if some point failed,
// otherwise 0. A failed point does not stop the ones after it.
int VlmVectorLayerEditUtils::addTopologicalPoints( const VlmGeometry &geom )
{
  if ( !editable() )
    return 2;
  if ( geom.isNull() || geom.isEmpty() )
    return 1;
  VlmVertexIterator it = geom.vertices();
  QVector<VlmPointXY> points;
  while ( it.hasNext() )
  {
    const VlmPoint p = it.next();
    points << VlmPointXY( p.x(), p.y() );
  }
  int result = 0;
  for ( const VlmPointXY &p : points )
  {
    if ( addTopologicalPoints( p ) != 0 )
      result = 1;
  }
  return result;
}

// Gives a vertex at p to features whose segment passes through it without having one there.
// Returns 0 also when no feature needed it. For the line (0, 0) to (10, 0) and p at (4, 0), the
// nearest vertex is too far, the segment is at distance 0 and the vertex goes in between the two
// ends.
int VlmVectorLayerEditUtils::addTopologicalPoints( const VlmPointXY &p )
{
  if ( !editable() )
    return 2;
  const double tolerance = snapTolerance( p );
  // The distances compared below are squared, so the tolerance is squared too.
  const double sqrTolerance = tolerance * tolerance;
  const VlmRectangle box( p.x() - tolerance, p.y() - tolerance, p.x() + tolerance, p.y() + tolerance );
  for ( const VlmFeatureId fid : sortedIds( candidates( box ) ) )
  {
    VlmGeometry geometry;
    if ( !featureGeometry( fid, geometry ) || geometry.isNull() )
      continue;
    int atVertex = -1;
    if ( geometry.closestVertexWithContext( p, atVertex ) <= sqrTolerance )
      continue;  // a vertex is there already
    VlmPointXY onSegment;
    int afterVertex = -1;
    const double sqrDist = geometry.closestSegmentWithContext( p, onSegment, afterVertex, nullptr, 0.0 );
    // afterVertex stays at -1 where no segment was found. Otherwise it is the end of the nearest
    // segment, and inserting before it puts p inside that segment.
    if ( afterVertex < 0 || sqrDist > sqrTolerance )
      continue;
    if ( !geometry.insertVertex( p.x(), p.y(), afterVertex ) )
      continue;
    // A failed write ends the search at once; features handled earlier in the loop keep their new
    // vertex.
    if ( !storeGeometry( fid, geometry ) )
      return 1;
  }
  return 0;
}
