/*
 * Turns parameter values into layers, feature sources and sinks for processing algorithms, and
 * offers helpers for Python literals, temporary files, help pages and field lists. Inputs run
 * through sourceValue() and sourceLayer() to a layer snapshot, which variantToSource() wraps as a
 * source. Outputs run through createFeatureSink(), which makes either a memory layer or a file
 * written through VectorFileSink. Both kinds of sink report refused features through
 * RefusedFeatures. When the context holds mFileOutputs, new outputs are registered there so that
 * the run decides their fate; otherwise a file is put in place when its sink is deleted.
 */
#include "vlmprocessingutils.h"
#include "vlmpathresolver_p.h"
#include "vlmreplaceabletarget.h"

#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmmaplayer.h"
#include "vlmmaplayerstore.h"
#include "vlmmemoryproviderutils.h"
#include "vlmprocessingalgorithm.h"
#include "vlmprocessingcontext.h"
#include "vlmprocessingfeaturesource.h"
#include "vlmprocessingfileoutputs.h"
#include "vlmprocessingparameters.h"
#include "vlmproject.h"
#include "vlmproxyfeaturesink.h"
#include "vlmrasterlayer.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"
#include "vlmvectorlayersnapshot.h"
#include "vlmvectorfilewriter.h"
#include "vlmvectorfilewriteraccess_p.h"
#include "vlmmessagelog.h"
#include "vlmoutputgeometryconverter.h"
#include "vlmprocessingfeedback.h"
#include "vlmextentaccumulator_p.h"

#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <QVector>
#include <algorithm>
#include <memory>

#include <cpl_error.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

namespace
{
  // Gives the helpers in this namespace, which have no tr() of their own, the translation context
  // of VlmProcessingUtils.
  QString tr( const char *text ) { return QCoreApplication::translate( "VlmProcessingUtils", text ); }

  // Reads the selected features of a vector layer only.
  //! The selected features of a layer's snapshot.
  class SelectedFeatureSource : public VlmFeatureSource
  {
    public:
      // The selected ids are copied once here, so the filter, the count and the id set below agree
      // with one another.
      explicit SelectedFeatureSource( const std::shared_ptr<VlmVectorLayerSnapshot> &snapshot )
        : mSnapshot( snapshot )
        , mIds( snapshot->selectedFeatureIds() )
      {}

      VlmFeatureIterator getFeatures( const VlmFeatureRequest &request ) const override
      {
        // The caller's request is const, so the id filter is set on a copy; the rest of the
        // request is carried over.
        VlmFeatureRequest selected( request );
        selected.setFilterFids( mIds );
        return mSnapshot->getFeatures( selected );
      }
      QString sourceName() const override { return mSnapshot->sourceName(); }
      VlmCoordinateReferenceSystem sourceCrs() const override { return mSnapshot->sourceCrs(); }
      VlmFields fields() const override { return mSnapshot->fields(); }
      VlmWkbTypes::Type wkbType() const override { return mSnapshot->wkbType(); }
      long long featureCount() const override { return mIds.count(); }
      VlmFeatureIds allFeatureIds() const override { return mIds; }

    private:
      std::shared_ptr<VlmVectorLayerSnapshot> mSnapshot;
      VlmFeatureIds mIds;
  };

