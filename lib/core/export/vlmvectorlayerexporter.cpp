#include "vlmvectorlayerexporter.h"
#include "vlmpathresolver_p.h"
#include "vlmvectorlayersnapshot.h"

#include "vlmcoordinatetransform.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmfeedback.h"
#include "vlmgeometry.h"
#include "vlmmemoryprovider.h"
#include "vlmproviderregistry.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorfilewriter.h"
#include "vlmvectorfilewriteraccess_p.h"
#include "vlmvectorlayer.h"

#include <QFile>
#include <QFileInfo>

#include <cpl_error.h>
#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>

namespace
{
  const int BUFFER_SIZE = 1000;

  //! What an "ogr" destination names and what writing it does to the data source there.
  struct OgrDestination
  {
    QString path;
    QString layerName;
    QString driver;
    bool exists = false;
    VlmVectorFileWriter::ActionOnExistingFile action = VlmVectorFileWriter::CreateOrOverwriteFile;
    //! Why the destination is refused as it stands (an existing data source or layer that is not to be overwritten).
    VlmVectorLayerExporter::ExportError error = VlmVectorLayerExporter::NoError;
    QString errorMessage;
  };

  /**
   * The file (as the writer completes its name), table and driver of the "ogr" destination \a uri
   * (a path, with "|layername=" or the "layerName" option naming the table) and what an export
   * there does: replace the whole file when \a overwrite is set or there is none, else add a
   * table to it.
   */
  OgrDestination ogrDestination( const QString &uri, const QMap<QString, QVariant> &options, bool overwrite )
  {
    OgrDestination d;
    const int pathLength = vlmSourcePathLength( uri );
    d.path = uri.left( pathLength );
    d.layerName = options.value( QStringLiteral( "layerName" ) ).toString();
    const QStringList parts = uri.mid( pathLength ).split( '|' );
    for ( const QString &p : parts.mid( 1 ) )
      if ( p.startsWith( QLatin1String( "layername=" ) ) )
        d.layerName = p.mid( 10 );
    d.driver = options.value( QStringLiteral( "driverName" ) ).toString();
    if ( d.driver.isEmpty() )
      d.driver = VlmVectorFileWriter::driverForExtension( QFileInfo( d.path ).suffix() );
    if ( d.driver.isEmpty() )
      d.driver = QStringLiteral( "GPKG" );
    // the file that the writer writes for the name ("x" is "x.gpkg"): that is the one that
    // exists already or not, and whose tables an export without overwrite keeps
    d.path = VlmVectorFileWriterAccess::writtenFileName( d.path, d.driver, d.layerName );
    d.exists = QFileInfo::exists( d.path );
    if ( d.exists && !overwrite )
    {
      if ( !d.layerName.isEmpty() && VlmVectorFileWriter::targetLayerExists( d.path, d.layerName ) )
      {
        d.error = VlmVectorLayerExporter::ErrCreateLayer;
        d.errorMessage = QStringLiteral( "Layer %1 exists already in %2" ).arg( d.layerName, d.path );
      }
      else if ( d.layerName.isEmpty() || !( VlmVectorFileWriter::editionCapabilities( d.path ) & VlmVectorFileWriter::CanAddNewLayer ) )
      {
        d.error = VlmVectorLayerExporter::ErrCreateDataSource;
        d.errorMessage = QStringLiteral( "The data source %1 exists already" ).arg( d.path );
      }
      else
        d.action = VlmVectorFileWriter::CreateOrOverwriteLayer;
    }
    return d;
  }
}

