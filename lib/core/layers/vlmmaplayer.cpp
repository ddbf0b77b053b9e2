/*
 * Implements what the kinds of map layer share: identity, source, scales, refresh, style,
 * metadata, undo stacks and deletion. readLayerXml() fills the common fields, lets the layer kind
 * read its own state and applies the style last; writeLayerXml() is its counterpart. Styles and
 * metadata can also be loaded and saved under a URI, which is either a file or a key in the user's
 * SQLite database. Deletion through deleteWhenIdle() respects a use count: while an operation or a
 * queued call is running, the layer is only marked and goes later.
 */
#include "vlmmaplayer.h"
#include "vlmreplaceabletarget.h"
#include "vlmidlequeue.h"
#include "vlmundostackwatch.h"

#include "velm.h"
#include "vlm3drendererregistry.h"
#include "vlmabstract3drenderer.h"
#include "vlmapplication.h"
#include "vlmdataprovider.h"
#include "vlmmaplayerlegend.h"
#include "vlmmaplayerstylemanager.h"
#include "vlmpathresolver.h"
#include "vlmpathresolver_p.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmsymbollayerregistry.h"
#include "vlmvectorlayer.h"
#include "vlmrenderersld_p.h"
#include "vlmxmlutils.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>
#include <QTimer>
#include <QUndoStack>
#include <QUrl>
#include <QUuid>

#include <cmath>

#include <sqlite3.h>

namespace
{
  // The tables of the user database: (uri TEXT PRIMARY KEY, <column> TEXT), keyed by URI; the
  // metadata table (tbl_metadata, column metadata) has the same layout.
  struct DatabaseTable
  {
    // Name and column are put into the SQL text by string formatting, because SQLite cannot bind
    // identifiers as parameters. They must therefore be constants of the code and not come from a
    // document or a user.
    const char *name;
    const char *column;
  };
  const DatabaseTable STYLE_TABLE { "tbl_styles", "style" };

  // Style and metadata files larger than this are refused rather than read into memory.
  const qint64 MAX_DOCUMENT_SIZE = 64 * 1024 * 1024;

  //! The names of the style categories, as written in style files.
  const QList<QPair<VlmMapLayer::StyleCategory, QString>> &categoryNames()
  {
    // Built on the first call and shared by later ones. The order of the entries is the order in
    // which categoriesToString() writes the names.
    static const QList<QPair<VlmMapLayer::StyleCategory, QString>> names
    {
      { VlmMapLayer::LayerConfiguration, QStringLiteral( "LayerConfiguration" ) },
      { VlmMapLayer::Symbology, QStringLiteral( "Symbology" ) },
      { VlmMapLayer::Symbology3D, QStringLiteral( "Symbology3D" ) },
      { VlmMapLayer::Labeling, QStringLiteral( "Labeling" ) },
      { VlmMapLayer::Fields, QStringLiteral( "Fields" ) },
      { VlmMapLayer::Forms, QStringLiteral( "Forms" ) },
      { VlmMapLayer::Actions, QStringLiteral( "Actions" ) },
      { VlmMapLayer::MapTips, QStringLiteral( "MapTips" ) },
      { VlmMapLayer::Diagrams, QStringLiteral( "Diagrams" ) },
      { VlmMapLayer::AttributeTable, QStringLiteral( "AttributeTable" ) },
      { VlmMapLayer::Rendering, QStringLiteral( "Rendering" ) },
      { VlmMapLayer::CustomProperties, QStringLiteral( "CustomProperties" ) },
      { VlmMapLayer::GeometryOptions, QStringLiteral( "GeometryOptions" ) },
    };
    return names;
  }

  // Keeps the names whose flag is set, so Symbology and Labeling together give
  // "Symbology|Labeling". The order comes from the table, which makes the text the same for the
  // same set. No flags give an empty string.
  QString categoriesToString( VlmMapLayer::StyleCategories categories )
  {
    QStringList list;
    for ( const auto &c : categoryNames() )
      if ( categories.testFlag( c.first ) )
        list << c.second;
    return list.join( QLatin1Char( '|' ) );
  }

  //! Reads a whole file of at most MAX_DOCUMENT_SIZE bytes; false with a message otherwise.
  bool readSmallFile( const QString &path, QByteArray &data, QString &message )
  {
    QFile file( path );
    if ( !file.open( QIODevice::ReadOnly ) )
    {
      message = QStringLiteral( "Could not open the file %1: %2" ).arg( path, file.errorString() );
      return false;
    }
    if ( file.size() > MAX_DOCUMENT_SIZE )
    {
      message = QStringLiteral( "The file %1 is too large" ).arg( path );
      return false;
    }
    // Asks for one byte more than the limit of 67108864 bytes. The size tested above may be out of
    // date or, for some special files, zero; if the extra byte arrives, the data is 67108865 bytes
    // long and the next test refuses it. Reading just the limit would cut the document off
    // unnoticed.
    data = file.read( MAX_DOCUMENT_SIZE + 1 );
    if ( data.size() > MAX_DOCUMENT_SIZE )
    {
      message = QStringLiteral( "The file %1 is too large" ).arg( path );
      return false;
    }
    return true;
  }

  //! Writes \a text to \a path atomically (a half-written file never replaces the old one).
  bool writeTextFile( const QString &path, const QString &text, QString *reason = nullptr )
  {
    // a device, FIFO or socket at the path is not replaced by the file
    if ( !vlmTargetMayBeReplaced( path, reason ) )
      return false;
    QSaveFile file( path );
    // Failures from here on leave the reason empty. The callers take an empty reason as a general
    // write failure and use their own message for it.
    if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
      return false;
    const QByteArray bytes = text.toUtf8();
    // A short write, for instance on a full disk, is cancelled, so the temporary file is dropped
    // and the old target stays.
    if ( file.write( bytes ) != bytes.size() )
    {
      file.cancelWriting();
      return false;
    }
    return file.commit();
  }

  // Turns a parse failure into a message with the parser's text and the position. The callers add
  // the file or URI, which is not known here.
  bool parseDocument( QDomDocument &doc, const QByteArray &data, QString &message )
  {
    QString parseError;
    int line = 0;
    int column = 0;
    if ( !doc.setContent( data, &parseError, &line, &column ) )
    {
      message = QStringLiteral( "%1 at line %2 column %3" ).arg( parseError ).arg( line ).arg( column );
      return false;
    }
    return true;
  }

  //! RAII holder of an SQLite connection.
  struct Database
  {
    // Null until open() is called. SQLite usually sets the handle even when opening fails, so the
    // destructor has to close it after a failure too; closing null does nothing.
    sqlite3 *db = nullptr;
    ~Database() { sqlite3_close( db ); }
    bool open( const QString &path, bool create )
    {
      const QByteArray p = QFile::encodeName( path );
      // Reading opens the file read-only, so looking up a style can neither create a database nor
      // change one.
      const int flags = create ? ( SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE ) : SQLITE_OPEN_READONLY;
      if ( sqlite3_open_v2( p.constData(), &db, flags, nullptr ) != SQLITE_OK )
        return false;
      // Waits up to two seconds for a lock held by another connection, instead of failing at once
      // with a busy error.
      sqlite3_busy_timeout( db, 2000 );
      return true;
    }
    // Has to be read before another call on the connection, since SQLite keeps only the latest
    // error. After a failed open it works as long as SQLite has set the handle.
    QString error() const { return db ? QString::fromUtf8( sqlite3_errmsg( db ) ) : QStringLiteral( "no database" ); }
  };

  //! RAII holder of a prepared statement.
  struct Statement
  {
    // Declare a Statement after the Database that it uses, as both functions below do, so that it
    // is destroyed first. sqlite3_close() refuses to close a connection that still has statements
    // which are not finalized.
    sqlite3_stmt *stmt = nullptr;
    ~Statement() { sqlite3_finalize( stmt ); }
    bool prepare( sqlite3 *db, const QString &sql )
    {
      const QByteArray s = sql.toUtf8();
      return sqlite3_prepare_v2( db, s.constData(), s.size(), &stmt, nullptr ) == SQLITE_OK;
    }
    void bind( int index, const QString &value )
    {
      const QByteArray v = value.toUtf8();
      // SQLITE_TRANSIENT makes SQLite take its own copy of the bytes. That is needed because v is
      // gone when this method returns, before the statement is stepped. The index counts from 1.
      sqlite3_bind_text( stmt, index, v.constData(), v.size(), SQLITE_TRANSIENT );
    }
  };

  /**
   * Reads the document stored under \a uri in \a table of the database \a dbPath. The table
   * name is one of the library's constants; the URI is a bound parameter.
   */
  bool loadFromDatabase( const QString &dbPath, const DatabaseTable &table, const QString &uri, QString &xml, QString &message )
  {
    // Tested first so that the message names the absent file, rather than giving SQLite's general
    // text for a failed open.
    if ( !QFileInfo::exists( dbPath ) )
    {
      message = QStringLiteral( "The database %1 does not exist" ).arg( dbPath );
      return false;
    }
    Database database;
    if ( !database.open( dbPath, false ) )
    {
      message = QStringLiteral( "Could not open the database %1: %2" ).arg( dbPath, database.error() );
      return false;
    }
    Statement st;
    if ( !st.prepare( database.db, QStringLiteral( "SELECT %1 FROM %2 WHERE uri=?" ).arg( QLatin1String( table.column ), QLatin1String( table.name ) ) ) )
    {
      message = QStringLiteral( "Could not read the database %1: %2" ).arg( dbPath, database.error() );
      return false;
    }
    st.bind( 1, uri );
    // The URI is the primary key, so there is at most one row and a single step is enough.
    if ( sqlite3_step( st.stmt ) != SQLITE_ROW )
    {
      message = QStringLiteral( "No record for %1 in the database %2" ).arg( uri, dbPath );
      return false;
    }
    // The text is fetched before its size, because fetching it may convert the value and change
    // the byte count. The pointer belongs to the statement, so the text is copied into xml before
    // the statement goes. A NULL column gives an empty string and still counts as found.
    const unsigned char *text = sqlite3_column_text( st.stmt, 0 );
    const int size = sqlite3_column_bytes( st.stmt, 0 );
    xml = text ? QString::fromUtf8( reinterpret_cast<const char *>( text ), size ) : QString();
    return true;
  }

