/*
 * Holds one placement as a plain value with public fields, either filled in one go by the
 * constructor or left at the defaults given beside the fields.
 */
#ifndef VLMLABELPOSITION_H
#define VLMLABELPOSITION_H

#include "velm_core.h"
#include "vlmpointxy.h"
#include "vlmrectangle.h"

#include <QFont>
#include <QVector>

//! Where one label (or diagram) was placed, in map coordinates.
class VELM_CORE_EXPORT VlmLabelPosition
{
  public:
    // Stores its arguments as given, without checking that the corners, rectangle and size agree.
    // The three bools stand side by side, so swapped arguments still compile.
    VlmLabelPosition( int id, double r, const QVector<VlmPointXY> &corners, const VlmRectangle &rect, double w, double h, const QString &layer, const QString &labeltext, const QFont &labelfont, bool upside_down, bool diagram = false, bool pinned = false, const QString &providerId = QString() )
      : featureId( id )
      , rotation( r )
      , cornerPoints( corners )
      , labelRect( rect )
      , width( w )
      , height( h )
      , layerID( layer )
      , labelText( labeltext )
      , labelFont( labelfont )
      , upsideDown( upside_down )
      , isDiagram( diagram )
      , isPinned( pinned )
      , providerID( providerId )
    {}

    VlmLabelPosition() = default;

    // Stays at -1 in a default-built position, which tells it from one for feature 0.
    int featureId = -1;
    double rotation = 0;
    QVector<VlmPointXY> cornerPoints;
    VlmRectangle labelRect = VlmRectangle( 0, 0, 0, 0 );
    double width = 0;
    double height = 0;
    QString layerID;
    QString labelText;
    QFont labelFont;
    bool upsideDown = false;
    bool isDiagram = false;
    bool isPinned = false;
    QString providerID;
};

#endif // VLMLABELPOSITION_H
