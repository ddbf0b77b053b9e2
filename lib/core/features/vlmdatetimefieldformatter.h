#ifndef VLMDATETIMEFIELDFORMATTER_H
#define VLMDATETIMEFIELDFORMATTER_H

#include "vlmfieldformatter.h"

/**
 * A date, time or date-time value, formatted as the field configuration says: "display_format"
 * for the text shown, "field_format" (or "field_iso_format") for values stored as text.
 */
class VELM_CORE_EXPORT VlmDateTimeFieldFormatter : public VlmFieldFormatter
{
  public:
    static const QString DATE_FORMAT;
    static const QString TIME_FORMAT;
    static const QString DATETIME_FORMAT;
    static const QString QT_ISO_FORMAT;
    static const QString DISPLAY_FOR_ISO_FORMAT;

    VlmDateTimeFieldFormatter() = default;
    QString id() const override;
    QString representValue( VlmVectorLayer *layer, int fieldIndex, const QVariantMap &config,
                            const QVariant &cache, const QVariant &value ) const override;

    //! The default format for QVariant::DateTime, QVariant::Date or QVariant::Time.
    static QString defaultFormat( QVariant::Type type );
};

#endif // VLMDATETIMEFIELDFORMATTER_H
