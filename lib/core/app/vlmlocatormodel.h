#ifndef VLMLOCATORMODEL_H
#define VLMLOCATORMODEL_H

#include "velm_core.h"
#include "vlmlocatorresult.h"

#include <QAbstractTableModel>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QTimer>

class VlmLocatorFilter;

/**
 * An abstract list model for displaying the results of locator searches.
 *
 * Each filter that delivers results gets a title row, each group of a filter a group
 * row, then the results follow.
 */
class VELM_CORE_EXPORT VlmLocatorModel : public QAbstractTableModel
{
    Q_OBJECT

  public:
    static const int NoGroup = 9999;

    //! Custom model roles
    enum Role
    {
      ResultDataRole = Qt::UserRole + 1, //!< VlmLocatorResult data
      ResultTypeRole,                    //!< Result type: 0 filter title, 1 group title, 2 result
      ResultFilterPriorityRole,          //!< Result priority, used by VlmLocatorProxyModel for sorting roles.
      ResultScoreRole,                   //!< Result match score, used by VlmLocatorProxyModel for sorting roles.
      ResultFilterNameRole,              //!< Associated filter name which created the result
      ResultFilterGroupSortingRole,      //!< Group results within the same filter results
    };

    //! Constructor for VlmLocatorModel.
    VlmLocatorModel( QObject *parent = nullptr );

    //! Resets the model and clears all existing results.
    void clear();

    //! Resets the model and clears all existing results after a short delay, or whenever
    //! the next result is added to the model (whichever occurs first).
    void deferredClear();

    int rowCount( const QModelIndex &parent = QModelIndex() ) const override;
    int columnCount( const QModelIndex &parent = QModelIndex() ) const override;
    QVariant data( const QModelIndex &index, int role = Qt::DisplayRole ) const override;
    Qt::ItemFlags flags( const QModelIndex &index ) const override;

  public slots:

    //! Adds a new \a result to the model.
    void addResult( const VlmLocatorResult &result );

  private:
    enum ResultType
    {
      FilterTitle = 0,
      GroupTitle = 1,
      Result = 2,
    };

    struct Entry
    {
      ResultType type = Result;
      VlmLocatorResult result;
      QString filterTitle;
      QString groupTitle;
      int priority = 2;
      int groupSorting = 0;
    };

    QList<Entry> mResults;
    QSet<QString> mFoundResultsFromFilterNames;
    QMap<VlmLocatorFilter *, QStringList> mFoundResultsFilterGroups;
    QTimer mDeferredClearTimer;
};

#endif // VLMLOCATORMODEL_H
