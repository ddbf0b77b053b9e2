/*
 * Holds an open map project and moves it between memory and a plain file, a zipped archive or a
 * project storage. read() fetches the bytes; readDocument() checks, parses and upgrades them
 * before it replaces the open state, and then loads the layers before the parts that name layers
 * by id. write() goes the other way through writeDocument(), which first copies settings kept in
 * members into the property tree. The layers live in the layer store, whose signals are forwarded
 * and also keep the id lists in step. Layers that fail to load are kept as XML and written back.
 */
#include "vlmproject.h"
#include "vlmabstract3drenderer.h"
#include "vlmlayoutmanager.h"
#include "vlmannotationmanager.h"

#include "vlmlayertree.h"
#include "vlmlayertreegroup.h"
#include "vlmlayertreelayer.h"
#include "vlmlayertreeregistrybridge.h"
#include "vlmmapthemecollection.h"
#include "vlmapplication.h"
#include "vlmexpressioncontextutils.h"
#include "vlmmaplayer.h"
#include "vlmlayerdefinition.h"
#include "vlmmaplayerstore.h"
#include "vlmmeshlayer.h"
#include "vlmpathresolver.h"
#include "vlmpluginlayer.h"
#include "vlmpluginlayerregistry.h"
#include "vlmprojectarchive.h"
#include "vlmprojectbadlayerhandler.h"
#include "vlmprojectfiletransform.h"
#include "vlmprojectpropertyvalue.h"
#include "vlmprojectstorage.h"
#include "vlmprojectstorageregistry.h"
#include "vlmprojectversion.h"
#include "vlmrasterlayer.h"
#include "vlmreadwritecontextcategorypopper.h"
#include "vlmrelationmanager.h"
#include "vlmsymbollayerregistry.h"
#include "vlmtranslationcontext.h"
#include "vlmtransaction.h"
#include "vlmtransactiongroup.h"
#include "vlmmessagelog.h"
#include "vlmvectorlayer.h"
#include "vlmxmlutils.h"
#include "vlmziputils.h"
#include "vlmfilereplacement.h"
#include "vlmstagedoutput.h"
#include "vlmattributeeditorcontainer.h"
#include "vlmeditformconfig.h"
#include "vlmauxiliarystorage.h"
#include "vlmauxiliarylayer.h"
#include "velm.h"

#include <QBuffer>
#include <QDir>
#include <QDomElement>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace
{
  // The largest project file that read() accepts; a project file is text and far smaller.
  const qint64 MAX_PROJECT_FILE_SIZE = 512 * 1024 * 1024;

  // The name alone decides, without a look at the content: both "map.vlk" and "MAP.VLK" count as
  // archives. read(), write() and the embedding code all branch on this test.
  bool isArchiveName( const QString &name )
  {
    return name.endsWith( QLatin1String( ".vlk" ), Qt::CaseInsensitive );
  }

  // Entity declarations can make a small file expand into an enormous document; project
  // files never declare entities, so a document that does is refused before parsing.
  bool hasEntityDeclaration( const QByteArray &content )
  {
    // This is a plain byte search made before any parsing, so a document that has the text in a
    // comment or a CDATA section is refused as well.
    return content.contains( "<!ENTITY" );
  }

  // How deep the elements of a project file may nest. Parsing a document and reading its
  // parts recurse once per level, and far deeper files overflow the stack (of a worker
  // thread sooner than of the main thread); real projects nest a few dozen levels (layer
  // tree groups in groups, symbols in symbol layers), so this leaves ample room.
  const int MAX_ELEMENT_DEPTH = 1000;

  /**
   * Returns true when the elements of the XML \a content nest deeper than \a maximum. A
   * plain scan of the text, without recursion, made before the document is parsed: it skips
   * comments, CDATA sections, processing instructions and the document type declaration, and
   * the quoted attribute values inside tags. A malformed document is measured as far as it
   * goes; the parser then reports its fault.
   */
  bool nestsDeeperThan( const QByteArray &content, int maximum )
  {
    const char *p = content.constData();
    const char *const end = p + content.size();
    // Gives the position just after the marker, or the end of the content when the marker is
    // absent. An unterminated section therefore ends the scan instead of running past the buffer.
    auto skipPast = [&end]( const char *from, const char *marker ) -> const char * {
      const size_t length = strlen( marker );
      for ( const char *q = from; q + length <= end; ++q )
      {
        if ( memcmp( q, marker, length ) == 0 )
          return q + length;
      }
      return end;
    };
    // The remaining length is compared first, so memcmp never reads beyond the content when a
    // marker is cut off at its end.
    auto startsWith = [&end]( const char *at, const char *marker ) {
      const size_t length = strlen( marker );
      return static_cast<size_t>( end - at ) >= length && memcmp( at, marker, length ) == 0;
    };

    // Counts the elements open at p. For an element a that holds an empty-element tag b and then a
    // pair c, the depth goes 1, stays 1 at b, rises to 2 at c, and falls back to 1 and 0. With a
    // maximum of 1 the scan would stop at c.
    int depth = 0;
    while ( p < end )
    {
      if ( *p != '<' )
      {
        ++p;
        continue;
      }
      // The comment and CDATA openers must be tested before the general declaration, which begins
      // with the same two characters. Each search starts after the whole opener, so that the two
      // dashes that open a comment are not also taken for the ones that close it.
      if ( startsWith( p, "<!--" ) )
        p = skipPast( p + 4, "-->" );
      else if ( startsWith( p, "<![CDATA[" ) )
        p = skipPast( p + 9, "]]>" );
      else if ( startsWith( p, "<?" ) )
        p = skipPast( p + 2, "?>" );
      else if ( startsWith( p, "<!" ) )
      {
        // a declaration; the document type's internal subset is in brackets, and may hold
        // comments and processing instructions (with quotes or brackets of their own)
        int brackets = 0;
        char quote = 0;
        // A ">" ends the declaration only outside quotes and brackets, so the ones that close
        // declarations inside the internal subset are passed over. The loop adds one to p after
        // each step; the skips therefore stop one character early, or the character after a
        // comment or instruction would be missed.
        for ( ++p; p < end; ++p )
        {
          if ( quote )
          {
            if ( *p == quote )
              quote = 0;
          }
          else if ( startsWith( p, "<!--" ) )
            p = skipPast( p + 4, "-->" ) - 1;
          else if ( startsWith( p, "<?" ) )
            p = skipPast( p + 2, "?>" ) - 1;
          else if ( *p == '"' || *p == '\'' )
            quote = *p;
          else if ( *p == '[' )
            ++brackets;
          else if ( *p == ']' )
            --brackets;
          else if ( *p == '>' && brackets <= 0 )
            break;
        }
        if ( p < end )
          ++p;
      }
      else
      {
        const bool closing = p + 1 < end && p[1] == '/';
        char quote = 0;
        // Ends up as the character directly before the closing ">". It is a slash for an
        // empty-element tag, but a quote character for a tag whose last attribute value ends in a
        // slash, which is thus still counted as an opening tag.
        char previous = 0;
        for ( ++p; p < end; ++p )
        {
          if ( quote )
          {
            if ( *p == quote )
              quote = 0;
          }
          else if ( *p == '"' || *p == '\'' )
            quote = *p;
          else if ( *p == '>' )
            break;
          previous = *p;
        }
        if ( p < end )
          ++p;
        // The increment sits inside the condition and so runs only for a tag that opens an element
        // and does not close it itself. With a maximum of 1000, the 1001st open level returns at
        // once and the rest of the text is not scanned.
        if ( closing )
          --depth;
        else if ( previous != '/' && ++depth > maximum )
          return true;
      }
    }
    return false;
  }

  // Embedded layers and groups refer to plain project files; each reference is followed at
  // most this deep, so that files that embed one another cannot recurse without end.
  const int MAX_EMBEDDING_DEPTH = 8;

  // Reads the plain project file \a path into \a document, upgraded to the current format.
  bool readEmbeddedProjectDocument( const QString &path, QDomDocument &document )
  {
    if ( path.isEmpty() || isArchiveName( path ) )
      return false;
    QFile file( path );
    // The size is tested before the file is opened, so an oversized file is never read into
    // memory.
    if ( !file.exists() || file.size() > MAX_PROJECT_FILE_SIZE || !file.open( QIODevice::ReadOnly ) )
      return false;
    const QByteArray content = file.readAll();
    // Both scans work on the raw bytes and stand before setContent() on purpose: the parser
    // recurses once per level and would already have been exposed to the nesting that the scan is
    // there to refuse.
    if ( hasEntityDeclaration( content ) || nestsDeeperThan( content, MAX_ELEMENT_DEPTH ) || !document.setContent( content ) )
      return false;
    const QDomElement root = document.documentElement();
    if ( root.tagName() != QLatin1String( "velm" ) )
      return false;
    // Without a version there is nothing to compare, so the file is refused. An older file is
    // transformed in place, while an equal or newer one is used as it stands.
    const VlmProjectVersion current( Velm::VELM_VERSION );
    const VlmProjectVersion fileVersion( root.attribute( QStringLiteral( "version" ) ) );
    if ( fileVersion.isNull() )
      return false;
    if ( current > fileVersion )
    {
      VlmProjectFileTransform transform( document, fileVersion );
      if ( !transform.updateRevision( current ) )
        return false;
    }
    return true;
  }

  // The path resolver of the project file \a path, as its own reader would use it.
  VlmPathResolver embeddedPathResolver( const QDomDocument &document, const QString &path )
  {
    // The other project's own Paths/Absolute entry decides, not that of the open project. Without
    // such an entry its paths are taken as relative to its own folder.
    VlmProjectPropertyKey properties;
    const QDomElement propertiesElement = document.documentElement().firstChildElement( QStringLiteral( "properties" ) );
    if ( !propertiesElement.isNull() )
      properties.readXml( propertiesElement );
    // The cast gives null both when there is no "Paths" entry and when it is a plain value instead
    // of a key, so the lookup below it is made only on a real key.
    const VlmProjectPropertyKey *paths = dynamic_cast<const VlmProjectPropertyKey *>( properties.find( QStringLiteral( "Paths" ) ) );
    const VlmProjectProperty *absolute = paths ? paths->find( QStringLiteral( "Absolute" ) ) : nullptr;
    if ( absolute && absolute->value().toBool() )
      return VlmPathResolver();
    return VlmPathResolver( path );
  }

  // Searches the whole document and returns the first match in document order, or a null element.
  // A layer stored in full has its id in a child element, whereas a reference to another file's
  // layer has it in an attribute, so the two forms are read differently.
  QDomElement findLayerElement( const QDomDocument &document, const QString &layerId )
  {
    const QDomNodeList layers = document.elementsByTagName( QStringLiteral( "maplayer" ) );
    for ( int i = 0; i < layers.count(); ++i )
    {
      const QDomElement element = layers.at( i ).toElement();
      const QString id = element.hasAttribute( QStringLiteral( "embedded" ) )
                         ? element.attribute( QStringLiteral( "id" ) )
                         : element.firstChildElement( QStringLiteral( "id" ) ).text();
      if ( id == layerId )
        return element;
    }
    return QDomElement();
  }

  // Searches depth first: a group is compared, then its whole subtree, then its next sibling. A
  // "Roads" nested in the first group is therefore found before a "Roads" that follows that group
  // at the top level. The starting element itself is never compared, and a null one gives a null
  // result.
  QDomElement findGroupElement( const QDomElement &parent, const QString &name )
  {
    for ( QDomElement child = parent.firstChildElement( QStringLiteral( "layer-tree-group" ) ); !child.isNull();
          child = child.nextSiblingElement( QStringLiteral( "layer-tree-group" ) ) )
    {
      if ( child.attribute( QStringLiteral( "name" ) ) == name )
        return child;
      const QDomElement found = findGroupElement( child, name );
      if ( !found.isNull() )
        return found;
    }
    return QDomElement();
  }

  // Marks the node and its whole subtree. The path of the source project is not set here:
  // createEmbeddedGroup() puts it on the top group alone.
  void markEmbedded( VlmLayerTreeNode *node )
  {
    node->setCustomProperty( QStringLiteral( "embedded" ), 1 );
    for ( VlmLayerTreeNode *child : node->children() )
      markEmbedded( child );
  }

  // The id of a "maplayer" element: its "id" child, or the attribute of an embedded layer.
  QString layerElementId( const QDomElement &element )
  {
    return element.attribute( QStringLiteral( "embedded" ) ) == QLatin1String( "1" )
           ? element.attribute( QStringLiteral( "id" ) )
           : element.firstChildElement( QStringLiteral( "id" ) ).text();
  }

  /**
   * Rewrites the paths of a kept "maplayer" element that were stored relative to the project
   * file \a fromBase so that they are right for the project file \a toBase: the data source,
   * the file of an embedded layer and the files of its symbols. Nothing changes while both
   * are the same folder (or both keep absolute paths).
   */
  void rebaseLayerElement( QDomElement &element, const QString &fromBase, const QString &toBase )
  {
    // Either resolver may have an empty base, which stands for a project that keeps absolute
    // paths. The probe path then comes back unchanged from it, so two such projects also compare
    // as equal and the element is left alone.
    const VlmPathResolver from( fromBase );
    const VlmPathResolver to( toBase );
    // the folder a resolver is relative to, as it reads a path
    if ( from.readPath( QStringLiteral( "./x" ) ) == to.readPath( QStringLiteral( "./x" ) ) )
      return;
    QDomDocument document = element.ownerDocument();
    if ( element.attribute( QStringLiteral( "embedded" ) ) == QLatin1String( "1" ) )
    {
      // A reference to another file's layer holds nothing but this one path, so there is no data
      // source and there are no symbols to go on with.
      element.setAttribute( QStringLiteral( "project" ), to.writePath( from.readPath( element.attribute( QStringLiteral( "project" ) ) ) ) );
      return;
    }
    QDomElement source = element.firstChildElement( QStringLiteral( "datasource" ) );
    if ( !source.isNull() )
    {
      // The path goes through its absolute form. Kept from /a/p.vlm and written to /b/p.vlm,
      // "./roads.gpkg" becomes "/a/roads.gpkg" and then "../a/roads.gpkg". With an empty target
      // base the absolute form is what gets stored.
      const QString path = to.writePath( from.readPath( source.text() ) );
      // The old text may be spread over several nodes, such as text and CDATA, so every child is
      // removed before the single new text node goes in.
      while ( source.hasChildNodes() )
        source.removeChild( source.firstChild() );
      source.appendChild( document.createTextNode( path ) );
    }
    // The same two steps as for the data source, and in the same order: first out of the old base,
    // then into the new one. Swapped, the second call would meet paths that are relative to the
    // wrong folder.
    VlmApplication::symbolLayerRegistry()->resolvePathsInElement( element, from, false );
    VlmApplication::symbolLayerRegistry()->resolvePathsInElement( element, to, true );
  }
}

