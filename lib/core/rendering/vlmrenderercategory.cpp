/*
 * Ties a value to the symbol, label and render switch that go with it, and writes the whole as one
 * SLD rule. A category owns its symbol, which may be null: copying clones it, and assignment
 * copies first and then swaps.
 */
#include "vlmrenderercategory.h"

#include "vlmrenderersld_p.h"
#include "vlmsymbol.h"
#include "vlmsymbollayerutils.h"

// Takes ownership of the symbol, so the caller must not delete it or pass it to another category.
VlmRendererCategory::VlmRendererCategory( const QVariant &value, VlmSymbol *symbol, const QString &label, bool render )
  : mValue( value )
  , mSymbol( symbol )
  , mLabel( label )
  , mRender( render )
{
}

VlmRendererCategory::VlmRendererCategory( const VlmRendererCategory &cat )
  : mValue( cat.mValue )
  , mSymbol( cat.mSymbol ? cat.mSymbol->clone() : nullptr )
  , mLabel( cat.mLabel )
  , mRender( cat.mRender )
{
}

VlmRendererCategory::~VlmRendererCategory() = default;

// The argument is already a copy, so a failure while cloning leaves this category untouched. The
// old symbol goes away with the argument.
VlmRendererCategory &VlmRendererCategory::operator=( VlmRendererCategory cat )
{
  swap( cat );
  return *this;
}

// Assignment relies on this, so a new member must be swapped here as well.
void VlmRendererCategory::swap( VlmRendererCategory &other )
{
  std::swap( mValue, other.mValue );
  std::swap( mSymbol, other.mSymbol );
  std::swap( mLabel, other.mLabel );
  std::swap( mRender, other.mRender );
}

void VlmRendererCategory::setSymbol( VlmSymbol *s )
{
  // Resetting to the pointer already held would delete the symbol and leave the category pointing
  // at it.
  if ( mSymbol.get() != s )
    mSymbol.reset( s );
}

QString VlmRendererCategory::dump() const
{
  // The render switch prints as 1 or 0.
  return QStringLiteral( "%1::%2::%3:%4\n" ).arg( mValue.toString(), mLabel, mSymbol ? mSymbol->dump() : QStringLiteral( "(no symbol)" ) ).arg( mRender );
}

void VlmRendererCategory::toSld( QDomDocument &doc, QDomElement &element, QMap<QString, QString> props ) const
{
  // Without an attribute name there is nothing to compare the value with, so no rule is written.
  if ( !mSymbol || props.value( QStringLiteral( "attribute" ) ).isEmpty() )
    return;
  const QString attrName = props.value( QStringLiteral( "attribute" ) );

  QDomElement ruleElem = doc.createElement( QStringLiteral( "se:Rule" ) );
  element.appendChild( ruleElem );
  QDomElement nameElem = doc.createElement( QStringLiteral( "se:Name" ) );
  nameElem.appendChild( doc.createTextNode( mLabel ) );
  ruleElem.appendChild( nameElem );
  QDomElement descrElem = doc.createElement( QStringLiteral( "se:Description" ) );
  QDomElement titleElem = doc.createElement( QStringLiteral( "se:Title" ) );
  // Title used when the label is empty, such as: type is 'road'.
  const QString descrStr = QStringLiteral( "%1 is '%2'" ).arg( attrName, mValue.toString() );
  titleElem.appendChild( doc.createTextNode( !mLabel.isEmpty() ? mLabel : descrStr ) );
  descrElem.appendChild( titleElem );
  ruleElem.appendChild( descrElem );

  // An empty value is the category of all other values: it has no filter of its own.
  if ( !( mValue.isNull() || mValue.toString().isEmpty() ) )
  {
    QDomElement filterElem = doc.createElement( QStringLiteral( "ogc:Filter" ) );
    QDomElement eq = doc.createElement( QStringLiteral( "ogc:PropertyIsEqualTo" ) );
    QDomElement prop = doc.createElement( QStringLiteral( "ogc:PropertyName" ) );
    prop.appendChild( doc.createTextNode( attrName ) );
    QDomElement lit = doc.createElement( QStringLiteral( "ogc:Literal" ) );
    lit.appendChild( doc.createTextNode( mValue.toString() ) );
    eq.appendChild( prop );
    eq.appendChild( lit );
    filterElem.appendChild( eq );
    ruleElem.appendChild( filterElem );
  }
  // Scale limits come after the filter and before the symbolizers, the order the SLD schema
  // expects within a rule.
  VlmSymbolLayerUtils::applyScaleDependency( doc, ruleElem, props );
  mSymbol->toSld( doc, ruleElem, props );
}
