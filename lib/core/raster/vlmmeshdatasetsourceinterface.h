#ifndef VLMMESHDATASETSOURCEINTERFACE_H
#define VLMMESHDATASETSOURCEINTERFACE_H

#include "velm_core.h"
#include "vlmmeshdatasetgroupmetadata.h"
#include "vlmmeshdatasetindex.h"
#include "vlmmeshdatasetmetadata.h"
#include "vlmmeshdatasetvalue.h"

#include <QStringList>

/**
 * The datasets defined on a mesh: groups of datasets (one quantity at several times), each with
 * one value per vertex or per face. The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshDatasetSourceInterface
{
  public:
    virtual ~VlmMeshDatasetSourceInterface() = default;

    //! Adds the datasets of \a uri; true on success.
    virtual bool addDataset( const QString &uri ) = 0;
    //! The URIs added through addDataset().
    virtual QStringList extraDatasets() const = 0;
    virtual int datasetGroupCount() const = 0;
    virtual int datasetCount( int groupIndex ) const = 0;
    //! The number of datasets of the group of \a index.
    int datasetCount( VlmMeshDatasetIndex index ) const { return datasetCount( index.group() ); }
    virtual VlmMeshDatasetGroupMetadata datasetGroupMetadata( int groupIndex ) const = 0;
    //! The metadata of the group of \a index.
    VlmMeshDatasetGroupMetadata datasetGroupMetadata( VlmMeshDatasetIndex index ) const { return datasetGroupMetadata( index.group() ); }
    virtual VlmMeshDatasetMetadata datasetMetadata( VlmMeshDatasetIndex index ) const = 0;
    virtual VlmMeshDatasetValue datasetValue( VlmMeshDatasetIndex index, int valueIndex ) const = 0;
    virtual bool isFaceActive( VlmMeshDatasetIndex index, int faceIndex ) const = 0;

  protected:
    VlmMeshDatasetSourceInterface() = default;
};

#endif // VLMMESHDATASETSOURCEINTERFACE_H