// The order of the steps matters: the store must exist before its signals are forwarded, and the
// tree root before the bridge is attached to it. resetState() runs once the managers are there and
// writes the default entries without marking the new project as modified.
VlmProject::VlmProject( QObject *parent )
  : QObject( parent )
  , mLayerStore( new VlmMapLayerStore( this ) )
  , mBadLayerHandler( new VlmProjectBadLayerHandler() )
{
  mLayerStore->setObjectName( QStringLiteral( "layerStore" ) );
  mRelationManager = new VlmRelationManager( this );
  mLayerTreeRoot = new VlmLayerTree();
  mMapThemeCollection = new VlmMapThemeCollection( this );
  mMapThemeCollection->setParent( this );
  forwardStoreSignals();
  connectLayerTree();
  mLayoutManager = new VlmLayoutManager( this );
  mAnnotationManager = new VlmAnnotationManager( this );
  resetState();
  connect( this, &VlmProject::layersAdded, this, &VlmProject::addToTransactionGroups );
  // a removed layer leaves its group through the layer's destroyed signal; the groups
  // are only cleaned once the removal is complete
  connect( this, &VlmProject::layersRemoved, this, [this] { cleanTransactionGroups(); } );
}

VlmProject::~VlmProject()
{
  // the layouts go first: their atlases and items refer to layers
  delete mLayoutManager;
  mLayoutManager = nullptr;
  // annotations refer to layers too
  delete mAnnotationManager;
  mAnnotationManager = nullptr;
  // the layers go before the services that refer to them
  mLayerStore->blockSignals( true );
  // The store's signals are blocked by now, so the forwarding connections and the clean-up of the
  // id lists do not run on a project that is being torn down.
  mLayerStore->removeAllMapLayers();
  // Groups that were created but never placed in a tree have no parent to delete them, so they are
  // deleted here. Those in the tree go with the root on the next line.
  deleteUnplacedEmbeddedGroups();
  delete mLayerTreeRoot;
}

VlmProject *VlmProject::instance()
{
  // Made once, by whichever thread asks first, and living in the application's thread with
  // its layer tree (which is no child of the project's).
  static VlmProject *sProject = []
  {
    // C++ lets one thread run this initialiser while others that arrive meanwhile wait for it, so
    // no lock of its own is needed.
    VlmProject *project = new VlmProject();
    project->setObjectName( QStringLiteral( "instance" ) );
    vlmMoveToApplicationThread( project->mLayerTreeRoot );
    return vlmMoveToApplicationThread( project );
  }();
  return sProject;
}

void VlmProject::forwardStoreSignals()
{
  // The casts pick one overload each: the signals about a coming removal exist both for layer ids
  // and for layer pointers, and both forms are passed on.
  connect( mLayerStore, static_cast<void ( VlmMapLayerStore::* )( const QStringList & )>( &VlmMapLayerStore::layersWillBeRemoved ),
           this, static_cast<void ( VlmProject::* )( const QStringList & )>( &VlmProject::layersWillBeRemoved ) );
  connect( mLayerStore, static_cast<void ( VlmMapLayerStore::* )( const QList<VlmMapLayer *> & )>( &VlmMapLayerStore::layersWillBeRemoved ),
           this, static_cast<void ( VlmProject::* )( const QList<VlmMapLayer *> & )>( &VlmProject::layersWillBeRemoved ) );
  connect( mLayerStore, static_cast<void ( VlmMapLayerStore::* )( const QString & )>( &VlmMapLayerStore::layerWillBeRemoved ),
           this, static_cast<void ( VlmProject::* )( const QString & )>( &VlmProject::layerWillBeRemoved ) );
  connect( mLayerStore, static_cast<void ( VlmMapLayerStore::* )( VlmMapLayer * )>( &VlmMapLayerStore::layerWillBeRemoved ),
           this, static_cast<void ( VlmProject::* )( VlmMapLayer * )>( &VlmProject::layerWillBeRemoved ) );
  // Qt calls slots in the order of connection. The project's own layersRemoved therefore goes out
  // before the function connected last in this method cleans the id lists, and its slots can still
  // find a removed id in them, for example through layerIsEmbedded().
  connect( mLayerStore, &VlmMapLayerStore::layersRemoved, this, &VlmProject::layersRemoved );
  connect( mLayerStore, &VlmMapLayerStore::layerRemoved, this, &VlmProject::layerRemoved );
  connect( mLayerStore, &VlmMapLayerStore::allLayersRemoved, this, &VlmProject::removeAll );
  connect( mLayerStore, &VlmMapLayerStore::layersAdded, this, &VlmProject::layersAdded );
  connect( mLayerStore, &VlmMapLayerStore::layerWasAdded, this, &VlmProject::layerWasAdded );
  connect( mLayerStore, &VlmMapLayerStore::layersAdded, this, [this]( const QList<VlmMapLayer *> &layers )
  {
    // the project's own layersAdded ran first: its slots may have removed or deleted layers
    if ( mSnappingConfig.addLayers( stillHeld( layers ) ) )
      emit snappingConfigChanged( mSnappingConfig );
  } );
  // Done before the removal, while the layer pointers are still valid; layersRemoved carries only
  // ids.
  connect( mLayerStore, static_cast<void ( VlmMapLayerStore::* )( const QList<VlmMapLayer *> & )>( &VlmMapLayerStore::layersWillBeRemoved ),
           this, [this]( const QList<VlmMapLayer *> &layers )
  {
    if ( mSnappingConfig.removeLayers( layers ) )
      emit snappingConfigChanged( mSnappingConfig );
  } );
  // Drops the removed ids from the embedded, non-identifiable, avoid-intersections and required
  // lists. Marking the project as modified is left to the functions that remove layers, so that
  // replacing the project does not depend on it.
  connect( mLayerStore, &VlmMapLayerStore::layersRemoved, this, [this]( const QStringList &ids )
  {
    for ( const QString &id : ids )
    {
      mEmbeddedLayers.remove( id );
      mNonIdentifiableLayers.removeAll( id );
      mAvoidIntersectionsLayers.removeAll( id );
      mRequiredLayers.removeAll( id );
    }
  } );
}

// Puts the settings back to their defaults without emitting their change signals. clear() and
// readDocument() call it after they have removed the layers, and emit those signals themselves
// once the new state is complete.
void VlmProject::resetState()
{
  cleanTransactionGroups( true );
  mProperties.clearKeys();
  mMetadata = VlmProjectMetadata();
  mCrs = VlmCoordinateReferenceSystem();
  mTransformContext = VlmCoordinateTransformContext();
  mCustomVariables.clear();
  mNonIdentifiableLayers.clear();
  mAvoidIntersectionsLayers.clear();
  mRequiredLayers.clear();
  mHomePath.clear();
  mTrustLayerMetadata = false;
  mAutoTransaction = false;
  mEvaluateDefaultValues = false;
  // Drops the archive that the project was read from. read() relies on this order: it hands over
  // the new archive only after readDocument(), which comes through here.
  mArchive.reset();
  mSnappingConfig = VlmSnappingConfig( this );
  // The kept elements are nodes of mUnloadedDocument, and the base file name says what their
  // relative paths refer to, so these members are only meaningful together and are cleared
  // together.
  mUnloadedLayers.clear();
  mUnloadedDocument = QDomDocument();
  mUnloadedBaseFileName.clear();
  mUnloadedListIds.clear();
  // relative paths and planimetric measurements unless the project says otherwise
  writeEntryValue( QStringLiteral( "Paths" ), QStringLiteral( "/Absolute" ), false );
  // writeEntryValue() is used instead of writeEntry() because defaults must not mark the project
  // as modified.
  writeEntryValue( QStringLiteral( "Measure" ), QStringLiteral( "/Ellipsoid" ), QStringLiteral( "NONE" ) );
}

// ---- the document

void VlmProject::setTitle( const QString &title )
{
  if ( title == mMetadata.title() )
    return;
  mMetadata.setTitle( title );
  setDirty( true );
  emit metadataChanged();
}

QString VlmProject::title() const
{
  return mMetadata.title();
}

void VlmProject::setFileName( const QString &name )
{
  if ( name == mFileName )
    return;
  // The home folder normally follows the project file, so it is compared before and after. Going
  // from /a/p.vlm to /a/q.vlm announces only the new name; going to /b/p.vlm announces both,
  // unless an absolute home path is preset.
  const QString oldHomePath = homePath();
  mFileName = name;
  emit fileNameChanged();
  if ( homePath() != oldHomePath )
    emit homePathChanged();
  setDirty( true );
}

QFileInfo VlmProject::fileInfo() const
{
  return QFileInfo( mFileName );
}

VlmProjectStorage *VlmProject::projectStorage() const
{
  // A result other than null means that the project name is the URI of a storage and not a path on
  // disk. Reading, writing and the path functions below branch on this.
  if ( mFileName.isEmpty() )
    return nullptr;
  VlmProjectStorageRegistry *registry = VlmApplication::projectStorageRegistry();
  return registry ? registry->projectStorageFromUri( mFileName ) : nullptr;
}

QDateTime VlmProject::lastModified() const
{
  if ( VlmProjectStorage *storage = projectStorage() )
  {
    VlmProjectStorage::Metadata metadata;
    storage->readProjectStorageMetadata( mFileName, metadata );
    return metadata.lastModified;
  }
  return mFileName.isEmpty() ? QDateTime() : QFileInfo( mFileName ).lastModified();
}

QString VlmProject::absoluteFilePath() const
{
  // A storage URI has no place in the file system, so a null string is returned. homePath() and
  // pathResolver() then work as for a project without a folder.
  if ( mFileName.isEmpty() || projectStorage() )
    return QString();
  return QFileInfo( mFileName ).absoluteFilePath();
}

QString VlmProject::absolutePath() const
{
  if ( mFileName.isEmpty() || projectStorage() )
    return QString();
  return QFileInfo( mFileName ).absolutePath();
}