  //! Stores \a xml under \a uri in \a table of the database \a dbPath, over an older record.
  bool saveToDatabase( const QString &dbPath, const DatabaseTable &table, const QString &uri, const QString &xml, QString &message )
  {
    const QFileInfo info( dbPath );
    // SQLite creates the file but not its folders, so they are made here for a first save.
    // mkpath() also succeeds when they exist already.
    if ( !QDir().mkpath( info.absolutePath() ) )
    {
      message = QStringLiteral( "Could not create the folder of the database %1" ).arg( dbPath );
      return false;
    }
    Database database;
    if ( !database.open( dbPath, true ) )
    {
      message = QStringLiteral( "Could not open the database %1: %2" ).arg( dbPath, database.error() );
      return false;
    }
    // Run on each save, so that the first one works on a new database; a table that exists is left
    // as it is.
    const QString create = QStringLiteral( "CREATE TABLE IF NOT EXISTS %1 (uri TEXT PRIMARY KEY NOT NULL, %2 TEXT NOT NULL)" ).arg( QLatin1String( table.name ), QLatin1String( table.column ) );
    char *err = nullptr;
    if ( sqlite3_exec( database.db, create.toUtf8().constData(), nullptr, nullptr, &err ) != SQLITE_OK )
    {
      message = QStringLiteral( "Could not create the table %1 in %2: %3" ).arg( QLatin1String( table.name ), dbPath, QString::fromUtf8( err ) );
      // SQLite allocated this text, so it has to be released with SQLite's own function, after it
      // was copied into the message.
      sqlite3_free( err );
      return false;
    }
    Statement st;
    // With uri as primary key, saving the same URI twice leaves one record that holds the latest
    // text.
    if ( !st.prepare( database.db, QStringLiteral( "INSERT OR REPLACE INTO %1 (uri, %2) VALUES (?, ?)" ).arg( QLatin1String( table.name ), QLatin1String( table.column ) ) ) )
    {
      message = QStringLiteral( "Could not write the database %1: %2" ).arg( dbPath, database.error() );
      return false;
    }
    st.bind( 1, uri );
    st.bind( 2, xml );
    // An insert gives no rows, so SQLITE_DONE is the one result that means the record was written.
    if ( sqlite3_step( st.stmt ) != SQLITE_DONE )
    {
      message = QStringLiteral( "Could not write the database %1: %2" ).arg( dbPath, database.error() );
      return false;
    }
    return true;
  }

  // A missing child gives an empty string, because a null node converts to a null element with
  // empty text. Callers need no test of their own, but they cannot tell a missing element from an
  // empty one.
  QString elementText( const QDomNode &parent, const QString &name )
  {
    return parent.namedItem( name ).toElement().text();
  }

  // Adds the child even when the text is empty. As a text node, the text is escaped by the DOM
  // when the document is written out.
  void addTextElement( QDomNode &parent, QDomDocument &doc, const QString &name, const QString &text )
  {
    QDomElement e = doc.createElement( name );
    e.appendChild( doc.createTextNode( text ) );
    parent.appendChild( e );
  }

  //! The path part of a data source ("/data/a.gpkg|layername=x" gives "/data/a.gpkg").
  QString sourcePath( const QString &source )
  {
    return source.left( vlmSourcePathLength( source ) );
  }

  // XML compares namespace names character by character, so these have to match the strings of the
  // standards exactly.
  const QString SLD_NS = QStringLiteral( "http://www.opengis.net/sld" );
  const QString SE_NS = QStringLiteral( "http://www.opengis.net/se" );
  const QString OGC_NS = QStringLiteral( "http://www.opengis.net/ogc" );
} // namespace

namespace
{
  /**
   * Tells a layer's slots of willBeDeleted when the layer's deferred deletion (deleteLater())
   * is delivered: a Python subclass instance is detached by its own destructor, before the
   * library's destructors could emit it, and a slot that reads the layer would find it gone.
   */
  class VlmDeferredDeletionWatch : public QObject
  {
    public:
      // With the layer as parent, the watch is deleted along with it and nobody has to keep the
      // pointer. The filter sits on the layer itself and so sees its events before the layer
      // handles them.
      explicit VlmDeferredDeletionWatch( VlmMapLayer *layer )
        : QObject( layer )
      {
        layer->installEventFilter( this );
      }

      // Returns false for all events, so that the deletion goes on after the signal. The cast
      // holds because the filter is installed on a VlmMapLayer only. The destructor asks for the
      // signal again later, and emitWillBeDeleted() then returns at once.
      bool eventFilter( QObject *watched, QEvent *event ) override
      {
        if ( event->type() == QEvent::DeferredDelete )
          static_cast<VlmMapLayer *>( watched )->emitWillBeDeleted();
        return false;
      }
  };
}

VlmMapLayer::VlmMapLayer( VlmMapLayer::LayerType type, const QString &name, const QString &source )
  : mDataSource( source )
  , mLayerName( name )
  , mLayerType( type )
{
  // the id is the name (letters, digits and underscores) and a new unique suffix
  QString base = name;
  // Example: "Rivers & lakes" gives the base "Rivers___lakes", followed by one more underscore and
  // the 32 hexadecimal digits of a new UUID. Two layers of the same name thus get different ids.
  // readLayerXml() replaces this id when the XML holds one.
  base.replace( QRegularExpression( QStringLiteral( "[^\\w]" ) ), QStringLiteral( "_" ) );
  mID = base + QLatin1Char( '_' ) + QUuid::createUuid().toString( QUuid::Id128 );

  // Made in the constructor because readStyleManager() and writeStyleManager() use it without a
  // null test.
  mStyleManager = new VlmMapLayerStyleManager( this );
  new VlmDeferredDeletionWatch( this );

  // A repeating timer that is still stopped here. It is meant to run only while auto refresh is
  // enabled and the interval is above zero, which the two setters below see to. A timeout asks for
  // a repaint with the deferred flag set.
  mRefreshTimer = new QTimer( this );
  mRefreshTimer->setSingleShot( false );
  connect( mRefreshTimer, &QTimer::timeout, this, [this] { triggerRepaint( true ); } );
}

VlmMapLayer::~VlmMapLayer()
{
  // the kinds of layer emit it first in their own destructors, while the layer is whole
  emitWillBeDeleted();

  // The layer owns these parts. Each pointer is set to null after its deletion, so code reached
  // while the remaining parts go finds null and not a dangling address.
  delete mRenderer3D;
  mRenderer3D = nullptr;
  delete mLegend;
  mLegend = nullptr;
  delete mStyleManager;
  mStyleManager = nullptr;
  delete mUndoStack;
  mUndoStack = nullptr;
  delete mUndoStackStyles;
  mUndoStackStyles = nullptr;
}

// Deferred deletion, idle deletion and the destructor all come here, in varying order and
// sometimes more than once for one layer. The flag lets the first of them through, so listeners
// get the signal once.
void VlmMapLayer::emitWillBeDeleted()
{
  if ( mWillBeDeletedEmitted )
    return;
  // Set before the signal is sent, so that a slot which leads back here returns at once instead of
  // emitting again.
  mWillBeDeletedEmitted = true;
  emit willBeDeleted();
  // the layer is taken apart next: its undo stacks (cleared as they are deleted) no longer
  // signal, their slots would reach a layer that is half gone
  if ( mUndoStack )
    mUndoStack->blockSignals( true );
  if ( mUndoStackStyles )
    mUndoStackStyles->blockSignals( true );
}

// Deletes the layer at once when nothing uses it and otherwise marks it. While an operation runs,
// the end of the last one posts the deletion; while only a call of the idle queue runs, it is
// posted right here. The caller must not use the layer afterwards, since it may be gone already.
void VlmMapLayer::deleteWhenIdle()
{
  if ( mInUse > 0 )
  {
    // the last running operation posts the deletion when it returns
    mDeletePending = true;
    return;
  }
  if ( VlmIdleQueue::isCallRunning() )
  {
    // a call below (a slot, a reimplementation) may still use the layer
    mDeletePending = true;
    postDeletion();
    return;
  }
  // The signal goes out before delete, while the object still has its full type and slots can read
  // it.
  emitWillBeDeleted();
  delete this;
}

void VlmMapLayer::postDeletion()
{
  // Posted rather than run when the operation returns: the operation may have been called by
  // other library code that goes on using the layer after it.
  VlmIdleQueue::post( this, [this] { deleteIfIdle(); } );
}

// Runs from the idle queue and tests the state again, because it may have changed since the
// deletion was asked for.
void VlmMapLayer::deleteIfIdle()
{
  // an operation started again (in an event loop of a slot): its end posts the deletion
  // again; a layer added to a store again meanwhile stays
  if ( mInUse > 0 || !mDeletePending )
    return;
  emitWillBeDeleted();
  delete this;
}

// Guards an operation on the layer for the lifetime of this object by raising the use count; a
// null layer is accepted. Guards may be nested: when the inner one of two ends, the count drops
// from 2 to 1 and deletion is still held back.
VlmMapLayerInUse::VlmMapLayerInUse( VlmMapLayer *layer )
  : mLayer( layer )
{
  if ( mLayer )
    ++mLayer->mInUse;
}

