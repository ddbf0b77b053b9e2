#ifndef VLMLABELCANDIDATE_H
#define VLMLABELCANDIDATE_H

#include "velm_core.h"

#include <QRectF>

//! One candidate rectangle of a label with its cost (lower is better).
class VELM_CORE_EXPORT VlmLabelCandidate
{
  public:
    VlmLabelCandidate( const QRectF &r, double c )
      : rect( r )
      , cost( c )
    {}

    QRectF rect;
    double cost;
};

#endif // VLMLABELCANDIDATE_H
