#ifndef VLMFEATUREREQUEST_H
#define VLMFEATUREREQUEST_H

#include "velm_core.h"
#include "vlmcoordinatereferencesystem.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmfeature.h"
#include "vlmfeatureid.h"
#include "vlmfields.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmrectangle.h"
#include "vlmsimplifymethod.h"

#include <QFlags>
#include <QList>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>

class QDomElement;

/**
 * Says which features a source returns and in what form: a filter (none, one feature id, a
 * set of ids or an expression), an optional rectangle, flags, a subset of attributes, a limit,
 * an ordering, the handling of invalid geometries, a destination reference system, time-outs
 * and two callbacks.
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

    /**
     * One ordering key: an expression, the direction and where null values go. Without an
     * explicit nulls-first flag, nulls come last in ascending and first in descending order.
     */
    class VELM_CORE_EXPORT OrderByClause
    {
      public:
        OrderByClause( const QString &expression, bool ascending = true );
        OrderByClause( const QString &expression, bool ascending, bool nullsfirst );
        OrderByClause( const VlmExpression &expression, bool ascending = true );
        OrderByClause( const VlmExpression &expression, bool ascending, bool nullsfirst );

        //! The expression of the key.
        VlmExpression expression() const { return mExpression; }
        //! Prepares the expression for evaluation in \a context (which may be null).
        bool prepare( VlmExpressionContext *context );
        bool ascending() const { return mAscending; }
        void setAscending( bool ascending ) { mAscending = ascending; }
        bool nullsFirst() const { return mNullsFirst; }
        void setNullsFirst( bool nullsFirst ) { mNullsFirst = nullsFirst; }
        //! The clause as SQL-like text: "expression ASC|DESC NULLS FIRST|LAST".
        QString dump() const;

      private:
        VlmExpression mExpression;
        bool mAscending = true;
        bool mNullsFirst = false;
    };

    //! An ordering: a list of clauses, the most important first.
    class VELM_CORE_EXPORT OrderBy : public QList<VlmFeatureRequest::OrderByClause>
    {
      public:
        OrderBy() = default;
        OrderBy( const QList<VlmFeatureRequest::OrderByClause> &other ) : QList<VlmFeatureRequest::OrderByClause>( other ) {}

        //! The clauses as a plain list.
        QList<VlmFeatureRequest::OrderByClause> list() const { return *this; }
        //! Writes the clauses as child elements of \a elem.
        void save( QDomElement &elem ) const;
        //! Reads the clauses from the child elements of \a elem, replacing the present ones.
        void load( const QDomElement &elem );
        //! The names of the attributes that the clauses use.
        QSet<QString> usedAttributes() const;
        //! The clauses as SQL-like text, separated by commas.
        QString dump() const;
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
    //! The features that match the expression \a expr, evaluated in \a context.
    explicit VlmFeatureRequest( const VlmExpression &expr, const VlmExpressionContext &context = VlmExpressionContext() );
    VlmFeatureRequest( const VlmFeatureRequest &rh );
    VlmFeatureRequest &operator=( const VlmFeatureRequest &rh );
    ~VlmFeatureRequest();

    FilterType filterType() const { return mFilter; }
    VlmRectangle filterRect() const { return mFilterRect; }
    //! Sets the spatial rectangle; an empty rectangle removes it.
    VlmFeatureRequest &setFilterRect( const VlmRectangle &rectangle );
    VlmFeatureId filterFid() const { return mFilterFid; }
    VlmFeatureRequest &setFilterFid( VlmFeatureId fid );
    VlmFeatureIds filterFids() const { return mFilterFids; }
    VlmFeatureRequest &setFilterFids( const VlmFeatureIds &fids );
    //! Removes the filter (and deletes the filter expression); the rectangle and everything else stay.
    VlmFeatureRequest &disableFilter()
    {
      mFilter = FilterNone;
      mFilterExpression.reset();
      mFilterFailuresPass = false;
      return *this;
    }

    //! The filter expression, owned by the request; null when there is none.
    VlmExpression *filterExpression() const { return mFilterExpression.get(); }
    //! Sets an expression filter from its text.
    VlmFeatureRequest &setFilterExpression( const QString &expression );
    //! Combines the present filter expression with \a expression by AND (sets it without one).
    VlmFeatureRequest &combineFilterExpression( const QString &expression );
    /**
     * Whether a feature whose filter expression fails (it does not parse, or its evaluation
     * fails) is handed out instead of skipped, and the failure left untold. For a filter that
     * only narrows what the caller judges again itself and tells in its own words: a
     * renderer's filter built from its rules. Setting or combining a filter turns it off.
     */
    bool filterFailuresPass() const { return mFilterFailuresPass; }
    VlmFeatureRequest &setFilterFailuresPass( bool pass )
    {
      mFilterFailuresPass = pass;
      return *this;
    }
    //! The context in which filter expressions are evaluated, owned by the request.
    VlmExpressionContext *expressionContext() { return &mExpressionContext; }
    //! Copies \a context into the request.
    VlmFeatureRequest &setExpressionContext( const VlmExpressionContext &context );

    //! The ordering clauses.
    OrderBy orderBy() const;
    //! Replaces the ordering clauses.
    VlmFeatureRequest &setOrderBy( const OrderBy &orderBy );
    //! Appends an ordering clause as the least important one.
    VlmFeatureRequest &addOrderBy( const QString &expression, bool ascending = true );
    VlmFeatureRequest &addOrderBy( const QString &expression, bool ascending, bool nullsfirst );

    Flags flags() const { return mFlags; }
    VlmFeatureRequest &setFlags( Flags flags );

    QList<int> subsetOfAttributes() const { return mAttrs; }
    //! Fetches only these attributes; sets the SubsetOfAttributes flag.
    VlmFeatureRequest &setSubsetOfAttributes( const QList<int> &attrs );
    //! Fetches only the named attributes, resolved against \a fields; ALL_ATTRIBUTES clears the subset.
    VlmFeatureRequest &setSubsetOfAttributes( const QStringList &attrNames, const VlmFields &fields );
    //! As the string list form, from a set of names.
    VlmFeatureRequest &setSubsetOfAttributes( const QSet<QString> &attrNames, const VlmFields &fields );
    VlmFeatureRequest &setNoAttributes();

    //! How fetched geometries are simplified.
    VlmSimplifyMethod simplifyMethod() const { return mSimplifyMethod; }
    //! Sets how fetched geometries are simplified.
    VlmFeatureRequest &setSimplifyMethod( const VlmSimplifyMethod &simplifyMethod );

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

    //! Whether the id or expression filter accepts \a feature (the rectangle is not tested here).
    bool acceptFeature( const VlmFeature &feature ) const;

    /**
     * How a filter reads the result of its expression: null is false, numbers are true when
     * not zero, text is true when it reads as a non-zero number or as "true".
     */
    static bool filterResultIsTrue( const QVariant &value );

  private:
    FilterType mFilter = FilterNone;
    VlmRectangle mFilterRect;
    VlmFeatureId mFilterFid = -1;
    VlmFeatureIds mFilterFids;
    std::unique_ptr<VlmExpression> mFilterExpression;
    bool mFilterFailuresPass = false;
    VlmExpressionContext mExpressionContext;
    Flags mFlags;
    QList<int> mAttrs;
    VlmSimplifyMethod mSimplifyMethod;
    qint64 mLimit = -1;
    OrderBy mOrderBy;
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
