/*
 * Defaults for providers that create no item lists and populate no directories themselves.
 */
#include "vlmdataitemprovider.h"

QVector<VlmDataItem *> VlmDataItemProvider::createDataItems( const QString &, VlmDataItem * )
{
  return QVector<VlmDataItem *>();
}

bool VlmDataItemProvider::handlesDirectoryPath( const QString & )
{
  return false;
}
