#ifndef VLMPROCESSINGMODELOUTPUT_H
#define VLMPROCESSINGMODELOUTPUT_H

#include "velm_core.h"
#include "vlmprocessingmodelcomponent.h"

#include <QVariant>

//! A final output of a processing model, produced by an output of one child algorithm.
class VELM_CORE_EXPORT VlmProcessingModelOutput : public VlmProcessingModelComponent
{
  public:
    VlmProcessingModelOutput( const QString &name = QString(), const QString &description = QString() );

    //! The model output's name.
    QString name() const { return mName; }
    void setName( const QString &name ) { mName = name; }

    //! The default value of the output.
    QVariant defaultValue() const { return mDefaultValue; }
    void setDefaultValue( const QVariant &value ) { mDefaultValue = value; }

    //! Whether the output is mandatory (overriding the optional state of the child's destination).
    bool isMandatory() const { return mMandatory; }
    void setMandatory( bool mandatory ) { mMandatory = mandatory; }

    //! The id of the child algorithm producing the output.
    QString childId() const { return mChildId; }
    void setChildId( const QString &id ) { mChildId = id; }

    //! The output of the child algorithm producing this output.
    QString childOutputName() const { return mOutputName; }
    void setChildOutputName( const QString &name ) { mOutputName = name; }

    //! Saves the output to a variant map.
    QVariant toVariant() const;

    //! Loads the output from a map that toVariant() wrote.
    bool loadVariant( const QVariantMap &map );

  private:
    QString mName;
    QVariant mDefaultValue;
    QString mChildId;
    QString mOutputName;
    bool mMandatory = false;
};

#endif // VLMPROCESSINGMODELOUTPUT_H
