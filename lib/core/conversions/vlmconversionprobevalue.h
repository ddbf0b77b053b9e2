#ifndef VLMCONVERSIONPROBEVALUE_H
#define VLMCONVERSIONPROBEVALUE_H

#include "velm_core.h"

#include <QMetaType>
#include <QVariant>

/**
 * Internal: a small copyable value with a count of its live instances, so that the container
 * conversions can be checked for copies that they leak or free too early. It is also held by
 * pointer (pointer containers) and converts to a QVariant of its own registered type.
 */
class VELM_CORE_EXPORT VlmConversionProbeValue
{
  public:
    explicit VlmConversionProbeValue( int value = 0 );
    VlmConversionProbeValue( const VlmConversionProbeValue &other );
    VlmConversionProbeValue &operator=( const VlmConversionProbeValue &other ) = default;
    virtual ~VlmConversionProbeValue();

    //! The value.
    int value() const { return mValue; }
    //! Sets the value.
    void setValue( int value ) { mValue = value; }

    bool operator==( const VlmConversionProbeValue &other ) const { return mValue == other.mValue; }
    bool operator!=( const VlmConversionProbeValue &other ) const { return mValue != other.mValue; }

    //! A variant holding a copy of this value under the registered type "VlmConversionProbeValue".
    operator QVariant() const { return QVariant::fromValue( *this ); }

    //! Number of instances alive (constructed and not yet destroyed).
    static int liveInstances();

  private:
    int mValue = 0;
};

Q_DECLARE_METATYPE( VlmConversionProbeValue )

#endif // VLMCONVERSIONPROBEVALUE_H
