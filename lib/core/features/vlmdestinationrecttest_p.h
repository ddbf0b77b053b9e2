#ifndef VLMDESTINATIONRECTTEST_P_H
#define VLMDESTINATIONRECTTEST_P_H

#include "vlmabstractfeatureiterator.h"
#include "vlmcoordinatetransform.h"
#include "vlmfeature.h"
#include "vlmfeaturerequest.h"
#include "vlmgeometryengine.h"

#include <memory>

/**
 * The exact test of a request whose rectangle is given in a destination system: the source is
 * read for the rectangle's bounding box brought into the source's system, which holds more than
 * the rectangle, and with ExactIntersect each candidate, once brought into the destination
 * system, must meet the rectangle itself. The file writer tests the features it writes against
 * its extent, given in the output's system, the same way.
 */
class VlmDestinationRectTest
{
  public:
    //! Set up for \a request read through \a transform (from the source's system to the request's).
    void prepare( const VlmFeatureRequest &request, const VlmCoordinateTransform &transform )
    {
      mActive = transform.isValid() && !request.filterRect().isNull() && ( request.flags() & VlmFeatureRequest::ExactIntersect );
      mRect = request.filterRect();
    }

    //! Set up to test features, already in the destination system, against \a rect (the file writer's extent).
    void prepare( const VlmRectangle &rect )
    {
      mActive = !rect.isNull();
      mRect = rect;
      mEngine.reset();
    }

    //! Whether candidates are tested in the destination system.
    bool active() const { return mActive; }

    //! Whether the geometry of \a feature, in the destination system, meets the rectangle.
    bool meets( const VlmFeature &feature )
    {
      if ( !feature.hasGeometry() || feature.geometry().isEmpty() )
        return false;
      const VlmRectangle box = feature.geometry().boundingBox();
      // closed comparisons: a rectangle of zero width or height is its line or point
      if ( box.xMaximum() < mRect.xMinimum() || box.xMinimum() > mRect.xMaximum() || box.yMaximum() < mRect.yMinimum()
           || box.yMinimum() > mRect.yMaximum() )
        return false;
      if ( box.xMinimum() >= mRect.xMinimum() && box.xMaximum() <= mRect.xMaximum() && box.yMinimum() >= mRect.yMinimum()
           && box.yMaximum() <= mRect.yMaximum() )
        return true;
      if ( !mEngine )
        mEngine = VlmAbstractFeatureIterator::preparedEngine( VlmAbstractFeatureIterator::rectanglesGeometry( { mRect } ) );
      return VlmAbstractFeatureIterator::exactlyMeets( feature.geometry().constGet(), { mRect }, mEngine );
    }

  private:
    bool mActive = false;
    VlmRectangle mRect;
    std::shared_ptr<VlmGeometryEngine> mEngine;
};

#endif // VLMDESTINATIONRECTTEST_P_H
