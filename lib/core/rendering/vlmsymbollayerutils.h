#ifndef VLMSYMBOLLAYERUTILS_H
#define VLMSYMBOLLAYERUTILS_H

#include "velm_core.h"
#include "vlmcolorscheme.h"
#include "vlmmapunitscale.h"
#include "vlmsymbol.h"
#include "vlmarrowsymbollayer.h"
#include "vlmunittypes.h"
#include "vlmwkbtypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QFile>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPainter>
#include <QPair>
#include <QPicture>
#include <QPixmap>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QSizeF>
#include <QVector>

class QMimeData;
class VlmColorRamp;
class VlmReadWriteContext;
class VlmRenderContext;
class VlmSymbolLayer;
class VlmExpression;
class VlmPathResolver;

typedef QMap<QString, VlmSymbol *> VlmSymbolMap;
typedef QList<QPair<QColor, QString> > VlmNamedColorList;

/**
 * Static utilities of symbols: the text forms of symbol properties, SLD reading and writing,
 * XML persistence, colours and their mime data, palettes, previews and drawing helpers.
 */
class VELM_CORE_EXPORT VlmSymbolLayerUtils
{
  public:
    // Text forms of property values.
    static QString encodeColor( const QColor &color );
    static QColor decodeColor( const QString &str );
    static QString encodePenStyle( Qt::PenStyle style );
    static Qt::PenStyle decodePenStyle( const QString &str );
    static QString encodePenJoinStyle( Qt::PenJoinStyle style );
    static Qt::PenJoinStyle decodePenJoinStyle( const QString &str );
    static QString encodePenCapStyle( Qt::PenCapStyle style );
    static Qt::PenCapStyle decodePenCapStyle( const QString &str );
    static QString encodeBrushStyle( Qt::BrushStyle style );
    static Qt::BrushStyle decodeBrushStyle( const QString &str );
    static QString encodePoint( QPointF point );
    static QPointF decodePoint( const QString &string );
    static QString encodeSize( QSizeF size );
    static QSizeF decodeSize( const QString &string );
    static QString encodeRealVector( const QVector<qreal> &v );
    static QVector<qreal> decodeRealVector( const QString &s );
    static QString encodeMapUnitScale( const VlmMapUnitScale &mapUnitScale );
    static VlmMapUnitScale decodeMapUnitScale( const QString &str );
    static QString encodeScaleMethod( VlmSymbol::ScaleMethod scaleMethod );
    static VlmSymbol::ScaleMethod decodeScaleMethod( const QString &str );
    static QPainter::CompositionMode decodeBlendMode( const QString &s );

    // SLD: tests on an element.
    static bool needEllipseMarker( QDomElement &element );
    static bool needFontMarker( QDomElement &element );
    static bool needSvgMarker( QDomElement &element );
    static bool needMarkerLine( QDomElement &element );
    static bool needLinePatternFill( QDomElement &element );
    static bool needPointPatternFill( QDomElement &element );
    static bool needSvgFill( QDomElement &element );
    static bool hasExternalGraphic( QDomElement &element );
    static bool hasWellKnownMark( QDomElement &element );

    // SLD: symbol layers.
    static VlmSymbolLayer *createMarkerLayerFromSld( QDomElement &element );
    static VlmSymbolLayer *createLineLayerFromSld( QDomElement &element );
    static VlmSymbolLayer *createFillLayerFromSld( QDomElement &element );
    //! Appends the layers of a symbolizer to layers (the caller owns them); false when it holds none.
    static bool createSymbolLayerListFromSld( QDomElement &element, VlmWkbTypes::GeometryType geomType, QList<VlmSymbolLayer *> &layers );

