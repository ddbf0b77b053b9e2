/*
 * Makes a project item for a path that is an existing file with a project suffix, and null for any
 * other.
 */
#include "vlmprojectdataitemprovider.h"
#include "vlmdataprovider.h"
#include "vlmprojectitem.h"

#include <QFileInfo>

QString VlmProjectDataItemProvider::name()
{
  return QStringLiteral( "project" );
}

int VlmProjectDataItemProvider::capabilities()
{
  return VlmDataProvider::File;
}

VlmDataItem *VlmProjectDataItemProvider::createDataItem( const QString &path, VlmDataItem * )
{
  const QFileInfo info( path );
  if ( !info.isFile() || !VlmProjectItem::isProjectFile( path ) )
    return nullptr;
  // Only the last suffix is dropped: a.b.vlm is named a.b.
  return new VlmProjectItem( nullptr, info.completeBaseName(), path );
}
