#ifndef VLMFIELD_H
#define VLMFIELD_H

#include "velm_core.h"
#include "vlmdefaultvalue.h"
#include "vlmeditorwidgetsetup.h"
#include "vlmfieldconstraints.h"

#include <QMetaType>
#include <QObject>
#include <QSharedData>
#include <QSharedDataPointer>
#include <QString>
#include <QVariant>

class VlmFieldPrivate : public QSharedData
{
  public:
    QString name;
    QVariant::Type type = QVariant::Invalid;
    QVariant::Type subType = QVariant::Invalid;
    QString typeName;
    int length = 0;
    int precision = 0;
    QString comment;
    QString alias;
    VlmDefaultValue defaultValueDefinition;
    VlmFieldConstraints constraints;
    VlmEditorWidgetSetup editorWidgetSetup;
};

/**
 * One attribute column of a vector data source: its name, value type, the type name that
 * the data source reports, length and precision, comment and alias, default value
 * definition, constraints and editor widget. Copies share their data until one changes.
 */
class VELM_CORE_EXPORT VlmField
{
    Q_GADGET

  public:
    VlmField( const QString &name = QString(), QVariant::Type type = QVariant::Invalid,
              const QString &typeName = QString(), int len = 0, int prec = 0,
              const QString &comment = QString(), QVariant::Type subType = QVariant::Invalid );
    VlmField( const VlmField &other ) = default;
    VlmField &operator=( const VlmField &other ) = default;
    virtual ~VlmField() = default;

    bool operator==( const VlmField &other ) const;
    bool operator!=( const VlmField &other ) const { return !( *this == other ); }

    QString name() const { return d->name; }
    void setName( const QString &name ) { d->name = name; }
    //! The alias if one is set, otherwise the name.
    QString displayName() const { return d->alias.isEmpty() ? d->name : d->alias; }
    QString alias() const { return d->alias; }
    void setAlias( const QString &alias ) { d->alias = alias; }
    QString comment() const { return d->comment; }
    void setComment( const QString &comment ) { d->comment = comment; }
    QVariant::Type type() const { return d->type; }
    void setType( QVariant::Type type ) { d->type = type; }
    QVariant::Type subType() const { return d->subType; }
    void setSubType( QVariant::Type subType ) { d->subType = subType; }
    QString typeName() const { return d->typeName; }
    void setTypeName( const QString &typeName ) { d->typeName = typeName; }
    int length() const { return d->length; }
    void setLength( int len ) { d->length = len; }
    int precision() const { return d->precision; }
    void setPrecision( int precision ) { d->precision = precision; }
    //! True for the integer and floating-point types.
    bool isNumeric() const;

    VlmFieldConstraints constraints() const { return d->constraints; }
    void setConstraints( const VlmFieldConstraints &constraints ) { d->constraints = constraints; }
    VlmDefaultValue defaultValueDefinition() const { return d->defaultValueDefinition; }
    void setDefaultValueDefinition( const VlmDefaultValue &definition ) { d->defaultValueDefinition = definition; }
    VlmEditorWidgetSetup editorWidgetSetup() const { return d->editorWidgetSetup; }
    void setEditorWidgetSetup( const VlmEditorWidgetSetup &v ) { d->editorWidgetSetup = v; }

    //! The value formatted for display: "NULL" for a null value, numbers with the precision.
    QString displayString( const QVariant &v ) const;

    /**
     * Converts \a v in place to the field's type. A null value becomes a null value of the
     * field's type. Returns false, leaving \a v unchanged, when the value cannot be
     * represented in that type (a text that is no number, a number out of range, a
     * fractional number for an integer field).
     */
    bool convertCompatible( QVariant &v ) const;

    operator QVariant() const { return QVariant::fromValue( *this ); }

  private:
    QSharedDataPointer<VlmFieldPrivate> d;
};

Q_DECLARE_METATYPE( VlmField )

#endif // VLMFIELD_H
