/*
 * Keeps a heap copy of each inserted label position and finds the copies by map point or
 * rectangle. The R-tree stores bare pointers, while the list beside it owns the objects, so query
 * results stay valid only until clear() or destruction.
 */
#include "vlmlabelsearchtree.h"

#include <QPolygonF>

VlmLabelSearchTree::~VlmLabelSearchTree()
{
  clear();
}

void VlmLabelSearchTree::clear()
{
  // The index goes first, so that it doesn't hold pointers to deleted positions.
  mSpatialIndex.RemoveAll();
  qDeleteAll( mOwnedPositions );
  mOwnedPositions.clear();
}

void VlmLabelSearchTree::insertLabel( const VlmLabelPosition &position )
{
  VlmLabelPosition *p = new VlmLabelPosition( position );
  const double amin[2] = { p->labelRect.xMinimum(), p->labelRect.yMinimum() };
  const double amax[2] = { p->labelRect.xMaximum(), p->labelRect.yMaximum() };
  mSpatialIndex.Insert( amin, amax, p );
  mOwnedPositions << p;
}

QList<const VlmLabelPosition *> VlmLabelSearchTree::label( const VlmPointXY &point ) const
{
  QList<const VlmLabelPosition *> result;
  const double amin[2] = { point.x(), point.y() };
  // A box of zero size: the point serves as both corners.
  mSpatialIndex.Search( amin, amin, [&]( VlmLabelPosition *p )
  {
    // the box found the candidate; the rotated label itself must hold the point
    if ( p->cornerPoints.size() >= 3 )
    {
      QPolygonF poly;
      for ( const VlmPointXY &c : p->cornerPoints )
        poly << QPointF( c.x(), c.y() );
      // Returning true skips this label but continues the search, so overlapping labels can all be
      // reported.
      if ( !poly.containsPoint( QPointF( point.x(), point.y() ), Qt::OddEvenFill ) )
        return true;
    }
    result << p;
    return true;
  } );
  return result;
}

QList<const VlmLabelPosition *> VlmLabelSearchTree::labelsInRect( const VlmRectangle &r ) const
{
  QList<const VlmLabelPosition *> result;
  const double amin[2] = { r.xMinimum(), r.yMinimum() };
  const double amax[2] = { r.xMaximum(), r.yMaximum() };
  mSpatialIndex.Search( amin, amax, [&]( VlmLabelPosition *p )
  {
    // Matches by labelRect alone, without the corner test of label().
    result << p;
    return true;
  } );
  return result;
}