QString VlmProject::baseName() const
{
  if ( mFileName.isEmpty() || projectStorage() )
    return QString();
  // Only the last suffix is removed: "map.v2.vlm" gives "map.v2".
  return QFileInfo( mFileName ).completeBaseName();
}

void VlmProject::setCrs( const VlmCoordinateReferenceSystem &crs )
{
  if ( crs == mCrs )
    return;
  mCrs = crs;
  setDirty( true );
  emit crsChanged();
}

QString VlmProject::ellipsoid() const
{
  return readEntry( QStringLiteral( "Measure" ), QStringLiteral( "/Ellipsoid" ), QStringLiteral( "NONE" ) );
}

void VlmProject::setEllipsoid( const QString &ellipsoid )
{
  // The value lives in the property tree and not in a member. A missing entry reads as "NONE", so
  // setting "NONE" on such a project counts as no change.
  if ( ellipsoid == this->ellipsoid() )
    return;
  writeEntry( QStringLiteral( "Measure" ), QStringLiteral( "/Ellipsoid" ), ellipsoid );
  emit ellipsoidChanged( ellipsoid );
}

VlmCoordinateTransformContext VlmProject::transformContext() const
{
  return mTransformContext;
}

void VlmProject::setTransformContext( const VlmCoordinateTransformContext &context )
{
  if ( context == mTransformContext )
    return;
  mTransformContext = context;
  setDirty( true );
  emit transformContextChanged();
}

void VlmProject::clear()
{
  // the layouts go first: their atlases and tables refer to layers
  mLayoutManager->clear();
  mAnnotationManager->clear();
  // Also drops the layers that could not be loaded. The removal marks the project as modified,
  // which the setDirty( false ) near the end takes back.
  removeAllMapLayers();
  mAuxiliaryStorage.reset( new VlmAuxiliaryStorage() );
  mRelationManager->clear();
  mMapThemeCollection->clear();
  mLayerTreeRoot->clear();
  deleteUnplacedEmbeddedGroups();
  resetState();
  // Remembered before the name is emptied, so that fileNameChanged() is emitted only when there
  // was a name. It is sent after the reset, and its slots see the new, empty state.
  const bool hadFile = !mFileName.isEmpty();
  mFileName.clear();
  mError.clear();
  if ( hadFile )
    emit fileNameChanged();
  emit crsChanged();
  emit transformContextChanged();
  emit customVariablesChanged();
  emit metadataChanged();
  emit homePathChanged();
  // Must come after the removals and the change signals, as those or their slots can mark the
  // project as modified. Receivers of cleared() thus meet an empty and unmodified project.
  setDirty( false );
  emit cleared();
}

bool VlmProject::read( const QString &filename )
{
  const QString previous = mFileName;
  // read() takes the name from the member, so it is set beforehand and put back on failure.
  // setFileName() is avoided because it would emit its signals and mark the project as modified
  // before it is known whether the file can be read.
  mFileName = filename;
  const bool ok = read();
  if ( !ok )
    mFileName = previous;
  else if ( previous != filename )
    emit fileNameChanged();
  return ok;
}

bool VlmProject::read()
{
  mError.clear();
  if ( mFileName.isEmpty() )
  {
    mError = tr( "No project file name given" );
    return false;
  }

  QByteArray content;
  std::unique_ptr<VlmProjectArchive> archive;
  // The name that relative paths refer to. For a storage it is emptied below, and paths are then
  // taken as they are stored.
  QString documentFileName = mFileName;
  VlmReadWriteContext storageContext;

  if ( VlmProjectStorage *storage = projectStorage() )
  {
    QBuffer buffer;
    buffer.open( QIODevice::ReadWrite );
    if ( !storage->readProject( mFileName, &buffer, storageContext ) )
    {
      QStringList messages;
      for ( const VlmReadWriteContext::ReadWriteMessage &message : storageContext.takeMessages() )
        messages << message.message();
      mError = tr( "Unable to read project %1 from its storage" ).arg( mFileName );
      if ( !messages.isEmpty() )
        mError += QStringLiteral( ": " ) + messages.join( QLatin1String( "; " ) );
      return false;
    }
    // The storage has left the buffer positioned behind what it wrote; without the seek readAll()
    // would return nothing.
    buffer.seek( 0 );
    content = buffer.readAll();
    documentFileName.clear();
  }
  else
  {
    QString path = mFileName;
    if ( isArchiveName( mFileName ) )
    {
      archive.reset( new VlmProjectArchive() );
      if ( !archive->unzip( mFileName ) )
      {
        mError = tr( "Unable to unzip project archive %1" ).arg( mFileName );
        return false;
      }
      // Only the bytes come from the unpacked file. documentFileName keeps the name of the
      // archive, so relative paths count from the folder the archive lies in and not from the
      // temporary place of its contents.
      path = archive->projectFile();
    }
    QFile file( path );
    if ( !file.exists() )
    {
      mError = tr( "Project file %1 does not exist" ).arg( mFileName );
      return false;
    }
    // Tested before opening, so that an oversized file is refused without being read into memory.
    if ( file.size() > MAX_PROJECT_FILE_SIZE )
    {
      mError = tr( "Project file %1 is too large" ).arg( mFileName );
      return false;
    }
    if ( !file.open( QIODevice::ReadOnly ) )
    {
      mError = tr( "Unable to open %1: %2" ).arg( mFileName, file.errorString() );
      return false;
    }
    content = file.readAll();
  }

  // the auxiliary database beside the project (or inside its archive) is read with it
  if ( archive )
    mAuxiliaryStorage.reset( new VlmAuxiliaryStorage( archive->auxiliaryStorageFile() ) );
  else if ( !documentFileName.isEmpty() )
    mAuxiliaryStorage.reset( new VlmAuxiliaryStorage( *this ) );
  else
    mAuxiliaryStorage.reset( new VlmAuxiliaryStorage() );

  VlmReadWriteContext context;
  // A provisional choice made from the file name alone. readDocument() replaces it with an empty
  // resolver when the project turns out to store absolute paths.
  context.setPathResolver( documentFileName.isEmpty() ? VlmPathResolver() : VlmPathResolver( documentFileName ) );
  context.setProjectTranslator( this );
  if ( !readDocument( content, documentFileName, context ) )
    return false;
  // Handed over only now, because resetState() inside readDocument() clears the member. Up to this
  // point a failed read deletes the local object and leaves the member alone. The archive is kept
  // because write() may take the auxiliary database from it.
  mArchive = std::move( archive );
  return true;
}

