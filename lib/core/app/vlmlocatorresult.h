#ifndef VLMLOCATORRESULT_H
#define VLMLOCATORRESULT_H

#include "velm_core.h"

#include <QIcon>
#include <QMetaType>
#include <QString>
#include <QVariant>

class VlmLocatorFilter;

/**
 * Encapsulates a single result from a VlmLocator.
 */
class VELM_CORE_EXPORT VlmLocatorResult
{
  public:
    //! Constructor for VlmLocatorResult.
    VlmLocatorResult() = default;

    //! Constructor for VlmLocatorResult.
    VlmLocatorResult( VlmLocatorFilter *filter, const QString &displayString, const QVariant &userData = QVariant() )
      : filter( filter )
      , displayString( displayString )
      , userData( userData )
    {}

    //! Filter from which the result was obtained. This is automatically set.
    VlmLocatorFilter *filter = nullptr;

    //! String displayed for result.
    QString displayString;

    //! Descriptive text for result.
    QString description;

    //! Custom reference or other data set by the filter.
    QVariant userData;

    //! Icon for result.
    QIcon icon;

    //! Match score, from 0 - 1, where 1 represents a perfect match.
    double score = 0.5;

    /**
     * Group the results by categories. If left as empty string, this means results
     * are all placed in the first location.
     */
    QString group;
};

Q_DECLARE_METATYPE( VlmLocatorResult )

#endif // VLMLOCATORRESULT_H
