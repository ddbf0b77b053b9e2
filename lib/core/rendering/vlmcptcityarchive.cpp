/*
 * Keeps track of colour gradient archives on disk and hands out the item trees built from them. A
 * process-wide registry owns the archives and marks one as default; the static init functions fill
 * it and lookups by name go through it. An archive scans its folder only when rootItems() or
 * selectionItems() is first called, then keeps the items until it is destroyed. Licence and
 * description files are located by walking up from a folder to the base, and parsed separately
 * into string maps.
 */
#include "vlmcptcityarchive.h"

#include "vlmcptcitydirectoryitem.h"
#include "vlmcptcityselectionitem.h"

#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <dlfcn.h>

namespace
{
  // The map owns the archives; defaultArchive is a second pointer to one of them, so it has to be
  // moved or cleared whenever that entry is deleted.
  struct Registry
  {
    QMap<QString, VlmCptCityArchive *> archives;
    VlmCptCityArchive *defaultArchive = nullptr;
  };

  Registry &registry()
  {
    static Registry r;
    return r;
  }

  // the text of the first child element \a name of \a parent, trimmed
  QString childText( const QDomElement &parent, const QString &name )
  {
    // simplified() also turns inner line breaks and runs of spaces into single spaces. A missing
    // element gives an empty string, since a null QDomElement has empty text.
    return parent.firstChildElement( name ).text().simplified();
  }

  bool readXml( const QString &fileName, QDomDocument &doc )
  {
    QFile file( fileName );
    if ( fileName.isEmpty() || !file.open( QIODevice::ReadOnly ) )
      return false;
    return doc.setContent( &file );
  }
}

VlmCptCityArchive::VlmCptCityArchive( const QString &archiveName, const QString &baseDir )
  : mArchiveName( archiveName )
  , mBaseDir( baseDir )
{
}

QString VlmCptCityArchive::baseDir() const
{
  return mBaseDir.isEmpty() ? defaultBaseDir() : mBaseDir;
}

QString VlmCptCityArchive::baseDir( QString archiveName )
{
  const Registry &r = registry();
  // An empty name means the default archive; a name that is not registered falls through to the
  // default folder instead of failing.
  if ( archiveName.isEmpty() && r.defaultArchive )
    archiveName = r.defaultArchive->archiveName();
  if ( VlmCptCityArchive *archive = r.archives.value( archiveName ) )
    return archive->baseDir();
  return defaultBaseDir();
}

QString VlmCptCityArchive::defaultBaseDir()
{
  const QString configured = QSettings().value( QStringLiteral( "CptCity/baseDir" ) ).toString();
  if ( !configured.isEmpty() )
    return configured;
  // the archive shipped with the library lies beside it, in the build tree and once installed
  Dl_info info;
  // dladdr() finds the loaded binary that contains this very function; for a library at
  // /usr/lib/libx.so the result is /usr/lib/resources/cpt-city.
  if ( dladdr( reinterpret_cast<void *>( &VlmCptCityArchive::defaultBaseDir ), &info ) && info.dli_fname )
    return QFileInfo( QString::fromLocal8Bit( info.dli_fname ) ).absolutePath() + QStringLiteral( "/resources/cpt-city" );
  return QStringLiteral( "resources/cpt-city" );
}

QString VlmCptCityArchive::findFileName( const QString &target, const QString &startDir, const QString &baseDir )
{
  if ( target.isEmpty() || startDir.isEmpty() || baseDir.isEmpty() )
    return QString();
  // canonicalPath() resolves symbolic links and is empty for a folder that does not exist, so both
  // sides of the containment test below have the same form.
  const QString base = QDir( baseDir ).canonicalPath();
  QDir dir( startDir );
  if ( base.isEmpty() || !dir.exists() )
    return QString();
  // walk up from startDir, never above the base folder
  while ( true )
  {
    const QString current = dir.canonicalPath();
    // The added slash keeps siblings out: with the base /data/city, /data/city/a passes but
    // /data/city2 does not.
    if ( current.isEmpty() || !( current == base || current.startsWith( base + '/' ) ) )
      return QString();
    if ( QFileInfo::exists( dir.filePath( target ) ) )
      return dir.filePath( target );
    if ( current == base || !dir.cdUp() )
      return QString();
  }
}