VlmMapLayerInUse::~VlmMapLayerInUse()
{
  // The decrement stands before the test for a pending deletion, so it runs whether or not one is
  // pending. Only the guard that brings the count to zero posts the deletion.
  if ( mLayer && --mLayer->mInUse == 0 && mLayer->mDeletePending )
    mLayer->postDeletion();
}

// Copies shared settings through the setters of the target, so the target emits its own change
// signals. The id and the data source are not among them: the target keeps those it was made with.
// A null target is ignored.
void VlmMapLayer::clone( VlmMapLayer *layer ) const
{
  if ( !layer )
    return;

  layer->setBlendMode( blendMode() );
  layer->setFlags( flags() );
  layer->setName( name() );
  layer->setShortName( shortName() );
  layer->setTitle( title() );
  layer->setAbstract( abstract() );
  layer->setKeywordList( keywordList() );
  layer->setDataUrl( dataUrl() );
  layer->setDataUrlFormat( dataUrlFormat() );
  layer->setAttribution( attribution() );
  layer->setAttributionUrl( attributionUrl() );
  layer->setMetadataUrl( metadataUrl() );
  layer->setMetadataUrlType( metadataUrlType() );
  layer->setMetadataUrlFormat( metadataUrlFormat() );
  layer->setLegendUrl( legendUrl() );
  layer->setLegendUrlFormat( legendUrlFormat() );
  // The target checks this set against its own id and takes only dependencies whose origin is the
  // user, see setDependencies().
  layer->setDependencies( dependencies() );
  layer->setCrs( crs() );
  layer->setCustomProperties( mCustomProperties );
  layer->setScaleBasedVisibility( hasScaleBasedVisibility() );
  layer->setMinimumScale( minimumScale() );
  layer->setMaximumScale( maximumScale() );
  // Interval first, then the switch: enabling starts the timer with the interval that is already
  // in place.
  layer->setAutoRefreshInterval( autoRefreshInterval() );
  layer->setAutoRefreshEnabled( hasAutoRefreshEnabled() );
  layer->setRefreshOnNofifyMessage( refreshOnNotifyMessage() );
  layer->setRefreshOnNotifyEnabled( isRefreshOnNotifyEnabled() );
}

void VlmMapLayer::setFlags( VlmMapLayer::LayerFlags flags )
{
  // An equal value returns without a signal, so a slot that sets the same flags again cannot start
  // a loop. setName() and setBlendMode() do the same.
  if ( flags == mFlags )
    return;
  mFlags = flags;
  emit flagsChanged();
}

void VlmMapLayer::setName( const QString &name )
{
  if ( name == mLayerName )
    return;
  mLayerName = name;
  emit nameChanged();
}

VlmDataProvider *VlmMapLayer::dataProvider()
{
  // The base class has no provider, so code that works on layers of unknown kind has to expect
  // null.
  return nullptr;
}

const VlmDataProvider *VlmMapLayer::dataProvider() const
{
  return nullptr;
}

void VlmMapLayer::setBlendMode( QPainter::CompositionMode blendMode )
{
  if ( blendMode == mBlendMode )
    return;
  mBlendMode = blendMode;
  // Two signals are sent because the blend mode is part of the style: listeners that watch only
  // the style learn of the change as well.
  emit blendModeChanged( blendMode );
  emit styleChanged();
}

QString VlmMapLayer::publicSource() const
{
  // remove user names and passwords: of URLs and of "key=value" connection strings
  QString s = mDataSource;
  // A value may stand in single quotes, where blanks are allowed, or run up to the next blank.
  // With the next step, "host=h user=u password=p" becomes "host=h" and the blanks that stood
  // between the keys.
  s.replace( QRegularExpression( QStringLiteral( "\\b(password|passwd|pwd)\\s*=\\s*('[^']*'|\\S*)" ), QRegularExpression::CaseInsensitiveOption ), QString() );
  s.replace( QRegularExpression( QStringLiteral( "\\b(user|username)\\s*=\\s*('[^']*'|\\S*)" ), QRegularExpression::CaseInsensitiveOption ), QString() );
  // Drops the text between the slashes and the @ sign. The scheme is captured and put back, so the
  // URL goes on directly with its host.
  s.replace( QRegularExpression( QStringLiteral( "(\\w+://)[^/@\\s]+@" ) ), QStringLiteral( "\\1" ) );
  // If nothing but blanks remains of a source that was not empty, a null string is returned.
  // Otherwise blanks left by removed keys stay in the text, as simplified() is used for the test
  // only.
  return s.simplified().isEmpty() && !mDataSource.isEmpty() ? QString() : s;
}

static void readRenderer3D( VlmMapLayer *layer, const QDomElement &layerElement, const VlmReadWriteContext &context );

// Restores the layer in a fixed order: shared fields, dependencies, metadata, properties, named
// styles, 3D renderer, then the layer kind through readXml(), and the style last. It returns false
// for a null element or when readXml() fails; in the second case the fields read so far stay
// changed.
bool VlmMapLayer::readLayerXml( const QDomElement &layerElement, VlmReadWriteContext &context )
{
  if ( layerElement.isNull() )
    return false;

  // the id, name and source
  const QString id = elementText( layerElement, QStringLiteral( "id" ) );
  // Without a stored id the generated one stays. The id is set this early because
  // setDependencies() compares against it further down.
  if ( !id.isEmpty() )
    mID = id;
  const QString provider = elementText( layerElement, QStringLiteral( "provider" ) );
  // The context's resolver comes first. Only a path that is still relative after it is left for
  // the working-folder step below.
  mDataSource = decodedSource( elementText( layerElement, QStringLiteral( "datasource" ) ), provider, context );
  // a source left relative to the working folder (set by a bad-layer handler, written by hand
  // in a layer definition) names the file GDAL opens from here: it is made absolute, as for a
  // layer made with that source, so that the project stores it relative to itself
  const QString layerType = mLayerType == VectorLayer ? QStringLiteral( "vector" ) : mLayerType == RasterLayer ? QStringLiteral( "raster" ) : QString();
  if ( vlmProviderOpensFilesFromWorkingFolder( layerType, provider ) )
    mDataSource = vlmSourceAgainstWorkingFolder( mDataSource );
  setName( elementText( layerElement, QStringLiteral( "layername" ) ) );
  mShortName = elementText( layerElement, QStringLiteral( "shortname" ) );
  mTitle = elementText( layerElement, QStringLiteral( "title" ) );
  mAbstract = elementText( layerElement, QStringLiteral( "abstract" ) );

  QStringList keywords;
  const QDomElement keywordList = layerElement.firstChildElement( QStringLiteral( "keywordList" ) );
  // The XML holds one element per keyword, while the layer keeps a single string joined with a
  // comma and a blank. writeLayerXml() splits the string at the same separator.
  for ( QDomElement v = keywordList.firstChildElement( QStringLiteral( "value" ) ); !v.isNull(); v = v.nextSiblingElement( QStringLiteral( "value" ) ) )
    keywords << v.text();
  mKeywordList = keywords.join( QLatin1String( ", " ) );

  const QDomElement dataUrl = layerElement.firstChildElement( QStringLiteral( "dataUrl" ) );
  mDataUrl = dataUrl.text();
  mDataUrlFormat = dataUrl.attribute( QStringLiteral( "format" ) );
  const QDomElement legendUrl = layerElement.firstChildElement( QStringLiteral( "legendUrl" ) );
  mLegendUrl = legendUrl.text();
  mLegendUrlFormat = legendUrl.attribute( QStringLiteral( "format" ) );
  const QDomElement attribution = layerElement.firstChildElement( QStringLiteral( "attribution" ) );
  mAttribution = attribution.text();
  mAttributionUrl = attribution.attribute( QStringLiteral( "href" ) );
  const QDomElement metadataUrl = layerElement.firstChildElement( QStringLiteral( "metadataUrl" ) );
  mMetadataUrl = metadataUrl.text();
  mMetadataUrlType = metadataUrl.attribute( QStringLiteral( "type" ) );
  mMetadataUrlFormat = metadataUrl.attribute( QStringLiteral( "format" ) );

  // reference system and extent
  VlmCoordinateReferenceSystem storedCrs;
  const QDomNode srsNode = layerElement.namedItem( QStringLiteral( "srs" ) );
  if ( !srsNode.isNull() )
  {
    storedCrs.readXml( srsNode );
    // No signal is sent, as the layer is only half read. The value is also kept in storedCrs, to
    // be set once more after readXml(). Without the element, the present system stays.
    setCrs( storedCrs, false );
  }
  const QDomElement extentElement = layerElement.firstChildElement( QStringLiteral( "extent" ) );
  if ( !extentElement.isNull() )
  {
    const double xmin = elementText( extentElement, QStringLiteral( "xmin" ) ).toDouble();
    const double ymin = elementText( extentElement, QStringLiteral( "ymin" ) ).toDouble();
    const double xmax = elementText( extentElement, QStringLiteral( "xmax" ) ).toDouble();
    const double ymax = elementText( extentElement, QStringLiteral( "ymax" ) ).toDouble();
    mExtent = VlmRectangle( xmin, ymin, xmax, ymax );
  }

  // refresh, scales and flags
  mAutoRefreshInterval = layerElement.attribute( QStringLiteral( "autoRefreshTime" ), QStringLiteral( "0" ) ).toInt();
  setAutoRefreshEnabled( layerElement.attribute( QStringLiteral( "autoRefreshEnabled" ), QStringLiteral( "0" ) ).toInt() );
  mRefreshOnNofifyMessage = layerElement.attribute( QStringLiteral( "refreshOnNotifyMessage" ) );
  setRefreshOnNotifyEnabled( layerElement.attribute( QStringLiteral( "refreshOnNotifyEnabled" ), QStringLiteral( "0" ) ).toInt() );

  // dependencies
  const QDomElement depsElement = layerElement.firstChildElement( QStringLiteral( "layerDependencies" ) );
  if ( !depsElement.isNull() )
  {
    // setDependencies() judges the set as a whole: if one entry names this layer itself, the set
    // is refused and the present dependencies stay.
    QSet<VlmMapLayerDependency> deps;
    for ( QDomElement e = depsElement.firstChildElement( QStringLiteral( "layer" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "layer" ) ) )
      deps << VlmMapLayerDependency( e.attribute( QStringLiteral( "id" ) ) );
    setDependencies( deps );
  }

  readLayerMetadataXml( layerElement );

  readCustomProperties( layerElement );
  {
    // the named styles keep the files of their symbols as the project stores paths: read
    // from a copy made absolute, so that the caller's element stays as it is
    QDomDocument stylesDocument;
    // The copy needs a parent, because readStyleManager() looks for the manager among the children
    // of the node it gets. If the layer has no manager element, the parent stays empty and the
    // style manager is reset.
    QDomElement styles = stylesDocument.createElement( QStringLiteral( "maplayer" ) );
    stylesDocument.appendChild( styles );
    const QDomElement manager = layerElement.firstChildElement( QStringLiteral( "map-layer-style-manager" ) );
    if ( !manager.isNull() )
    {
      QDomElement copy = stylesDocument.importNode( manager, true ).toElement();
      VlmApplication::symbolLayerRegistry()->resolvePathsInElement( copy, context.pathResolver(), false );
      styles.appendChild( copy );
    }
    readStyleManager( styles );
  }
  readRenderer3D( this, layerElement, context );

  // the layer kind's own state, then the style
  if ( !readXml( layerElement, context ) )
    return false;
  // opening the source gave the layer the system that the source reports: the one written in
  // the project (which the user may have chosen) is what the layer keeps
  if ( storedCrs.isValid() )
    setCrs( storedCrs, false );

  // The result and the message of the style are not passed on: the layer counts as read even when
  // its style could not be applied.
  QString errorMessage;
  readSymbology( layerElement, errorMessage, context, AllStyleCategories );
  return true;
}

