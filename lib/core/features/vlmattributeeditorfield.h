#ifndef VLMATTRIBUTEEDITORFIELD_H
#define VLMATTRIBUTEEDITORFIELD_H

#include "vlmattributeeditorelement.h"

//! Places the editor widget of one field in a drag and drop form.
class VELM_CORE_EXPORT VlmAttributeEditorField : public VlmAttributeEditorElement
{
  public:
    VlmAttributeEditorField( const QString &name, int idx, VlmAttributeEditorElement *parent )
      : VlmAttributeEditorElement( AeTypeField, name, parent ), mIdx( idx ) {}

    //! The index of the field.
    int idx() const { return mIdx; }
    VlmAttributeEditorElement *clone( VlmAttributeEditorElement *parent ) const override;

  private:
    void saveConfiguration( QDomElement &elem ) const override;
    QString typeIdentifier() const override;
    int mIdx;
};

#endif // VLMATTRIBUTEEDITORFIELD_H
