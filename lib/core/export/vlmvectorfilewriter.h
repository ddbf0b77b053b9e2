#ifndef VLMVECTORFILEWRITER_H
#define VLMVECTORFILEWRITER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransform.h"
#include "vlmfeaturesink.h"
#include "vlmfields.h"
#include "vlmrectangle.h"
#include "vlmwkbtypes.h"
#include "vlmunittypes.h"

#include <QFlags>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <memory>

class VlmVectorLayer;
class VlmVectorLayerSnapshot;
class VlmFeedback;
class VlmFeatureRenderer;

/**
 * Writes vector data to files through GDAL/OGR. Used either through the static
 * writeAsVectorFormat(), which saves a whole layer, or as an instance that creates one new
 * data set and is then fed features with addFeature() and addFeatures().
 */
class VELM_CORE_EXPORT VlmVectorFileWriter : public VlmFeatureSink
{
  public:
    //! What a write does when the target data set exists.
    enum ActionOnExistingFile
    {
      CreateOrOverwriteFile,
      CreateOrOverwriteLayer,
      AppendToLayerNoNewFields,
      AppendToLayerAddFields,
    };

    enum EditionCapability
    {
      CanAddNewLayer = 1 << 0,
      CanAppendToExistingLayer = 1 << 1,
      CanAddNewFieldsToExistingLayer = 1 << 2,
      CanDeleteLayer = 1 << 3,
    };
    Q_DECLARE_FLAGS( EditionCapabilities, EditionCapability )

    enum OptionType
    {
      Set,
      String,
      Int,
      Hidden,
    };

    enum SymbologyExport
    {
      NoSymbology = 0,
      FeatureSymbology,
      SymbolLayerSymbology,
    };

    //! Sorting and filtering of the driver lists.
    enum VectorFormatOption
    {
      SortRecommended = 1 << 1,
      SkipNonSpatialFormats = 1 << 2,
    };
    Q_DECLARE_FLAGS( VectorFormatOptions, VectorFormatOption )

    enum WriterError
    {
      NoError = 0,
      ErrDriverNotFound,
      ErrCreateDataSource,
      ErrCreateLayer,
      ErrAttributeTypeUnsupported,
      ErrAttributeCreationFailed,
      ErrProjection,
      ErrFeatureWriteFailed,
      ErrInvalidLayer,
      Canceled,
    };

    //! One creation option of a driver.
    class VELM_CORE_EXPORT Option
    {
      public:
        Option( const QString &docString, VlmVectorFileWriter::OptionType type )
          : docString( docString ), type( type ) {}
        virtual ~Option() = default;

        QString docString;
        VlmVectorFileWriter::OptionType type;
    };

    //! An option whose value is one of a set.
    class VELM_CORE_EXPORT SetOption : public Option
    {
      public:
        SetOption( const QString &docString, const QStringList &values, const QString &defaultValue, bool allowNone = false )
          : Option( docString, Set ), values( QSet<QString>( values.begin(), values.end() ) ), defaultValue( defaultValue ), allowNone( allowNone ) {}

        QSet<QString> values;
        QString defaultValue;
        bool allowNone;
    };

    //! A YES/NO option.
    class VELM_CORE_EXPORT BoolOption : public SetOption
    {
      public:
        BoolOption( const QString &docString, bool defaultValue )
          : SetOption( docString, QStringList() << QStringLiteral( "YES" ) << QStringLiteral( "NO" ),
                       defaultValue ? QStringLiteral( "YES" ) : QStringLiteral( "NO" ) ) {}
    };

    //! A free text option.
    class VELM_CORE_EXPORT StringOption : public Option
    {
      public:
        StringOption( const QString &docString, const QString &defaultValue = QString() )
          : Option( docString, String ), defaultValue( defaultValue ) {}

        QString defaultValue;
    };

    //! An integer option.
    class VELM_CORE_EXPORT IntOption : public Option
    {
      public:
        IntOption( const QString &docString, int defaultValue )
          : Option( docString, Int ), defaultValue( defaultValue ) {}

        int defaultValue;
    };

    //! An option with a fixed value that is not shown to the user.
    class VELM_CORE_EXPORT HiddenOption : public Option
    {
      public:
        explicit HiddenOption( const QString &value )
          : Option( QString(), Hidden ), mValue( value ) {}

