#ifndef VLMRENDERERCATEGORY_H
#define VLMRENDERERCATEGORY_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>

#include <memory>

class VlmSymbol;

/**
 * Represents an individual category (class) from a VlmCategorizedSymbolRenderer: a value (or a
 * list of values), the symbol that draws features having it, a label and a render switch.
 */
class VELM_CORE_EXPORT VlmRendererCategory
{
  public:
    //! Constructor for VlmRendererCategory.
    VlmRendererCategory() = default;
    //! The category takes symbol (which may be null).
    VlmRendererCategory( const QVariant &value, VlmSymbol *symbol, const QString &label, bool render = true );
    //! Copy constructor: the copy holds a symbol of its own.
    VlmRendererCategory( const VlmRendererCategory &cat );
    ~VlmRendererCategory();
    VlmRendererCategory &operator=( VlmRendererCategory cat );

    QVariant value() const { return mValue; }
    VlmSymbol *symbol() const { return mSymbol.get(); }
    QString label() const { return mLabel; }
    void setValue( const QVariant &value ) { mValue = value; }
    //! Ownership of the symbol is transferred to the category.
    void setSymbol( VlmSymbol *s );
    void setLabel( const QString &label ) { mLabel = label; }
    //! Returns true if the category is currently enabled and should be rendered.
    bool renderState() const { return mRender; }
    void setRenderState( bool render ) { mRender = render; }

    //! Returns a string representing the categories settings, used for debugging purposes only.
    QString dump() const;
    //! Appends the category as an SLD rule to element; props carries "attribute".
    void toSld( QDomDocument &doc, QDomElement &element, QMap<QString, QString> props ) const;

    //! Exchanges the contents of the two categories.
    void swap( VlmRendererCategory &other );

  private:
    QVariant mValue;
    std::unique_ptr<VlmSymbol> mSymbol;
    QString mLabel;
    bool mRender = true;
};

typedef QList<VlmRendererCategory> VlmCategoryList;

#endif // VLMRENDERERCATEGORY_H
