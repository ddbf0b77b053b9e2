#ifndef VLMPROJECTPROPERTYVALUE_H
#define VLMPROJECTPROPERTYVALUE_H

#include "velm_core.h"
#include "vlmprojectproperty.h"

/**
 * A leaf of the property tree holding one value.
 *
 * In the project file a value is an element whose "type" attribute names the value's type:
 * "int", "double", "bool", "QString" hold the value as text, "QStringList" holds one "value"
 * element per string, "QVariantList" one typed "value" element per item; an invalid value has
 * the type "invalid". Other values are stored as their text.
 */
class VELM_CORE_EXPORT VlmProjectPropertyValue : public VlmProjectProperty
{
  public:
    VlmProjectPropertyValue() = default;

    //! A node holding \a value.
    VlmProjectPropertyValue( const QVariant &value )
      : mValue( value )
    {}

    ~VlmProjectPropertyValue() override = default;

    bool isKey() const override { return false; }
    bool isValue() const override { return true; }
    QVariant value() const override { return mValue; }

    //! Values are always leaves.
    bool isLeaf() const override { return true; }

    void dump( int tabs = 0 ) const override;
    bool readXml( const QDomNode &keyNode ) override;
    bool writeXml( const QString &nodeName, QDomElement &element, QDomDocument &document ) override;

  private:
    QVariant mValue;
};

#endif // VLMPROJECTPROPERTYVALUE_H