VlmVectorLayerExporter::VlmVectorLayerExporter( const QString &uri, const QString &provider, const VlmFields &fields,
    VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs, bool overwrite,
    const QMap<QString, QVariant> &options, VlmFeatureSink::SinkFlags )
  : mAttributeCount( fields.count() )
{
  QString dataSource;
  if ( provider == QLatin1String( "ogr" ) )
  {
    const OgrDestination destination = ogrDestination( uri, options, overwrite );
    if ( destination.error != NoError )
    {
      mError = destination.error;
      mErrorMessage = destination.errorMessage;
      ++mErrorCount;
      return;
    }
    const QString &path = destination.path;
    const QString &layerName = destination.layerName;
    const QString &driver = destination.driver;
    const bool exists = destination.exists;
    const VlmVectorFileWriter::ActionOnExistingFile action = destination.action;
    // The features go through the file writer that created the data source: many drivers
    // (GeoJSON, FlatGeobuf, GML, KML...) write a file once and cannot open it again for update,
    // and the writer matches the attributes with the fields that the driver made by name.
    QString newFile, newLayer;
    mOgrDriver = driver;
    mWriter.reset( new VlmVectorFileWriter( path, options.value( QStringLiteral( "fileEncoding" ), QStringLiteral( "UTF-8" ) ).toString(), fields,
                                            geometryType, crs, driver, options.value( QStringLiteral( "datasourceOptions" ) ).toStringList(),
                                            options.value( QStringLiteral( "layerOptions" ) ).toStringList(), &newFile,
                                            VlmVectorFileWriter::NoSymbology, nullptr, layerName, action, &newLayer ) );
    // the writer names the file only once it has created or opened the data source: before
    // that there is nothing of this export to remove
    mOgrFile = newFile;
    mOgrFileCreated = action == VlmVectorFileWriter::CreateOrOverwriteFile || !exists;
    mOgrLayer = newLayer.isEmpty() ? layerName : newLayer;
    if ( mWriter->hasError() != VlmVectorFileWriter::NoError )
    {
      mError = mWriter->hasError() == VlmVectorFileWriter::ErrCreateLayer ? ErrCreateLayer
               : mWriter->hasError() == VlmVectorFileWriter::ErrAttributeCreationFailed ? ErrAttributeCreationFailed
               : mWriter->hasError() == VlmVectorFileWriter::ErrAttributeTypeUnsupported ? ErrAttributeTypeUnsupported
               : ErrCreateDataSource;
      mErrorMessage = mWriter->errorMessage();
      ++mErrorCount;
      // a data source that could not be made whole is not left behind half made
      discardOutput();
      return;
    }
    dataSource = mOgrFile;
    if ( !newLayer.isEmpty() )
      dataSource += QStringLiteral( "|layername=" ) + newLayer;
    mCreatedUri = dataSource;
    return;
  }
  else if ( provider == QLatin1String( "memory" ) )
  {
    dataSource = VlmMemoryProvider::createMemoryUri( fields, geometryType, crs );
  }
  else
  {
    mError = ErrInvalidProvider;
    mErrorMessage = QStringLiteral( "Unable to load %1 provider" ).arg( provider );
    ++mErrorCount;
    return;
  }

  VlmDataProvider *dp = VlmProviderRegistry::instance()->createProvider( provider, dataSource );
  mProvider.reset( dynamic_cast<VlmVectorDataProvider *>( dp ) );
  if ( !mProvider && dp )
    delete dp;
  if ( !mProvider || !mProvider->isValid() )
  {
    mError = ErrInvalidLayer;
    mErrorMessage = QStringLiteral( "Loading of layer failed" );
    ++mErrorCount;
    mProvider.reset();
    return;
  }
  if ( !( mProvider->capabilities() & VlmVectorDataProvider::AddFeatures ) )
  {
    mError = ErrProviderUnsupportedFeature;
    mErrorMessage = QStringLiteral( "Provider %1 cannot add features" ).arg( provider );
    ++mErrorCount;
    mProvider.reset();
    return;
  }
  mCreatedUri = dataSource;
}

VlmVectorLayerExporter::~VlmVectorLayerExporter()
{
  flushBuffer();
}

bool VlmVectorLayerExporter::addFeature( VlmFeature &feature, VlmFeatureSink::Flags )
{
  if ( !mProvider && !mWriter )
    return false;
  if ( mWriter && mWriter->hasError() != VlmVectorFileWriter::NoError )
    return false;
  VlmFeature f( feature );
  VlmAttributes attrs = f.attributes();
  attrs.resize( mAttributeCount );
  f.setAttributes( attrs );
  mBuffer << f;
  if ( mBuffer.size() >= BUFFER_SIZE )
    return flushBuffer();
  return true;
}

bool VlmVectorLayerExporter::addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags )
{
  bool ok = true;
  for ( VlmFeature &f : features )
    ok = addFeature( f, flags ) && ok;
  return ok;
}

bool VlmVectorLayerExporter::flushBuffer()
{
  if ( mBuffer.isEmpty() || ( !mProvider && !mWriter ) )
    return true;
  const int count = mBuffer.size();
  bool ok = true;
  QStringList errors;
  if ( mWriter )
  {
    for ( VlmFeature &f : mBuffer )
    {
      if ( !mWriter->addFeature( f ) )
      {
        ok = false;
        const QString e = mWriter->errorMessage();
        if ( !e.isEmpty() && !errors.contains( e ) )
          errors << e;
        if ( mWriter->hasError() != VlmVectorFileWriter::NoError )
          break; // the writer stopped: nothing more can be written
      }
    }
  }
  else
  {
    ok = mProvider->addFeatures( mBuffer );
    if ( !ok )
      errors = mProvider->errors();
  }
  mBuffer.clear();
  if ( !ok )
  {
    mError = ErrFeatureWriteFailed;
    mErrorMessage = QStringLiteral( "Creation error for features from #%1 to #%2. Provider errors was: %3" )
                    .arg( 0 ).arg( count ).arg( errors.join( '\n' ) );
    ++mErrorCount;
  }
  return ok;
}

