/*
 * Converts symbols and their parts between memory and their stored or exchanged forms: short text
 * values, symbol XML, SLD elements, mime data, SVG paths and OGR style strings. It also draws
 * previews and holds image and geometry helpers. Loading goes from symbol to layers to
 * sub-symbols, with the registry creating each layer from its properties. SLD reading first tests
 * what an element contains, then asks the registry for the matching type. Encoders and decoders
 * form pairs that must agree on their keywords. Many readers leave output arguments alone where an
 * optional element is absent, so callers set defaults first.
 */
#include "vlmsymbollayerutils.h"
#include "vlmpainteffectregistry.h"
#include "vlmapplication.h"
#include "vlmfillsymbol.h"
#include "vlmlinesymbol.h"
#include "vlmmarkersymbol.h"
#include "vlmrendercontext.h"
#include "vlmsymbol.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayerregistry.h"
#include "vlmsymbolrendercontext.h"
#include "vlmcolorbrewercolorramp.h"
#include "vlmpresetschemecolorramp.h"
#include "vlmcptcitycolorramp.h"
#include "vlmgradientcolorramp.h"
#include "vlmrandomcolorramp.h"
#include "vlmcentroidfillsymbollayer.h"
#include "vlmexpression.h"
#include "vlmexpressionnodeimpl.h"
#include "vlmogcutils.h"
#include "vlmpathresolver.h"
#include "vlmsimplemarkersymbollayer.h"

#include <QDir>
#include <QDirIterator>
#include <QUrl>
#include <QUrlQuery>

#include <QGuiApplication>
#include <QMimeData>
#include <QRegularExpression>
#include <QTextStream>
#include "vlmreadwritecontext.h"
#include <QtMath>

#include <cmath>

namespace
{
  // The standard SLD pixel is 0.28 mm.
  constexpr double SLD_PIXEL_MM = 0.28;

  // SLD documents differ in their namespace prefixes, so elements are matched by the part after
  // the colon: "se:Mark", "sld:Mark" and "Mark" count as the same. The namespace URI is not
  // compared.
  QString localName( const QDomElement &e )
  {
    const QString tag = e.tagName();
    const int colon = tag.indexOf( ':' );
    return colon >= 0 ? tag.mid( colon + 1 ) : tag;
  }

  // The first child element of e with the local name (any namespace prefix).
  QDomElement child( const QDomElement &e, const QString &name )
  {
    // Looks at direct children only, so a Mark nested deeper, for instance inside a GraphicFill,
    // is not taken for the element's own.
    for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( localName( c ) == name )
        return c;
    // A null element has no children, so child() on it gives null again. Callers rely on this to
    // chain lookups and test just the end result.
    return QDomElement();
  }

  // Like child(), but gathers the matches in document order; without a match the list is empty.
  QList<QDomElement> children( const QDomElement &e, const QString &name )
  {
    QList<QDomElement> list;
    for ( QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( localName( c ) == name )
        list << c;
    return list;
  }

  // The text of a parameter value: its text, or the text of an ogc:Literal inside it.
  QString parameterText( const QDomElement &e )
  {
    // A size may be plain text or wrapped in a Literal; both give the same string, and trimming
    // drops the line breaks of indented XML. A null element gives an empty string, which fails a
    // later conversion to a number.
    const QDomElement literal = child( e, QStringLiteral( "Literal" ) );
    return ( literal.isNull() ? e.text() : literal.text() ).trimmed();
  }

  // Expects lo <= hi. In the range 0 to 255, 300 becomes 255 and -5 becomes 0.
  int clampInt( int v, int lo, int hi ) { return std::max( lo, std::min( hi, v ) ); }
}

// ---------------------------------------------------------------------------------------------
// Text forms of property values

QString VlmSymbolLayerUtils::encodeColor( const QColor &color )
{
  // Alpha comes last and is written for opaque colours too: opaque red is "255,0,0,255".
  return QStringLiteral( "%1,%2,%3,%4" ).arg( color.red() ).arg( color.green() ).arg( color.blue() ).arg( color.alpha() );
}

QColor VlmSymbolLayerUtils::decodeColor( const QString &str )
{
  // The number of parts picks the format: three are RGB, four are RGBA, and another count is
  // handed to QColor as a name or hex code.
  const QStringList parts = str.split( ',' );
  if ( parts.size() < 3 || parts.size() > 4 )
  {
    // A colour name or hex code; black for anything unreadable.
    const QColor named( str.trimmed() );
    return named.isValid() ? named : QColor( 0, 0, 0 );
  }
  // Alpha starts at 255, so "10,20,30" gives the opaque colour (10, 20, 30, 255).
  int v[4] = { 0, 0, 0, 255 };
  for ( int i = 0; i < parts.size(); ++i )
  {
    bool ok = false;
    const int value = parts.at( i ).trimmed().toInt( &ok );
    // One unreadable part makes the whole colour black instead of mixing good and defaulted
    // channels.
    if ( !ok )
      return QColor( 0, 0, 0 );
    // QColor treats a channel outside 0 to 255 as an invalid colour; clamping reads "300,0,0" as
    // (255, 0, 0).
    v[i] = clampInt( value, 0, 255 );
  }
  return QColor( v[0], v[1], v[2], v[3] );
}

namespace
{
  struct PenStyleName { Qt::PenStyle style; const char *name; };
  // One table serves both directions, so encodePenStyle() and decodePenStyle() cannot drift apart.
  // The names end up in stored symbols, so changing one makes older files fall back to a solid
  // line.
  const PenStyleName PEN_STYLES[] =
  {
    { Qt::NoPen, "no" }, { Qt::SolidLine, "solid" }, { Qt::DashLine, "dash" }, { Qt::DotLine, "dot" },
    { Qt::DashDotLine, "dash dot" }, { Qt::DashDotDotLine, "dash dot dot" }, { Qt::CustomDashLine, "custom dash" },
  };
  struct BrushStyleName { Qt::BrushStyle style; const char *name; };
  const BrushStyleName BRUSH_STYLES[] =
  {
    { Qt::NoBrush, "no" }, { Qt::SolidPattern, "solid" }, { Qt::HorPattern, "horizontal" }, { Qt::VerPattern, "vertical" },
    { Qt::CrossPattern, "cross" }, { Qt::BDiagPattern, "b_diagonal" }, { Qt::FDiagPattern, "f_diagonal" },
    { Qt::DiagCrossPattern, "diagonal_x" }, { Qt::Dense1Pattern, "dense1" }, { Qt::Dense2Pattern, "dense2" },
    { Qt::Dense3Pattern, "dense3" }, { Qt::Dense4Pattern, "dense4" }, { Qt::Dense5Pattern, "dense5" },
    { Qt::Dense6Pattern, "dense6" }, { Qt::Dense7Pattern, "dense7" },
  };
}

QString VlmSymbolLayerUtils::encodePenStyle( Qt::PenStyle style )
{
  for ( const PenStyleName &p : PEN_STYLES )
    if ( p.style == style )
      return QString::fromLatin1( p.name );
  // decodePenStyle() does not know this text either and reads it back as a solid line.
  return QStringLiteral( "???" );
}

Qt::PenStyle VlmSymbolLayerUtils::decodePenStyle( const QString &str )
{
  // The comparison is exact, case and inner spaces included: "dash dot" matches, "Dash Dot" does
  // not.
  for ( const PenStyleName &p : PEN_STYLES )
    if ( str == QLatin1String( p.name ) )
      return p.style;
  return Qt::SolidLine;
}

QString VlmSymbolLayerUtils::encodePenJoinStyle( Qt::PenJoinStyle style )
{
  switch ( style )
  {
    case Qt::BevelJoin: return QStringLiteral( "bevel" );
    case Qt::MiterJoin: return QStringLiteral( "miter" );
    case Qt::RoundJoin: return QStringLiteral( "round" );
    // Styles beyond these three, such as Qt::SvgMiterJoin, get a text that decodePenJoinStyle()
    // reads back as a bevel join.
    default: return QStringLiteral( "???" );
  }
}

Qt::PenJoinStyle VlmSymbolLayerUtils::decodePenJoinStyle( const QString &str )
{
  if ( str == QLatin1String( "bevel" ) ) return Qt::BevelJoin;
  if ( str == QLatin1String( "miter" ) ) return Qt::MiterJoin;
  if ( str == QLatin1String( "round" ) ) return Qt::RoundJoin;
  // Unknown text gives the bevel join, which is also the default join of QPen.
  return Qt::BevelJoin;
}

QString VlmSymbolLayerUtils::encodePenCapStyle( Qt::PenCapStyle style )
{
  switch ( style )
  {
    // These are the names of the symbol XML. SLD calls the flat cap "butt", see
    // encodeSldLineCapStyle().
    case Qt::SquareCap: return QStringLiteral( "square" );
    case Qt::FlatCap: return QStringLiteral( "flat" );
    case Qt::RoundCap: return QStringLiteral( "round" );
    default: return QStringLiteral( "???" );
  }
}

Qt::PenCapStyle VlmSymbolLayerUtils::decodePenCapStyle( const QString &str )
{
  if ( str == QLatin1String( "square" ) ) return Qt::SquareCap;
  if ( str == QLatin1String( "flat" ) ) return Qt::FlatCap;
  if ( str == QLatin1String( "round" ) ) return Qt::RoundCap;
  // Unknown text gives the square cap, which is also the default cap of QPen.
  return Qt::SquareCap;
}

QString VlmSymbolLayerUtils::encodeBrushStyle( Qt::BrushStyle style )
{
  for ( const BrushStyleName &b : BRUSH_STYLES )
    if ( b.style == style )
      return QString::fromLatin1( b.name );
  // Gradient and texture brushes have no entry in the table; decodeBrushStyle() reads this text as
  // a solid brush.
  return QStringLiteral( "???" );
}

Qt::BrushStyle VlmSymbolLayerUtils::decodeBrushStyle( const QString &str )
{
  for ( const BrushStyleName &b : BRUSH_STYLES )
    if ( str == QLatin1String( b.name ) )
      return b.style;
  // An unknown name fills solid rather than not at all, so the area stays visible.
  return Qt::SolidPattern;
}

QString VlmSymbolLayerUtils::encodePoint( QPointF point )
{
  // 17 significant digits are enough to read a double back exactly, and the 'g' format drops
  // trailing zeros: (1.5, 2) becomes "1.5,2".
  return QStringLiteral( "%1,%2" ).arg( point.x(), 0, 'g', 17 ).arg( point.y(), 0, 'g', 17 );
}

QPointF VlmSymbolLayerUtils::decodePoint( const QString &string )
{
  const QStringList parts = string.split( ',' );
  // Anything but two parts gives the null point, which a caller cannot tell from a stored "0,0".
  // An unreadable number inside a pair becomes 0.
  if ( parts.size() != 2 )
    return QPointF();
  return QPointF( parts.at( 0 ).trimmed().toDouble(), parts.at( 1 ).trimmed().toDouble() );
}

QString VlmSymbolLayerUtils::encodeSize( QSizeF size )
{
  return QStringLiteral( "%1,%2" ).arg( size.width(), 0, 'g', 17 ).arg( size.height(), 0, 'g', 17 );
}

QSizeF VlmSymbolLayerUtils::decodeSize( const QString &string )
{
  const QStringList parts = string.split( ',' );
  // Unlike in decodePoint(), a wrong count shows in the result: a default QSizeF is invalid, with
  // a width and height of -1.
  if ( parts.size() != 2 )
    return QSizeF();
  return QSizeF( parts.at( 0 ).trimmed().toDouble(), parts.at( 1 ).trimmed().toDouble() );
}

QString VlmSymbolLayerUtils::encodeRealVector( const QVector<qreal> &v )
{
  // Semicolons separate the values here, not the commas of points and sizes: a dash of 4 with a
  // gap of 2 becomes "4;2". An empty vector gives an empty string.
  QStringList parts;
  for ( qreal value : v )
    parts << QString::number( value, 'g', 17 );
  return parts.join( ';' );
}

QVector<qreal> VlmSymbolLayerUtils::decodeRealVector( const QString &s )
{
  QVector<qreal> result;
  const QStringList parts = s.split( ';', Qt::SkipEmptyParts );
  for ( const QString &p : parts )
  {
    bool ok = false;
    const double v = p.trimmed().toDouble( &ok );
    // Parts that are no numbers are dropped, so the result can be shorter than the text: "4;x;2"
    // gives {4, 2}.
    if ( ok )
      result << v;
  }
  return result;
}

QString VlmSymbolLayerUtils::encodeMapUnitScale( const VlmMapUnitScale &s )
{
  // The "3x:" prefix tells this six-value form from the two-value form in decodeMapUnitScale().
  // The decoder goes by position: switch and size of the minimum, switch and size of the maximum,
  // then the minimum and maximum scale.
  return QStringLiteral( "3x:%1,%2,%3,%4,%5,%6" )
         .arg( s.minSizeMMEnabled ? 1 : 0 ).arg( s.minSizeMM, 0, 'g', 17 )
         .arg( s.maxSizeMMEnabled ? 1 : 0 ).arg( s.maxSizeMM, 0, 'g', 17 )
         .arg( s.minScale, 0, 'g', 17 ).arg( s.maxScale, 0, 'g', 17 );
}

VlmMapUnitScale VlmSymbolLayerUtils::decodeMapUnitScale( const QString &str )
{
  VlmMapUnitScale s;
  if ( str.startsWith( QLatin1String( "3x:" ) ) )
  {
    const QStringList parts = str.mid( 3 ).split( ',' );
    // A prefixed text with a wrong count is not tried as the short form; the default-constructed
    // scale comes back.
    if ( parts.size() != 6 )
      return s;
    s.minSizeMMEnabled = parts.at( 0 ).toInt() != 0;
    s.minSizeMM = parts.at( 1 ).toDouble();
    s.maxSizeMMEnabled = parts.at( 2 ).toInt() != 0;
    s.maxSizeMM = parts.at( 3 ).toDouble();
    s.minScale = parts.at( 4 ).toDouble();
    s.maxScale = parts.at( 5 ).toDouble();
    return s;
  }
  // The short form holds the two scales only.
  const QStringList parts = str.split( ',' );
  // The size limits keep their defaults in the short form. Another count, such as that of an empty
  // string, leaves the whole scale at its defaults.
  if ( parts.size() == 2 )
  {
    s.minScale = parts.at( 0 ).toDouble();
    s.maxScale = parts.at( 1 ).toDouble();
  }
  return s;
}

QString VlmSymbolLayerUtils::encodeScaleMethod( VlmSymbol::ScaleMethod scaleMethod )
{
  return scaleMethod == VlmSymbol::ScaleArea ? QStringLiteral( "area" ) : QStringLiteral( "diameter" );
}

VlmSymbol::ScaleMethod VlmSymbolLayerUtils::decodeScaleMethod( const QString &str )
{
  // Text other than "area" scales by diameter, so a missing or unknown value is no error.
  return str == QLatin1String( "area" ) ? VlmSymbol::ScaleArea : VlmSymbol::ScaleDiameter;
}

QPainter::CompositionMode VlmSymbolLayerUtils::decodeBlendMode( const QString &s )
{
  // Built on the first call and only read afterwards, so later calls share it.
  static const QMap<QString, QPainter::CompositionMode> modes =
  {
    { QStringLiteral( "lighten" ), QPainter::CompositionMode_Lighten },
    { QStringLiteral( "screen" ), QPainter::CompositionMode_Screen },
    { QStringLiteral( "dodge" ), QPainter::CompositionMode_ColorDodge },
    { QStringLiteral( "addition" ), QPainter::CompositionMode_Plus },
    { QStringLiteral( "darken" ), QPainter::CompositionMode_Darken },
    { QStringLiteral( "multiply" ), QPainter::CompositionMode_Multiply },
    { QStringLiteral( "burn" ), QPainter::CompositionMode_ColorBurn },
    { QStringLiteral( "overlay" ), QPainter::CompositionMode_Overlay },
    { QStringLiteral( "soft_light" ), QPainter::CompositionMode_SoftLight },
    { QStringLiteral( "hard_light" ), QPainter::CompositionMode_HardLight },
    { QStringLiteral( "difference" ), QPainter::CompositionMode_Difference },
    { QStringLiteral( "subtract" ), QPainter::CompositionMode_Exclusion },
  };
  // Trimming and lower case let " Multiply" match. A name outside the table, "normal" for
  // instance, gives source-over, which is ordinary painting.
  return modes.value( s.trimmed().toLower(), QPainter::CompositionMode_SourceOver );
}

// ---------------------------------------------------------------------------------------------
// SLD: tests on an element

namespace
{
  QString markName( const QDomElement &graphicOrSymbolizer )
  {
    // Takes either a Graphic or an element that directly holds one, so the same helper serves
    // symbolizers and the inner graphic of a fill. If the Graphic, the Mark or the name is
    // missing, the chained lookups end in an empty string.
    QDomElement graphic = localName( graphicOrSymbolizer ) == QLatin1String( "Graphic" ) ? graphicOrSymbolizer
                          : child( graphicOrSymbolizer, QStringLiteral( "Graphic" ) );
    const QDomElement mark = child( graphic, QStringLiteral( "Mark" ) );
    return child( mark, QStringLiteral( "WellKnownName" ) ).text().trimmed();
  }

