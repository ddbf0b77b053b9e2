/*
 * Builds an item that starts out populated and shows the error as its tool tip.
 */
#include "vlmerroritem.h"

VlmErrorItem::VlmErrorItem( VlmDataItem *parent, const QString &error, const QString &path )
  : VlmDataItem( VlmDataItem::Error, parent, error, path )
{
  mIconName = QStringLiteral( "mIconDelete.svg" );
  mToolTip = error;
  mState = Populated;  // no children
}

VlmErrorItem::~VlmErrorItem() = default;
