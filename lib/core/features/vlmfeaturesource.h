#ifndef VLMFEATURESOURCE_H
#define VLMFEATURESOURCE_H

#include "velm.h"
#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmfeatureid.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmfields.h"
#include "vlmrectangle.h"
#include "vlmwkbtypes.h"

#include <QSet>
#include <QStringList>

class VlmFeedback;
class VlmVectorLayer;
#include <QVariant>

/**
 * The interface of anything that provides features with their fields, reference system and
 * statistics.
 */
class VELM_CORE_EXPORT VlmFeatureSource
{
  public:
    enum FeatureAvailability
    {
      NoFeaturesAvailable = 0,
      FeaturesAvailable,
      FeaturesMaybeAvailable,
    };

    virtual ~VlmFeatureSource() = default;

    //! An iterator over the features that match \a request.
    virtual VlmFeatureIterator getFeatures( const VlmFeatureRequest &request = VlmFeatureRequest() ) const = 0;
    //! A friendly display name, possibly empty.
    virtual QString sourceName() const = 0;
    virtual VlmCoordinateReferenceSystem sourceCrs() const = 0;
    virtual VlmFields fields() const = 0;
    //! The geometry type of the features.
    virtual VlmWkbTypes::Type wkbType() const = 0;
    //! The number of features, -1 when unknown.
    virtual long long featureCount() const = 0;
    //! Whether features are available: from the count when it is known, else by fetching one.
    virtual FeatureAvailability hasFeatures() const;
    //! The distinct values of a field, at most \a limit of them when it is not negative (loops over all features).
    virtual QSet<QVariant> uniqueValues( int fieldIndex, int limit = -1 ) const;
    //! The smallest value of a field, a null variant when there is none (loops over all features).
    virtual QVariant minimumValue( int fieldIndex ) const;
    //! The largest value of a field, a null variant when there is none (loops over all features).
    virtual QVariant maximumValue( int fieldIndex ) const;
    //! The extent of all geometries (loops over all features); null without geometries.
    virtual VlmRectangle sourceExtent() const;
    //! The ids of all features.
    virtual VlmFeatureIds allFeatureIds() const;

    /**
     * Runs \a request over the source and returns a new memory layer holding the result:
     * its fields are the requested subset of attributes (all fields without a subset), its
     * reference system is the request's destination system when one is set, and it has no
     * geometry with the NoGeometry flag. \a feedback may cancel the run (the layer then
     * holds the features read so far) and receives the progress. The caller owns the layer.
     */
    VlmVectorLayer *materialize( const VlmFeatureRequest &request, VlmFeedback *feedback = nullptr );

  protected:
    /**
     * The distinct texts of field \a index of \a source's features that contain \a substring
     * (ignoring case), at most \a limit of them when it is not negative, in the order met
     * (loops over the features; \a feedback may cancel it).
     */
    static QStringList uniqueStringsMatchingIn( const VlmFeatureSource &source, int index, const QString &substring, int limit,
        VlmFeedback *feedback );
};

#endif // VLMFEATURESOURCE_H