// Works in two phases. Up to the check of the property tree a failure only sets mError and returns
// false, with the open layers and settings untouched. After that the open project is replaced and
// the method always returns true; layers that fail are kept aside and named in mError. The
// resolver in the caller's context may be replaced on the way.
bool VlmProject::readDocument( const QByteArray &content, const QString &fileName, VlmReadWriteContext &context )
{
  if ( hasEntityDeclaration( content ) )
  {
    mError = tr( "Project file %1 holds an entity declaration, which project files do not use" ).arg( mFileName );
    return false;
  }

  if ( nestsDeeperThan( content, MAX_ELEMENT_DEPTH ) )
  {
    mError = tr( "Project file %1 nests its elements more than %2 levels deep, deeper than project files do" ).arg( mFileName ).arg( MAX_ELEMENT_DEPTH );
    return false;
  }

  QDomDocument document( QStringLiteral( "velm" ) );
  QString parseError;
  int line = 0;
  int column = 0;
  if ( !document.setContent( content, &parseError, &line, &column ) )
  {
    mError = tr( "Project file read error in file %1: %2 at line %3 column %4" ).arg( mFileName, parseError ).arg( line ).arg( column );
    return false;
  }
  QDomElement root = document.documentElement();
  if ( root.tagName() != QLatin1String( "velm" ) )
  {
    mError = tr( "%1 is not a project file: its root element is \"%2\"" ).arg( mFileName, root.tagName() );
    return false;
  }

  // Only a file older than this program is transformed. One written by a newer version is read as
  // it stands, and one without a valid version is refused, since there would be no starting point
  // for the upgrade.
  const VlmProjectVersion current( Velm::VELM_VERSION );
  const VlmProjectVersion fileVersion( root.attribute( QStringLiteral( "version" ) ) );
  if ( fileVersion.isNull() )
  {
    mError = tr( "Project file %1 has no valid version" ).arg( mFileName );
    return false;
  }
  const bool oldVersion = current > fileVersion;
  if ( oldVersion )
  {
    VlmProjectFileTransform transform( document, fileVersion );
    if ( !transform.updateRevision( current ) )
    {
      mError = tr( "Project file %1 of version %2 could not be upgraded" ).arg( mFileName, fileVersion.text() );
      return false;
    }
    // Fetched again because the transform works on the document and may have put another root
    // element in it; the old handle could then refer to a detached one.
    root = document.documentElement();
  }

  // the property tree is read into a new key first, so that a broken tree leaves the open project as it was
  VlmProjectPropertyKey properties;
  const QDomElement propertiesElement = root.firstChildElement( QStringLiteral( "properties" ) );
  if ( !propertiesElement.isNull() && !properties.readXml( propertiesElement ) )
  {
    mError = tr( "Project file %1 has an invalid properties element" ).arg( mFileName );
    return false;
  }

  // from here on the document is good: the open project is replaced
  const QString keptFileName = mFileName;
  // The layers go first, while the tree and the managers still exist to react to the removal.
  // These steps mark the project as modified; the last setDirty() of this method settles that.
  removeAllMapLayers();
  mRelationManager->clear();
  mMapThemeCollection->clear();
  mLayerTreeRoot->clear();
  deleteUnplacedEmbeddedGroups();
  resetState();
  emit cleared();
  // Slots of cleared() may have changed the file name, for instance by clearing the project again,
  // so the name being read is put back.
  mFileName = keptFileName;
  // Assigned whole and after resetState(), so the entries of the file take the place of the
  // defaults that the reset has just written.
  mProperties = properties;
  // Whether paths are absolute is itself an entry of the tree, so it can be asked only now. It
  // must be settled before the transform context and the layers are read through this resolver.
  if ( fileName.isEmpty() || readBoolEntry( QStringLiteral( "Paths" ), QStringLiteral( "/Absolute" ) ) )
    context.setPathResolver( VlmPathResolver() );

  if ( oldVersion )
    emit oldProjectVersionWarning( fileVersion.text() );

  // metadata and title
  const QDomElement metadataElement = root.firstChildElement( QStringLiteral( "projectMetadata" ) );
  if ( !metadataElement.isNull() )
    mMetadata.readMetadataXml( metadataElement );
  // The title is also stored as an attribute of the root element; that copy serves when the
  // metadata is missing or has no title.
  if ( mMetadata.title().isEmpty() )
    mMetadata.setTitle( root.attribute( QStringLiteral( "projectname" ) ) );

  const QDomElement homePath = root.firstChildElement( QStringLiteral( "homePath" ) );
  mHomePath = homePath.attribute( QStringLiteral( "path" ) );

  const QDomNode crsNode = root.firstChildElement( QStringLiteral( "projectCrs" ) );
  if ( !crsNode.isNull() )
    mCrs.readXml( crsNode );

  const QDomElement transformElement = root.firstChildElement( QStringLiteral( "transformContext" ) );
  if ( !transformElement.isNull() )
  {
    QStringList missing;
    mTransformContext.readXml( transformElement, context, missing );
    if ( !missing.isEmpty() )
      emit missingDatumTransforms( missing );
  }

  // custom variables, flags and layer lists live in the property tree
  const QStringList variableNames = readListEntry( QStringLiteral( "Variables" ), QStringLiteral( "/variableNames" ) );
  const QVariant storedValues = readEntryValue( QStringLiteral( "Variables" ), QStringLiteral( "/variableValues" ), nullptr );
  QVariantList variableValues;
  // writeDocument() stores a list of typed values as soon as one variable holds a list, and a
  // plain list of strings otherwise. Both forms end up in variableValues here.
  if ( storedValues.type() == QVariant::List )
    variableValues = storedValues.toList();
  else
    for ( const QString &value : readListEntry( QStringLiteral( "Variables" ), QStringLiteral( "/variableValues" ) ) )
      variableValues << value;
  // Names and values are parallel lists, and the shorter one sets the limit: with the names a and
  // b and the single value 1, only a is created. Values other than lists are stored as text, so a
  // number 5 comes back as "5".
  for ( int i = 0; i < variableNames.size() && i < variableValues.size(); ++i )
  {
    const QVariant &value = variableValues.at( i );
    mCustomVariables.insert( variableNames.at( i ), value.type() == QVariant::List ? value : QVariant( value.toString() ) );
  }
  // Must be known before the layers are read, as createLayer() passes it on for each of them.
  mTrustLayerMetadata = readBoolEntry( QStringLiteral( "Layers" ), QStringLiteral( "/TrustLayerMetadata" ) );
  // Set before the layers too: addToTransactionGroups() runs whenever layers are added and does
  // nothing while this is false. The member is assigned directly, since the setter would mark the
  // project as modified.
  mAutoTransaction = readBoolEntry( QStringLiteral( "Layers" ), QStringLiteral( "/AutoTransaction" ) );
  mEvaluateDefaultValues = readBoolEntry( QStringLiteral( "Layers" ), QStringLiteral( "/EvaluateDefaultValues" ) );

  // the layers
  // embedded layers first: they are references to layers of other project files, which the
  // layers of this file may depend on
  QList<QDomNode> badLayers;
  {
    // Collected first and handled afterwards, because a QDomNodeList is live: taking an element
    // out of the document while walking the list would shift the rest and skip some.
    QList<QDomElement> embedded;
    const QDomNodeList all = document.elementsByTagName( QStringLiteral( "maplayer" ) );
    for ( int i = 0; i < all.count(); ++i )
      if ( all.at( i ).toElement().attribute( QStringLiteral( "embedded" ) ) == QLatin1String( "1" ) )
        embedded << all.at( i ).toElement();
    for ( QDomElement &element : embedded )
    {
      // Taken out of the document so that the sorter below sees only the layers that this file
      // holds itself. The handle keeps the node alive, so it can still go to the bad layers.
      element.parentNode().removeChild( element );
      const QString path = context.pathResolver().readPath( element.attribute( QStringLiteral( "project" ) ) );
      if ( !createEmbeddedLayer( element.attribute( QStringLiteral( "id" ) ), path ) )
        badLayers << element;
    }
  }
  // in dependency order, so that a layer finds the layers it depends on; layers of a
  // dependency cycle are left out by the sorter and reach the bad-layer handler
  const VlmLayerDefinition::DependencySorter sorter( document );
  QList<QDomElement> layerElements;
  for ( const QDomNode &node : sorter.sortedLayerNodes() )
    layerElements << node.toElement();
  if ( sorter.hasCycle() )
  {
    const QDomNodeList all = document.elementsByTagName( QStringLiteral( "maplayer" ) );
    for ( int i = 0; i < all.count(); ++i )
      if ( !sorter.sortedLayerIds().contains( all.at( i ).firstChildElement( QStringLiteral( "id" ) ).text() ) )
        badLayers << all.at( i );
  }
  // Counts the layers in the sorted list only. Embedded layers and those of a dependency cycle do
  // not appear in the progress reported by layerLoaded().
  const int n = layerElements.size();
  for ( int i = 0; i < n; ++i )
  {
    const QDomElement &element = layerElements.at( i );
    const QString name = element.firstChildElement( QStringLiteral( "layername" ) ).text();
    emit loadingLayer( tr( "Loading layer %1" ).arg( name ) );
    // Each layer gets a context of its own, so that the messages taken from it belong to this
    // layer and can be reported under its name.
    VlmReadWriteContext layerContext;
    layerContext.setPathResolver( context.pathResolver() );
    layerContext.setProjectTranslator( this );
    bool valid = false;
    VlmMapLayer *layer = createLayer( element, layerContext, valid );
    const QList<VlmReadWriteContext::ReadWriteMessage> messages = layerContext.takeMessages();
    if ( !messages.isEmpty() )
      emit loadingLayerMessageReceived( name, messages );
    if ( layer && valid )
    {
      // Added one at a time and at once, so that a later layer in the dependency order finds this
      // one in the project.
      addMapLayers( QList<VlmMapLayer *>() << layer, true, true );
      emit readMapLayer( layer, element );
    }
    else
    {
      // Covers both failures: layer may be null, which delete accepts, or it may exist without
      // being valid. Its element is what the handler and keepUnloadedLayers() go on with.
      delete layer;
      badLayers << element;
    }
    emit layerLoaded( i + 1, n );
  }

  // the handler runs before anything that refers to layers is read (the layer tree, the map
  // themes, relations, layer lists, layouts), so that a layer it repairs keeps its place in
  // them; a repair changes the project from what the file holds
  bool repaired = false;
  if ( !badLayers.isEmpty() && mBadLayerHandler )
  {
    // The keys of a QMap come sorted, so the two lists differ exactly when the set of layer ids
    // does. A handler that reports the bad layers without adding any leaves the project
    // unmodified.
    const QStringList before = mLayerStore->mapLayers().keys();
    mBadLayerHandler->handleBadLayers( badLayers );
    repaired = mLayerStore->mapLayers().keys() != before;
  }
  // Must follow the handler, so that repaired layers are not kept as unloaded, and precede the
  // layer lists, whose unloaded ids are recognised through mUnloadedLayers.
  keepUnloadedLayers( badLayers, context.pathResolver() );

  // References between layers are resolved only now, when the layers from the file and the
  // repaired ones are all in the store; earlier, a layer could miss one that was still to come.
  const QMap<QString, VlmMapLayer *> layers = mLayerStore->mapLayers();
  for ( VlmMapLayer *layer : layers )
  {
    layer->resolveReferences( this );
    if ( VlmAbstract3DRenderer *renderer3D = layer->renderer3D() )
      renderer3D->resolveReferences( *this );
  }

  // layer lists refer to layers that were read
  auto existing = [&layers]( const QStringList &ids )
  {
    QStringList result;
    for ( const QString &id : ids )
      if ( layers.contains( id ) )
        result << id;
    return result;
  };
  mNonIdentifiableLayers = existing( readListEntry( QStringLiteral( "Identify" ), QStringLiteral( "/disabledLayers" ) ) );
  mAvoidIntersectionsLayers = existing( readListEntry( QStringLiteral( "Digitizing" ), QStringLiteral( "/AvoidIntersectionsList" ) ) );
  mRequiredLayers = existing( readListEntry( QStringLiteral( "RequiredLayers" ), QStringLiteral( "/Layers" ) ) );
  // the unloaded layers keep their places in the lists for the next write
  for ( const QString &entry : { QStringLiteral( "Identify/disabledLayers" ), QStringLiteral( "Digitizing/AvoidIntersectionsList" ), QStringLiteral( "RequiredLayers/Layers" ) } )
  {
    // Splits the map key into scope and entry at the first slash, which stays with the entry:
    // "Identify/disabledLayers" has it at index 8 and gives "Identify" and "/disabledLayers".
    // writeDocument() looks the ids up under the same combined keys.
    const int slash = entry.indexOf( QLatin1Char( '/' ) );
    const QStringList ids = unloadedIdsOf( readListEntry( entry.left( slash ), entry.mid( slash ) ), QStringList() );
    if ( !ids.isEmpty() )
      mUnloadedListIds.insert( entry, ids );
  }

  mRelationManager->readXml( root, context );
  readLayerTree( root, context );
  mMapThemeCollection->readXml( document );
  mSnappingConfig.readProject( document );
  // the print layouts and reports, after the layers they refer to
  mLayoutManager->readXml( root, document );
  // the annotations, after the layers they refer to
  mAnnotationManager->readXml( root, context );
  emit snappingConfigChanged( mSnappingConfig );

  // Sent after layers, relations, tree, themes and layouts are in place, so that a slot reading
  // its own part of the document can rely on them.
  emit readProject( document );
  emit readProjectWithContext( document, context );
  emit crsChanged();
  emit transformContextChanged();
  emit customVariablesChanged();
  emit metadataChanged();
  emit homePathChanged();
  emit nonIdentifiableLayersChanged( mNonIdentifiableLayers );
  emit avoidIntersectionsLayersChanged();
  emit topologicalEditingChanged();

  // the read succeeded; error() names the layers that could not be loaded
  if ( !mUnloadedLayers.isEmpty() )
  {
    QStringList names;
    for ( const QDomElement &element : std::as_const( mUnloadedLayers ) )
    {
      // An embedded layer's element has no name or data source of its own, so the message falls
      // back to its id and to the project file it refers to.
      const QString name = element.firstChildElement( QStringLiteral( "layername" ) ).text();
      const QString source = element.attribute( QStringLiteral( "embedded" ) ) == QLatin1String( "1" )
                             ? element.attribute( QStringLiteral( "project" ) )
                             : element.firstChildElement( QStringLiteral( "datasource" ) ).text();
      names << tr( "\"%1\" (%2)" ).arg( name.isEmpty() ? layerElementId( element ) : name, source );
    }
    mError = tr( "Layers that could not be loaded, kept in the project as its file holds them: %1" ).arg( names.join( QLatin1String( ", " ) ) );
  }

  // Settles what the removals and additions above did to the flag. After a plain read the project
  // equals its file; after a repair by the handler it no longer does and needs saving.
  setDirty( repaired );
  return true;
}

void VlmProject::keepUnloadedLayers( const QList<QDomNode> &badLayers, const VlmPathResolver &resolver )
{
  for ( const QDomNode &node : badLayers )
  {
    const QDomElement element = node.toElement();
    const QString id = layerElementId( element );
    // Skips what needs no keeping: a node that is no element, an element without an id, a layer
    // that the handler has repaired and an id that is already kept.
    if ( element.isNull() || id.isEmpty() || mLayerStore->mapLayer( id ) || mUnloadedLayers.contains( id ) )
      continue;
    // The copies get a document of their own, with one root to hang them on, so that they do not
    // depend on the parsed project document.
    if ( mUnloadedDocument.documentElement().isNull() )
      mUnloadedDocument.appendChild( mUnloadedDocument.createElement( QStringLiteral( "unloaded-layers" ) ) );
    const QDomElement copy = mUnloadedDocument.documentElement().appendChild( mUnloadedDocument.importNode( element, true ) ).toElement();
    mUnloadedLayers.insert( id, copy );
  }
  // The paths in the copies stay as the file had them. This base, empty when the project stores
  // absolute paths, lets writeDocument() convert them if the project is saved somewhere else.
  mUnloadedBaseFileName = resolver.baseFileName();
}

QStringList VlmProject::unloadedIdsOf( const QStringList &listIds, const QStringList &current ) const
{
  // Keeps the order of listIds and names each id once. With a, b, b as the list, b unloaded and
  // nothing current, the result is just b. Ids that are already in the current list are left out,
  // so the caller can append the result without creating duplicates.
  QStringList ids;
  for ( const QString &id : listIds )
    if ( mUnloadedLayers.contains( id ) && !current.contains( id ) && !ids.contains( id ) )
      ids << id;
  return ids;
}

// Creates the layer without adding it to the project, so the caller owns it. Both the returned
// pointer and valid have to be checked: a layer can come back that is not valid, and the caller
// must then delete it.
VlmMapLayer *VlmProject::createLayer( const QDomElement &layerElement, VlmReadWriteContext &context, bool &valid )
{
  return VlmLayerDefinition::createLayerFromElement( layerElement, context, valid, mTrustLayerMetadata );
}

// Adds a single layer to the project that is open. Its references are resolved right away, because
// the other layers are already there. A layer that fails is deleted and not kept among the
// unloaded ones.
bool VlmProject::readLayer( const QDomNode &layerNode )
{
  VlmReadWriteContext context;
  context.setPathResolver( pathResolver() );
  context.setProjectTranslator( this );
  bool valid = false;
  const QDomElement element = layerNode.toElement();
  VlmMapLayer *layer = createLayer( element, context, valid );
  if ( !layer || !valid )
  {
    delete layer;
    return false;
  }
  addMapLayers( QList<VlmMapLayer *>() << layer, true, true );
  emit readMapLayer( layer, element );
  layer->resolveReferences( this );
  if ( VlmAbstract3DRenderer *renderer3D = layer->renderer3D() )
    renderer3D->resolveReferences( *this );
  return true;
}