  //! The snapshot among \a snapshots of the layer that \a value (or \a fallbackValue) names, read without touching any layer.
  std::shared_ptr<VlmVectorLayerSnapshot> takenSnapshot( const QVariant &value, const QVariant &fallbackValue,
      const VlmProcessingLayerSnapshots &snapshots, bool &selectedFeaturesOnly )
  {
    // The lookups follow the order of sourceLayer(): object, then text, then fallback.
    // takeLayerSnapshot() stores its keys by that order, so a change in one of them must be made
    // in the other too.
    if ( value.canConvert<QObject *>() )
    {
      if ( std::shared_ptr<VlmVectorLayerSnapshot> s = snapshots.byLayer.value( value.value<QObject *>() ) )
        return s;
    }
    const QString reference = value.toString();
    // The fallback counts only when the value has no text. A text without a snapshot gives null
    // here and doesn't move on to the fallback.
    if ( !reference.isEmpty() || !fallbackValue.isValid() )
      return snapshots.byReference.value( reference );
    if ( fallbackValue.canConvert<QObject *>() )
      return snapshots.byLayer.value( fallbackValue.value<QObject *>() );
    if ( fallbackValue.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
    {
      const VlmProcessingFeatureSourceDefinition fromVar = fallbackValue.value<VlmProcessingFeatureSourceDefinition>();
      // The selection flag of the fallback definition replaces what the caller had, since the
      // source now comes from that definition.
      selectedFeaturesOnly = fromVar.selectedFeaturesOnly;
      return snapshots.byReference.value( fromVar.source.staticValue().toString() );
    }
    return snapshots.byReference.value( fallbackValue.toString() );
  }

  // Matching ignores case, so "GPKG" and "gpkg" both give the GPKG driver. An extension not listed
  // here is looked up by the writer, and an empty answer becomes the error in
  // VectorFileSink::create().
  QString ogrDriverForExtension( const QString &extension )
  {
    const QString ext = extension.toLower();
    if ( ext == QLatin1String( "gpkg" ) )
      return QStringLiteral( "GPKG" );
    if ( ext == QLatin1String( "shp" ) )
      return QStringLiteral( "ESRI Shapefile" );
    if ( ext == QLatin1String( "geojson" ) || ext == QLatin1String( "json" ) )
      return QStringLiteral( "GeoJSON" );
    if ( ext == QLatin1String( "csv" ) )
      return QStringLiteral( "CSV" );
    if ( ext == QLatin1String( "gml" ) )
      return QStringLiteral( "GML" );
    if ( ext == QLatin1String( "kml" ) )
      return QStringLiteral( "KML" );
    if ( ext == QLatin1String( "sqlite" ) )
      return QStringLiteral( "SQLite" );
    if ( ext == QLatin1String( "fgb" ) )
      return QStringLiteral( "FlatGeobuf" );
    if ( ext == QLatin1String( "tab" ) )
      return QStringLiteral( "MapInfo File" );
    // any other format the writer writes by its extension (.geojsonl, .geojsons, .mif...)
    return VlmVectorFileWriter::driverForExtension( ext );
  }

  //! The writer's driver for a file sink to \a path: the "driverName" create option, else the extension's.
  QString sinkDriverName( const QString &path, const QVariantMap &createOptions )
  {
    // The option wins over the extension: "driverName" set to GeoJSON with the path a.gpkg gives
    // GeoJSON.
    return createOptions.value( QStringLiteral( "driverName" ), ogrDriverForExtension( QFileInfo( path ).suffix() ) ).toString();
  }


  /**
   * What a sink could not write: each reason once per output in the message log, the feedback
   * of the sink's context and that of the run that made the sink, and every refused feature
   * counted for the run's report.
   */
  class RefusedFeatures
  {
    public:
      RefusedFeatures( const QString &outputName, VlmProcessingFeedback *feedback, VlmProcessingFeedback *runFeedback,
                       const std::shared_ptr<VlmProcessingFileOutputs> &run )
        : mOutputName( outputName )
        , mFeedback( feedback )
        , mRunFeedback( runFeedback )
        , mRun( run )
      {}

      void refused( const QString &reason )
      {
        // The count comes before the check for known reasons: 500 features refused for one reason
        // count as 500 but give one message.
        if ( mRun )
          mRun->addRefusedFeature( mOutputName );
        {
          // The lock covers just the set of reasons. It is released before the message goes to the
          // log and the feedback objects, so their code doesn't run while it is held.
          QMutexLocker locker( &mMutex );
          if ( mReasons.contains( reason ) )
            return;
          mReasons.insert( reason );
        }
        const QString message = tr( "A feature could not be written to %1: %2" ).arg( mOutputName, reason );
        VlmMessageLog::logMessage( message, tr( "Processing" ), Velm::Warning );
        // The pointers are guarded, so a feedback deleted before the sink reads as null and is
        // skipped.
        VlmProcessingFeedback *feedback = mFeedback.data();
        if ( feedback )
          feedback->reportError( message, false );
        if ( VlmProcessingFeedback *runFeedback = mRunFeedback.data() )
        {
          // The context's feedback and the run's can be the same object, which then gets the
          // message once.
          if ( runFeedback != feedback )
            runFeedback->reportError( message, false );
        }
      }

      /**
       * What the format changed of a value or a name that was written: a value changed (a text
       * cut to its width) is a problem of the run, reported as its other problems are but not
       * fatal; a name changed is told as information.
       */
      void noted( const QString &note, bool valueChanged )
      {
        // Repeated notes aren't filtered here; reportNotes() keeps track of which ones were passed
        // on.
        const QString message = tr( "Written to %1 as the format holds it: %2" ).arg( mOutputName, note );
        auto tell = [&]( VlmProcessingFeedback *to ) {
          if ( valueChanged )
            to->reportError( message, false );
          else
            to->pushInfo( message );
        };
        VlmProcessingFeedback *feedback = mFeedback.data();
        if ( feedback )
          tell( feedback );
        if ( VlmProcessingFeedback *runFeedback = mRunFeedback.data() )
        {
          if ( runFeedback != feedback )
            tell( runFeedback );
        }
      }

    private:
      QString mOutputName;
      QPointer<VlmProcessingFeedback> mFeedback;
      QPointer<VlmProcessingFeedback> mRunFeedback;
      std::shared_ptr<VlmProcessingFileOutputs> mRun;
      QMutex mMutex;
      QSet<QString> mReasons;
  };

  /**
   * A sink that writes features into a new file through the vector file writer, the one path
   * every file write takes: the writer keeps the encoding, the zones, the names and the
   * staging, and checks the file at its close. The file replaces the destination when the
   * output is committed (at the end of a successful run, or when the sink of no run is deleted).
   */
  class VectorFileSink : public VlmFeatureSink
  {
    public:
      // The notes have to be read before sinkDeleted(), because reportNotes() needs the writer
      // that the output still holds.
      ~VectorFileSink() override
      {
        reportNotes();
        mOutput->sinkDeleted();
      }

      // Returns null with error filled in when no driver is known, the geometry type is unknown or
      // the writer fails to open. On success the output owns the writer and the caller owns the
      // sink. The name the writer really used comes back in writtenName.
      static VectorFileSink *create( const std::shared_ptr<VlmProcessingFileOutputs::Output> &output, const QString &layerName, const VlmFields &fields, VlmWkbTypes::Type geometryType,
                                     const VlmCoordinateReferenceSystem &crs, const QVariantMap &createOptions, std::unique_ptr<RefusedFeatures> refusals,
                                     QString &error, QString &writtenName )
      {
        const QString path = output->destination();
        const QString driverName = sinkDriverName( path, createOptions );
        if ( driverName.isEmpty() )
        {
          error = tr( "No vector format is known for the destination %1" ).arg( path );
          return nullptr;
        }
        if ( !VlmWkbTypes::isKnownCode( geometryType ) )
        {
          error = tr( "Unknown geometry type %1" ).arg( static_cast<int>( geometryType ) );
          return nullptr;
        }
        // the create options are the driver's layer options, but for the file's encoding and
        // the data set options, which have keys of their own
        QStringList layerOptions;
        QStringList datasetOptions;
        // An entry such as SPATIAL_INDEX with the value NO becomes the layer option
        // "SPATIAL_INDEX=NO". The keys that are read elsewhere are skipped, or they would reach
        // the driver as layer options, and the two list options are spread into their own lists.
        for ( auto it = createOptions.constBegin(); it != createOptions.constEnd(); ++it )
        {
          if ( it.key() == QLatin1String( "driverName" ) || it.key() == QLatin1String( "layerName" )
               || it.key() == QLatin1String( "fileEncoding" ) )
            continue;
          if ( it.key() == QLatin1String( "datasourceOptions" ) )
          {
            datasetOptions << it.value().toStringList();
            continue;
          }
          if ( it.key() == QLatin1String( "layerOptions" ) )
          {
            layerOptions << it.value().toStringList();
            continue;
          }
          layerOptions << it.key() + '=' + it.value().toString();
        }
        const QString encoding = createOptions.value( QStringLiteral( "fileEncoding" ), QStringLiteral( "UTF-8" ) ).toString();
        // A table without geometry is written without a coordinate system, whatever the caller
        // passed.
        const VlmCoordinateReferenceSystem outputCrs = geometryType == VlmWkbTypes::NoGeometry ? VlmCoordinateReferenceSystem() : crs;
        std::unique_ptr<VlmVectorFileWriter> writer( new VlmVectorFileWriter( path, encoding, fields, geometryType, outputCrs, driverName,
            datasetOptions, layerOptions, &writtenName, VlmVectorFileWriter::NoSymbology, nullptr, layerName,
            VlmVectorFileWriter::CreateOrOverwriteFile ) );
        if ( writer->hasError() != VlmVectorFileWriter::NoError )
        {
          // The message is copied before the writer is abandoned, and the writer itself is deleted
          // as this function returns.
          error = writer->errorMessage();
          VlmVectorFileWriterAccess::abandon( writer.get() );
          return nullptr;
        }
        VectorFileSink *sink = new VectorFileSink( output );
        sink->mHasGeometry = geometryType != VlmWkbTypes::NoGeometry;
        // GDAL's FlatGeobuf writer skips, without an error, a feature whose geometry is null or
        // empty (with or without the spatial index), and every feature of a layer without
        // geometries: such a feature is refused here instead
        sink->mNeedsGeometry = driverName == QLatin1String( "FlatGeobuf" );
        sink->mRefusals = std::move( refusals );
        // The raw pointer has to be taken before the move on the next line, which leaves the local
        // one empty.
        sink->mWriter = writer.get();
        output->setWriter( std::move( writer ) );
        // Opening the file can already have changed names, so those notes are passed on before the
        // first feature arrives.
        sink->reportNotes();
        return sink;
      }

      // Tries each feature even after one is refused, and returns false if at least one was. The
      // output stays locked for the whole list, so the writer can't be dropped between two
      // features.
      bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags ) override
      {
        QMutexLocker locker( &mOutput->mutex() );
        VlmVectorFileWriter *writer = mOutput->writer();
        if ( !writer )
          return false; // the run that made the sink has ended
        bool ok = true;
        // The call to write() stands first in the condition on purpose: with ok in front, the
        // first refusal would stop the rest from being written.
        for ( VlmFeature &feature : features )
          ok = write( writer, feature ) && ok;
        // reportNotes() locks the same mutex itself, so the lock is given up first.
        locker.unlock();
        reportNotes();
        return ok;
      }

      // one by one without a list of one (an iterator handed to the sink comes this way)
      bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags ) override
      {
        QMutexLocker locker( &mOutput->mutex() );
        VlmVectorFileWriter *writer = mOutput->writer();
        if ( !writer )
          return false; // the run that made the sink has ended
        const bool ok = write( writer, feature );
        // Just the number of notes is asked for here; fetching the lists for each single feature
        // would cost far more.
        long long count = 0;
        VlmVectorFileWriterAccess::notes( writer, &count );
        locker.unlock();
        // (the notes are passed on only when the writer has new ones)
        if ( count != mNotesSeen )
          reportNotes();
        return ok;
      }

