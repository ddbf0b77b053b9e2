#ifndef VLMMAPLAYERDEPENDENCY_H
#define VLMMAPLAYERDEPENDENCY_H

#include "velm_core.h"

#include <QHash>
#include <QString>

/**
 * A dependency of a layer on another layer, named by its layer id.
 *
 * Two combinations are in use: a presence dependency from the data provider (a layer that
 * needs other layers to be loaded) and a data dependency given by the user (mainly to
 * represent database triggers).
 */
class VELM_CORE_EXPORT VlmMapLayerDependency
{
  public:
    //! Kinds of dependencies.
    enum Type
    {
      PresenceDependency = 1,
      DataDependency = 2
    };

    //! Where a dependency comes from.
    enum Origin
    {
      FromProvider = 0,
      FromUser = 1
    };

    //! A dependency on the layer \a layerId.
    VlmMapLayerDependency( const QString &layerId, Type type = DataDependency, Origin origin = FromUser )
      : mType( type )
      , mOrigin( origin )
      , mLayerId( layerId )
    {}

    Type type() const { return mType; }
    Origin origin() const { return mOrigin; }
    QString layerId() const { return mLayerId; }

    //! Equal when the layer ids, origins and types are equal.
    bool operator==( const VlmMapLayerDependency &other ) const
    {
      return layerId() == other.layerId() && origin() == other.origin() && type() == other.type();
    }

  private:
    Type mType;
    Origin mOrigin;
    QString mLayerId;
};

//! The hash of a dependency: the hash of its layer id plus its origin plus its type.
inline uint qHash( const VlmMapLayerDependency &dep )
{
  return qHash( dep.layerId() ) + dep.origin() + dep.type();
}

#endif // VLMMAPLAYERDEPENDENCY_H