// Builds the whole document in memory and writes nothing to disk. An empty result means failure,
// with the reason in mError, and write() tests for exactly that. The settings go into the property
// tree through writeEntryValue(), so saving does not mark the project as modified.
QByteArray VlmProject::writeDocument( const QString &fileName )
{
  VlmReadWriteContext context;
  const bool absolute = readBoolEntry( QStringLiteral( "Paths" ), QStringLiteral( "/Absolute" ) );
  context.setPathResolver( absolute || fileName.isEmpty() ? VlmPathResolver() : VlmPathResolver( fileName ) );
  context.setProjectTranslator( this );

  // the settings held outside the tree are written into it
  // values are stored as text; a list value keeps its items, and then the values are a list
  // of values rather than of strings
  QStringList names;
  QStringList values;
  QVariantList typedValues;
  bool hasListValue = false;
  // Fills names and values in step, so that the same index belongs to the same variable when they
  // are read. A QMap is walked in key order, which keeps the order in the file stable.
  for ( auto it = mCustomVariables.constBegin(); it != mCustomVariables.constEnd(); ++it )
  {
    names << it.key();
    values << it.value().toString();
    const bool isList = it.value().type() == QVariant::List || it.value().type() == QVariant::StringList;
    hasListValue = hasListValue || isList;
    typedValues << ( isList ? QVariant( it.value().toList() ) : QVariant( it.value().toString() ) );
  }
  writeEntryValue( QStringLiteral( "Variables" ), QStringLiteral( "/variableNames" ), names );
  // Variables a = 5 and b = (1, 2) are stored as the names a, b and a value list of "5" and (1,
  // 2). Without b the plain string list "5" is enough.
  writeEntryValue( QStringLiteral( "Variables" ), QStringLiteral( "/variableValues" ), hasListValue ? QVariant( typedValues ) : QVariant( values ) );
  writeEntryValue( QStringLiteral( "Layers" ), QStringLiteral( "/TrustLayerMetadata" ), mTrustLayerMetadata );
  writeEntryValue( QStringLiteral( "Layers" ), QStringLiteral( "/AutoTransaction" ), mAutoTransaction );
  writeEntryValue( QStringLiteral( "Layers" ), QStringLiteral( "/EvaluateDefaultValues" ), mEvaluateDefaultValues );
  // the lists keep the unloaded layers that they named when they were read
  writeEntryValue( QStringLiteral( "Identify" ), QStringLiteral( "/disabledLayers" ),
                   mNonIdentifiableLayers + unloadedIdsOf( mUnloadedListIds.value( QStringLiteral( "Identify/disabledLayers" ) ), mNonIdentifiableLayers ) );
  writeEntryValue( QStringLiteral( "Digitizing" ), QStringLiteral( "/AvoidIntersectionsList" ),
                   mAvoidIntersectionsLayers + unloadedIdsOf( mUnloadedListIds.value( QStringLiteral( "Digitizing/AvoidIntersectionsList" ) ), mAvoidIntersectionsLayers ) );
  writeEntryValue( QStringLiteral( "RequiredLayers" ), QStringLiteral( "/Layers" ),
                   mRequiredLayers + unloadedIdsOf( mUnloadedListIds.value( QStringLiteral( "RequiredLayers/Layers" ) ), mRequiredLayers ) );

  QDomDocument document( QStringLiteral( "velm" ) );
  document.appendChild( document.createProcessingInstruction( QStringLiteral( "xml" ), QStringLiteral( "version=\"1.0\" encoding=\"utf-8\"" ) ) );
  QDomElement root = document.createElement( QStringLiteral( "velm" ) );
  root.setAttribute( QStringLiteral( "version" ), VlmProjectVersion( Velm::VELM_VERSION ).text() );
  root.setAttribute( QStringLiteral( "projectname" ), title() );
  document.appendChild( root );

  QDomElement homePath = document.createElement( QStringLiteral( "homePath" ) );
  homePath.setAttribute( QStringLiteral( "path" ), mHomePath );
  root.appendChild( homePath );

  QDomElement crsElement = document.createElement( QStringLiteral( "projectCrs" ) );
  mCrs.writeXml( crsElement, document );
  root.appendChild( crsElement );

  // the context writes its own "transformContext" element
  mTransformContext.writeXml( root, context );

  QDomElement layersElement = document.createElement( QStringLiteral( "projectlayers" ) );
  const QMap<QString, VlmMapLayer *> layers = mLayerStore->mapLayers();
  // the layers that could not be loaded go back as the file held them, in id order with the others
  QStringList layerIds = layers.keys();
  for ( auto it = mUnloadedLayers.constBegin(); it != mUnloadedLayers.constEnd(); ++it )
    if ( !layers.contains( it.key() ) )
      layerIds << it.key();
  // Sorted again because the unloaded ids were appended at the end. A layer thus keeps its place
  // in the file whether or not it could be loaded this time.
  layerIds.sort();
  for ( const QString &layerId : std::as_const( layerIds ) )
  {
    // An id that came from the unloaded layers has no entry in the store's map and gives null,
    // which selects the branch that writes the kept element.
    VlmMapLayer *layer = layers.value( layerId );
    if ( !layer )
    {
      // The import makes a deep copy that belongs to the new document. Only this copy is rebased;
      // the kept element retains its original paths, so mUnloadedBaseFileName still fits it at the
      // next save.
      QDomElement kept = document.importNode( mUnloadedLayers.value( layerId ), true ).toElement();
      rebaseLayerElement( kept, mUnloadedBaseFileName, context.pathResolver().baseFileName() );
      layersElement.appendChild( kept );
      continue;
    }
    QDomElement layerElement = document.createElement( QStringLiteral( "maplayer" ) );
    // The stored path is empty for a layer of this project's own. For an embedded one only the
    // reference is written, so its style and data source stay with the project that holds it.
    const QString embeddedProject = mEmbeddedLayers.value( layer->id() );
    if ( !embeddedProject.isEmpty() )
    {
      // an embedded layer is written as a reference to the file that holds it
      layerElement.setAttribute( QStringLiteral( "embedded" ), 1 );
      layerElement.setAttribute( QStringLiteral( "project" ), context.pathResolver().writePath( embeddedProject ) );
      layerElement.setAttribute( QStringLiteral( "id" ), layer->id() );
      layersElement.appendChild( layerElement );
      continue;
    }
    // One layer that cannot be written gives up the whole document. As write() replaces nothing
    // before it has the content, the old file stays as it is instead of losing that layer.
    if ( !layer->writeLayerXml( layerElement, document, context ) )
    {
      mError = tr( "Layer %1 could not be written" ).arg( layer->name() );
      return QByteArray();
    }
    // Emitted before the element is appended, so that slots can still add their own data for the
    // layer to it.
    emit writeMapLayer( layer, layerElement, document );
    layersElement.appendChild( layerElement );
  }
  root.appendChild( layersElement );

  mRelationManager->writeXml( root, document );
  mLayerTreeRoot->writeXml( root, context );
  mMapThemeCollection->writeXml( document );
  mSnappingConfig.writeProject( document );
  // the print layouts and reports
  root.appendChild( mLayoutManager->writeXml( document ) );
  // the annotations
  root.appendChild( mAnnotationManager->writeXml( document, context ) );

  if ( !mProperties.writeXml( QStringLiteral( "properties" ), root, document ) )
  {
    mError = tr( "The project's entries could not be written: an entry name is not a valid XML name" );
    return QByteArray();
  }

  QDomElement metadataElement = document.createElement( QStringLiteral( "projectMetadata" ) );
  mMetadata.writeMetadataXml( metadataElement, document );
  root.appendChild( metadataElement );

  // The last step before the bytes are made: slots find the finished document and can add their
  // own elements to it.
  emit writeProject( document );
  // the same project gives the same bytes in every process
  return VlmXmlUtils::toByteArray( document, 2 );
}

// The name is set before saving because write() and the path conversion take it from the project.
// Unlike read( filename ), it keeps the new name when saving fails.
bool VlmProject::write( const QString &filename )
{
  setFileName( filename );
  return write();
}

bool VlmProject::write()
{
  mError.clear();
  if ( mFileName.isEmpty() )
  {
    mError = tr( "No project file name given" );
    return false;
  }

  if ( VlmProjectStorage *storage = projectStorage() )
  {
    // No file name is passed, since a storage has no folder that paths could be relative to; they
    // are stored in absolute form.
    const QByteArray content = writeDocument( QString() );
    if ( content.isEmpty() )
      return false;
    QBuffer buffer;
    buffer.setData( content );
    buffer.open( QIODevice::ReadOnly );
    VlmReadWriteContext context;
    if ( !storage->writeProject( mFileName, &buffer, context ) )
    {
      QStringList messages;
      for ( const VlmReadWriteContext::ReadWriteMessage &message : context.takeMessages() )
        messages << message.message();
      mError = tr( "Unable to save project %1 to its storage" ).arg( mFileName );
      if ( !messages.isEmpty() )
        mError += QStringLiteral( ": " ) + messages.join( QLatin1String( "; " ) );
      return false;
    }
  }
  else if ( isArchiveName( mFileName ) )
  {
    const QByteArray content = writeDocument( mFileName );
    if ( content.isEmpty() )
      return false;
    std::unique_ptr<VlmProjectArchive> archive( new VlmProjectArchive() );
    // the auxiliary storage goes into the new archive
    commitAuxiliaryLayers();
    // The database of the archive that was read last is the fallback. It gives way to the open
    // auxiliary storage when that one is valid and has tables.
    QString auxiliary = mArchive ? mArchive->auxiliaryStorageFile() : QString();
    if ( mAuxiliaryStorage && mAuxiliaryStorage->isValid() && mAuxiliaryStorage->hasTables() )
      auxiliary = mAuxiliaryStorage->currentFileName();
    // The files inside take the base name of the archive: "map.vlk" holds "map.vlm" and, with
    // auxiliary data, "map.vlx".
    const QString projectFile = QDir( archive->dir() ).filePath( QFileInfo( mFileName ).completeBaseName() + QStringLiteral( ".vlm" ) );
    QFile file( projectFile );
    if ( !file.open( QIODevice::WriteOnly ) )
    {
      mError = tr( "Unable to write the project file into the archive folder: %1" ).arg( file.errorString() );
      return false;
    }
    const int fd = file.handle();
    // The bytes go through the descriptor and not through QFile's buffer. fsync() is called only
    // when everything was written, so errno belongs to the step that failed, and it is read before
    // another call can change it.
    if ( !VlmFileReplacement::writeAll( fd, content ) || ::fsync( fd ) != 0 )
    {
      mError = tr( "Unable to write the project file into the archive folder: %1" ).arg( VlmFileReplacement::systemError( errno ) );
      return false;
    }
    // Closed here because the zip step below opens the file again by its name.
    file.close();
    archive->addFile( projectFile );
    if ( !auxiliary.isEmpty() )
    {
      const QString copy = QDir( archive->dir() ).filePath( QFileInfo( mFileName ).completeBaseName() + QStringLiteral( ".vlx" ) );
      if ( QFile::copy( auxiliary, copy ) )
        archive->addFile( copy );
    }
    // the zip is written beside the archive and replaces it once complete, with the old
    // file's mode, group and owner (as the commits of layers replace their files)
    VlmStagedOutput output;
    const QString staged = output.stage( mFileName );
    QString zipError;
    // An empty zipError stands for success in the checks that follow. The three failures differ in
    // what is left behind: nothing was staged, the staged file has to be discarded, or the commit
    // itself reports the error.
    if ( staged.isEmpty() )
      zipError = output.error();
    else if ( !VlmZipUtils::zip( staged, archive->files(), zipError ) )
      output.discard();
    else if ( !output.commit() )
      zipError = output.error();
    if ( !zipError.isEmpty() )
    {
      // the reason names the archive, not the place it was written first
      if ( !staged.isEmpty() )
        zipError.replace( staged, mFileName );
      mError = tr( "Unable to save project archive %1: %2" ).arg( mFileName, zipError );
      return false;
    }
    // Replaced only after the new file is in place. Until then the old archive has to live on, as
    // the auxiliary database may have been copied out of it above.
    mArchive = std::move( archive );
  }
  else
  {
    const QByteArray content = writeDocument( mFileName );
    if ( content.isEmpty() )
      return false;
    // the auxiliary database goes beside the project file; a database that could not be
    // read is left where it is
    commitAuxiliaryLayers();
    // Saved before the project file, so that a failure here returns while the old project file is
    // still untouched. An auxiliary storage without tables is not written.
    if ( mAuxiliaryStorage && mAuxiliaryStorage->isValid() && mAuxiliaryStorage->hasTables() && !mAuxiliaryStorage->saveAs( *this ) )
    {
      mError = tr( "Unable to save the auxiliary storage: %1" ).arg( mAuxiliaryStorage->errorString() );
      return false;
    }
    // the old file stays in place until the new one is complete, and the new one takes its
    // mode, group and owner (as the commits of layers replace their files); a failure says why
    VlmStagedOutput output;
    if ( !output.write( mFileName, content ) || !output.commit() )
    {
      mError = tr( "Unable to save to file %1: %2" ).arg( mFileName, output.error() );
      return false;
    }
  }

  // Reached only when one of the three ways has succeeded; each failure above returned earlier and
  // left the project marked as modified.
  setDirty( false );
  emit projectSaved();
  return true;
}

