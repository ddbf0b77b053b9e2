#ifndef VLMCOLORRAMP_H
#define VLMCOLORRAMP_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QColor>
#include <QMap>
#include <QString>

/**
 * Abstract base class of colour ramps: objects that map a position in [0, 1] to a colour
 * and can list a number of defined colours.
 */
class VELM_CORE_EXPORT VlmColorRamp : public VlmDeletionNotice
{
  public:
    virtual ~VlmColorRamp() = default;

    //! The number of defined colours, or -1 if undefined.
    virtual int count() const = 0;

    //! The relative value in [0, 1] of the colour at \a index.
    virtual double value( int index ) const = 0;

    //! The colour for \a value between 0 and 1 inclusive.
    virtual QColor color( double value ) const = 0;

    //! A string naming the ramp type.
    virtual QString type() const = 0;

    //! Inverts the ordering of the ramp.
    virtual void invert() {}

    //! A new copy of the ramp.
    virtual VlmColorRamp *clone() const = 0;

    //! All the ramp's properties.
    virtual QMap<QString, QString> properties() const = 0;
};

#endif // VLMCOLORRAMP_H
