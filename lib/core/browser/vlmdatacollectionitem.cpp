/*
 * Sets up browser items of type Collection, which start out without children, and looks up the
 * theme icons for collections and directories.
 */
#include "vlmdatacollectionitem.h"
#include "vlmapplication.h"

VlmDataCollectionItem::VlmDataCollectionItem( VlmDataItem *parent, const QString &name, const QString &path )
  : VlmDataItem( VlmDataItem::Collection, parent, name, path )
{
  mCapabilities = Fertile;
  // Only the name is kept: the base class icon() builds a QIcon from it on request while mIcon is
  // null.
  mIconName = QStringLiteral( "mIconDbSchema.svg" );
}

VlmDataCollectionItem::~VlmDataCollectionItem() = default;

QIcon VlmDataCollectionItem::iconDataCollection()
{
  return VlmApplication::getThemeIcon( QStringLiteral( "mIconDbSchema.svg" ) );
}

QIcon VlmDataCollectionItem::iconDir()
{
  return VlmApplication::getThemeIcon( QStringLiteral( "mIconFolder.svg" ) );
}

QIcon VlmDataCollectionItem::openDirIcon()
{
  return VlmApplication::getThemeIcon( QStringLiteral( "mIconFolderOpen.svg" ) );
}

QIcon VlmDataCollectionItem::homeDirIcon()
{
  return VlmApplication::getThemeIcon( QStringLiteral( "mIconFolderHome.svg" ) );
}