void VlmVectorLayerExporter::discardOutput()
{
  mBuffer.clear();
  mProvider.reset();
  // a file written beside its target is dropped, and the target stays as it was
  const bool staged = mWriter && mWriter->stagesOutput();
  if ( mWriter )
    mWriter->abandon();
  mWriter.reset(); // closes the data source
  mCreatedUri.clear();
  if ( mOgrFile.isEmpty() || staged )
  {
    mOgrFile.clear();
    return;
  }
  if ( mOgrFileCreated )
  {
    if ( mOgrDriver == QLatin1String( "ESRI Shapefile" ) )
      VlmVectorFileWriter::deleteShapeFile( mOgrFile );
    else if ( GDALDriverH drv = GDALGetDriverByName( mOgrDriver.toUtf8().constData() ) )
    {
      // the driver knows the side files of its data sets
      CPLPushErrorHandler( CPLQuietErrorHandler );
      GDALDeleteDataset( drv, mOgrFile.toUtf8().constData() );
      CPLPopErrorHandler();
    }
    if ( QFileInfo( mOgrFile ).isFile() )
      QFile::remove( mOgrFile );
    if ( mOgrDriver == QLatin1String( "CSV" ) )
    {
      // GDAL deletes a CSV data set's .csv alone: the type and reference system files that its
      // layer options made beside it (on a /vsi path, which is not staged) go too
      const QString base = mOgrFile.endsWith( QLatin1String( ".csv" ), Qt::CaseInsensitive ) ? mOgrFile.left( mOgrFile.size() - 4 ) : mOgrFile;
      for ( const QString &extension : { QStringLiteral( ".csvt" ), QStringLiteral( ".prj" ) } )
      {
        const QByteArray side = ( base + extension ).toUtf8();
        VSIStatBufL stat;
        if ( VSIStatL( side.constData(), &stat ) == 0 )
          VSIUnlink( side.constData() );
      }
    }
  }
  else if ( !mOgrLayer.isEmpty() )
  {
    // a layer added to a data source that was there before: only the layer goes
    GDALDatasetH ds = GDALOpenEx( mOgrFile.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr );
    if ( ds )
    {
      for ( int i = 0; i < GDALDatasetGetLayerCount( ds ); ++i )
      {
        OGRLayerH l = GDALDatasetGetLayer( ds, i );
        if ( QString::fromUtf8( OGR_L_GetName( l ) ) == mOgrLayer )
        {
          GDALDatasetDeleteLayer( ds, i );
          break;
        }
      }
      GDALClose( ds );
    }
  }
  mOgrFile.clear();
}

QString VlmVectorLayerExporter::ownSourceRefusal( const VlmVectorLayer *layer, const QString &uri, const QString &providerKey,
    const QMap<QString, QVariant> &options )
{
  if ( providerKey != QLatin1String( "ogr" ) )
    return QString();
  const OgrDestination destination = ogrDestination( uri, options, options.value( QStringLiteral( "overwrite" ), false ).toBool() );
  // a destination refused anyway is refused as before, with its own reason
  if ( destination.error != NoError )
    return QString();
  // the writer's rule, on the file and table that the export writes through it
  VlmVectorFileWriter::SaveVectorOptions writeOptions;
  writeOptions.driverName = destination.driver;
  writeOptions.layerName = destination.layerName;
  writeOptions.actionOnExistingFile = destination.action;
  writeOptions.datasourceOptions = options.value( QStringLiteral( "datasourceOptions" ) ).toStringList();
  writeOptions.layerOptions = options.value( QStringLiteral( "layerOptions" ) ).toStringList();
  return VlmVectorFileWriterAccess::ownSourceRefusal( layer, destination.path, writeOptions );
}

VlmVectorLayerExporter::ExportError VlmVectorLayerExporter::exportLayer( VlmVectorLayer *layer, const QString &uri,
    const QString &providerKey, const VlmCoordinateReferenceSystem &destCRS, bool onlySelected, QString *errorMessage,
    const QMap<QString, QVariant> &options, VlmFeedback *feedback )
{
  // a layer is not exported over the file it reads; asked here, where the layer is at hand
  const QString ownSource = ownSourceRefusal( layer, uri, providerKey, options );
  if ( !ownSource.isEmpty() )
  {
    if ( errorMessage )
      *errorMessage = ownSource;
    return ErrCreateDataSource;
  }
  return exportLayer( VlmVectorLayerSnapshot( layer ), uri, providerKey, destCRS, onlySelected, errorMessage, options, feedback );
}