bool VlmMapLayer::writeLayerXml( QDomElement &layerElement, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  if ( layerElement.isNull() )
    return false;

  // Counterpart of readLayerXml(): the names of attributes and elements must stay the same in
  // both. If writeXml() fails further down, the method returns false before the style, and the
  // element keeps what was written so far.
  layerElement.setAttribute( QStringLiteral( "autoRefreshTime" ), mAutoRefreshInterval );
  layerElement.setAttribute( QStringLiteral( "autoRefreshEnabled" ), mAutoRefreshEnabled ? 1 : 0 );
  layerElement.setAttribute( QStringLiteral( "refreshOnNotifyEnabled" ), mIsRefreshOnNofifyEnabled ? 1 : 0 );
  layerElement.setAttribute( QStringLiteral( "refreshOnNotifyMessage" ), mRefreshOnNofifyMessage );

  // A null extent is left out; on reading, the missing element leaves the layer's extent alone.
  if ( !mExtent.isNull() )
  {
    QDomElement extentElement = document.createElement( QStringLiteral( "extent" ) );
    // Seventeen significant digits are enough for a double to read back as exactly the same value;
    // fewer could shift the extent a little on each save.
    addTextElement( extentElement, document, QStringLiteral( "xmin" ), QString::number( mExtent.xMinimum(), 'g', 17 ) );
    addTextElement( extentElement, document, QStringLiteral( "ymin" ), QString::number( mExtent.yMinimum(), 'g', 17 ) );
    addTextElement( extentElement, document, QStringLiteral( "xmax" ), QString::number( mExtent.xMaximum(), 'g', 17 ) );
    addTextElement( extentElement, document, QStringLiteral( "ymax" ), QString::number( mExtent.yMaximum(), 'g', 17 ) );
    layerElement.appendChild( extentElement );
  }

  addTextElement( layerElement, document, QStringLiteral( "id" ), mID );
  addTextElement( layerElement, document, QStringLiteral( "datasource" ), encodedSource( source(), context ) );

  QDomElement keywordList = document.createElement( QStringLiteral( "keywordList" ) );
  // "roads, rivers" gives two value elements. Empty pieces are skipped, so an empty string writes
  // a list element without children.
  const QStringList keywords = mKeywordList.split( QStringLiteral( ", " ), Qt::SkipEmptyParts );
  for ( const QString &k : keywords )
    addTextElement( keywordList, document, QStringLiteral( "value" ), k );
  layerElement.appendChild( keywordList );

  addTextElement( layerElement, document, QStringLiteral( "layername" ), mLayerName );
  addTextElement( layerElement, document, QStringLiteral( "shortname" ), mShortName );
  addTextElement( layerElement, document, QStringLiteral( "title" ), mTitle );
  addTextElement( layerElement, document, QStringLiteral( "abstract" ), mAbstract );

  QDomElement dataUrl = document.createElement( QStringLiteral( "dataUrl" ) );
  dataUrl.setAttribute( QStringLiteral( "format" ), mDataUrlFormat );
  dataUrl.appendChild( document.createTextNode( mDataUrl ) );
  layerElement.appendChild( dataUrl );
  QDomElement legendUrl = document.createElement( QStringLiteral( "legendUrl" ) );
  legendUrl.setAttribute( QStringLiteral( "format" ), mLegendUrlFormat );
  legendUrl.appendChild( document.createTextNode( mLegendUrl ) );
  layerElement.appendChild( legendUrl );
  QDomElement attribution = document.createElement( QStringLiteral( "attribution" ) );
  attribution.setAttribute( QStringLiteral( "href" ), mAttributionUrl );
  attribution.appendChild( document.createTextNode( mAttribution ) );
  layerElement.appendChild( attribution );
  QDomElement metadataUrl = document.createElement( QStringLiteral( "metadataUrl" ) );
  metadataUrl.setAttribute( QStringLiteral( "type" ), mMetadataUrlType );
  metadataUrl.setAttribute( QStringLiteral( "format" ), mMetadataUrlFormat );
  metadataUrl.appendChild( document.createTextNode( mMetadataUrl ) );
  layerElement.appendChild( metadataUrl );

  QDomElement srs = document.createElement( QStringLiteral( "srs" ) );
  QDomNode srsNode = srs;
  mCRS.writeXml( srsNode, document );
  layerElement.appendChild( srs );

  QDomElement depsElement = document.createElement( QStringLiteral( "layerDependencies" ) );
  for ( const VlmMapLayerDependency &dep : mDependencies )
  {
    // Presence dependencies are not saved. The others are written with the layer id alone, which
    // is what readLayerXml() builds them from.
    if ( dep.type() != VlmMapLayerDependency::PresenceDependency )
    {
      QDomElement e = document.createElement( QStringLiteral( "layer" ) );
      e.setAttribute( QStringLiteral( "id" ), dep.layerId() );
      depsElement.appendChild( e );
    }
  }
  layerElement.appendChild( depsElement );

  writeLayerMetadataXml( layerElement, document );

  // QDom nodes are handles to shared data: children added through layerNode appear in
  // layerElement. The calls below need a QDomNode that they can take by reference.
  QDomNode layerNode = layerElement;
  writeCustomProperties( layerNode, document );
  writeStyleManager( layerNode, document );
  // the files of the named styles' symbols as the project stores paths
  QDomElement managerElement = layerElement.lastChildElement( QStringLiteral( "map-layer-style-manager" ) );
  // The last such child is the one that writeStyleManager() has just appended. The paths are
  // changed in this written element.
  if ( !managerElement.isNull() )
    VlmApplication::symbolLayerRegistry()->resolvePathsInElement( managerElement, context.pathResolver(), true );
  if ( mRenderer3D )
  {
    QDomElement renderer3DElement = document.createElement( QStringLiteral( "renderer-3d" ) );
    // readRenderer3D() looks this type up in the registry; without it the renderer could not be
    // made again.
    renderer3DElement.setAttribute( QStringLiteral( "type" ), mRenderer3D->type() );
    mRenderer3D->writeXml( renderer3DElement, context );
    layerElement.appendChild( renderer3DElement );
  }

  if ( !writeXml( layerNode, document, context ) )
    return false;

  QString errorMessage;
  return writeSymbology( layerNode, document, errorMessage, context, AllStyleCategories );
}

bool VlmMapLayer::readXml( const QDomNode &layer_node, VlmReadWriteContext &context )
{
  // There is nothing to read beyond the shared fields. Returning true matters, as false would make
  // readLayerXml() stop before the style.
  Q_UNUSED( layer_node )
  Q_UNUSED( context )
  return true;
}

bool VlmMapLayer::writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  // Writes nothing but reports success, so that writeLayerXml() goes on to the style.
  Q_UNUSED( layer_node )
  Q_UNUSED( document )
  Q_UNUSED( context )
  return true;
}

QString VlmMapLayer::encodedSource( const QString &source, const VlmReadWriteContext &context ) const
{
  // file paths (the part before a "|") are stored as the context's resolver says; other
  // sources (URIs, memory layer definitions) pass through unchanged
  return context.pathResolver().writePath( source );
}

