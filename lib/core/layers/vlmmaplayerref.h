#ifndef VLMMAPLAYERREF_H
#define VLMMAPLAYERREF_H

#include "vlmdataprovider.h"

#include <QPointer>
#include <QString>

/**
 * A weak reference to a map layer: a guarded pointer that turns null when the layer is
 * deleted, and the layer's id, source, name and provider key, which stay so that the
 * layer can be found again (in a project, by id).
 */
template<typename TYPE>
struct _LayerRef
{
  //! A reference to \a l; empty for a null layer.
  _LayerRef( TYPE *l = nullptr )
    : layer( l )
    , layerId( l ? l->id() : QString() )
    , source( l ? l->publicSource() : QString() )
    , name( l ? l->name() : QString() )
    , provider( l && l->dataProvider() ? l->dataProvider()->name() : QString() )
  {}

  //! The layer while it exists, else null.
  TYPE *get() const { return layer.data(); }

  QPointer<TYPE> layer;
  QString layerId;
  QString source;
  QString name;
  QString provider;
};

#endif // VLMMAPLAYERREF_H
