#include "vlmmaplayer.h"

VlmMapLayer::VlmMapLayer( const QString &name, QObject *parent )
  : QObject( parent )
  , mName( name )
{
}

VlmMapLayer::~VlmMapLayer()
{
  emit willBeDeleted();
}

// metadata

#include "vlmapplication.h"
#include "vlmlayermetadataformatter.h"
#include "vlmmetadataxml.h"
#include "vlmvectorlayer.h"

#include <QDir>
#include <QDomDocument>
#include <QDomImplementation>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sqlite3.h>

#include <memory>

namespace
{
  const QString METADATA_EXTENSION = QStringLiteral( ".vmx" );

  //! The format version written into the root element of metadata documents.
  const QString METADATA_DOCUMENT_VERSION = QStringLiteral( "1.0" );

  //! Metadata files larger than this are refused rather than read into memory.
  const qint64 MAX_METADATA_FILE_SIZE = 64 * 1024 * 1024;

  struct SqliteCloser
  {
    void operator()( sqlite3 *db ) const { sqlite3_close( db ); }
  };
  struct SqliteFinalizer
  {
    void operator()( sqlite3_stmt *statement ) const { sqlite3_finalize( statement ); }
  };
  using SqliteDatabase = std::unique_ptr<sqlite3, SqliteCloser>;
  using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalizer>;

  SqliteDatabase openDatabase( const QString &path, int flags )
  {
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2( QFile::encodeName( path ).constData(), &db, flags, nullptr );
    SqliteDatabase result( db );
    if ( rc != SQLITE_OK )
      result.reset();
    return result;
  }

  //! Stores \a vmx under the key \a uri in the metadata table of the database \a path.
  bool saveMetadataToDatabase( const QString &path, const QString &uri, const QString &vmx, QString &error )
  {
    QDir().mkpath( QFileInfo( path ).absolutePath() );
    SqliteDatabase db = openDatabase( path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE );
    if ( !db )
    {
      error = QObject::tr( "Could not open the user database %1" ).arg( path );
      return false;
    }
    char *message = nullptr;
    if ( sqlite3_exec( db.get(), "CREATE TABLE IF NOT EXISTS tbl_metadata (uri TEXT PRIMARY KEY NOT NULL, metadata TEXT NOT NULL)", nullptr, nullptr, &message ) != SQLITE_OK )
    {
      error = QObject::tr( "Could not create the metadata table of %1: %2" ).arg( path, QString::fromUtf8( message ) );
      sqlite3_free( message );
      return false;
    }
    sqlite3_stmt *raw = nullptr;
    if ( sqlite3_prepare_v2( db.get(), "INSERT OR REPLACE INTO tbl_metadata (uri, metadata) VALUES (?, ?)", -1, &raw, nullptr ) != SQLITE_OK )
    {
      error = QObject::tr( "Could not save the metadata in %1: %2" ).arg( path, QString::fromUtf8( sqlite3_errmsg( db.get() ) ) );
      return false;
    }
    SqliteStatement statement( raw );
    const QByteArray key = uri.toUtf8();
    const QByteArray value = vmx.toUtf8();
    sqlite3_bind_text( statement.get(), 1, key.constData(), key.size(), SQLITE_TRANSIENT );
    sqlite3_bind_text( statement.get(), 2, value.constData(), value.size(), SQLITE_TRANSIENT );
    if ( sqlite3_step( statement.get() ) != SQLITE_DONE )
    {
      error = QObject::tr( "Could not save the metadata in %1: %2" ).arg( path, QString::fromUtf8( sqlite3_errmsg( db.get() ) ) );
      return false;
    }
    return true;
  }
}

const VlmLayerMetadata &VlmMapLayer::metadata() const
{
  return mMetadata;
}

void VlmMapLayer::setMetadata( const VlmLayerMetadata &metadata )
{
  mMetadata = metadata;
  emit metadataChanged();
}

