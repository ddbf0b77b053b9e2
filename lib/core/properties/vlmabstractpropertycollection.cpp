/*
 * Stores a property collection as XML by way of its variant form, and evaluates single properties
 * to typed values with a fallback. The two XML methods only wrap toVariant() and loadVariant(),
 * which subclasses implement, so the stored state is decided there. The typed getters share one
 * path: ok is cleared, an inactive key gives the default, and otherwise the property evaluates
 * itself and reports through ok.
 */
#include "vlmabstractpropertycollection.h"

#include "vlmexpressioncontext.h"
#include "vlmxmlutils.h"

#include <QDomDocument>

VlmAbstractPropertyCollection::VlmAbstractPropertyCollection( const QString &name )
  : mName( name )
{
}

bool VlmAbstractPropertyCollection::writeXml( QDomElement &collectionElem, const VlmPropertiesDefinition &definitions ) const
{
  // A null element belongs to no document, so there would be nowhere to create or attach the
  // variant's node.
  if ( collectionElem.isNull() )
    return false;
  QDomDocument doc = collectionElem.ownerDocument();
  const QVariant collection = toVariant( definitions );
  collectionElem.appendChild( VlmXmlUtils::writeVariant( collection, doc ) );
  return true;
}

bool VlmAbstractPropertyCollection::readXml( const QDomElement &collectionElem, const VlmPropertiesDefinition &definitions )
{
  const QDomElement optionElem = collectionElem.firstChildElement( QStringLiteral( "Option" ) );
  // Without a stored variant, loadVariant() is not called and the collection keeps its present
  // state.
  if ( optionElem.isNull() )
    return false;
  const QVariant collection = VlmXmlUtils::readVariant( optionElem );
  return loadVariant( collection, definitions );
}

QString VlmAbstractPropertyCollection::valueAsString( int key, const VlmExpressionContext &context, const QString &defaultString, bool *ok ) const
{
  // Cleared before the early return, so that a default given for an inactive key is not taken for
  // a value.
  if ( ok )
    *ok = false;
  if ( !isActive( key ) )
    return defaultString;
  return property( key ).valueAsString( context, defaultString, ok );
}

QColor VlmAbstractPropertyCollection::valueAsColor( int key, const VlmExpressionContext &context, const QColor &defaultColor, bool *ok ) const
{
  if ( ok )
    *ok = false;
  if ( !isActive( key ) )
    return defaultColor;
  return property( key ).valueAsColor( context, defaultColor, ok );
}

double VlmAbstractPropertyCollection::valueAsDouble( int key, const VlmExpressionContext &context, double defaultValue, bool *ok ) const
{
  if ( ok )
    *ok = false;
  if ( !isActive( key ) )
    return defaultValue;
  return property( key ).valueAsDouble( context, defaultValue, ok );
}

int VlmAbstractPropertyCollection::valueAsInt( int key, const VlmExpressionContext &context, int defaultValue, bool *ok ) const
{
  if ( ok )
    *ok = false;
  if ( !isActive( key ) )
    return defaultValue;
  return property( key ).valueAsInt( context, defaultValue, ok );
}

// With a default of true, an inactive key returns true and leaves ok false; only ok tells this
// from a property that evaluated to true.
bool VlmAbstractPropertyCollection::valueAsBool( int key, const VlmExpressionContext &context, bool defaultValue, bool *ok ) const
{
  if ( ok )
    *ok = false;
  if ( !isActive( key ) )
    return defaultValue;
  return property( key ).valueAsBool( context, defaultValue, ok );
}
