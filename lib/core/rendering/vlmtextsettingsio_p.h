#ifndef VLMTEXTSETTINGSIO_P_H
#define VLMTEXTSETTINGSIO_P_H

// Helpers shared by the text settings classes for their XML attributes and the layer
// custom properties of older projects. Not part of the library's interface.

#include "vlmmapunitscale.h"
#include "vlmpainteffect.h"
#include "vlmunittypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QPainter>
#include <QVariant>

class QTextLayout;
class QTextLine;
class VlmRenderContext;
class VlmTextBufferSettings;
class VlmVectorLayer;

namespace vlmtextio
{
  //! Whether fonts can be used: Qt needs a GUI application for font metrics and the font database.
  bool fontsAvailable();
  /**
   * Lays out the text of \a layout on one line as QPainterPath::addText() does (design
   * metrics), keeping the shaped glyphs for the layout's later queries; the line.
   */
  QTextLine layOutOneLine( QTextLayout &layout );
  //! The line height factor that text is laid out with: \a factor, or 1 when it is negative or not a number.
  double lineHeightFactor( double factor );
  /**
   * The buffer's size in pixels of the context's device (0 when it is not a positive number).
   * It is bounded only where a larger buffer could not change the picture: beyond twice the
   * device's width and height (at least VlmTextRenderer::MAXIMUM_BUFFER_PIXELS).
   */
  double bufferPixels( const VlmRenderContext &context, const VlmTextBufferSettings &buffer );
  QString unitToString( VlmUnitTypes::RenderUnit unit );
  VlmUnitTypes::RenderUnit unitFromString( const QString &s, VlmUnitTypes::RenderUnit fallback );
  double readDouble( const QDomElement &e, const char *name, double fallback );
  int readInt( const QDomElement &e, const char *name, int fallback );
  bool readBool( const QDomElement &e, const char *name, bool fallback );
  QColor readColor( const QDomElement &e, const char *name, const QColor &fallback );
  VlmMapUnitScale readScale( const QDomElement &e, const char *name );
  QPainter::CompositionMode readBlend( const QDomElement &e, const char *name, QPainter::CompositionMode fallback );
  void writeColor( QDomElement &e, const char *name, const QColor &c );
  void writeScale( QDomElement &e, const char *name, const VlmMapUnitScale &s );
  //! The paint effect stored as an "effect" child of \a e, or null.
  VlmPaintEffect *readEffect( const QDomElement &e );
  void writeEffect( QDomDocument &doc, QDomElement &e, const VlmPaintEffect *effect );
  //! The custom property "labeling/<key>" of an older project's layer.
  QVariant layerProperty( VlmVectorLayer *layer, const QString &key, const QVariant &fallback = QVariant() );
  //! The unit of the older projects' "in map units" flags.
  VlmUnitTypes::RenderUnit layerUnit( VlmVectorLayer *layer, const QString &key, VlmUnitTypes::RenderUnit fallback );
}

#endif // VLMTEXTSETTINGSIO_P_H
