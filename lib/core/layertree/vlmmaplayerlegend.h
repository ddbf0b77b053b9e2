#ifndef VLMMAPLAYERLEGEND_H
#define VLMMAPLAYERLEGEND_H

#include "velm_core.h"

#include <QObject>

/**
 * The legend of a layer: the object that makes the legend entries of a layer. A layer owns
 * its legend.
 */
class VELM_CORE_EXPORT VlmMapLayerLegend : public QObject
{
    Q_OBJECT

  public:
    explicit VlmMapLayerLegend( QObject *parent = nullptr )
      : QObject( parent )
    {}

  signals:
    //! Emitted when the legend's entries change.
    void itemsChanged();
};

#endif // VLMMAPLAYERLEGEND_H
