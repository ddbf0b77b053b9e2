#ifndef VLMABSTRACTFEATUREITERATOR_H
#define VLMABSTRACTFEATUREITERATOR_H

#include "velm_core.h"
#include "vlmcoordinatetransform.h"
#include "vlmfeature.h"
#include "vlmfeaturerequest.h"
#include "vlmrectangle.h"

#include <QAtomicInt>
#include <QVector>

#include <memory>

class VlmGeometryEngine;
class VlmFeatureIterator;

/**
 * The base of source iterators, which fetch the features of a source for one request.
 * Source iterators are reference counted by the handles (VlmFeatureIterator) that point to
 * them and deleted with their last reference.
 */
class VELM_CORE_EXPORT VlmAbstractFeatureIterator
{
  public:
    enum CompileStatus
    {
      NoCompilation,
      PartiallyCompiled,
      Compiled,
    };

    explicit VlmAbstractFeatureIterator( const VlmFeatureRequest &request ) : mRequest( request ) {}
    VlmAbstractFeatureIterator( const VlmAbstractFeatureIterator &other )
      : mRequest( other.mRequest ), mClosed( other.mClosed ), mFetchedCount( other.mFetchedCount )
      , mCompileStatus( other.mCompileStatus ), mCompileFailed( other.mCompileFailed ), mValid( other.mValid ), mError( other.mError ) {}
    virtual ~VlmAbstractFeatureIterator() = default;

    /**
     * Fetches the next feature that matches the request into \a f: by id for id filters,
     * and at most the request's limit of features.
     */
    virtual bool nextFeature( VlmFeature &f );
    //! Resets the iterator to the starting position.
    virtual bool rewind() = 0;
    //! Ends the iteration and frees the resources.
    virtual bool close() = 0;
    //! Whether the iterator is valid; false after a failed connection.
    virtual bool isValid() const { return mValid; }

    /**
     * Whether reading the source failed (a lock another program holds, an I/O error, a file
     * removed or cut short): the iteration ended before the source's last feature, and the
     * iterator is no longer valid. A consumer that reads to the end checks it before it takes
     * what it read for the whole.
     */
    bool hasError() const { return !mError.isEmpty(); }
    //! Why reading the source failed; empty when it did not.
    QString errorMessage() const { return mError; }

    //! Whether sending the compiled query to the server failed.
    bool compileFailed() const { return mCompileFailed; }
    //! The compile status of the filter.
    CompileStatus compileStatus() const { return mCompileStatus; }

    //! Takes one more reference.
    void ref();
    //! Gives up one reference; the iterator is deleted when none is left.
    void deref();

  protected:
    /**
     * Records that reading the source failed for the reason \a message: no further feature is
     * handed out and the iterator turns invalid. The first reason is kept.
     */
    void setError( const QString &message );
    /**
     * Takes over the failure of \a inner, an iterator whose features this one hands on, once
     * \a inner has no more: true when it failed.
     */
    bool takeError( const VlmFeatureIterator &inner );

    //! Applies the request's invalid geometry check to a fetched feature; false skips it.
    bool checkGeometry( const VlmFeature &f );

    //! Fetches the next feature of the source into \a f; false at the end.
    virtual bool fetchFeature( VlmFeature &f ) = 0;
    //! Fetches features until one matches the filter expression (without an expression: the next).
    virtual bool nextFeatureFilterExpression( VlmFeature &f );
    //! Fetches features until one has an id that the request asks for.
    virtual bool nextFeatureFilterFids( VlmFeature &f );
    /**
     * Sets up the simplification of fetched geometries with \a simplifyMethod; true when the
     * iterator simplifies them. The base class does not simplify.
     */
    virtual bool prepareSimplification( const VlmSimplifyMethod &simplifyMethod );

