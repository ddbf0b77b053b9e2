#ifndef VLMRASTERDRAWER_H
#define VLMRASTERDRAWER_H

#include "velm_core.h"

#include <QStringList>

class QPainter;
class VlmMapToPixel;
class VlmRasterBlockFeedback;
class VlmRasterIterator;
struct VlmRasterViewPort;

/**
 * Draws the image tiles read through an iterator onto a painter, each at its place in the
 * view port; with a rotated map-to-pixel transform the tiles are rotated about the map centre.
 */
class VELM_CORE_EXPORT VlmRasterDrawer
{
  public:
    //! A drawer reading through \a iterator (not owned; may be null).
    VlmRasterDrawer( VlmRasterIterator *iterator );

    //! Draws band 1 of the iterator's input; does nothing when an argument is null.
    void draw( QPainter *p, VlmRasterViewPort *viewPort, const VlmMapToPixel *vlmMapToPixel, VlmRasterBlockFeedback *feedback = nullptr );

    //! The errors of the blocks read by the last draw() (a band that does not exist, for instance).
    QStringList errors() const { return mErrors; }

  private:
    VlmRasterIterator *mIterator = nullptr;
    QStringList mErrors;
};

#endif // VLMRASTERDRAWER_H
