#ifndef VLMSVGCACHE_H
#define VLMSVGCACHE_H

#include "velm_core.h"

#include <QObject>

//! The application-wide cache of rendered SVG images.
class VELM_CORE_EXPORT VlmSvgCache : public QObject
{
    Q_OBJECT

  public:
    explicit VlmSvgCache( QObject *parent = nullptr )
      : QObject( parent )
    {}

  private:
    Q_DISABLE_COPY( VlmSvgCache )
};

#endif // VLMSVGCACHE_H
