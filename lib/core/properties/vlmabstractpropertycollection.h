#ifndef VLMABSTRACTPROPERTYCOLLECTION_H
#define VLMABSTRACTPROPERTYCOLLECTION_H

#include "velm_core.h"
#include "vlmproperty.h"
#include "vlmpropertydefinition.h"

#include <QColor>
#include <QDomElement>
#include <QSet>
#include <QString>
#include <QVariant>

class VlmExpressionContext;

/**
 * The interface of a set of data-defined properties keyed by integer (an object's own
 * enumeration of its properties): evaluation, the fields they read, and their stored state
 * as XML or as a variant map guided by the object's property definitions.
 */
class VELM_CORE_EXPORT VlmAbstractPropertyCollection
{
  public:
    VlmAbstractPropertyCollection( const QString &name = QString() );
    VlmAbstractPropertyCollection( const VlmAbstractPropertyCollection &other ) = default;
    VlmAbstractPropertyCollection &operator=( const VlmAbstractPropertyCollection &other ) = default;
    virtual ~VlmAbstractPropertyCollection() = default;

    QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }

    virtual QSet<int> propertyKeys() const = 0;
    virtual void clear() = 0;
    virtual bool hasProperty( int key ) const = 0;
    virtual VlmProperty property( int key ) const = 0;
    virtual QVariant value( int key, const VlmExpressionContext &context, const QVariant &defaultValue = QVariant() ) const = 0;
    virtual bool prepare( const VlmExpressionContext &context ) const = 0;
    virtual QSet<QString> referencedFields( const VlmExpressionContext &context ) const = 0;
    virtual bool isActive( int key ) const = 0;
    virtual bool hasActiveProperties() const = 0;
    virtual bool hasDynamicProperties() const = 0;

    //! Writes the collection into \a collectionElem (the variant state as XML).
    virtual bool writeXml( QDomElement &collectionElem, const VlmPropertiesDefinition &definitions ) const;
    //! Reads what writeXml() wrote.
    virtual bool readXml( const QDomElement &collectionElem, const VlmPropertiesDefinition &definitions );

    virtual QVariant toVariant( const VlmPropertiesDefinition &definitions ) const = 0;
    virtual bool loadVariant( const QVariant &configuration, const VlmPropertiesDefinition &definitions ) = 0;

    // Typed values of the property with the key: \a ok is true when an active property
    // produced a value of the type; otherwise the default is returned.
    QString valueAsString( int key, const VlmExpressionContext &context, const QString &defaultString = QString(), bool *ok = nullptr ) const;
    QColor valueAsColor( int key, const VlmExpressionContext &context, const QColor &defaultColor = QColor(), bool *ok = nullptr ) const;
    double valueAsDouble( int key, const VlmExpressionContext &context, double defaultValue = 0.0, bool *ok = nullptr ) const;
    int valueAsInt( int key, const VlmExpressionContext &context, int defaultValue = 0, bool *ok = nullptr ) const;
    bool valueAsBool( int key, const VlmExpressionContext &context, bool defaultValue = false, bool *ok = nullptr ) const;

  private:
    QString mName;
};

#endif // VLMABSTRACTPROPERTYCOLLECTION_H