QString VlmMapLayer::decodedSource( const QString &source, const QString &dataProvider, const VlmReadWriteContext &context ) const
{
  // The resolver turns the stored path back, the reverse of encodedSource(). The provider makes no
  // difference in this implementation.
  Q_UNUSED( dataProvider )
  return context.pathResolver().readPath( source );
}

void VlmMapLayer::readCustomProperties( const QDomNode &layerNode, const QString &keyStartsWith )
{
  mCustomProperties.readXml( layerNode, keyStartsWith );
}

void VlmMapLayer::writeCustomProperties( QDomNode &layerNode, QDomDocument &doc ) const
{
  mCustomProperties.writeXml( layerNode, doc );
}

void VlmMapLayer::readStyleManager( const QDomNode &layerNode )
{
  // Without a manager element the styles are reset, so those of an earlier read do not stay
  // behind.
  const QDomElement e = layerNode.firstChildElement( QStringLiteral( "map-layer-style-manager" ) );
  if ( !e.isNull() )
    mStyleManager->readXml( e );
  else
    mStyleManager->reset();
}

void VlmMapLayer::writeStyleManager( QDomNode &layerNode, QDomDocument &doc ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "map-layer-style-manager" ) );
  mStyleManager->writeXml( e );
  layerNode.appendChild( e );
}

