#ifndef VLMZIPDATAITEMPROVIDER_H
#define VLMZIPDATAITEMPROVIDER_H

#include "vlmdataitemprovider.h"

//! The built-in provider of zip items for the files of the directory tree.
class VELM_CORE_EXPORT VlmZipDataItemProvider : public VlmDataItemProvider
{
  public:
    QString name() override;
    int capabilities() override;
    VlmDataItem *createDataItem( const QString &path, VlmDataItem *parentItem ) override;
};

#endif // VLMZIPDATAITEMPROVIDER_H
