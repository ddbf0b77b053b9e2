#ifndef VLMPROPERTYCOLLECTION_H
#define VLMPROPERTYCOLLECTION_H

#include "velm_core.h"
#include "vlmabstractpropertycollection.h"

#include <QHash>

/**
 * A collection of data-defined properties: a map from integer key to property.
 */
class VELM_CORE_EXPORT VlmPropertyCollection : public VlmAbstractPropertyCollection
{
  public:
    VlmPropertyCollection( const QString &name = QString() );
    VlmPropertyCollection( const VlmPropertyCollection &other ) = default;
    VlmPropertyCollection &operator=( const VlmPropertyCollection &other ) = default;
    ~VlmPropertyCollection() override = default;

    //! The number of properties.
    int count() const { return mProperties.count(); }

    QSet<int> propertyKeys() const override;
    void clear() override;
    bool hasProperty( int key ) const override;
    VlmProperty property( int key ) const override;
    //! The property stored under \a key, for changing it in place; an entry is made when there is none.
    virtual VlmProperty &property( int key );
    QVariant value( int key, const VlmExpressionContext &context, const QVariant &defaultValue = QVariant() ) const override;
    bool prepare( const VlmExpressionContext &context ) const override;
    QSet<QString> referencedFields( const VlmExpressionContext &context ) const override;
    bool isActive( int key ) const override;
    bool hasActiveProperties() const override;
    bool hasDynamicProperties() const override;
    QVariant toVariant( const VlmPropertiesDefinition &definitions ) const override;
    bool loadVariant( const QVariant &configuration, const VlmPropertiesDefinition &definitions ) override;

    //! Stores \a property under \a key, replacing what was there; an invalid property removes the entry.
    void setProperty( int key, const VlmProperty &property );
    //! Stores a static property with \a value under \a key.
    void setProperty( int key, const QVariant &value );

    //! The address of the property stored under \a key, or null; for tracking views of stored properties.
    const VlmProperty *storedProperty( int key ) const;

  private:
    QHash<int, VlmProperty> mProperties;
};

#endif // VLMPROPERTYCOLLECTION_H
