#ifndef VLMRASTERVIEWPORT_H
#define VLMRASTERVIEWPORT_H

#include "vlmcoordinatereferencesystem.h"
#include "vlmpointxy.h"
#include "vlmrectangle.h"

/**
 * The part of a raster that is drawn on an output device: the device position of the drawn
 * part's corners, its size in device pixels, the drawn extent in map coordinates, and the
 * source and destination reference systems.
 */
struct VlmRasterViewPort
{
  //! Device coordinates of the top-left corner of the drawn part.
  VlmPointXY mTopLeftPoint = VlmPointXY( 0, 0 );
  //! Device coordinates of the bottom-right corner of the drawn part.
  VlmPointXY mBottomRightPoint = VlmPointXY( 0, 0 );
  //! Width of the drawn part in device pixels.
  int mWidth = 0;
  //! Height of the drawn part in device pixels.
  int mHeight = 0;
  //! The drawn extent in map coordinates.
  VlmRectangle mDrawnExtent = VlmRectangle( 0, 0, 0, 0 );
  VlmCoordinateReferenceSystem mSrcCRS;
  VlmCoordinateReferenceSystem mDestCRS;
  int mSrcDatumTransform = 0;
  int mDestDatumTransform = 0;
};

#endif // VLMRASTERVIEWPORT_H
