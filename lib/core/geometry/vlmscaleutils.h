#ifndef VLMSCALEUTILS_H
#define VLMSCALEUTILS_H

#include "velm_core.h"

#include <QString>
#include <QStringList>

/**
 * Reading and writing lists of map scales ("1:1000" ...) as XML files.
 */
class VELM_CORE_EXPORT VlmScaleUtils
{
  public:
    //! Saves \a scales to \a fileName; \a errorMessage receives the reason of a failure.
    static bool saveScaleList( const QString &fileName, const QStringList &scales, QString &errorMessage );

    //! Loads \a scales from \a fileName; \a errorMessage receives the reason of a failure.
    static bool loadScaleList( const QString &fileName, QStringList &scales, QString &errorMessage );
};

#endif // VLMSCALEUTILS_H