  QDomElement graphicOf( const QDomElement &e )
  {
    return localName( e ) == QLatin1String( "Graphic" ) ? e : child( e, QStringLiteral( "Graphic" ) );
  }

  QString externalFormat( const QDomElement &graphic )
  {
    // Only the first ExternalGraphic in document order counts; without one the result is empty.
    const QDomElement ext = child( graphic, QStringLiteral( "ExternalGraphic" ) );
    return child( ext, QStringLiteral( "Format" ) ).text().trimmed();
  }

  bool isLinePatternName( const QString &name )
  {
    // These names stand for hatching and lead to a line pattern fill. needPointPatternFill()
    // refuses the same names, so at most one of the two tests succeeds. encodeSldBrushStyle()
    // writes these six for Qt's line patterns.
    return name == QLatin1String( "horline" ) || name == QLatin1String( "line" ) || name == QLatin1String( "slash" )
           || name == QLatin1String( "backslash" ) || name == QLatin1String( "x" ) || name == QLatin1String( "cross" );
  }

  QDomElement fillGraphic( const QDomElement &symbolizer )
  {
    // A plain colour fill has no GraphicFill and ends in a null element here, which makes the
    // pattern tests return false.
    const QDomElement fill = child( symbolizer, QStringLiteral( "Fill" ) );
    return child( child( fill, QStringLiteral( "GraphicFill" ) ), QStringLiteral( "Graphic" ) );
  }
}

bool VlmSymbolLayerUtils::needEllipseMarker( QDomElement &element )
{
  return markName( element ) == QLatin1String( "ellipse" );
}

bool VlmSymbolLayerUtils::needFontMarker( QDomElement &element )
{
  // Font marks carry the font behind this prefix, so only the start is compared, while the ellipse
  // test needs the whole name.
  return markName( element ).startsWith( QLatin1String( "ttf://" ) );
}

bool VlmSymbolLayerUtils::needSvgMarker( QDomElement &element )
{
  // Decided by the declared format alone, not by the ending of the file name.
  return externalFormat( graphicOf( element ) ) == QLatin1String( "image/svg+xml" );
}

bool VlmSymbolLayerUtils::needMarkerLine( QDomElement &element )
{
  const QDomElement stroke = child( element, QStringLiteral( "Stroke" ) );
  // A graphic repeated along the stroke calls for a marker line; a stroke made of plain parameters
  // does not.
  return !child( stroke, QStringLiteral( "GraphicStroke" ) ).isNull();
}

bool VlmSymbolLayerUtils::needLinePatternFill( QDomElement &element )
{
  const QDomElement graphic = fillGraphic( element );
  return !graphic.isNull() && isLinePatternName( markName( graphic ) );
}

bool VlmSymbolLayerUtils::needPointPatternFill( QDomElement &element )
{
  const QDomElement graphic = fillGraphic( element );
  if ( graphic.isNull() )
    return false;
  const QString name = markName( graphic );
  // The name must be present: a graphic fill that holds just an external image has no mark name
  // and is no point pattern.
  return !name.isEmpty() && !isLinePatternName( name );
}

bool VlmSymbolLayerUtils::needSvgFill( QDomElement &element )
{
  const QDomElement graphic = fillGraphic( element );
  return !graphic.isNull() && externalFormat( graphic ) == QLatin1String( "image/svg+xml" );
}

bool VlmSymbolLayerUtils::hasExternalGraphic( QDomElement &element )
{
  return !child( graphicOf( element ), QStringLiteral( "ExternalGraphic" ) ).isNull();
}

bool VlmSymbolLayerUtils::hasWellKnownMark( QDomElement &element )
{
  return !child( graphicOf( element ), QStringLiteral( "Mark" ) ).isNull();
}

// ---------------------------------------------------------------------------------------------
// SLD: symbol layers

VlmSymbolLayer *VlmSymbolLayerUtils::createMarkerLayerFromSld( QDomElement &element )
{
  if ( element.isNull() )
    return nullptr;
  // The external graphic is tested before the marks because one Graphic may hold both:
  // parametricSvgToSld() writes SVG graphics followed by a plain mark, and testing the mark first
  // would load just that square.
  if ( needSvgMarker( element ) )
    return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "SvgMarker" ), element );
  if ( needFontMarker( element ) )
    return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "FontMarker" ), element );
  if ( needEllipseMarker( element ) )
    return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "EllipseMarker" ), element );
  // Has to come after the font and ellipse tests: those are Mark elements as well and would match
  // here.
  if ( hasWellKnownMark( element ) )
    return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "SimpleMarker" ), element );
  // No mark and no SVG, for instance a bitmap graphic: there is no layer for it.
  return nullptr;
}

VlmSymbolLayer *VlmSymbolLayerUtils::createLineLayerFromSld( QDomElement &element )
{
  if ( element.isNull() )
    return nullptr;
  if ( needMarkerLine( element ) )
    return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "MarkerLine" ), element );
  // The simple line takes the rest, including a symbolizer without a Stroke element.
  return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "SimpleLine" ), element );
}

VlmSymbolLayer *VlmSymbolLayerUtils::createFillLayerFromSld( QDomElement &element )
{
  if ( element.isNull() )
    return nullptr;
  // Tested first for the same reason as in createMarkerLayerFromSld(): a graphic may hold an SVG
  // and a mark, and a mark alone would lead to one of the pattern fills.
  if ( needSvgFill( element ) )
    return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "SVGFill" ), element );
  if ( needLinePatternFill( element ) )
    return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "LinePatternFill" ), element );
  if ( needPointPatternFill( element ) )
    return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "PointPatternFill" ), element );
  // Whatever the tests above did not claim ends here, a polygon without a Fill element included.
  return VlmApplication::symbolLayerRegistry()->createSymbolLayerFromSld( QStringLiteral( "SimpleFill" ), element );
}

bool VlmSymbolLayerUtils::createSymbolLayerListFromSld( QDomElement &element, VlmWkbTypes::GeometryType geomType, QList<VlmSymbolLayer *> &layers )
{
  const QString kind = localName( element );
  VlmSymbolLayer *layer = nullptr;
  // A LineSymbolizer is accepted for lines and polygons, as long as the geometry is not a point,
  // while point and polygon symbolizers need exactly their own geometry type.
  if ( kind == QLatin1String( "PointSymbolizer" ) && geomType == VlmWkbTypes::PointGeometry )
    layer = createMarkerLayerFromSld( element );
  else if ( kind == QLatin1String( "LineSymbolizer" ) && geomType != VlmWkbTypes::PointGeometry )
    layer = createLineLayerFromSld( element );
  else if ( kind == QLatin1String( "PolygonSymbolizer" ) && geomType == VlmWkbTypes::PolygonGeometry )
    layer = createFillLayerFromSld( element );
  // Covers both a symbolizer that does not suit the geometry and a layer that could not be
  // created; the list stays unchanged in either case.
  if ( !layer )
    return false;
  layers.append( layer );
  return true;
}

// ---------------------------------------------------------------------------------------------
// SLD: parts of an element

bool VlmSymbolLayerUtils::fillFromSld( QDomElement &element, Qt::BrushStyle &brushStyle, QColor &color )
{
  // No element means no fill. The colour keeps the caller's value.
  if ( element.isNull() )
  {
    brushStyle = Qt::NoBrush;
    return false;
  }
  const QDomElement graphic = child( child( element, QStringLiteral( "GraphicFill" ) ), QStringLiteral( "Graphic" ) );
  if ( !graphic.isNull() )
  {
    // A pattern fill: the mark names the pattern and its stroke gives the colour.
    const QDomElement mark = child( graphic, QStringLiteral( "Mark" ) );
    brushStyle = decodeSldBrushStyle( child( mark, QStringLiteral( "WellKnownName" ) ).text().trimmed() );
    QDomElement stroke = child( mark, QStringLiteral( "Stroke" ) );
    const QMap<QString, QString> params = getSvgParameterList( stroke );
    // fillToSld() writes the pattern colour to this same place. Without the parameter the caller's
    // colour stays.
    if ( params.contains( QStringLiteral( "stroke" ) ) )
      color = QColor( params.value( QStringLiteral( "stroke" ) ) );
    return true;
  }
  // A Fill without parameters is solid #808080, the default fill of SLD.
  brushStyle = Qt::SolidPattern;
  color = QColor( 128, 128, 128 );
  const QMap<QString, QString> params = getSvgParameterList( element );
  if ( params.contains( QStringLiteral( "fill" ) ) )
  {
    const QColor c( params.value( QStringLiteral( "fill" ) ) );
    // An unreadable colour falls back to the same grey.
    color = c.isValid() ? c : QColor( 128, 128, 128 );
  }
  // Has to follow the colour, because assigning a new QColor would reset the alpha.
  if ( params.contains( QStringLiteral( "fill-opacity" ) ) )
    color.setAlpha( decodeSldAlpha( params.value( QStringLiteral( "fill-opacity" ) ) ) );
  return true;
}

void VlmSymbolLayerUtils::fillToSld( QDomDocument &doc, QDomElement &element, Qt::BrushStyle brushStyle, const QColor &color )
{
  // Nothing is written. fillFromSld() reads a Fill element without children as solid grey, so no
  // fill is expressed by leaving the element out, not by leaving it empty.
  if ( brushStyle == Qt::NoBrush )
    return;
  const QColor c = color.isValid() ? color : QColor( 128, 128, 128 );
  if ( brushStyle == Qt::SolidPattern )
  {
    element.appendChild( createSvgParameterElement( doc, QStringLiteral( "fill" ), c.name() ) );
    // Full opacity is what a reader assumes anyway; an alpha of 128 is written as "0.5".
    if ( c.alpha() < 255 )
      element.appendChild( createSvgParameterElement( doc, QStringLiteral( "fill-opacity" ), encodeSldAlpha( c.alpha() ) ) );
    return;
  }
  // Patterns become a graphic fill of a well-known mark named after the pattern.
  QDomElement graphicFill = doc.createElement( QStringLiteral( "se:GraphicFill" ) );
  QDomElement graphic = doc.createElement( QStringLiteral( "se:Graphic" ) );
  graphicFill.appendChild( graphic );
  element.appendChild( graphicFill );
  // The pattern colour goes in as the stroke of the mark, where fillFromSld() looks for it. The
  // invalid fill colour suppresses the mark's Fill, and the two -1 suppress stroke width and size.
  // A horizontal pattern becomes a mark named "horline".
  wellKnownMarkerToSld( doc, graphic, encodeSldBrushStyle( brushStyle ), QColor(), c, Qt::SolidLine, -1, -1 );
}

bool VlmSymbolLayerUtils::lineFromSld( QDomElement &element, Qt::PenStyle &penStyle, QColor &color, double &width,
                                       Qt::PenJoinStyle *penJoinStyle, Qt::PenCapStyle *penCapStyle,
                                       QVector<qreal> *customDashPattern, double *dashOffset )
{
  // No element means no line. The width and the optional outputs keep the caller's values.
  if ( element.isNull() )
  {
    penStyle = Qt::NoPen;
    color = QColor();
    return false;
  }
  // Start values of an SLD stroke: solid, black, one unit wide. The optional outputs are not
  // reset, so the caller sets them before the call.
  penStyle = Qt::SolidLine;
  color = QColor( 0, 0, 0 );
  width = 1;
  const QMap<QString, QString> params = getSvgParameterList( element );
  // QMap iterates in key order, not in document order. The branches do not depend on it: the
  // colour branch keeps the alpha set so far, and the opacity branch changes nothing but the
  // alpha.
  for ( auto it = params.constBegin(); it != params.constEnd(); ++it )
  {
    const QString &key = it.key();
    const QString &value = it.value();
    if ( key == QLatin1String( "stroke" ) )
    {
      const QColor c( value );
      if ( c.isValid() )
      {
        const int alpha = color.alpha();
        color = c;
        color.setAlpha( alpha );
      }
    }
    else if ( key == QLatin1String( "stroke-opacity" ) )
      color.setAlpha( decodeSldAlpha( value ) );
    else if ( key == QLatin1String( "stroke-width" ) )
    {
      bool ok = false;
      const double w = value.toDouble( &ok );
      // Text, NaN, infinity and negative widths leave the default of 1; a width of 0 is accepted.
      if ( ok && std::isfinite( w ) && w >= 0 )
        width = w;
    }
    else if ( key == QLatin1String( "stroke-linejoin" ) && penJoinStyle )
      *penJoinStyle = decodeSldLineJoinStyle( value );
    else if ( key == QLatin1String( "stroke-linecap" ) && penCapStyle )
      *penCapStyle = decodeSldLineCapStyle( value );
    else if ( key == QLatin1String( "stroke-dasharray" ) )
    {
      const QVector<qreal> dash = decodeSldRealVector( value );
      // An array without a usable number, such as "none", leaves the line solid.
      if ( !dash.isEmpty() )
      {
        penStyle = Qt::CustomDashLine;
        // The style becomes a custom dash even when the caller passes no place for the pattern.
        if ( customDashPattern )
          *customDashPattern = dash;
      }
    }
    else if ( key == QLatin1String( "stroke-dashoffset" ) && dashOffset )
      *dashOffset = value.toDouble();
  }
  return true;
}

void VlmSymbolLayerUtils::lineToSld( QDomDocument &doc, QDomElement &element, Qt::PenStyle penStyle, const QColor &color, double width,
                                     const Qt::PenJoinStyle *penJoinStyle, const Qt::PenCapStyle *penCapStyle,
                                     const QVector<qreal> *customDashPattern, double dashOffset )
{
  // Qt's dash styles count in pen widths, SLD arrays hold lengths, so the built-in patterns below
  // are multiplied by the width: a dashed line of width 2 gives "8 4". A custom pattern is written
  // with the caller's own values.
  QVector<qreal> dash;
  if ( customDashPattern )
    dash = *customDashPattern;
  // Keeps dash lengths above zero for hairlines: at width 0 a dashed line still gets 4 and 2.
  const double w = width > 0 ? width : 1.0;
  switch ( penStyle )
  {
    case Qt::NoPen:
      return;
    case Qt::DashLine:
      dash = { 4 * w, 2 * w };
      break;
    case Qt::DotLine:
      dash = { 1 * w, 2 * w };
      break;
    case Qt::DashDotLine:
      dash = { 4 * w, 2 * w, 1 * w, 2 * w };
      break;
    case Qt::DashDotDotLine:
      dash = { 4 * w, 2 * w, 1 * w, 2 * w, 1 * w, 2 * w };
      break;
    // Keeps the pattern copied above; without one no dash array is written.
    case Qt::CustomDashLine:
      break;
    default:
      // A solid line drops a pattern that the caller may have passed along.
      dash.clear();
      break;
  }
  const QColor c = color.isValid() ? color : QColor( 0, 0, 0 );
  element.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke" ), c.name() ) );
  if ( c.alpha() < 255 )
    element.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke-opacity" ), encodeSldAlpha( c.alpha() ) ) );
  // A width of 0 or less is left out, and lineFromSld() then assumes 1. fillToSld() passes -1 for
  // this effect.
  if ( width > 0 )
    element.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke-width" ), QString::number( width ) ) );
  // Null pointers for join and cap leave the choice to the reader, as wellKnownMarkerToSld() does.
  if ( penJoinStyle )
    element.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke-linejoin" ), encodeSldLineJoinStyle( *penJoinStyle ) ) );
  if ( penCapStyle )
    element.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke-linecap" ), encodeSldLineCapStyle( *penCapStyle ) ) );
  if ( !dash.isEmpty() )
  {
    element.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke-dasharray" ), encodeSldRealVector( dash ) ) );
    // An offset means something only with a dash pattern, so it is written inside this block.
    if ( !qFuzzyIsNull( dashOffset ) )
      element.appendChild( createSvgParameterElement( doc, QStringLiteral( "stroke-dashoffset" ), QString::number( dashOffset ) ) );
  }
}

bool VlmSymbolLayerUtils::wellKnownMarkerFromSld( QDomElement &element, QString &name, QColor &color, QColor &strokeColor,
    Qt::PenStyle &strokeStyle, double &strokeWidth, double &size )
{
  const QDomElement graphic = graphicOf( element );
  QDomElement mark = child( graphic, QStringLiteral( "Mark" ) );
  // The outputs are untouched at this point, so a caller can go on with its defaults.
  if ( mark.isNull() )
    return false;
  const QString wkn = child( mark, QStringLiteral( "WellKnownName" ) ).text().trimmed();
  // SLD defines the square as the mark to draw when no name is given.
  name = wkn.isEmpty() ? QStringLiteral( "square" ) : wkn;

  QDomElement fill = child( mark, QStringLiteral( "Fill" ) );
  // A missing Fill is reported as an invalid colour, for which wellKnownMarkerToSld() leaves out
  // the Fill in turn. The brush style is needed for the call only and is not handed on.
  Qt::BrushStyle brush = Qt::NoBrush;
  if ( fill.isNull() )
    color = QColor();
  else
    fillFromSld( fill, brush, color );

  QDomElement stroke = child( mark, QStringLiteral( "Stroke" ) );
  // Same rule as for the fill: no element gives an invalid colour and no pen. strokeWidth keeps
  // the caller's value here.
  if ( stroke.isNull() )
  {
    strokeStyle = Qt::NoPen;
    strokeColor = QColor();
  }
  else
    lineFromSld( stroke, strokeStyle, strokeColor, strokeWidth );

  // The size belongs to the Graphic, not to the Mark. A missing, negative or unreadable one leaves
  // the caller's value.
  const QDomElement sizeElem = child( graphic, QStringLiteral( "Size" ) );
  if ( !sizeElem.isNull() )
  {
    bool ok = false;
    const double s = parameterText( sizeElem ).toDouble( &ok );
    if ( ok && std::isfinite( s ) && s >= 0 )
      size = s;
  }
  return true;
}

