#include "vlmlegendsymbolitem.h"
#include "vlmsymbol.h"

VlmLegendSymbolItem::VlmLegendSymbolItem( VlmSymbol *symbol, const QString &label, const QString &ruleKey, bool checkable,
    int scaleMinDenom, int scaleMaxDenom, int level, const QString &parentRuleKey )
  : mSymbol( symbol ? symbol->clone() : nullptr )
  , mLabel( label )
  , mKey( ruleKey )
  , mCheckable( checkable )
  , mScaleMinDenom( scaleMinDenom )
  , mScaleMaxDenom( scaleMaxDenom )
  , mLevel( level )
  , mParentKey( parentRuleKey )
{
}

VlmLegendSymbolItem::~VlmLegendSymbolItem()
{
  delete mSymbol;
}

VlmLegendSymbolItem::VlmLegendSymbolItem( const VlmLegendSymbolItem &other )
{
  *this = other;
}

VlmLegendSymbolItem &VlmLegendSymbolItem::operator=( const VlmLegendSymbolItem &other )
{
  if ( this == &other )
    return *this;
  setSymbol( other.mSymbol );
  mLabel = other.mLabel;
  mKey = other.mKey;
  mCheckable = other.mCheckable;
  mScaleMinDenom = other.mScaleMinDenom;
  mScaleMaxDenom = other.mScaleMaxDenom;
  mLevel = other.mLevel;
  mParentKey = other.mParentKey;
  return *this;
}

void VlmLegendSymbolItem::setSymbol( VlmSymbol *symbol )
{
  VlmSymbol *copy = symbol ? symbol->clone() : nullptr;
  delete mSymbol;
  mSymbol = copy;
}

bool VlmLegendSymbolItem::isScaleOK( double scale ) const
{
  if ( scale <= 0 )
    return true;
  if ( mScaleMinDenom <= 0 && mScaleMaxDenom <= 0 )
    return true;
  if ( mScaleMinDenom > 0 && mScaleMinDenom > scale )
    return false;
  if ( mScaleMaxDenom > 0 && mScaleMaxDenom < scale )
    return false;
  return true;
}