void VlmMapLayer::writeCommonStyle( QDomElement &layerElement, QDomDocument &document, const VlmReadWriteContext &context,
                                    VlmMapLayer::StyleCategories categories ) const
{
  Q_UNUSED( context )
  if ( layerElement.isNull() )
    return;

  // Each block runs only for a category that was asked for, so a partial style leaves out the
  // rest. readCommonStyle() takes missing values as no change.
  if ( categories.testFlag( Rendering ) )
  {
    layerElement.setAttribute( QStringLiteral( "hasScaleBasedVisibilityFlag" ), hasScaleBasedVisibility() ? 1 : 0 );
    layerElement.setAttribute( QStringLiteral( "maxScale" ), QString::number( maximumScale(), 'g', 17 ) );
    layerElement.setAttribute( QStringLiteral( "minScale" ), QString::number( minimumScale(), 'g', 17 ) );
    // An old child is removed before the new one is added. Otherwise a second write into the same
    // element would leave two, and reading would take the first, older one.
    QDomElement blend = layerElement.firstChildElement( QStringLiteral( "blendMode" ) );
    if ( !blend.isNull() )
      layerElement.removeChild( blend );
    addTextElement( layerElement, document, QStringLiteral( "blendMode" ), QString::number( static_cast<int>( mBlendMode ) ) );
  }

  if ( categories.testFlag( LayerConfiguration ) )
  {
    QDomElement old = layerElement.firstChildElement( QStringLiteral( "flags" ) );
    if ( !old.isNull() )
      layerElement.removeChild( old );
    QDomElement flagsElem = document.createElement( QStringLiteral( "flags" ) );
    // Each flag gets its own element with 1 or 0, so that reading can tell a flag that is off from
    // one that the style does not mention.
    addTextElement( flagsElem, document, QStringLiteral( "Identifiable" ), mFlags.testFlag( Identifiable ) ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    addTextElement( flagsElem, document, QStringLiteral( "Removable" ), mFlags.testFlag( Removable ) ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    addTextElement( flagsElem, document, QStringLiteral( "Searchable" ), mFlags.testFlag( Searchable ) ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    layerElement.appendChild( flagsElem );
  }

  if ( categories.testFlag( CustomProperties ) )
  {
    QDomNode node = layerElement;
    writeCustomProperties( node, document );
  }
}

// Checks the shared values without changing a layer, so that a bad style can be refused before
// anything is applied. Absent values pass, since a style may hold only some of the categories.
bool VlmMapLayer::checkCommonStyle( const QDomElement &element, QString &errorMessage )
{
  bool ok = true;
  for ( const QString &attr : { QStringLiteral( "minScale" ), QStringLiteral( "maxScale" ) } )
  {
    if ( element.hasAttribute( attr ) )
    {
      const double v = element.attribute( attr ).toDouble( &ok );
      // The finiteness test is needed for a value such as "nan", for which the comparison with
      // zero is false. Zero passes: it means no limit, see isInScaleRange().
      if ( !ok || v < 0 || !std::isfinite( v ) )
      {
        errorMessage = QStringLiteral( "Invalid value of %1: %2" ).arg( attr, element.attribute( attr ) );
        return false;
      }
    }
  }
  const QDomElement blend = element.firstChildElement( QStringLiteral( "blendMode" ) );
  if ( !blend.isNull() )
  {
    const int mode = blend.text().toInt( &ok );
    // The blend mode is stored as the number of Qt's enum, and readCommonStyle() casts it back
    // without a further test. A number outside the range or a text that is not a number therefore
    // has to stop here.
    if ( !ok || mode < QPainter::CompositionMode_SourceOver || mode > QPainter::RasterOp_SourceOrNotDestination )
    {
      errorMessage = QStringLiteral( "Invalid blend mode: %1" ).arg( blend.text() );
      return false;
    }
  }
  return true;
}

void VlmMapLayer::readCommonStyle( const QDomElement &layerElement, const VlmReadWriteContext &context,
                                   VlmMapLayer::StyleCategories categories )
{
  Q_UNUSED( context )
  QString message;
  // All values are checked before the first one is applied, so a bad value leaves the shared
  // settings as they were. The message ends here; importNamedStyle() makes the same check itself
  // to be able to report it.
  if ( layerElement.isNull() || !checkCommonStyle( layerElement, message ) )
    return;

  if ( categories.testFlag( Rendering ) )
  {
    // An attribute that is absent keeps the present value. Without these tests a missing scale
    // would be read as 0 and remove the limit.
    if ( layerElement.hasAttribute( QStringLiteral( "hasScaleBasedVisibilityFlag" ) ) )
      setScaleBasedVisibility( layerElement.attribute( QStringLiteral( "hasScaleBasedVisibilityFlag" ) ).toInt() == 1 );
    if ( layerElement.hasAttribute( QStringLiteral( "maxScale" ) ) )
      setMaximumScale( layerElement.attribute( QStringLiteral( "maxScale" ) ).toDouble() );
    if ( layerElement.hasAttribute( QStringLiteral( "minScale" ) ) )
      setMinimumScale( layerElement.attribute( QStringLiteral( "minScale" ) ).toDouble() );
    const QDomElement blend = layerElement.firstChildElement( QStringLiteral( "blendMode" ) );
    if ( !blend.isNull() )
      setBlendMode( static_cast<QPainter::CompositionMode>( blend.text().toInt() ) );
  }

  if ( categories.testFlag( LayerConfiguration ) )
  {
    const QDomElement flagsElem = layerElement.firstChildElement( QStringLiteral( "flags" ) );
    if ( !flagsElem.isNull() )
    {
      // Starts from the present flags, changes those that the element names and sets them in one
      // go, so flagsChanged is emitted at most once.
      LayerFlags f = flags();
      const QList<QPair<LayerFlag, QString>> names { { Identifiable, QStringLiteral( "Identifiable" ) }, { Removable, QStringLiteral( "Removable" ) }, { Searchable, QStringLiteral( "Searchable" ) } };
      for ( const auto &n : names )
      {
        const QDomElement e = flagsElem.firstChildElement( n.second );
        if ( !e.isNull() )
          f.setFlag( n.first, e.text() == QLatin1String( "1" ) );
      }
      setFlags( f );
    }
  }

  if ( categories.testFlag( CustomProperties ) )
    readCustomProperties( layerElement );
}

QString VlmMapLayer::formatLayerName( const QString &name )
{
  // Example: "my__main_roads" becomes "my  main roads", then "my main roads" as simplified() folds
  // runs of blanks, and at last "My main roads". The test for an empty name keeps the access to
  // the first character within the string.
  QString layerName( name );
  layerName.replace( QLatin1Char( '_' ), QLatin1Char( ' ' ) );
  layerName = layerName.simplified();
  if ( !layerName.isEmpty() )
    layerName[0] = layerName.at( 0 ).toUpper();
  return layerName;
}

QString VlmMapLayer::extensionPropertyType( VlmMapLayer::PropertyType type )
{
  switch ( type )
  {
    case Metadata:
      // Must agree with METADATA_EXTENSION, which the metadata methods use instead of this
      // function.
      return QStringLiteral( ".vmx" );
    case Style:
      return QStringLiteral( ".vst" );
  }
  return QString();
}

QString VlmMapLayer::styleURI() const
{
  // The part after the path is cut off first, since "/data/roads.gpkg|layername=x" as a whole
  // names no file. That source gives "/data/roads.vst"; a source that is no file uses
  // publicSource() as its key in the user database.
  const QString path = sourcePath( source() );
  const QFileInfo info( path );
  // completeBaseName() drops only the last extension, so "roads.v2.shp" gives "roads.v2.vst".
  if ( !path.isEmpty() && info.isFile() )
    return info.path() + QLatin1Char( '/' ) + info.completeBaseName() + extensionPropertyType( Style );
  return publicSource();
}

namespace
{
  /**
   * The path resolver for the symbol files of the style file \a path of \a layer: relative to
   * the style file, unless the project that holds the layer keeps absolute paths.
   */
  VlmPathResolver styleFileResolver( const VlmMapLayer *layer, const QString &path )
  {
    // Goes up the chain of parents, since the project need not be the direct owner of the layer.
    // The first project found decides; without one, paths are relative to the style file.
    for ( const QObject *owner = layer->parent(); owner; owner = owner->parent() )
    {
      if ( const VlmProject *project = qobject_cast<const VlmProject *>( owner ) )
      {
        if ( project->readBoolEntry( QStringLiteral( "Paths" ), QStringLiteral( "/Absolute" ) ) )
          return VlmPathResolver();
        break;
      }
    }
    return VlmPathResolver( QFileInfo( path ).absoluteFilePath() );
  }
}

QString VlmMapLayer::loadDefaultStyle( bool &resultFlag )
{
  return loadNamedStyle( styleURI(), resultFlag );
}

bool VlmMapLayer::loadNamedStyleFromDatabase( const QString &db, const QString &uri, QString &qml )
{
  // The message is dropped: the caller learns only whether a record could be read.
  QString message;
  return loadFromDatabase( db, STYLE_TABLE, uri, qml, message );
}

QString VlmMapLayer::loadNamedStyle( const QString &uri, bool &resultFlag, VlmMapLayer::StyleCategories categories )
{
  // Cleared first, so that each early return reports failure. The returned text is a message in
  // both cases, and only the flag tells success.
  resultFlag = false;
  if ( uri.isEmpty() )
    return QStringLiteral( "No style URI given" );

  QByteArray data;
  QString message;
  const QFileInfo info( uri );
  // A file at this path takes precedence; otherwise the URI is looked up as a key in the user
  // database. saveNamedStyle() also writes to a file when one exists there.
  if ( info.isFile() )
  {
    if ( !readSmallFile( uri, data, message ) )
      return message;
  }
  else
  {
    QString xml;
    if ( !loadFromDatabase( VlmApplication::velmUserDatabaseFilePath(), STYLE_TABLE, uri, xml, message ) )
      return QStringLiteral( "Style not found: %1" ).arg( message );
    data = xml.toUtf8();
  }

  QDomDocument doc( QStringLiteral( "velm" ) );
  if ( !parseDocument( doc, data, message ) )
    return QStringLiteral( "Could not read the style %1: %2" ).arg( uri, message );

  QString errorMessage;
  // relative symbol files of a style file are relative to it
  const QString previousBase = mStyleFileBase;
  // Hands the base for relative paths to importNamedStyle() through a field. The former value is
  // put back afterwards, so a load that runs within another one does not lose the outer base. A
  // style from the database gets an empty base.
  mStyleFileBase = info.isFile() ? info.absoluteFilePath() : QString();
  resultFlag = importNamedStyle( doc, errorMessage, categories );
  mStyleFileBase = previousBase;
  if ( !resultFlag )
    return QStringLiteral( "Loading style file %1 failed because:\n%2" ).arg( uri, errorMessage );
  return QStringLiteral( "Loaded the style %1" ).arg( uri );
}

bool VlmMapLayer::importNamedStyle( QDomDocument &doc, QString &errorMessage, VlmMapLayer::StyleCategories categories )
{
  const QDomElement root = doc.documentElement();
  // Styles must have the root that exportNamedStyle() writes. This and the next check run before
  // the layer is touched, so their failures need no restore.
  if ( root.isNull() || root.nodeName() != QLatin1String( "velm" ) )
  {
    errorMessage = QStringLiteral( "Root <velm> element could not be found" );
    return false;
  }
  if ( !checkCommonStyle( root, errorMessage ) )
    return false;

  // keep the present style, so that a style that fails half-way leaves the layer as it was
  QDomDocument before( QStringLiteral( "velm" ) );
  QString exportError;
  // All categories are saved even if fewer are imported, so the restore does not depend on what
  // the failed import has touched. If this export fails, the document stays without a root and the
  // null test below skips the restore.
  exportNamedStyle( before, exportError, VlmReadWriteContext(), AllStyleCategories );

  VlmReadWriteContext context;
  context.setPathResolver( VlmPathResolver( mStyleFileBase ) );
  if ( !readSymbology( root, errorMessage, context, categories ) )
  {
    if ( errorMessage.isEmpty() )
      errorMessage = QStringLiteral( "The style could not be applied" );
    QString restoreError;
    const QDomElement beforeRoot = before.documentElement();
    if ( !beforeRoot.isNull() )
      readSymbology( beforeRoot, restoreError, context, AllStyleCategories );
    return false;
  }
  // Sent only after the whole style was applied; the failure branch above returns without it.
  emit styleChanged();
  return true;
}

void VlmMapLayer::exportNamedStyle( QDomDocument &doc, QString &errorMsg, const VlmReadWriteContext &context,
                                    VlmMapLayer::StyleCategories categories ) const
{
  // Built aside and assigned to doc only at the end. On failure doc stays as it was given and
  // errorMsg is filled, which saveNamedStyle() relies on, as it tests the message alone.
  QDomDocument myDocument( QStringLiteral( "velm" ) );
  QDomElement myRootNode = myDocument.createElement( QStringLiteral( "velm" ) );
  myRootNode.setAttribute( QStringLiteral( "version" ), Velm::VELM_VERSION );
  myRootNode.setAttribute( QStringLiteral( "styleCategories" ), categoriesToString( categories ) );
  myDocument.appendChild( myRootNode );

  // writeSymbology() takes a node by reference; this one refers to the same element as myRootNode,
  // so what it adds ends up in the document.
  QDomNode rootNode = myRootNode;
  if ( !writeSymbology( rootNode, myDocument, errorMsg, context, categories ) )
  {
    if ( errorMsg.isEmpty() )
      errorMsg = QStringLiteral( "Could not save symbology" );
    return;
  }
  doc = myDocument;
}

void VlmMapLayer::exportSldStyle( QDomDocument &doc, QString &errorMsg ) const
{
  // Also built aside and handed over only on success. A vector layer writes its own content,
  // raster and mesh layers are refused with a message, and the other kinds get one rule with their
  // name and scale limits.
  QDomDocument myDocument;
  const QDomNode header = myDocument.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"UTF-8\"" ) );
  myDocument.appendChild( header );

  QDomElement root = myDocument.createElementNS( SLD_NS, QStringLiteral( "StyledLayerDescriptor" ) );
  root.setAttribute( QStringLiteral( "version" ), QStringLiteral( "1.1.0" ) );
  root.setAttribute( QStringLiteral( "xmlns:ogc" ), OGC_NS );
  root.setAttribute( QStringLiteral( "xmlns:se" ), SE_NS );
  myDocument.appendChild( root );

  QDomElement namedLayer = myDocument.createElement( QStringLiteral( "NamedLayer" ) );
  root.appendChild( namedLayer );
  QDomElement nameNode = myDocument.createElement( QStringLiteral( "se:Name" ) );
  nameNode.appendChild( myDocument.createTextNode( name() ) );
  namedLayer.appendChild( nameNode );

  // a vector layer writes its renderer's rules and symbolizers; a layer whose style SLD
  // cannot hold says so instead of writing an empty rule
  if ( const VlmVectorLayer *vl = qobject_cast<const VlmVectorLayer *>( this ) )
  {
    // The name added above is taken out again, so that writeSld() starts from an empty element.
    namedLayer.removeChild( nameNode );
    if ( !vl->writeSld( namedLayer, myDocument, errorMsg ) )
    {
      if ( errorMsg.isEmpty() )
        errorMsg = QStringLiteral( "Could not write the layer's style as SLD" );
      return;
    }
    // Callers take text in errorMsg as a failure, so whatever is left in it has to go before a
    // successful return.
    errorMsg.clear();
    doc = myDocument;
    return;
  }
  if ( type() == RasterLayer || type() == MeshLayer )
  {
    errorMsg = QStringLiteral( "The style of a %1 layer cannot be written as SLD" ).arg( type() == RasterLayer ? QStringLiteral( "raster" ) : QStringLiteral( "mesh" ) );
    return;
  }

  QDomElement userStyle = myDocument.createElement( QStringLiteral( "UserStyle" ) );
  namedLayer.appendChild( userStyle );
  QDomElement styleName = myDocument.createElement( QStringLiteral( "se:Name" ) );
  styleName.appendChild( myDocument.createTextNode( name() ) );
  userStyle.appendChild( styleName );

  QDomElement fts = myDocument.createElement( QStringLiteral( "se:FeatureTypeStyle" ) );
  userStyle.appendChild( fts );
  QDomElement rule = myDocument.createElement( QStringLiteral( "se:Rule" ) );
  fts.appendChild( rule );
  QDomElement ruleName = myDocument.createElement( QStringLiteral( "se:Name" ) );
  ruleName.appendChild( myDocument.createTextNode( name() ) );
  rule.appendChild( ruleName );
  // A limit of 0 means none and is left out. With a minimum scale of 100000 and a maximum scale of
  // 1000, the rule gets the minimum denominator 1000 and the maximum denominator 100000.
  if ( hasScaleBasedVisibility() )
  {
    // SLD's minimum denominator is the most zoomed-in scale (the layer's maximum scale)
    if ( maximumScale() != 0 )
      addTextElement( rule, myDocument, QStringLiteral( "se:MinScaleDenominator" ), QString::number( maximumScale(), 'g', 17 ) );
    if ( minimumScale() != 0 )
      addTextElement( rule, myDocument, QStringLiteral( "se:MaxScaleDenominator" ), QString::number( minimumScale(), 'g', 17 ) );
  }
  errorMsg.clear();
  doc = myDocument;
}

QString VlmMapLayer::saveDefaultStyle( bool &resultFlag )
{
  return saveNamedStyle( styleURI(), resultFlag );
}

QString VlmMapLayer::saveNamedStyle( const QString &uri, bool &resultFlag, StyleCategories categories )
{
  resultFlag = false;
  if ( uri.isEmpty() )
    return QStringLiteral( "No style URI given" );

  QDomDocument myDocument( QStringLiteral( "velm" ) );
  QString errorMsg;
  const QFileInfo info( uri );
  // The style extension means a file, even one that does not exist yet, and so does the path of an
  // existing file. Other URIs become keys of the user database: "/data/roads.vst" makes a file, a
  // connection string makes a record.
  const bool toFile = uri.endsWith( extensionPropertyType( Style ), Qt::CaseInsensitive ) || info.isFile();
  // a style file stores the files of its symbols relative to itself; the database keeps them absolute
  VlmReadWriteContext context;
  if ( toFile )
    context.setPathResolver( styleFileResolver( this, uri ) );
  exportNamedStyle( myDocument, errorMsg, context, categories );
  if ( !errorMsg.isEmpty() )
    return errorMsg;

  // the same style gives the same text in every process
  const QString xml = QString::fromUtf8( VlmXmlUtils::toByteArray( myDocument, 2 ) );
  if ( toFile )
  {
    // Stays empty when the write itself fails, and the general text is used then. When filled, it
    // says why the target may not be replaced.
    QString notReplaced;
    if ( !writeTextFile( uri, xml, &notReplaced ) )
      return notReplaced.isEmpty() ? QStringLiteral( "ERROR: Failed to save the style file %1. Check file permissions and retry." ).arg( uri )
             : QStringLiteral( "ERROR: Failed to save the style file: %1" ).arg( notReplaced );
    resultFlag = true;
    return QStringLiteral( "Created the style file %1" ).arg( uri );
  }

  QString message;
  if ( !saveToDatabase( VlmApplication::velmUserDatabaseFilePath(), STYLE_TABLE, uri, xml, message ) )
    return QStringLiteral( "ERROR: Failed to save the style in the database: %1" ).arg( message );
  resultFlag = true;
  return QStringLiteral( "Saved the style of %1 in the database" ).arg( uri );
}

QString VlmMapLayer::saveSldStyle( const QString &uri, bool &resultFlag ) const
{
  resultFlag = false;
  QDomDocument myDocument;
  QString errorMsg;
  exportSldStyle( myDocument, errorMsg );
  if ( !errorMsg.isEmpty() )
    return errorMsg;

  QString filename = uri;
  // The extension is added only when it is missing, whatever its case: "roads" is written to
  // "roads.sld", while "roads.SLD" stays as it is.
  if ( !filename.endsWith( QLatin1String( ".sld" ), Qt::CaseInsensitive ) )
    filename += QLatin1String( ".sld" );
  QString notReplaced;
  if ( !writeTextFile( filename, myDocument.toString( 2 ), &notReplaced ) )
    return notReplaced.isEmpty() ? QStringLiteral( "ERROR: Failed to save the SLD file %1. Check file permissions and retry." ).arg( filename )
           : QStringLiteral( "ERROR: Failed to save the SLD file: %1" ).arg( notReplaced );
  resultFlag = true;
  // The file is written by now and the flag is true already. What the list names is a note for the
  // user on settings that the file lacks, not a failure.
  const QStringList unheld = vlmSldUnheldProperties( this );
  if ( !unheld.isEmpty() )
    return QStringLiteral( "Created the SLD file %1. SLD cannot hold, and the file leaves out: %2" ).arg( filename, unheld.join( QLatin1String( "; " ) ) );
  return QStringLiteral( "Created the SLD file %1" ).arg( filename );
}

QString VlmMapLayer::loadSldStyle( const QString &uri, bool &resultFlag )
{
  // Unlike the other loaders this one takes files only, and success gives an empty text instead of
  // a message.
  resultFlag = false;
  QByteArray data;
  QString message;
  if ( !readSmallFile( uri, data, message ) )
    return message;

  QDomDocument myDocument;
  if ( !parseDocument( myDocument, data, message ) )
    return QStringLiteral( "Could not read the SLD file %1: %2" ).arg( uri, message );

  const QDomElement myRoot = myDocument.firstChildElement( QStringLiteral( "StyledLayerDescriptor" ) );
  if ( myRoot.isNull() )
    return QStringLiteral( "Error: StyledLayerDescriptor element not found in %1" ).arg( uri );

  // Only the first named layer is handed on to readSld().
  const QDomElement namedLayerElem = myRoot.firstChildElement( QStringLiteral( "NamedLayer" ) );
  if ( namedLayerElem.isNull() )
    return QStringLiteral( "Info: NamedLayer element not found." );

  QString errorMsg;
  resultFlag = readSld( namedLayerElem, errorMsg );
  if ( !resultFlag )
    return QStringLiteral( "Loading style file %1 failed because:\n%2" ).arg( uri, errorMsg );
  return QString();
}

bool VlmMapLayer::readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  // The base class has no style of its own, so it reports failure and leaves the message as it is.
  Q_UNUSED( node )
  Q_UNUSED( errorMessage )
  Q_UNUSED( context )
  Q_UNUSED( categories )
  return false;
}