    // SLD: parts of an element.
    static bool fillFromSld( QDomElement &element, Qt::BrushStyle &brushStyle, QColor &color );
    static void fillToSld( QDomDocument &doc, QDomElement &element, Qt::BrushStyle brushStyle, const QColor &color = QColor() );
    static bool lineFromSld( QDomElement &element, Qt::PenStyle &penStyle, QColor &color, double &width,
                             Qt::PenJoinStyle *penJoinStyle = nullptr, Qt::PenCapStyle *penCapStyle = nullptr,
                             QVector<qreal> *customDashPattern = nullptr, double *dashOffset = nullptr );
    static void lineToSld( QDomDocument &doc, QDomElement &element, Qt::PenStyle penStyle, const QColor &color, double width = -1,
                           const Qt::PenJoinStyle *penJoinStyle = nullptr, const Qt::PenCapStyle *penCapStyle = nullptr,
                           const QVector<qreal> *customDashPattern = nullptr, double dashOffset = 0.0 );
    static bool wellKnownMarkerFromSld( QDomElement &element, QString &name, QColor &color, QColor &strokeColor,
                                        Qt::PenStyle &strokeStyle, double &strokeWidth, double &size );
    static void wellKnownMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &name, const QColor &color,
                                      const QColor &strokeColor, Qt::PenStyle strokeStyle, double strokeWidth = -1, double size = -1 );
    static bool displacementFromSldElement( QDomElement &element, QPointF &offset );
    static void createDisplacementElement( QDomDocument &doc, QDomElement &element, QPointF offset );
    static void createAnchorPointElement( QDomDocument &doc, QDomElement &element, QPointF anchor );
    static void createOpacityElement( QDomDocument &doc, QDomElement &element, const QString &alphaFunc );
    static void createRotationElement( QDomDocument &doc, QDomElement &element, const QString &rotationFunc );
    static bool opacityFromSldElement( QDomElement &element, QString &alphaFunc );
    static bool rotationFromSldElement( QDomElement &element, QString &rotationFunc );
    static QDomElement createSvgParameterElement( QDomDocument &doc, const QString &name, const QString &value );
    static QDomElement createVendorOptionElement( QDomDocument &doc, const QString &name, const QString &value );
    static QMap<QString, QString> getSvgParameterList( QDomElement &element );
    static QMap<QString, QString> getVendorOptionList( QDomElement &element );
    //! Reads a polygon symbolizer whose geometry is a function of the polygon (its centroid, a point on it) as point markers appended to \a layerList (the caller owns them).
    static bool convertPolygonSymbolizerToPointMarker( QDomElement &element, QList<VlmSymbolLayer *> &layerList );
    //! Reads an ExternalGraphic: its link, format, colour (from a parametric SVG link) and size.
    static bool externalGraphicFromSld( QDomElement &element, QString &path, QString &mime, QColor &color, double &size );
    static void externalGraphicToSld( QDomDocument &doc, QDomElement &element, const QString &path, const QString &mime,
                                      const QColor &color, double size = -1 );
    //! Reads an external font marker (a "ttf://" link with a character index): its link, format, character, colour and size.
    static bool externalMarkerFromSld( QDomElement &element, QString &path, QString &format, int &markIndex, QColor &color, double &size );
    static void externalMarkerToSld( QDomDocument &doc, QDomElement &element, const QString &path, const QString &format,
                                     int *markIndex = nullptr, const QColor &color = QColor(), double size = -1 );
    //! A parametric SVG reference with a fallback SVG without parameters and a fallback mark.
    static void parametricSvgToSld( QDomDocument &doc, QDomElement &graphicElem, const QString &path, const QColor &fillColor,
                                    double size, const QColor &strokeColor, double strokeWidth );
    //! The path of a parametric SVG: its parameters encoded as a URL query.
    static QString getSvgParametricPath( const QString &basePath, const QColor &fillColor, const QColor &strokeColor, double strokeWidth );
    static void labelTextToSld( QDomDocument &doc, QDomElement &element, const QString &label, const QFont &font,
                                const QColor &color = QColor(), double size = -1 );
    //! Reads the ogc:Filter of \a element into an expression text.
    static bool functionFromSldElement( QDomElement &element, QString &function );
    //! Writes \a function as an ogc:Filter; false when it cannot be written.
    static bool createFunctionElement( QDomDocument &doc, QDomElement &element, const QString &function );
    //! Writes \a function as an OGC expression; false when it cannot be written.
    static bool createExpressionElement( QDomDocument &doc, QDomElement &element, const QString &function );
    static bool geometryFromSldElement( QDomElement &element, QString &geomFunc );
    static void createGeometryElement( QDomDocument &doc, QDomElement &element, const QString &geomFunc );
    static bool onlineResourceFromSldElement( QDomElement &element, QString &path, QString &format );
    static void createOnlineResourceElement( QDomDocument &doc, QDomElement &element, const QString &path, const QString &format );

    // SVG files.
    //! The SVG files of the SVG search paths.
    static QStringList listSvgFiles();
    //! The SVG files in \a directory and below.
    static QStringList listSvgFilesAt( const QString &directory );
    //! The path of an SVG symbol from its name: absolute paths and links as they are, else searched in the SVG paths.
    static QString svgSymbolNameToPath( const QString &name, const VlmPathResolver &pathResolver );
    //! The name of an SVG symbol from its path: relative to the SVG path it lies in.
    static QString svgSymbolPathToName( const QString &path, const VlmPathResolver &pathResolver );

    // Expressions and sorting.
    //! A new expression for a field name or an expression text; null for an empty string.
    static VlmExpression *fieldOrExpressionToExpression( const QString &fieldOrExpression );
    static QString fieldOrExpressionFromExpression( VlmExpression *expression );
    static void sortVariantList( QList<QVariant> &list, Qt::SortOrder order );

    // OGR feature styles.
    static QString ogrFeatureStylePen( double width, double mmScaleFactor, double mapUnitsScaleFactor, const QColor &c,
                                       Qt::PenJoinStyle joinStyle = Qt::MiterJoin, Qt::PenCapStyle capStyle = Qt::FlatCap,
                                       double offset = 0.0, const QVector<qreal> *dashPattern = nullptr );
    static QString ogrFeatureStyleBrush( const QColor &fillColr );
    /**
     * A size of a symbol layer in millimetres on the output, for an OGR style: \a value in \a unit,
     * millimetres scaled by \a mmScaleFactor, map units divided by \a mapUnitScaleFactor (the map
     * units one millimetre covers).
     */
    static double ogrStyleMillimeters( double value, VlmUnitTypes::RenderUnit unit, double mmScaleFactor, double mapUnitScaleFactor );
    //! \a color as OGR's style strings write it with its alpha: "#RRGGBBAA".
    static QString ogrStyleColor( const QColor &color );
    //! The OGR dash pattern (in multiples of the pen width) of a Qt pen style; empty for solid and no pen.
    static QVector<qreal> ogrDashPattern( Qt::PenStyle style );
    static void applyScaleDependency( QDomDocument &doc, QDomElement &ruleElem, QMap<QString, QString> &props );
    static void mergeScaleDependencies( double mScaleMinDenom, double mScaleMaxDenom, QMap<QString, QString> &props );

    // SLD: single values.
    static QString encodeSldAlpha( int alpha );
    static int decodeSldAlpha( const QString &str );
    static QString encodeSldBrushStyle( Qt::BrushStyle style );
    static Qt::BrushStyle decodeSldBrushStyle( const QString &str );
    static QString encodeSldFontStyle( QFont::Style style );
    static QFont::Style decodeSldFontStyle( const QString &str );
    static QString encodeSldFontWeight( int weight );
    static int decodeSldFontWeight( const QString &str );
    static QString encodeSldLineCapStyle( Qt::PenCapStyle style );
    static Qt::PenCapStyle decodeSldLineCapStyle( const QString &str );
    static QString encodeSldLineJoinStyle( Qt::PenJoinStyle style );
    static Qt::PenJoinStyle decodeSldLineJoinStyle( const QString &str );
    static QString encodeSldRealVector( const QVector<qreal> &v );
    static QVector<qreal> decodeSldRealVector( const QString &s );
    static QString encodeSldUom( VlmUnitTypes::RenderUnit unit, double *scaleFactor );
    static VlmUnitTypes::RenderUnit decodeSldUom( const QString &str, double *scaleFactor );

    //! The arrow head type of value: its number or "single", "reversed", "double"; ok tells whether it was decoded.
    static VlmArrowSymbolLayer::HeadType decodeArrowHeadType( const QVariant &value, bool *ok = nullptr );
    //! The arrow type of value: its number or "plain", "lefthalf", "righthalf"; ok tells whether it was decoded.
    static VlmArrowSymbolLayer::ArrowType decodeArrowType( const QVariant &value, bool *ok = nullptr );
    static double sizeInPixelsFromSldUom( const QString &uom, double size );
    static double rescaleUom( double size, VlmUnitTypes::RenderUnit unit, const QMap<QString, QString> &props );
    static QPointF rescaleUom( QPointF point, VlmUnitTypes::RenderUnit unit, const QMap<QString, QString> &props );
    static QVector<qreal> rescaleUom( const QVector<qreal> &array, VlmUnitTypes::RenderUnit unit, const QMap<QString, QString> &props );

    // XML persistence.
    static VlmSymbol *loadSymbol( const QDomElement &element, const VlmReadWriteContext &context );
    static VlmSymbolLayer *loadSymbolLayer( QDomElement &element, const VlmReadWriteContext &context );
    static QDomElement saveSymbol( const QString &symbolName, const VlmSymbol *symbol, QDomDocument &doc, const VlmReadWriteContext &context );
    static QString symbolProperties( VlmSymbol *symbol );
    static QMap<QString, QString> parseProperties( QDomElement &element );
    static void saveProperties( QMap<QString, QString> props, QDomDocument &doc, QDomElement &element );
    //! Reads the symbols under element; the caller owns them.
    static VlmSymbolMap loadSymbols( QDomElement &element, const VlmReadWriteContext &context );
    static QDomElement saveSymbols( VlmSymbolMap &symbols, const QString &tagName, QDomDocument &doc, const VlmReadWriteContext &context );
    //! Deletes every symbol of the map and empties it.
    static void clearSymbolMap( VlmSymbolMap &symbols );

    // Colours.
    static QColor parseColor( const QString &colorStr, bool strictEval = false );
    static QColor parseColorWithAlpha( const QString &colorStr, bool &containsAlpha, bool strictEval = false );
    static QList<QColor> parseColorList( const QString &colorStr );
    static QString colorToName( const QColor &color );
    static void premultiplyColor( QColor &rgb, int alpha );
    static QMimeData *colorToMimeData( const QColor &color );
    static QColor colorFromMimeData( const QMimeData *data, bool &hasAlpha );
    //! Mime data of named colours: the colour-list format, and with \a allFormats also text and a colour.
    static QMimeData *colorListToMimeData( const VlmNamedColorList &colorList, bool allFormats = true );
    //! The named colours of mime data: the colour-list format, a colour, or colours in text.
    static VlmNamedColorList colorListFromMimeData( const QMimeData *data );
    //! The colours of a GIMP palette file; \a ok tells whether it could be read, \a name receives its palette name.
    static VlmNamedColorList importColorsFromGpl( QFile &file, bool &ok, QString &name );
    //! Writes colours as a GIMP palette file named \a paletteName.
    static bool saveColorsToGpl( QFile &file, const QString &paletteName, const VlmNamedColorList &colors );
    //! Mime data of a symbol (its XML), with the symbol's colour as colour data.
    static QMimeData *symbolToMimeData( const VlmSymbol *symbol );
    //! A new symbol from mime data written by symbolToMimeData(), or null; the caller owns it.
    static VlmSymbol *symbolFromMimeData( const QMimeData *data );

    // Colour ramps.
    //! A new colour ramp from a "colorramp" element, or null; the caller owns it.
    static VlmColorRamp *loadColorRamp( QDomElement &element );
    //! A new colour ramp from a variant map written by colorRampToVariant(), or null.
    static VlmColorRamp *loadColorRamp( const QVariant &value );
    //! The ramp's settings as a "colorramp" element named \a name.
    static QDomElement saveColorRamp( const QString &name, const VlmColorRamp *ramp, QDomDocument &doc );
    //! The ramp's settings as a variant map ("name", "type", "properties").
    static QVariant colorRampToVariant( const QString &name, VlmColorRamp *ramp );
    static QIcon colorRampPreviewIcon( VlmColorRamp *ramp, QSize size, int padding = 0 );
    static QPixmap colorRampPreviewPixmap( VlmColorRamp *ramp, QSize size, int padding = 0 );
    //! A new colour ramp of the type from its properties, or null for an unknown type.
    static VlmColorRamp *createColorRamp( const QString &type, const QMap<QString, QString> &properties );

    // Previews.
    static QPixmap symbolPreviewPixmap( VlmSymbol *symbol, QSize size, int padding = 0, VlmRenderContext *customContext = nullptr );
    static QIcon symbolPreviewIcon( VlmSymbol *symbol, QSize size, int padding = 0 );
    static QIcon symbolLayerPreviewIcon( VlmSymbolLayer *layer, VlmUnitTypes::RenderUnit u, QSize size, const VlmMapUnitScale &scale = VlmMapUnitScale() );
    static QPicture symbolLayerPreviewPicture( VlmSymbolLayer *layer, VlmUnitTypes::RenderUnit units, QSize size, const VlmMapUnitScale &scale = VlmMapUnitScale() );

    // Images, painting and geometry.
    static void blurImageInPlace( QImage &image, QRect rect, int radius, bool alphaOnly );
    static void multiplyImageOpacity( QImage *image, qreal opacity );
    static void drawStippledBackground( QPainter *painter, QRect rect );
    static double estimateMaxSymbolBleed( VlmSymbol *symbol, const VlmRenderContext &context );
    static bool pointInPolygon( const QPolygonF &points, QPointF point );
    static QPointF polygonCentroid( const QPolygonF &points );
    static QPointF polygonPointOnSurface( const QPolygonF &points );
    static QPointF pointOnLineWithDistance( QPointF startPoint, QPointF directionPoint, double distance );
    static QList<double> prettyBreaks( double minimum, double maximum, int classes );
};

#endif // VLMSYMBOLLAYERUTILS_H
