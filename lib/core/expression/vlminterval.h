#ifndef VLMINTERVAL_H
#define VLMINTERVAL_H

#include "velm_core.h"

#include <QMetaType>
#include <QString>
#include <QVariant>

/**
 * The interval between two date-time values: a duration in seconds with a validity flag.
 */
class VELM_CORE_EXPORT VlmInterval
{
  public:
    static const int MINUTE = 60;
    static const int HOUR = 60 * 60;
    static const int DAY = 60 * 60 * 24;
    static const int WEEKS = 60 * 60 * 24 * 7;
    static const int MONTHS = 60 * 60 * 24 * 30;
    static const int YEARS = 31557600;

    //! 0 seconds, invalid.
    VlmInterval() = default;
    //! A valid interval of \a seconds.
    VlmInterval( double seconds );

    double years() const { return mSeconds / YEARS; }
    void setYears( double years ) { mSeconds = years * YEARS; mValid = true; }
    double months() const { return mSeconds / MONTHS; }
    void setMonths( double months ) { mSeconds = months * MONTHS; mValid = true; }
    double weeks() const { return mSeconds / WEEKS; }
    void setWeeks( double weeks ) { mSeconds = weeks * WEEKS; mValid = true; }
    double days() const { return mSeconds / DAY; }
    void setDays( double days ) { mSeconds = days * DAY; mValid = true; }
    double hours() const { return mSeconds / HOUR; }
    void setHours( double hours ) { mSeconds = hours * HOUR; mValid = true; }
    double minutes() const { return mSeconds / MINUTE; }
    void setMinutes( double minutes ) { mSeconds = minutes * MINUTE; mValid = true; }
    double seconds() const { return mSeconds; }
    void setSeconds( double seconds ) { mSeconds = seconds; mValid = true; }
    bool isValid() const { return mValid; }
    void setValid( bool valid ) { mValid = valid; }

    //! Equal when both are valid with the same seconds (to a millisecond), or both invalid.
    bool operator==( const VlmInterval &other ) const;

    /**
     * Parses a text such as "1 day 2 hours", "3.5 weeks", "2 years, 1 month", "90 seconds" or a
     * plain number of seconds. Invalid when the text cannot be read.
     */
    static VlmInterval fromString( const QString &string );

    operator QVariant() const { return QVariant::fromValue( *this ); }

  private:
    double mSeconds = 0.0;
    bool mValid = false;
};

Q_DECLARE_METATYPE( VlmInterval )

#endif // VLMINTERVAL_H