bool VlmMapLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                              VlmMapLayer::StyleCategories categories ) const
{
  // As in readStyle(): nothing is written, and false tells the caller so.
  Q_UNUSED( node )
  Q_UNUSED( doc )
  Q_UNUSED( errorMessage )
  Q_UNUSED( context )
  Q_UNUSED( categories )
  return false;
}

QUndoStack *VlmMapLayer::undoStack()
{
  // Made on first use, so a layer may have no stack. Code that must not create one tests the
  // pointer instead of calling this, as emitWillBeDeleted() does.
  if ( !mUndoStack )
  {
    mUndoStack = new QUndoStack( this );
    VlmUndoStackWatch::watch( mUndoStack );
    // The layer's slots are connected before the stack is handed out. Qt calls slots in the order
    // of their connection, so the layer is held before the slots of other code run.
    watchUndoStack( mUndoStack );
  }
  return mUndoStack;
}

QUndoStack *VlmMapLayer::undoStackStyles()
{
  // Works as undoStack() does, with a second stack that has its own history.
  if ( !mUndoStackStyles )
  {
    mUndoStackStyles = new QUndoStack( this );
    VlmUndoStackWatch::watch( mUndoStackStyles );
    watchUndoStack( mUndoStackStyles );
  }
  return mUndoStackStyles;
}

void VlmMapLayer::watchUndoStack( QUndoStack *stack )
{
  // Connected before anyone else can connect, so that the layer is in use before the first
  // slot of the emission runs. The layer's own operations hold it already while they push,
  // undo or redo; this covers the stack's members called directly.
  const auto hold = [this] { if ( mInUse == 0 ) holdUntilIdle(); };
  // All six signals are connected, since a change need not emit each of them. Once the first has
  // raised the count, the later ones of the same change find it above zero and do nothing.
  connect( stack, &QUndoStack::indexChanged, this, hold );
  connect( stack, &QUndoStack::cleanChanged, this, hold );
  connect( stack, &QUndoStack::canUndoChanged, this, hold );
  connect( stack, &QUndoStack::canRedoChanged, this, hold );
  connect( stack, &QUndoStack::undoTextChanged, this, hold );
  connect( stack, &QUndoStack::redoTextChanged, this, hold );
}

void VlmMapLayer::holdUntilIdle()
{
  // Several calls before the queue runs raise the count only once, to match the single decrement
  // in the posted call.
  if ( mHeldUntilIdle )
    return;
  mHeldUntilIdle = true;
  ++mInUse;
  // dropped with the layer when something else deletes it first
  VlmIdleQueue::post( this, [this]
  {
    // Flag and count are reset before the test for a pending deletion, because deleteIfIdle()
    // refuses while the count is above zero.
    mHeldUntilIdle = false;
    --mInUse;
    // run once control is back with the outermost caller: none is left that goes on using
    // the layer
    if ( mDeletePending )
      deleteIfIdle();
  } );
}

void VlmMapLayer::setRefreshOnNotifyEnabled( bool enabled )
{
  // the notifications come from the data provider; the flag is kept for when it has one
  mIsRefreshOnNofifyEnabled = enabled;
}

// Reads the layer's 3D renderer through the 3D renderer registry; a type that no registered
// metadata knows leaves the layer without one.
static void readRenderer3D( VlmMapLayer *layer, const QDomElement &layerElement, const VlmReadWriteContext &context )
{
  // Without the element the layer keeps the renderer it has. With an element of an unknown type,
  // or when creating the renderer fails, null is passed on below and the present renderer is
  // removed.
  const QDomElement renderer3DElement = layerElement.firstChildElement( QStringLiteral( "renderer-3d" ) );
  if ( renderer3DElement.isNull() )
    return;
  VlmAbstract3DRenderer *renderer = nullptr;
  {
    QDomElement elem = renderer3DElement;
    if ( Vlm3DRendererAbstractMetadata *metadata = VlmApplication::renderer3DRegistry()->rendererMetadata( renderer3DElement.attribute( QStringLiteral( "type" ) ) ) )
    {
      renderer = metadata->createRenderer( elem, context );
      if ( renderer )
        renderer->readXml( renderer3DElement, context );
    }
  }
  // Ownership goes to the layer here, which deletes the renderer when it is replaced or when the
  // layer goes.
  layer->setRenderer3D( renderer );
}

void VlmMapLayer::setRenderer3D( VlmAbstract3DRenderer *renderer )
{
  // Needed for more than saving a signal: without it, setting the present renderer again would
  // delete it and then keep the pointer.
  if ( renderer == mRenderer3D )
    return;
  delete mRenderer3D;
  mRenderer3D = renderer;
  emit renderer3DChanged();
}

bool VlmMapLayer::isInScaleRange( double scale ) const
{
  // Scales are denominators, so the minimum scale is the larger number. With the limits 100000 and
  // 1000, a scale of 50000 is shown and so is 100000, but 1000 is not: the zoomed-out limit is
  // included, the zoomed-in one is excluded. A limit of 0 is open.
  if ( !mScaleBasedVisibility )
    return true;
  const bool belowMinimum = mMinScale == 0 || scale <= mMinScale;
  const bool aboveMaximum = mMaxScale == 0 || scale > mMaxScale;
  return belowMinimum && aboveMaximum;
}

