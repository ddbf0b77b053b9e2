#ifndef VLMDARTMEASUREMENT_H
#define VLMDARTMEASUREMENT_H

#include "velm_core.h"

#include <QString>

/**
 * One named measurement (text, PNG image or integer) that a test prints for the test dashboard.
 */
class VELM_CORE_EXPORT VlmDartMeasurement
{
  public:
    //! Kinds of measurement.
    enum Type
    {
      Text,
      ImagePng,
      Integer
    };

    VlmDartMeasurement() = default;
    VlmDartMeasurement( const QString &name, Type type, const QString &value );

    //! The measurement as dashboard text.
    const QString toString() const;
    //! Prints the measurement to the dashboard output (standard output).
    void send() const;
    //! The dashboard's name of \a type.
    static const QString typeToString( Type type );

  private:
    QString mName;
    Type mType = Text;
    QString mValue;
};

#endif // VLMDARTMEASUREMENT_H
