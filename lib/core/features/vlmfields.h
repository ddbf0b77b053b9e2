#ifndef VLMFIELDS_H
#define VLMFIELDS_H

#include "velm_core.h"
#include "vlmfield.h"

#include <QHash>
#include <QIcon>
#include <QList>
#include <QMetaType>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QStringList>
#include <QVector>

class VlmFieldsPrivate;

/**
 * The ordered fields of a layer, data provider, feature or store, with a lookup from name
 * to index and, for each field, its origin and origin index. Copies share their data until
 * one changes.
 */
class VELM_CORE_EXPORT VlmFields
{
  public:
    //! Where the definition of a field comes from.
    enum FieldOrigin
    {
      OriginUnknown,
      OriginProvider,
      OriginJoin,
      OriginEdit,
      OriginExpression,
    };

    struct Field
    {
      VlmField field;
      FieldOrigin origin = OriginUnknown;
      int originIndex = -1;
      bool operator==( const Field &other ) const
      {
        return field == other.field && origin == other.origin && originIndex == other.originIndex;
      }
    };

    VlmFields();
    VlmFields( const VlmFields &other );
    VlmFields &operator=( const VlmFields &other );
    virtual ~VlmFields();

    //! Appends a field; a field whose name is already present is rejected (false).
    bool append( const VlmField &field, FieldOrigin origin = OriginProvider, int originIndex = -1 );
    //! Appends a field computed by an expression.
    bool appendExpressionField( const VlmField &field, int originIndex );
    //! Removes the field at \a fieldIdx; nothing happens for an index outside the collection.
    void remove( int fieldIdx );
    //! Appends the fields of \a other whose names are not present yet.
    void extend( const VlmFields &other );
    void clear();

    bool isEmpty() const;
    int count() const;
    int size() const { return count(); }
    bool exists( int i ) const { return i >= 0 && i < count(); }

    //! The field at \a i, which must be a valid index.
    VlmField at( int i ) const;
    VlmField field( int fieldIdx ) const { return at( fieldIdx ); }
    //! The field with exactly that name; a default field when there is none.
    VlmField field( const QString &name ) const;
    FieldOrigin fieldOrigin( int fieldIdx ) const;
    int fieldOriginIndex( int fieldIdx ) const;
    /**
     * An icon for the field at \a fieldIdx, chosen by its type and origin: a tag with a
     * short text for the type ("123", "1.2", "abc" ...) on a colour for the origin. The
     * icon is drawn when it is painted; a null icon for an index outside the collection.
     */
    QIcon iconForField( int fieldIdx ) const;

    //! Index of the field with exactly that name, -1 when absent.
    int indexFromName( const QString &fieldName ) const;
    int indexOf( const QString &fieldName ) const { return indexFromName( fieldName ); }
    //! Index by exact name, then by name without case, then by alias without case; -1 when absent.
    int lookupField( const QString &fieldName ) const;

    QStringList names() const;
    QList<int> allAttributesList() const;
    QList<VlmField> toList() const;

    //! Writable access to the field at \a i, which must be a valid index.
    VlmField &operator[]( int i );
    const VlmField &operator[]( int i ) const;

    bool operator==( const VlmFields &other ) const;
    //! Whether both hold the one shared list (then equal, without comparing them). Library code only.
    bool sharesDataWith( const VlmFields &other ) const { return d.constData() == other.d.constData(); }
    bool operator!=( const VlmFields &other ) const { return !( *this == other ); }

    operator QVariant() const { return QVariant::fromValue( *this ); }

  private:
    QSharedDataPointer<VlmFieldsPrivate> d;
};

class VlmFieldsPrivate : public QSharedData
{
  public:
    QVector<VlmFields::Field> fields;
    QHash<QString, int> nameToIndex;
};

Q_DECLARE_METATYPE( VlmFields )

#endif // VLMFIELDS_H
