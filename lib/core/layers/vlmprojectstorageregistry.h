#ifndef VLMPROJECTSTORAGEREGISTRY_H
#define VLMPROJECTSTORAGEREGISTRY_H

#include "velm_core.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>

class VlmProjectStorage;

/**
 * The registry of project storage back-ends. The application's registry is the one that the
 * library uses (VlmApplication::projectStorageRegistry()).
 *
 * The registry owns its back-ends. A copy of a registry holds the same back-ends; a back-end
 * is destroyed when the last registry that holds it unregisters it or is destroyed.
 */
class VELM_CORE_EXPORT VlmProjectStorageRegistry
{
  public:
    VlmProjectStorageRegistry();
    VlmProjectStorageRegistry( const VlmProjectStorageRegistry &other );
    VlmProjectStorageRegistry &operator=( const VlmProjectStorageRegistry &other );
    ~VlmProjectStorageRegistry();

    //! The back-end of the given type, or null.
    VlmProjectStorage *projectStorageFromType( const QString &type );

    /**
     * The back-end whose type, followed by ":", begins \a uri, or null: the project is then
     * a normal file.
     */
    VlmProjectStorage *projectStorageFromUri( const QString &uri );

    //! The registered back-ends.
    QList<VlmProjectStorage *> projectStorages() const;

    /**
     * Registers \a storage under its type and takes it over. A back-end registered before
     * under the same type is unregistered (and destroyed). Null is ignored.
     */
    void registerProjectStorage( VlmProjectStorage *storage );

    //! Removes and destroys \a storage; a back-end that is not registered is left alone.
    void unregisterProjectStorage( VlmProjectStorage *storage );

  private:
    QHash<QString, std::shared_ptr<VlmProjectStorage> > mBackends;
};

#endif // VLMPROJECTSTORAGEREGISTRY_H
