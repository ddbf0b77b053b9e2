#ifndef VLMTRANSACTIONGROUP_H
#define VLMTRANSACTIONGROUP_H

#include "velm_core.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <memory>

class VlmTransaction;
class VlmVectorLayer;

/**
 * Layers of one data source edited together in one transaction: when one of them starts
 * editing, the transaction begins and every layer of the group starts editing; when one
 * commits or rolls back, all of them do, and the transaction ends the same way.
 */
class VELM_CORE_EXPORT VlmTransactionGroup : public QObject
{
    Q_OBJECT

  public:
    //! Constructor for VlmTransactionGroup
    explicit VlmTransactionGroup( QObject *parent = nullptr );
    ~VlmTransactionGroup() override;

    //! Adds a layer with the group's connection and provider (the first layer sets them).
    bool addLayer( VlmVectorLayer *layer );
    //! The layers of the group; the group does not own them.
    QSet<VlmVectorLayer *> layers() const { return mLayers; }
    //! Whether any layer of the group is modified.
    bool modified() const;
    QString connString() const { return mConnString; }
    QString providerKey() const { return mProviderKey; }
    bool isEmpty() const { return mLayers.isEmpty(); }

  signals:
    //! Committing the group's edits failed.
    void commitError( const QString &msg );

  private:
    void onEditingStarted();
    void onCommitChanges();
    void onRollback();
    void onEditingStopped();
    void finishTransaction( bool commit );

    QSet<VlmVectorLayer *> mLayers;
    std::unique_ptr<VlmTransaction> mTransaction;
    QString mConnString;
    QString mProviderKey;
    bool mEditingStarting = false;
    bool mEditingStopping = false;
    bool mPendingCommit = false;
    bool mPendingRollback = false;
};

#endif // VLMTRANSACTIONGROUP_H
