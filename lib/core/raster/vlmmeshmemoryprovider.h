#ifndef VLMMESHMEMORYPROVIDER_H
#define VLMMESHMEMORYPROVIDER_H

#include "velm_core.h"
#include "vlmmeshdataprovider.h"

#include <QVector>

/**
 * The "mesh_memory" provider: a mesh and its datasets held in memory, read from text.
 *
 * The data source holds the vertices, one "x, y[, z]" line each, then a line "---", then the
 * faces, one line of comma-separated vertex indexes each. A face whose index lies outside the
 * vertices makes the provider invalid.
 *
 * addDataset() takes a dataset group as text: its name on the first line, then its kind
 * ("vertex scalar", "vertex vector", "face scalar" or "face vector"), then optional "key: value"
 * option lines; then each dataset after a line "---": its time on the first line, then one value
 * a line ("v" for scalars, "x, y" for vectors) for each vertex or face. A group whose datasets do
 * not hold one value for each vertex or face is refused.
 */
class VELM_CORE_EXPORT VlmMeshMemoryProvider : public VlmMeshDataProvider
{
    Q_OBJECT

  public:
    static QString providerKey() { return QStringLiteral( "mesh_memory" ); }

    VlmMeshMemoryProvider( const QString &uri = QString(), const VlmDataProvider::ProviderOptions &options = VlmDataProvider::ProviderOptions() );

    VlmCoordinateReferenceSystem crs() const override { return VlmCoordinateReferenceSystem(); }
    VlmRectangle extent() const override { return mExtent; }
    bool isValid() const override { return mIsValid; }
    QString name() const override { return providerKey(); }
    QString description() const override { return QStringLiteral( "Mesh memory provider" ); }

    int vertexCount() const override { return mVertices.size(); }
    int faceCount() const override { return mFaces.size(); }
    VlmMeshVertex vertex( int index ) const override { return mVertices.value( index ); }
    VlmMeshFace face( int index ) const override { return mFaces.value( index ); }

    bool addDataset( const QString &uri ) override;
    QStringList extraDatasets() const override { return mExtraDatasetUris; }
    int datasetGroupCount() const override { return mGroups.size(); }
    int datasetCount( int groupIndex ) const override;
    VlmMeshDatasetGroupMetadata datasetGroupMetadata( int groupIndex ) const override;
    VlmMeshDatasetMetadata datasetMetadata( VlmMeshDatasetIndex index ) const override;
    VlmMeshDatasetValue datasetValue( VlmMeshDatasetIndex index, int valueIndex ) const override;
    bool isFaceActive( VlmMeshDatasetIndex index, int faceIndex ) const override;

  private:
    struct Dataset
    {
      double time = 0;
      QVector<VlmMeshDatasetValue> values;
    };
    struct Group
    {
      VlmMeshDatasetGroupMetadata metadata;
      QVector<Dataset> datasets;
    };

    bool parseMesh( const QString &text );

    QVector<VlmMeshVertex> mVertices;
    QVector<VlmMeshFace> mFaces;
    QVector<Group> mGroups;
    QStringList mExtraDatasetUris;
    VlmRectangle mExtent;
    bool mIsValid = false;
};

#endif // VLMMESHMEMORYPROVIDER_H
