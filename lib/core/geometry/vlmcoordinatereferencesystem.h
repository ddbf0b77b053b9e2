#ifndef VLMCOORDINATEREFERENCESYSTEM_H
#define VLMCOORDINATEREFERENCESYSTEM_H

#include "velm_core.h"
#include "vlmrectangle.h"
#include "vlmunittypes.h"

#include <QDomDocument>
#include <QDomNode>
#include <QExplicitlySharedDataPointer>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class VlmCoordinateReferenceSystemPrivate;

/**
 * A coordinate reference system, backed by PROJ. Definitions are cached, so that creating
 * the same reference system again is cheap; a definition that PROJ does not accept gives an
 * invalid reference system, and the constructor from a string logs why (tag "CRS").
 *
 * The constructor from a string takes "EPSG:<code>" (and the other authorities' codes),
 * "POSTGIS:<srid>", "INTERNAL:<srsid>", "PROJ4:<proj string>" and "WKT:<wkt>"; a string without
 * a prefix is read as WKT. createFromUserInput() is the permissive form: well-known names
 * (WGS84 ...), PROJ strings without a prefix, URNs and files.
 */
class VELM_CORE_EXPORT VlmCoordinateReferenceSystem
{
    Q_GADGET

  public:
    //! Kinds of identifiers.
    enum CrsType
    {
      InternalCrsId = 0, //!< internal id (srsid) of the reference-system databases
      PostgisCrsId = 1,  //!< PostGIS SRID
      EpsgCrsId = 2      //!< EPSG code
    };

    //! An invalid reference system.
    VlmCoordinateReferenceSystem();
    ~VlmCoordinateReferenceSystem();

    //! Reference system of a definition ("EPSG:n", "POSTGIS:n", "INTERNAL:n", "PROJ4:...", "WKT:..." or WKT).
    explicit VlmCoordinateReferenceSystem( const QString &definition );

    //! Reference system of an identifier of the given kind.
    explicit VlmCoordinateReferenceSystem( long id, CrsType type = PostgisCrsId );

    VlmCoordinateReferenceSystem( const VlmCoordinateReferenceSystem &srs );
    VlmCoordinateReferenceSystem &operator=( const VlmCoordinateReferenceSystem &srs );

    static VlmCoordinateReferenceSystem fromOgcWmsCrs( const QString &ogcCrs );
    static VlmCoordinateReferenceSystem fromEpsgId( long epsg );
    static VlmCoordinateReferenceSystem fromProj4( const QString &proj4 );
    static VlmCoordinateReferenceSystem fromWkt( const QString &wkt );
    static VlmCoordinateReferenceSystem fromSrsId( long srsId );

    bool createFromId( long id, CrsType type = PostgisCrsId );
    bool createFromOgcWmsCrs( const QString &crs );
    bool createFromSrid( long srid );
    bool createFromWkt( const QString &wkt );
    bool createFromSrsId( long srsId );
    bool createFromProj4( const QString &projString );
    bool createFromString( const QString &definition );
    bool createFromUserInput( const QString &definition );

    //! Prepares the reading of ESRI-flavoured WKT by GDAL.
    static void setupESRIWktFix();

    bool isValid() const;

    //! Replaces an invalid reference system by the default one (WGS 84).
    void validate();

    //! The srsid of the database entry matching this system, 0 when none.
    long findMatchingProj();

    bool operator==( const VlmCoordinateReferenceSystem &srs ) const;
    bool operator!=( const VlmCoordinateReferenceSystem &srs ) const;

    //! Reads the system from the "spatialrefsys" element under (or at) \a node.
    bool readXml( const QDomNode &node );

    //! Writes the system as a "spatialrefsys" element under \a node.
    bool writeXml( QDomNode &node, QDomDocument &doc ) const;

    long srsid() const;
    long postgisSrid() const;
    QString authid() const;
    QString description() const;
    QString projectionAcronym() const;
    QString ellipsoidAcronym() const;
    QString toWkt() const;
    QString toProj4() const;
    bool isGeographic() const;
    bool hasAxisInverted() const;
    VlmUnitTypes::DistanceUnit mapUnits() const;

    /**
     * Length of one map unit in metres, as the system defines its unit (0.3048 for the
     * international foot, 1200/3937 for the US survey foot); 0 for angular or unknown units.
     */
    double mapUnitsInMeters() const;

    //! Area of use as longitude/latitude in WGS 84.
    VlmRectangle bounds() const;

    //! Authority id of the geographic reference system of this one.
    QString geographicCrsAuthId() const;

    void setValidationHint( const QString &html );
    QString validationHint();

    //! Saves the system in the user's database under \a name; the new srsid or -1.
    long saveAsUserCrs( const QString &name );

    //! Definition from which PROJ recreates this system ("AUTH:code", WKT or a PROJ string).
    QString projDefinition() const;

    static QStringList recentProjections();
    static QList<long> validSrsIds();
    static int syncDatabase();
    static void invalidateCache();

    //! The system as a variant of the meta-type "VlmCoordinateReferenceSystem".
    operator QVariant() const;

  private:
    bool createFromDefinition( const QString &key, const QString &definition, int kind );
    QExplicitlySharedDataPointer<VlmCoordinateReferenceSystemPrivate> d;
};

Q_DECLARE_METATYPE( VlmCoordinateReferenceSystem )

#endif // VLMCOORDINATEREFERENCESYSTEM_H