        QString mValue;
    };

    //! A driver's metadata. The record never owns its options.
    struct VELM_CORE_EXPORT MetaData
    {
      MetaData() = default;
      MetaData( const QString &longName, const QString &trLongName, const QString &glob, const QString &ext,
                const QMap<QString, VlmVectorFileWriter::Option *> &driverOptions,
                const QMap<QString, VlmVectorFileWriter::Option *> &layerOptions,
                const QString &compulsoryEncoding = QString() )
        : longName( longName ), trLongName( trLongName ), glob( glob ), ext( ext ), driverOptions( driverOptions )
        , layerOptions( layerOptions ), compulsoryEncoding( compulsoryEncoding ) {}

      QString longName;
      QString trLongName;
      QString glob;
      QString ext;
      QMap<QString, VlmVectorFileWriter::Option *> driverOptions;
      QMap<QString, VlmVectorFileWriter::Option *> layerOptions;
      QString compulsoryEncoding;
    };

    //! An element of the driver list for dialogs.
    struct DriverDetails
    {
      QString longName;
      QString driverName;
    };

    //! An element of the list of supported formats.
    struct FilterFormatDetails
    {
      QString driverName;
      QString filterString;
      QStringList globs;
    };

    /**
     * Converts raw field values and definitions to their user-friendly form during a write.
     * The base implementation changes nothing.
     */
    class VELM_CORE_EXPORT FieldValueConverter
    {
      public:
        FieldValueConverter() = default;
        FieldValueConverter( const FieldValueConverter & ) {}
        FieldValueConverter &operator=( const FieldValueConverter & ) { return *this; }
        virtual ~FieldValueConverter() = default;

        //! A possibly modified field definition.
        virtual VlmField fieldDefinition( const VlmField &field ) { return field; }
        //! The value to write for the raw \a value of the field with index \a fieldIdxInLayer.
        virtual QVariant convert( int fieldIdxInLayer, const QVariant &value ) { Q_UNUSED( fieldIdxInLayer ) return value; }
        //! A new copy of the converter.
        virtual VlmVectorFileWriter::FieldValueConverter *clone() const { return new FieldValueConverter( *this ); }

        /**
         * Records that a conversion failed (for example a script raised); a write that uses the
         * converter stops with ErrFeatureWriteFailed and this message instead of writing a
         * wrong value.
         */
        void setConversionError( const QString &message ) { mConversionError = message; }
        QString conversionError() const { return mConversionError; }
        void clearConversionError() { mConversionError.clear(); }

      private:
        QString mConversionError;
    };

    //! Every choice of a whole-layer write.
    class VELM_CORE_EXPORT SaveVectorOptions
    {
      public:
        SaveVectorOptions();
        SaveVectorOptions( const SaveVectorOptions &other ) = default;
        SaveVectorOptions &operator=( const SaveVectorOptions &other ) = default;
        virtual ~SaveVectorOptions() = default;

        QString driverName;
        QString layerName;
        VlmVectorFileWriter::ActionOnExistingFile actionOnExistingFile = CreateOrOverwriteFile;
        QString fileEncoding;
        VlmCoordinateTransform ct;
        bool onlySelectedFeatures = false;
        QStringList datasourceOptions;
        QStringList layerOptions;
        bool skipAttributeCreation = false;
        QList<int> attributes;
        VlmVectorFileWriter::SymbologyExport symbologyExport = NoSymbology;
        double symbologyScale = 1.0;
        VlmRectangle filterExtent;
        VlmWkbTypes::Type overrideGeometryType = VlmWkbTypes::Unknown;
        bool forceMulti = false;
        bool includeZ = false;
        VlmVectorFileWriter::FieldValueConverter *fieldValueConverter = nullptr;
        VlmFeedback *feedback = nullptr;
    };

