#ifndef VLMDATABASEFILTERPROXYMODEL_H
#define VLMDATABASEFILTERPROXYMODEL_H

#include "velm_core.h"

#include <QSortFilterProxyModel>

/**
 * A proxy model for filtering a database table model (VlmDbTableModel): a row is shown when
 * its text in the filter key column matches the filter pattern, or when one of its children
 * does, so that the schemas of matching tables stay visible.
 */
class VELM_CORE_EXPORT VlmDatabaseFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    //! Constructor for VlmDatabaseFilterProxyModel.
    VlmDatabaseFilterProxyModel( QObject *parent = nullptr );

    //! Calls QSortFilterProxyModel::setFilterWildcard and triggers update
    void _setFilterWildcard( const QString &pattern );

    //! Calls QSortFilterProxyModel::setFilterRegExp and triggers update
    void _setFilterRegExp( const QString &pattern );

  protected:
    bool filterAcceptsRow( int row, const QModelIndex &source_parent ) const override;
};

#endif // VLMDATABASEFILTERPROXYMODEL_H
