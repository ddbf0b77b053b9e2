#ifndef VLMLOCATORPROXYMODEL_H
#define VLMLOCATORPROXYMODEL_H

#include "velm_core.h"

#include <QSortFilterProxyModel>

/**
 * A sort proxy model for VlmLocatorModel, which automatically sorts results by
 * precedence: filter priority, filter, group, then score.
 */
class VELM_CORE_EXPORT VlmLocatorProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    //! Constructor for VlmLocatorProxyModel, with the specified \a parent object.
    explicit VlmLocatorProxyModel( QObject *parent = nullptr );

    bool lessThan( const QModelIndex &left, const QModelIndex &right ) const override;
};

#endif // VLMLOCATORPROXYMODEL_H
