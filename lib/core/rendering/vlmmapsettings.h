#ifndef VLMMAPSETTINGS_H
#define VLMMAPSETTINGS_H

#include "velm_core.h"
#include "vlmrectangle.h"

#include <QSize>

/**
 * The settings of a map view: the visible extent, the output size and resolution and the
 * map rotation.
 */
class VELM_CORE_EXPORT VlmMapSettings
{
  public:
    VlmMapSettings() = default;

    //! The visible extent in map units.
    VlmRectangle extent() const { return mExtent; }
    void setExtent( const VlmRectangle &extent ) { mExtent = extent; }

    //! The size of the output in pixels.
    QSize outputSize() const { return mSize; }
    void setOutputSize( QSize size ) { mSize = size; }

    //! The output resolution in dots per inch.
    double outputDpi() const { return mDpi; }
    void setOutputDpi( double dpi ) { mDpi = dpi; }

    //! The clockwise rotation of the map in degrees.
    double rotation() const { return mRotation; }
    void setRotation( double degrees ) { mRotation = degrees; }

    /**
     * The scale denominator of the view, with map units taken as metres: the extent's width
     * divided by the physical width of the output. 0 without an extent or an output size.
     */
    double scale() const;

  private:
    VlmRectangle mExtent;
    QSize mSize;
    double mDpi = 96.0;
    double mRotation = 0.0;
};

#endif // VLMMAPSETTINGS_H