QString VlmMapLayer::htmlMetadata() const
{
  const VlmLayerMetadataFormatter formatter( metadata() );
  QString html = QStringLiteral( "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n</head>\n<body>\n" )
                 .arg( name().toHtmlEscaped() );
  const auto section = [&html]( const QString &id, const QString &title, const QString &table )
  {
    html += QStringLiteral( "<div class=\"section\" id=\"%1\">\n<h1>%2</h1>\n%3</div>\n" ).arg( id, title.toHtmlEscaped(), table );
  };
  section( QStringLiteral( "identification" ), QObject::tr( "Identification" ), formatter.identificationSectionHtml() );
  section( QStringLiteral( "extent" ), QObject::tr( "Extent" ), formatter.extentSectionHtml() );
  section( QStringLiteral( "access" ), QObject::tr( "Access" ), formatter.accessSectionHtml() );
  section( QStringLiteral( "contacts" ), QObject::tr( "Contacts" ), formatter.contactsSectionHtml() );
  section( QStringLiteral( "links" ), QObject::tr( "Links" ), formatter.linksSectionHtml() );
  section( QStringLiteral( "history" ), QObject::tr( "History" ), formatter.historySectionHtml() );
  html += QLatin1String( "</body>\n</html>\n" );
  return html;
}

QString VlmMapLayer::metadataUri() const
{
  QString source;
  if ( const VlmVectorLayer *vectorLayer = qobject_cast<const VlmVectorLayer *>( this ) )
    source = vectorLayer->source();

  // a file data source, possibly followed by provider options ("|layername=...")
  const QString path = source.section( QLatin1Char( '|' ), 0, 0 );
  const QFileInfo info( path );
  if ( !path.isEmpty() && info.isFile() )
    return info.path() + QLatin1Char( '/' ) + info.completeBaseName() + METADATA_EXTENSION;
  return source;
}

QString VlmMapLayer::loadDefaultMetadata( bool &resultFlag )
{
  return loadNamedMetadata( metadataUri(), resultFlag );
}

QString VlmMapLayer::loadNamedMetadata( const QString &uri, bool &resultFlag )
{
  resultFlag = false;
  if ( uri.isEmpty() )
    return QObject::tr( "No metadata URI was given" );

  QByteArray content;
  QFile file( uri );
  if ( file.exists() )
  {
    if ( !file.open( QIODevice::ReadOnly ) )
      return QObject::tr( "Could not open the metadata file %1: %2" ).arg( uri, file.errorString() );
    if ( file.size() > MAX_METADATA_FILE_SIZE )
      return QObject::tr( "The metadata file %1 is too large" ).arg( uri );
    content = file.read( MAX_METADATA_FILE_SIZE + 1 );
    if ( file.error() != QFileDevice::NoError )
      return QObject::tr( "Could not read the metadata file %1: %2" ).arg( uri, file.errorString() );
    if ( content.size() > MAX_METADATA_FILE_SIZE )
      return QObject::tr( "The metadata file %1 is too large" ).arg( uri );
  }
  else
  {
    QString vmx;
    if ( !loadNamedMetadataFromDatabase( VlmApplication::velmUserDatabaseFilePath(), uri, vmx ) )
      return QObject::tr( "No metadata file or user database record was found for %1" ).arg( uri );
    content = vmx.toUtf8();
  }

  QDomDocument document;
  QString error;
  if ( !VlmMetadataXml::parseDocument( content, document, error ) )
    return QObject::tr( "The metadata of %1 could not be read: %2" ).arg( uri, error );

  if ( !importNamedMetadata( document, error ) )
    return QObject::tr( "The metadata of %1 could not be read: %2" ).arg( uri, error );

  resultFlag = true;
  return QObject::tr( "Loaded metadata from %1" ).arg( uri );
}

bool VlmMapLayer::loadNamedMetadataFromDatabase( const QString &db, const QString &uri, QString &vmx )
{
  if ( db.isEmpty() || !QFileInfo( db ).isFile() )
    return false;

  SqliteDatabase database = openDatabase( db, SQLITE_OPEN_READONLY );
  if ( !database )
    return false;

  sqlite3_stmt *raw = nullptr;
  if ( sqlite3_prepare_v2( database.get(), "SELECT metadata FROM tbl_metadata WHERE uri = ?", -1, &raw, nullptr ) != SQLITE_OK )
    return false;
  SqliteStatement statement( raw );
  const QByteArray key = uri.toUtf8();
  sqlite3_bind_text( statement.get(), 1, key.constData(), key.size(), SQLITE_TRANSIENT );
  if ( sqlite3_step( statement.get() ) != SQLITE_ROW )
    return false;

  const char *text = reinterpret_cast<const char *>( sqlite3_column_text( statement.get(), 0 ) );
  vmx = QString::fromUtf8( text, sqlite3_column_bytes( statement.get(), 0 ) );
  return true;
}

