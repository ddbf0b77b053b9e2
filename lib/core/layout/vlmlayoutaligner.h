#ifndef VLMLAYOUTALIGNER_H
#define VLMLAYOUTALIGNER_H

#include "velm_core.h"

#include <QList>
#include <QString>

class VlmLayout;
class VlmLayoutItem;

/**
 * Aligns, distributes and resizes sets of layout items, for example aligning a group of items
 * on their top or left sides. Each operation is one undo step of the layout.
 */
class VELM_CORE_EXPORT VlmLayoutAligner
{
  public:
    enum Alignment
    {
      AlignLeft = 0,
      AlignHCenter,
      AlignRight,
      AlignTop,
      AlignVCenter,
      AlignBottom,
    };

    enum Distribution
    {
      DistributeLeft = 0,
      DistributeHCenter,
      DistributeRight,
      DistributeTop,
      DistributeVCenter,
      DistributeBottom,
    };

    enum Resize
    {
      ResizeNarrowest = 0,
      ResizeWidest,
      ResizeShortest,
      ResizeTallest,
      ResizeToSquare,
    };

    static void alignItems( VlmLayout *layout, const QList<VlmLayoutItem *> &items, Alignment alignment );
    static void distributeItems( VlmLayout *layout, const QList<VlmLayoutItem *> &items, Distribution distribution );
    static void resizeItems( VlmLayout *layout, const QList<VlmLayoutItem *> &items, Resize resize );
};

#endif // VLMLAYOUTALIGNER_H
