#ifndef VLMATTRIBUTEEDITORQMLELEMENT_H
#define VLMATTRIBUTEEDITORQMLELEMENT_H

#include "vlmattributeeditorelement.h"

//! Shows Qt Quick markup code in a drag and drop form.
class VELM_CORE_EXPORT VlmAttributeEditorQmlElement : public VlmAttributeEditorElement
{
  public:
    VlmAttributeEditorQmlElement( const QString &name, VlmAttributeEditorElement *parent )
      : VlmAttributeEditorElement( AeTypeQmlElement, name, parent ) {}

    VlmAttributeEditorElement *clone( VlmAttributeEditorElement *parent ) const override;
    //! The Qt Quick markup code shown by the widget.
    QString qmlCode() const;
    void setQmlCode( const QString &qmlCode );

  private:
    void saveConfiguration( QDomElement &elem ) const override;
    QString typeIdentifier() const override;
    QString mQmlCode;
};

#endif // VLMATTRIBUTEEDITORQMLELEMENT_H
