#ifndef VLMMAPSETTINGSUTILS_H
#define VLMMAPSETTINGSUTILS_H

#include "velm_core.h"

#include <QString>
#include <QStringList>

class VlmMapSettings;

/**
 * Utilities for map settings.
 */
class VELM_CORE_EXPORT VlmMapSettingsUtils
{
  public:
    //! The names of the layers of \a mapSettings that are drawn with advanced effects (blend modes).
    static QStringList containsAdvancedEffects( const VlmMapSettings &mapSettings );
    //! The text of a world file for an image rendered with \a mapSettings.
    static QString worldFileContent( const VlmMapSettings &mapSettings );
};

#endif // VLMMAPSETTINGSUTILS_H
