/*
 * Offers each path to the zip item's factory, which answers null for what is no zip file.
 */
#include "vlmzipdataitemprovider.h"
#include "vlmdataprovider.h"
#include "vlmzipitem.h"

#include <QFileInfo>

QString VlmZipDataItemProvider::name()
{
  return QStringLiteral( "zip" );
}

int VlmZipDataItemProvider::capabilities()
{
  return VlmDataProvider::File;
}

VlmDataItem *VlmZipDataItemProvider::createDataItem( const QString &path, VlmDataItem *parentItem )
{
  const QFileInfo info( path );
  // A parent elsewhere in the tree lends its path: /data/a.zip under /tree/x becomes
  // /tree/x/a.zip, while the file is still read from /data.
  const QString itemPath = parentItem && !parentItem->path().isEmpty() && parentItem->path() != info.path()
                           ? parentItem->path() + '/' + info.fileName() : path;
  return VlmZipItem::itemFromPath( nullptr, path, info.fileName(), itemPath );
}
