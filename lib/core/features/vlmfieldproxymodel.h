#ifndef VLMFIELDPROXYMODEL_H
#define VLMFIELDPROXYMODEL_H

#include "velm_core.h"

#include <QSortFilterProxyModel>

class VlmFieldModel;

/**
 * A proxy model with a field model of its own as source model, to filter the fields by their
 * types (and hide read-only fields on request): an easy-to-use model to display the list of
 * fields of a layer. The empty choice sorts first and expressions last; fields keep the order
 * of the layer.
 */
class VELM_CORE_EXPORT VlmFieldProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

  public:
    enum Filter
    {
      String = 1,
      Int = 2,
      LongLong = 4,
      Double = 8,
      Numeric = Int | LongLong | Double,
      Date = 16,
      Time = 32,
      AllTypes = Numeric | Date | Time | String,
      HideReadOnly = 64,
    };
    Q_DECLARE_FLAGS( Filters, Filter )

    explicit VlmFieldProxyModel( QObject *parent = nullptr );

    //! The field model used by the proxy (owned by the proxy).
    VlmFieldModel *sourceFieldModel() { return mModel; }
    //! Sets the filters and returns the proxy itself.
    VlmFieldProxyModel *setFilters( VlmFieldProxyModel::Filters filters );
    const Filters &filters() const { return mFilters; }

  protected:
    bool filterAcceptsRow( int source_row, const QModelIndex &source_parent ) const override;
    bool lessThan( const QModelIndex &left, const QModelIndex &right ) const override;

  private:
    Filters mFilters;
    VlmFieldModel *mModel = nullptr;
    bool isReadOnly( const QModelIndex &index ) const;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmFieldProxyModel::Filters )

#endif // VLMFIELDPROXYMODEL_H
