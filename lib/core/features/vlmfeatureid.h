#ifndef VLMFEATUREID_H
#define VLMFEATUREID_H

#include <QSet>
#include <QtGlobal>

//! 64-bit id of a feature.
typedef qint64 VlmFeatureId;

//! A set of feature ids.
typedef QSet<VlmFeatureId> VlmFeatureIds;

#endif // VLMFEATUREID_H
