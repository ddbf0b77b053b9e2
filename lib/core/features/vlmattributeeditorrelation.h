#ifndef VLMATTRIBUTEEDITORRELATION_H
#define VLMATTRIBUTEEDITORRELATION_H

#include "vlmattributeeditorelement.h"
#include "vlmrelation.h"

class VlmRelationManager;

//! Embeds the editor of the child features of a relation in a drag and drop form.
class VELM_CORE_EXPORT VlmAttributeEditorRelation : public VlmAttributeEditorElement
{
  public:
    //! The name is not used for anything else; the relation is looked up by its id with init().
    VlmAttributeEditorRelation( const QString &name, const QString &relationId, VlmAttributeEditorElement *parent )
      : VlmAttributeEditorElement( AeTypeRelation, name, parent ), mRelationId( relationId ) {}
    VlmAttributeEditorRelation( const QString &name, const VlmRelation &relation, VlmAttributeEditorElement *parent )
      : VlmAttributeEditorElement( AeTypeRelation, name, parent ), mRelationId( relation.id() ), mRelation( relation ) {}
    VlmAttributeEditorRelation( const QString &relationId, VlmAttributeEditorElement *parent )
      : VlmAttributeEditorElement( AeTypeRelation, relationId, parent ), mRelationId( relationId ) {}
    VlmAttributeEditorRelation( const VlmRelation &relation, VlmAttributeEditorElement *parent )
      : VlmAttributeEditorElement( AeTypeRelation, relation.id(), parent ), mRelationId( relation.id() ), mRelation( relation ) {}

    const VlmRelation &relation() const { return mRelation; }
    //! Looks the relation up by its id in \a relManager; true when the manager has it.
    bool init( VlmRelationManager *relManager );
    VlmAttributeEditorElement *clone( VlmAttributeEditorElement *parent ) const override;
    bool showLinkButton() const;
    void setShowLinkButton( bool showLinkButton );
    bool showUnlinkButton() const;
    void setShowUnlinkButton( bool showUnlinkButton );

  private:
    void saveConfiguration( QDomElement &elem ) const override;
    QString typeIdentifier() const override;
    QString mRelationId;
    VlmRelation mRelation;
    bool mShowLinkButton = true;
    bool mShowUnlinkButton = true;
};

#endif // VLMATTRIBUTEEDITORRELATION_H
