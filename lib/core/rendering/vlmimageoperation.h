#ifndef VLMIMAGEOPERATION_H
#define VLMIMAGEOPERATION_H

#include "velm_core.h"

#include <QColor>
#include <QImage>
#include <QRect>
#include <QSize>

class VlmColorRamp;

/**
 * Operations on the pixels of images: blurs, colour adjustments, opacity, distance transforms,
 * flips and transparent-border cropping. Images of any format are accepted; the work is done
 * on premultiplied 32-bit pixels, and an image changed in place keeps its format. Large
 * images are processed on several threads.
 */
class VELM_CORE_EXPORT VlmImageOperation
{
  public:
    //! Modes for converting an image to grayscale.
    enum GrayscaleMode
    {
      GrayscaleLightness,
      GrayscaleLuminosity,
      GrayscaleAverage,
      GrayscaleOff
    };

    //! Flip operation types.
    enum FlipType
    {
      FlipHorizontal,
      FlipVertical
    };

    //! Properties of a distance transform: how far, inside or outside, and the colours.
    struct DistanceTransformProperties
    {
      //! True to shade the outside of the shape, false for its inside.
      bool shadeExterior = true;
      //! True to shade up to spread pixels; false to shade up to the largest distance found.
      bool useMaxDistance = true;
      //! The distance in pixels over which the ramp is spread.
      double spread = 10.0;
      //! The colours of the shading, from the edge outwards (not owned).
      VlmColorRamp *ramp = nullptr;
    };

    //! Converts an image to grayscale in place; the alpha channel is kept.
    static void convertToGrayscale( QImage &image, GrayscaleMode mode = GrayscaleLuminosity );
    //! Changes brightness (-255 to 255, 0 no change) and contrast (1.0 no change) in place.
    static void adjustBrightnessContrast( QImage &image, int brightness, double contrast );
    //! Changes saturation (0 to 2, 1.0 no change) and colorizes towards \a colorizeColor (when valid) in place.
    static void adjustHueSaturation( QImage &image, double saturation, const QColor &colorizeColor = QColor(), double colorizeStrength = 1.0 );
    //! Multiplies the alpha of every pixel by \a factor in place.
    static void multiplyOpacity( QImage &image, double factor );
    //! Gives every pixel the colour \a color in place, keeping its alpha.
    static void overlayColor( QImage &image, const QColor &color );
    //! Applies a distance transform to the alpha of \a image in place, shaded with the ramp.
    static void distanceTransform( QImage &image, const DistanceTransformProperties &properties );
    //! Stack blur in place with a radius of pixels (at most 16 counts); with \a alphaOnly only alpha.
    static void stackBlur( QImage &image, int radius, bool alphaOnly = false );
    //! A new image: \a image blurred with a gaussian kernel reaching \a radius pixels.
    static QImage *gaussianBlur( QImage &image, int radius );
    //! Flips an image in place.
    static void flipImage( QImage &image, FlipType type );
    //! The smallest rectangle holding the non-transparent pixels (grown to \a minSize, centred when \a center).
    static QRect nonTransparentImageRect( const QImage &image, QSize minSize = QSize(), bool center = false );
    //! A copy of the image cropped to its non-transparent pixels.
    static QImage cropTransparent( const QImage &image, QSize minSize = QSize(), bool center = false );

    //! The largest radius that stackBlur() uses.
    static constexpr int MAX_STACK_BLUR_RADIUS = 16;
};

#endif // VLMIMAGEOPERATION_H
