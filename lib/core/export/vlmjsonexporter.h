#ifndef VLMJSONEXPORTER_H
#define VLMJSONEXPORTER_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransform.h"
#include "vlmfeature.h"

#include <QPointer>
#include <QVariantMap>

class VlmVectorLayer;

/**
 * Exports features as GeoJSON text. When a source reference system is known (set directly or
 * taken from the associated layer), geometries are reprojected to WGS 84.
 */
class VELM_CORE_EXPORT VlmJsonExporter
{
  public:
    //! An exporter for features of \a vectorLayer, with \a precision decimal places (6 as RFC 7946 recommends).
    VlmJsonExporter( VlmVectorLayer *vectorLayer = nullptr, int precision = 6 );

    void setPrecision( int precision ) { mPrecision = precision; }
    int precision() const { return mPrecision; }
    void setIncludeGeometry( bool includeGeometry ) { mIncludeGeometry = includeGeometry; }
    bool includeGeometry() const { return mIncludeGeometry; }
    void setIncludeAttributes( bool includeAttributes ) { mIncludeAttributes = includeAttributes; }
    bool includeAttributes() const { return mIncludeAttributes; }
    //! Whether attributes of related child features are written; needs the layer.
    void setIncludeRelated( bool includeRelated ) { mIncludeRelatedAttributes = includeRelated; }
    bool includeRelated() const { return mIncludeRelatedAttributes; }

    //! The layer; setting it also sets the source reference system to the layer's.
    void setVectorLayer( VlmVectorLayer *vectorLayer );
    VlmVectorLayer *vectorLayer() const;
    void setSourceCrs( const VlmCoordinateReferenceSystem &crs );
    VlmCoordinateReferenceSystem sourceCrs() const;

    //! The attribute indexes to include; empty means all.
    void setAttributes( const QList<int> &attributes ) { mAttributeIndexes = attributes; }
    QList<int> attributes() const { return mAttributeIndexes; }
    //! The attribute indexes to leave out; they take precedence over attributes().
    void setExcludedAttributes( const QList<int> &attributes ) { mExcludedAttributeIndexes = attributes; }
    QList<int> excludedAttributes() const { return mExcludedAttributeIndexes; }

    //! The GeoJSON text of one feature; \a id replaces the feature's own id when valid.
    QString exportFeature( const VlmFeature &feature, const QVariantMap &extraProperties = QVariantMap(), const QVariant &id = QVariant() ) const;
    //! A GeoJSON feature collection.
    QString exportFeatures( const QList<VlmFeature> &features ) const;

  private:
    int mPrecision;
    QList<int> mAttributeIndexes;
    QList<int> mExcludedAttributeIndexes;
    bool mIncludeGeometry = true;
    bool mIncludeAttributes = true;
    bool mIncludeRelatedAttributes = false;
    QPointer<VlmVectorLayer> mLayer;
    VlmCoordinateReferenceSystem mCrs;
    VlmCoordinateTransform mTransform;
};

#endif // VLMJSONEXPORTER_H
