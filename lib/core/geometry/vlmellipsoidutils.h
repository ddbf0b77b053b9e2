#ifndef VLMELLIPSOIDUTILS_H
#define VLMELLIPSOIDUTILS_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"

#include <QList>
#include <QString>
#include <QStringList>

/**
 * The catalogue of ellipsoids: PROJ's built-in ellipsoids (by their PROJ names, such as
 * "WGS84") and those of PROJ's database (as "AUTH:code"). "PARAMETER:a:b" names a custom
 * ellipsoid by its semi-major and semi-minor axes.
 */
class VELM_CORE_EXPORT VlmEllipsoidUtils
{
  public:
    //! The numbers of one ellipsoid and a geographic reference system on it.
    struct EllipsoidParameters
    {
      bool valid = true;
      double semiMajor = -1.0;
      double semiMinor = -1.0;
      bool useCustomParameters = false;
      double inverseFlattening = -1.0;
      VlmCoordinateReferenceSystem crs;
    };

    //! One entry of the catalogue.
    struct EllipsoidDefinition
    {
      QString acronym;
      QString description;
      VlmEllipsoidUtils::EllipsoidParameters parameters;
    };

    //! Parameters of the named ellipsoid; \c valid is false for an unknown name.
    static VlmEllipsoidUtils::EllipsoidParameters ellipsoidParameters( const QString &ellipsoid );

    static QList<VlmEllipsoidUtils::EllipsoidDefinition> definitions();
    static QStringList acronyms();
};

#endif // VLMELLIPSOIDUTILS_H
