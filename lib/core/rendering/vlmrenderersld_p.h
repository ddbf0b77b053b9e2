#ifndef VLMRENDERERSLD_P_H
#define VLMRENDERERSLD_P_H

// Helpers shared by the renderers' SLD reading and writing (not part of the public interface).

#include "vlmwkbtypes.h"

#include <QDomElement>
#include <QString>

class VlmSymbol;

//! The local name of an SLD element, without namespace prefix.
QString vlmSldLocalName( const QDomElement &element );
//! The first child element of parent with the local name, or a null element.
QDomElement vlmSldChild( const QDomElement &parent, const QString &localName );
//! A new symbol of the geometry type built from the symbolizers of an SLD Rule; null when it has none.
VlmSymbol *vlmSymbolFromSldRule( QDomElement &ruleElem, VlmWkbTypes::GeometryType geomType );
//! The text of the se:Name child of an SLD element.
QString vlmSldName( const QDomElement &element );

#endif // VLMRENDERERSLD_P_H
