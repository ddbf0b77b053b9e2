#ifndef VLMATTRIBUTEEDITORELEMENT_H
#define VLMATTRIBUTEEDITORELEMENT_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QDomDocument>
#include <QDomElement>
#include <QString>

/**
 * The abstract base of the elements of a drag and drop form: a container shown as a tab or a
 * collapsible group box, a field shown through its editor widget, a relation embedding the
 * forms of the children of another layer, or a QML element.
 */
class VELM_CORE_EXPORT VlmAttributeEditorElement : public VlmDeletionNotice
{
  public:
    enum AttributeEditorType
    {
      AeTypeContainer,
      AeTypeField,
      AeTypeRelation,
      AeTypeInvalid,
      AeTypeQmlElement
    };

    VlmAttributeEditorElement( AttributeEditorType type, const QString &name, VlmAttributeEditorElement *parent = nullptr )
      : mType( type ), mName( name ), mParent( parent ), mShowLabel( true ) {}
    virtual ~VlmAttributeEditorElement() = default;

    QString name() const { return mName; }
    AttributeEditorType type() const { return mType; }
    //! The recorded parent; not owned, and the parent is not told of the element.
    VlmAttributeEditorElement *parent() const { return mParent; }

    //! The XML element that saves this element, made through \a doc.
    QDomElement toDomElement( QDomDocument &doc ) const;

    //! A new copy with \a parent recorded as its parent; the caller owns it.
    virtual VlmAttributeEditorElement *clone( VlmAttributeEditorElement *parent ) const = 0;

    bool showLabel() const;
    void setShowLabel( bool showLabel );

  protected:
    AttributeEditorType mType;
    QString mName;
    VlmAttributeEditorElement *mParent = nullptr;
    bool mShowLabel;

  private:
    virtual void saveConfiguration( QDomElement &elem ) const = 0;
    virtual QString typeIdentifier() const = 0;
};

#endif // VLMATTRIBUTEEDITORELEMENT_H
