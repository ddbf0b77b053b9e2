#ifndef VLMLABELFEATURE_H
#define VLMLABELFEATURE_H

#include "velm_core.h"
#include "vlmfeatureid.h"
#include "vlmgeometry.h"
#include "vlmtextformat.h"

#include <QFont>
#include <QPolygonF>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <memory>

class VlmPalLayerSettings;

/**
 * One feature registered for labeling: its geometry in device (pixel) coordinates, the
 * evaluated label text and its size, and the resolved placement settings.
 */
class VELM_CORE_EXPORT VlmLabelFeature
{
  public:
    enum GeometryKind
    {
      PointGeometry,
      LineGeometry,
      PolygonGeometry,
    };

    VlmFeatureId id = -1;
    QString layerId;
    QString providerId;
    GeometryKind kind = PointGeometry;
    //! Points: one polygon per point holding that point; lines: the polylines; polygons: the exterior rings.
    QVector<QPolygonF> parts;
    //! The holes of each polygon part (same order as parts).
    QVector<QVector<QPolygonF>> holes;
    /**
     * A point inside each polygon part (pole of inaccessibility), in device coordinates, for
     * the parts that are labelled with a placement that starts from it; the others hold the
     * centre of their bounding box.
     */
    QVector<QPointF> interiorPoints;

    QString text;
    QStringList lines;
    //! The width of each line with the font, in pixels (measured once, when the label is registered).
    QVector<double> lineWidths;
    //! The text format (shared by the features that have the same; never null once registered).
    std::shared_ptr<const VlmTextFormat> format;
    QFont font;          //!< the scaled font used for drawing
    double width = 0;    //!< in pixels
    double height = 0;   //!< in pixels
    double lineHeight = 0;
    double ascent = 0;
    /**
     * The room that the label takes beyond its text block on each side, in pixels: the buffer
     * and background shape add to it; without a background the space between the block and
     * the ink of the letters (the leading above capitals, a missing descent) takes from it.
     */
    double marginLeft = 0;
    double marginRight = 0;
    double marginTop = 0;
    double marginBottom = 0;

    //! The label settings the feature was registered with (owned by its provider).
    const VlmPalLayerSettings *settings = nullptr;
    int placement = 0;
    unsigned int placementFlags = 0;
    int quadrant = 4;
    double distance = 0;   //!< pixels
    double xOffset = 0;    //!< pixels
    double yOffset = 0;    //!< pixels
    double repeatDistance = 0; //!< pixels
    double angle = 0;      //!< degrees clockwise
    bool hasFixedAngle = false;
    bool hasFixedPosition = false;
    QPointF fixedPosition;
    double priority = 0.5; //!< 0 lowest to 1 highest
    bool alwaysShow = false;
    bool isObstacle = true;
    double obstacleFactor = 1.0;
    int obstacleType = 0;
    double zIndex = 0;
    int multilineAlign = 3;
    int upsideDown = 0;
    double maxCurvedAngleIn = 25;
    double maxCurvedAngleOut = -25;
    bool fitInPolygonOnly = false;
    //! The feature is only an obstacle to other labels: its layer draws no labels of its own.
    bool obstacleOnly = false;

    /**
     * Whether the part \a part of a line or polygon feature is too small to take a label at
     * the map's scale: its box is far smaller than the label's box (under a quarter of its
     * smaller side) or far smaller than a pixel. Such a part gives no candidates unless the
     * label is always shown; it stays an obstacle. (On a zoomed-out map of many small features, their labels would otherwise all
     * compete for the few pixels that the features cover.)
     */
    bool partTooSmallToLabel( int part ) const
    {
      if ( kind == PointGeometry || hasFixedPosition || part < 0 || part >= parts.size() )
        return false;
      const QRectF r = parts.at( part ).boundingRect();
      const double size = std::max( r.width(), r.height() );
      const double labelSide = std::min( std::max( 0.0, width + marginLeft + marginRight ),
                                         std::max( 0.0, height + marginTop + marginBottom ) );
      return size < std::max( 0.25, 0.25 * labelSide );
    }

    /**
     * The part that takes the feature's label when it gets one label for all its parts: the
     * longest line, the polygon with the largest bounding box, the first point; -1 without parts.
     */
    int largestPart() const
    {
      int best = parts.isEmpty() ? -1 : 0;
      double bestSize = -1;
      for ( int i = 0; i < parts.size(); ++i )
      {
        const QPolygonF &p = parts.at( i );
        double size = 0;
        if ( kind == LineGeometry )
        {
          for ( int j = 1; j < p.size(); ++j )
            size += std::hypot( p[j].x() - p[j - 1].x(), p[j].y() - p[j - 1].y() );
        }
        else
        {
          const QRectF r = p.boundingRect();
          size = r.width() * r.height();
        }
        if ( size > bestSize )
        {
          bestSize = size;
          best = i;
        }
      }
      return best;
    }
};

#endif // VLMLABELFEATURE_H