// ---- entries

VlmProjectPropertyKey *VlmProject::findKey( const QString &scope, const QString &key, bool create, QString &valueName ) const
{
  // Splits the entry into the path of its parent key and its last name. "Measure" with
  // "/Ellipsoid" gives the parent "Measure" and the name "Ellipsoid". With an empty key the scope
  // itself becomes the name and the root is returned, which lets entryList() and removeEntry()
  // work on a whole scope; for writing this is refused, as it would replace the scope with a
  // value.
  QStringList path = key.split( QLatin1Char( '/' ), Qt::SkipEmptyParts );
  path.prepend( scope );
  if ( scope.isEmpty() || ( create && path.size() < 2 ) )
    return nullptr;
  valueName = path.takeLast();
  // The cast serves the readers, which are const. They pass create as false, and the tree is then
  // only walked and not changed.
  VlmProjectPropertyKey *current = const_cast<VlmProjectPropertyKey *>( &mProperties );
  for ( const QString &name : qAsConst( path ) )
  {
    // A plain value can stand where a key is needed. A reader then gets null, while a writer asks
    // for a key of that name.
    VlmProjectProperty *child = current->find( name );
    if ( child && child->isKey() )
      current = static_cast<VlmProjectPropertyKey *>( child );
    else if ( create )
      current = current->addKey( name );
    else
      return nullptr;
  }
  return current;
}

bool VlmProject::writeEntryValue( const QString &scope, const QString &key, const QVariant &value )
{
  QString valueName;
  VlmProjectPropertyKey *parent = findKey( scope, key, true, valueName );
  if ( !parent )
    return false;
  VlmProjectProperty *existing = parent->find( valueName );
  // The types are compared as well, because QVariant's comparison may convert: the number 1 and
  // the text "1" can count as equal although they are different entries. An unchanged value still
  // gives true.
  if ( existing && existing->isValue() && existing->value() == value && existing->value().type() == value.type() )
    return true;
  parent->setValue( valueName, value );
  return true;
}

QVariant VlmProject::readEntryValue( const QString &scope, const QString &key, bool *found ) const
{
  QString valueName;
  VlmProjectPropertyKey *parent = findKey( scope, key, false, valueName );
  VlmProjectProperty *property = parent ? parent->find( valueName ) : nullptr;
  // A key of that name is not a value, so asking for a whole group reports "not found" and gives
  // an invalid QVariant.
  const bool ok = property && property->isValue();
  if ( found )
    *found = ok;
  return ok ? property->value() : QVariant();
}

// Generates the same body for each supported type. writeEntryValue() also succeeds when the value
// is unchanged, so the project is marked as modified even then; a caller that does not want this
// compares first, as setEllipsoid() does.
#define VLM_WRITE_ENTRY( TYPE ) \
  bool VlmProject::writeEntry( const QString &scope, const QString &key, TYPE value ) \
  { \
    const bool ok = writeEntryValue( scope, key, QVariant( value ) ); \
    if ( ok ) \
      setDirty( true ); \
    return ok; \
  }

VLM_WRITE_ENTRY( bool )
VLM_WRITE_ENTRY( double )
VLM_WRITE_ENTRY( int )
VLM_WRITE_ENTRY( const QString & )
VLM_WRITE_ENTRY( const QStringList & )

QStringList VlmProject::readListEntry( const QString &scope, const QString &key, const QStringList &def, bool *ok ) const
{
  bool found = false;
  const QVariant value = readEntryValue( scope, key, &found );
  // canConvert() looks at the type and not at the content. An entry stored as a single string
  // passes and comes back as a list of one item.
  found = found && value.canConvert<QStringList>();
  if ( ok )
    *ok = found;
  return found ? value.toStringList() : def;
}

QString VlmProject::readEntry( const QString &scope, const QString &key, const QString &def, bool *ok ) const
{
  bool found = false;
  const QVariant value = readEntryValue( scope, key, &found );
  found = found && value.canConvert<QString>();
  if ( ok )
    *ok = found;
  return found ? value.toString() : def;
}

int VlmProject::readNumEntry( const QString &scope, const QString &key, int def, bool *ok ) const
{
  bool found = false;
  const QVariant value = readEntryValue( scope, key, &found );
  int result = def;
  if ( found )
  {
    // The conversion reuses found, so text that is no number counts as a missing entry: "12" gives
    // 12, whereas "abc" gives the default and sets ok to false. readDoubleEntry() works in the
    // same way.
    result = value.toInt( &found );
    if ( !found )
      result = def;
  }
  if ( ok )
    *ok = found;
  return result;
}

double VlmProject::readDoubleEntry( const QString &scope, const QString &key, double def, bool *ok ) const
{
  bool found = false;
  const QVariant value = readEntryValue( scope, key, &found );
  double result = def;
  if ( found )
  {
    result = value.toDouble( &found );
    if ( !found )
      result = def;
  }
  if ( ok )
    *ok = found;
  return result;
}

bool VlmProject::readBoolEntry( const QString &scope, const QString &key, bool def, bool *ok ) const
{
  bool found = false;
  const QVariant value = readEntryValue( scope, key, &found );
  // Text converts too: an empty string, "0" and "false" in any case give false, and other text
  // gives true.
  found = found && value.canConvert<bool>();
  if ( ok )
    *ok = found;
  return found ? value.toBool() : def;
}

bool VlmProject::removeEntry( const QString &scope, const QString &key )
{
  QString valueName;
  VlmProjectPropertyKey *parent = findKey( scope, key, false, valueName );
  if ( parent && parent->find( valueName ) )
  {
    parent->removeKey( valueName );
    setDirty( true );
  }
  // Reports whether the entry is absent now, so removing one that never existed also gives true
  // without marking the project as modified. The second test covers keys, for which
  // readEntryValue() gives no value. With an empty key the whole scope is removed.
  return !readEntryValue( scope, key, nullptr ).isValid() && !( parent && parent->find( valueName ) );
}

QStringList VlmProject::entryList( const QString &scope, const QString &key ) const
{
  QStringList entries;
  QString valueName;
  VlmProjectPropertyKey *parent = findKey( scope, key, false, valueName );
  VlmProjectProperty *property = parent ? parent->find( valueName ) : nullptr;
  // Only a key has entries below it; for a value or an unknown name the list stays empty. An empty
  // key argument lists the scope itself, as findKey() then returns the root.
  if ( property && property->isKey() )
    static_cast<VlmProjectPropertyKey *>( property )->entryList( entries );
  return entries;
}

QStringList VlmProject::subkeyList( const QString &scope, const QString &key ) const
{
  QStringList entries;
  QString valueName;
  VlmProjectPropertyKey *parent = findKey( scope, key, false, valueName );
  VlmProjectProperty *property = parent ? parent->find( valueName ) : nullptr;
  if ( property && property->isKey() )
    static_cast<VlmProjectPropertyKey *>( property )->subkeyList( entries );
  return entries;
}

void VlmProject::dumpProperties() const
{
  mProperties.dump();
}

void VlmProject::setDirty( bool b )
{
  // Blocking holds back only the change to modified. Setting the flag to false works at any time,
  // so saving and clearing are not affected by a block.
  if ( b && mDirtyBlockCount > 0 )
    return;
  if ( mDirty == b )
    return;
  mDirty = b;
  emit isDirtyChanged( b );
}

VlmPathResolver VlmProject::pathResolver() const
{
  // An empty resolver, which leaves paths as they are, results in three cases: the project stores
  // absolute paths, has no file yet, or lives in a storage and so has no folder.
  const bool absolute = readBoolEntry( QStringLiteral( "Paths" ), QStringLiteral( "/Absolute" ) );
  if ( absolute || mFileName.isEmpty() || projectStorage() )
    return VlmPathResolver();
  return VlmPathResolver( mFileName );
}

QString VlmProject::writePath( const QString &filename ) const
{
  return pathResolver().writePath( filename );
}

QString VlmProject::readPath( const QString &filename ) const
{
  return pathResolver().readPath( filename );
}

QString VlmProject::homePath() const
{
  if ( !mHomePath.isEmpty() )
  {
    // A relative preset counts from the project's folder: "../data" with /p/maps/a.vlm gives
    // /p/data. Without such a folder, absoluteFilePath() resolves it against the working folder.
    // With no preset the project's folder itself is the home.
    const QFileInfo info( mHomePath );
    if ( info.isRelative() && !absolutePath().isEmpty() )
      return QDir::cleanPath( QDir( absolutePath() ).filePath( mHomePath ) );
    return QDir::cleanPath( info.absoluteFilePath() );
  }
  return absolutePath();
}

void VlmProject::setPresetHomePath( const QString &path )
{
  if ( path == mHomePath )
    return;
  // The effective folder is compared, not the stored text. Replacing an empty preset by the
  // absolute path of the project's folder marks the project as modified but announces no new home.
  const QString old = homePath();
  mHomePath = path;
  setDirty( true );
  if ( homePath() != old )
    emit homePathChanged();
}

VlmUnitTypes::DistanceUnit VlmProject::distanceUnits() const
{
  bool ok = false;
  // ok is false for a missing entry as well as for text that names no known unit, and both give
  // metres. areaUnits() falls back to square metres in the same way.
  const VlmUnitTypes::DistanceUnit unit = VlmUnitTypes::decodeDistanceUnit( readEntry( QStringLiteral( "Measurement" ), QStringLiteral( "/DistanceUnits" ) ), &ok );
  return ok ? unit : VlmUnitTypes::DistanceMeters;
}

void VlmProject::setDistanceUnits( VlmUnitTypes::DistanceUnit unit )
{
  writeEntry( QStringLiteral( "Measurement" ), QStringLiteral( "/DistanceUnits" ), VlmUnitTypes::encodeUnit( unit ) );
}

VlmUnitTypes::AreaUnit VlmProject::areaUnits() const
{
  bool ok = false;
  const VlmUnitTypes::AreaUnit unit = VlmUnitTypes::decodeAreaUnit( readEntry( QStringLiteral( "Measurement" ), QStringLiteral( "/AreaUnits" ) ), &ok );
  return ok ? unit : VlmUnitTypes::AreaSquareMeters;
}

void VlmProject::setAreaUnits( VlmUnitTypes::AreaUnit unit )
{
  writeEntry( QStringLiteral( "Measurement" ), QStringLiteral( "/AreaUnits" ), VlmUnitTypes::encodeUnit( unit ) );
}

VlmCoordinateReferenceSystem VlmProject::defaultCrsForNewLayers() const
{
  return mCrs;
}

bool VlmProject::isZipped() const
{
  // The suffix alone is not enough: a storage URI may end in the same letters, and such a project
  // is not unpacked by read().
  return isArchiveName( mFileName ) && !projectStorage();
}

// ---- layers

int VlmProject::count() const { return mLayerStore->count(); }
VlmMapLayer *VlmProject::mapLayer( const QString &layerId ) const { return mLayerStore->mapLayer( layerId ); }
QList<VlmMapLayer *> VlmProject::mapLayersByName( const QString &layerName ) const { return mLayerStore->mapLayersByName( layerName ); }
QMap<QString, VlmMapLayer *> VlmProject::mapLayers() const { return mLayerStore->mapLayers(); }

QList<VlmMapLayer *> VlmProject::stillHeld( const QList<VlmMapLayer *> &layers ) const
{
  // compared by address: a layer that a slot deleted is never read
  const QList<VlmMapLayer *> current = mLayerStore->mapLayers().values();
  QList<VlmMapLayer *> held;
  for ( VlmMapLayer *layer : layers )
  {
    if ( current.contains( layer ) )
      held << layer;
  }
  return held;
}

