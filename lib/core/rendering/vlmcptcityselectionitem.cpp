/*
 * Builds a branch of the tree from a list of archive paths in an XML file. The constructor reads
 * the file through parseXml(), which fills the texts and mSelectionsList; createChildren() later
 * turns the list into directory items and ramp items, in the order of the file. Entries whose
 * folder or gradient file does not exist are dropped at that later step, so the list can be longer
 * than the children.
 */
#include "vlmcptcityselectionitem.h"

#include "vlmcptcityarchive.h"
#include "vlmcptcitycolorrampitem.h"
#include "vlmcptcitydirectoryitem.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

VlmCptCitySelectionItem::VlmCptCitySelectionItem( VlmCptCityDataItem *parent, const QString &name, const QString &path )
  : VlmCptCityCollectionItem( parent, name, path )
{
  mType = Selection;
  // An empty path is invalid without any read; parseXml() can still withdraw the validity.
  mValid = !path.isEmpty();
  if ( mValid )
    parseXml();
}

void VlmCptCitySelectionItem::parseXml()
{
  const QString base = VlmCptCityArchive::baseDir( QString() );
  QString fileName = QDir( base ).filePath( mPath );
  if ( !fileName.endsWith( QLatin1String( ".xml" ) ) )
    fileName += QLatin1String( ".xml" );
  // Cleared first, so a failed read leaves an empty list.
  mSelectionsList.clear();
  QFile file( fileName );
  QDomDocument doc;
  if ( !file.open( QIODevice::ReadOnly ) || !doc.setContent( &file ) || doc.documentElement().tagName() != QLatin1String( "selection" ) )
  {
    mValid = false;
    mInfo = tr( "Couldn't read the selection %1" ).arg( mPath );
    return;
  }
  const QDomElement root = doc.documentElement();
  const QString title = root.firstChildElement( QStringLiteral( "name" ) ).text();
  // The title in the file replaces the name given by the caller, unless it is empty.
  if ( !title.isEmpty() )
    mName = title;
  mInfo = root.firstChildElement( QStringLiteral( "description" ) ).text();
  mShortInfo = title;
  mToolTip = mInfo.isEmpty() ? mName : mInfo;
  for ( QDomElement item = root.firstChildElement( QStringLiteral( "item" ) ); !item.isNull(); item = item.nextSiblingElement( QStringLiteral( "item" ) ) )
  {
    const QString entry = item.text().trimmed();
    // Entries stay inside the archive.
    if ( !entry.isEmpty() && !entry.contains( QLatin1String( ".." ) ) && !QDir::isAbsolutePath( entry ) )
      mSelectionsList << entry;
  }
}

QVector<VlmCptCityDataItem *> VlmCptCitySelectionItem::createChildren()
{
  QVector<VlmCptCityDataItem *> children;
  const QDir base( VlmCptCityArchive::baseDir( QString() ) );
  for ( const QString &entry : std::as_const( mSelectionsList ) )
  {
    if ( QFileInfo( base.filePath( entry ) ).isDir() )
    {
      if ( VlmCptCityDataItem *item = VlmCptCityDirectoryItem::dataItem( this, QFileInfo( entry ).fileName(), entry ) )
        children << item;
      continue;
    }
    // A ramp names its gradient file without the extension: "velm/ember" or "cb/seq/Blues_09"
    // (the scheme "cb/seq/Blues_" in its variant "09").
    if ( !QFileInfo::exists( base.filePath( entry + QStringLiteral( ".svg" ) ) ) )
      continue;
    QString scheme = entry;
    QString variant;
    // For "cb/seq/Blues_09" the last underscore is at 12, giving the scheme "cb/seq/Blues_" and
    // the variant "09". "velm/dark_ember" does not end in a number and stays whole, with no
    // variant.
    const int underscore = entry.lastIndexOf( QLatin1Char( '_' ) );
    bool numeric = false;
    if ( underscore > 0 )
      entry.mid( underscore + 1 ).toInt( &numeric );
    if ( numeric )
    {
      scheme = entry.left( underscore + 1 );
      variant = entry.mid( underscore + 1 );
    }
    QString name = QFileInfo( scheme ).fileName();
    if ( name.endsWith( QLatin1Char( '_' ) ) )
      name.chop( 1 );
    // Read at once, so that an unreadable gradient is discarded here.
    VlmCptCityColorRampItem *item = new VlmCptCityColorRampItem( this, name, scheme, variant, true );
    if ( item->isValid() )
      children << item;
    else
      delete item;
  }
  return children;
}

bool VlmCptCitySelectionItem::equal( const VlmCptCityDataItem *other )
{
  const VlmCptCitySelectionItem *selection = qobject_cast<const VlmCptCitySelectionItem *>( other );
  // Two selections match by path and by the same entries in the same order; the title does not
  // count.
  return selection && selection->path() == mPath && selection->mSelectionsList == mSelectionsList;
}
