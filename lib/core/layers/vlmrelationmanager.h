#ifndef VLMRELATIONMANAGER_H
#define VLMRELATIONMANAGER_H

#include "velm_core.h"
#include "vlmrelation.h"

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>

class VlmProject;
class VlmReadWriteContext;
class VlmVectorLayer;

/**
 * The relations of a project. Relations are stored as values under their ids; a relation
 * added to a manager looks its layers up in the manager's project. When a layer is removed
 * from the project the relations that use it are removed.
 */
class VELM_CORE_EXPORT VlmRelationManager : public QObject
{
    Q_OBJECT

  public:
    explicit VlmRelationManager( VlmProject *project = nullptr );

    //! Replaces every relation by \a relations; emits changed().
    void setRelations( const QList<VlmRelation> &relations );
    //! The relations by id.
    QMap<QString, VlmRelation> relations() const;
    //! Adds a copy of \a relation (replacing one with the same id); emits changed().
    void addRelation( const VlmRelation &relation );
    //! Removes the relation with the id \a id; emits changed().
    void removeRelation( const QString &id );
    void removeRelation( const VlmRelation &relation );
    //! The relation with the id \a id, or an invalid relation.
    VlmRelation relation( const QString &id ) const;
    //! The relations named \a name, ignoring case.
    QList<VlmRelation> relationsByName( const QString &name ) const;
    //! Removes every relation; emits changed().
    void clear();

    /**
     * The relations whose referencing layer is \a layer (all relations for a null layer),
     * restricted to those whose referencing fields contain \a fieldIdx unless it is -2.
     */
    QList<VlmRelation> referencingRelations( const VlmVectorLayer *layer = nullptr, int fieldIdx = -2 ) const;
    //! The relations whose referenced layer is \a layer (all relations for a null layer).
    QList<VlmRelation> referencedRelations( const VlmVectorLayer *layer = nullptr ) const;

    /**
     * Relations that the providers of \a layers know of and that \a existingRelations do not
     * hold yet. The providers built in ("memory") keep no foreign keys, so they add none.
     */
    static QList<VlmRelation> discoverRelations( const QList<VlmRelation> &existingRelations, const QList<VlmVectorLayer *> &layers );

    //! Reads the "relations" element below \a node (the project root); emits relationsLoaded().
    void readXml( const QDomNode &node, VlmReadWriteContext &context );
    //! Writes a "relations" element below \a node.
    void writeXml( QDomNode &node, QDomDocument &doc ) const;

  signals:
    //! Relations were added or removed.
    void changed();
    //! The relations were loaded after a project was read.
    void relationsLoaded();

  private slots:
    void layersRemoved( const QStringList &layers );

  private:
    QPointer<VlmProject> mProject;
    QMap<QString, VlmRelation> mRelations;
};

#endif // VLMRELATIONMANAGER_H
