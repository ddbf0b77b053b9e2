#ifndef VLMPROJECTDATAITEMPROVIDER_H
#define VLMPROJECTDATAITEMPROVIDER_H

#include "vlmdataitemprovider.h"

//! The built-in provider of project items for the files of the directory tree.
class VELM_CORE_EXPORT VlmProjectDataItemProvider : public VlmDataItemProvider
{
  public:
    QString name() override;
    int capabilities() override;
    VlmDataItem *createDataItem( const QString &path, VlmDataItem *parentItem ) override;
};

#endif // VLMPROJECTDATAITEMPROVIDER_H
