#ifndef VLMLAYOUTMANAGER_H
#define VLMLAYOUTMANAGER_H

#include "velm_core.h"
#include "vlmmasterlayoutinterface.h"

#include <QDomDocument>
#include <QDomElement>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>

class VlmPrintLayout;
class VlmProject;
class VlmReadWriteContext;

/**
 * The store of the master layouts (print layouts and reports) of one project: it owns them,
 * writes them to the project's XML and restores them, finds them by name and announces
 * additions, removals and renamings.
 */
class VELM_CORE_EXPORT VlmLayoutManager : public QObject
{
    Q_OBJECT

  public:
    //! A manager of \a project, which becomes its parent.
    explicit VlmLayoutManager( VlmProject *project = nullptr );
    ~VlmLayoutManager() override;

    /**
     * Stores \a layout and takes it. False when it is null, already stored or another stored
     * layout has its name: a refused layout is not taken and stays with the caller.
     */
    bool addLayout( VlmMasterLayoutInterface *layout );

    /**
     * Whether \a layout was removed from a manager while a call was running and waits for its
     * deletion: adding it again keeps it.
     */
    static bool isDeletionPending( const VlmMasterLayoutInterface *layout );

    /**
     * Removes a stored layout and deletes it; false when it is not in the manager or its
     * removal runs already (a slot of the removal signals asks again). A layout that is in
     * use (its atlas or an export is emitting) is deleted once that operation returned.
     */
    bool removeLayout( VlmMasterLayoutInterface *layout );

    //! Removes and deletes every stored layout.
    void clear();

    QList<VlmMasterLayoutInterface *> layouts() const;
    QList<VlmPrintLayout *> printLayouts() const;

    //! The stored layout named \a name, or null.
    VlmMasterLayoutInterface *layoutByName( const QString &name ) const;

    //! Reads the stored layouts from the "Layouts" element below \a element (or \a element itself).
    bool readXml( const QDomElement &element, const QDomDocument &doc );
    //! The manager's state as a new "Layouts" element of \a doc.
    QDomElement writeXml( QDomDocument &doc ) const;

    //! Copies a stored layout under \a newName and stores the copy; null when that fails.
    VlmMasterLayoutInterface *duplicateLayout( const VlmMasterLayoutInterface *layout, const QString &newName );

    //! A title for a new layout of \a type that no stored layout has.
    QString generateUniqueTitle( VlmMasterLayoutInterface::Type type = VlmMasterLayoutInterface::PrintLayout ) const;

  signals:
    void layoutAboutToBeAdded( const QString &name );
    void layoutAdded( const QString &name );
    void layoutRemoved( const QString &name );
    void layoutAboutToBeRemoved( const QString &name );
    void layoutRenamed( VlmMasterLayoutInterface *layout, const QString &newName );

  private:
    void connectRename( VlmMasterLayoutInterface *layout );
    //! Forgets a stored layout that was deleted by someone else than the manager.
    void layoutDestroyed( VlmMasterLayoutInterface *layout );
    //! A new master layout restored from one stored element, or null.
    VlmMasterLayoutInterface *createFromElement( const QDomElement &element, const QDomDocument &doc, const VlmReadWriteContext &context );

    // Guarded: a manager that is a child of its project outlives ~VlmProject (children go
    // last), and its destructor must not reach the project then.
    QPointer<VlmProject> mProject;
    QList<VlmMasterLayoutInterface *> mLayouts;
    //! Layouts whose removal is running: a slot of its signals cannot remove them again.
    QList<VlmMasterLayoutInterface *> mRemoving;
    //! The last known name of each stored layout: a layout that is being destroyed can no
    //! longer be asked for it.
    QHash<VlmMasterLayoutInterface *, QString> mNames;
    //! Stored layouts read while no layout could be built (no widgets application): they are
    //! written back unchanged, so that a project read and saved by a script keeps them.
    QDomDocument mUnbuilt;
};

#endif // VLMLAYOUTMANAGER_H