      // The features stay in the writer's file until its output is committed.
      bool flushBuffer() override { return true; }

    private:
      explicit VectorFileSink( const std::shared_ptr<VlmProcessingFileOutputs::Output> &output )
        : mOutput( output )
      {}

      //! Writes one feature through \a writer (the output locked); false, with the reason counted, when refused.
      bool write( VlmVectorFileWriter *writer, VlmFeature &feature )
      {
        // Three cases are refused for such a format: an output without geometries, a feature
        // without one and a feature with an empty one. The reason below is chosen in the same
        // terms.
        if ( mNeedsGeometry && ( !mHasGeometry || !feature.hasGeometry() || feature.geometry().isEmpty() ) )
        {
          mRefusals->refused( !mHasGeometry ? tr( "the output has no geometries, and a FlatGeobuf file keeps no feature without one" )
                              : feature.hasGeometry() ? tr( "its geometry is empty, and a FlatGeobuf file keeps no feature with an empty geometry" )
                              : tr( "it has no geometry, and a FlatGeobuf file keeps no feature without one" ) );
          return false;
        }
        if ( !writer->addFeature( feature ) )
        {
          // The reason is read while the output is still locked, so it belongs to this feature and
          // not to a later one.
          mRefusals->refused( VlmVectorFileWriterAccess::lastRefusal( writer ) );
          return false;
        }
        return true;
      }

      //! Passes on, once each, what the format changed of the values and names written.
      void reportNotes()
      {
        QStringList notes;
        QList<bool> changedValues;
        long long count = 0;
        {
          QMutexLocker locker( &mOutput->mutex() );
          // Once the output has dropped or replaced its writer, mWriter may point to a deleted
          // object. It is compared here and used only when it is still the one held.
          if ( !mOutput->writer() || mOutput->writer() != mWriter )
            return;
          notes = VlmVectorFileWriterAccess::notes( mWriter, &count, &changedValues );
        }
        mNotesSeen = count;
        // Starts after the notes already told: with 2 reported and 3 in the list, just the one at
        // index 2 is passed on. A note without an entry in changedValues counts as a changed
        // value, the more serious kind.
        for ( int i = mNotesReported; i < notes.size(); ++i )
          mRefusals->noted( notes.at( i ), changedValues.value( i, true ) );
        // The writer can count more notes than it lists. That surplus is mentioned one time per
        // sink, without details.
        if ( count > notes.size() && !mMoreNoted )
        {
          mMoreNoted = true;
          mRefusals->noted( tr( "more values than these were changed to fit the format" ), true );
        }
        mNotesReported = notes.size();
      }

      // Shared with the run's list of outputs, so the output outlives this sink when the run still
      // has to commit it.
      std::shared_ptr<VlmProcessingFileOutputs::Output> mOutput;
      //! The writer the output holds (only compared: the output owns it and may drop it).
      VlmVectorFileWriter *mWriter = nullptr;
      bool mHasGeometry = true;
      //! Whether the format leaves out features without a geometry or with an empty one.
      bool mNeedsGeometry = false;
      std::unique_ptr<RefusedFeatures> mRefusals;
      // An index into the writer's list of notes, unlike mNotesSeen, which holds the writer's
      // total and can be larger.
      int mNotesReported = 0;
      //! How many notes the writer had when they were last passed on.
      long long mNotesSeen = 0;
      bool mMoreNoted = false;
  };

  // A sink adding to a memory layer's provider directly, each geometry in the layer's type.
  class MemoryLayerSink : public VlmProxyFeatureSink
  {
    public:
      // Type and provider are read from the layer now and kept, so adding features later doesn't
      // go through the layer object.
      MemoryLayerSink( VlmVectorLayer *layer, std::unique_ptr<RefusedFeatures> refusals )
        : VlmProxyFeatureSink( layer->dataProvider() )
        , mProvider( layer->dataProvider() )
        , mType( layer->wkbType() )
        , mRefusals( std::move( refusals ) )
      {}

      // Names the VlmFeatureSink version outright, which passes over the one VlmProxyFeatureSink
      // has and so its direct way to the provider.
      bool addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags ) override
      {
        return VlmFeatureSink::addFeature( feature, flags );
      }

      // Converts each geometry to the layer's type, leaves out what can't be converted and sends
      // the rest to the provider in one call. Returns false when a feature was refused on the way,
      // though the others may have been added.
      bool addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags ) override
      {
        if ( !mProvider )
          return false; // the layer is gone (its run failed, or its context was deleted)
        // A layer without geometries or of unknown type has no type to convert to, so features go
        // to the provider as they came.
        const bool convert = mType != VlmWkbTypes::NoGeometry && mType != VlmWkbTypes::Unknown;
        bool ok = true;
        QList<VlmFeature> accepted;
        // Maps each accepted feature back to its place in the caller's list. If the second of
        // three is refused, this holds 0 and 2, and the results are copied back to those places.
        QList<int> positions;
        accepted.reserve( features.size() );
        for ( int i = 0; i < features.size(); ++i )
        {
          VlmFeature feature = features.at( i );
          if ( convert && feature.hasGeometry() )
          {
            VlmGeometry geometry = feature.geometry();
            QString reason;
            // A feature that can't be converted is reported and skipped, and the loop goes on with
            // the next. Features without a geometry don't come here and are accepted as they are.
            if ( !VlmOutputGeometryConverter::convert( geometry, mType, &reason ) )
            {
              ok = false;
              mRefusals->refused( reason );
              continue;
            }
            if ( geometry.wkbType() != feature.geometry().wkbType() )
              feature.setGeometry( geometry );
          }
          accepted << feature;
          positions << i;
        }
        // Nothing is left to add: true for an empty list from the caller, false when each feature
        // was refused above.
        if ( accepted.isEmpty() )
          return ok;
        // what the provider refuses (attributes it cannot store) is reported with its reason
        const int knownErrors = mProvider ? mProvider->errors().size() : 0;
        if ( !VlmProxyFeatureSink::addFeatures( accepted, flags ) )
        {
          ok = false;
          // The provider's list can hold errors from earlier calls. With 2 known before and 3 now,
          // mid( 2 ) leaves the one that this call added.
          const QStringList errors = mProvider ? mProvider->errors().mid( knownErrors ) : QStringList();
          for ( const QString &error : errors )
            mRefusals->refused( error );
        }
        // the caller's features learn their new ids (and converted values)
        for ( int i = 0; i < positions.size() && i < accepted.size(); ++i )
          features[positions.at( i )] = accepted.at( i );
        return ok;
      }

      bool addFeatures( VlmFeatureIterator &iterator, VlmFeatureSink::Flags flags ) override
      {
        return VlmFeatureSink::addFeatures( iterator, flags );
      }

    private:
      // Becomes null when the provider is deleted, which addFeatures() takes as the sign to stop.
      QPointer<VlmVectorDataProvider> mProvider;
      VlmWkbTypes::Type mType = VlmWkbTypes::Unknown;
      std::unique_ptr<RefusedFeatures> mRefusals;
  };

  // Sources are compared in normalised form, so a path with backslashes matches the same path with
  // forward slashes.
  bool layerMatches( VlmMapLayer *layer, const QString &string )
  {
    return layer->id() == string || layer->name() == string
           || VlmProcessingUtils::normalizeLayerSource( layer->source() ) == VlmProcessingUtils::normalizeLayerSource( string );
  }

  // Returns the first layer that matches and fits the hint, or null. A match of the wrong kind
  // doesn't end the search: with the hint Raster, a vector layer named "dem" is passed over and a
  // raster of that name is still found.
  VlmMapLayer *layerFromStore( const QMap<QString, VlmMapLayer *> &layers, const QString &string, VlmProcessingUtils::LayerHint hint )
  {
    auto typeOk = [hint]( VlmMapLayer *layer ) {
      if ( hint == VlmProcessingUtils::Vector )
        return qobject_cast<VlmVectorLayer *>( layer ) != nullptr;
      if ( hint == VlmProcessingUtils::Raster )
        return qobject_cast<VlmRasterLayer *>( layer ) != nullptr;
      return true;
    };
    // ids first, then names, then sources
    if ( VlmMapLayer *layer = layers.value( string ) )
      if ( typeOk( layer ) )
        return layer;
    // Names needn't be unique. The map is walked in key order, so among layers of the same name
    // the one with the lowest key wins.
    for ( VlmMapLayer *layer : layers )
      if ( layer->name() == string && typeOk( layer ) )
        return layer;
    // Ids and names have had their turn by now, so what this pass adds is the comparison of
    // sources.
    for ( VlmMapLayer *layer : layers )
      if ( layerMatches( layer, string ) && typeOk( layer ) )
        return layer;
    return nullptr;
  }
}

