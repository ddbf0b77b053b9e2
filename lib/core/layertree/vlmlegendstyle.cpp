/*
 * Holds the font and margins of one legend component, saves them to XML and reads them back.
 * writeXml() adds a style child element to the element it gets, while readXml() expects that style
 * element itself. Both build the margin attribute names through sideName(), which keeps the two
 * directions in step. The static functions map components to the fixed names used in files and to
 * translated labels for display.
 */
#include "vlmlegendstyle.h"

#include <QCoreApplication>

// No margin is stored here, so margin() gives 0 for each side and writeXml() writes no margin
// attribute until one is set.
VlmLegendStyle::VlmLegendStyle()
{
  mFont.setPointSizeF( 10.0 );
}

void VlmLegendStyle::setMargin( double margin )
{
  mMarginMap[Top] = margin;
  mMarginMap[Bottom] = margin;
  mMarginMap[Left] = margin;
  mMarginMap[Right] = margin;
}

// The names become part of the stored attributes, such as "margin-top". With a changed name,
// readXml() would no longer find margins that were saved before.
static QString sideName( VlmLegendStyle::Side side )
{
  switch ( side )
  {
    case VlmLegendStyle::Top: return QStringLiteral( "top" );
    case VlmLegendStyle::Bottom: return QStringLiteral( "bottom" );
    case VlmLegendStyle::Left: return QStringLiteral( "left" );
    case VlmLegendStyle::Right: return QStringLiteral( "right" );
  }
  return QString();
}

void VlmLegendStyle::writeXml( const QString &name, QDomElement &elem, QDomDocument &doc ) const
{
  if ( elem.isNull() )
    return;
  QDomElement styleElem = doc.createElement( QStringLiteral( "style" ) );
  styleElem.setAttribute( QStringLiteral( "name" ), name );
  for ( Side side : { Top, Bottom, Left, Right } )
  {
    // Only margins that were set are written, so an unset margin stays distinct from one set to 0.
    // Seventeen significant digits let a double survive the round trip unchanged.
    if ( mMarginMap.contains( side ) )
      styleElem.setAttribute( QStringLiteral( "margin-%1" ).arg( sideName( side ) ), QString::number( mMarginMap.value( side ), 'g', 17 ) );
  }
  styleElem.setAttribute( QStringLiteral( "font" ), mFont.toString() );
  elem.appendChild( styleElem );
}

// A missing font attribute keeps the current font, but a missing margin attribute removes the
// margin that was set before. Margin text that is not a number is stored as 0.
void VlmLegendStyle::readXml( const QDomElement &elem, const QDomDocument & )
{
  if ( elem.isNull() )
    return;
  const QString fontText = elem.attribute( QStringLiteral( "font" ) );
  if ( !fontText.isEmpty() )
    mFont.fromString( fontText );
  for ( Side side : { Top, Bottom, Left, Right } )
  {
    const QString attr = QStringLiteral( "margin-%1" ).arg( sideName( side ) );
    if ( elem.hasAttribute( attr ) )
      mMarginMap[side] = elem.attribute( attr ).toDouble();
    else
      mMarginMap.remove( side );
  }
}

VlmLegendStyle::Style VlmLegendStyle::styleFromName( const QString &styleName )
{
  // Compares with the output of styleName(), case included, so a new component must be added to
  // this list as well as to the switch there.
  for ( Style s : { Hidden, Title, Group, Subgroup, Symbol, SymbolLabel } )
    if ( styleName == VlmLegendStyle::styleName( s ) )
      return s;
  return Undefined;
}

QString VlmLegendStyle::styleName( VlmLegendStyle::Style s )
{
  switch ( s )
  {
    case Undefined: return QString();
    case Hidden: return QStringLiteral( "hidden" );
    case Title: return QStringLiteral( "title" );
    case Group: return QStringLiteral( "group" );
    case Subgroup: return QStringLiteral( "subgroup" );
    case Symbol: return QStringLiteral( "symbol" );
    case SymbolLabel: return QStringLiteral( "symbolLabel" );
  }
  return QString();
}

// The text depends on the installed translation, so use styleName() for anything that is stored.
QString VlmLegendStyle::styleLabel( VlmLegendStyle::Style s )
{
  switch ( s )
  {
    case Undefined: return QCoreApplication::translate( "VlmLegendStyle", "Undefined" );
    case Hidden: return QCoreApplication::translate( "VlmLegendStyle", "Hidden" );
    case Title: return QCoreApplication::translate( "VlmLegendStyle", "Title" );
    case Group: return QCoreApplication::translate( "VlmLegendStyle", "Group" );
    case Subgroup: return QCoreApplication::translate( "VlmLegendStyle", "Subgroup" );
    case Symbol: return QCoreApplication::translate( "VlmLegendStyle", "Symbol" );
    case SymbolLabel: return QCoreApplication::translate( "VlmLegendStyle", "Symbol label" );
  }
  return QString();
}