QList<VlmMapLayer *> VlmProject::addMapLayers( const QList<VlmMapLayer *> &mapLayers, bool addToLegend, bool takeOwnership )
{
  // slots of the signals of the addition may remove the layers again or clear the project:
  // what follows names only the layers still in the project
  QList<VlmMapLayer *> added = mLayerStore->addMapLayers( mapLayers, takeOwnership );
  // a layer with the id of an unloaded one takes its place
  // (the signals of the addition may have deleted some)
  for ( VlmMapLayer *layer : stillHeld( added ) )
    mUnloadedLayers.remove( layer->id() );
  if ( !added.isEmpty() )
  {
    // Without the legend the layer is still in the project but gets no node; createEmbeddedLayer()
    // uses this, because the nodes of its layers come with the embedded group.
    if ( addToLegend )
    {
      // the project's own bridge gives each legend layer a node; it is called directly, as a
      // Python emission of the signal with None would reach it as a null list
      mLayerTreeRegistryBridge->layersAdded( added );
      // Filtered again, because creating the nodes emits signals of the tree, whose slots can
      // remove layers. The signal that follows thus carries no pointer to a deleted layer.
      added = stillHeld( added );
      if ( !added.isEmpty() )
        emit legendLayersAdded( added );
    }
    setDirty( true );
  }
  return stillHeld( added );
}

VlmMapLayer *VlmProject::addMapLayer( VlmMapLayer *mapLayer, bool addToLegend, bool takeOwnership )
{
  const QList<VlmMapLayer *> added = addMapLayers( QList<VlmMapLayer *>() << mapLayer, addToLegend, takeOwnership );
  // value() gives null for an empty list, which is the case when the store did not take the layer
  // or a slot removed it again.
  return added.value( 0 );
}

void VlmProject::removeMapLayers( const QStringList &layerIds )
{
  const int before = count();
  // an unloaded layer is dropped by its id: it is no longer written
  bool droppedUnloaded = false;
  // The removal stands left of the "or" so that it runs for every id. With the flag first, the
  // evaluation would stop there after the first hit, and further unloaded layers would stay.
  for ( const QString &id : layerIds )
    droppedUnloaded = mUnloadedLayers.remove( id ) > 0 || droppedUnloaded;
  mLayerStore->removeMapLayers( layerIds );
  if ( count() != before || droppedUnloaded )
    setDirty( true );
}

void VlmProject::removeMapLayers( const QList<VlmMapLayer *> &layers )
{
  const int before = count();
  // The count tells whether anything was removed, so layers that are not in the project leave the
  // flag alone. Unloaded layers have no object and can be dropped only through the ids.
  mLayerStore->removeMapLayers( layers );
  if ( count() != before )
    setDirty( true );
}

void VlmProject::removeMapLayer( const QString &layerId ) { removeMapLayers( QStringList() << layerId ); }
void VlmProject::removeMapLayer( VlmMapLayer *layer ) { removeMapLayers( QList<VlmMapLayer *>() << layer ); }

VlmMapLayer *VlmProject::takeMapLayer( VlmMapLayer *layer )
{
  VlmMapLayer *taken = mLayerStore->takeMapLayer( layer );
  if ( taken )
  {
    // Once taken, the layer is no longer a reference to another project, and its id must not be
    // treated as embedded if it is added again. The caller now has the layer.
    mEmbeddedLayers.remove( taken->id() );
    setDirty( true );
  }
  return taken;
}

void VlmProject::removeAllMapLayers()
{
  // the layers that could not be loaded go too
  if ( !mUnloadedLayers.isEmpty() )
  {
    mUnloadedLayers.clear();
    setDirty( true );
  }
  // An empty store is left alone, so a project without layers does not send the signals of a
  // removal.
  if ( count() == 0 )
    return;
  mLayerStore->removeAllMapLayers();
  setDirty( true );
}

void VlmProject::reloadAllLayers()
{
  const QMap<QString, VlmMapLayer *> layers = mLayerStore->mapLayers();
  for ( VlmMapLayer *layer : layers )
    layer->reload();
}

VlmMapLayerStore *VlmProject::layerStore() { return mLayerStore; }
const VlmMapLayerStore *VlmProject::layerStore() const { return mLayerStore; }

void VlmProject::setBadLayerHandler( VlmProjectBadLayerHandler *handler )
{
  // Setting the handler that is already in place must do nothing, since reset() would delete the
  // very object it is given. A null handler installs the default one.
  if ( handler && handler == mBadLayerHandler.get() )
    return;
  mBadLayerHandler.reset( handler ? handler : new VlmProjectBadLayerHandler() );
}

void VlmProject::setNonIdentifiableLayers( const QList<VlmMapLayer *> &layers )
{
  QStringList ids;
  for ( VlmMapLayer *layer : layers )
    if ( layer )
      ids << layer->id();
  setNonIdentifiableLayers( ids );
}

void VlmProject::setNonIdentifiableLayers( const QStringList &layerIds )
{
  if ( layerIds == mNonIdentifiableLayers )
    return;
  mNonIdentifiableLayers = layerIds;
  setDirty( true );
  emit nonIdentifiableLayersChanged( mNonIdentifiableLayers );
}

QList<VlmVectorLayer *> VlmProject::avoidIntersectionsLayers() const
{
  QList<VlmVectorLayer *> layers;
  // Ids are stored rather than pointers, so an id without a layer in the project, or one of a
  // layer that is not a vector layer, is simply passed over.
  for ( const QString &id : mAvoidIntersectionsLayers )
    if ( VlmVectorLayer *layer = qobject_cast<VlmVectorLayer *>( mapLayer( id ) ) )
      layers << layer;
  return layers;
}

void VlmProject::setAvoidIntersectionsLayers( const QList<VlmVectorLayer *> &layers )
{
  QStringList ids;
  for ( VlmVectorLayer *layer : layers )
    if ( layer )
      ids << layer->id();
  if ( ids == mAvoidIntersectionsLayers )
    return;
  mAvoidIntersectionsLayers = ids;
  setDirty( true );
  emit avoidIntersectionsLayersChanged();
}

QSet<VlmMapLayer *> VlmProject::requiredLayers() const
{
  QSet<VlmMapLayer *> layers;
  for ( const QString &id : mRequiredLayers )
    if ( VlmMapLayer *layer = mapLayer( id ) )
      layers.insert( layer );
  return layers;
}

void VlmProject::setRequiredLayers( const QSet<VlmMapLayer *> &layers )
{
  QStringList ids;
  for ( VlmMapLayer *layer : layers )
    if ( layer )
      ids << layer->id();
  // A QSet has no fixed order. Sorting makes the comparison below independent of it and keeps the
  // stored list the same from one save to the next.
  ids.sort();
  if ( ids == mRequiredLayers )
    return;
  mRequiredLayers = ids;
  setDirty( true );
}

// ---- services and settings

void VlmProject::setMetadata( const VlmProjectMetadata &metadata )
{
  mMetadata = metadata;
  setDirty( true );
  emit metadataChanged();
}

void VlmProject::setSnappingConfig( const VlmSnappingConfig &snappingConfig )
{
  if ( snappingConfig == mSnappingConfig )
    return;
  mSnappingConfig = snappingConfig;
  setDirty( true );
  emit snappingConfigChanged( mSnappingConfig );
}

void VlmProject::setCustomVariables( const QVariantMap &variables )
{
  if ( variables == mCustomVariables )
    return;
  mCustomVariables = variables;
  setDirty( true );
  emit customVariablesChanged();
}

void VlmProject::setTrustLayerMetadata( bool trust )
{
  if ( trust == mTrustLayerMetadata )
    return;
  mTrustLayerMetadata = trust;
  setDirty( true );
}

void VlmProject::setAutoTransaction( bool autoTransaction )
{
  if ( autoTransaction == mAutoTransaction )
    return;
  mAutoTransaction = autoTransaction;
  // The flag is already changed here, which is needed: addToTransactionGroups() returns at once
  // while it is false. Turning the option on groups the layers that are already open, and turning
  // it off deletes every group.
  if ( mAutoTransaction )
    addToTransactionGroups( mapLayers().values() );
  else
    cleanTransactionGroups( true );
  setDirty( true );
}

VlmTransactionGroup *VlmProject::transactionGroup( const QString &providerKey, const QString &connString )
{
  return mTransactionGroups.value( qMakePair( providerKey, connString ), nullptr );
}

void VlmProject::addToTransactionGroups( const QList<VlmMapLayer *> &layers )
{
  if ( !mAutoTransaction )
    return;
  bool created = false;
  for ( VlmMapLayer *layer : layers )
  {
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer );
    if ( !vl || !VlmTransaction::supportsTransaction( vl ) )
      continue;
    // a new group takes the connection string of its first layer
    std::unique_ptr<VlmTransactionGroup> group( new VlmTransactionGroup( this ) );
    // The layer is tried in a group of its own, because the group works out the provider and
    // connection that form the key. If the group refuses the layer, the trial group is deleted
    // with the pointer.
    if ( !group->addLayer( vl ) )
      continue;
    const QPair<QString, QString> key( group->providerKey(), group->connString() );
    if ( VlmTransactionGroup *existing = mTransactionGroups.value( key, nullptr ) )
    {
      // The trial group goes before the layer joins the existing one, so the layer is never in two
      // groups at a time. For two layers on one connection, the first creates the entry and the
      // second ends up here.
      group.reset();
      existing->addLayer( vl );
      continue;
    }
    mTransactionGroups.insert( key, group.release() );
    created = true;
  }
  // Sent once for the whole batch, and not when layers merely joined groups that already existed.
  if ( created )
    emit transactionGroupsChanged();
}

void VlmProject::cleanTransactionGroups( bool all )
{
  bool removed = false;
  // erase() returns the next entry, so the iterator is advanced by hand only when the group stays.
  for ( auto it = mTransactionGroups.begin(); it != mTransactionGroups.end(); )
  {
    // removed layers may still exist (deleted later): a group of none of the project's layers goes
    bool inProject = false;
    const QSet<VlmVectorLayer *> groupLayers = it.value()->layers();
    // The pointer is compared and not just the id, since a new layer with the same id may have
    // taken the place of one that is waiting for its deletion.
    for ( VlmVectorLayer *layer : groupLayers )
      inProject = inProject || mapLayer( layer->id() ) == layer;
    if ( all || !inProject )
    {
      delete it.value();
      it = mTransactionGroups.erase( it );
      removed = true;
    }
    else
      ++it;
  }
  if ( removed )
    emit transactionGroupsChanged();
}

void VlmProject::setEvaluateDefaultValues( bool evaluateDefaultValues )
{
  if ( evaluateDefaultValues == mEvaluateDefaultValues )
    return;
  mEvaluateDefaultValues = evaluateDefaultValues;
  setDirty( true );
}

bool VlmProject::topologicalEditing() const
{
  // Stored as a number, so a missing entry and 0 mean off and every other number means on.
  return readNumEntry( QStringLiteral( "Digitizing" ), QStringLiteral( "/TopologicalEditing" ), 0 ) != 0;
}

void VlmProject::setTopologicalEditing( bool enabled )
{
  if ( enabled == topologicalEditing() )
    return;
  writeEntry( QStringLiteral( "Digitizing" ), QStringLiteral( "/TopologicalEditing" ), enabled ? 1 : 0 );
  emit topologicalEditingChanged();
}

QString VlmProject::translate( const QString &context, const QString &sourceText, const char *disambiguation, int n ) const
{
  Q_UNUSED( context )
  Q_UNUSED( disambiguation )
  Q_UNUSED( n )
  // no translation files are loaded by projects yet: the source text is the translation
  return sourceText;
}

void VlmProject::registerTranslatableObjects( VlmTranslationContext *translationContext )
{
  if ( !translationContext )
    return;
  const QMap<QString, VlmMapLayer *> layers = mapLayers();
  for ( VlmMapLayer *layer : layers )
  {
    translationContext->registerTranslation( QStringLiteral( "project:layers:%1" ).arg( layer->id() ), layer->name() );
    if ( VlmVectorLayer *vlayer = qobject_cast<VlmVectorLayer *>( layer ) )
    {
      // A local copy holds the form configuration while its root container is walked.
      VlmEditFormConfig config = vlayer->editFormConfig();
      registerTranslatableContainers( translationContext, config.invisibleRootContainer(), layer->id() );
    }
  }
  const QMap<QString, VlmRelation> relations = mRelationManager->relations();
  for ( const VlmRelation &relation : relations )
    translationContext->registerTranslation( QStringLiteral( "project:relations" ), relation.name() );
}

