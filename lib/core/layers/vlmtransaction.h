#ifndef VLMTRANSACTION_H
#define VLMTRANSACTION_H

#include "velm_core.h"

#include <QObject>
#include <QRecursiveMutex>
#include <QSet>
#include <QString>
#include <QStack>
#include <QStringList>

class VlmVectorLayer;

/**
 * A database-side transaction shared by vector layers of one data source (same provider,
 * same connection). While a layer belongs to a running transaction, its edits go straight
 * to the provider, inside the transaction, and its features show the transaction's state;
 * commit() or rollback() ends it. Layers are added while they are not editing, and must be
 * back out of editing before the transaction ends. Savepoints let edits be undone inside it.
 */
class VELM_CORE_EXPORT VlmTransaction : public QObject
{
    Q_OBJECT

  public:
    //! A new transaction for the connection string on the provider, or null when it has none.
    static VlmTransaction *create( const QString &connString, const QString &providerKey );
    //! A new transaction including the layers (same connection and provider), or null.
    static VlmTransaction *create( const QSet<VlmVectorLayer *> &layers );
    //! Whether the layer's provider supports transactions.
    static bool supportsTransaction( const VlmVectorLayer *layer );

    ~VlmTransaction() override;

    //! Adds a layer that is not editing and has the transaction's connection; true when added.
    bool addLayer( VlmVectorLayer *layer );
    /**
     * Begins the transaction. \a statementTimeout is the number of seconds a statement may
     * wait for a conflicting transaction; \a errorMsg receives the reason of a failure.
     */
    bool begin( QString &errorMsg, int statementTimeout = 20 );
    //! Commits the transaction; every layer must have left editing.
    bool commit( QString &errorMsg );
    //! Rolls the transaction back; every layer must have left editing.
    bool rollback( QString &errorMsg );
    /**
     * Commits while the layers are still editing (a transaction group commits so, before its
     * layers leave editing). When the commit fails the transaction begins again and the edits on
     * the layers' undo stacks run again, so that the layers keep them; \a errorMsg and
     * commitFailure() give the reason. True when the file holds the edits.
     */
    bool commitEditing( QString &errorMsg );
    //! The reason the last commitEditing() failed; empty after a successful one.
    QString commitFailure() const { return mCommitFailure; }
    /**
     * Whether the edits are held in a copy of the data source in memory: a write failed for a
     * reason that can last (a full disk, a quota, an I/O error), and the file holds none of them.
     * The layers go on editing that copy and show what it holds; the next commit begins the
     * transaction on the file again with every edit of the layers' undo stacks.
     */
    bool holdsEditsInMemory() const { return mHeldInMemory; }
    /**
     * Begins the transaction on the file again with every edit of the layers' undo stacks, when
     * they are held in memory. True when the file's transaction holds them all; else they stay
     * held in memory and \a error says why.
     */
    bool writeHeldEdits( QString &error );
    /**
     * After a statement of the transaction failed: whether the database still holds the
     * transaction. When it has dropped it (a full disk or an I/O error can make it roll back on
     * its own), nothing written afterwards may escape it: the transaction begins again and the
     * layers' edits are run again. With \a force (a statement failed for a reason, a full disk or
     * an I/O error, that can leave the database's state in doubt and can last) the edits are held
     * in memory until the next commit instead (see holdsEditsInMemory()). False when the edits
     * could not all be restored.
     */
    bool recoverAfterFailure( QString &error, bool force = false );
    //! Whether a database's error message tells of a full disk, an I/O error or a refused write.
    static bool isStorageFailure( const QString &message );
    /**
     * Executes \a sql inside the transaction. With \a isDirty the statement changes data: the
     * last savepoint becomes dirty and dirtied() is emitted with \a name.
     */
    virtual bool executeSql( const QString &sql, QString &error, bool isDirty = false, const QString &name = QString() ) = 0;

    //! The last savepoint while it is clean, else a new one; empty on error.
    QString createSavepoint( QString &error );
    //! A new savepoint with the given id; empty on error.
    virtual QString createSavepoint( const QString &savePointId, QString &error );
    //! Rolls back to a savepoint, which stays on the savepoint stack.
    virtual bool rollbackToSavepoint( const QString &name, QString &error );
    //! Marks the last savepoint dirty, so that createSavepoint() makes a new one.
    void dirtyLastSavePoint();
    bool lastSavePointIsDirty() const { return mLastSavePointIsDirty; }
    QList<QString> savePoints() const { return mSavepoints.toList(); }

    /**
     * Has the data provider of every layer read its fields again (through the transaction while
     * it runs): a field change made through one layer changes the table that others read too.
     */
    void refreshLayerFields();

    //! Whether the transaction has begun and not ended.
    bool isActive() const { return mTransactionActive; }
    QString connectionString() const { return mConnString; }
    QString providerKey() const { return mProviderKey; }
    QSet<VlmVectorLayer *> layers() const { return mLayers; }

  signals:
    //! An SQL statement changed the data.
    void dirtied( const QString &sql, const QString &name );
    //! The transaction was rolled back.
    void afterRollback();

  protected:
    VlmTransaction( const QString &connString, const QString &providerKey );

    virtual bool beginTransaction( QString &error, int statementTimeout ) = 0;
    virtual bool commitTransaction( QString &error ) = 0;
    virtual bool rollbackTransaction( QString &error ) = 0;
    //! Whether the database dropped the transaction (after a failed statement or commit).
    virtual bool transactionLost() { return false; }
    //! Ends a transaction that the database dropped, without writing anything, and begins it again.
    virtual bool restartTransaction( QString &error );
    /**
     * Ends the transaction without writing anything and begins it again on a copy of the data
     * source in memory, as the file holds it; false where the data source cannot be copied.
     */
    virtual bool restartInMemory( QString &error );

    //! The connection string shared by a layer's data source.
    static QString connectionStringOf( const VlmVectorLayer *layer );

    QString mConnString;
    QString mProviderKey;
    QSet<VlmVectorLayer *> mLayers;
    QStack<QString> mSavepoints;
    bool mLastSavePointIsDirty = true;
    bool mTransactionActive = false;

  private:
    void onLayerDeleted( VlmVectorLayer *layer );
    bool endTransaction( QString &errorMsg, bool commit );
    /**
     * Begins the transaction again (on the file, or on a copy in memory with \a inMemory) and
     * runs the edits on the layers' undo stacks again. On the file it stops at the first edit
     * that fails; false then, and the caller decides where the edits go.
     */
    bool replayEdits( QString &error, bool inMemory );
    //! Holds the edits in a copy in memory (see holdsEditsInMemory()); when not even that can be made, the transaction ends and its edits are lost.
    bool holdEdits( QString &error );
    //! Ends a transaction whose edits could not be kept anywhere: the layers show the file.
    void endLostTransaction( const QString &reason );
    int mSavepointCounter = 0;
    int mStatementTimeout = 20;
    QString mCommitFailure;
    bool mReplaying = false;
    bool mHeldInMemory = false;

    friend class VlmTransactionGroup;
};

#endif // VLMTRANSACTION_H