    /**
     * Creates \a vectorFileName with one layer of \a fields and \a geometryType through the OGR
     * driver \a driverName. Errors are read afterwards with hasError() and errorMessage().
     */
    VlmVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const VlmFields &fields,
                         VlmWkbTypes::Type geometryType,
                         const VlmCoordinateReferenceSystem &srs = VlmCoordinateReferenceSystem(),
                         const QString &driverName = QStringLiteral( "GPKG" ),
                         const QStringList &datasourceOptions = QStringList(), const QStringList &layerOptions = QStringList(),
                         QString *newFilename = nullptr, VlmVectorFileWriter::SymbologyExport symbologyExport = NoSymbology,
                         VlmFeatureSink::SinkFlags sinkFlags = VlmFeatureSink::SinkFlags(), QString *newLayer = nullptr );

    /**
     * The full form: as above, with the layer name, what to do with an existing file and the
     * converter of field values (not owned).
     */
    VlmVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const VlmFields &fields,
                         VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &srs,
                         const QString &driverName, const QStringList &datasourceOptions, const QStringList &layerOptions,
                         QString *newFilename, VlmVectorFileWriter::SymbologyExport symbologyExport,
                         VlmVectorFileWriter::FieldValueConverter *fieldValueConverter, const QString &layerName,
                         VlmVectorFileWriter::ActionOnExistingFile action, QString *newLayer = nullptr,
                         VlmFeatureSink::SinkFlags sinkFlags = VlmFeatureSink::SinkFlags() );

    VlmVectorFileWriter( const VlmVectorFileWriter & ) = delete;
    VlmVectorFileWriter &operator=( const VlmVectorFileWriter & ) = delete;
    ~VlmVectorFileWriter() override;

    //! Writes \a layer to \a fileName as \a options say.
    static VlmVectorFileWriter::WriterError writeAsVectorFormat( VlmVectorLayer *layer, const QString &fileName,
        const VlmVectorFileWriter::SaveVectorOptions &options, QString *newFilename = nullptr,
        QString *errorMessage = nullptr, QString *newLayer = nullptr );

    //! Writes the features of a layer's \a snapshot (taken on the layer's thread) to \a fileName as \a options say.
    static VlmVectorFileWriter::WriterError writeAsVectorFormat( const VlmVectorLayerSnapshot &snapshot, const QString &fileName,
        const VlmVectorFileWriter::SaveVectorOptions &options, QString *newFilename = nullptr,
        QString *errorMessage = nullptr, QString *newLayer = nullptr );

    //! Writes \a layer to \a fileName, reprojecting to \a destCRS when it is valid.
    static VlmVectorFileWriter::WriterError writeAsVectorFormat( VlmVectorLayer *layer, const QString &fileName, const QString &fileEncoding,
        const VlmCoordinateReferenceSystem &destCRS = VlmCoordinateReferenceSystem(), const QString &driverName = QStringLiteral( "GPKG" ),
        bool onlySelected = false, QString *errorMessage = nullptr, const QStringList &datasourceOptions = QStringList(),
        const QStringList &layerOptions = QStringList(), bool skipAttributeCreation = false, QString *newFilename = nullptr,
        VlmVectorFileWriter::SymbologyExport symbologyExport = NoSymbology, double symbologyScale = 1.0,
        const VlmRectangle *filterExtent = nullptr, VlmWkbTypes::Type overrideGeometryType = VlmWkbTypes::Unknown,
        bool forceMulti = false, bool includeZ = false, const QList<int> &attributes = QList<int>(),
        VlmVectorFileWriter::FieldValueConverter *fieldValueConverter = nullptr, QString *newLayer = nullptr );

    //! Writes \a layer to \a fileName, reprojecting with \a ct when it is valid.
    static VlmVectorFileWriter::WriterError writeAsVectorFormat( VlmVectorLayer *layer, const QString &fileName, const QString &fileEncoding,
        const VlmCoordinateTransform &ct, const QString &driverName = QStringLiteral( "GPKG" ),
        bool onlySelected = false, QString *errorMessage = nullptr, const QStringList &datasourceOptions = QStringList(),
        const QStringList &layerOptions = QStringList(), bool skipAttributeCreation = false, QString *newFilename = nullptr,
        VlmVectorFileWriter::SymbologyExport symbologyExport = NoSymbology, double symbologyScale = 1.0,
        const VlmRectangle *filterExtent = nullptr, VlmWkbTypes::Type overrideGeometryType = VlmWkbTypes::Unknown,
        bool forceMulti = false, bool includeZ = false, const QList<int> &attributes = QList<int>(),
        VlmVectorFileWriter::FieldValueConverter *fieldValueConverter = nullptr, QString *newLayer = nullptr );

    bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags = VlmFeatureSink::Flags() ) override;
    using VlmFeatureSink::addFeatures;

    //! Adds \a feature with the OGR style string of the symbol that \a renderer gives it.
    bool addFeatureWithStyle( VlmFeature &feature, VlmFeatureRenderer *renderer, VlmUnitTypes::DistanceUnit outputUnit = VlmUnitTypes::DistanceMeters );

    //! Whether the constructor met an error.
    VlmVectorFileWriter::WriterError hasError() const { return mError; }
    QString errorMessage() const { return mErrorMessage; }

    void setSymbologyExport( VlmVectorFileWriter::SymbologyExport symExport ) { mSymbologyExport = symExport; }
    VlmVectorFileWriter::SymbologyExport symbologyExport() const { return mSymbologyExport; }
    //! Sets the reference scale denominator of the output (1000.0 for 1:1000).
    void setSymbologyScale( double scale );
    double symbologyScale() const { return mSymbologyScale; }

    static QList<VlmVectorFileWriter::DriverDetails> ogrDriverList( VlmVectorFileWriter::VectorFormatOptions options = SortRecommended );
    static QList<VlmVectorFileWriter::FilterFormatDetails> supportedFiltersAndFormats( VlmVectorFileWriter::VectorFormatOptions options = SortRecommended );
    static QStringList supportedFormatExtensions( VlmVectorFileWriter::VectorFormatOptions options = SortRecommended );
    static QString fileFilterString( VlmVectorFileWriter::VectorFormatOptions options = SortRecommended );
    static QString filterForDriver( const QString &driverName );
    static QString driverForExtension( const QString &extension );
    static QString convertCodecNameForEncodingOption( const QString &codecName );
    static bool driverMetadata( const QString &driverName, VlmVectorFileWriter::MetaData &driverMetadata );
    static QStringList defaultDatasetOptions( const QString &driverName );
    static QStringList defaultLayerOptions( const QString &driverName );
    static bool supportsFeatureStyles( const QString &driverName );
    static VlmVectorFileWriter::EditionCapabilities editionCapabilities( const QString &datasetName );
    static bool targetLayerExists( const QString &datasetName, const QString &layerName );
    static bool areThereNewFieldsToCreate( const QString &datasetName, const QString &layerName, VlmVectorLayer *layer, const QList<int> &attributes );
    static bool deleteShapeFile( const QString &fileName );

    /**
     * The fields of \a layer whose file declares an OGR sub-type (Int16, Float32, JSON) with that
     * sub-type as their type name, which the writer then creates where the format takes it; other
     * fields as they are. Library code only (the layer exporter uses it).
     */
    static VlmFields withOgrSubTypes( VlmVectorLayer *layer, const VlmFields &fields );

    //! The fields written (after the converter's definitions), in output order.
    VlmFields outputFields() const { return mOutputFields; }

  private:
    // the layer exporter and processing's file sinks write through an instance and finish or
    // abandon it
    friend class VlmVectorLayerExporter;
    friend struct VlmVectorFileWriterAccess;

    struct Private;
    void init( const QString &vectorFileName, const QString &fileEncoding, const VlmFields &fields,
               VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &srs, const QString &driverName,
               QStringList datasourceOptions, QStringList layerOptions, QString *newFilename,
               const QString &layerName, VlmVectorFileWriter::ActionOnExistingFile action, QString *newLayer );
    bool writeFeature( VlmFeature &feature, const QString &style = QString() );

    /**
     * Closes the data set and puts a new file in place when it was written whole; false, with
     * errorMessage() saying why and the target as before, when any write, commit or the close
     * failed or the file does not read back.
     */
    bool finish();
    //! Closes the data set without putting a new file in place.
    void abandon();
    //! Whether a new file is written beside its target (and the target untouched until finish()).
    bool stagesOutput() const;

    std::unique_ptr<Private> d;
    VlmVectorFileWriter::WriterError mError = NoError;
    QString mErrorMessage;
    VlmFields mOutputFields;
    VlmVectorFileWriter::SymbologyExport mSymbologyExport = NoSymbology;
    double mSymbologyScale = 1.0;
    VlmVectorFileWriter::FieldValueConverter *mFieldValueConverter = nullptr;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmVectorFileWriter::EditionCapabilities )
Q_DECLARE_OPERATORS_FOR_FLAGS( VlmVectorFileWriter::VectorFormatOptions )

#endif // VLMVECTORFILEWRITER_H
