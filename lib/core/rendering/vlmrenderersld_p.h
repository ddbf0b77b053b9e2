#ifndef VLMRENDERERSLD_P_H
#define VLMRENDERERSLD_P_H

// Helpers shared by the renderers' XML and SLD reading and writing (not part of the public interface).

#include "vlmwkbtypes.h"

#include <QDomElement>
#include <QString>

class VlmSymbol;
class VlmColorRamp;
class QDomDocument;
class VlmExpressionContext;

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

//! Gives a context without scopes one, so that the feature set on it reaches expressions.
void vlmEnsureFeatureScope( VlmExpressionContext &context );

#endif // VLMRENDERERSLD_P_H