void VlmMapLayer::setAutoRefreshInterval( int interval )
{
  if ( interval == mAutoRefreshInterval )
    return;
  mAutoRefreshInterval = interval;
  // Starting a running timer restarts it with the new interval. Zero or less stops it while the
  // switch stays on, so a later positive interval starts it again.
  if ( mAutoRefreshEnabled && interval > 0 )
    mRefreshTimer->start( interval );
  else
    mRefreshTimer->stop();
  emit autoRefreshIntervalChanged( interval );
}

void VlmMapLayer::setAutoRefreshEnabled( bool enabled )
{
  // There is no test for an equal value, so enabling twice restarts the period. readLayerXml()
  // needs it this way: it sets the interval field directly and relies on this call to start or
  // stop the timer.
  mAutoRefreshEnabled = enabled;
  if ( enabled && mAutoRefreshInterval > 0 )
    mRefreshTimer->start( mAutoRefreshInterval );
  else
    mRefreshTimer->stop();
}

void VlmMapLayer::setLegend( VlmMapLayerLegend *legend )
{
  if ( legend == mLegend )
    return;
  // The layer takes ownership of the new legend and deletes the old one. Null is accepted and
  // leaves the layer without a legend.
  delete mLegend;
  mLegend = legend;
  if ( mLegend )
    mLegend->setParent( this );
  emit legendChanged();
}

void VlmMapLayer::triggerRepaint( bool deferredUpdate )
{
  emit repaintRequested( deferredUpdate );
}

void VlmMapLayer::emitStyleChanged()
{
  emit styleChanged();
}

QSet<VlmMapLayerDependency> VlmMapLayer::dependencies() const
{
  return mDependencies;
}

bool VlmMapLayer::setDependencies( const QSet<VlmMapLayerDependency> &layers )
{
  // Dependencies of another origin are dropped before the check, so they cannot make it fail. A
  // set that names this layer is refused and changes nothing; an equal set counts as success but
  // sends no signal.
  QSet<VlmMapLayerDependency> deps;
  for ( const VlmMapLayerDependency &dep : layers )
  {
    if ( dep.origin() == VlmMapLayerDependency::FromUser )
      deps << dep;
  }
  if ( hasDependencyCycle( deps ) )
    return false;
  if ( deps == mDependencies )
    return true;
  mDependencies = deps;
  emit dependenciesChanged();
  return true;
}

bool VlmMapLayer::hasDependencyCycle( const QSet<VlmMapLayerDependency> &layers ) const
{
  // a layer that depends on itself is a cycle; the layers of a project are checked by it
  for ( const VlmMapLayerDependency &dep : layers )
  {
    if ( dep.layerId() == mID )
      return true;
  }
  return false;
}

void VlmMapLayer::setCustomProperty( const QString &key, const QVariant &value )
{
  mCustomProperties.setValue( key, value );
}

QVariant VlmMapLayer::customProperty( const QString &value, const QVariant &defaultValue ) const
{
  return mCustomProperties.value( value, defaultValue );
}

void VlmMapLayer::setCustomProperties( const VlmObjectCustomProperties &properties )
{
  // Replaces the whole set, so keys that the new set lacks are gone afterwards.
  mCustomProperties = properties;
}

void VlmMapLayer::removeCustomProperty( const QString &key )
{
  mCustomProperties.remove( key );
}

void VlmMapLayer::setCrs( const VlmCoordinateReferenceSystem &srs, bool emitSignal )
{
  // There is no comparison with the present system, so a call with emitSignal set emits even when
  // nothing differs. readLayerXml() passes false, since the layer is not complete at that point.
  mCRS = srs;
  if ( emitSignal )
    emit crsChanged();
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
  // Names the file beside a data source and also marks a URI as a file in saveNamedMetadata(). It
  // must agree with extensionPropertyType( Metadata ).
  const QString METADATA_EXTENSION = QStringLiteral( ".vmx" );

  //! The format version written into the root element of metadata documents.
  const QString METADATA_DOCUMENT_VERSION = QStringLiteral( "1.0" );

  //! Metadata files larger than this are refused rather than read into memory.
  const qint64 MAX_METADATA_FILE_SIZE = 64 * 1024 * 1024;

  // With these deleters the handles are released on every way out of a function. A statement has
  // to be declared after its database, as the functions below do, so that it is finalized before
  // the connection is closed.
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
    // Wrapped before the result is tested, because SQLite usually hands out a handle even when
    // opening fails, and that one has to be closed too. The caller then gets an empty pointer, so
    // the reason SQLite gives is not available to it.
    SqliteDatabase result( db );
    if ( rc != SQLITE_OK )
      result.reset();
    return result;
  }

  //! Stores \a vmx under the key \a uri in the metadata table of the database \a path.
  bool saveMetadataToDatabase( const QString &path, const QString &uri, const QString &vmx, QString &error )
  {
    // Makes the folder for a first save. If that fails, it shows up as a failed open in the next
    // step.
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
    // An older record of the same URI is replaced, as uri is the primary key. URI and text are
    // bound as parameters, so quotes in them need no escaping.
    if ( sqlite3_prepare_v2( db.get(), "INSERT OR REPLACE INTO tbl_metadata (uri, metadata) VALUES (?, ?)", -1, &raw, nullptr ) != SQLITE_OK )
    {
      error = QObject::tr( "Could not save the metadata in %1: %2" ).arg( path, QString::fromUtf8( sqlite3_errmsg( db.get() ) ) );
      return false;
    }
    // Wrapped only after success: a failed prepare sets the pointer to null, so the return above
    // has nothing to finalize.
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
  // Replaces the metadata as a whole and emits the signal even if nothing differs. The layer's own
  // reference system is not changed by it.
  mMetadata = metadata;
  emit metadataChanged();
}

QString VlmMapLayer::htmlMetadata() const
{
  // The formatter works on a copy, so the page shows the metadata as it is at this call.
  const VlmLayerMetadataFormatter formatter( metadata() );
  QString html = QStringLiteral( "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>%1</title>\n</head>\n<body>\n" )
                 .arg( name().toHtmlEscaped() );
  // Escapes the title but inserts the table as it is, since the formatter returns finished HTML.
  // One arg() call fills the three markers in a single pass, so marker characters within the
  // metadata are left alone.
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
  const QString source = this->source();

  // a file data source, possibly followed by provider options ("|layername=...")
  const QString path = source.left( vlmSourcePathLength( source ) );
  const QFileInfo info( path );
  // "/data/roads.gpkg|layername=x" gives "/data/roads.vmx", beside the data. A source that is not
  // a file is returned whole and serves as the key in the user database.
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
  // Set to true only after the import, so each earlier return means failure, and the layer then
  // still has its former metadata.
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
    // One byte over the limit is asked for, so that a file which grew after the size test is
    // caught by the length test below and not cut off.
    content = file.read( MAX_METADATA_FILE_SIZE + 1 );
    // A read that breaks off may leave part of the content, so the error is tested before the
    // parser sees it.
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
  // False stands for all failures alike: no database, no table or no record. The output is changed
  // only when a record was found.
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

  // Fetched before its size, as in loadFromDatabase(), and copied before the statement is
  // finalized and the pointer becomes invalid.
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
  // The document is made before the target is chosen, so a failed export writes nothing.
  exportNamedMetadata( document, error );
  if ( !error.isEmpty() )
    return error;
  const QByteArray content = document.toByteArray( 2 );

  const QFileInfo info( uri );
  // An existing path or the metadata extension means a file; other URIs become records in the user
  // database. The choice has to fit loadNamedMetadata(), which looks for a file first, so that
  // what was saved is found again.
  if ( info.exists() || uri.endsWith( METADATA_EXTENSION, Qt::CaseInsensitive ) )
  {
    // written to a temporary file first: a failed save never leaves a truncated file behind;
    // a device, FIFO or socket at the path is not replaced
    QString notReplaced;
    if ( !vlmTargetMayBeReplaced( uri, &notReplaced ) )
      return QObject::tr( "Could not save the metadata file %1: %2" ).arg( uri, notReplaced );
    QSaveFile file( uri );
    // The steps run from left to right and stop at the first failure. The content appears at the
    // URI only when commit() succeeds.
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
  // Accepts the metadata element as the root itself or as a child of another root, which is the
  // layout that exportNamedMetadata() writes.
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
  // Sends metadataChanged once, after a complete read.
  setMetadata( read );
  return true;
}

void VlmMapLayer::exportNamedMetadata( QDomDocument &doc, QString &errorMsg ) const
{
  // Builds a root with the format version and one metadata child, as importNamedMetadata() expects
  // it. The result is assigned to doc only at the end; on failure errorMsg is set and doc stays as
  // it was given.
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

  // Read into a new object, so an element that cannot be read leaves the layer's metadata as it
  // was. Neither this case nor a missing element is reported to the caller.
  VlmLayerMetadata read;
  if ( read.readMetadataXml( metadataElement ) )
    setMetadata( read );
}

void VlmMapLayer::writeLayerMetadataXml( QDomElement &layerElement, QDomDocument &document ) const
{
  QDomElement metadataElement = document.createElement( QStringLiteral( "resourceMetadata" ) );
  // The element is attached only once it is filled, so a failed write leaves no half-filled child
  // in the layer's XML.
  if ( metadata().writeMetadataXml( metadataElement, document ) )
    layerElement.appendChild( metadataElement );
}
