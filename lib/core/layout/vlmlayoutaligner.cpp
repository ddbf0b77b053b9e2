/*
 * Moves or resizes a set of layout items so that their edges, centres, spacing or sizes agree.
 * Each operation first reduces its list with usableItems(), then works out its target from the
 * items as they stand, and only then changes them inside one macro of the layout's undo stack.
 * Alignment and distribution measure bounds in scene coordinates and move items through
 * moveItemBy(), while resizing works on the items' own rects. Items that already fit get no
 * command.
 */
#include "vlmlayoutaligner.h"
#include "vlmlayout.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutundostack.h"

#include <algorithm>

namespace
{
  // The result is the upright box around the item in the scene, so for a rotated item it is larger
  // than the item's own rect.
  QRectF itemBounds( VlmLayoutItem *item )
  {
    return item->mapRectToScene( item->rect() );
  }

  // Moves an item by a delta inside an undo command of its own.
  void moveItemBy( VlmLayoutItem *item, double dx, double dy, const QString &text )
  {
    item->beginCommand( text );
    item->attemptMoveBy( dx, dy );
    item->endCommand();
  }

  // Drops null entries and repeats, keeping the order of first appearance. Callers can then count
  // distinct items and do not apply a move twice to one item.
  QList<VlmLayoutItem *> usableItems( const QList<VlmLayoutItem *> &items )
  {
    QList<VlmLayoutItem *> result;
    for ( VlmLayoutItem *item : items )
    {
      if ( item && !result.contains( item ) )
        result << item;
    }
    return result;
  }
}

void VlmLayoutAligner::alignItems( VlmLayout *layout, const QList<VlmLayoutItem *> &list, Alignment alignment )
{
  const QList<VlmLayoutItem *> items = usableItems( list );
  if ( !layout || items.size() < 2 )
    return;

  // A null rectangle united with another gives the other, so the empty start does not pull the
  // scene origin into the bounds.
  QRectF bounds;
  for ( VlmLayoutItem *item : items )
    bounds = bounds.united( itemBounds( item ) );

  layout->undoStack()->beginMacro( QObject::tr( "Align Items" ) );
  for ( VlmLayoutItem *item : items )
  {
    // The bounds were fixed before the first move, so the order of the items does not matter. With
    // items spanning x 10 to 30 and 50 to 60, AlignRight takes 60 as its target: the first moves
    // by 30, the second by 0 and is skipped.
    const QRectF r = itemBounds( item );
    double dx = 0, dy = 0;
    switch ( alignment )
    {
      case AlignLeft:
        dx = bounds.left() - r.left();
        break;
      case AlignHCenter:
        dx = bounds.center().x() - r.center().x();
        break;
      case AlignRight:
        dx = bounds.right() - r.right();
        break;
      case AlignTop:
        dy = bounds.top() - r.top();
        break;
      case AlignVCenter:
        dy = bounds.center().y() - r.center().y();
        break;
      case AlignBottom:
        dy = bounds.bottom() - r.bottom();
        break;
    }
    if ( dx != 0 || dy != 0 )
      moveItemBy( item, dx, dy, QObject::tr( "Align Items" ) );
  }
  layout->undoStack()->endMacro();
}

void VlmLayoutAligner::distributeItems( VlmLayout *layout, const QList<VlmLayoutItem *> &list, Distribution distribution )
{
  QList<VlmLayoutItem *> items = usableItems( list );
  if ( !layout || items.size() < 2 )
    return;

  // The one coordinate of an item that gets spaced evenly; it serves the sort, the step and the
  // deltas alike.
  auto reference = [distribution]( VlmLayoutItem * item ) -> double
  {
    const QRectF r = itemBounds( item );
    switch ( distribution )
    {
      case DistributeLeft:
        return r.left();
      case DistributeHCenter:
        return r.center().x();
      case DistributeRight:
        return r.right();
      case DistributeTop:
        return r.top();
      case DistributeVCenter:
        return r.center().y();
      case DistributeBottom:
        return r.bottom();
    }
    return 0;
  };
  const bool horizontal = distribution == DistributeLeft || distribution == DistributeHCenter || distribution == DistributeRight;

  // Items with equal references keep their order in the list.
  std::stable_sort( items.begin(), items.end(), [&reference]( VlmLayoutItem * a, VlmLayoutItem * b ) { return reference( a ) < reference( b ); } );
  const double first = reference( items.first() );
  const double last = reference( items.last() );
  // At least two items are left here, so the divisor is 1 or more. Left edges at 0, 10 and 80 give
  // a step of 40, and the middle item moves by 30.
  const double step = ( last - first ) / ( items.size() - 1 );

  layout->undoStack()->beginMacro( QObject::tr( "Distribute Items" ) );
  // The two outermost items define the range and stay where they are.
  for ( int i = 1; i < items.size() - 1; ++i )
  {
    const double delta = first + i * step - reference( items.at( i ) );
    if ( delta != 0 )
      moveItemBy( items.at( i ), horizontal ? delta : 0, horizontal ? 0 : delta, QObject::tr( "Distribute Items" ) );
  }
  layout->undoStack()->endMacro();
}

void VlmLayoutAligner::resizeItems( VlmLayout *layout, const QList<VlmLayoutItem *> &list, Resize resize )
{
  const QList<VlmLayoutItem *> items = usableItems( list );
  // Squaring needs no other item to compare with, so a single item is enough for it.
  if ( !layout || items.isEmpty() || ( items.size() < 2 && resize != ResizeToSquare ) )
    return;

  double target = 0;
  switch ( resize )
  {
    case ResizeNarrowest:
      // Starts at the largest double so that the first width replaces it; the searches for a
      // maximum start from 0 instead.
      target = std::numeric_limits<double>::max();
      for ( VlmLayoutItem *item : items )
        target = std::min( target, item->rect().width() );
      break;
    case ResizeWidest:
      for ( VlmLayoutItem *item : items )
        target = std::max( target, item->rect().width() );
      break;
    case ResizeShortest:
      target = std::numeric_limits<double>::max();
      for ( VlmLayoutItem *item : items )
        target = std::min( target, item->rect().height() );
      break;
    case ResizeTallest:
      for ( VlmLayoutItem *item : items )
        target = std::max( target, item->rect().height() );
      break;
    case ResizeToSquare:
      break;
  }

  layout->undoStack()->beginMacro( QObject::tr( "Resize Items" ) );
  for ( VlmLayoutItem *item : items )
  {
    QSizeF size = item->rect().size();
    switch ( resize )
    {
      case ResizeNarrowest:
      case ResizeWidest:
        size.setWidth( target );
        break;
      case ResizeShortest:
      case ResizeTallest:
        size.setHeight( target );
        break;
      case ResizeToSquare:
      {
        // The longer side wins: 30 by 20 becomes 30 by 30.
        const double side = std::max( size.width(), size.height() );
        size = QSizeF( side, side );
        break;
      }
    }
    if ( size == item->rect().size() )
      continue;
    item->beginCommand( QObject::tr( "Resize Items" ) );
    // The size was computed in layout units; it is converted to the units the item's size is kept
    // in before it is handed over.
    item->attemptResize( layout->convertFromLayoutUnits( size, item->sizeWithUnits().units() ) );
    item->endCommand();
  }
  layout->undoStack()->endMacro();
}
