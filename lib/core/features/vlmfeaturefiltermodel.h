/*
 * Holds the settings, the current rows and at most one worker thread for a filtered feature list.
 * Setters run on the model's thread, while the worker uses copies of the settings and hands back a
 * Result, from which jobFinished() builds mEntries. The getters for rows and extra value state
 * answer from the last finished job, so after a setter they may be outdated until
 * filterJobCompleted().
 */
#ifndef VLMFEATUREFILTERMODEL_H
#define VLMFEATUREFILTERMODEL_H

#include "velm_core.h"

#include <QAbstractItemModel>
#include <QAtomicInt>
#include <QPointer>
#include <QVariant>
#include <QVector>

class VlmVectorLayer;
class QThread;

/**
 * A list of features based on filter conditions. Each feature is shown by the display
 * expression; the filter value keeps the features whose displayed text contains it, and the
 * filter expression narrows the list further. Features are fetched asynchronously in a
 * background thread; beginUpdate() and endUpdate() enclose every change of the rows.
 */
class VELM_CORE_EXPORT VlmFeatureFilterModel : public QAbstractItemModel
{
    Q_OBJECT

  public:
    enum Role
    {
      IdentifierValueRole = Qt::UserRole,
      ValueRole
    };

    explicit VlmFeatureFilterModel( QObject *parent = nullptr );
    ~VlmFeatureFilterModel() override;

    VlmVectorLayer *sourceLayer() const { return mSourceLayer; }
    void setSourceLayer( VlmVectorLayer *sourceLayer );
    QString displayExpression() const { return mDisplayExpression; }
    void setDisplayExpression( const QString &displayExpression );
    QString filterValue() const { return mFilterValue; }
    void setFilterValue( const QString &filterValue );
    QString filterExpression() const { return mFilterExpression; }
    void setFilterExpression( const QString &filterExpression );
    bool isLoading() const { return mIsLoading; }
    QString identifierField() const { return mIdentifierField; }
    void setIdentifierField( const QString &identifierField );
    QVariant extraIdentifierValue() const { return mExtraIdentifierValue; }
    void setExtraIdentifierValue( const QVariant &extraIdentifierValue );
    int extraIdentifierValueIndex() const { return mExtraIdentifierValueIndex; }
    bool extraValueDoesNotExist() const { return mExtraValueDoesNotExist; }
    bool allowNull() const { return mAllowNull; }
    void setAllowNull( bool allowNull );

    QModelIndex index( int row, int column, const QModelIndex &parent ) const override;
    QModelIndex parent( const QModelIndex &child ) const override;
    int rowCount( const QModelIndex &parent ) const override;
    int columnCount( const QModelIndex &parent ) const override;
    QVariant data( const QModelIndex &index, int role ) const override;

  signals:
    void allowNullChanged();
    void endUpdate();
    void beginUpdate();
    void extraValueDoesNotExistChanged();
    void extraIdentifierValueIndexChanged( int index );
    void extraIdentifierValueChanged();
    void filterJobCompleted();
    void identifierFieldChanged();
    void isLoadingChanged();
    void filterExpressionChanged();
    void filterValueChanged();
    void displayExpressionChanged();
    void sourceLayerChanged();

  private:
    // One row: the identifier field's value, or the feature id without such a field, and the text
    // shown. The null entry has an invalid identifier.
    struct Entry
    {
      QVariant identifierValue;
      QString value;
    };
    // What one job hands over. The extra entry has meaning only when extraFound is true, and is
    // filled even if the filter value kept it out of the entries.
    struct Result
    {
      QVector<Entry> entries;
      bool extraFound = false;
      Entry extra;
    };

    void reload();
    void jobFinished( int job, const Result &result );
    void setLoading( bool loading );
    void updateExtraIndex();
    // Has to run before mThread is replaced or the model goes away.
    void stopJob();

    // Becomes null when the layer is deleted; the next reload() then lists no features.
    QPointer<VlmVectorLayer> mSourceLayer;
    QString mDisplayExpression;
    QString mFilterValue;
    QString mFilterExpression;
    QString mIdentifierField;
    QVariant mExtraIdentifierValue;
    // Row in mEntries, or -1 when the extra value is invalid or has no row.
    int mExtraIdentifierValueIndex = -1;
    bool mExtraValueDoesNotExist = false;
    bool mAllowNull = false;
    bool mIsLoading = false;
    QVector<Entry> mEntries;
    // Owned here; deleted by stopJob() or jobFinished() after waiting for it, and null afterwards.
    QThread *mThread = nullptr;
    QAtomicInt mJob;
    // Shared with the worker, which polls it; each job gets its own flag.
    QSharedPointer<QAtomicInt> mCanceled;
};

#endif // VLMFEATUREFILTERMODEL_H