QString VlmCptCityArchive::copyingFileName( const QString &dirName ) const
{
  return findFileName( QStringLiteral( "COPYING.xml" ), QDir( baseDir() ).filePath( dirName ), baseDir() );
}

QString VlmCptCityArchive::descFileName( const QString &dirName ) const
{
  return findFileName( QStringLiteral( "DESC.xml" ), QDir( baseDir() ).filePath( dirName ), baseDir() );
}

QMap<QString, QString> VlmCptCityArchive::copyingInfo( const QString &fileName )
{
  // <copying><authors><author><name/></author>...</authors><license><informal/><year/><text/></license><src><link href=""/></src></copying>
  QMap<QString, QString> info;
  QDomDocument doc;
  // An unreadable file or another root element yields an empty map. Past this point all keys are
  // inserted, with empty values for elements the file lacks, so an empty map means the file was
  // not usable.
  if ( !readXml( fileName, doc ) || doc.documentElement().tagName() != QLatin1String( "copying" ) )
    return info;
  const QDomElement root = doc.documentElement();
  QStringList authors;
  const QDomElement authorsElem = root.firstChildElement( QStringLiteral( "authors" ) );
  for ( QDomElement a = authorsElem.firstChildElement( QStringLiteral( "author" ) ); !a.isNull(); a = a.nextSiblingElement( QStringLiteral( "author" ) ) )
    authors << childText( a, QStringLiteral( "name" ) );
  info.insert( QStringLiteral( "authors" ), authors.join( QLatin1String( ", " ) ) );
  const QDomElement license = root.firstChildElement( QStringLiteral( "license" ) );
  info.insert( QStringLiteral( "license/informal" ), childText( license, QStringLiteral( "informal" ) ) );
  info.insert( QStringLiteral( "license/year" ), childText( license, QStringLiteral( "year" ) ) );
  info.insert( QStringLiteral( "license/text" ), childText( license, QStringLiteral( "text" ) ) );
  const QDomElement src = root.firstChildElement( QStringLiteral( "src" ) );
  info.insert( QStringLiteral( "src/link" ), src.firstChildElement( QStringLiteral( "link" ) ).attribute( QStringLiteral( "href" ) ) );
  return info;
}

QMap<QString, QString> VlmCptCityArchive::description( const QString &fileName )
{
  // <description><name/><full/></description>
  QMap<QString, QString> info;
  QDomDocument doc;
  if ( !readXml( fileName, doc ) || doc.documentElement().tagName() != QLatin1String( "description" ) )
    return info;
  const QDomElement root = doc.documentElement();
  info.insert( QStringLiteral( "name" ), childText( root, QStringLiteral( "name" ) ) );
  info.insert( QStringLiteral( "full" ), childText( root, QStringLiteral( "full" ) ) );
  return info;
}

bool VlmCptCityArchive::isEmpty() const
{
  QDirIterator it( baseDir(), QStringList() << QStringLiteral( "*.svg" ), QDir::Files, QDirIterator::Subdirectories );
  return !it.hasNext();
}

void VlmCptCityArchive::initArchives( bool loadAll )
{
  initDefaultArchive();
  if ( !loadAll )
    return;
  // every other archive folder beside the default one
  QDir parent( defaultBaseDir() );
  if ( !parent.cdUp() )
    return;
  for ( const QString &name : parent.entryList( QDir::Dirs | QDir::NoDotAndDotDot ) )
  {
    const QString path = parent.filePath( name );
    // Canonical paths are compared because the default folder is registered under
    // DEFAULT_CPTCITY_ARCHIVE, which need not be its folder name. Names already registered are
    // left alone, as initArchive() would delete the existing archive and its items.
    if ( QDir( path ).canonicalPath() != QDir( defaultBaseDir() ).canonicalPath() && !registry().archives.contains( name ) )
      initArchive( name, path );
  }
}

