#ifndef VLMMESHRENDERERSETTINGS_H
#define VLMMESHRENDERERSETTINGS_H

#include "velm_core.h"
#include "vlmmeshdatasetindex.h"
#include "vlmmeshrenderermeshsettings.h"
#include "vlmmeshrendererscalarsettings.h"
#include "vlmmeshrenderervectorsettings.h"

#include <QHash>

/**
 * How a mesh layer is drawn: the native and the triangular mesh frames, the scalar and vector
 * settings of each dataset group and the active scalar and vector datasets.
 * The mesh interfaces are experimental and open to change.
 */
class VELM_CORE_EXPORT VlmMeshRendererSettings
{
  public:
    VlmMeshRendererMeshSettings nativeMeshSettings() const { return mNativeMeshSettings; }
    void setNativeMeshSettings( const VlmMeshRendererMeshSettings &settings ) { mNativeMeshSettings = settings; }
    VlmMeshRendererMeshSettings triangularMeshSettings() const { return mTriangularMeshSettings; }
    void setTriangularMeshSettings( const VlmMeshRendererMeshSettings &settings ) { mTriangularMeshSettings = settings; }

    //! The settings of \a groupIndex, or default settings when the group has none.
    VlmMeshRendererScalarSettings scalarSettings( int groupIndex ) const { return mRendererScalarSettings.value( groupIndex ); }
    void setScalarSettings( int groupIndex, const VlmMeshRendererScalarSettings &settings ) { mRendererScalarSettings[groupIndex] = settings; }
    VlmMeshRendererVectorSettings vectorSettings( int groupIndex ) const { return mRendererVectorSettings.value( groupIndex ); }
    void setVectorSettings( int groupIndex, const VlmMeshRendererVectorSettings &settings ) { mRendererVectorSettings[groupIndex] = settings; }

    VlmMeshDatasetIndex activeScalarDataset() const { return mActiveScalarDatasetIndex; }
    void setActiveScalarDataset( const VlmMeshDatasetIndex &index = VlmMeshDatasetIndex() ) { mActiveScalarDatasetIndex = index; }
    VlmMeshDatasetIndex activeVectorDataset() const { return mActiveVectorDatasetIndex; }
    void setActiveVectorDataset( const VlmMeshDatasetIndex &index = VlmMeshDatasetIndex() ) { mActiveVectorDatasetIndex = index; }

    //! A new "mesh-renderer-settings" element with the whole configuration.
    QDomElement writeXml( QDomDocument &doc ) const;
    void readXml( const QDomElement &elem );

  private:
    VlmMeshRendererMeshSettings mNativeMeshSettings;
    VlmMeshRendererMeshSettings mTriangularMeshSettings;
    QHash<int, VlmMeshRendererScalarSettings> mRendererScalarSettings;
    QHash<int, VlmMeshRendererVectorSettings> mRendererVectorSettings;
    VlmMeshDatasetIndex mActiveScalarDatasetIndex;
    VlmMeshDatasetIndex mActiveVectorDatasetIndex;
};

#endif // VLMMESHRENDERERSETTINGS_H
