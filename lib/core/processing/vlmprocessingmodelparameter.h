#ifndef VLMPROCESSINGMODELPARAMETER_H
#define VLMPROCESSINGMODELPARAMETER_H

#include "velm_core.h"
#include "vlmprocessingmodelcomponent.h"

#include <QVariant>

//! The graphical component of one input parameter of a processing model.
class VELM_CORE_EXPORT VlmProcessingModelParameter : public VlmProcessingModelComponent
{
  public:
    VlmProcessingModelParameter( const QString &parameterName = QString() );

    //! The name of the model parameter.
    QString parameterName() const { return mParameterName; }
    void setParameterName( const QString &name ) { mParameterName = name; }

    //! Saves the component to a variant map.
    QVariant toVariant() const;

    //! Loads the component from a map that toVariant() wrote.
    bool loadVariant( const QVariantMap &map );

  private:
    QString mParameterName;
};

#endif // VLMPROCESSINGMODELPARAMETER_H