void VlmSymbolLayerUtils::wellKnownMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &name, const QColor &color,
    const QColor &strokeColor, Qt::PenStyle strokeStyle, double strokeWidth, double size )
{
  // Expects a Graphic as element: the Mark goes into it, and the Size beside the Mark, where
  // wellKnownMarkerFromSld() looks for both.
  QDomElement markElem = doc.createElement( QStringLiteral( "se:Mark" ) );
  element.appendChild( markElem );
  QDomElement wellKnownElem = doc.createElement( QStringLiteral( "se:WellKnownName" ) );
  wellKnownElem.appendChild( doc.createTextNode( name ) );
  markElem.appendChild( wellKnownElem );
  if ( color.isValid() )
  {
    QDomElement fillElem = doc.createElement( QStringLiteral( "se:Fill" ) );
    fillToSld( doc, fillElem, Qt::SolidPattern, color );
    markElem.appendChild( fillElem );
  }
  // Either an invalid colour or NoPen leaves out the Stroke, which reads back as no pen.
  if ( strokeColor.isValid() && strokeStyle != Qt::NoPen )
  {
    QDomElement strokeElem = doc.createElement( QStringLiteral( "se:Stroke" ) );
    lineToSld( doc, strokeElem, strokeStyle, strokeColor, strokeWidth );
    markElem.appendChild( strokeElem );
  }
  // fillToSld() and parametricSvgToSld() pass -1 to keep the Size out.
  if ( size > 0 )
  {
    QDomElement sizeElem = doc.createElement( QStringLiteral( "se:Size" ) );
    sizeElem.appendChild( doc.createTextNode( QString::number( size ) ) );
    element.appendChild( sizeElem );
  }
}

bool VlmSymbolLayerUtils::displacementFromSldElement( QDomElement &element, QPointF &offset )
{
  const QDomElement displacement = child( element, QStringLiteral( "Displacement" ) );
  // A missing displacement is valid and leaves offset alone; only one that is present but
  // unreadable gives false.
  if ( displacement.isNull() )
    return true;
  bool okX = false, okY = false;
  const double x = parameterText( child( displacement, QStringLiteral( "DisplacementX" ) ) ).toDouble( &okX );
  const double y = parameterText( child( displacement, QStringLiteral( "DisplacementY" ) ) ).toDouble( &okY );
  // Both parts are required: with DisplacementY absent, its text is empty and fails as a number.
  if ( !okX || !okY || !std::isfinite( x ) || !std::isfinite( y ) )
    return false;
  offset = QPointF( x, y );
  return true;
}

void VlmSymbolLayerUtils::createDisplacementElement( QDomDocument &doc, QDomElement &element, QPointF offset )
{
  // True only when x and y are both zero. Leaving the element out means no shift, as
  // displacementFromSldElement() treats it.
  if ( offset.isNull() )
    return;
  QDomElement displacementElem = doc.createElement( QStringLiteral( "se:Displacement" ) );
  element.appendChild( displacementElem );
  QDomElement dx = doc.createElement( QStringLiteral( "se:DisplacementX" ) );
  dx.appendChild( doc.createTextNode( QString::number( offset.x() ) ) );
  QDomElement dy = doc.createElement( QStringLiteral( "se:DisplacementY" ) );
  dy.appendChild( doc.createTextNode( QString::number( offset.y() ) ) );
  displacementElem.appendChild( dx );
  displacementElem.appendChild( dy );
}

void VlmSymbolLayerUtils::createAnchorPointElement( QDomDocument &doc, QDomElement &element, QPointF anchor )
{
  // Written for each anchor, (0, 0) included, unlike a displacement of zero.
  QDomElement anchorElem = doc.createElement( QStringLiteral( "se:AnchorPoint" ) );
  element.appendChild( anchorElem );
  QDomElement ax = doc.createElement( QStringLiteral( "se:AnchorPointX" ) );
  ax.appendChild( doc.createTextNode( QString::number( anchor.x() ) ) );
  QDomElement ay = doc.createElement( QStringLiteral( "se:AnchorPointY" ) );
  ay.appendChild( doc.createTextNode( QString::number( anchor.y() ) ) );
  anchorElem.appendChild( ax );
  anchorElem.appendChild( ay );
}

namespace
{
  // A parameter value element: a plain number as text, anything else as an ogc:Literal.
  void createParameterElement( QDomDocument &doc, QDomElement &element, const QString &tag, const QString &value )
  {
    // An empty value means that the property is not set, so no element is made for it.
    if ( value.isEmpty() )
      return;
    QDomElement e = doc.createElement( tag );
    bool ok = false;
    value.toDouble( &ok );
    // "45" becomes plain text, while "abc" is wrapped in a Literal. parameterText() reads both
    // forms.
    if ( ok )
      e.appendChild( doc.createTextNode( value ) );
    else
    {
      QDomElement literal = doc.createElement( QStringLiteral( "ogc:Literal" ) );
      literal.appendChild( doc.createTextNode( value ) );
      e.appendChild( literal );
    }
    element.appendChild( e );
  }
}

void VlmSymbolLayerUtils::createOpacityElement( QDomDocument &doc, QDomElement &element, const QString &alphaFunc )
{
  createParameterElement( doc, element, QStringLiteral( "se:Opacity" ), alphaFunc );
}

void VlmSymbolLayerUtils::createRotationElement( QDomDocument &doc, QDomElement &element, const QString &rotationFunc )
{
  createParameterElement( doc, element, QStringLiteral( "se:Rotation" ), rotationFunc );
}

bool VlmSymbolLayerUtils::opacityFromSldElement( QDomElement &element, QString &alphaFunc )
{
  const QDomElement e = child( element, QStringLiteral( "Opacity" ) );
  // Opacity is optional: without it alphaFunc keeps the caller's value and the call still
  // succeeds. A value that is present is passed on as text, without a test that it is a number.
  if ( e.isNull() )
    return true;
  alphaFunc = parameterText( e );
  return true;
}

bool VlmSymbolLayerUtils::rotationFromSldElement( QDomElement &element, QString &rotationFunc )
{
  const QDomElement e = child( element, QStringLiteral( "Rotation" ) );
  // As with opacity, an absent rotation is a success that leaves the output unchanged.
  if ( e.isNull() )
    return true;
  rotationFunc = parameterText( e );
  return true;
}

QDomElement VlmSymbolLayerUtils::createSvgParameterElement( QDomDocument &doc, const QString &name, const QString &value )
{
  // The element has no parent yet; the caller appends it. The key sits in the "name" attribute, by
  // which getSvgParameterList() files the value.
  QDomElement e = doc.createElement( QStringLiteral( "se:SvgParameter" ) );
  e.setAttribute( QStringLiteral( "name" ), name );
  e.appendChild( doc.createTextNode( value ) );
  return e;
}

QDomElement VlmSymbolLayerUtils::createVendorOptionElement( QDomDocument &doc, const QString &name, const QString &value )
{
  // Same shape as an SVG parameter but under its own tag, so getSvgParameterList() passes over it
  // and getVendorOptionList() finds it.
  QDomElement e = doc.createElement( QStringLiteral( "se:VendorOption" ) );
  e.setAttribute( QStringLiteral( "name" ), name );
  e.appendChild( doc.createTextNode( value ) );
  return e;
}

