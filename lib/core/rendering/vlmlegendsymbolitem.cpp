/*
 * Handles ownership, copying and the scale test of a legend entry. Incoming symbols are cloned,
 * while size legend settings are taken over as passed; the destructor deletes both. Copy
 * construction goes through assignment, which replaces both through their setters.
 */
#include "vlmlegendsymbolitem.h"
#include "vlmdatadefinedsizelegend.h"
#include "vlmsymbol.h"

VlmLegendSymbolItem::VlmLegendSymbolItem( VlmSymbol *symbol, const QString &label, const QString &ruleKey, bool checkable,
    int scaleMinDenom, int scaleMaxDenom, int level, const QString &parentRuleKey )
  : mSymbol( symbol ? symbol->clone() : nullptr )
  , mLabel( label )
  , mKey( ruleKey )
  , mCheckable( checkable )
  , mOriginalSymbolPointer( symbol )
  , mScaleMinDenom( scaleMinDenom )
  , mScaleMaxDenom( scaleMaxDenom )
  , mLevel( level )
  , mParentKey( parentRuleKey )
{
}

VlmLegendSymbolItem::~VlmLegendSymbolItem()
{
  delete mDataDefinedSizeLegendSettings;
  delete mSymbol;
}

// The null member initialisers matter here, as the setters that assignment calls delete the old
// pointers.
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
  // Only the address is copied, so a copy keeps the same legacy key.
  mOriginalSymbolPointer = other.mOriginalSymbolPointer;
  setDataDefinedSizeLegendSettings( other.mDataDefinedSizeLegendSettings ? new VlmDataDefinedSizeLegend( *other.mDataDefinedSizeLegendSettings ) : nullptr );
  mScaleMinDenom = other.mScaleMinDenom;
  mScaleMaxDenom = other.mScaleMaxDenom;
  mLevel = other.mLevel;
  mParentKey = other.mParentKey;
  return *this;
}

void VlmLegendSymbolItem::setSymbol( VlmSymbol *symbol )
{
  // Cloned before the delete, because the argument may be the item's own symbol.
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
  // Limits are inclusive: with 1000 and 5000, scales 1000 and 5000 pass, 999 fails here and 5001
  // below.
  if ( mScaleMinDenom > 0 && mScaleMinDenom > scale )
    return false;
  if ( mScaleMaxDenom > 0 && mScaleMaxDenom < scale )
    return false;
  return true;
}

VlmDataDefinedSizeLegend *VlmLegendSymbolItem::dataDefinedSizeLegendSettings() const
{
  return mDataDefinedSizeLegendSettings;
}

void VlmLegendSymbolItem::setDataDefinedSizeLegendSettings( VlmDataDefinedSizeLegend *settings )
{
  // Passing the pointer already held would otherwise delete it and leave it dangling.
  if ( settings == mDataDefinedSizeLegendSettings )
    return;
  delete mDataDefinedSizeLegendSettings;
  mDataDefinedSizeLegendSettings = settings;
}
