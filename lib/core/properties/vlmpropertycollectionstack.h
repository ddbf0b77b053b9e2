#ifndef VLMPROPERTYCOLLECTIONSTACK_H
#define VLMPROPERTYCOLLECTIONSTACK_H

#include "velm_core.h"
#include "vlmpropertycollection.h"

#include <QList>

/**
 * An ordered stack of property collections that it owns. A collection appended later takes
 * priority: reading a property finds the last appended collection with an active property
 * under the key.
 */
class VELM_CORE_EXPORT VlmPropertyCollectionStack : public VlmAbstractPropertyCollection
{
  public:
    VlmPropertyCollectionStack() = default;
    ~VlmPropertyCollectionStack() override;

    //! A copy with copies of every stacked collection.
    VlmPropertyCollectionStack( const VlmPropertyCollectionStack &other );
    VlmPropertyCollectionStack &operator=( const VlmPropertyCollectionStack &other );

    int count() const { return mStack.count(); }
    void clear() override;

    //! Appends \a collection on top (highest priority); the stack takes ownership. Null is ignored.
    void appendCollection( VlmPropertyCollection *collection );

    //! Removes the collection at \a index from the stack and hands it (and its ownership) to the caller; null outside the stack.
    VlmPropertyCollection *takeCollection( int index );

    //! The collection at \a index (0 is the first appended); null outside the stack.
    VlmPropertyCollection *at( int index );
    const VlmPropertyCollection *at( int index ) const;

    //! The first collection named \a name; null when none is.
    VlmPropertyCollection *collection( const QString &name );

    bool hasActiveProperties() const override;
    bool hasDynamicProperties() const override;
    bool isActive( int key ) const override;
    VlmProperty property( int key ) const override;
    QVariant value( int key, const VlmExpressionContext &context, const QVariant &defaultValue = QVariant() ) const override;
    QSet<QString> referencedFields( const VlmExpressionContext &context ) const override;
    bool prepare( const VlmExpressionContext &context ) const override;
    QSet<int> propertyKeys() const override;
    bool hasProperty( int key ) const override;
    QVariant toVariant( const VlmPropertiesDefinition &definitions ) const override;
    bool loadVariant( const QVariant &configuration, const VlmPropertiesDefinition &definitions ) override;

  private:
    QList<VlmPropertyCollection *> mStack;
};

#endif // VLMPROPERTYCOLLECTIONSTACK_H
