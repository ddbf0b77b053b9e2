#ifndef VLMMESHDATAPROVIDER_H
#define VLMMESHDATAPROVIDER_H

#include "velm_core.h"
#include "vlmdataprovider.h"
#include "vlmmeshdatasetindex.h"
#include "vlmrectangle.h"
#include "vlmextentaccumulator_p.h"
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

    //! The extent of the mesh: the bounding box of its vertices (an empty rectangle without any).
    VlmRectangle extent() const override
    {
      VlmExtentAccumulator box;
      const int count = vertexCount();
      for ( int i = 0; i < count; ++i )
      {
        const VlmMeshVertex v = vertex( i );
        box.add( v.x(), v.y() );
      }
      return box.extent();
    }

  signals:
    //! New dataset groups were added (\a count of them).
    void datasetGroupsAdded( int count );
};

#endif // VLMMESHDATAPROVIDER_H