QMap<QString, QString> VlmSymbolLayerUtils::getSvgParameterList( QDomElement &element )
{
  QMap<QString, QString> params;
  for ( QDomElement c = element.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
  {
    const QString name = localName( c );
    // SE 1.1 calls the element SvgParameter, SLD 1.0 calls it CssParameter. A name that comes
    // twice keeps the last value, because insert() replaces.
    if ( name == QLatin1String( "SvgParameter" ) || name == QLatin1String( "CssParameter" ) )
      params.insert( c.attribute( QStringLiteral( "name" ) ), parameterText( c ) );
  }
  return params;
}

QMap<QString, QString> VlmSymbolLayerUtils::getVendorOptionList( QDomElement &element )
{
  QMap<QString, QString> params;
  // The text is taken as it stands, neither trimmed nor unwrapped from a Literal as SVG parameters
  // are.
  for ( const QDomElement &c : children( element, QStringLiteral( "VendorOption" ) ) )
    params.insert( c.attribute( QStringLiteral( "name" ) ), c.text() );
  return params;
}

void VlmSymbolLayerUtils::applyScaleDependency( QDomDocument &doc, QDomElement &ruleElem, QMap<QString, QString> &props )
{
  // The limits are kept in props as text and written unchanged; an empty or missing one means no
  // limit. The minimum goes before the maximum, the order that the SE schema asks of a rule.
  if ( !props.value( QStringLiteral( "scaleMinDenom" ) ).isEmpty() )
  {
    QDomElement e = doc.createElement( QStringLiteral( "se:MinScaleDenominator" ) );
    e.appendChild( doc.createTextNode( props.value( QStringLiteral( "scaleMinDenom" ) ) ) );
    ruleElem.appendChild( e );
  }
  if ( !props.value( QStringLiteral( "scaleMaxDenom" ) ).isEmpty() )
  {
    QDomElement e = doc.createElement( QStringLiteral( "se:MaxScaleDenominator" ) );
    e.appendChild( doc.createTextNode( props.value( QStringLiteral( "scaleMaxDenom" ) ) ) );
    ruleElem.appendChild( e );
  }
}

void VlmSymbolLayerUtils::mergeScaleDependencies( double mScaleMinDenom, double mScaleMaxDenom, QMap<QString, QString> &props )
{
  // The stricter of the two limits wins: the larger minimum and the smaller maximum.
  if ( mScaleMinDenom > 0 )
  {
    // ok stays false when props holds no limit yet; then the own one is taken alone. With 1000 in
    // props and an own minimum of 5000 the result is 5000.
    bool ok = false;
    const double parent = props.value( QStringLiteral( "scaleMinDenom" ) ).toDouble( &ok );
    props[QStringLiteral( "scaleMinDenom" )] = QString::number( ok ? std::max( parent, mScaleMinDenom ) : mScaleMinDenom );
  }
  // A denominator of 0 means no limit of its own, so the value in props stays. Maxima of 80000 and
  // 50000 give 50000.
  if ( mScaleMaxDenom > 0 )
  {
    bool ok = false;
    const double parent = props.value( QStringLiteral( "scaleMaxDenom" ) ).toDouble( &ok );
    props[QStringLiteral( "scaleMaxDenom" )] = QString::number( ok ? std::min( parent, mScaleMaxDenom ) : mScaleMaxDenom );
  }
}

// ---------------------------------------------------------------------------------------------
// SLD: single values

QString VlmSymbolLayerUtils::encodeSldAlpha( int alpha )
{
  // Two significant digits keep the text short at the price of exactness: 128 becomes "0.5" and
  // reads back as 128, but 200 becomes "0.78" and reads back as 199.
  return QString::number( clampInt( alpha, 0, 255 ) / 255.0, 'g', 2 );
}

int VlmSymbolLayerUtils::decodeSldAlpha( const QString &str )
{
  bool ok = false;
  const double alpha = str.toDouble( &ok );
  // Text that is no number, a value that is not finite and a value above 1 count as opaque, so a
  // damaged opacity does not hide the symbol.
  if ( !ok || !std::isfinite( alpha ) || alpha > 1 )
    return 255;
  if ( alpha < 0 )
    return 0;
  return static_cast<int>( std::round( alpha * 255 ) );
}

QString VlmSymbolLayerUtils::encodeSldBrushStyle( Qt::BrushStyle style )
{
  switch ( style )
  {
    case Qt::CrossPattern: return QStringLiteral( "cross" );
    case Qt::DiagCrossPattern: return QStringLiteral( "x" );
    case Qt::HorPattern: return QStringLiteral( "horline" );
    case Qt::VerPattern: return QStringLiteral( "line" );
    case Qt::BDiagPattern: return QStringLiteral( "slash" );
    case Qt::FDiagPattern: return QStringLiteral( "backslash" );
    case Qt::Dense1Pattern:
    case Qt::Dense2Pattern:
    case Qt::Dense3Pattern:
    case Qt::Dense4Pattern:
    case Qt::Dense5Pattern:
    case Qt::Dense6Pattern:
    case Qt::Dense7Pattern:
      return QStringLiteral( "brush://%1" ).arg( encodeBrushStyle( style ) );
    default:
      // Solid and empty brushes have no mark name; fillToSld() handles both before it asks for
      // one.
      return QString();
  }
}

Qt::BrushStyle VlmSymbolLayerUtils::decodeSldBrushStyle( const QString &str )
{
  if ( str == QLatin1String( "horline" ) ) return Qt::HorPattern;
  if ( str == QLatin1String( "line" ) ) return Qt::VerPattern;
  if ( str == QLatin1String( "cross" ) ) return Qt::CrossPattern;
  if ( str == QLatin1String( "slash" ) ) return Qt::BDiagPattern;
  // Both spellings are read; encodeSldBrushStyle() writes "backslash".
  if ( str == QLatin1String( "backshash" ) || str == QLatin1String( "backslash" ) ) return Qt::FDiagPattern;
  if ( str == QLatin1String( "x" ) ) return Qt::DiagCrossPattern;
  if ( str.startsWith( QLatin1String( "brush://" ) ) )
    return decodeBrushStyle( str.mid( 8 ) );
  // A mark that names no hatching, such as "circle", has no brush style.
  return Qt::NoBrush;
}

QString VlmSymbolLayerUtils::encodeSldFontStyle( QFont::Style style )
{
  switch ( style )
  {
    case QFont::StyleItalic: return QStringLiteral( "italic" );
    case QFont::StyleOblique: return QStringLiteral( "oblique" );
    // decodeSldFontStyle() mirrors this: text it does not know counts as normal.
    default: return QStringLiteral( "normal" );
  }
}

QFont::Style VlmSymbolLayerUtils::decodeSldFontStyle( const QString &str )
{
  if ( str == QLatin1String( "italic" ) ) return QFont::StyleItalic;
  if ( str == QLatin1String( "oblique" ) ) return QFont::StyleOblique;
  return QFont::StyleNormal;
}

QString VlmSymbolLayerUtils::encodeSldFontWeight( int weight )
{
  // Just two weights survive the export: those above Medium, DemiBold included, read back as Bold,
  // the others as Normal.
  return weight > QFont::Medium ? QStringLiteral( "bold" ) : QStringLiteral( "normal" );
}

int VlmSymbolLayerUtils::decodeSldFontWeight( const QString &str )
{
  return str == QLatin1String( "bold" ) ? QFont::Bold : QFont::Normal;
}

QString VlmSymbolLayerUtils::encodeSldLineCapStyle( Qt::PenCapStyle style )
{
  switch ( style )
  {
    // SLD takes the cap names of SVG, where Qt's flat cap is "butt". The symbol XML says "flat",
    // so the decoders of the two formats cannot stand in for each other.
    case Qt::FlatCap: return QStringLiteral( "butt" );
    case Qt::SquareCap: return QStringLiteral( "square" );
    case Qt::RoundCap: return QStringLiteral( "round" );
    default: return QString();
  }
}

Qt::PenCapStyle VlmSymbolLayerUtils::decodeSldLineCapStyle( const QString &str )
{
  if ( str == QLatin1String( "butt" ) ) return Qt::FlatCap;
  if ( str == QLatin1String( "round" ) ) return Qt::RoundCap;
  // Text other than "butt" and "round" gives a square cap.
  return Qt::SquareCap;
}

QString VlmSymbolLayerUtils::encodeSldLineJoinStyle( Qt::PenJoinStyle style )
{
  switch ( style )
  {
    // Written as "mitre" here and as "miter" by encodePenJoinStyle(); decodeSldLineJoinStyle()
    // accepts both.
    case Qt::MiterJoin: return QStringLiteral( "mitre" );
    case Qt::RoundJoin: return QStringLiteral( "round" );
    case Qt::BevelJoin: return QStringLiteral( "bevel" );
    default: return QString();
  }
}

Qt::PenJoinStyle VlmSymbolLayerUtils::decodeSldLineJoinStyle( const QString &str )
{
  if ( str == QLatin1String( "mitre" ) || str == QLatin1String( "miter" ) ) return Qt::MiterJoin;
  if ( str == QLatin1String( "round" ) ) return Qt::RoundJoin;
  return Qt::BevelJoin;
}

QString VlmSymbolLayerUtils::encodeSldRealVector( const QVector<qreal> &v )
{
  QStringList parts;
  // Joined with spaces and written with the six significant digits of QString::number(): {4, 2.5}
  // becomes "4 2.5".
  for ( qreal value : v )
    parts << QString::number( value );
  return parts.join( ' ' );
}

QVector<qreal> VlmSymbolLayerUtils::decodeSldRealVector( const QString &s )
{
  QVector<qreal> result;
  // Commas, spaces and runs of both separate the numbers, so "4,2", "4 2" and "4, 2" give the same
  // pattern.
  const QStringList parts = s.split( QRegularExpression( QStringLiteral( "[\\s,]+" ) ), Qt::SkipEmptyParts );
  for ( const QString &p : parts )
  {
    bool ok = false;
    const double v = p.toDouble( &ok );
    if ( ok && std::isfinite( v ) )
      result << v;
  }
  return result;
}

QString VlmSymbolLayerUtils::encodeSldUom( VlmUnitTypes::RenderUnit unit, double *scaleFactor )
{
  // scaleFactor receives what a size in unit must be multiplied by to fit the returned uom; it may
  // be null. An empty uom stands for pixels.
  switch ( unit )
  {
    case VlmUnitTypes::RenderMapUnits:
    case VlmUnitTypes::RenderMetersInMapUnits:
      if ( scaleFactor )
        *scaleFactor = 1.0;
      // Both map-based units go out as metres with factor 1. On the way back decodeSldUom() gives
      // RenderMetersInMapUnits for either.
      return QStringLiteral( "http://www.opengeospatial.org/se/units/metre" );
    case VlmUnitTypes::RenderMillimeters:
      // Millimetres become pixels of the standard size.
      if ( scaleFactor )
        *scaleFactor = 1.0 / SLD_PIXEL_MM;
      // One millimetre is 1 / 0.28, about 3.57 pixels.
      return QString();
    // A point is 25.4 / 72 = 0.353 mm, which makes about 1.26 pixels.
    case VlmUnitTypes::RenderPoints:
      if ( scaleFactor )
        *scaleFactor = 25.4 / 72.0 / SLD_PIXEL_MM;
      return QString();
    // An inch makes 25.4 / 0.28, about 90.7 pixels.
    case VlmUnitTypes::RenderInches:
      if ( scaleFactor )
        *scaleFactor = 25.4 / SLD_PIXEL_MM;
      return QString();
    default:
      if ( scaleFactor )
        *scaleFactor = 1.0;
      return QString();
  }
}

VlmUnitTypes::RenderUnit VlmSymbolLayerUtils::decodeSldUom( const QString &str, double *scaleFactor )
{
  // The uom is compared as a whole string, so another way of writing the same unit ends in the
  // pixel case below.
  if ( str == QLatin1String( "http://www.opengeospatial.org/se/units/metre" ) )
  {
    if ( scaleFactor )
      *scaleFactor = 1.0;
    return VlmUnitTypes::RenderMetersInMapUnits;
  }
  if ( str == QLatin1String( "http://www.opengeospatial.org/se/units/foot" ) )
  {
    // Feet have no render unit of their own and are turned into metres: a size of 10 feet becomes
    // 3.048.
    if ( scaleFactor )
      *scaleFactor = 0.3048;
    return VlmUnitTypes::RenderMetersInMapUnits;
  }
  // Pixels, the default unit of SLD.
  if ( scaleFactor )
    *scaleFactor = 1.0;
  return VlmUnitTypes::RenderPixels;
}

double VlmSymbolLayerUtils::sizeInPixelsFromSldUom( const QString &uom, double size )
{
  // Goes through millimetres: 0.01 metre is 10 mm, and 10 / 0.28 gives 35.7 pixels. A uom that is
  // neither metre nor foot, an empty one included, is taken to be in pixels already.
  if ( uom == QLatin1String( "http://www.opengeospatial.org/se/units/metre" ) )
    return size * 1000.0 / SLD_PIXEL_MM;
  if ( uom == QLatin1String( "http://www.opengeospatial.org/se/units/foot" ) )
    return size * 304.8 / SLD_PIXEL_MM;
  return size;
}

namespace
{
  // The factor that a size in unit is multiplied by for the "uomScale" of props (which
  // converts millimetres into the output unit); 1 without one.
  double uomFactor( VlmUnitTypes::RenderUnit unit, const QMap<QString, QString> &props )
  {
    bool ok = false;
    const double scale = props.value( QStringLiteral( "uomScale" ) ).toDouble( &ok );
    // Without a usable "uomScale" the sizes go out unchanged.
    if ( !ok || !std::isfinite( scale ) )
      return 1.0;
    switch ( unit )
    {
      case VlmUnitTypes::RenderMillimeters: return scale;
      // Points are turned into millimetres first, because the scale expects those. With a scale of
      // 3.571, 12 points give 12 * 25.4 / 72 * 3.571, about 15.1.
      case VlmUnitTypes::RenderPoints: return scale * 25.4 / 72.0;
      case VlmUnitTypes::RenderInches: return scale * 25.4;
      // The scale is defined for millimetres, so map units, pixels and the rest are not touched.
      default: return 1.0;
    }
  }
}

double VlmSymbolLayerUtils::rescaleUom( double size, VlmUnitTypes::RenderUnit unit, const QMap<QString, QString> &props )
{
  return size * uomFactor( unit, props );
}

QPointF VlmSymbolLayerUtils::rescaleUom( QPointF point, VlmUnitTypes::RenderUnit unit, const QMap<QString, QString> &props )
{
  return point * uomFactor( unit, props );
}

QVector<qreal> VlmSymbolLayerUtils::rescaleUom( const QVector<qreal> &array, VlmUnitTypes::RenderUnit unit, const QMap<QString, QString> &props )
{
  // The factor is the same for the whole array, so the text in props is parsed just once.
  const double f = uomFactor( unit, props );
  QVector<qreal> result;
  for ( qreal v : array )
    result << v * f;
  return result;
}

// ---------------------------------------------------------------------------------------------
// XML persistence

namespace
{
  QString symbolTypeName( VlmSymbol::SymbolType type )
  {
    // These names are what loadSymbol() compares with. A type without a name gives an empty text,
    // which loadSymbol() refuses.
    switch ( type )
    {
      case VlmSymbol::Marker: return QStringLiteral( "marker" );
      case VlmSymbol::Line: return QStringLiteral( "line" );
      case VlmSymbol::Fill: return QStringLiteral( "fill" );
      default: return QString();
    }
  }

  double attributeDouble( const QDomElement &e, const QString &name, double def )
  {
    bool ok = false;
    const double v = e.attribute( name ).toDouble( &ok );
    // Qt parses "nan" and "inf" as numbers, so a finite value is asked for separately.
    return ok && std::isfinite( v ) ? v : def;
  }
}

VlmSymbol *VlmSymbolLayerUtils::loadSymbol( const QDomElement &element, const VlmReadWriteContext &context )
{
  if ( element.isNull() )
    return nullptr;
  QList<VlmSymbolLayer *> layers;
  for ( QDomElement layerElem = element.firstChildElement( QStringLiteral( "layer" ) ); !layerElem.isNull();
        layerElem = layerElem.nextSiblingElement( QStringLiteral( "layer" ) ) )
  {
    // A layer that cannot be created, for instance of an unknown class, is left out and the symbol
    // loads with the others. Positions in the symbol can then differ from those in the document.
    if ( VlmSymbolLayer *layer = loadSymbolLayer( layerElem, context ) )
      layers.append( layer );
  }
  const QString type = element.attribute( QStringLiteral( "type" ) );
  VlmSymbol *symbol = nullptr;
  // The symbol takes over the layers, which is why only the branch for an unknown type deletes
  // them.
  if ( type == QLatin1String( "marker" ) )
    symbol = new VlmMarkerSymbol( layers );
  else if ( type == QLatin1String( "line" ) )
    symbol = new VlmLineSymbol( layers );
  else if ( type == QLatin1String( "fill" ) )
    symbol = new VlmFillSymbol( layers );
  else
  {
    // No symbol has taken the layers, so they would leak here.
    qDeleteAll( layers );
    return nullptr;
  }
  // Missing attributes give an opaque symbol with clipping on and force_rhr off. For both switches
  // only the exact text "1" means on.
  symbol->setOpacity( attributeDouble( element, QStringLiteral( "alpha" ), 1.0 ) );
  symbol->setClipFeaturesToExtent( element.attribute( QStringLiteral( "clip_to_extent" ), QStringLiteral( "1" ) ) == QLatin1String( "1" ) );
  symbol->setForceRHR( element.attribute( QStringLiteral( "force_rhr" ), QStringLiteral( "0" ) ) == QLatin1String( "1" ) );
  return symbol;
}

VlmSymbolLayer *VlmSymbolLayerUtils::loadSymbolLayer( QDomElement &element, const VlmReadWriteContext &context )
{
  // Sub-symbols nest symbols in layers; hostile XML may nest them without end.
  static thread_local int sDepth = 0;
  // sDepth counts the calls still open on this thread. The test comes before the guard raises it,
  // so 33 nested levels load and the next one gives null, which loadSymbol() leaves out.
  if ( element.isNull() || sDepth > 32 )
    return nullptr;
  // Lowers the count on each way out, including the early return for an unknown class; without
  // that, the limit would soon block ordinary symbols.
  struct DepthGuard
  {
    DepthGuard() { ++sDepth; }
    ~DepthGuard() { --sDepth; }
  } guard;
  const QString layerClass = element.attribute( QStringLiteral( "class" ) );
  QMap<QString, QString> props = parseProperties( element );
  // the files the layer uses (an SVG, an image) are stored through the context's path resolver
  VlmApplication::symbolLayerRegistry()->resolvePaths( layerClass, props, context.pathResolver(), false );
  // The layer is built from this map, so the paths have to be resolved before this call.
  VlmSymbolLayer *layer = VlmApplication::symbolLayerRegistry()->createSymbolLayer( layerClass, props );
  if ( !layer )
    return nullptr;
  // The defaults differ: a layer is locked only by "1", but enabled unless the text is "0". A
  // missing rendering pass converts to 0.
  layer->setLocked( element.attribute( QStringLiteral( "locked" ) ) == QLatin1String( "1" ) );
  layer->setRenderingPass( element.attribute( QStringLiteral( "pass" ) ).toInt() );
  layer->setEnabled( element.attribute( QStringLiteral( "enabled" ), QStringLiteral( "1" ) ) != QLatin1String( "0" ) );
  const QDomElement effectElement = element.firstChildElement( QStringLiteral( "effect" ) );
  if ( !effectElement.isNull() )
    layer->setPaintEffect( VlmApplication::paintEffectRegistry()->createEffect( effectElement ) );
  // the data-defined properties (a size driven by a field, ...) are kept beside the plain ones
  const QDomElement ddElem = element.firstChildElement( QStringLiteral( "data_defined_properties" ) );
  if ( !ddElem.isNull() )
    layer->dataDefinedProperties().readXml( ddElem, VlmSymbolLayer::propertyDefinitions() );
  // A sub-symbol is stored as a symbol element inside the layer element.
  const QDomElement subElem = element.firstChildElement( QStringLiteral( "symbol" ) );
  if ( !subElem.isNull() )
  {
    // Calls loadSymbol(), which comes back here for the inner layers, so the depth count above
    // limits the pair. If the sub-symbol cannot be read, the layer keeps what createSymbolLayer()
    // gave it.
    if ( VlmSymbol *sub = loadSymbol( subElem, context ) )
      layer->setSubSymbol( sub );
  }
  return layer;
}

QDomElement VlmSymbolLayerUtils::saveSymbol( const QString &symbolName, const VlmSymbol *symbol, QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement symEl = doc.createElement( QStringLiteral( "symbol" ) );
  // A null symbol gives a bare element without a type, which loadSymbol() turns into null again.
  if ( !symbol )
    return symEl;
  symEl.setAttribute( QStringLiteral( "type" ), symbolTypeName( symbol->type() ) );
  symEl.setAttribute( QStringLiteral( "name" ), symbolName );
  // 17 digits let the opacity read back exactly.
  symEl.setAttribute( QStringLiteral( "alpha" ), QString::number( symbol->opacity(), 'g', 17 ) );
  symEl.setAttribute( QStringLiteral( "clip_to_extent" ), symbol->clipFeaturesToExtent() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  symEl.setAttribute( QStringLiteral( "force_rhr" ), symbol->forceRHR() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  for ( const VlmSymbolLayer *layer : symbol->symbolLayers() )
  {
    QDomElement layerEl = doc.createElement( QStringLiteral( "layer" ) );
    layerEl.setAttribute( QStringLiteral( "class" ), layer->layerType() );
    layerEl.setAttribute( QStringLiteral( "enabled" ), layer->enabled() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    layerEl.setAttribute( QStringLiteral( "locked" ), layer->isLocked() ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
    layerEl.setAttribute( QStringLiteral( "pass" ), layer->renderingPass() );
    // Only this local map gets the paths in their stored form; the layer goes on with its own.
    QMap<QString, QString> properties = layer->properties();
    VlmApplication::symbolLayerRegistry()->resolvePaths( layer->layerType(), properties, context.pathResolver(), true );
    saveProperties( properties, doc, layerEl );
    // an effect that changes nothing (the default stack) is not written
    if ( layer->paintEffect() && !VlmPaintEffectRegistry::isDefaultStack( layer->paintEffect() ) )
      layer->paintEffect()->saveProperties( doc, layerEl );
    // The element is written only when there are such properties; loadSymbolLayer() accepts its
    // absence.
    if ( layer->dataDefinedProperties().count() > 0 )
    {
      QDomElement ddElem = doc.createElement( QStringLiteral( "data_defined_properties" ) );
      layer->dataDefinedProperties().writeXml( ddElem, VlmSymbolLayer::propertyDefinitions() );
      layerEl.appendChild( ddElem );
    }
    // The sub-symbol is saved by recursion under a name made from the parent's name and the
    // layer's index: "@roads@0" for the first layer of "roads". Loading finds it by its place
    // inside the layer element, not by this name. The cast is needed because subSymbol() is not
    // const.
    if ( VlmSymbol *sub = const_cast<VlmSymbolLayer *>( layer )->subSymbol() )
      layerEl.appendChild( saveSymbol( QStringLiteral( "@%1@%2" ).arg( symbolName ).arg( symbol->symbolLayers().indexOf( const_cast<VlmSymbolLayer *>( layer ) ) ), sub, doc, context ) );
    symEl.appendChild( layerEl );
  }
  return symEl;
}

QString VlmSymbolLayerUtils::symbolProperties( VlmSymbol *symbol )
{
  QDomDocument doc( QStringLiteral( "vlm-symbol-definition" ) );
  // A fixed name keeps the text independent of the name under which a symbol is stored.
  const QDomElement symbolElem = saveSymbol( QStringLiteral( "symbol" ), symbol, doc, VlmReadWriteContext() );
  QString props;
  QTextStream stream( &props );
  // An indent of -1 writes the element without added line breaks or spaces.
  symbolElem.save( stream, -1 );
  return props;
}

QMap<QString, QString> VlmSymbolLayerUtils::parseProperties( QDomElement &element )
{
  QMap<QString, QString> props;
  // Only direct children are read, so the properties of a nested sub-symbol stay out. A key that
  // comes twice keeps its last value.
  for ( QDomElement e = element.firstChildElement( QStringLiteral( "prop" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "prop" ) ) )
    props[e.attribute( QStringLiteral( "k" ) )] = e.attribute( QStringLiteral( "v" ) );
  return props;
}

void VlmSymbolLayerUtils::saveProperties( QMap<QString, QString> props, QDomDocument &doc, QDomElement &element )
{
  // QMap iterates in key order, so equal maps give the "prop" elements in the same order.
  for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
  {
    QDomElement propEl = doc.createElement( QStringLiteral( "prop" ) );
    propEl.setAttribute( QStringLiteral( "k" ), it.key() );
    propEl.setAttribute( QStringLiteral( "v" ), it.value() );
    element.appendChild( propEl );
  }
}

VlmSymbolMap VlmSymbolLayerUtils::loadSymbols( QDomElement &element, const VlmReadWriteContext &context )
{
  VlmSymbolMap symbols;
  for ( QDomElement e = element.firstChildElement( QStringLiteral( "symbol" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "symbol" ) ) )
  {
    const QString name = e.attribute( QStringLiteral( "name" ) );
    VlmSymbol *symbol = loadSymbol( e, context );
    // Unreadable symbols are skipped, so the map holds no null values.
    if ( !symbol )
      continue;
    // A name that comes twice keeps its first symbol.
    if ( symbols.contains( name ) )
    {
      delete symbol;
      continue;
    }
    symbols.insert( name, symbol );
  }
  // The caller owns the symbols; clearSymbolMap() deletes them.
  return symbols;
}

QDomElement VlmSymbolLayerUtils::saveSymbols( VlmSymbolMap &symbols, const QString &tagName, QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement symbolsElem = doc.createElement( tagName );
  for ( auto it = symbols.constBegin(); it != symbols.constEnd(); ++it )
  {
    // A null entry leaves no trace in the output.
    if ( it.value() )
      symbolsElem.appendChild( saveSymbol( it.key(), it.value(), doc, context ) );
  }
  return symbolsElem;
}

void VlmSymbolLayerUtils::clearSymbolMap( VlmSymbolMap &symbols )
{
  // Deletes the symbols before the map forgets them; clear() alone would drop the pointers and
  // leak the symbols.
  qDeleteAll( symbols );
  symbols.clear();
}

// ---------------------------------------------------------------------------------------------
// Colours

QColor VlmSymbolLayerUtils::parseColor( const QString &colorStr, bool strictEval )
{
  bool hasAlpha = false;
  return parseColorWithAlpha( colorStr, hasAlpha, strictEval );
}

// Tries the notations in turn and returns the first that fits; an invalid colour means that none
// did. containsAlpha tells whether the text gave an alpha, so that "#ff0000" can be told from a
// colour that is opaque on purpose.
QColor VlmSymbolLayerUtils::parseColorWithAlpha( const QString &colorStr, bool &containsAlpha, bool strictEval )
{
  containsAlpha = false;
  const QString s = colorStr.trimmed();
  if ( s.isEmpty() )
    return QColor();

  static const QRegularExpression hexRx( QStringLiteral( "^#?([0-9a-fA-F]{6}|[0-9a-fA-F]{3}|[0-9a-fA-F]{8})$" ) );
  const QRegularExpressionMatch hex = hexRx.match( s );
  // Hex digits without "#" are accepted in the loose mode only: "123456" is a colour there and an
  // invalid one in strict mode.
  if ( hex.hasMatch() && ( s.startsWith( '#' ) || !strictEval ) )
  {
    const QString digits = hex.captured( 1 );
    QColor c( '#' + digits );
    // Qt reads eight digits as #AARRGGBB, with alpha in front: "#80ff0000" is half transparent
    // red.
    if ( digits.length() == 8 )
      containsAlpha = true;
    if ( c.isValid() )
      return c;
  }

  // The colour names known to Qt. "transparent" sets containsAlpha, an ordinary name such as "red"
  // does not.
  if ( !s.startsWith( '#' ) && QColor::isValidColor( s ) && !s.contains( ',' ) )
  {
    QColor c( s );
    containsAlpha = c.alpha() < 255;
    return c;
  }

  static const QRegularExpression rgbRx( QStringLiteral( "^\\s*rgb\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*\\)\\s*;?\\s*$" ), QRegularExpression::CaseInsensitiveOption );
  QRegularExpressionMatch m = rgbRx.match( s );
  // The pattern lets three digits through, so up to 999: rgb(300,0,0) is clamped to (255, 0, 0).
  if ( m.hasMatch() )
    return QColor( clampInt( m.captured( 1 ).toInt(), 0, 255 ), clampInt( m.captured( 2 ).toInt(), 0, 255 ), clampInt( m.captured( 3 ).toInt(), 0, 255 ) );

  static const QRegularExpression rgbPctRx( QStringLiteral( "^\\s*rgb\\(\\s*(\\d{1,3}(?:\\.\\d*)?)%\\s*,\\s*(\\d{1,3}(?:\\.\\d*)?)%\\s*,\\s*(\\d{1,3}(?:\\.\\d*)?)%\\s*\\)\\s*;?\\s*$" ), QRegularExpression::CaseInsensitiveOption );
  m = rgbPctRx.match( s );
  if ( m.hasMatch() )
  {
    // Percentages are rounded to the nearest step: 50% is 127.5 and becomes 128.
    auto pct = [&]( int i ) { return clampInt( static_cast<int>( std::round( m.captured( i ).toDouble() * 255.0 / 100.0 ) ), 0, 255 ); };
    return QColor( pct( 1 ), pct( 2 ), pct( 3 ) );
  }

  static const QRegularExpression rgbaRx( QStringLiteral( "^\\s*rgba\\(\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d*\\.?\\d+)\\s*\\)\\s*;?\\s*$" ), QRegularExpression::CaseInsensitiveOption );
  m = rgbaRx.match( s );
  if ( m.hasMatch() )
  {
    containsAlpha = true;
    // In rgba() the alpha is a fraction as in CSS, not a number up to 255 as in the bare list
    // below: 0.5 becomes 128.
    const double a = std::max( 0.0, std::min( 1.0, m.captured( 4 ).toDouble() ) );
    return QColor( clampInt( m.captured( 1 ).toInt(), 0, 255 ), clampInt( m.captured( 2 ).toInt(), 0, 255 ),
                   clampInt( m.captured( 3 ).toInt(), 0, 255 ), static_cast<int>( std::round( a * 255 ) ) );
  }

  if ( !strictEval )
  {
    // Bare "r,g,b" and "r,g,b,a" with integer components.
    static const QRegularExpression listRx( QStringLiteral( "^\\s*\\(?\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*,\\s*(\\d{1,3})\\s*(?:,\\s*(\\d{1,3})\\s*)?\\)?\\s*;?\\s*$" ) );
    m = listRx.match( s );
    if ( m.hasMatch() )
    {
      QColor c( clampInt( m.captured( 1 ).toInt(), 0, 255 ), clampInt( m.captured( 2 ).toInt(), 0, 255 ), clampInt( m.captured( 3 ).toInt(), 0, 255 ) );
      // A group that took no part in the match is captured as an empty string, so three numbers
      // leave the colour opaque and containsAlpha false.
      if ( !m.captured( 4 ).isEmpty() )
      {
        containsAlpha = true;
        c.setAlpha( clampInt( m.captured( 4 ).toInt(), 0, 255 ) );
      }
      return c;
    }
  }
  return QColor();
}

QList<QColor> VlmSymbolLayerUtils::parseColorList( const QString &colorStr )
{
  QList<QColor> colors;
  // One colour a line, or colours separated by white space or semicolons.
  const QStringList lines = colorStr.split( QRegularExpression( QStringLiteral( "[\\r\\n]+" ) ), Qt::SkipEmptyParts );
  for ( const QString &line : lines )
  {
    // The whole line comes first, because splitting at white space would tear apart forms such as
    // "rgb(10, 20, 30)".
    QColor c = parseColor( line );
    if ( c.isValid() )
    {
      colors << c;
      continue;
    }
    const QStringList tokens = line.split( QRegularExpression( QStringLiteral( "[\\s;]+" ) ), Qt::SkipEmptyParts );
    for ( const QString &t : tokens )
    {
      // Words that are no colours are dropped, so labels between the colours do no harm.
      const QColor tc = parseColor( t );
      if ( tc.isValid() )
        colors << tc;
    }
  }
  return colors;
}

QString VlmSymbolLayerUtils::colorToName( const QColor &color )
{
  if ( !color.isValid() )
    return QString();
  // Eight digits appear only for a colour with transparency, in the #AARRGGBB order that
  // parseColorWithAlpha() reads back.
  return color.alpha() < 255 ? color.name( QColor::HexArgb ) : color.name();
}

void VlmSymbolLayerUtils::premultiplyColor( QColor &rgb, int alpha )
{
  const int a = clampInt( alpha, 0, 255 );
  if ( a == 255 )
  {
    rgb.setAlpha( 255 );
    return;
  }
  // Scales the channels by a / 255 in whole numbers, rounding down: 200 at alpha 128 gives 200 *
  // 128 / 255 = 100. An alpha already in rgb does not enter into it.
  rgb.setRgb( rgb.red() * a / 255, rgb.green() * a / 255, rgb.blue() * a / 255, a );
}

QMimeData *VlmSymbolLayerUtils::colorToMimeData( const QColor &color )
{
  auto *mimeData = new QMimeData;
  // The colour data keeps the alpha, while the text below is a plain #RRGGBB without it. The
  // caller owns the returned object.
  mimeData->setColorData( QVariant( color ) );
  mimeData->setText( color.name() );
  return mimeData;
}

QColor VlmSymbolLayerUtils::colorFromMimeData( const QMimeData *data, bool &hasAlpha )
{
  hasAlpha = false;
  if ( !data )
    return QColor();
  if ( data->hasColor() )
  {
    const QColor c = data->colorData().value<QColor>();
    if ( c.isValid() )
    {
      // Colour data counts as carrying alpha even when the colour is opaque; text does so only if
      // an alpha was written in it.
      hasAlpha = true;
      return c;
    }
  }
  if ( data->hasText() )
    return parseColorWithAlpha( data->text(), hasAlpha );
  return QColor();
}

// ---------------------------------------------------------------------------------------------
// Previews

QPixmap VlmSymbolLayerUtils::symbolPreviewPixmap( VlmSymbol *symbol, QSize size, int padding, VlmRenderContext *customContext )
{
  // Pixmaps need the GUI application; without one there is no preview.
  if ( !qGuiApp || !size.isValid() || size.isEmpty() )
    return QPixmap();
  // Painting goes to an image, whose transparent background and premultiplied format suit
  // antialiased edges; the pixmap is made from it at the end.
  QImage image( size, QImage::Format_ARGB32_Premultiplied );
  image.fill( Qt::transparent );
  if ( symbol )
  {
    QPainter painter( &image );
    painter.setRenderHint( QPainter::Antialiasing );
    // Limits the padding so that something is left to draw on: at 16 x 16 a padding of 10 is cut
    // to 16 / 2 - 1 = 7, which leaves 2 x 2 pixels. Very small sizes get no padding.
    const int pad = std::max( 0, std::min( padding, std::min( size.width(), size.height() ) / 2 - 1 ) );
    QSize inner = size;
    if ( pad > 0 )
    {
      painter.translate( pad, pad );
      inner = QSize( size.width() - 2 * pad, size.height() - 2 * pad );
    }
    // The caller's context is lent the local painter for this one call. Its own painter has to be
    // put back, since the local one ends with this block.
    QPainter *previous = customContext ? customContext->painter() : nullptr;
    if ( customContext )
      customContext->setPainter( &painter );
    symbol->drawPreviewIcon( &painter, inner, customContext );
    if ( customContext )
      customContext->setPainter( previous );
    painter.end();
  }
  return QPixmap::fromImage( image );
}

QIcon VlmSymbolLayerUtils::symbolPreviewIcon( VlmSymbol *symbol, QSize size, int padding )
{
  const QPixmap pixmap = symbolPreviewPixmap( symbol, size, padding );
  // Keeps a failed preview visible to the caller as a null icon.
  return pixmap.isNull() ? QIcon() : QIcon( pixmap );
}

namespace
{
  void drawLayerPreview( QPainter &painter, VlmSymbolLayer *layer, VlmUnitTypes::RenderUnit u, QSize size, const VlmMapUnitScale &scale )
  {
    // Layers draw through a symbol render context, so one is wrapped around the bare painter, with
    // empty fields and the caller's unit and map unit scale.
    VlmRenderContext context = VlmRenderContext::fromQPainter( &painter );
    VlmSymbolRenderContext symbolContext( context, u, 1.0, false, VlmSymbol::RenderHints(), nullptr, VlmFields(), scale );
    layer->drawPreviewIcon( symbolContext, size );
  }
}

QIcon VlmSymbolLayerUtils::symbolLayerPreviewIcon( VlmSymbolLayer *layer, VlmUnitTypes::RenderUnit u, QSize size, const VlmMapUnitScale &scale )
{
  if ( !qGuiApp || !size.isValid() || size.isEmpty() )
    return QIcon();
  QImage image( size, QImage::Format_ARGB32_Premultiplied );
  image.fill( Qt::transparent );
  if ( layer )
  {
    // The painter lives in this block only, so it has finished before the image is turned into a
    // pixmap.
    QPainter painter( &image );
    painter.setRenderHint( QPainter::Antialiasing );
    drawLayerPreview( painter, layer, u, size, scale );
  }
  return QIcon( QPixmap::fromImage( image ) );
}

QPicture VlmSymbolLayerUtils::symbolLayerPreviewPicture( VlmSymbolLayer *layer, VlmUnitTypes::RenderUnit units, QSize size, const VlmMapUnitScale &scale )
{
  QPicture picture;
  // The picture is returned empty here; a caller can test it with isNull().
  if ( !layer || !size.isValid() )
    return picture;
  // QPicture records the drawing commands instead of pixels, so the preview can be replayed at
  // another scale.
  QPainter painter( &picture );
  painter.setRenderHint( QPainter::Antialiasing );
  drawLayerPreview( painter, layer, units, size, scale );
  painter.end();
  return picture;
}

// ---------------------------------------------------------------------------------------------
// Images, painting and geometry

void VlmSymbolLayerUtils::blurImageInPlace( QImage &image, QRect rect, int radius, bool alphaOnly )
{
  if ( image.isNull() || radius < 1 )
    return;
  // Clipping to the image keeps the pixel access below within bounds.
  const QRect r = rect.intersected( image.rect() );
  if ( r.isEmpty() )
    return;
  const QImage::Format original = image.format();
  // The averages need premultiplied colours; otherwise the unseen colour of transparent pixels
  // would bleed into the edges. The caller's format is restored at the end.
  QImage work = original == QImage::Format_ARGB32_Premultiplied ? image : image.convertToFormat( QImage::Format_ARGB32_Premultiplied );
  // The window spans 2 * rad + 1 pixels, 65 at the most; a larger radius blurs like 32.
  const int rad = std::min( radius, 32 );

  // A box blur applied horizontally, then vertically, over the rectangle.
  auto pass = [&]( bool horizontal )
  {
    // Each pass reads from a copy, because reading from work would average pixels that are already
    // blurred.
    const QImage src = work.copy();
    // One loop serves both directions: o picks the row or column, i and k move along it.
    const int outer = horizontal ? r.height() : r.width();
    const int inner = horizontal ? r.width() : r.height();
    for ( int o = 0; o < outer; ++o )
    {
      for ( int i = 0; i < inner; ++i )
      {
        int sum[4] = { 0, 0, 0, 0 };
        int count = 0;
        // The window is cut at the border of the rectangle and count holds the pixels really used,
        // so the border does not darken: at i = 0 with a radius of 2, three pixels are averaged.
        for ( int k = std::max( 0, i - rad ); k <= std::min( inner - 1, i + rad ); ++k )
        {
          const int x = horizontal ? r.left() + k : r.left() + o;
          const int y = horizontal ? r.top() + o : r.top() + k;
          const QRgb p = src.pixel( x, y );
          sum[0] += qRed( p ); sum[1] += qGreen( p ); sum[2] += qBlue( p ); sum[3] += qAlpha( p );
          ++count;
        }
        const int x = horizontal ? r.left() + i : r.left() + o;
        const int y = horizontal ? r.top() + o : r.top() + i;
        const QRgb old = src.pixel( x, y );
        const int a = sum[3] / count;
        QRgb result;
        if ( alphaOnly )
        {
          // Keep the colour, premultiplied by the blurred alpha.
          const int oa = qAlpha( old );
          // Moves the channel from the old alpha to the new one: 100 at alpha 200, blurred to
          // alpha 50, gives 100 * 50 / 200 = 25. A pixel that was fully transparent has no colour
          // to keep and becomes black. The minimum holds the premultiplied rule that no channel
          // exceeds alpha.
          auto ch = [&]( int c ) { return oa > 0 ? std::min( a, c * a / oa ) : 0; };
          result = qRgba( ch( qRed( old ) ), ch( qGreen( old ) ), ch( qBlue( old ) ), a );
        }
        else
          result = qRgba( std::min( a, sum[0] / count ), std::min( a, sum[1] / count ), std::min( a, sum[2] / count ), a );
        work.setPixel( x, y, result );
      }
    }
  };
  // Two one-way passes give the result of a square window at far less cost: for a radius of 5 a
  // pixel reads 11 + 11 neighbours instead of 121. The second pass has to work on the output of
  // the first.
  pass( true );
  pass( false );
  image = original == QImage::Format_ARGB32_Premultiplied ? work : work.convertToFormat( original );
}

void VlmSymbolLayerUtils::multiplyImageOpacity( QImage *image, qreal opacity )
{
  if ( !image || image->isNull() )
    return;
  // Outside 0 to 1 the products below could leave the range of a channel.
  const double o = std::max( 0.0, std::min( 1.0, static_cast<double>( opacity ) ) );
  const QImage::Format original = image->format();
  QImage work = original == QImage::Format_ARGB32_Premultiplied ? *image : image->convertToFormat( QImage::Format_ARGB32_Premultiplied );
  for ( int y = 0; y < work.height(); ++y )
  {
    // The pixels can be taken as QRgb because the format is 32 bits wide. scanLine() detaches the
    // data first, so other images that share it stay as they are.
    QRgb *line = reinterpret_cast<QRgb *>( work.scanLine( y ) );
    for ( int x = 0; x < work.width(); ++x )
    {
      const QRgb p = line[x];
      // In premultiplied form the colour channels scale together with alpha: an opacity of 0.5
      // turns (100, 0, 0, 200) into (50, 0, 0, 100).
      line[x] = qRgba( static_cast<int>( qRed( p ) * o ), static_cast<int>( qGreen( p ) * o ),
                       static_cast<int>( qBlue( p ) * o ), static_cast<int>( qAlpha( p ) * o ) );
    }
  }
  *image = original == QImage::Format_ARGB32_Premultiplied ? work : work.convertToFormat( original );
}

void VlmSymbolLayerUtils::drawStippledBackground( QPainter *painter, QRect rect )
{
  if ( !painter )
    return;
  // A checkerboard of 8 pixel squares, light grey and white.
  QImage tile( 16, 16, QImage::Format_RGB32 );
  tile.fill( QColor( 255, 255, 255 ) );
  // A pixel is grey where just one of x and y lies in the first half: (0, 8) is grey, (0, 0) and
  // (8, 8) stay white.
  for ( int y = 0; y < 16; ++y )
    for ( int x = 0; x < 16; ++x )
      if ( ( x < 8 ) != ( y < 8 ) )
        tile.setPixel( x, y, qRgb( 204, 204, 204 ) );
  painter->save();
  // Ties the pattern to the corner of rect, so the checkerboard starts with the same square
  // wherever the rectangle lies.
  painter->setBrushOrigin( rect.topLeft() );
  painter->fillRect( rect, QBrush( tile ) );
  painter->restore();
}

double VlmSymbolLayerUtils::estimateMaxSymbolBleed( VlmSymbol *symbol, const VlmRenderContext &context )
{
  if ( !symbol )
    return 0;
  double maxBleed = 0;
  // The layers are drawn over each other, so their margins do not add up; the widest one counts.
  for ( const VlmSymbolLayer *layer : symbol->symbolLayers() )
    maxBleed = std::max( maxBleed, layer->estimateMaxBleed( context ) );
  return maxBleed;
}

bool VlmSymbolLayerUtils::pointInPolygon( const QPolygonF &points, QPointF point )
{
  // With the odd-even rule, a part of the polygon that its outline encloses twice counts as
  // outside.
  return points.containsPoint( point, Qt::OddEvenFill );
}

QPointF VlmSymbolLayerUtils::polygonCentroid( const QPolygonF &points )
{
  if ( points.isEmpty() )
    return QPointF();
  double area = 0, cx = 0, cy = 0;
  const int n = points.size();
  for ( int i = 0; i < n; ++i )
  {
    // Shoelace formula. For the square (0,0), (2,0), (2,2), (0,2) the cross products sum to 8, the
    // area is 4, cx is 24, and 24 / (6 * 4) gives x = 1. The modulo closes the ring; a repeated
    // closing point adds just zero terms.
    const QPointF a = points.at( i );
    const QPointF b = points.at( ( i + 1 ) % n );
    const double cross = a.x() * b.y() - b.x() * a.y();
    area += cross;
    cx += ( a.x() + b.x() ) * cross;
    cy += ( a.y() + b.y() ) * cross;
  }
  // Points on one line enclose no area, and the division below would be by zero.
  if ( qFuzzyIsNull( area ) )
  {
    // A degenerate polygon: the mean of its points.
    QPointF sum;
    for ( const QPointF &p : points )
      sum += p;
    return sum / n;
  }
  // The area is negative for one ring direction, but so are cx and cy; the signs cancel and the
  // direction does not matter.
  area *= 0.5;
  return QPointF( cx / ( 6.0 * area ), cy / ( 6.0 * area ) );
}

QPointF VlmSymbolLayerUtils::polygonPointOnSurface( const QPolygonF &points )
{
  const QPointF centroid = polygonCentroid( points );
  // The centroid of a concave shape, a U for instance, can lie outside it; only then is the search
  // below needed. Fewer than three points have no surface to look for.
  if ( points.size() < 3 || pointInPolygon( points, centroid ) )
    return centroid;
  // The middle of the widest crossing of the horizontal line through the centroid.
  const double y = centroid.y();
  QList<double> xs;
  const int n = points.size();
  for ( int i = 0; i < n; ++i )
  {
    const QPointF a = points.at( i );
    const QPointF b = points.at( ( i + 1 ) % n );
    // One end must lie at or below y and the other strictly above. A vertex on the line is thus
    // counted once per passage, the crossings come in pairs, and horizontal edges, which would
    // divide by zero, are left out.
    if ( ( a.y() <= y && b.y() > y ) || ( b.y() <= y && a.y() > y ) )
      xs << a.x() + ( y - a.y() ) / ( b.y() - a.y() ) * ( b.x() - a.x() );
  }
  std::sort( xs.begin(), xs.end() );
  double bestWidth = -1;
  QPointF best = centroid;
  // Once sorted, crossings 0 and 1, 2 and 3 and so on bound the stretches inside the polygon. For
  // 0, 2, 6, 10 the stretches are 2 and 4 wide, so x = 8 is chosen.
  for ( int i = 0; i + 1 < xs.size(); i += 2 )
  {
    if ( xs.at( i + 1 ) - xs.at( i ) > bestWidth )
    {
      bestWidth = xs.at( i + 1 ) - xs.at( i );
      best = QPointF( ( xs.at( i ) + xs.at( i + 1 ) ) / 2.0, y );
    }
  }
  return best;
}

QPointF VlmSymbolLayerUtils::pointOnLineWithDistance( QPointF startPoint, QPointF directionPoint, double distance )
{
  const double dx = directionPoint.x() - startPoint.x();
  const double dy = directionPoint.y() - startPoint.y();
  const double length = std::sqrt( dx * dx + dy * dy );
  // Two equal points give no direction, so the start is returned whatever the distance.
  if ( qFuzzyIsNull( length ) )
    return startPoint;
  // From (0, 0) towards (3, 4) with distance 10 the length is 5 and the scale 2, which gives (6,
  // 8). The result may lie beyond the direction point, and a negative distance goes the other way.
  const double scale = distance / length;
  return QPointF( startPoint.x() + dx * scale, startPoint.y() + dy * scale );
}

QList<double> VlmSymbolLayerUtils::prettyBreaks( double minimum, double maximum, int classes )
{
  QList<double> breaks;
  if ( classes < 1 || !std::isfinite( minimum ) || !std::isfinite( maximum ) )
    return breaks;
  // Swapped bounds are accepted; the breaks rise in either case.
  if ( minimum > maximum )
    std::swap( minimum, maximum );
  const double range = maximum - minimum;
  // A range without extent has one break, the value itself, and no step could be computed for it.
  if ( range <= 0 )
  {
    breaks << minimum;
    return breaks;
  }
  // The difference of two finite numbers can still overflow to infinity.
  if ( !std::isfinite( range ) )
    return breaks;
  // The step: 1, 2 or 5 times a power of ten, the one nearest to range / classes, kept as
  // its mantissa and exponent so that each break is computed from whole numbers.
  const double rough = range / classes;
  // Catches a quotient so small that it became 0, whose logarithm is not finite.
  if ( !( rough > 0 ) )
    return breaks;
  // For 0 to 97 in 5 classes rough is 19.4, so the exponent is 1. Of 10, 20, 50 and 100 the value
  // 20 is nearest, which gives mantissa 2.
  int exponent = static_cast<int>( std::floor( std::log10( rough ) ) );
  int mantissa = 1;
  double bestDiff = std::abs( rough - std::pow( 10.0, exponent ) );
  for ( int f : { 2, 5, 10 } )
  {
    const double diff = std::abs( rough - f * std::pow( 10.0, exponent ) );
    if ( diff < bestDiff )
    {
      bestDiff = diff;
      mantissa = f;
    }
  }
  // Ten is written as 1 with the next exponent, because the loop below steps through 1, 2 and 5
  // only.
  if ( mantissa == 10 )
  {
    mantissa = 1;
    ++exponent;
  }
  // index * mantissa * 10^exponent, divided for negative exponents: 10^-k is not exact
  auto multiple = []( double index, int m, int e ) {
    // 3 / 10 gives the double nearest to 0.3, while 3 * 0.1 gives 0.30000000000000004, which would
    // show up in labels.
    return e >= 0 ? index * m * std::pow( 10.0, e ) : index * m / std::pow( 10.0, -e );
  };
  // A count that would give more breaks than a list should hold is served by a coarser round
  // step (the next of 1, 2, 5 times a power of ten), so that the breaks still cover the range.
  constexpr double MAX_PRETTY_BREAKS = 10000;
  double first = 0, steps = 0, step = 0;
  for ( ;; )
  {
    step = multiple( 1, mantissa, exponent );
    // Index of the multiple at or below the minimum; the next line counts the steps to the
    // multiple at or above the maximum. The 1e-9 keeps a bound that lies on a multiple, but was
    // computed slightly off, from adding a break. For 0 to 97 with step 20 this gives 0 and 5.
    first = std::floor( minimum / step + 1e-9 );
    steps = std::ceil( maximum / step - 1e-9 ) - first;
    // Leaves with an empty list when the step fell to 0 or the count is not finite, where the loop
    // could not end well.
    if ( !( step > 0 ) || !std::isfinite( steps ) )
      return breaks;
    if ( steps < MAX_PRETTY_BREAKS )
      break;
    // The next coarser round step: 1, 2, 5, then 1 with a raised exponent. The step grows each
    // time, so the count falls until it fits.
    if ( mantissa == 5 )
    {
      mantissa = 1;
      ++exponent;
    }
    else
      mantissa = mantissa == 1 ? 2 : 5;
  }
  // The count is below 10000 here, so it fits an int. Both ends are included: five steps give six
  // breaks, 0, 20, 40, 60, 80 and 100.
  const int count = static_cast<int>( steps );
  for ( int i = 0; i <= count; ++i )
  {
    double v = multiple( first + i, mantissa, exponent );
    // Next to the step such a value is rounding noise around zero, which would print as something
    // like 1e-17.
    if ( std::abs( v ) < step * 1e-10 )
      v = 0.0;
    breaks << v;
  }
  return breaks;
}

VlmArrowSymbolLayer::HeadType VlmSymbolLayerUtils::decodeArrowHeadType( const QVariant &value, bool *ok )
{
  if ( ok )
    *ok = true;
  bool intOk = false;
  const QString s = value.toString().toLower().trimmed();
  const int i = s.toInt( &intOk );
  // The value may be the number of the enum or its name. The range test keeps the cast within the
  // enum; a number outside it matches none of the names and fails.
  if ( intOk && i >= VlmArrowSymbolLayer::HeadSingle && i <= VlmArrowSymbolLayer::HeadDouble )
    return static_cast<VlmArrowSymbolLayer::HeadType>( i );
  if ( s == QLatin1String( "single" ) )
    return VlmArrowSymbolLayer::HeadSingle;
  if ( s == QLatin1String( "reversed" ) )
    return VlmArrowSymbolLayer::HeadReversed;
  if ( s == QLatin1String( "double" ) )
    return VlmArrowSymbolLayer::HeadDouble;
  // The fallback is a real head type, so ok is the way to tell it from a valid "single".
  if ( ok )
    *ok = false;
  return VlmArrowSymbolLayer::HeadSingle;
}

VlmArrowSymbolLayer::ArrowType VlmSymbolLayerUtils::decodeArrowType( const QVariant &value, bool *ok )
{
  if ( ok )
    *ok = true;
  bool intOk = false;
  const QString s = value.toString().toLower().trimmed();
  const int i = s.toInt( &intOk );
  // Relies on ArrowPlain and ArrowRightHalf being the lowest and highest values; a type added
  // outside them would not be accepted as a number.
  if ( intOk && i >= VlmArrowSymbolLayer::ArrowPlain && i <= VlmArrowSymbolLayer::ArrowRightHalf )
    return static_cast<VlmArrowSymbolLayer::ArrowType>( i );
  if ( s == QLatin1String( "plain" ) )
    return VlmArrowSymbolLayer::ArrowPlain;
  if ( s == QLatin1String( "lefthalf" ) )
    return VlmArrowSymbolLayer::ArrowLeftHalf;
  if ( s == QLatin1String( "righthalf" ) )
    return VlmArrowSymbolLayer::ArrowRightHalf;
  // As with the head type, the plain arrow returned here means a failure only if ok says so.
  if ( ok )
    *ok = false;
  return VlmArrowSymbolLayer::ArrowPlain;
}

//
// Colour lists, palettes and symbols in mime data
//

namespace
{
  // The mime type of a list of named colours: an XML document of "color" elements.
  const QString COLOR_LIST_MIME = QStringLiteral( "application/x-colorobject-list" );
}

QMimeData *VlmSymbolLayerUtils::colorListToMimeData( const VlmNamedColorList &colorList, bool allFormats )
{
  QMimeData *mimeData = new QMimeData();
  QDomDocument doc;
  QDomElement root = doc.createElement( QStringLiteral( "ColorSchemeModelDragData" ) );
  doc.appendChild( root );
  QDomElement colorsElement = doc.createElement( QStringLiteral( "colors" ) );
  QStringList names;
  for ( const QPair<QColor, QString> &pair : colorList )
  {
    QDomElement colorElement = doc.createElement( QStringLiteral( "colorSchemeEntry" ) );
    colorElement.setAttribute( QStringLiteral( "color" ), encodeColor( pair.first ) );
    colorElement.setAttribute( QStringLiteral( "label" ), pair.second );
    colorsElement.appendChild( colorElement );
    // The names drop the alpha; encodeColor() above keeps it in the XML.
    names << pair.first.name();
  }
  root.appendChild( colorsElement );
  mimeData->setData( COLOR_LIST_MIME, doc.toByteArray() );
  // Plain colour and text data serve targets that do not know the list format. Colour data has
  // room for one value, so the first colour stands for the list.
  if ( allFormats && !colorList.isEmpty() )
  {
    mimeData->setColorData( QVariant( colorList.first().first ) );
    mimeData->setText( names.join( QLatin1Char( '\n' ) ) );
  }
  return mimeData;
}

VlmNamedColorList VlmSymbolLayerUtils::colorListFromMimeData( const QMimeData *data )
{
  VlmNamedColorList colors;
  if ( !data )
    return colors;
  // The formats are tried from the richest to the poorest: the list has labels and alpha, colour
  // data has one colour, text has just what can be parsed. A list that is damaged or empty falls
  // through to the next.
  if ( data->hasFormat( COLOR_LIST_MIME ) )
  {
    QDomDocument doc;
    if ( doc.setContent( data->data( COLOR_LIST_MIME ) ) )
    {
      const QDomElement colorsElement = doc.documentElement().firstChildElement( QStringLiteral( "colors" ) );
      for ( QDomElement e = colorsElement.firstChildElement( QStringLiteral( "colorSchemeEntry" ) ); !e.isNull();
            e = e.nextSiblingElement( QStringLiteral( "colorSchemeEntry" ) ) )
      {
        const QColor c = decodeColor( e.attribute( QStringLiteral( "color" ) ) );
        if ( c.isValid() )
          colors << qMakePair( c, e.attribute( QStringLiteral( "label" ) ) );
      }
      if ( !colors.isEmpty() )
        return colors;
    }
  }
  if ( data->hasColor() )
  {
    const QColor c = data->colorData().value<QColor>();
    if ( c.isValid() )
    {
      // There is no label in this format, so the hex name takes its place.
      colors << qMakePair( c, c.name() );
      return colors;
    }
  }
  if ( data->hasText() )
  {
    for ( const QColor &c : parseColorList( data->text() ) )
      colors << qMakePair( c, c.name() );
  }
  return colors;
}

VlmNamedColorList VlmSymbolLayerUtils::importColorsFromGpl( QFile &file, bool &ok, QString &name )
{
  ok = false;
  // A file that the caller has opened is used as it is and stays open; one opened here is closed
  // again.
  const bool wasOpen = file.isOpen();
  if ( !wasOpen && !file.open( QIODevice::ReadOnly | QIODevice::Text ) )
    return VlmNamedColorList();
  // ok is still false from the start if the file could not be opened; from here on readGpl() sets
  // it.
  const VlmNamedColorList colors = VlmGplColorScheme::readGpl( file, ok, &name );
  if ( !wasOpen )
    file.close();
  return colors;
}

bool VlmSymbolLayerUtils::saveColorsToGpl( QFile &file, const QString &paletteName, const VlmNamedColorList &colors )
{
  const bool wasOpen = file.isOpen();
  // When the file is opened here, its former content is dropped first.
  if ( !wasOpen && !file.open( QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text ) )
    return false;
  const bool ok = VlmGplColorScheme::writeGpl( file, colors, paletteName );
  if ( !wasOpen )
    file.close();
  return ok;
}

QMimeData *VlmSymbolLayerUtils::symbolToMimeData( const VlmSymbol *symbol )
{
  if ( !symbol )
    return nullptr;
  QDomDocument doc;
  QDomElement element = saveSymbol( QStringLiteral( "symbol" ), symbol, doc, VlmReadWriteContext() );
  // toString() writes what hangs in the document, so the element has to be attached first.
  doc.appendChild( element );
  QMimeData *mimeData = new QMimeData();
  mimeData->setText( doc.toString() );
  // Lets a target that takes only colours use the symbol's colour.
  mimeData->setColorData( QVariant( symbol->color() ) );
  return mimeData;
}

VlmSymbol *VlmSymbolLayerUtils::symbolFromMimeData( const QMimeData *data )
{
  if ( !data || !data->hasText() )
    return nullptr;
  QDomDocument doc;
  // Text from the clipboard can be anything: only XML with a symbol element at its root goes on to
  // loadSymbol(), the rest gives null.
  if ( !doc.setContent( data->text() ) )
    return nullptr;
  const QDomElement element = doc.documentElement();
  if ( element.tagName() != QLatin1String( "symbol" ) )
    return nullptr;
  return loadSymbol( element, VlmReadWriteContext() );
}

//
// Colour ramps
//

VlmColorRamp *VlmSymbolLayerUtils::createColorRamp( const QString &type, const QMap<QString, QString> &properties )
{
  // The names are compared with the "type" that saveColorRamp() and colorRampToVariant() took from
  // the ramp. The caller owns the result, and an unknown type gives null rather than a substitute.
  if ( type == QLatin1String( "gradient" ) )
    return VlmGradientColorRamp::create( properties );
  if ( type == QLatin1String( "random" ) )
    return VlmLimitedRandomColorRamp::create( properties );
  // This ramp is built without settings, so the properties are ignored.
  if ( type == QLatin1String( "randomcolors" ) )
    return new VlmRandomColorRamp();
  if ( type == QLatin1String( "colorbrewer" ) )
    return VlmColorBrewerColorRamp::create( properties );
  if ( type == QLatin1String( "preset" ) )
    return VlmPresetSchemeColorRamp::create( properties );
  if ( type == QLatin1String( "cpt-city" ) )
    return VlmCptCityColorRamp::create( properties );
  return nullptr;
}

VlmColorRamp *VlmSymbolLayerUtils::loadColorRamp( QDomElement &element )
{
  if ( element.isNull() )
    return nullptr;
  return createColorRamp( element.attribute( QStringLiteral( "type" ) ), parseProperties( element ) );
}

VlmColorRamp *VlmSymbolLayerUtils::loadColorRamp( const QVariant &value )
{
  // Reads the nested map of colorRampToVariant(): the type, and the properties as a map of their
  // own. A value that is no map converts to an empty one, whose empty type gives null.
  const QVariantMap map = value.toMap();
  const QVariantMap props = map.value( QStringLiteral( "properties" ) ).toMap();
  QMap<QString, QString> properties;
  for ( auto it = props.constBegin(); it != props.constEnd(); ++it )
    properties.insert( it.key(), it.value().toString() );
  return createColorRamp( map.value( QStringLiteral( "type" ) ).toString(), properties );
}

QDomElement VlmSymbolLayerUtils::saveColorRamp( const QString &name, const VlmColorRamp *ramp, QDomDocument &doc )
{
  QDomElement rampElement = doc.createElement( QStringLiteral( "colorramp" ) );
  rampElement.setAttribute( QStringLiteral( "name" ), name );
  // Without a ramp the element has a name but no type, so loadColorRamp() returns null for it.
  if ( !ramp )
    return rampElement;
  rampElement.setAttribute( QStringLiteral( "type" ), ramp->type() );
  saveProperties( ramp->properties(), doc, rampElement );
  return rampElement;
}

QVariant VlmSymbolLayerUtils::colorRampToVariant( const QString &name, VlmColorRamp *ramp )
{
  QVariantMap map;
  map.insert( QStringLiteral( "name" ), name );
  if ( !ramp )
    return map;
  map.insert( QStringLiteral( "type" ), ramp->type() );
  QVariantMap props;
  const QMap<QString, QString> properties = ramp->properties();
  // The inner map holds variants, so each text is wrapped; loadColorRamp() turns them back into
  // strings.
  for ( auto it = properties.constBegin(); it != properties.constEnd(); ++it )
    props.insert( it.key(), it.value() );
  map.insert( QStringLiteral( "properties" ), props );
  return map;
}

QPixmap VlmSymbolLayerUtils::colorRampPreviewPixmap( VlmColorRamp *ramp, QSize size, int padding )
{
  // A size that cannot be used gives a transparent 1 x 1 pixmap instead of a null one.
  QPixmap pixmap( size.isValid() && !size.isEmpty() ? size : QSize( 1, 1 ) );
  pixmap.fill( Qt::transparent );
  if ( !ramp || !size.isValid() || size.isEmpty() )
    return pixmap;
  QPainter painter( &pixmap );
  const QRect area( padding, padding, size.width() - 2 * padding, size.height() - 2 * padding );
  // The padding has used up the whole size, so the pixmap stays transparent.
  if ( area.width() <= 0 || area.height() <= 0 )
    return pixmap;
  // a checkerboard shows through transparent parts of the ramp
  drawStippledBackground( &painter, area );
  const int steps = area.width();
  for ( int i = 0; i < steps; ++i )
  {
    // One vertical line per pixel column, from 0 at the left to 1 at the right: of 100 columns,
    // column i takes i / 99. A single column would divide by zero and takes the start colour.
    const double t = steps > 1 ? static_cast<double>( i ) / ( steps - 1 ) : 0.0;
    painter.setPen( ramp->color( t ) );
    painter.drawLine( area.left() + i, area.top(), area.left() + i, area.bottom() );
  }
  painter.end();
  return pixmap;
}

QIcon VlmSymbolLayerUtils::colorRampPreviewIcon( VlmColorRamp *ramp, QSize size, int padding )
{
  return QIcon( colorRampPreviewPixmap( ramp, size, padding ) );
}

// ---------------------------------------------------------------------------------------------
// SLD: graphics, functions, geometries and online resources

namespace
{
  QString hrefOf( const QDomElement &resource )
  {
    // The literal name works for documents parsed without namespace processing; the lookup by
    // namespace then covers parsed namespaces and other prefixes.
    QString path = resource.attribute( QStringLiteral( "xlink:href" ) );
    if ( path.isEmpty() )
      path = resource.attributeNS( QStringLiteral( "http://www.w3.org/1999/xlink" ), QStringLiteral( "href" ) );
    return path.trimmed();
  }

  // The expression text of an OGC expression element: read as the left side of a comparison,
  // so the filter decoder of the OGC utilities serves single expressions too.
  QString expressionOfOgcElement( const QDomElement &operand )
  {
    QDomDocument doc;
    QDomElement filter = doc.createElement( QStringLiteral( "ogc:Filter" ) );
    QDomElement cmp = doc.createElement( QStringLiteral( "ogc:PropertyIsEqualTo" ) );
    // importNode() copies the operand with its subtree into the helper document, so the source
    // document stays unchanged.
    cmp.appendChild( doc.importNode( operand, true ) );
    QDomElement literal = doc.createElement( QStringLiteral( "ogc:Literal" ) );
    literal.appendChild( doc.createTextNode( QStringLiteral( "0" ) ) );
    cmp.appendChild( literal );
    filter.appendChild( cmp );
    doc.appendChild( filter );
    std::unique_ptr<VlmExpression> exp( VlmOgcUtils::expressionFromOgcFilter( filter ) );
    // Only the comparison built above is expected back; another kind of root node means that the
    // operand could not be read as meant.
    if ( !exp || !exp->rootNode() || exp->rootNode()->nodeType() != VlmExpressionNode::ntBinaryOperator )
      return QString();
    const VlmExpressionNodeBinaryOperator *op = static_cast<const VlmExpressionNodeBinaryOperator *>( exp->rootNode() );
    // Takes the operand back out as expression text; the 0 on the right was needed just to
    // complete the comparison.
    return op->opLeft() ? op->opLeft()->dump() : QString();
  }

  QString colorToSvgHex( const QColor &c )
  {
    return c.name( QColor::HexRgb );
  }
}

bool VlmSymbolLayerUtils::convertPolygonSymbolizerToPointMarker( QDomElement &element, QList<VlmSymbolLayer *> &layerList )
{
  if ( localName( element ) != QLatin1String( "PolygonSymbolizer" ) )
    return false;
  QString geomFunc;
  const QDomElement geometry = child( element, QStringLiteral( "Geometry" ) );
  // The missing Geometry is tested on its own, because geometryFromSldElement() counts it as a
  // success.
  if ( geometry.isNull() || !geometryFromSldElement( element, geomFunc ) || geomFunc.isEmpty() )
    return false;
  // Only a function of the polygon (centroid, point on surface ...) makes a point of it.
  const QDomElement function = child( geometry, QStringLiteral( "Function" ) );
  if ( function.isNull() )
    return false;

  // These start values also serve a symbolizer without a Fill: a solid grey marker.
  Qt::BrushStyle brushStyle = Qt::SolidPattern;
  QColor fillColor( 128, 128, 128 );
  const QDomElement fill = child( element, QStringLiteral( "Fill" ) );
  if ( !fill.isNull() )
    fillFromSld( const_cast<QDomElement &>( fill ), brushStyle, fillColor );
  Qt::PenStyle penStyle = Qt::SolidLine;
  QColor strokeColor( 35, 35, 35 );
  double strokeWidth = 0.26;
  // lineFromSld() replaces all three start values when there is a Stroke; without one the pen is
  // switched off and the marker has no outline.
  QDomElement stroke = child( element, QStringLiteral( "Stroke" ) );
  if ( !stroke.isNull() )
    lineFromSld( stroke, penStyle, strokeColor, strokeWidth );
  else
    penStyle = Qt::NoPen;
  double size = 2.0;
  const QDomElement sizeElem = child( element, QStringLiteral( "Size" ) );
  if ( !sizeElem.isNull() )
  {
    bool ok = false;
    const double v = sizeElem.text().toDouble( &ok );
    if ( ok && v > 0 )
      size = v;
  }
  // A marker cannot sit in a polygon symbol directly, so it is put in a marker symbol that becomes
  // the sub-symbol of a centroid fill. No brush is expressed by a transparent fill colour.
  auto *marker = new VlmSimpleMarkerSymbolLayer( VlmSimpleMarkerSymbolLayer::Square, size, 0.0, VlmSymbol::ScaleDiameter,
      brushStyle == Qt::NoBrush ? QColor( Qt::transparent ) : fillColor, strokeColor );
  marker->setStrokeStyle( penStyle );
  marker->setStrokeWidth( strokeWidth );
  auto *centroid = new VlmCentroidFillSymbolLayer();
  centroid->setSubSymbol( new VlmMarkerSymbol( QList<VlmSymbolLayer *>() << marker ) );
  layerList << centroid;
  return true;
}

bool VlmSymbolLayerUtils::externalGraphicFromSld( QDomElement &element, QString &path, QString &mime, QColor &color, double &size )
{
  // Accepts the Graphic itself, an element that holds one, or an element that holds the
  // ExternalGraphic directly.
  const QDomElement graphic = localName( element ) == QLatin1String( "Graphic" ) ? element : child( element, QStringLiteral( "Graphic" ) );
  const QDomElement external = child( graphic.isNull() ? element : graphic, QStringLiteral( "ExternalGraphic" ) );
  if ( external.isNull() )
    return false;
  path = hrefOf( child( external, QStringLiteral( "OnlineResource" ) ) );
  mime = child( external, QStringLiteral( "Format" ) ).text().trimmed();
  // path and mime have been written by now, unlike at the return above.
  if ( path.isEmpty() )
    return false;
  // A parametric SVG carries its fill colour in its query.
  const QUrl url( path );
  // Decoding turns "%23ff0000" back into "#ff0000", the form that getSvgParametricPath() wrote.
  const QString fill = QUrlQuery( url ).queryItemValue( QStringLiteral( "fill" ), QUrl::FullyDecoded );
  if ( !fill.isEmpty() )
  {
    const QColor c( fill );
    if ( c.isValid() )
      color = c;
  }
  const QDomElement sizeElem = child( graphic.isNull() ? element : graphic, QStringLiteral( "Size" ) );
  bool ok = false;
  const double v = sizeElem.text().trimmed().toDouble( &ok );
  // -1 says that no size was given; externalGraphicToSld() leaves out a negative size in turn.
  size = ok ? v : -1;
  return true;
}

void VlmSymbolLayerUtils::externalGraphicToSld( QDomDocument &doc, QDomElement &element, const QString &path, const QString &mime,
    const QColor &color, double size )
{
  QDomElement external = doc.createElement( QStringLiteral( "se:ExternalGraphic" ) );
  element.appendChild( external );
  createOnlineResourceElement( doc, external, path, mime );
  if ( color.isValid() )
  {
    // The colour goes into the SVG's parameters.
    QDomElement replace = doc.createElement( QStringLiteral( "se:ColorReplacement" ) );
    QDomElement recode = doc.createElement( QStringLiteral( "se:Recode" ) );
    recode.setAttribute( QStringLiteral( "fallbackValue" ), colorToSvgHex( color ) );
    replace.appendChild( recode );
    external.appendChild( replace );
  }
  // A size of 0 is written here, whereas wellKnownMarkerToSld() needs one above 0.
  if ( size >= 0 )
  {
    QDomElement sizeElem = doc.createElement( QStringLiteral( "se:Size" ) );
    sizeElem.appendChild( doc.createTextNode( QString::number( size ) ) );
    element.appendChild( sizeElem );
  }
}

bool VlmSymbolLayerUtils::externalMarkerFromSld( QDomElement &element, QString &path, QString &format, int &markIndex, QColor &color, double &size )
{
  const QDomElement graphic = localName( element ) == QLatin1String( "Graphic" ) ? element : child( element, QStringLiteral( "Graphic" ) );
  const QDomElement mark = child( graphic.isNull() ? element : graphic, QStringLiteral( "Mark" ) );
  if ( mark.isNull() )
    return false;
  // An external mark points to its file by an OnlineResource. A mark with just a well-known name
  // has none and is refused.
  if ( !onlineResourceFromSldElement( const_cast<QDomElement &>( mark ), path, format ) || path.isEmpty() )
    return false;
  bool ok = false;
  const int index = child( mark, QStringLiteral( "MarkIndex" ) ).text().trimmed().toInt( &ok );
  // -1 stands for a missing or unreadable index.
  markIndex = ok ? index : -1;
  Qt::BrushStyle brush = Qt::SolidPattern;
  const QDomElement fill = child( mark, QStringLiteral( "Fill" ) );
  // Without a Fill the caller's colour stays.
  if ( !fill.isNull() )
    fillFromSld( const_cast<QDomElement &>( fill ), brush, color );
  const double v = child( graphic.isNull() ? element : graphic, QStringLiteral( "Size" ) ).text().trimmed().toDouble( &ok );
  size = ok ? v : -1;
  return true;
}

void VlmSymbolLayerUtils::externalMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &path, const QString &format,
    int *markIndex, const QColor &color, double size )
{
  QDomElement mark = doc.createElement( QStringLiteral( "se:Mark" ) );
  element.appendChild( mark );
  createOnlineResourceElement( doc, mark, path, format );
  // A null pointer leaves the index out; the number itself is not checked.
  if ( markIndex )
  {
    QDomElement index = doc.createElement( QStringLiteral( "se:MarkIndex" ) );
    index.appendChild( doc.createTextNode( QString::number( *markIndex ) ) );
    mark.appendChild( index );
  }
  if ( color.isValid() )
  {
    QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
    fillToSld( doc, fill, Qt::SolidPattern, color );
    mark.appendChild( fill );
  }
  if ( size >= 0 )
  {
    QDomElement sizeElem = doc.createElement( QStringLiteral( "se:Size" ) );
    sizeElem.appendChild( doc.createTextNode( QString::number( size ) ) );
    element.appendChild( sizeElem );
  }
}

QString VlmSymbolLayerUtils::getSvgParametricPath( const QString &basePath, const QColor &fillColor, const QColor &strokeColor, double strokeWidth )
{
  // The colours travel in the query of the path. For "a.svg" with a red fill the result starts
  // with "a.svg?fill=%23ff0000&fill-opacity=1", followed by the outline values.
  // externalGraphicFromSld() reads the "fill" item back.
  QUrlQuery query;
  if ( fillColor.isValid() )
  {
    query.addQueryItem( QStringLiteral( "fill" ), colorToSvgHex( fillColor ) );
    query.addQueryItem( QStringLiteral( "fill-opacity" ), QString::number( fillColor.alphaF() ) );
  }
  else
  {
    // An invalid fill colour means opaque black, so the query is complete in each case.
    query.addQueryItem( QStringLiteral( "fill" ), QStringLiteral( "#000000" ) );
    query.addQueryItem( QStringLiteral( "fill-opacity" ), QStringLiteral( "1" ) );
  }
  // An invalid stroke colour becomes black as well; the width is written as given, without a unit.
  const QColor stroke = strokeColor.isValid() ? strokeColor : QColor( Qt::black );
  query.addQueryItem( QStringLiteral( "outline" ), colorToSvgHex( stroke ) );
  query.addQueryItem( QStringLiteral( "outline-opacity" ), QString::number( stroke.alphaF() ) );
  query.addQueryItem( QStringLiteral( "outline-width" ), QString::number( strokeWidth ) );
  // '#' starts a fragment in a URL: it is written percent-encoded in the query.
  return basePath + QLatin1Char( '?' ) + query.toString( QUrl::FullyEncoded ).replace( QLatin1Char( '#' ), QLatin1String( "%23" ) );
}

void VlmSymbolLayerUtils::parametricSvgToSld( QDomDocument &doc, QDomElement &graphicElem, const QString &path, const QColor &fillColor,
    double size, const QColor &strokeColor, double strokeWidth )
{
  // The parametric SVG first, then the plain SVG, then a mark with the same colours.
  QDomElement parametric = doc.createElement( QStringLiteral( "se:ExternalGraphic" ) );
  // externalGraphicFromSld() reads the first ExternalGraphic, so the one with the colours in its
  // path has to lead.
  createOnlineResourceElement( doc, parametric, getSvgParametricPath( path, fillColor, strokeColor, strokeWidth ), QStringLiteral( "image/svg+xml" ) );
  graphicElem.appendChild( parametric );
  QDomElement plain = doc.createElement( QStringLiteral( "se:ExternalGraphic" ) );
  createOnlineResourceElement( doc, plain, path, QStringLiteral( "image/svg+xml" ) );
  graphicElem.appendChild( plain );
  QDomElement mark = doc.createElement( QStringLiteral( "se:Mark" ) );
  graphicElem.appendChild( mark );
  wellKnownMarkerToSld( doc, mark, QStringLiteral( "square" ), fillColor, strokeColor, Qt::SolidLine, strokeWidth, -1 );
  // wellKnownMarkerToSld writes a Mark of its own inside the element given: keep just that one.
  QDomElement inner = mark.firstChildElement();
  if ( !inner.isNull() && localName( inner ) == QLatin1String( "Mark" ) )
  {
    // The inner Mark moves to the place of the outer one and so stays behind the two graphics.
    graphicElem.replaceChild( inner, mark );
  }
  if ( size >= 0 )
  {
    QDomElement sizeElem = doc.createElement( QStringLiteral( "se:Size" ) );
    sizeElem.appendChild( doc.createTextNode( QString::number( size ) ) );
    graphicElem.appendChild( sizeElem );
  }
}

void VlmSymbolLayerUtils::labelTextToSld( QDomDocument &doc, QDomElement &element, const QString &label, const QFont &font,
    const QColor &color, double size )
{
  QDomElement labelElem = doc.createElement( QStringLiteral( "se:Label" ) );
  labelElem.appendChild( doc.createTextNode( label ) );
  element.appendChild( labelElem );

  QDomElement fontElem = doc.createElement( QStringLiteral( "se:Font" ) );
  element.appendChild( fontElem );
  fontElem.appendChild( createSvgParameterElement( doc, QStringLiteral( "font-family" ), font.family() ) );
  // The SLD vocabulary is used for style and weight, so finer weights are reduced to normal or
  // bold.
  fontElem.appendChild( createSvgParameterElement( doc, QStringLiteral( "font-style" ), encodeSldFontStyle( font.style() ) ) );
  fontElem.appendChild( createSvgParameterElement( doc, QStringLiteral( "font-weight" ), encodeSldFontWeight( font.weight() ) ) );
  // A negative size leaves the font size to the reader.
  if ( size >= 0 )
    fontElem.appendChild( createSvgParameterElement( doc, QStringLiteral( "font-size" ), QString::number( size ) ) );
  if ( color.isValid() )
  {
    QDomElement fill = doc.createElement( QStringLiteral( "se:Fill" ) );
    fillToSld( doc, fill, Qt::SolidPattern, color );
    element.appendChild( fill );
  }
}

bool VlmSymbolLayerUtils::functionFromSldElement( QDomElement &element, QString &function )
{
  // Takes the Filter itself or an element that directly holds one.
  QDomElement filter = localName( element ) == QLatin1String( "Filter" ) ? element : child( element, QStringLiteral( "Filter" ) );
  if ( filter.isNull() )
    return false;
  // The expression is a temporary object here; just its text is handed out.
  std::unique_ptr<VlmExpression> exp( VlmOgcUtils::expressionFromOgcFilter( filter ) );
  if ( !exp )
    return false;
  function = exp->expression();
  return true;
}

bool VlmSymbolLayerUtils::createFunctionElement( QDomDocument &doc, QDomElement &element, const QString &function )
{
  const VlmExpression exp( function );
  // Tested before the conversion, so nothing has been appended when false is returned.
  if ( exp.hasParserError() )
    return false;
  const QDomElement filter = VlmOgcUtils::expressionToOgcFilter( exp, doc );
  if ( filter.isNull() )
    return false;
  element.appendChild( filter );
  return true;
}

bool VlmSymbolLayerUtils::createExpressionElement( QDomDocument &doc, QDomElement &element, const QString &function )
{
  const VlmExpression exp( function );
  if ( exp.hasParserError() )
    return false;
  // Gives a bare expression element, without the Filter that createFunctionElement() puts around a
  // condition.
  const QDomElement e = VlmOgcUtils::expressionToOgcExpression( exp, doc );
  if ( e.isNull() )
    return false;
  element.appendChild( e );
  return true;
}

bool VlmSymbolLayerUtils::geometryFromSldElement( QDomElement &element, QString &geomFunc )
{
  const QDomElement geometry = child( element, QStringLiteral( "Geometry" ) );
  // Without a Geometry the symbolizer uses the feature's own geometry: geomFunc stays as it was
  // and the call succeeds. An empty Geometry, tested next, is an error.
  if ( geometry.isNull() )
    return true;
  const QDomElement operand = geometry.firstChildElement();
  if ( operand.isNull() )
    return false;
  const QString text = expressionOfOgcElement( operand );
  if ( text.isEmpty() )
    return false;
  geomFunc = text;
  return true;
}

void VlmSymbolLayerUtils::createGeometryElement( QDomDocument &doc, QDomElement &element, const QString &geomFunc )
{
  if ( geomFunc.isEmpty() )
    return;
  QDomElement geometry = doc.createElement( QStringLiteral( "se:Geometry" ) );
  // The Geometry is built apart from the document and attached only on success, so an expression
  // that cannot be converted leaves no empty element behind.
  if ( !createExpressionElement( doc, geometry, geomFunc ) )
    return;
  element.appendChild( geometry );
}

bool VlmSymbolLayerUtils::onlineResourceFromSldElement( QDomElement &element, QString &path, QString &format )
{
  const QDomElement resource = child( element, QStringLiteral( "OnlineResource" ) );
  // True means that the resource element exists. The path in it can still be empty, which
  // externalMarkerFromSld() tests for itself.
  if ( resource.isNull() )
    return false;
  path = hrefOf( resource );
  format = child( element, QStringLiteral( "Format" ) ).text().trimmed();
  return true;
}

void VlmSymbolLayerUtils::createOnlineResourceElement( QDomDocument &doc, QDomElement &element, const QString &path, const QString &format )
{
  QDomElement resource = doc.createElement( QStringLiteral( "se:OnlineResource" ) );
  resource.setAttribute( QStringLiteral( "xlink:type" ), QStringLiteral( "simple" ) );
  // The prefix is written as plain text, so the document around it has to declare the xlink
  // namespace.
  resource.setAttribute( QStringLiteral( "xlink:href" ), path );
  element.appendChild( resource );
  QDomElement formatElem = doc.createElement( QStringLiteral( "se:Format" ) );
  formatElem.appendChild( doc.createTextNode( format ) );
  element.appendChild( formatElem );
}

// ---------------------------------------------------------------------------------------------
// SVG files

QStringList VlmSymbolLayerUtils::listSvgFiles()
{
  QStringList files;
  for ( const QString &dir : VlmApplication::svgPaths() )
    files << listSvgFilesAt( dir );
  // SVG folders may overlap, for instance when one lies inside another. The first occurrence
  // stays, so the order of the folders is kept.
  files.removeDuplicates();
  return files;
}

QStringList VlmSymbolLayerUtils::listSvgFilesAt( const QString &directory )
{
  QStringList files;
  // A folder that does not exist gives an empty list and is thus passed over by listSvgFiles().
  if ( directory.isEmpty() || !QFileInfo( directory ).isDir() )
    return files;
  QDirIterator it( directory, QStringList() << QStringLiteral( "*.svg" ) << QStringLiteral( "*.SVG" ), QDir::Files, QDirIterator::Subdirectories );
  while ( it.hasNext() )
    files << it.next();
  // The order of a directory walk depends on the file system; sorting makes it repeatable.
  files.sort();
  return files;
}

QString VlmSymbolLayerUtils::svgSymbolNameToPath( const QString &name, const VlmPathResolver &pathResolver )
{
  if ( name.isEmpty() )
    return QString();
  // Links and inline images stay as they are.
  if ( name.startsWith( QLatin1String( "http://" ) ) || name.startsWith( QLatin1String( "https://" ) ) || name.startsWith( QLatin1String( "base64:" ) ) )
    return name;
  const QFileInfo info( name );
  // An absolute path is taken only if the file exists; otherwise the name goes on to the search
  // and the resolver.
  if ( info.isAbsolute() && info.exists() )
    return info.canonicalFilePath();
  for ( const QString &dir : VlmApplication::svgPaths() )
  {
    // A name never leads out of the SVG folder it is looked up in.
    const QString candidate = QDir( dir ).absoluteFilePath( name );
    // canonicalFilePath() follows links, removes ".." and is empty for a missing file, so one
    // value answers both whether the file exists and where it lies. The slash after the root keeps
    // "/svg2/a.svg" from matching the folder "/svg".
    const QString canonical = QFileInfo( candidate ).canonicalFilePath();
    const QString root = QDir( dir ).canonicalPath();
    if ( !canonical.isEmpty() && !root.isEmpty() && canonical.startsWith( root + QLatin1Char( '/' ) ) )
      return canonical;
  }
  // Found in none of the SVG folders, so the name is read as an ordinary stored path.
  return pathResolver.readPath( name );
}

QString VlmSymbolLayerUtils::svgSymbolPathToName( const QString &path, const VlmPathResolver &pathResolver )
{
  if ( path.isEmpty() )
    return QString();
  const QFileInfo info( path );
  // A missing file has an empty canonical path and could not be compared with the folders.
  if ( !info.exists() )
    return pathResolver.writePath( path );
  const QString canonical = info.canonicalFilePath();
  for ( const QString &dir : VlmApplication::svgPaths() )
  {
    const QString root = QDir( dir ).canonicalPath();
    // A file below an SVG folder is stored relative to it, so it is found again where that folder
    // lies elsewhere: "/data/svg/arrows/up.svg" below "/data/svg" becomes "arrows/up.svg". The 1
    // skips the slash, and the first folder that fits wins.
    if ( !root.isEmpty() && canonical.startsWith( root + QLatin1Char( '/' ) ) )
      return canonical.mid( root.size() + 1 );
  }
  return pathResolver.writePath( path );
}

// ---------------------------------------------------------------------------------------------
// Expressions and sorting

VlmExpression *VlmSymbolLayerUtils::fieldOrExpressionToExpression( const QString &fieldOrExpression )
{
  if ( fieldOrExpression.isEmpty() )
    return nullptr;
  // The text is first tried as an expression, which a simple field name is as well. The caller
  // owns the result.
  auto *exp = new VlmExpression( fieldOrExpression );
  if ( !exp->hasParserError() )
    return exp;
  // Not an expression: the name of a field, quoted.
  delete exp;
  return new VlmExpression( VlmExpression::quotedColumnRef( fieldOrExpression ) );
}

QString VlmSymbolLayerUtils::fieldOrExpressionFromExpression( VlmExpression *expression )
{
  if ( !expression )
    return QString();
  // A field gives its bare name without quotes, so it reads back as the text that
  // fieldOrExpressionToExpression() was given. isField() makes the cast to a column node valid.
  if ( expression->isField() )
    return static_cast<const VlmExpressionNodeColumnRef *>( expression->rootNode() )->name();
  return expression->expression();
}

void VlmSymbolLayerUtils::sortVariantList( QList<QVariant> &list, Qt::SortOrder order )
{
  auto less = []( const QVariant &a, const QVariant &b )
  {
    bool okA = false, okB = false;
    const double da = a.toDouble( &okA ), db = b.toDouble( &okB );
    // Values that convert to numbers, texts included, are compared as numbers, so 9 comes before
    // 10.
    if ( okA && okB )
      return da < db;
    return QString::localeAwareCompare( a.toString(), b.toString() ) < 0;
  };
  // The descending case swaps the arguments instead of negating the result: a negated test would
  // be true for equal values, which std::stable_sort does not allow. Equal items keep their order
  // in both directions.
  if ( order == Qt::AscendingOrder )
    std::stable_sort( list.begin(), list.end(), less );
  else
    std::stable_sort( list.begin(), list.end(), [&]( const QVariant &a, const QVariant &b ) { return less( b, a ); } );
}

// ---------------------------------------------------------------------------------------------
// OGR feature styles

QString VlmSymbolLayerUtils::ogrFeatureStylePen( double width, double mmScaleFactor, double mapUnitsScaleFactor, const QColor &c,
    Qt::PenJoinStyle joinStyle, Qt::PenCapStyle capStyle, double offset, const QVector<qreal> *dashPattern )
{
  Q_UNUSED( mapUnitsScaleFactor )
  QString style = QStringLiteral( "PEN(c:%1,w:%2mm" ).arg( ogrStyleColor( c ) ).arg( width * mmScaleFactor );
  // The lengths are scaled like the width: {4, 2} with a factor of 1 becomes p:"4mm 2mm". The
  // quotes hold the list together as one value.
  if ( dashPattern && !dashPattern->isEmpty() )
  {
    QStringList parts;
    for ( qreal v : *dashPattern )
      parts << QStringLiteral( "%1mm" ).arg( v * mmScaleFactor );
    style += QStringLiteral( ",p:\"%1\"" ).arg( parts.join( QLatin1Char( ' ' ) ) );
  }
  // OGR's cap codes: r is round, p projecting, which is Qt's square cap, and b butt.
  switch ( capStyle )
  {
    case Qt::RoundCap:
      style += QLatin1String( ",cap:r" );
      break;
    case Qt::SquareCap:
      style += QLatin1String( ",cap:p" );
      break;
    default:
      style += QLatin1String( ",cap:b" );
  }
  // The join codes are b for bevel, r for round and m for mitre, the last also for styles not
  // listed.
  switch ( joinStyle )
  {
    case Qt::BevelJoin:
      style += QLatin1String( ",j:b" );
      break;
    case Qt::RoundJoin:
      style += QLatin1String( ",j:r" );
      break;
    default:
      style += QLatin1String( ",j:m" );
  }
  // A perpendicular offset of practically zero is left out.
  if ( !( std::fabs( offset ) < 1e-12 ) )
    style += QStringLiteral( ",dp:%1mm" ).arg( offset * mmScaleFactor );
  style += QLatin1Char( ')' );
  return style;
}

double VlmSymbolLayerUtils::ogrStyleMillimeters( double value, VlmUnitTypes::RenderUnit unit, double mmScaleFactor, double mapUnitScaleFactor )
{
  switch ( unit )
  {
    case VlmUnitTypes::RenderMapUnits:
    case VlmUnitTypes::RenderMetersInMapUnits:
      // Here the factor divides, so it is the number of map units in one millimetre: 500 map units
      // with a factor of 100 give 5. The test keeps a factor of 0 from dividing.
      return mapUnitScaleFactor > 0 ? value / mapUnitScaleFactor : value;
    case VlmUnitTypes::RenderPixels:
      // A pixel counts as 1/96 inch here, not as the 0.28 mm of the SLD code: 96 pixels are 25.4
      // mm.
      return value * 25.4 / 96.0 * mmScaleFactor;
    case VlmUnitTypes::RenderPoints:
      return value * 25.4 / 72.0 * mmScaleFactor;
    case VlmUnitTypes::RenderInches:
      return value * 25.4 * mmScaleFactor;
    default:
      return value * mmScaleFactor;
  }
}

QVector<qreal> VlmSymbolLayerUtils::ogrDashPattern( Qt::PenStyle style )
{
  // Qt's own patterns, in multiples of the pen width
  switch ( style )
  {
    // The same multiples as in lineToSld(), but not yet multiplied by the pen width; that is left
    // to the caller.
    case Qt::DashLine:
      return { 4, 2 };
    case Qt::DotLine:
      return { 1, 2 };
    case Qt::DashDotLine:
      return { 4, 2, 1, 2 };
    case Qt::DashDotDotLine:
      return { 4, 2, 1, 2, 1, 2 };
    default:
      // Solid, custom and absent lines have no built-in pattern, and ogrFeatureStylePen() writes
      // none for an empty vector.
      return {};
  }
}

QString VlmSymbolLayerUtils::ogrFeatureStyleBrush( const QColor &fillColr )
{
  return QStringLiteral( "BRUSH(fc:%1)" ).arg( ogrStyleColor( fillColr ) );
}

QString VlmSymbolLayerUtils::ogrStyleColor( const QColor &c )
{
  // Two hex digits per channel, padded with zeros, and alpha last: opaque red is "#ff0000ff".
  // QColor::name() puts the alpha first and would not fit.
  return QStringLiteral( "#%1%2%3%4" ).arg( c.red(), 2, 16, QLatin1Char( '0' ) ).arg( c.green(), 2, 16, QLatin1Char( '0' ) )
         .arg( c.blue(), 2, 16, QLatin1Char( '0' ) ).arg( c.alpha(), 2, 16, QLatin1Char( '0' ) );
}
