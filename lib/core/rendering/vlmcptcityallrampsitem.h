#ifndef VLMCPTCITYALLRAMPSITEM_H
#define VLMCPTCITYALLRAMPSITEM_H

#include "vlmcptcitycollectionitem.h"

#include <QPointer>

/**
 * An "All ramps item", which contains all items in a flat hierarchy: the colour ramps found
 * at and below the items it is given (which it does not own).
 */
class VELM_CORE_EXPORT VlmCptCityAllRampsItem : public VlmCptCityCollectionItem
{
    Q_OBJECT

  public:
    VlmCptCityAllRampsItem( VlmCptCityDataItem *parent, const QString &name, const QVector<VlmCptCityDataItem *> &items );

    QVector<VlmCptCityDataItem *> createChildren() override;

  protected:
    //! The items given, followed so that one deleted meanwhile is skipped.
    QVector<QPointer<VlmCptCityDataItem>> mItems;
};

#endif // VLMCPTCITYALLRAMPSITEM_H
