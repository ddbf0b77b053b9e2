#ifndef VLMCPTCITYCOLLECTIONITEM_H
#define VLMCPTCITYCOLLECTIONITEM_H

#include "vlmcptcitydataitem.h"

/**
 * A logical collection of sub-collections and colour ramps; it owns its children and deletes
 * them with itself.
 */
class VELM_CORE_EXPORT VlmCptCityCollectionItem : public VlmCptCityDataItem
{
    Q_OBJECT

  public:
    VlmCptCityCollectionItem( VlmCptCityDataItem *parent, const QString &name, const QString &path );
    ~VlmCptCityCollectionItem() override;

    void setPopulated() { mPopulated = true; }
    //! Appends \a item, which this collection then owns, without any notification.
    void addChild( VlmCptCityDataItem *item ) { mChildren.append( item ); }
    //! The colour ramp items among the children (populated first), and below them with \a recursive.
    QVector<VlmCptCityDataItem *> childrenRamps( bool recursive );
};

#endif // VLMCPTCITYCOLLECTIONITEM_H
