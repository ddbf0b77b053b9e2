#ifndef VLMGEONODESTYLE_H
#define VLMGEONODESTYLE_H

#include "velm_core.h"

#include <QDomDocument>
#include <QString>

//! A style of a GeoNode server.
struct VELM_CORE_EXPORT VlmGeoNodeStyle
{
  QString id;
  QString name;
  QString title;
  QDomDocument body;
  QString styleUrl;
};

#endif // VLMGEONODESTYLE_H
