/*
 * Turns one folder of the archive into tree items. The constructor checks that the folder exists
 * and takes its texts from a description file; createChildren() then lists sub-folders through
 * dirEntries() and dataItem(), and gradient files through rampsMap(), which groups the variants of
 * a scheme into one ramp. Paths are kept relative to the archive base and resolved against it when
 * the disk is read.
 */
#include "vlmcptcitydirectoryitem.h"

#include "vlmcptcityarchive.h"
#include "vlmcptcitycolorrampitem.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>

namespace
{
  QString archiveBase()
  {
    return VlmCptCityArchive::baseDir( QString() );
  }
}

VlmCptCityDirectoryItem::VlmCptCityDirectoryItem( VlmCptCityDataItem *parent, const QString &name, const QString &path )
  : VlmCptCityCollectionItem( parent, name, path )
{
  // The collection constructor is given no kind, so it is set here; equal() relies on it.
  mType = Directory;
  const QDir dir( QDir( archiveBase() ).filePath( path ) );
  mValid = dir.exists();
  if ( !mValid )
    return;
  const QMap<QString, QString> description = VlmCptCityArchive::description(
        VlmCptCityArchive::findFileName( QStringLiteral( "DESC.xml" ), dir.path(), archiveBase() ) );
  mInfo = description.value( QStringLiteral( "full" ) );
  mShortInfo = description.value( QStringLiteral( "name" ) );
  mToolTip = mShortInfo.isEmpty() ? path : mShortInfo;
}

QStringList VlmCptCityDirectoryItem::dirEntries() const
{
  QStringList entries;
  const QDir dir( QDir( archiveBase() ).filePath( mPath ) );
  for ( const QString &name : dir.entryList( QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name ) )
  {
    // Only folders that hold gradient files somewhere below.
    QDirIterator it( dir.filePath( name ), QStringList() << QStringLiteral( "*.svg" ), QDir::Files, QDirIterator::Subdirectories );
    // One match is enough, so the search below a folder need not go past its first gradient file.
    if ( it.hasNext() )
      entries << name;
  }
  return entries;
}

QMap<QString, QStringList> VlmCptCityDirectoryItem::rampsMap()
{
  mRampsMap.clear();
  const QDir dir( QDir( archiveBase() ).filePath( mPath ) );
  // "Blues_05.svg" and "Blues_09.svg" are two variants of the scheme "Blues_".
  static const QRegularExpression variant( QStringLiteral( "^(.*_)(\\d+)$" ) );
  for ( const QString &file : dir.entryList( QStringList() << QStringLiteral( "*.svg" ), QDir::Files, QDir::Name ) )
  {
    const QString base = QFileInfo( file ).completeBaseName();
    // In "cb/seq", "Blues_05.svg" and "Blues_09.svg" give the key "cb/seq/Blues_" with 05 and 09;
    // in "velm", "ember.svg" gives "velm/ember" with an empty list.
    const QRegularExpressionMatch m = variant.match( base );
    const QString prefix = mPath.isEmpty() ? QString() : mPath + QLatin1Char( '/' );
    if ( m.hasMatch() )
      mRampsMap[prefix + m.captured( 1 )] << m.captured( 2 );
    else
      mRampsMap.insert( prefix + base, QStringList() );
  }
  return mRampsMap;
}

QVector<VlmCptCityDataItem *> VlmCptCityDirectoryItem::createChildren()
{
  QVector<VlmCptCityDataItem *> children;
  for ( const QString &name : dirEntries() )
  {
    const QString childPath = mPath.isEmpty() ? name : mPath + QLatin1Char( '/' ) + name;
    if ( VlmCptCityDataItem *item = dataItem( this, name, childPath ) )
      children << item;
  }
  const QMap<QString, QStringList> ramps = rampsMap();
  for ( auto it = ramps.constBegin(); it != ramps.constEnd(); ++it )
  {
    QString name = QFileInfo( it.key() ).fileName();
    if ( name.endsWith( QLatin1Char( '_' ) ) )
      name.chop( 1 );
    // Initialized at once, because the validity tested next is known only after the file is read.
    VlmCptCityColorRampItem *item = new VlmCptCityColorRampItem( this, name, it.key(), it.value(), true );
    if ( item->isValid() )
      children << item;
    else
      delete item;
  }
  return children;
}

bool VlmCptCityDirectoryItem::equal( const VlmCptCityDataItem *other )
{
  // The name is left out, so the same folder matches under a different label.
  return other && other->type() == mType && other->path() == mPath;
}

VlmCptCityDataItem *VlmCptCityDirectoryItem::dataItem( VlmCptCityDataItem *parent, const QString &name, const QString &path )
{
  VlmCptCityDirectoryItem *item = new VlmCptCityDirectoryItem( parent, name, path );
  // A path that names a file fails this test too, so a ramp's path yields null.
  if ( !item->isValid() )
  {
    delete item;
    return nullptr;
  }
  return item;
}
