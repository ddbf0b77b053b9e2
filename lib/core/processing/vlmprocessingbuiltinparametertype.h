#ifndef VLMPROCESSINGBUILTINPARAMETERTYPE_H
#define VLMPROCESSINGBUILTINPARAMETERTYPE_H

#include "velm_core.h"
#include "vlmprocessingparametertype.h"

#include <QList>

class VlmProcessingParameterDefinition;

/**
 * The parameter type of one of the library's own parameter kinds. The processing registry
 * holds one for every built-in kind, so that the kinds are listed beside the types added
 * from Python and parameters stored by type id are created through the registry alike.
 */
class VELM_CORE_EXPORT VlmProcessingBuiltinParameterType : public VlmProcessingParameterType
{
  public:
    //! Creates a parameter of the kind named \a name; the caller owns it.
    typedef VlmProcessingParameterDefinition *( *Factory )( const QString &name );

    VlmProcessingBuiltinParameterType( const QString &id, const QString &name, const QString &description,
                                       const QStringList &acceptedPythonTypes, Factory factory,
                                       ParameterFlags flags = ExposeToModeler );

    VlmProcessingParameterDefinition *create( const QString &name ) const override;
    QString description() const override { return mDescription; }
    QString name() const override { return mName; }
    QString id() const override { return mId; }
    ParameterFlags flags() const override { return mFlags; }
    QStringList acceptedPythonTypes() const override { return mPythonTypes; }

    //! New types for every built-in parameter kind; the caller owns them.
    static QList<VlmProcessingParameterType *> createAll();

  private:
    QString mId;
    QString mName;
    QString mDescription;
    QStringList mPythonTypes;
    Factory mFactory = nullptr;
    ParameterFlags mFlags;
};

#endif // VLMPROCESSINGBUILTINPARAMETERTYPE_H
