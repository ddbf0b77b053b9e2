#ifndef VLMFEATURE_H
#define VLMFEATURE_H

#include "velm_core.h"
#include "vlmfeatureid.h"
#include "vlmfields.h"
#include "vlmabstractgeometry.h"
#include "vlmgeometry.h"

#include <QMetaType>
#include <QObject>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QVariant>
#include <QVector>

#include <memory>

/**
 * The attribute values of a feature: the value at index i belongs to the field at index i.
 */
class VELM_CORE_EXPORT VlmAttributes : public QVector<QVariant>
{
  public:
    VlmAttributes() = default;
    explicit VlmAttributes( int size ) : QVector<QVariant>( size ) {}
    VlmAttributes( int size, const QVariant &v ) : QVector<QVariant>( size, v ) {}
    VlmAttributes( const QVector<QVariant> &v ) : QVector<QVariant>( v ) {}
};

class VlmFeaturePrivate : public QSharedData
{
  public:
    explicit VlmFeaturePrivate( VlmFeatureId id ) : fid( id ) {}
    VlmFeatureId fid = 0;
    VlmAttributes attributes;
    VlmFields fields;
    VlmGeometry geometry;
    bool valid = false;
};

/**
 * A feature: an identifier, a validity flag, a geometry, the field collection that names
 * its attributes, and the attribute values. Copies share their data until one changes.
 */
class VELM_CORE_EXPORT VlmFeature
{
    Q_GADGET

  public:
    VlmFeature( VlmFeatureId id = 0 );
    VlmFeature( const VlmFields &fields, VlmFeatureId id = 0 );
    VlmFeature( const VlmFeature &rhs );
    VlmFeature &operator=( const VlmFeature &rhs );
    virtual ~VlmFeature();

    VlmFeatureId id() const { return d->fid; }
    void setId( VlmFeatureId id );

    VlmAttributes attributes() const { return d->attributes; }
    //! Replaces the attribute values; the feature becomes valid.
    void setAttributes( const VlmAttributes &attrs );
    //! Sets the value at \a field; false when there is no such index. The feature becomes valid.
    bool setAttribute( int field, const QVariant &attr );
    //! Sets the value of the named field; false when the field collection lacks it.
    bool setAttribute( const QString &name, const QVariant &value );
    //! Makes the attribute list \a fieldCount null values long.
    void initAttributes( int fieldCount );
    //! Removes the value (and the field, when there is one) at \a field.
    void deleteAttribute( int field );
    //! Removes the value of the named field; false when the field collection lacks it.
    bool deleteAttribute( const QString &name );
    //! The value at \a fieldIdx; an invalid variant when there is no such index.
    QVariant attribute( int fieldIdx ) const;
    //! The value of the named field; an invalid variant when there is none.
    QVariant attribute( const QString &name ) const;

    VlmFields fields() const { return d->fields; }
    //! Sets the field collection; with \a initAttributes the values are reset to match it.
    void setFields( const VlmFields &fields, bool initAttributes = true );
    //! Index of the named field in the field collection, -1 when absent.
    int fieldNameIndex( const QString &fieldName ) const { return d->fields.indexFromName( fieldName ); }

    VlmGeometry geometry() const { return d->geometry; }
    bool hasGeometry() const { return !d->geometry.isNull(); }
    //! Sets the geometry; the feature becomes valid.
    void setGeometry( const VlmGeometry &geometry );
    //! Sets the geometry from a geometry object, which the feature owns from then on; null clears it.
    void setGeometry( std::unique_ptr<VlmAbstractGeometry> geometry );
    void clearGeometry();

    bool isValid() const { return d->valid; }
    void setValid( bool validity );

    operator QVariant() const { return QVariant::fromValue( *this ); }

  private:
    friend class VlmExpressionNodeColumnRef;
    friend class VlmExpressionNodeFunction;

    //! The values, read in place by the expression evaluator (attributes() copies the vector).
    const VlmAttributes &attributesRef() const { return d->attributes; }

    QSharedDataPointer<VlmFeaturePrivate> d;
};

Q_DECLARE_METATYPE( VlmFeature )

#endif // VLMFEATURE_H