QString VlmMapLayer::saveDefaultMetadata( bool &resultFlag )
{
  return saveNamedMetadata( metadataUri(), resultFlag );
}

QString VlmMapLayer::saveNamedMetadata( const QString &uri, bool &resultFlag )
{
  resultFlag = false;
  if ( uri.isEmpty() )
    return QObject::tr( "No metadata URI was given" );

  QDomDocument document;
  QString error;
  exportNamedMetadata( document, error );
  if ( !error.isEmpty() )
    return error;
  const QByteArray content = document.toByteArray( 2 );

  const QFileInfo info( uri );
  if ( info.exists() || uri.endsWith( METADATA_EXTENSION, Qt::CaseInsensitive ) )
  {
    // written to a temporary file first: a failed save never leaves a truncated file behind
    QSaveFile file( uri );
    if ( !file.open( QIODevice::WriteOnly ) || file.write( content ) != content.size() || !file.commit() )
      return QObject::tr( "Could not save the metadata file %1: %2" ).arg( uri, file.errorString() );
    resultFlag = true;
    return QObject::tr( "Created default metadata file as %1" ).arg( uri );
  }

  const QString database = VlmApplication::velmUserDatabaseFilePath();
  if ( !saveMetadataToDatabase( database, uri, QString::fromUtf8( content ), error ) )
    return error;
  resultFlag = true;
  return QObject::tr( "Saved the metadata of %1 in the user database" ).arg( uri );
}

bool VlmMapLayer::importNamedMetadata( QDomDocument &document, QString &errorMessage )
{
  const QDomElement root = document.documentElement();
  if ( root.isNull() )
  {
    errorMessage = QObject::tr( "The metadata document is empty" );
    return false;
  }
  const QDomElement metadataElement = root.tagName() == QLatin1String( "resourceMetadata" )
                                      ? root : root.firstChildElement( QStringLiteral( "resourceMetadata" ) );
  if ( metadataElement.isNull() )
  {
    errorMessage = QObject::tr( "The document holds no <resourceMetadata> element" );
    return false;
  }

  // read into a new object: a document that fails leaves the layer's metadata as it was
  VlmLayerMetadata read;
  if ( !read.readMetadataXml( metadataElement ) )
  {
    errorMessage = QObject::tr( "The <resourceMetadata> element could not be read" );
    return false;
  }
  setMetadata( read );
  return true;
}

void VlmMapLayer::exportNamedMetadata( QDomDocument &doc, QString &errorMsg ) const
{
  QDomImplementation implementation;
  const QDomDocumentType type = implementation.createDocumentType( QStringLiteral( "vlm" ), QString(), QString() );
  QDomDocument document( type );
  QDomElement root = document.createElement( QStringLiteral( "vlm" ) );
  root.setAttribute( QStringLiteral( "version" ), METADATA_DOCUMENT_VERSION );
  document.appendChild( root );
  QDomElement metadataElement = document.createElement( QStringLiteral( "resourceMetadata" ) );
  root.appendChild( metadataElement );
  if ( !metadata().writeMetadataXml( metadataElement, document ) )
  {
    errorMsg = QObject::tr( "Could not save metadata" );
    return;
  }
  doc = document;
}

void VlmMapLayer::readLayerMetadataXml( const QDomElement &layerElement )
{
  const QDomElement metadataElement = layerElement.firstChildElement( QStringLiteral( "resourceMetadata" ) );
  if ( metadataElement.isNull() )
    return;

  VlmLayerMetadata read;
  if ( read.readMetadataXml( metadataElement ) )
    setMetadata( read );
}

void VlmMapLayer::writeLayerMetadataXml( QDomElement &layerElement, QDomDocument &document ) const
{
  QDomElement metadataElement = document.createElement( QStringLiteral( "resourceMetadata" ) );
  if ( metadata().writeMetadataXml( metadataElement, document ) )
    layerElement.appendChild( metadataElement );
}
