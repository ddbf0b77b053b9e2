/*
 * Turns stored text settings into usable values and back, for XML attributes and for the custom
 * properties of older layers. The read helpers pair a lookup with a conversion, and several hand
 * back the caller's fallback when either fails, so a class can load a partly filled element
 * without checking every attribute. The write helpers encode with the counterparts of the decoders
 * used for reading. A few functions serve text drawing instead: they guard against absent fonts,
 * lay out a line and limit buffer sizes. No state is kept between calls.
 */
#include "vlmtextsettingsio_p.h"
#include "vlmapplication.h"
#include "vlmpainteffectregistry.h"
#include "vlmsymbollayerutils.h"
#include "vlmrendercontext.h"
#include "vlmtextbuffersettings.h"
#include "vlmtextrenderer.h"
#include "vlmvectorlayer.h"

#include <QGuiApplication>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace vlmtextio
{
  bool fontsAvailable()
  {
    // The cast also gives null when no application object exists yet, so a console program and a
    // call made too early both answer false.
    return qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) != nullptr;
  }

  QTextLine layOutOneLine( QTextLayout &layout )
  {
    layout.setCacheEnabled( true );
    QTextOption option = layout.textOption();
    option.setUseDesignMetrics( true );
    layout.setTextOption( option );
    // No width is set on the line, so it takes in the whole text without wrapping. The returned
    // line refers to the layout's data, so the layout must outlive it.
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    return line;
  }

  double lineHeightFactor( double factor )
  {
    // Infinity falls back to 1 too, while a factor of 0 is kept.
    return std::isfinite( factor ) && factor >= 0 ? factor : 1.0;
  }

  double bufferPixels( const VlmRenderContext &context, const VlmTextBufferSettings &buffer )
  {
    const double px = context.convertToPainterUnits( buffer.size(), buffer.sizeUnit(), buffer.sizeMapUnitScale() );
    if ( !std::isfinite( px ) || px <= 0 )
      return 0;
    double bound = VlmTextRenderer::MAXIMUM_BUFFER_PIXELS;
    const QPaintDevice *device = context.painter() ? context.painter()->device() : nullptr;
    // On a device of 1920 by 1080 the bound is 2 * 3000 = 6000 pixels; one of 100 by 100 gives
    // 400, so the minimum of 500 stays. Without a painter or device the bound is 500 as well.
    if ( device )
      bound = std::max( bound, 2.0 * ( device->width() + device->height() ) );
    return std::min( px, bound );
  }

  QString unitToString( VlmUnitTypes::RenderUnit unit )
  {
    return VlmUnitTypes::encodeUnit( unit );
  }

  VlmUnitTypes::RenderUnit unitFromString( const QString &s, VlmUnitTypes::RenderUnit fallback )
  {
    bool ok = false;
    const VlmUnitTypes::RenderUnit u = VlmUnitTypes::decodeRenderUnit( s, &ok );
    return ok ? u : fallback;
  }

  double readDouble( const QDomElement &e, const char *name, double fallback )
  {
    bool ok = false;
    const double v = e.attribute( QString::fromLatin1( name ) ).toDouble( &ok );
    // An absent attribute fails the conversion just as malformed text does, so both give the
    // fallback.
    return ok ? v : fallback;
  }

  int readInt( const QDomElement &e, const char *name, int fallback )
  {
    bool ok = false;
    const int v = e.attribute( QString::fromLatin1( name ) ).toInt( &ok );
    return ok ? v : fallback;
  }

  bool readBool( const QDomElement &e, const char *name, bool fallback )
  {
    const QString n = QString::fromLatin1( name );
    if ( !e.hasAttribute( n ) )
      return fallback;
    // Flags are stored as integers: a present attribute counts as true only when it parses to a
    // nonzero number, and the fallback serves solely for an absent one.
    return e.attribute( n ).toInt() != 0;
  }

  QColor readColor( const QDomElement &e, const char *name, const QColor &fallback )
  {
    const QString n = QString::fromLatin1( name );
    if ( !e.hasAttribute( n ) )
      return fallback;
    return VlmSymbolLayerUtils::decodeColor( e.attribute( n ) );
  }

  VlmMapUnitScale readScale( const QDomElement &e, const char *name )
  {
    return VlmSymbolLayerUtils::decodeMapUnitScale( e.attribute( QString::fromLatin1( name ) ) );
  }

  QPainter::CompositionMode readBlend( const QDomElement &e, const char *name, QPainter::CompositionMode fallback )
  {
    bool ok = false;
    const int v = e.attribute( QString::fromLatin1( name ) ).toInt( &ok );
    // The mode is stored as its enum number, so the range is checked before the cast; a negative
    // or larger number gives the fallback.
    if ( !ok || v < 0 || v > QPainter::RasterOp_SourceOrNotDestination )
      return fallback;
    return static_cast<QPainter::CompositionMode>( v );
  }

  void writeColor( QDomElement &e, const char *name, const QColor &c )
  {
    e.setAttribute( QString::fromLatin1( name ), VlmSymbolLayerUtils::encodeColor( c ) );
  }

  void writeScale( QDomElement &e, const char *name, const VlmMapUnitScale &s )
  {
    e.setAttribute( QString::fromLatin1( name ), VlmSymbolLayerUtils::encodeMapUnitScale( s ) );
  }

  VlmPaintEffect *readEffect( const QDomElement &e )
  {
    const QDomElement effectElem = e.firstChildElement( QStringLiteral( "effect" ) );
    if ( effectElem.isNull() )
      return nullptr;
    return VlmApplication::paintEffectRegistry()->createEffect( effectElem );
  }

  void writeEffect( QDomDocument &doc, QDomElement &e, const VlmPaintEffect *effect )
  {
    // A null effect adds no element, which readEffect() reports as null again.
    if ( effect )
      effect->saveProperties( doc, e );
  }

  QVariant layerProperty( VlmVectorLayer *layer, const QString &key, const QVariant &fallback )
  {
    if ( !layer )
      return fallback;
    return layer->customProperty( QStringLiteral( "labeling/" ) + key, fallback );
  }

  VlmUnitTypes::RenderUnit layerUnit( VlmVectorLayer *layer, const QString &key, VlmUnitTypes::RenderUnit fallback )
  {
    const QVariant v = layerProperty( layer, key );
    if ( !v.isValid() )
      return fallback;
    const QString s = v.toString();
    bool ok = false;
    const int i = s.toInt( &ok );
    // The number is tried before the unit name: "1" gives map units, any other integer gives
    // millimetres, and text that is no integer is decoded as a name.
    if ( ok ) // older projects: 0 millimetres, 1 map units
      return i == 1 ? VlmUnitTypes::RenderMapUnits : VlmUnitTypes::RenderMillimeters;
    return unitFromString( s, fallback );
  }
}
