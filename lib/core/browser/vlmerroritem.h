#ifndef VLMERRORITEM_H
#define VLMERRORITEM_H

#include "vlmdataitem.h"

//! Data item that can be used to report problems (e.g. network error).
class VELM_CORE_EXPORT VlmErrorItem : public VlmDataItem
{
    Q_OBJECT

  public:
    VlmErrorItem( VlmDataItem *parent, const QString &error, const QString &path );
    ~VlmErrorItem() override;
};

#endif // VLMERRORITEM_H
