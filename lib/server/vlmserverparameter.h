#ifndef VLMSERVERPARAMETER_H
#define VLMSERVERPARAMETER_H

#include "vlmserverparameterdefinition.h"

#include <QMetaObject>

/**
 * A parameter common to all the services: a definition tagged with its name.
 */
class VELM_SERVER_EXPORT VlmServerParameter : public VlmServerParameterDefinition
{
    Q_GADGET

  public:
    //! The names of the parameters common to all the services.
    enum Name
    {
      UNKNOWN,
      SERVICE,
      VERSION_SERVICE,
      REQUEST,
      MAP,
      FILE_NAME
    };
    Q_ENUM( Name )

    VlmServerParameter( VlmServerParameter::Name name = VlmServerParameter::UNKNOWN,
                        QVariant::Type type = QVariant::String,
                        const QVariant &defaultValue = QVariant( QString( "" ) ) );

    //! Throws a VlmBadRequestException naming the parameter and its value.
    [[noreturn]] void raiseError() const;

    //! The text of a name ("SERVICE", "VERSION", "REQUEST", "MAP", "FILE_NAME"; "" for UNKNOWN).
    static QString name( VlmServerParameter::Name name );
    //! The name of a text (case-insensitive); UNKNOWN for a text that names none.
    static VlmServerParameter::Name name( const QString &name );

    VlmServerParameter::Name mName;
};

#endif // VLMSERVERPARAMETER_H
