#include "vlmvectorlayerexporter.h"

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
#include "vlmvectorlayer.h"

#include <QFile>
#include <QFileInfo>

namespace
{
  const int BUFFER_SIZE = 1000;
}

VlmVectorLayerExporter::VlmVectorLayerExporter( const QString &uri, const QString &provider, const VlmFields &fields,
    VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &crs, bool overwrite,
    const QMap<QString, QVariant> &options, VlmFeatureSink::SinkFlags )
  : mAttributeCount( fields.count() )
{
  QString dataSource;
  if ( provider == QLatin1String( "ogr" ) )
  {
    // The data source is created by the file writer, then written through the provider.
    QString path = uri.section( '|', 0, 0 );
    QString layerName = options.value( QStringLiteral( "layerName" ) ).toString();
    const QStringList parts = uri.split( '|' );
    for ( const QString &p : parts.mid( 1 ) )
      if ( p.startsWith( QLatin1String( "layername=" ) ) )
        layerName = p.mid( 10 );
    QString driver = options.value( QStringLiteral( "driverName" ) ).toString();
    if ( driver.isEmpty() )
      driver = VlmVectorFileWriter::driverForExtension( QFileInfo( path ).suffix() );
    if ( driver.isEmpty() )
      driver = QStringLiteral( "GPKG" );
    const bool exists = QFileInfo::exists( path );
    VlmVectorFileWriter::ActionOnExistingFile action = VlmVectorFileWriter::CreateOrOverwriteFile;
    if ( exists && !overwrite )
    {
      if ( !layerName.isEmpty() && VlmVectorFileWriter::targetLayerExists( path, layerName ) )
      {
        mError = ErrCreateLayer;
        mErrorMessage = QStringLiteral( "Layer %1 exists already in %2" ).arg( layerName, path );
        ++mErrorCount;
        return;
      }
      if ( layerName.isEmpty() || !( VlmVectorFileWriter::editionCapabilities( path ) & VlmVectorFileWriter::CanAddNewLayer ) )
      {
        mError = ErrCreateDataSource;
        mErrorMessage = QStringLiteral( "The data source %1 exists already" ).arg( path );
        ++mErrorCount;
        return;
      }
      action = VlmVectorFileWriter::CreateOrOverwriteLayer;
    }
    QString newFile, newLayer;
    {
      VlmVectorFileWriter writer( path, options.value( QStringLiteral( "fileEncoding" ), QStringLiteral( "UTF-8" ) ).toString(), fields,
                                  geometryType, crs, driver, options.value( QStringLiteral( "datasourceOptions" ) ).toStringList(),
                                  options.value( QStringLiteral( "layerOptions" ) ).toStringList(), &newFile,
                                  VlmVectorFileWriter::NoSymbology, nullptr, layerName, action, &newLayer );
      if ( writer.hasError() != VlmVectorFileWriter::NoError )
      {
        mError = writer.hasError() == VlmVectorFileWriter::ErrCreateLayer ? ErrCreateLayer
                 : writer.hasError() == VlmVectorFileWriter::ErrAttributeCreationFailed ? ErrAttributeCreationFailed
                 : ErrCreateDataSource;
        mErrorMessage = writer.errorMessage();
        ++mErrorCount;
        return;
      }
    }
    dataSource = newFile;
    if ( !newLayer.isEmpty() )
      dataSource += QStringLiteral( "|layername=" ) + newLayer;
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
  if ( !mProvider )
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
  if ( mBuffer.isEmpty() || !mProvider )
    return true;
  const int count = mBuffer.size();
  const bool ok = mProvider->addFeatures( mBuffer );
  mBuffer.clear();
  if ( !ok )
  {
    mError = ErrFeatureWriteFailed;
    const QStringList errors = mProvider->errors();
    mErrorMessage = QStringLiteral( "Creation error for features from #%1 to #%2. Provider errors was: %3" )
                    .arg( 0 ).arg( count ).arg( errors.join( '\n' ) );
    ++mErrorCount;
  }
  return ok;
}

VlmVectorLayerExporter::ExportError VlmVectorLayerExporter::exportLayer( VlmVectorLayer *layer, const QString &uri,
    const QString &providerKey, const VlmCoordinateReferenceSystem &destCRS, bool onlySelected, QString *errorMessage,
    const QMap<QString, QVariant> &options, VlmFeedback *feedback )
{
  auto fail = [errorMessage]( ExportError e, const QString &m ) {
    if ( errorMessage )
      *errorMessage = m;
    return e;
  };
  if ( !layer || !layer->isValid() )
    return fail( ErrInvalidLayer, QStringLiteral( "Layer not valid" ) );

  const VlmCoordinateReferenceSystem outputCrs = destCRS.isValid() ? destCRS : layer->crs();
  VlmCoordinateTransform ct;
  if ( destCRS.isValid() && layer->crs().isValid() && !( destCRS == layer->crs() ) )
    ct = VlmCoordinateTransform( layer->crs(), destCRS, VlmCoordinateTransformContext() );

  VlmWkbTypes::Type wkbType = layer->wkbType();
  bool forceMulti = options.value( QStringLiteral( "forceSinglePartGeometryType" ) ).toBool() == false
                    && providerKey == QLatin1String( "ogr" ) && options.value( QStringLiteral( "forceMulti" ) ).toBool();
  if ( forceMulti )
    wkbType = VlmWkbTypes::multiType( wkbType );
  const bool skipAttributes = options.value( QStringLiteral( "skipAttributeCreation" ) ).toBool();
  const VlmFields fields = skipAttributes ? VlmFields() : layer->fields();

  const bool existedBefore = providerKey == QLatin1String( "ogr" ) && QFileInfo::exists( uri.section( '|', 0, 0 ) );
  const bool overwrite = options.value( QStringLiteral( "overwrite" ), false ).toBool();
  std::unique_ptr<VlmVectorLayerExporter> writer( new VlmVectorLayerExporter( uri, providerKey, fields, wkbType, outputCrs, overwrite, options ) );
  if ( writer->errorCode() != NoError )
    return fail( writer->errorCode(), writer->errorMessage() );

  VlmFeatureRequest request;
  if ( skipAttributes )
    request.setSubsetOfAttributes( QList<int>() );
  if ( onlySelected )
    request.setFilterFids( layer->selectedFeatureIds() );

  const long long total = onlySelected ? layer->selectedFeatureCount() : layer->featureCount();
  long long n = 0;
  VlmFeatureIterator it = layer->getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( feedback && feedback->isCanceled() )
    {
      const QString created = writer->createdUri().section( '|', 0, 0 );
      writer.reset();
      // A canceled export does not leave a half-written data source behind.
      if ( providerKey == QLatin1String( "ogr" ) && !existedBefore && !created.isEmpty() )
      {
        if ( created.endsWith( QLatin1String( ".shp" ), Qt::CaseInsensitive ) )
          VlmVectorFileWriter::deleteShapeFile( created );
        else
          QFile::remove( created );
      }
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
      return fail( writer->errorCode(), writer->errorMessage() );
    ++n;
    if ( feedback && total > 0 )
      feedback->setProgress( 100.0 * n / total );
  }
  if ( !writer->flushBuffer() )
    return fail( writer->errorCode(), writer->errorMessage() );
  const ExportError e = writer->errorCode();
  const QString msg = writer->errorMessage();
  writer.reset();
  if ( e != NoError )
    return fail( e, msg );
  return NoError;
}