// Keeps vector and raster layers and leaves out other kinds; a null project gives an empty list.
// Without sorting, the order is that of the project's layer map.
QList<VlmMapLayer *> VlmProcessingUtils::compatibleLayers( VlmProject *project, bool sort )
{
  QList<VlmMapLayer *> layers;
  if ( !project )
    return layers;
  for ( VlmMapLayer *layer : project->mapLayers() )
  {
    if ( qobject_cast<VlmVectorLayer *>( layer ) || qobject_cast<VlmRasterLayer *>( layer ) )
      layers << layer;
  }
  // Names are compared without regard to case. Layers with equal names may come in either order,
  // since std::sort keeps no order among equals.
  if ( sort )
    std::sort( layers.begin(), layers.end(), []( VlmMapLayer *a, VlmMapLayer *b ) { return a->name().compare( b->name(), Qt::CaseInsensitive ) < 0; } );
  return layers;
}

QList<VlmRasterLayer *> VlmProcessingUtils::compatibleRasterLayers( VlmProject *project, bool sort )
{
  QList<VlmRasterLayer *> layers;
  for ( VlmMapLayer *layer : compatibleLayers( project, sort ) )
    if ( VlmRasterLayer *raster = qobject_cast<VlmRasterLayer *>( layer ) )
      layers << raster;
  return layers;
}

// An empty list of source types means no restriction. Otherwise a layer is kept when at least one
// of the types fits it; order and null project are handled by compatibleLayers().
QList<VlmVectorLayer *> VlmProcessingUtils::compatibleVectorLayers( VlmProject *project, const QList<int> &sourceTypes, bool sort )
{
  QList<VlmVectorLayer *> layers;
  for ( VlmMapLayer *layer : compatibleLayers( project, sort ) )
  {
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer );
    if ( !vl )
      continue;
    if ( sourceTypes.isEmpty() )
    {
      layers << vl;
      continue;
    }
    const VlmWkbTypes::GeometryType g = vl->geometryType();
    // Tables without geometry and layers of unknown geometry fail this test, so they are listed
    // for TypeVector and TypeMapLayer but not for TypeVectorAnyGeometry.
    const bool hasGeom = g != VlmWkbTypes::NullGeometry && g != VlmWkbTypes::UnknownGeometry;
    if ( sourceTypes.contains( VlmProcessing::TypeVector ) || sourceTypes.contains( VlmProcessing::TypeMapLayer )
         || ( hasGeom && sourceTypes.contains( VlmProcessing::TypeVectorAnyGeometry ) )
         || ( g == VlmWkbTypes::PointGeometry && sourceTypes.contains( VlmProcessing::TypeVectorPoint ) )
         || ( g == VlmWkbTypes::LineGeometry && sourceTypes.contains( VlmProcessing::TypeVectorLine ) )
         || ( g == VlmWkbTypes::PolygonGeometry && sourceTypes.contains( VlmProcessing::TypeVectorPolygon ) ) )
      layers << vl;
  }
  return layers;
}

// Looks in the project, then in the context's temporary store, then in its source store, and loads
// from disk only after that. A layer loaded here goes into the temporary store, so asking again
// with the same string finds it there and doesn't open the file twice. Returns null when nothing
// fits.
VlmMapLayer *VlmProcessingUtils::mapLayerFromString( const QString &string, VlmProcessingContext &context, bool allowLoadingNewLayers, LayerHint typeHint )
{
  if ( string.isEmpty() )
    return nullptr;
  if ( VlmProject *project = context.project() )
  {
    if ( VlmMapLayer *layer = layerFromStore( project->mapLayers(), string, typeHint ) )
      return layer;
  }
  if ( VlmMapLayer *layer = layerFromStore( context.temporaryLayerStore()->mapLayers(), string, typeHint ) )
    return layer;
  if ( VlmMapLayerStore *store = context.mSourceLayerStore.data() )
  {
    if ( VlmMapLayer *layer = layerFromStore( store->mapLayers(), string, typeHint ) )
      return layer;
  }
  if ( !allowLoadingNewLayers )
    return nullptr;

  // The string may carry more than a path, such as a layer name after it. The existence check
  // needs the bare path, while the layers below are opened with the full string.
  const QString path = string.left( vlmSourcePathLength( string ) );
  if ( !QFileInfo::exists( path ) )
    return nullptr;
  const QString name = QFileInfo( path ).completeBaseName();
  // Without a hint a file is tried as vector first and as raster only if that fails, so one that
  // both can open becomes a vector layer.
  if ( typeHint != Raster )
  {
    std::unique_ptr<VlmVectorLayer> layer( new VlmVectorLayer( string, name, QStringLiteral( "ogr" ) ) );
    // An invalid layer is deleted at the end of this block and never reaches the store.
    if ( layer->isValid() )
    {
      VlmVectorLayer *result = layer.release();
      context.temporaryLayerStore()->addMapLayer( result );
      return result;
    }
  }
  if ( typeHint != Vector )
  {
    std::unique_ptr<VlmRasterLayer> layer( new VlmRasterLayer( string, name, QStringLiteral( "gdal" ) ) );
    if ( layer->isValid() )
    {
      VlmRasterLayer *result = layer.release();
      context.temporaryLayerStore()->addMapLayer( result );
      return result;
    }
  }
  return nullptr;
}