    /**
     * The request's filter rectangle transformed to the source's reference system with the
     * reverse of \a transform; unchanged when the transform is not valid.
     * \throws VlmCsException when the rectangle cannot be transformed.
     */
    VlmRectangle filterRectToSourceCrs( const VlmCoordinateTransform &transform ) const;
    /**
     * As filterRectToSourceCrs(), and the rectangle's \a pieces in the source's system: one
     * rectangle, or two on either side of the antimeridian when a rectangle of a destination
     * system crosses it in a geographic source (the returned rectangle then spans every
     * longitude between the two pieces' latitudes, for a source's own coarse filter).
     * \throws VlmCsException when the rectangle cannot be transformed.
     */
    VlmRectangle filterRectToSourceCrs( const VlmCoordinateTransform &transform, QVector<VlmRectangle> &pieces ) const;
    //! True when \a box meets one of \a pieces.
    static bool boxMeetsPieces( const VlmRectangle &box, const QVector<VlmRectangle> &pieces );

  public:
    /**
     * \a rectangle of a destination system brought into a source's system with the reverse of
     * \a transform, as filterRectToSourceCrs( transform, pieces ) does for the request's.
     * \throws VlmCsException when the rectangle cannot be transformed.
     */
    static VlmRectangle rectToSourceCrs( const VlmRectangle &rectangle, const VlmCoordinateTransform &transform, QVector<VlmRectangle> &pieces );
    /**
     * An engine prepared for exact intersection tests with \a geometry (the rectangles of
     * rectanglesGeometry()); GEOS's prepared test answers for sources that store a polygon
     * touching itself, where the plain predicate fails.
     */
    static std::shared_ptr<VlmGeometryEngine> preparedEngine( const VlmGeometry &geometry );
    /**
     * Whether \a geometry meets one of \a rectangles (closed, of any size: a rectangle of zero
     * width or height is its line or point), by its segments and, for polygons, the even-odd
     * rule over all its rings: the answer for a polygon that touches itself too, where GEOS's
     * predicates fail. Sets \a decided to false for curves, which it leaves to GEOS.
     */
    static bool geometryMeetsRectangles( const VlmAbstractGeometry *geometry, const QVector<VlmRectangle> &rectangles, bool &decided );
    /**
     * Whether \a geometry meets one of \a rectangles exactly: geometryMeetsRectangles(), and
     * for curves \a engine, prepared with rectanglesGeometry() of the same rectangles.
     */
    static bool exactlyMeets( const VlmAbstractGeometry *geometry, const QVector<VlmRectangle> &rectangles, const std::shared_ptr<VlmGeometryEngine> &engine );
    /**
     * The geometry that a feature must intersect to meet \a rectangles exactly: their polygons,
     * and for a rectangle of zero width or height the point or the line that it is (a
     * degenerate polygon intersects nothing).
     */
    static VlmGeometry rectanglesGeometry( const QVector<VlmRectangle> &rectangles );

  protected:
    /**
     * For a request by one id or by ids: sets \a ids to them in ascending order and returns
     * true. Any other request leaves \a ids as it is and returns false.
     */
    static bool requestedIds( const VlmFeatureRequest &request, QList<VlmFeatureId> &ids );
    //! Logs why the filter expression selects nothing, once for the request.
    void reportFilterError( const QString &message );
    //! Transforms the geometry of \a feature in place; nothing happens without a geometry.
    void geometryToDestinationCrs( VlmFeature &feature, const VlmCoordinateTransform &transform ) const;

    VlmFeatureRequest mRequest;
    bool mClosed = false;
    //! Set once the filter expression has been prepared with the fields of the first feature.
    bool mFilterPrepared = false;
    //! Set when an invalid geometry ended the iteration (GeometryAbortOnInvalid).
    bool mAborted = false;
    QAtomicInt mRefs = 0;
    qint64 mFetchedCount = 0;
    CompileStatus mCompileStatus = NoCompilation;
    bool mCompileFailed = false;
    bool mValid = true;
    //! Why reading failed (setError()); empty while it has not.
    QString mError;

  private:
    //! The next feature that passes the filters and the geometry check, without limit or ordering.
    bool nextFilteredFeature( VlmFeature &f );
    bool mFilterErrorReported = false;
    //! Reads all features that pass the filters and sorts them by the request's ordering.
    void prepareOrderBy();
    //! Forgets the sorted features, so that the next fetch reads and sorts them again.
    void resetOrderBy();

    bool mOrderByPrepared = false;
    bool mUseCachedFeatures = false;
    QList<VlmFeature> mCachedFeatures;
    int mCachedIndex = 0;

    friend class VlmFeatureIterator;
};

#endif // VLMABSTRACTFEATUREITERATOR_H