VlmVectorLayerExporter::ExportError VlmVectorLayerExporter::exportLayer( const VlmVectorLayerSnapshot &layer, const QString &uri,
    const QString &providerKey, const VlmCoordinateReferenceSystem &destCRS, bool onlySelected, QString *errorMessage,
    const QMap<QString, QVariant> &options, VlmFeedback *feedback )
{
  auto fail = [errorMessage]( ExportError e, const QString &m ) {
    if ( errorMessage )
      *errorMessage = m;
    return e;
  };
  if ( !layer.isValid() )
    return fail( ErrInvalidLayer, QStringLiteral( "Layer not valid" ) );

  const VlmCoordinateReferenceSystem outputCrs = destCRS.isValid() ? destCRS : layer.crs();
  VlmCoordinateTransform ct;
  if ( destCRS.isValid() && layer.crs().isValid() && !( destCRS == layer.crs() ) )
    ct = VlmCoordinateTransform( layer.crs(), destCRS, VlmCoordinateTransformContext() );

  VlmWkbTypes::Type wkbType = layer.wkbType();
  bool forceMulti = options.value( QStringLiteral( "forceSinglePartGeometryType" ) ).toBool() == false
                    && providerKey == QLatin1String( "ogr" ) && options.value( QStringLiteral( "forceMulti" ) ).toBool();
  if ( forceMulti )
    wkbType = VlmWkbTypes::multiType( wkbType );
  const bool skipAttributes = options.value( QStringLiteral( "skipAttributeCreation" ) ).toBool();
  // a file's OGR sub-types (Int16, Float32, JSON) go with its fields into an OGR output
  const VlmFields fields = skipAttributes ? VlmFields()
                           : providerKey == QLatin1String( "ogr" ) ? layer.ogrTypedFields()
                           : layer.fields();

  const bool overwrite = options.value( QStringLiteral( "overwrite" ), false ).toBool();
  std::unique_ptr<VlmVectorLayerExporter> writer( new VlmVectorLayerExporter( uri, providerKey, fields, wkbType, outputCrs, overwrite, options ) );
  if ( writer->errorCode() != NoError )
    return fail( writer->errorCode(), writer->errorMessage() );

  VlmFeatureRequest request;
  if ( skipAttributes )
    request.setSubsetOfAttributes( QList<int>() );
  if ( onlySelected )
    request.setFilterFids( layer.selectedFeatureIds() );

  const long long total = onlySelected ? layer.selectedFeatureIds().size() : layer.featureCount();
  long long n = 0;
  VlmFeatureIterator it = layer.getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( feedback && feedback->isCanceled() )
    {
      // A canceled export does not leave a half-written data source behind.
      writer->discardOutput();
      return fail( ErrUserCanceled, QStringLiteral( "Export was canceled by user" ) );
    }
    if ( skipAttributes )
      f.setAttributes( VlmAttributes() );
    if ( ct.isValid() && f.hasGeometry() )
    {
      VlmGeometry g = f.geometry();
      try
      {
        g.transform( ct );
      }
      catch ( ... )
      {
        writer->discardOutput();
        return fail( ErrProjection, QStringLiteral( "Failed to transform feature with ID '%1'. Writing stopped." ).arg( f.id() ) );
      }
      f.setGeometry( g );
    }
    if ( forceMulti && f.hasGeometry() )
    {
      VlmGeometry g = f.geometry();
      g.convertToMultiType();
      f.setGeometry( g );
    }
    if ( !writer->addFeature( f ) && writer->errorCode() != NoError )
    {
      writer->discardOutput();
      return fail( writer->errorCode(), writer->errorMessage() );
    }
    ++n;
    if ( feedback && total > 0 )
      feedback->setProgress( 100.0 * n / total );
  }
  // features that could not be read are no part of a finished copy
  if ( it.hasError() )
  {
    writer->discardOutput();
    return fail( ErrFeatureWriteFailed, QStringLiteral( "Export stopped after %1 features: %2" ).arg( n ).arg( it.errorMessage() ) );
  }
  if ( !writer->flushBuffer() || writer->errorCode() != NoError )
  {
    writer->discardOutput();
    return fail( writer->errorCode(), writer->errorMessage() );
  }
  // the file is written only once the writer has closed it whole (and put it in place)
  const bool staged = writer->mWriter && writer->mWriter->stagesOutput();
  if ( writer->mWriter && !writer->mWriter->finish() )
  {
    const QString message = writer->mWriter->errorMessage();
    if ( staged )
      writer->mOgrFile.clear(); // nothing of it was put in place: the target stays as it was
    writer->discardOutput();
    return fail( ErrFeatureWriteFailed, message );
  }
  // what the format changed of the values and names written (cut to its width) is said
  QString notes;
  if ( writer->mWriter )
  {
    long long count = 0;
    notes = VlmVectorFileWriterAccess::noteText( writer->mWriter.get(), &count );
    if ( count > 3 )
      notes += QStringLiteral( "\n(%1 values or names changed in all)" ).arg( count );
  }
  writer.reset();
  return fail( NoError, notes );
}
