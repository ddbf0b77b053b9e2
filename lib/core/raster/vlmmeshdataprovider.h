#ifndef VLMMESHDATAPROVIDER_H
#define VLMMESHDATAPROVIDER_H

#include "velm_core.h"
#include "vlmdataprovider.h"
#include "vlmmeshdatasetsourceinterface.h"
#include "vlmmeshdatasourceinterface.h"

/**
 * Base class of the mesh data providers: they read a mesh and the datasets on it.
 * The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshDataProvider : public VlmDataProvider, public VlmMeshDataSourceInterface, public VlmMeshDatasetSourceInterface
{
    Q_OBJECT

  public:
    VlmMeshDataProvider( const QString &uri = QString(), const VlmDataProvider::ProviderOptions &options = VlmDataProvider::ProviderOptions() )
      : VlmDataProvider( uri, options )
    {}

  signals:
    //! New dataset groups were added (\a count of them).
    void datasetGroupsAdded( int count );
};

#endif // VLMMESHDATAPROVIDER_H
