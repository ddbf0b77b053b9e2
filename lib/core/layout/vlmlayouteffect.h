#ifndef VLMLAYOUTEFFECT_H
#define VLMLAYOUTEFFECT_H

#include "velm_core.h"

#include <QGraphicsEffect>
#include <QPainter>

//! A graphics effect that composes an item's painting with a chosen blending mode.
class VELM_CORE_EXPORT VlmLayoutEffect : public QGraphicsEffect
{
    Q_OBJECT

  public:
    //! Constructor for the effect.
    VlmLayoutEffect()
      : QGraphicsEffect( nullptr )
    {}

    //! Sets the composition (blending) mode used for rendering the item.
    void setCompositionMode( QPainter::CompositionMode compositionMode );
    QPainter::CompositionMode compositionMode() const { return mCompositionMode; }

  protected:
    void draw( QPainter *painter ) override;

  private:
    QPainter::CompositionMode mCompositionMode = QPainter::CompositionMode_SourceOver;
};

#endif // VLMLAYOUTEFFECT_H
