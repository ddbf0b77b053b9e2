#ifndef VLMMESHLAYER_H
#define VLMMESHLAYER_H

#include "velm_core.h"
#include "vlmmaplayer.h"
#include "vlmmeshdataprovider.h"
#include "vlmmeshdatasetindex.h"
#include "vlmmeshdatasetvalue.h"
#include "vlmmeshrenderersettings.h"
#include "vlmtriangularmesh.h"

#include <memory>

/**
 * A layer of mesh data: vertices, faces and the datasets defined on them, read by a mesh data
 * provider ("mesh_memory" by default, an in-memory provider; "mdal", which reads mesh files,
 * is not available: no mesh file library is packaged for this system).
 *
 * The layer draws the active scalar dataset through the colour-ramp shader of its group's
 * settings, the active vector dataset as arrows, and the mesh frame when it is enabled.
 */
class VELM_CORE_EXPORT VlmMeshLayer : public VlmMapLayer
{
    Q_OBJECT

  public:
    //! Options of a new layer (none yet).
    struct LayerOptions
    {
      LayerOptions() : unused( 0 ) {}
      int unused;
    };

    //! A layer named \a baseName on the data source \a path of the provider \a providerKey.
    explicit VlmMeshLayer( const QString &path = QString(), const QString &baseName = QString(), const QString &providerKey = QStringLiteral( "mesh_memory" ),
                           const VlmMeshLayer::LayerOptions &options = VlmMeshLayer::LayerOptions() );
    ~VlmMeshLayer() override;

    VlmMeshLayer *clone() const override;

    //! The key of the layer's data provider.
    QString providerType() const { return mProviderKey; }

    //! The layer's provider (the layer owns it), or null.
    VlmMeshDataProvider *dataProvider() override;
    const VlmMeshDataProvider *dataProvider() const override;

    VlmRectangle extent() const override;

    VlmMeshRendererSettings rendererSettings() const { return mRendererSettings; }
    void setRendererSettings( const VlmMeshRendererSettings &settings );

    //! The value of dataset \a index at \a point (map coordinates), interpolated on the triangular
    //! mesh of the last rendering: NaN outside the mesh, for no data and before the first rendering.
    VlmMeshDatasetValue datasetValue( const VlmMeshDatasetIndex &index, const VlmPointXY &point ) const;

    //! A new renderer of the layer for one rendering in \a rendererContext.
    VlmMapLayerRenderer *createMapRenderer( VlmRenderContext &rendererContext ) override;

    bool readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                        VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                    VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                         VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;
    bool writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                     VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;

  signals:
    void activeScalarDatasetChanged( const VlmMeshDatasetIndex &index );
    void activeVectorDatasetChanged( const VlmMeshDatasetIndex &index );

  protected:
    bool readXml( const QDomNode &layer_node, VlmReadWriteContext &context ) override;
    bool writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const override;

  private:
    void setDataProvider( const QString &provider );
    void assignDefaultStyle();

    QString mProviderKey;
    std::unique_ptr<VlmMeshDataProvider> mDataProvider;
    VlmMeshRendererSettings mRendererSettings;
    // The triangular mesh of the last rendering, for datasetValue().
    std::shared_ptr<VlmTriangularMesh> mTriangularMesh;
};

#endif // VLMMESHLAYER_H
