#ifndef VLMRELATION_H
#define VLMRELATION_H

#include "velm_core.h"
#include "vlmfeature.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"

#include <QDomDocument>
#include <QDomNode>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QSharedDataPointer>
#include <QString>

class VlmProject;
class VlmReadWriteContext;
class VlmVectorLayer;
class VlmRelationPrivate;

/**
 * A relation between two vector layers: features of the referencing (child) layer refer to
 * a feature of the referenced (parent) layer through pairs of fields (foreign key on the
 * referencing side, primary key on the referenced side). Layers are given by their ids and
 * looked up in the relation's project (the active project unless a relation manager of
 * another project holds the relation). Relations are values, shared implicitly.
 */
class VELM_CORE_EXPORT VlmRelation
{
    Q_GADGET

  public:
    //! How strongly the features of the two layers belong together.
    enum RelationStrength
    {
      Association,   //!< Loose relation: children may exist without their parent.
      Composition    //!< Children belong to their parent and are deleted with it.
    };
    Q_ENUM( RelationStrength )

    //! A pair of fields: the referencing field and the referenced field.
    typedef QPair<QString, QString> FieldPair;

    //! An invalid relation.
    VlmRelation();
    //! A shallow copy of \a other.
    VlmRelation( const VlmRelation &other );
    VlmRelation &operator=( const VlmRelation &other );
    ~VlmRelation();

    /**
     * Reads a relation from its "relation" element \a node; the project translator of
     * \a context translates the name.
     */
    static VlmRelation createFromXml( const QDomNode &node, VlmReadWriteContext &context );
    //! Appends the relation's "relation" element to \a node.
    void writeXml( QDomNode &node, QDomDocument &doc ) const;

    void setId( const QString &id );
    void setName( const QString &name );
    void setStrength( VlmRelation::RelationStrength strength );
    void setReferencingLayer( const QString &id );
    void setReferencedLayer( const QString &id );
    //! Adds a pair of fields: \a referencingField of the referencing layer refers to \a referencedField.
    void addFieldPair( const QString &referencingField, const QString &referencedField );
    void addFieldPair( const FieldPair &fieldPair ) { addFieldPair( fieldPair.first, fieldPair.second ); }

    //! The features of the referencing layer that refer to \a feature of the referenced layer.
    VlmFeatureIterator getRelatedFeatures( const VlmFeature &feature ) const;
    //! The request for getRelatedFeatures().
    VlmFeatureRequest getRelatedFeaturesRequest( const VlmFeature &feature ) const;
    //! The filter expression for getRelatedFeatures().
    QString getRelatedFeaturesFilter( const VlmFeature &feature ) const;
    //! The request for the referenced feature of a referencing feature with \a attributes.
    VlmFeatureRequest getReferencedFeatureRequest( const VlmAttributes &attributes ) const;
    //! The request for the referenced feature of the referencing \a feature.
    VlmFeatureRequest getReferencedFeatureRequest( const VlmFeature &feature ) const;
    //! The feature of the referenced layer that \a feature refers to (an invalid feature when there is none).
    VlmFeature getReferencedFeature( const VlmFeature &feature ) const;

    QString name() const;
    VlmRelation::RelationStrength strength() const;
    QString id() const;
    //! Makes an id from the layers and the first pair of fields.
    void generateId();
    QString referencingLayerId() const;
    //! The referencing layer, or null when the project has no such vector layer.
    VlmVectorLayer *referencingLayer() const;
    QString referencedLayerId() const;
    VlmVectorLayer *referencedLayer() const;
    //! The field pairs in the order they were added.
    QList<VlmRelation::FieldPair> fieldPairs() const;
    //! The indexes of the referenced fields in the referenced layer.
    QList<int> referencedFields() const;
    //! The indexes of the referencing fields in the referencing layer.
    QList<int> referencingFields() const;
    //! True when both layers exist, the relation has an id and field pairs, and every field exists.
    bool isValid() const;
    //! True when \a other relates the same layers through the same fields.
    bool hasEqualDefinition( const VlmRelation &other ) const;
    //! The referenced field paired with \a referencingField (empty when it has none).
    QString resolveReferencedField( const QString &referencingField ) const;
    //! The referencing field paired with \a referencedField (empty when it has none).
    QString resolveReferencingField( const QString &referencedField ) const;

    //! The project in which the layers are looked up (the active project when none was set).
    VlmProject *project() const;
    //! Sets the project in which the layers are looked up.
    void setProject( VlmProject *project );

  private:
    QString filterFor( const VlmFields &fields, const QList<QPair<QString, QVariant>> &values ) const;
    QSharedDataPointer<VlmRelationPrivate> d;
};

Q_DECLARE_METATYPE( VlmRelation )

#endif // VLMRELATION_H
