#ifndef VLMRENDERERSLD_P_H
#define VLMRENDERERSLD_P_H

// Helpers shared by the renderers' XML and SLD reading and writing (not part of the public interface).

#include "vlmunittypes.h"
#include "vlmwkbtypes.h"

#include <QList>
#include <QMap>
#include <utility>

#include <QDomElement>
#include <QString>
#include <QStringList>

class VlmSymbol;
class VlmColorRamp;
class QDomDocument;
class VlmExpressionContext;
class VlmMapLayer;

//! The local name of an SLD element, without namespace prefix.
QString vlmSldLocalName( const QDomElement &element );
//! The first child element of parent with the local name, or a null element.
QDomElement vlmSldChild( const QDomElement &parent, const QString &localName );
//! A new symbol of the geometry type built from the symbolizers of an SLD Rule; null when it has none.
VlmSymbol *vlmSymbolFromSldRule( QDomElement &ruleElem, VlmWkbTypes::GeometryType geomType );
//! The text of the se:Name child of an SLD element.
QString vlmSldName( const QDomElement &element );

//! A "colorramp" element holding the ramp's type and properties.
QDomElement vlmSaveColorRamp( const QString &name, const VlmColorRamp *ramp, QDomDocument &doc );
//! A new ramp read from a "colorramp" element, or null.
VlmColorRamp *vlmLoadColorRamp( const QDomElement &element );
//! Appends an ogc:Filter for expression to ruleElem; false when the expression has no SLD form.
bool vlmExpressionToSldFilter( QDomDocument &doc, QDomElement &ruleElem, const QString &expression );
//! The expression of an ogc:Filter element; empty when it has no expression form.
QString vlmSldFilterToExpression( const QDomElement &filterElem );

/**
 * The unit of the sizes of an SE symbolizer \a element (its "uom"), with the factor \a scale
 * that turns its numbers into that unit: millimetres for SE's pixels (0.28 mm, without a
 * "uom"), so that a size keeps its length at every resolution; map units for metres and feet.
 */
VlmUnitTypes::RenderUnit vlmSldSizeUnit( const QDomElement &element, double &scale );
//! A label size (font size, halo radius) in SE pixels (90 DPI).
double vlmSldLabelPixels( double size, VlmUnitTypes::RenderUnit unit );
/**
 * Writes a label rule's filter (an ElseFilter for an else rule) and the narrowest of its scale
 * ranges, each (most zoomed-in, most zoomed-out) denominator with 0 for none, and the layer's
 * "scaleMinDenom"/"scaleMaxDenom" of \a props.
 */
void vlmWriteSldLabelRuleLimits( QDomDocument &doc, QDomElement &ruleElem, const QString &filter, bool elseRule,
                                 const QList<std::pair<double, double>> &scales, const QMap<QString, QString> &props );

/**
 * What of the layer's style SLD cannot hold, and its SLD therefore leaves out (opacity, blend
 * modes, data-defined properties, label shadows ...), each named for the save's message.
 */
QStringList vlmSldUnheldProperties( const VlmMapLayer *layer );

//! Gives a context without scopes one, so that the feature set on it reaches expressions.
void vlmEnsureFeatureScope( VlmExpressionContext &context );

#endif // VLMRENDERERSLD_P_H