void VlmCptCityArchive::initArchive( const QString &archiveName, const QString &archiveBaseDir )
{
  Registry &r = registry();
  VlmCptCityArchive *archive = new VlmCptCityArchive( archiveName, archiveBaseDir );
  if ( VlmCptCityArchive *old = r.archives.value( archiveName ) )
  {
    // The default pointer moves to the new archive before the old one is deleted, so it does not
    // dangle. Deleting the old archive also deletes its items, so pointers obtained from its
    // rootItems() end here.
    if ( r.defaultArchive == old )
      r.defaultArchive = archive;
    delete old;
  }
  r.archives.insert( archiveName, archive );
  if ( !r.defaultArchive )
    r.defaultArchive = archive;
}

void VlmCptCityArchive::initDefaultArchive()
{
  Registry &r = registry();
  VlmCptCityArchive *archive = r.archives.value( QStringLiteral( DEFAULT_CPTCITY_ARCHIVE ) );
  // An archive already registered under the default name is kept with its items; it becomes the
  // default again even if another had taken that place.
  if ( !archive )
  {
    initArchive( QStringLiteral( DEFAULT_CPTCITY_ARCHIVE ), defaultBaseDir() );
    archive = r.archives.value( QStringLiteral( DEFAULT_CPTCITY_ARCHIVE ) );
  }
  r.defaultArchive = archive;
}

void VlmCptCityArchive::clearArchives()
{
  Registry &r = registry();
  qDeleteAll( r.archives );
  r.archives.clear();
  r.defaultArchive = nullptr;
}

VlmCptCityArchive *VlmCptCityArchive::defaultArchive()
{
  return registry().defaultArchive;
}

QMap<QString, VlmCptCityArchive *> VlmCptCityArchive::archiveRegistry()
{
  return registry().archives;
}

VlmCptCityArchive::~VlmCptCityArchive()
{
  qDeleteAll( mRootItems );
  qDeleteAll( mSelectionItems );
}

void VlmCptCityArchive::createItems() const
{
  if ( mItemsCreated )
    return;
  // Set before the scan and never reset: files added later, or a later setBaseDir(), do not change
  // the lists of this archive.
  mItemsCreated = true;
  const QDir base( baseDir() );
  for ( const QString &name : base.entryList( QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name ) )
  {
    if ( name == QLatin1String( "selections" ) )
      continue;
    if ( VlmCptCityDataItem *item = VlmCptCityDirectoryItem::dataItem( nullptr, name, name ) )
      mRootItems << item;
  }
  const QDir selections( base.filePath( QStringLiteral( "selections" ) ) );
  for ( const QString &file : selections.entryList( QStringList() << QStringLiteral( "*.xml" ), QDir::Files, QDir::Name ) )
  {
    // The item's path leaves out the suffix: selections/temp.xml gives the name temp and the path
    // selections/temp. An item that turns out invalid is deleted at once, as no list would own it.
    VlmCptCitySelectionItem *item = new VlmCptCitySelectionItem( nullptr, QFileInfo( file ).completeBaseName(),
        QStringLiteral( "selections/" ) + QFileInfo( file ).completeBaseName() );
    if ( item->isValid() )
      mSelectionItems << item;
    else
      delete item;
  }
}

QVector<VlmCptCityDataItem *> VlmCptCityArchive::rootItems() const
{
  createItems();
  return mRootItems;
}

QVector<VlmCptCityDataItem *> VlmCptCityArchive::selectionItems() const
{
  createItems();
  return mSelectionItems;
}
