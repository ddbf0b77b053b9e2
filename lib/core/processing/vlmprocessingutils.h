#ifndef VLMPROCESSINGUTILS_H
#define VLMPROCESSINGUTILS_H

#include "velm_core.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include "vlmcoordinatereferencesystem.h"
#include "vlmfeaturesink.h"
#include "vlmfields.h"
#include "vlmrectangle.h"

struct VlmProcessingLayerSnapshots;
#include "vlmwkbtypes.h"

class VlmMapLayer;
class VlmProject;
class VlmProcessingAlgorithm;
class VlmProcessingContext;
class VlmProcessingFeatureSource;
class VlmProcessingFeedback;
class VlmRasterLayer;
class VlmVectorLayer;

/**
 * Utility functions of the processing framework: finding layers, turning strings and values
 * into layers and feature sources, creating output sinks, converting layers to formats an
 * external tool accepts, combining fields and extents, temporary files and Python literals.
 */
class VELM_CORE_EXPORT VlmProcessingUtils
{
  public:
    //! The expected type of a layer named by a string.
    enum LayerHint
    {
      UnknownType = 0, //!< any type
      Vector = 1,      //!< a vector layer
      Raster = 2,      //!< a raster layer
    };

    //! The layers of \a project that processing can use, sorted by name when \a sort is true.
    static QList<VlmMapLayer *> compatibleLayers( VlmProject *project, bool sort = true );

    //! The raster layers of \a project that processing can use.
    static QList<VlmRasterLayer *> compatibleRasterLayers( VlmProject *project, bool sort = true );

    //! The vector layers of \a project, keeping only layers of \a sourceTypes when it is not empty.
    static QList<VlmVectorLayer *> compatibleVectorLayers( VlmProject *project, const QList<int> &sourceTypes = QList<int>(), bool sort = true );

    /**
     * The layer that \a string names in \a context: a layer id, name or source of the
     * context's project or temporary layer store or, when \a allowLoadingNewLayers is true, a
     * file whose layer is loaded into the temporary layer store. Null when none matches.
     */
    static VlmMapLayer *mapLayerFromString( const QString &string, VlmProcessingContext &context, bool allowLoadingNewLayers = true,
                                            LayerHint typeHint = UnknownType );

    //! A new feature source for \a value (null when none results); the caller owns it.
    static VlmProcessingFeatureSource *variantToSource( const QVariant &value, VlmProcessingContext &context, const QVariant &fallbackValue = QVariant() );
    /**
     * Takes into \a snapshots, on the calling thread, a snapshot of the vector layer that
     * \a value (or \a fallbackValue) names as variantToSource() reads it, by the layer and by
     * the text that named it; nothing when it names no valid vector layer.
     */
    static void takeLayerSnapshot( const QVariant &value, VlmProcessingContext &context, const QVariant &fallbackValue,
                                   VlmProcessingLayerSnapshots &snapshots );

    //! \a source normalised so that sources compare equal across operating systems.
    static QString normalizeLayerSource( const QString &source );

    //! \a string as a Python string literal, with backslashes, quotes and control characters escaped.
    static QString stringToPythonLiteral( const QString &string );

    //! \a value as a Python literal (None, bools, numbers, strings, lists and dicts).
    static QString variantToPythonLiteral( const QVariant &value );

    /**
     * Creates a sink for \a destination: "memory:" or "memory:name" makes a memory layer in the
     * context's temporary layer store (\a destination becomes its id); a file path makes a file
     * through OGR, its format chosen from the extension. The caller owns the sink. Throws
     * VlmProcessingException when the sink cannot be created.
     */
    static VlmFeatureSink *createFeatureSink( QString &destination, VlmProcessingContext &context, const VlmFields &fields,
        VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs,
        const QVariantMap &createOptions = QVariantMap(), VlmFeatureSink::SinkFlags sinkFlags = VlmFeatureSink::SinkFlags() );

    //! createFeatureSink() handing the sink back through \a sink.
    static void createFeatureSinkPython( VlmFeatureSink **sink, QString &destination, VlmProcessingContext &context, const VlmFields &fields,
                                         VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs,
                                         const QVariantMap &createOptions = QVariantMap() );

    //! The combined extent of \a layers, transformed to \a crs when it is valid.
    static VlmRectangle combineLayerExtents( const QList<VlmMapLayer *> &layers, const VlmCoordinateReferenceSystem &crs = VlmCoordinateReferenceSystem() );

    //! Turns an output value into the value for one iteration, embedding \a id.
    static QVariant generateIteratingDestination( const QVariant &input, const QVariant &id, VlmProcessingContext &context );

    //! The processing temporary folder of the running application.
    static QString tempFolder();

    //! A temporary file path keeping \a basename, in a new folder below tempFolder().
    static QString generateTempFilename( const QString &basename );

    //! The help text of \a map formatted as HTML for \a algorithm.
    static QString formatHelpMapAsHtml( const QVariantMap &map, const VlmProcessingAlgorithm *algorithm );

    /**
     * The path of a file holding \a layer (or its selected features) in one of
     * \a compatibleFormats; the layer is exported to a temporary \a preferredFormat file
     * when its own format is not among them.
     */
    static QString convertToCompatibleFormat( const VlmVectorLayer *layer, bool selectedFeaturesOnly, const QString &baseName,
        const QStringList &compatibleFormats, const QString &preferredFormat, VlmProcessingContext &context, VlmProcessingFeedback *feedback );

    //! Joins two field lists; names repeated from \a fieldsA get the first free "_2", "_3"... suffix.
    static VlmFields combineFields( const VlmFields &fieldsA, const VlmFields &fieldsB );

    //! The indices of the named fields (all fields for an empty list); unknown names are skipped.
    static QList<int> fieldNamesToIndices( const QStringList &fieldNames, const VlmFields &fields );

    //! The fields at \a indices.
    static VlmFields indicesToFields( const QList<int> &indices, const VlmFields &fields );
};

#endif // VLMPROCESSINGUTILS_H