void VlmProject::registerTranslatableContainers( VlmTranslationContext *translationContext, VlmAttributeEditorContainer *parent, const QString &layerId )
{
  if ( !translationContext || !parent )
    return;
  const QList<VlmAttributeEditorElement *> children = parent->children();
  for ( VlmAttributeEditorElement *element : children )
  {
    // Only containers carry a title of their own to register here. The type test is also what
    // makes the static cast below it valid. Nested containers are registered under the same layer
    // context as their parents; the root container itself is not registered.
    if ( !element || element->type() != VlmAttributeEditorElement::AeTypeContainer )
      continue;
    VlmAttributeEditorContainer *container = static_cast<VlmAttributeEditorContainer *>( element );
    translationContext->registerTranslation( QStringLiteral( "project:layers:%1:formcontainers" ).arg( layerId ), container->name() );
    registerTranslatableContainers( translationContext, container, layerId );
  }
}

void VlmProject::generateTsFile( const QString &locale )
{
  if ( mFileName.isEmpty() )
  {
    VlmMessageLog::logMessage( QStringLiteral( "The project has no file: no translation file is written" ), QStringLiteral( "Translation" ), Velm::Warning );
    return;
  }
  VlmTranslationContext context;
  context.setProject( this );
  // The file goes next to the project under the same base name: /data/map.vlm gives /data/map.ts.
  context.setFileName( QStringLiteral( "%1/%2.ts" ).arg( absolutePath(), baseName() ) );
  registerTranslatableObjects( &context );
  context.writeTsFile( locale );
}

VlmExpressionContext VlmProject::createExpressionContext() const
{
  VlmExpressionContext context;
  context.appendScope( VlmExpressionContextUtils::globalScope() );
  context.appendScope( VlmExpressionContextUtils::projectScope( this ) );
  return context;
}

// ---- layer tree and map themes

void VlmProject::connectLayerTree()
{
  // the bridge gives legend layers their nodes, removes the nodes of removed layers and
  // removes the layers whose last node leaves the tree
  mLayerTreeRegistryBridge = new VlmLayerTreeRegistryBridge( mLayerTreeRoot, this, this );
  // addMapLayers() calls the bridge directly. If this connection stayed, the signal it emits
  // afterwards would give each layer a second node.
  disconnect( this, &VlmProject::legendLayersAdded, mLayerTreeRegistryBridge, nullptr );
}

void VlmProject::readLayerTree( const QDomElement &root, const VlmReadWriteContext &context )
{
  // Without a stored tree the nodes that the layers got while they were read are kept as they are.
  QDomElement treeElement = root.firstChildElement( QStringLiteral( "layer-tree-group" ) );
  if ( treeElement.isNull() )
    return;
  // the nodes that the layers got while they were read give way to the stored tree; their
  // layers stay in the project
  const bool bridgeEnabled = mLayerTreeRegistryBridge->isEnabled();
  // The bridge removes a layer when its last node goes, so clearing the tree with the bridge on
  // would empty the project.
  mLayerTreeRegistryBridge->setEnabled( false );
  mLayerTreeRoot->removeAllChildren();
  mLayerTreeRegistryBridge->setEnabled( bridgeEnabled );
  mLayerTreeRoot->readChildrenFromXml( treeElement, context );
  mLayerTreeRoot->readCommonXml( treeElement );
  mLayerTreeRoot->resolveReferences( this );
  // Off once more, because resolving replaces the stored group nodes, and the nodes that leave the
  // tree must not take their layers along. Afterwards the bridge returns to the state it had
  // before, which need not be on.
  mLayerTreeRegistryBridge->setEnabled( false );
  resolveEmbeddedGroups( mLayerTreeRoot );
  mLayerTreeRegistryBridge->setEnabled( bridgeEnabled );
  mLayerTreeRoot->readLayerOrderFromXml( treeElement );
  // nodes of layers that could not be read stay; layers that the stored tree lacks are added
  const QMap<QString, VlmMapLayer *> layers = mLayerStore->mapLayers();
  // Catches layers such as those added by the bad-layer handler under an id that the stored tree
  // does not know; each gets a node of its own at the top level.
  for ( VlmMapLayer *layer : layers )
    if ( !mLayerTreeRoot->findLayer( layer->id() ) )
      mLayerTreeRoot->addLayer( layer );
}

VlmAuxiliaryStorage *VlmProject::auxiliaryStorage()
{
  // Created on first use, so callers get a storage object and not null, even for a project that
  // was never read or cleared.
  if ( !mAuxiliaryStorage )
    mAuxiliaryStorage.reset( new VlmAuxiliaryStorage() );
  return mAuxiliaryStorage.get();
}

const VlmAuxiliaryStorage *VlmProject::auxiliaryStorage() const
{
  return const_cast<VlmProject *>( this )->auxiliaryStorage();
}

void VlmProject::commitAuxiliaryLayers()
{
  // Puts pending edits into the auxiliary database. write() calls this before it copies or saves
  // that database, or the edits would be missing from the result.
  const QMap<QString, VlmMapLayer *> layers = mLayerStore->mapLayers();
  for ( VlmMapLayer *layer : layers )
  {
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer );
    if ( vl && vl->auxiliaryLayer() && vl->auxiliaryLayer()->isModified() )
      vl->auxiliaryLayer()->save();
  }
}

// labeling

VlmLabelingEngineSettings VlmProject::labelingEngineSettings() const
{
  VlmLabelingEngineSettings settings;
  settings.readSettingsFromProject( const_cast<VlmProject *>( this ) );
  return settings;
}

void VlmProject::setLabelingEngineSettings( const VlmLabelingEngineSettings &settings )
{
  VlmLabelingEngineSettings copy( settings );
  copy.writeSettingsToProject( this );
  emit labelingEngineSettingsChanged();
}

// ---- embedded layers and groups

QString VlmProject::layerIsEmbedded( const QString &id ) const
{
  return mEmbeddedLayers.value( id );
}

VlmMapLayer *VlmProject::createEmbeddedLayer( const QString &layerId, const QString &projectFilePath, int depth )
{
  // The count rises with every file that merely passes the reference on, so two projects that
  // embed the same layer from each other end here with null.
  if ( depth > MAX_EMBEDDING_DEPTH )
    return nullptr;
  const QString path = QFileInfo( projectFilePath ).absoluteFilePath();
  // A layer that was already embedded from the same file is reused. If the id belongs to a layer
  // of this project or of a third file, there is a conflict and nothing is embedded.
  if ( VlmMapLayer *existing = mapLayer( layerId ) )
    return mEmbeddedLayers.value( layerId ) == path ? existing : nullptr;

  QDomDocument document;
  if ( !readEmbeddedProjectDocument( path, document ) )
    return nullptr;
  const QDomElement element = findLayerElement( document, layerId );
  if ( element.isNull() )
    return nullptr;
  // Paths in that file count from its own folder, so its resolver is used for the layer and for a
  // further reference. When q.vlm only refers to a layer of r.vlm, the call is repeated on r.vlm,
  // and that is the path recorded for the layer.
  const VlmPathResolver resolver = embeddedPathResolver( document, path );
  // a layer that the other file embeds itself is read from the file that holds it
  if ( element.attribute( QStringLiteral( "embedded" ) ) == QLatin1String( "1" ) )
    return createEmbeddedLayer( layerId, resolver.readPath( element.attribute( QStringLiteral( "project" ) ) ), depth + 1 );

  VlmReadWriteContext context;
  context.setPathResolver( resolver );
  context.setProjectTranslator( this );
  bool valid = false;
  VlmMapLayer *layer = createLayer( element, context, valid );
  if ( !layer || !valid )
  {
    delete layer;
    return nullptr;
  }
  // the layer is the other file's: this project shows it and does not change it
  if ( VlmVectorLayer *vectorLayer = qobject_cast<VlmVectorLayer *>( layer ) )
    vectorLayer->setReadOnly( true );
  // Recorded before the layer is added, so that slots of the addition can already tell that it is
  // embedded. The entry is taken back if the layer does not stay in the project.
  mEmbeddedLayers.insert( layerId, path );
  if ( addMapLayers( QList<VlmMapLayer *>() << layer, false, true ).isEmpty() )
  {
    mEmbeddedLayers.remove( layerId );
    return nullptr;
  }
  emit readMapLayer( layer, element );
  layer->resolveReferences( this );
  return layer;
}

VlmLayerTreeGroup *VlmProject::createEmbeddedGroup( const QString &groupName, const QString &projectFilePath, const QStringList &invisibleLayers )
{
  const QString path = QFileInfo( projectFilePath ).absoluteFilePath();
  QDomDocument document;
  if ( !readEmbeddedProjectDocument( path, document ) )
    return nullptr;
  // The search starts below the root of the other project's tree, so the root itself cannot be
  // embedded, and the first group with the name wins.
  QDomElement groupElement = findGroupElement( document.documentElement().firstChildElement( QStringLiteral( "layer-tree-group" ) ), groupName );
  if ( groupElement.isNull() )
    return nullptr;

  VlmReadWriteContext context;
  context.setPathResolver( embeddedPathResolver( document, path ) );
  context.setProjectTranslator( this );
  VlmLayerTreeGroup *group = VlmLayerTreeGroup::readXml( groupElement, context );
  if ( !group )
    return nullptr;
  // a group that the other file embeds itself keeps its own reference (a group of a third file)
  if ( group->customProperty( QStringLiteral( "embedded" ) ).toInt() )
  {
    delete group;
    return nullptr;
  }
  markEmbedded( group );
  group->setCustomProperty( QStringLiteral( "embedded_project" ), path );

  // the layers of the group come from the other file; nodes whose layer cannot be read stay,
  // without a layer, like the nodes of bad layers
  const QList<VlmLayerTreeLayer *> layerNodes = group->findLayers();
  for ( VlmLayerTreeLayer *node : layerNodes )
  {
    createEmbeddedLayer( node->layerId(), path );
    if ( invisibleLayers.contains( node->layerId() ) )
      node->setItemVisibilityChecked( false );
  }
  // The nodes know their layers only by id until now; this connects them to the layers that were
  // embedded just before.
  group->resolveReferences( this );
  // The group has no parent yet. It is remembered so that the project can delete it if nobody
  // places it in a tree, and the QPointer becomes null should it be deleted elsewhere first.
  mEmbeddedGroups << QPointer<VlmLayerTreeGroup>( group );
  return group;
}

void VlmProject::resolveEmbeddedGroups( VlmLayerTreeGroup *group )
{
  // A copy of the list is walked, because the loop replaces nodes of this group while it runs.
  const QList<VlmLayerTreeNode *> children = group->children();
  for ( VlmLayerTreeNode *node : children )
  {
    if ( !VlmLayerTree::isGroup( node ) )
      continue;
    VlmLayerTreeGroup *child = static_cast<VlmLayerTreeGroup *>( node );
    if ( !child->customProperty( QStringLiteral( "embedded" ) ).toInt() )
    {
      resolveEmbeddedGroups( child );
      continue;
    }
    const QString path = child->customProperty( QStringLiteral( "embedded_project" ) ).toString();
    const QStringList invisible = child->customProperty( QStringLiteral( "embedded-invisible-layers" ) ).toStringList();
    VlmLayerTreeGroup *embedded = createEmbeddedGroup( child->name(), path, invisible );
    // a group whose file cannot be read stays as it was read, so that the reference is
    // written again and nothing is lost
    if ( !embedded )
      continue;
    // The new group is about to get a parent in the tree, so it leaves the list of groups that the
    // project may have to delete.
    mEmbeddedGroups.removeAll( QPointer<VlmLayerTreeGroup>( embedded ) );
    embedded->setItemVisibilityChecked( child->itemVisibilityChecked() );
    embedded->setExpanded( child->isExpanded() );
    // The position is looked up while the old node is still in place, so the new group takes
    // exactly its spot among its siblings. Its visibility and expansion were copied above, before
    // the old node is removed.
    const int index = group->children().indexOf( child );
    group->removeChildNode( child );
    group->insertChildNode( index, embedded );
  }
}

void VlmProject::deleteUnplacedEmbeddedGroups()
{
  // A group that has a parent belongs to that tree and is left alone, and one that was already
  // deleted shows as null. Only the groups that were never placed are deleted.
  for ( const QPointer<VlmLayerTreeGroup> &group : std::as_const( mEmbeddedGroups ) )
    if ( group && !group->parent() )
      delete group.data();
  mEmbeddedGroups.clear();
}
