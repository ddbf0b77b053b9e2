#ifndef VLMVECTORLAYEREXPORTER_H
#define VLMVECTORLAYEREXPORTER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfeaturesink.h"
#include "vlmfields.h"
#include "vlmwkbtypes.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <memory>

class VlmVectorLayer;
class VlmVectorLayerSnapshot;
class VlmVectorDataProvider;
class VlmVectorFileWriter;
class VlmFeedback;

/**
 * Writes vector data to a new data source of a data provider: either the static
 * exportLayer() copies a whole layer, or an instance is created for a destination and fed with
 * addFeature() and addFeatures().
 */
class VELM_CORE_EXPORT VlmVectorLayerExporter : public VlmFeatureSink
{
  public:
    enum ExportError
    {
      NoError = 0,
      ErrCreateDataSource,
      ErrCreateLayer,
      ErrAttributeTypeUnsupported,
      ErrAttributeCreationFailed,
      ErrProjection,
      ErrFeatureWriteFailed,
      ErrInvalidLayer,
      ErrInvalidProvider,
      ErrProviderUnsupportedFeature,
      ErrConnectionFailed,
      ErrUserCanceled,
    };

    /**
     * Creates the destination \a uri of the provider \a provider with \a fields, \a geometryType
     * and \a crs. \a overwrite replaces an existing data source. \a options are the provider's
     * data set options ("driverName" and "layerName" for "ogr").
     */
    VlmVectorLayerExporter( const QString &uri, const QString &provider, const VlmFields &fields, VlmWkbTypes::Type geometryType,
                            const VlmCoordinateReferenceSystem &crs, bool overwrite = false,
                            const QMap<QString, QVariant> &options = QMap<QString, QVariant>(),
                            VlmFeatureSink::SinkFlags sinkFlags = VlmFeatureSink::SinkFlags() );
    VlmVectorLayerExporter( const VlmVectorLayerExporter & ) = delete;
    VlmVectorLayerExporter &operator=( const VlmVectorLayerExporter & ) = delete;
    ~VlmVectorLayerExporter() override;

    //! Writes the features of \a layer to a new data source.
    static VlmVectorLayerExporter::ExportError exportLayer( VlmVectorLayer *layer, const QString &uri, const QString &providerKey,
        const VlmCoordinateReferenceSystem &destCRS, bool onlySelected = false, QString *errorMessage = nullptr,
        const QMap<QString, QVariant> &options = QMap<QString, QVariant>(), VlmFeedback *feedback = nullptr );
    //! Writes the features of a layer's \a snapshot (taken on the layer's thread) to a new data source.
    static VlmVectorLayerExporter::ExportError exportLayer( const VlmVectorLayerSnapshot &snapshot, const QString &uri, const QString &providerKey,
        const VlmCoordinateReferenceSystem &destCRS, bool onlySelected = false, QString *errorMessage = nullptr,
        const QMap<QString, QVariant> &options = QMap<QString, QVariant>(), VlmFeedback *feedback = nullptr );

    VlmVectorLayerExporter::ExportError errorCode() const { return mError; }
    QString errorMessage() const { return mErrorMessage; }
    //! The number of error messages met during the export.
    int errorCount() const { return mErrorCount; }

    bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeatures;
    bool flushBuffer() override;

    //! The data source of the created layer, as its provider names it.
    QString createdUri() const { return mCreatedUri; }

  private:
    // the task asks whether its layer would be exported over its own file when it is made
    friend class VlmVectorLayerExporterTask;

    /**
     * Why \a layer cannot be exported to \a uri of \a providerKey with \a options: the export
     * would write over the file that the layer reads, or over its table there (the file writer's
     * rule). Empty when the export may go on.
     */
    static QString ownSourceRefusal( const VlmVectorLayer *layer, const QString &uri, const QString &providerKey,
                                     const QMap<QString, QVariant> &options );

    /**
     * Removes what a failed or canceled export created: the data source when the export made
     * it, else the layer that it added to an existing data source.
     */
    void discardOutput();

    ExportError mError = NoError;
    QString mErrorMessage;
    int mErrorCount = 0;
    QString mCreatedUri;
    std::unique_ptr<VlmVectorDataProvider> mProvider;
    //! The file writer that OGR destinations are written through (null for other providers).
    std::unique_ptr<VlmVectorFileWriter> mWriter;
    QString mOgrDriver;
    QString mOgrFile;
    QString mOgrLayer;
    bool mOgrFileCreated = false;
    QList<VlmFeature> mBuffer;
    int mAttributeCount = 0;
};

#endif // VLMVECTORLAYEREXPORTER_H
