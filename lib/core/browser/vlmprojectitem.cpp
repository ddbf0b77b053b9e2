/*
 * Builds a childless browser item for a project file and describes it as a uri for dragging; the
 * constructor itself does not check the path.
 */
#include "vlmprojectitem.h"

#include <QFileInfo>

VlmProjectItem::VlmProjectItem( VlmDataItem *parent, const QString &name, const QString &path )
  : VlmDataItem( VlmDataItem::Project, parent, name, path )
{
  mIconName = QStringLiteral( "mIconVlmProject.svg" );
  mToolTip = path;
  mState = Populated;  // no children
}

VlmProjectItem::~VlmProjectItem() = default;

VlmMimeDataUtils::Uri VlmProjectItem::mimeUri() const
{
  VlmMimeDataUtils::Uri u;
  u.layerType = QStringLiteral( "project" );
  u.name = mName;
  u.uri = mPath;
  return u;
}

bool VlmProjectItem::isProjectFile( const QString &path )
{
  // Only the part after the last dot counts, in either case: A.VLM passes, a.vlm.bak does not.
  const QString suffix = QFileInfo( path ).suffix().toLower();
  return suffix == QLatin1String( "vlm" ) || suffix == QLatin1String( "vlk" );
}
