#ifndef VLMATTRIBUTEEDITORCONTAINER_H
#define VLMATTRIBUTEEDITORCONTAINER_H

#include "vlmattributeeditorelement.h"
#include "vlmoptionalexpression.h"

#include <QList>

/**
 * A container of further elements, shown as a collapsible group box or as a tab. The container
 * owns the elements added to it. A copy holds copies of the children, so that each container
 * deletes only its own.
 */
class VELM_CORE_EXPORT VlmAttributeEditorContainer : public VlmAttributeEditorElement
{
  public:
    VlmAttributeEditorContainer( const QString &name, VlmAttributeEditorElement *parent )
      : VlmAttributeEditorElement( AeTypeContainer, name, parent ), mIsGroupBox( true ), mColumnCount( 1 ) {}
    VlmAttributeEditorContainer( const VlmAttributeEditorContainer &other );
    VlmAttributeEditorContainer &operator=( const VlmAttributeEditorContainer & ) = delete;
    ~VlmAttributeEditorContainer() override;

    //! Adds a child; the container takes it (null, or an element already held, is ignored).
    virtual void addChildElement( VlmAttributeEditorElement *element );
    virtual void setIsGroupBox( bool isGroupBox ) { mIsGroupBox = isGroupBox; }
    virtual bool isGroupBox() const { return mIsGroupBox; }
    QList<VlmAttributeEditorElement *> children() const { return mChildren; }
    //! Every element of the kind \a type in the tree below this container, depth first.
    virtual QList<VlmAttributeEditorElement *> findElements( AttributeEditorType type ) const;
    //! Removes all children and deletes them.
    void clear();
    //! Removes \a element from the children without deleting it; the caller owns it then.
    bool takeChildElement( VlmAttributeEditorElement *element );
    void setName( const QString &name );
    int columnCount() const;
    void setColumnCount( int columnCount );
    VlmAttributeEditorElement *clone( VlmAttributeEditorElement *parent ) const override;
    VlmOptionalExpression visibilityExpression() const;
    void setVisibilityExpression( const VlmOptionalExpression &visibilityExpression );

  private:
    void saveConfiguration( QDomElement &elem ) const override;
    QString typeIdentifier() const override;

    bool mIsGroupBox;
    QList<VlmAttributeEditorElement *> mChildren;
    int mColumnCount;
    VlmOptionalExpression mVisibilityExpression;
};

#endif // VLMATTRIBUTEEDITORCONTAINER_H
