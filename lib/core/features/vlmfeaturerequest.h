#ifndef VLMFEATUREREQUEST_H
#define VLMFEATUREREQUEST_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfields.h"
#include "vlmrectangle.h"

#include <QFlags>
#include <QList>
#include <QStringList>

#include <functional>

/**
 * Says which features a source returns and in what form: a filter (none, one feature id or a
 * set of ids), an optional rectangle, flags, a subset of attributes, a limit, the handling of
 * invalid geometries, a destination reference system, time-outs and two callbacks.
 */
class VELM_CORE_EXPORT VlmFeatureRequest
{
  public:
    enum Flag
    {
      NoFlags = 0,
      NoGeometry = 1,
      SubsetOfAttributes = 2,
      ExactIntersect = 4,
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    enum FilterType
    {
      FilterNone,
      FilterFid,
      FilterExpression,
      FilterFids,
    };

    enum InvalidGeometryCheck
    {
      GeometryNoCheck = 0,
      GeometrySkipInvalid = 1,
      GeometryAbortOnInvalid = 2,
    };

    //! Called with a feature while features are fetched.
    typedef std::function<void( const VlmFeature & )> FeatureCallback;

    //! The attribute name that stands for all attributes.
    static const QString ALL_ATTRIBUTES;

    //! All features, with attributes and geometries.
    VlmFeatureRequest() = default;
    //! The feature with id \a fid.
    explicit VlmFeatureRequest( VlmFeatureId fid ) : mFilter( FilterFid ), mFilterFid( fid ) {}
    //! The features with the ids \a fids.
    explicit VlmFeatureRequest( const VlmFeatureIds &fids ) : mFilter( FilterFids ), mFilterFids( fids ) {}
    //! The features whose bounding boxes intersect \a rectangle.
    explicit VlmFeatureRequest( const VlmRectangle &rectangle ) : mFilterRect( rectangle ) {}
    VlmFeatureRequest( const VlmFeatureRequest &rh ) = default;
    VlmFeatureRequest &operator=( const VlmFeatureRequest &rh ) = default;

    FilterType filterType() const { return mFilter; }
    VlmRectangle filterRect() const { return mFilterRect; }
    //! Sets the spatial rectangle; an empty rectangle removes it.
    VlmFeatureRequest &setFilterRect( const VlmRectangle &rectangle );
    VlmFeatureId filterFid() const { return mFilterFid; }
    VlmFeatureRequest &setFilterFid( VlmFeatureId fid );
    VlmFeatureIds filterFids() const { return mFilterFids; }
    VlmFeatureRequest &setFilterFids( const VlmFeatureIds &fids );
    //! Removes the id filter; the rectangle and everything else stay.
    VlmFeatureRequest &disableFilter()
    {
      mFilter = FilterNone;
      return *this;
    }

    Flags flags() const { return mFlags; }
    VlmFeatureRequest &setFlags( Flags flags );

    QList<int> subsetOfAttributes() const { return mAttrs; }
    //! Fetches only these attributes; sets the SubsetOfAttributes flag.
    VlmFeatureRequest &setSubsetOfAttributes( const QList<int> &attrs );
    //! Fetches only the named attributes, resolved against \a fields; ALL_ATTRIBUTES clears the subset.
    VlmFeatureRequest &setSubsetOfAttributes( const QStringList &attrNames, const VlmFields &fields );
    VlmFeatureRequest &setNoAttributes();

    qint64 limit() const { return mLimit; }
    //! Sets the maximum number of features; -1 for all.
    VlmFeatureRequest &setLimit( qint64 limit );

    InvalidGeometryCheck invalidGeometryCheck() const { return mInvalidGeometryFilter; }
    VlmFeatureRequest &setInvalidGeometryCheck( InvalidGeometryCheck check );
    VlmFeatureRequest &setInvalidGeometryCallback( const FeatureCallback &callback );
    FeatureCallback invalidGeometryCallback() const { return mInvalidGeometryCallback; }
    VlmFeatureRequest &setTransformErrorCallback( const FeatureCallback &callback );
    FeatureCallback transformErrorCallback() const { return mTransformErrorCallback; }

    VlmCoordinateReferenceSystem destinationCrs() const;
    VlmCoordinateTransformContext transformContext() const;
    VlmFeatureRequest &setDestinationCrs( const VlmCoordinateReferenceSystem &crs, const VlmCoordinateTransformContext &context );

    int timeout() const;
    VlmFeatureRequest &setTimeout( int timeout );
    int connectionTimeout() const;
    VlmFeatureRequest &setConnectionTimeout( int connectionTimeout );
    bool requestMayBeNested() const;
    VlmFeatureRequest &setRequestMayBeNested( bool requestMayBeNested );

    //! Whether the id filter accepts \a feature (the rectangle is not tested here).
    bool acceptFeature( const VlmFeature &feature ) const;

  private:
    FilterType mFilter = FilterNone;
    VlmRectangle mFilterRect;
    VlmFeatureId mFilterFid = -1;
    VlmFeatureIds mFilterFids;
    Flags mFlags;
    QList<int> mAttrs;
    qint64 mLimit = -1;
    InvalidGeometryCheck mInvalidGeometryFilter = GeometryNoCheck;
    FeatureCallback mInvalidGeometryCallback;
    FeatureCallback mTransformErrorCallback;
    VlmCoordinateReferenceSystem mCrs;
    VlmCoordinateTransformContext mTransformContext;
    int mTimeout = -1;
    bool mRequestMayBeNested = false;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmFeatureRequest::Flags )

#endif // VLMFEATUREREQUEST_H
