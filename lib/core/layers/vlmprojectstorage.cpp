/*
 * Fallbacks for the optional back-end operations: renaming and metadata report failure, and the
 * name and dialog calls return an empty string.
 */
#include "vlmprojectstorage.h"

bool VlmProjectStorage::renameProject( const QString &, const QString & )
{
  return false;
}

bool VlmProjectStorage::readProjectStorageMetadata( const QString &, VlmProjectStorage::Metadata & )
{
  return false;
}

QString VlmProjectStorage::visibleName()
{
  return QString();
}

QString VlmProjectStorage::showLoadGui()
{
  return QString();
}

QString VlmProjectStorage::showSaveGui()
{
  return QString();
}
