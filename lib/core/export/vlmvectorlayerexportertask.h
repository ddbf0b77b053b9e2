#ifndef VLMVECTORLAYEREXPORTERTASK_H
#define VLMVECTORLAYEREXPORTERTASK_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmtask.h"
#include "vlmvectorlayerexporter.h"
#include "vlmvectorlayersnapshot.h"

#include <QPointer>
#include <QVariantMap>
#include <memory>

class VlmVectorLayer;
class VlmFeedback;

/**
 * Runs a layer export (VlmVectorLayerExporter::exportLayer()) as a background task.
 */
class VELM_CORE_EXPORT VlmVectorLayerExporterTask : public VlmTask
{
    Q_OBJECT

  public:
    /**
     * A task exporting \a layer to \a uri of the provider \a providerKey in \a destinationCrs.
     * With \a ownsLayer the task deletes the layer when the export has completed.
     */
    VlmVectorLayerExporterTask( VlmVectorLayer *layer, const QString &uri, const QString &providerKey,
                                const VlmCoordinateReferenceSystem &destinationCrs,
                                const QMap<QString, QVariant> &options = QMap<QString, QVariant>(), bool ownsLayer = false );
    ~VlmVectorLayerExporterTask() override;

    //! A task that takes \a layer over and deletes it when the export has completed.
    static VlmVectorLayerExporterTask *withLayerOwnership( VlmVectorLayer *layer, const QString &uri, const QString &providerKey,
        const VlmCoordinateReferenceSystem &destinationCrs, const QMap<QString, QVariant> &options = QMap<QString, QVariant>() );

    void cancel() override;

  signals:
    //! The export completed successfully.
    void exportComplete();
    //! An error prevented the export, or the task was canceled.
    void errorOccurred( int error, const QString &errorMessage );

  protected:
    bool run() override;
    void finished( bool result ) override;

  private:
    QPointer<VlmVectorLayer> mLayer;
    bool mOwnsLayer = false;
    QString mDestUri;
    QString mDestProviderKey;
    VlmCoordinateReferenceSystem mDestCrs;
    QMap<QString, QVariant> mOptions;
    std::unique_ptr<VlmFeedback> mOwnedFeedback;
    VlmVectorLayerExporter::ExportError mError = VlmVectorLayerExporter::NoError;
    QString mErrorMessage;
    //! The layer as it was when the task was made.
    VlmVectorLayerSnapshot mSnapshot;
    //! Why the export would write over the layer's own file, empty when it would not.
    QString mOwnSourceRefusal;
};

#endif // VLMVECTORLAYEREXPORTERTASK_H
