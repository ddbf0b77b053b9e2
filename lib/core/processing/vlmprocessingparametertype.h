#ifndef VLMPROCESSINGPARAMETERTYPE_H
#define VLMPROCESSINGPARAMETERTYPE_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QFlags>
#include <QStringList>
#include <QVariantMap>

class VlmProcessingParameterDefinition;

/**
 * Makes one kind of processing parameter known to the framework: its id, names, accepted
 * Python value types and metadata, and a factory of new parameters of the kind.
 */
class VELM_CORE_EXPORT VlmProcessingParameterType : public VlmDeletionNotice
{
  public:
    //! Flags of a parameter type.
    enum ParameterFlag
    {
      ExposeToModeler = 1, //!< the type is offered in the modeller
    };
    Q_DECLARE_FLAGS( ParameterFlags, ParameterFlag )

    //! Creates a new parameter of this type named \a name; the caller owns it.
    virtual VlmProcessingParameterDefinition *create( const QString &name ) const = 0;

    virtual ~VlmProcessingParameterType() = default;

    //! A human-readable description of the type.
    virtual QString description() const = 0;

    //! A human-readable short name of the type.
    virtual QString name() const = 0;

    //! The id under which the type is stored (the parameters' type string).
    virtual QString id() const = 0;

    //! Whether the type is available in the modeller; the default gives ExposeToModeler.
    virtual ParameterFlags flags() const { return ExposeToModeler; }

    //! Metadata of the type, for example to choose custom widgets; the default is empty.
    virtual QVariantMap metadata() const { return QVariantMap(); }

    //! The Python value types accepted for the parameter; the default is empty.
    virtual QStringList acceptedPythonTypes() const { return QStringList(); }
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmProcessingParameterType::ParameterFlags )

#endif // VLMPROCESSINGPARAMETERTYPE_H
