/*
 * Keeps a list of page sizes, filled with the preset ones on construction and extended by add().
 * Lookups by name and by dimensions walk the list from its start, so where one result is wanted
 * the earliest entry wins, and presets come before added sizes. decodePageSize() builds on the
 * lookup by name.
 */
#include "vlmpagesizeregistry.h"
#include "vlmlayoutmeasurementconverter.h"

#include <QtGlobal>

VlmPageSize::VlmPageSize() = default;

VlmPageSize::VlmPageSize( const QString &name, const VlmLayoutSize &size, const QString &displayName )
  : name( name )
  , size( size )
  , displayName( displayName )
{
}

VlmPageSize::VlmPageSize( const VlmLayoutSize &size )
  : size( size )
{
}

// The display name doesn't count. Sizes are compared by their own operator, without the conversion
// to millimetres that find() makes.
bool VlmPageSize::operator==( const VlmPageSize &other ) const
{
  return name == other.name && size == other.size;
}

bool VlmPageSize::operator!=( const VlmPageSize &other ) const { return !operator==( other ); }

VlmPageSizeRegistry::VlmPageSizeRegistry()
{
  struct Known
  {
    const char *name;
    double width;
    double height;
    VlmUnitTypes::LayoutUnit unit;
  };
  // The order matters for the lookup by dimensions: "Letter" and "ANSI A" are both 8.5 x 11
  // inches, and "Letter" is reported because it comes first.
  static const Known known[] =
  {
    { "A6", 105, 148, VlmUnitTypes::LayoutMillimeters },
    { "A5", 148, 210, VlmUnitTypes::LayoutMillimeters },
    { "A4", 210, 297, VlmUnitTypes::LayoutMillimeters },
    { "A3", 297, 420, VlmUnitTypes::LayoutMillimeters },
    { "A2", 420, 594, VlmUnitTypes::LayoutMillimeters },
    { "A1", 594, 841, VlmUnitTypes::LayoutMillimeters },
    { "A0", 841, 1189, VlmUnitTypes::LayoutMillimeters },
    { "B6", 125, 176, VlmUnitTypes::LayoutMillimeters },
    { "B5", 176, 250, VlmUnitTypes::LayoutMillimeters },
    { "B4", 250, 353, VlmUnitTypes::LayoutMillimeters },
    { "B3", 353, 500, VlmUnitTypes::LayoutMillimeters },
    { "B2", 500, 707, VlmUnitTypes::LayoutMillimeters },
    { "B1", 707, 1000, VlmUnitTypes::LayoutMillimeters },
    { "B0", 1000, 1414, VlmUnitTypes::LayoutMillimeters },
    { "Legal", 8.5, 14, VlmUnitTypes::LayoutInches },
    { "Letter", 8.5, 11, VlmUnitTypes::LayoutInches },
    { "ANSI A", 8.5, 11, VlmUnitTypes::LayoutInches },
    { "ANSI B", 11, 17, VlmUnitTypes::LayoutInches },
    { "ANSI C", 17, 22, VlmUnitTypes::LayoutInches },
    { "ANSI D", 22, 34, VlmUnitTypes::LayoutInches },
    { "ANSI E", 34, 44, VlmUnitTypes::LayoutInches },
    { "Arch A", 9, 12, VlmUnitTypes::LayoutInches },
    { "Arch B", 12, 18, VlmUnitTypes::LayoutInches },
    { "Arch C", 18, 24, VlmUnitTypes::LayoutInches },
    { "Arch D", 24, 36, VlmUnitTypes::LayoutInches },
    { "Arch E", 36, 48, VlmUnitTypes::LayoutInches },
  };
  for ( const Known &k : known )
  {
    const QString name = QString::fromLatin1( k.name );
    mPageSizes << VlmPageSize( name, VlmLayoutSize( k.width, k.height, k.unit ), name );
  }
}

// Duplicates are kept: after adding a second "A4", find( "A4" ) returns both and decodePageSize()
// still picks the preset.
void VlmPageSizeRegistry::add( const VlmPageSize &size )
{
  mPageSizes.append( size );
}

QList<VlmPageSize> VlmPageSizeRegistry::entries() const
{
  return mPageSizes;
}

// The whole name must match apart from case: "a4" finds "A4", but " a4" finds nothing, as trimming
// is left to decodePageSize().
QList<VlmPageSize> VlmPageSizeRegistry::find( const QString &name ) const
{
  QList<VlmPageSize> result;
  for ( const VlmPageSize &size : mPageSizes )
  {
    if ( size.name.compare( name, Qt::CaseInsensitive ) == 0 )
      result << size;
  }
  return result;
}

QString VlmPageSizeRegistry::find( const VlmLayoutSize &size ) const
{
  // Compare in millimetres, so that a size given in another unit still matches.
  const VlmLayoutMeasurementConverter converter;
  const VlmLayoutSize target = converter.convert( size, VlmUnitTypes::LayoutMillimeters );
  for ( const VlmPageSize &pageSize : mPageSizes )
  {
    const VlmLayoutSize candidate = converter.convert( pageSize.size, VlmUnitTypes::LayoutMillimeters );
    // The tolerance absorbs rounding from the conversion. For 11 x 8.5 inches the target is 279.4
    // x 215.9 mm, which fails here against "Letter" (215.9 x 279.4 mm) but passes the rotated test
    // below.
    const bool same = qAbs( candidate.width() - target.width() ) < 0.01 && qAbs( candidate.height() - target.height() ) < 0.01;
    const bool rotated = qAbs( candidate.width() - target.height() ) < 0.01 && qAbs( candidate.height() - target.width() ) < 0.01;
    // An entry without a name that matches gives the same empty result as no match.
    if ( same || rotated )
      return pageSize.name;
  }
  return QString();
}

bool VlmPageSizeRegistry::decodePageSize( const QString &string, VlmPageSize &size )
{
  const QList<VlmPageSize> matches = find( string.trimmed() );
  if ( matches.isEmpty() )
    return false;
  // Reached on success alone, so a failed decode leaves the caller's size untouched.
  size = matches.first();
  return true;
}
