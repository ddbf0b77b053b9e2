/*
 * Holds a provider's algorithms in a map keyed by name and picks the file extensions its outputs
 * get. load() runs refreshAlgorithms(), which empties the map and calls the subclass's
 * loadAlgorithms(); that hands each algorithm to addAlgorithm(), which checks, initialises and
 * stores it. The map owns what it stores, so pointers handed out by algorithms() and algorithm()
 * end with the next refresh or with the provider.
 */
#include "vlmprocessingprovider.h"

#include "vlmexception.h"
#include "vlmmessagelog.h"
#include "vlmprocessingalgorithm.h"
#include "vlmsettings.h"

VlmProcessingProvider::VlmProcessingProvider( QObject *parent )
  : QObject( parent )
{}

VlmProcessingProvider::~VlmProcessingProvider()
{
  qDeleteAll( mAlgorithms );
}

QIcon VlmProcessingProvider::icon() const
{
  return QIcon();
}

QString VlmProcessingProvider::svgIconPath() const
{
  return QString();
}

QString VlmProcessingProvider::helpId() const
{
  return QString();
}

QString VlmProcessingProvider::longName() const
{
  return name();
}

// The first entry matters: defaultRasterFileExtension() falls back to it.
QStringList VlmProcessingProvider::supportedOutputRasterLayerExtensions() const
{
  return QStringList() << QStringLiteral( "tif" );
}

QStringList VlmProcessingProvider::supportedOutputVectorLayerExtensions() const
{
  return QStringList() << QStringLiteral( "gpkg" ) << QStringLiteral( "shp" ) << QStringLiteral( "geojson" ) << QStringLiteral( "csv" )
         << QStringLiteral( "gml" ) << QStringLiteral( "kml" ) << QStringLiteral( "sqlite" ) << QStringLiteral( "fgb" );
}

QStringList VlmProcessingProvider::supportedOutputTableExtensions() const
{
  return supportedOutputVectorLayerExtensions();
}

// The user's setting wins when the provider supports it, compared without regard to case and
// returned as the user wrote it. Next comes gpkg, or csv without geometry, and then the first
// supported extension, so a subclass listing just "xlsx" gets "xlsx".
QString VlmProcessingProvider::defaultVectorFileExtension( bool hasGeometry ) const
{
  const QString userDefault = VlmSettings().value( QStringLiteral( "Processing/DefaultOutputVectorLayerExt" ) ).toString();
  const QStringList supported = hasGeometry ? supportedOutputVectorLayerExtensions() : supportedOutputTableExtensions();
  if ( !userDefault.isEmpty() && supported.contains( userDefault, Qt::CaseInsensitive ) )
    return userDefault;
  const QString preferred = hasGeometry ? QStringLiteral( "gpkg" ) : QStringLiteral( "csv" );
  if ( supported.contains( preferred ) )
    return preferred;
  return supported.isEmpty() ? preferred : supported.first();
}

QString VlmProcessingProvider::defaultRasterFileExtension() const
{
  const QString userDefault = VlmSettings().value( QStringLiteral( "Processing/DefaultOutputRasterLayerExt" ) ).toString();
  const QStringList supported = supportedOutputRasterLayerExtensions();
  if ( !userDefault.isEmpty() && supported.contains( userDefault, Qt::CaseInsensitive ) )
    return userDefault;
  return supported.isEmpty() ? QStringLiteral( "tif" ) : supported.first();
}

bool VlmProcessingProvider::supportsNonFileBasedOutput() const
{
  return true;
}

void VlmProcessingProvider::refreshAlgorithms()
{
  // Clearing comes before loading because addAlgorithm() refuses names still in the map.
  qDeleteAll( mAlgorithms );
  mAlgorithms.clear();
  loadAlgorithms();
  emit algorithmsLoaded();
}

QList<const VlmProcessingAlgorithm *> VlmProcessingProvider::algorithms() const
{
  QList<const VlmProcessingAlgorithm *> result;
  for ( VlmProcessingAlgorithm *alg : mAlgorithms )
    result << alg;
  return result;
}

const VlmProcessingAlgorithm *VlmProcessingProvider::algorithm( const QString &name ) const
{
  return mAlgorithms.value( name );
}

bool VlmProcessingProvider::addAlgorithm( VlmProcessingAlgorithm *algorithm )
{
  if ( !algorithm )
    return false;
  const QString algName = algorithm->name();
  if ( algName.isEmpty() || mAlgorithms.contains( algName ) )
  {
    VlmMessageLog::logMessage( tr( "Duplicate or empty algorithm name %1 for provider %2" ).arg( algName, id() ), tr( "Processing" ) );
    return false;
  }
  // The provider is set before initAlgorithm() runs, so the algorithm can already reach it there.
  algorithm->setProvider( this );
  // the provider's own copy is initialised so that its definitions can be queried
  try
  {
    algorithm->initAlgorithm( QVariantMap() );
  }
  catch ( const VlmProcessingException &e )
  {
    // An algorithm whose initialisation throws this exception is still stored below, and the
    // caller gets true.
    VlmMessageLog::logMessage( e.what(), tr( "Processing" ) );
  }
  mAlgorithms.insert( algName, algorithm );
  return true;
}
