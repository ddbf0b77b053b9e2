#ifndef VLMGML_H
#define VLMGML_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfeature.h"
#include "vlmfields.h"
#include "vlmrectangle.h"
#include "vlmwkbtypes.h"

#include <QMap>
#include <QObject>

/**
 * Reads features of one feature type from WFS data or GML files. The text is parsed event by
 * event with a streaming XML reader.
 */
class VELM_CORE_EXPORT VlmGml : public QObject
{
    Q_OBJECT

  public:
    //! A reader of the features named \a typeName, whose geometry is in \a geometryAttribute, with \a fields.
    VlmGml( const QString &typeName, const QString &geometryAttribute, const VlmFields &fields );
    ~VlmGml() override;

    /**
     * Fetches \a uri with an HTTP GET request (or reads a local file) and parses the answer.
     * \a userName and \a password are sent with Basic authentication to that URL only (a
     * redirect to another host is followed without them); \a authcfg names an authentication
     * configuration. Returns 0 on success.
     */
    int getFeatures( const QString &uri, VlmWkbTypes::Type *wkbType, VlmRectangle *extent = nullptr,
                     const QString &userName = QString(), const QString &password = QString(), const QString &authcfg = QString() );

    //! Parses the GML bytes \a data (UTF-8, UTF-16 or ISO-8859-1). Returns 0 on success.
    int getFeatures( const QByteArray &data, VlmWkbTypes::Type *wkbType, VlmRectangle *extent = nullptr );

    //! The parsed features by feature id; the reader keeps them.
    QMap<VlmFeatureId, VlmFeature *> featuresMap() const { return mFeatures; }
    //! The GML ids of the parsed features.
    QMap<VlmFeatureId, QString> idsMap() const { return mIdMap; }
    //! The reference system of the geometries.
    VlmCoordinateReferenceSystem crs() const;

  signals:
    void dataReadProgress( int progress );
    void totalStepsUpdate( int totalSteps );
    void dataProgressAndSteps( int progress, int totalSteps );

  private:
    void clear();

    QString mTypeName;
    QString mGeometryAttribute;
    QMap<VlmFeatureId, VlmFeature *> mFeatures;
    QMap<VlmFeatureId, QString> mIdMap;
    VlmFields mFields;
    VlmCoordinateReferenceSystem mCrs;
    VlmRectangle mExtent;
    VlmWkbTypes::Type mWkbType = VlmWkbTypes::Unknown;
};

#endif // VLMGML_H