namespace
{
  //! \a value without its source or output definition and its property: what names the layer.
  QVariant sourceValue( const QVariant &value, VlmProcessingContext &context, bool &selectedFeaturesOnly )
  {
    // Unwraps in two steps, because a definition holds a property: first the definition gives its
    // source or sink, then the property gives its value. A plain value passes through unchanged.
    // The selection flag is written just for a source definition, so the caller has to initialise
    // it.
    QVariant val = value;
    if ( val.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
    {
      const VlmProcessingFeatureSourceDefinition fromVar = val.value<VlmProcessingFeatureSourceDefinition>();
      selectedFeaturesOnly = fromVar.selectedFeaturesOnly;
      val = fromVar.source;
    }
    else if ( val.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
      val = val.value<VlmProcessingOutputLayerDefinition>().sink;

    if ( val.userType() == qMetaTypeId<VlmProperty>() )
    {
      const VlmProperty property = val.value<VlmProperty>();
      // A static property hands over its value directly; other kinds are evaluated in the
      // context's expression context.
      val = property.propertyType() == VlmProperty::StaticProperty ? property.staticValue() : property.value( context.expressionContext() );
    }
    return val;
  }

  //! The vector layer that \a val (or \a fallbackValue) names; \a reference is the text that named it.
  VlmVectorLayer *sourceLayer( const QVariant &val, VlmProcessingContext &context, const QVariant &fallbackValue,
                               bool &selectedFeaturesOnly, QString &reference )
  {
    VlmVectorLayer *layer = nullptr;
    // An object that isn't a vector layer gives null here, and the search goes on with the value's
    // text.
    if ( val.canConvert<QObject *>() )
      layer = qobject_cast<VlmVectorLayer *>( val.value<QObject *>() );
    if ( !layer )
    {
      QString layerRef = val.toString();
      // The fallback is used when the value has no text at all. A text that names no layer isn't
      // replaced by it, so a mistyped name ends in null and not in another layer.
      if ( layerRef.isEmpty() && fallbackValue.isValid() )
      {
        if ( fallbackValue.canConvert<QObject *>() )
          layer = qobject_cast<VlmVectorLayer *>( fallbackValue.value<QObject *>() );
        else if ( fallbackValue.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
        {
          const VlmProcessingFeatureSourceDefinition fromVar = fallbackValue.value<VlmProcessingFeatureSourceDefinition>();
          selectedFeaturesOnly = fromVar.selectedFeaturesOnly;
          // The static value is read without evaluating anything; takenSnapshot() reads the
          // fallback the same way, so both arrive at the same key.
          layerRef = fromVar.source.staticValue().toString();
        }
        else
          layerRef = fallbackValue.toString();
      }
      if ( !layer && !layerRef.isEmpty() )
      {
        layer = qobject_cast<VlmVectorLayer *>( VlmProcessingUtils::mapLayerFromString( layerRef, context, true, VlmProcessingUtils::Vector ) );
        // Set only when text led to the lookup, and even if no layer was found. It stays empty for
        // a layer that came as an object.
        reference = layerRef;
      }
    }
    return layer;
  }
}

// Returns null when neither the value nor the fallback names a vector layer. The caller owns the
// result. With the selection flag set, the source reads just the features that were selected when
// the snapshot was taken.
VlmProcessingFeatureSource *VlmProcessingUtils::variantToSource( const QVariant &value, VlmProcessingContext &context, const QVariant &fallbackValue )
{
  bool selectedFeaturesOnly = false;
  const QVariant val = sourceValue( value, context, selectedFeaturesOnly );

  // A run on another thread than the one that prepared it reads the snapshots taken there.
  // Otherwise the layer's snapshot is taken now: the features are those of the layer as it
  // is, also when they are read later or on another thread.
  std::shared_ptr<VlmVectorLayerSnapshot> snapshot;
  if ( !context.layerSnapshots().isEmpty() )
    snapshot = takenSnapshot( val, fallbackValue, context.layerSnapshots(), selectedFeaturesOnly );
  if ( !snapshot )
  {
    QString reference;
    VlmVectorLayer *layer = sourceLayer( val, context, fallbackValue, selectedFeaturesOnly, reference );
    if ( !layer )
      return nullptr;
    // No snapshot is taken of an invalid layer; the source is built on the layer itself, so the
    // caller gets an object and not null.
    if ( !layer->isValid() )
      return new VlmProcessingFeatureSource( layer, context, false );
    snapshot = std::make_shared<VlmVectorLayerSnapshot>( layer );
  }
  if ( selectedFeaturesOnly )
    return new VlmProcessingFeatureSource( new SelectedFeatureSource( snapshot ), context, true );
  // The source gets a snapshot object of its own, because the shared one may also be held by the
  // context for other parameters.
  return new VlmProcessingFeatureSource( new VlmVectorLayerSnapshot( *snapshot ), context, true );
}

// Resolves the value as variantToSource() does and stores a snapshot for it to find later. Values
// that name no valid vector layer are passed over silently. The layer may be loaded from disk on
// the way.
void VlmProcessingUtils::takeLayerSnapshot( const QVariant &value, VlmProcessingContext &context, const QVariant &fallbackValue,
    VlmProcessingLayerSnapshots &snapshots )
{
  bool selectedFeaturesOnly = false;
  const QVariant val = sourceValue( value, context, selectedFeaturesOnly );
  QString reference;
  VlmVectorLayer *layer = sourceLayer( val, context, fallbackValue, selectedFeaturesOnly, reference );
  if ( !layer || !layer->isValid() )
    return;
  const std::shared_ptr<VlmVectorLayerSnapshot> snapshot = std::make_shared<VlmVectorLayerSnapshot>( layer );
  // Stored under the layer and also under the text that named it, since the later lookup may have
  // either one to go by. The text has to be the one used for the lookup, not the layer's id.
  snapshots.byLayer.insert( layer, snapshot );
  if ( !reference.isEmpty() )
    snapshots.byReference.insert( reference, snapshot );
}

// For comparing and printing sources: " C:\data\a.shp " becomes "C:/data/a.shp". Case is kept.
QString VlmProcessingUtils::normalizeLayerSource( const QString &source )
{
  QString normalized = source;
  normalized.replace( '\\', '/' );
  return normalized.trimmed();
}

// Builds a single-quoted literal that stays on one line. The text it's passed becomes the value
// Python reads back, so it's's four characters give 'it\'s' with the quote escaped, and a bell
// character gives \x07.
QString VlmProcessingUtils::stringToPythonLiteral( const QString &string )
{
  QString result;
  // Room for the text and the two quotes; escapes can make the result longer, and it then grows.
  result.reserve( string.size() + 2 );
  result += '\'';
  for ( int i = 0; i < string.size(); ++i )
  {
    const QChar c = string.at( i );
    const ushort u = c.unicode();
    switch ( u )
    {
      case '\\':
        result += QLatin1String( "\\\\" );
        break;
      case '\'':
        result += QLatin1String( "\\'" );
        break;
      case '\n':
        result += QLatin1String( "\\n" );
        break;
      case '\r':
        result += QLatin1String( "\\r" );
        break;
      case '\t':
        result += QLatin1String( "\\t" );
        break;
      default:
        if ( c.isHighSurrogate() && i + 1 < string.size() && string.at( i + 1 ).isLowSurrogate() )
        {
          // a character outside the basic plane stays as it is
          result += c;
          // The pre-increment takes the second half of the pair and moves the loop past it, so it
          // isn't treated as a lone surrogate on the next turn.
          result += string.at( ++i );
        }
        else if ( u < 0x20 || u == 0x7f || ( u >= 0x80 && u < 0xa0 ) )
          result += QStringLiteral( "\\x%1" ).arg( u, 2, 16, QLatin1Char( '0' ) );
        else if ( u == 0x2028 || u == 0x2029 || c.isSurrogate() )
        {
          // line separators and lone surrogates in escaped form: the literal stays one line
          result += QStringLiteral( "\\u%1" ).arg( u, 4, 16, QLatin1Char( '0' ) );
        }
        else
          result += c;
    }
  }
  result += '\'';
  return result;
}

// Calls itself for lists, maps and static properties, so nested values come out as nested
// literals. The built-in kinds are handled in the switch; the library's own types have ids known
// only at run time and are compared afterwards.
QString VlmProcessingUtils::variantToPythonLiteral( const QVariant &value )
{
  // A null value of a known type gives None as well, not an empty string or a zero.
  if ( !value.isValid() || value.isNull() )
    return QStringLiteral( "None" );
  switch ( value.type() )
  {
    case QVariant::Bool:
      return value.toBool() ? QStringLiteral( "True" ) : QStringLiteral( "False" );
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
      return value.toString();
    case QVariant::Double:
    {
      const double d = value.toDouble();
      if ( std::isnan( d ) )
        return QStringLiteral( "float('nan')" );
      if ( std::isinf( d ) )
        return d > 0 ? QStringLiteral( "float('inf')" ) : QStringLiteral( "float('-inf')" );
      // Looks for the shortest text that reads back as the same number. 0.1 is found with one
      // digit, and 17 digits are enough for every finite double.
      for ( int precision = 1; precision <= 17; ++precision )
      {
        const QString candidate = QString::number( d, 'g', precision );
        // A whole number gets ".0" so that Python reads a float: 3 becomes 3.0. A text with an
        // exponent is a float already, so 100, found with one digit as 1e+02, is left as it is.
        if ( candidate.toDouble() == d )
          return ( candidate.contains( '.' ) || candidate.contains( 'e' ) ) ? candidate : candidate + QStringLiteral( ".0" );
      }
      return QString::number( d, 'g', 17 );
    }
    // Both kinds are read through toList(), so the list of 1 and a gives [1,'a'].
    case QVariant::List:
    case QVariant::StringList:
    {
      QStringList parts;
      for ( const QVariant &v : value.toList() )
        parts << variantToPythonLiteral( v );
      return QStringLiteral( "[%1]" ).arg( parts.join( QStringLiteral( "," ) ) );
    }
    case QVariant::Map:
    {
      // Keys come out in ascending order, as the map keeps them, so equal maps give equal text.
      QStringList parts;
      const QVariantMap map = value.toMap();
      for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
        parts << QStringLiteral( "%1:%2" ).arg( stringToPythonLiteral( it.key() ), variantToPythonLiteral( it.value() ) );
      return QStringLiteral( "{%1}" ).arg( parts.join( QStringLiteral( "," ) ) );
    }
    default:
      break;
  }
  if ( value.userType() == qMetaTypeId<VlmCoordinateReferenceSystem>() )
  {
    const VlmCoordinateReferenceSystem crs = value.value<VlmCoordinateReferenceSystem>();
    // The authority id is preferred for being short; the full WKT stands in when there is none.
    return crs.isValid() ? QStringLiteral( "VlmCoordinateReferenceSystem(%1)" ).arg( stringToPythonLiteral( crs.authid().isEmpty() ? crs.toWkt() : crs.authid() ) )
           : QStringLiteral( "VlmCoordinateReferenceSystem()" );
  }
  if ( value.userType() == qMetaTypeId<VlmProcessingFeatureSourceDefinition>() )
  {
    const VlmProcessingFeatureSourceDefinition def = value.value<VlmProcessingFeatureSourceDefinition>();
    return QStringLiteral( "VlmProcessingFeatureSourceDefinition(%1, selectedFeaturesOnly=%2)" )
           .arg( stringToPythonLiteral( def.source.staticValue().toString() ), def.selectedFeaturesOnly ? QStringLiteral( "True" ) : QStringLiteral( "False" ) );
  }
  // Just the sink's static text is written; the definition's other settings don't appear in the
  // literal.
  if ( value.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
    return stringToPythonLiteral( value.value<VlmProcessingOutputLayerDefinition>().sink.staticValue().toString() );
  if ( value.userType() == qMetaTypeId<VlmProperty>() )
  {
    const VlmProperty property = value.value<VlmProperty>();
    if ( property.propertyType() == VlmProperty::StaticProperty )
      return variantToPythonLiteral( property.staticValue() );
    return QStringLiteral( "VlmProperty.fromExpression(%1)" ).arg( stringToPythonLiteral( property.asExpression() ) );
  }
  // A map layer is written as its source with forward slashes. Other objects fall through to the
  // text conversion below.
  if ( value.canConvert<QObject *>() )
  {
    if ( VlmMapLayer *layer = qobject_cast<VlmMapLayer *>( value.value<QObject *>() ) )
      return stringToPythonLiteral( normalizeLayerSource( layer->source() ) );
  }
  return stringToPythonLiteral( value.toString() );
}

// On return, destination names what was really made: a layer id for a memory layer, or the path
// when an extension was added or the writer changed the name. The caller owns the sink. Failure is
// reported by VlmProcessingException, so null is never returned.
VlmFeatureSink *VlmProcessingUtils::createFeatureSink( QString &destination, VlmProcessingContext &context, const VlmFields &fields,
    VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs, const QVariantMap &createOptions, VlmFeatureSink::SinkFlags )
{
  if ( destination.isEmpty() || destination.startsWith( QLatin1String( "memory:" ) ) )
  {
    // The prefix "memory:" has 7 characters, so "memory:roads" gives "roads". An empty destination
    // gives an empty name here and becomes "output".
    QString layerName = destination.mid( 7 );
    if ( layerName.isEmpty() )
      layerName = QStringLiteral( "output" );
    std::unique_ptr<VlmVectorLayer> layer( VlmMemoryProviderUtils::createMemoryLayer( layerName, fields, geometryType, crs ) );
    if ( !layer || !layer->isValid() )
      throw VlmProcessingException( tr( "Could not create memory layer" ) );
    VlmVectorLayer *vl = layer.release();
    context.temporaryLayerStore()->addMapLayer( vl );
    // The id replaces the text so that mapLayerFromString() can find the layer again in the
    // temporary store.
    destination = vl->id();
    // a run that fails or is canceled removes the layer again: it is no output
    if ( context.mFileOutputs )
      context.mFileOutputs->addMemoryLayer( vl->id() );
    return new MemoryLayerSink( vl, std::unique_ptr<RefusedFeatures>( new RefusedFeatures( vl->name(), context.feedback(), VlmProcessingContext::runFeedback(), context.mFileOutputs ) ) );
  }

  QString path = destination;
  if ( path.startsWith( QLatin1String( "ogr:" ) ) )
    path = path.mid( 4 );
  // A path without an extension gets one that suits the data: "/tmp/roads" becomes
  // "/tmp/roads.gpkg", or "/tmp/roads.csv" for a table without geometry.
  if ( QFileInfo( path ).suffix().isEmpty() )
  {
    path += geometryType == VlmWkbTypes::NoGeometry ? QStringLiteral( ".csv" ) : QStringLiteral( ".gpkg" );
    destination = path;
  }
  // The default is the file name without its last extension, so "roads.v2.gpkg" gives the layer
  // name "roads.v2".
  const QString layerName = createOptions.value( QStringLiteral( "layerName" ), QFileInfo( path ).completeBaseName() ).toString();
  // a device, FIFO or socket at the destination is never replaced by the file written
  QString error;
  if ( !vlmTargetMayBeReplaced( path, &error ) )
    throw VlmProcessingException( tr( "Could not create layer %1: %2" ).arg( destination, error ) );
  // the file replaces its destination whole: never one that the run reads (the writer's rule,
  // asked before anything is written)
  if ( context.mFileOutputs )
  {
    // These options have to describe the same write that VectorFileSink::create() does below,
    // since the check judges by driver, layer name and action.
    VlmVectorFileWriter::SaveVectorOptions writeOptions;
    writeOptions.driverName = sinkDriverName( path, createOptions );
    writeOptions.layerName = layerName;
    writeOptions.actionOnExistingFile = VlmVectorFileWriter::CreateOrOverwriteFile;
    // One layer that the run reads from this destination is enough to refuse it, and the exception
    // leaves before a writer is opened.
    for ( const VlmVectorFileWriterAccess::ReadLayer &read : context.mFileOutputs->readLayers() )
    {
      const QString reason = VlmVectorFileWriterAccess::ownSourceRefusal( read, path, writeOptions );
      if ( !reason.isEmpty() )
        throw VlmProcessingException( tr( "Could not create layer %1: %2" ).arg( destination, reason ) );
    }
  }
  QString writtenName;
  auto output = std::make_shared<VlmProcessingFileOutputs::Output>( path );
  VlmFeatureSink *sink = VectorFileSink::create( output, layerName, fields, geometryType, crs, createOptions,
                         std::unique_ptr<RefusedFeatures>( new RefusedFeatures( path, context.feedback(), VlmProcessingContext::runFeedback(), context.mFileOutputs ) ), error, writtenName );
  if ( !sink )
    throw VlmProcessingException( tr( "Could not create layer %1: %2" ).arg( destination, error ) );
  // the file's name as written (with the extension of the format named by driverName)
  if ( !writtenName.isEmpty() && writtenName != path )
    destination = writtenName;
  // inside a run the file replaces its destination only when the run succeeds
  if ( context.mFileOutputs )
    context.mFileOutputs->add( output );
  return sink;
}

// Hands the sink back through a pointer argument. When createFeatureSink() throws, the assignment
// doesn't happen and the caller's pointer keeps its old value.
void VlmProcessingUtils::createFeatureSinkPython( VlmFeatureSink **sink, QString &destination, VlmProcessingContext &context, const VlmFields &fields,
    VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs, const QVariantMap &createOptions )
{
  *sink = createFeatureSink( destination, context, fields, geometryType, crs, createOptions );
}

// Extents are transformed when both coordinate systems are valid and differ; otherwise they are
// taken as they are. With an invalid crs, extents of layers in different systems are therefore
// joined without conversion.
VlmRectangle VlmProcessingUtils::combineLayerExtents( const QList<VlmMapLayer *> &layers, const VlmCoordinateReferenceSystem &crs )
{
  VlmExtentAccumulator extent;
  for ( const VlmMapLayer *layer : layers )
  {
    if ( !layer )
      continue;
    VlmRectangle layerExtent = layer->extent();
    if ( crs.isValid() && layer->crs().isValid() && layer->crs() != crs )
    {
      try
      {
        const VlmCoordinateTransform ct( layer->crs(), crs, VlmCoordinateTransformContext() );
        layerExtent = ct.transformBoundingBox( layerExtent );
      }
      catch ( const VlmCsException & )
      {
        // A layer whose extent can't be transformed is left out, and the others still count.
        continue;
      }
    }
    // a layer without features reports the null rectangle
    if ( !layerExtent.isNull() )
      extent.add( layerExtent );
  }
  return extent.extent();
}

// Makes a separate destination for each step of an iteration by adding the id to the name. For id
// 3, "/tmp/out.shp" becomes "/tmp/out_3.shp", "memory:x" becomes "memory:x_3" and an invalid input
// becomes "memory:3".
QVariant VlmProcessingUtils::generateIteratingDestination( const QVariant &input, const QVariant &id, VlmProcessingContext &context )
{
  if ( !input.isValid() )
    return QStringLiteral( "memory:%1" ).arg( id.toString() );
  if ( input.userType() == qMetaTypeId<VlmProcessingOutputLayerDefinition>() )
  {
    VlmProcessingOutputLayerDefinition fromVar = input.value<VlmProcessingOutputLayerDefinition>();
    // Works on the sink inside the definition and puts the result back, so the definition's other
    // settings are kept.
    const QVariant res = generateIteratingDestination( fromVar.sink.staticValue(), id, context );
    fromVar.sink = VlmProperty::fromValue( res );
    return fromVar;
  }
  if ( input.userType() == qMetaTypeId<VlmProperty>() )
    return generateIteratingDestination( input.value<VlmProperty>().staticValue(), id, context );
  const QString res = input.toString();
  // Such destinations name no fixed place, so there is nothing to tell apart and they are returned
  // unchanged.
  if ( res == QLatin1String( "TEMPORARY_OUTPUT" ) || res.isEmpty() )
    return res;
  if ( res.startsWith( QLatin1String( "memory:" ) ) )
    return QString( res + '_' + id.toString() );
  const int lastIndex = res.lastIndexOf( '.' );
  // The dot counts as the start of an extension only after the last slash. "/tmp/v1.2/out" has its
  // last dot in a folder name and becomes "/tmp/v1.2/out_3"; "out" has neither, -1 <= -1 holds,
  // and it becomes "out_3".
  if ( lastIndex <= res.lastIndexOf( '/' ) )
    return QString( res + '_' + id.toString() );
  return QString( res.left( lastIndex ) + '_' + id.toString() + res.mid( lastIndex ) );
}

// The folder is made on the first call and shared by later ones; the mutex keeps two threads from
// both creating it. QTemporaryDir removes it with its contents when the static object is destroyed
// at program end.
QString VlmProcessingUtils::tempFolder()
{
  static QMutex mutex;
  QMutexLocker locker( &mutex );
  static std::unique_ptr<QTemporaryDir> sTempFolder;
  if ( !sTempFolder )
    sTempFolder.reset( new QTemporaryDir( QDir::tempPath() + QStringLiteral( "/processing_XXXXXX" ) ) );
  return QDir::cleanPath( sTempFolder->path() );
}

// Each call makes a new folder named by a UUID without braces and dashes, 32 hex digits. The file
// itself can therefore keep the plain base name, and two calls with the same one don't collide.
// The file isn't created.
QString VlmProcessingUtils::generateTempFilename( const QString &basename )
{
  const QString subPath = QUuid::createUuid().toString().remove( '-' ).remove( '{' ).remove( '}' );
  const QString path = tempFolder() + '/' + subPath;
  QDir().mkpath( path );
  // a base name that names folders keeps only its file name
  return path + '/' + QFileInfo( basename ).fileName();
}

// Builds the page from texts keyed by parameter and output names, plus the ALG_ keys for the rest.
// Texts and names are HTML-escaped, so markup in them shows as plain text. Without an algorithm
// the title and both lists are left out.
QString VlmProcessingUtils::formatHelpMapAsHtml( const QVariantMap &map, const VlmProcessingAlgorithm *algorithm )
{
  auto getText = [map]( const QString &key ) -> QString {
    if ( map.contains( key ) )
      return map.value( key ).toString().toHtmlEscaped();
    return QString();
  };
  QString s;
  if ( algorithm )
    s += QStringLiteral( "<html><body><h2>%1</h2>\n" ).arg( algorithm->displayName().toHtmlEscaped() );
  else
    s += QStringLiteral( "<html><body>\n" );
  if ( !getText( QStringLiteral( "ALG_DESC" ) ).isEmpty() )
    s += QStringLiteral( "<p>%1</p>\n" ).arg( getText( QStringLiteral( "ALG_DESC" ) ) );
  if ( algorithm )
  {
    QString inputs;
    for ( const VlmProcessingParameterDefinition *def : algorithm->parameterDefinitions() )
    {
      // Hidden parameters and destinations get no entry under the inputs.
      if ( def->flags() & VlmProcessingParameterDefinition::FlagHidden || def->isDestination() )
        continue;
      inputs += QStringLiteral( "<h3>%1</h3>\n" ).arg( def->description().toHtmlEscaped() );
      // A parameter without a text in the map still gets its heading, followed by an empty
      // paragraph.
      inputs += QStringLiteral( "<p>%1</p>\n" ).arg( getText( def->name() ) );
    }
    if ( !inputs.isEmpty() )
      s += tr( "<h2>Input parameters</h2>\n" ) + inputs;
    QString outputs;
    for ( const VlmProcessingOutputDefinition *def : algorithm->outputDefinitions() )
    {
      outputs += QStringLiteral( "<h3>%1</h3>\n" ).arg( def->description().toHtmlEscaped() );
      outputs += QStringLiteral( "<p>%1</p>\n" ).arg( getText( def->name() ) );
    }
    if ( !outputs.isEmpty() )
      s += tr( "<h2>Outputs</h2>\n" ) + outputs;
  }
  s += QLatin1String( "<br>" );
  if ( !map.value( QStringLiteral( "ALG_CREATOR" ) ).toString().isEmpty() )
    s += tr( "<p align=\"right\">Algorithm author: %1</p>" ).arg( getText( QStringLiteral( "ALG_CREATOR" ) ) );
  if ( !map.value( QStringLiteral( "ALG_HELP_CREATOR" ) ).toString().isEmpty() )
    s += tr( "<p align=\"right\">Help author: %1</p>" ).arg( getText( QStringLiteral( "ALG_HELP_CREATOR" ) ) );
  if ( !map.value( QStringLiteral( "ALG_VERSION" ) ).toString().isEmpty() )
    s += tr( "<p align=\"right\">Algorithm version: %1</p>" ).arg( getText( QStringLiteral( "ALG_VERSION" ) ) );
  s += QLatin1String( "</body></html>" );
  return s;
}

// Returns the layer's own file when the algorithm can read it as it is, and otherwise writes a
// copy and returns its path. A null layer or a cancelled copy gives an empty string; read and
// write failures throw.
QString VlmProcessingUtils::convertToCompatibleFormat( const VlmVectorLayer *layer, bool selectedFeaturesOnly, const QString &baseName,
    const QStringList &compatibleFormats, const QString &preferredFormat, VlmProcessingContext &context, VlmProcessingFeedback *feedback )
{
  if ( !layer )
    return QString();
  const QString path = layer->source().left( vlmSourcePathLength( layer->source() ) );
  const bool hasLayerName = layer->source().contains( QLatin1String( "|layername=" ) );
  const QString suffix = QFileInfo( path ).suffix().toLower();
  // The bare path can't express a selection, a subset filter or a layer name inside the file, so
  // each of these forces a copy even when the extension is accepted.
  const bool requiresTranslation = selectedFeaturesOnly || layer->providerType() != QLatin1String( "ogr" ) || !layer->subsetString().isEmpty()
                                   || !compatibleFormats.contains( suffix, Qt::CaseInsensitive ) || hasLayerName;
  if ( !requiresTranslation )
    return path;

  QString temp = generateTempFilename( baseName + '.' + ( preferredFormat.isEmpty() ? QStringLiteral( "shp" ) : preferredFormat ) );
  // a file that the algorithm reads now, not an output of its run: written when the sink goes
  std::shared_ptr<VlmProcessingFileOutputs> runOutputs;
  // Swapping leaves the context without a run while the sink is made, so the sink isn't registered
  // as a run output. The pointer has to be put back on both ways out, or later outputs would miss
  // the run.
  runOutputs.swap( context.mFileOutputs );
  std::unique_ptr<VlmFeatureSink> sink;
  try
  {
    sink.reset( createFeatureSink( temp, context, layer->fields(), layer->wkbType(), layer->crs() ) );
  }
  catch ( ... )
  {
    context.mFileOutputs = runOutputs;
    throw;
  }
  context.mFileOutputs = runOutputs;
  VlmFeatureIterator it = selectedFeaturesOnly ? layer->getSelectedFeatures() : layer->getFeatures();
  const long long total = selectedFeaturesOnly ? layer->selectedFeatureCount() : layer->featureCount();
  long long current = 0;
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    // An empty path is returned on cancel, so a half-filled copy isn't handed on as the layer.
    if ( feedback && feedback->isCanceled() )
      return QString();
    sink->addFeature( f, VlmFeatureSink::FastInsert );
    // The counter advances inside this call and so only when progress is reported. A total of zero
    // or below, as for an unknown count, skips it and avoids dividing by zero.
    if ( feedback && total > 0 )
      feedback->setProgress( 100.0 * static_cast<double>( ++current ) / static_cast<double>( total ) );
  }
  // a copy of the features that could be read is not the layer the algorithm asked for
  if ( it.hasError() )
    throw VlmProcessingException( it.errorMessage() );
  sink->flushBuffer();
  // the copy is closed, read back and put in place as the sink goes; one that was not written
  // whole is not there
  sink.reset();
  if ( !QFileInfo::exists( temp ) )
    throw VlmProcessingException( tr( "Could not write the copy %1 of the layer %2" ).arg( temp, layer->name() ) );
  // The path may differ from the one generated above, since createFeatureSink() can change it.
  return temp;
}

// Keeps the first list as it is and appends the second, renaming fields whose names are taken.
// Names are compared without regard to case: id, name with ID, size gives id, name, ID_2, size.
VlmFields VlmProcessingUtils::combineFields( const VlmFields &fieldsA, const VlmFields &fieldsB )
{
  VlmFields outFields = fieldsA;
  QSet<QString> usedNames;
  for ( int i = 0; i < fieldsA.count(); ++i )
    usedNames.insert( fieldsA.at( i ).name().toLower() );
  for ( int i = 0; i < fieldsB.count(); ++i )
  {
    VlmField f = fieldsB.at( i );
    if ( usedNames.contains( f.name().toLower() ) )
    {
      int idx = 2;
      QString newName = f.name() + '_' + QString::number( idx );
      // Counts up until a name is free: if id and id_2 are both taken, id becomes id_3.
      while ( usedNames.contains( newName.toLower() ) )
        newName = f.name() + '_' + QString::number( ++idx );
      f.setName( newName );
    }
    // The final name is noted too, so later fields of the second list can't clash with it.
    usedNames.insert( f.name().toLower() );
    outFields.append( f );
  }
  return outFields;
}

// An empty list of names stands for all fields. Unknown names are dropped without a message, so a
// list of unknown names alone gives an empty result and not all fields. The order is that of the
// names.
QList<int> VlmProcessingUtils::fieldNamesToIndices( const QStringList &fieldNames, const VlmFields &fields )
{
  QList<int> indices;
  if ( fieldNames.isEmpty() )
  {
    for ( int i = 0; i < fields.count(); ++i )
      indices << i;
    return indices;
  }
  for ( const QString &name : fieldNames )
  {
    const int idx = fields.lookupField( name );
    if ( idx >= 0 )
      indices << idx;
  }
  return indices;
}

// The fields follow the order of the indices, and an index that doesn't exist is skipped, so the
// result can be shorter than the list.
VlmFields VlmProcessingUtils::indicesToFields( const QList<int> &indices, const VlmFields &fields )
{
  VlmFields fieldsSubset;
  for ( int i : indices )
    if ( fields.exists( i ) )
      fieldsSubset.append( fields.at( i ) );
  return fieldsSubset;
}
