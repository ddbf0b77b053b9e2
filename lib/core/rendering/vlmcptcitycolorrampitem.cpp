/*
 * Represents one colour ramp in the archive tree and puts off reading it until needed.
 * Construction records which gradient is meant; init() reads the file, decides whether the item is
 * valid and writes its texts, and runs either from the constructor or on the first icon() request.
 * Previews are cached by size until the next successful init().
 */
#include "vlmcptcitycolorrampitem.h"

#include "vlmsymbollayerutils.h"

#include <QFileInfo>

VlmCptCityColorRampItem::VlmCptCityColorRampItem( VlmCptCityDataItem *parent, const QString &name, const QString &path,
    const QString &variantName, bool initialize )
  : VlmCptCityDataItem( ColorRamp, parent, name, path )
  , mRamp( path, variantName, false, false )
{
  // A ramp is a leaf: marked as populated with no children, it makes hasChildren() answer false
  // and populate() return at once.
  mPopulated = true;
  if ( initialize )
    init();
}

VlmCptCityColorRampItem::VlmCptCityColorRampItem( VlmCptCityDataItem *parent, const QString &name, const QString &path,
    const QStringList &variantList, bool initialize )
  : VlmCptCityDataItem( ColorRamp, parent, name, path )
  , mRamp( path, variantList, QString(), false, false )
{
  mPopulated = true;
  if ( initialize )
    init();
}

void VlmCptCityColorRampItem::init()
{
  // Set before the read, so icon() does not retry a file that failed.
  mInitialized = true;
  mValid = QFileInfo::exists( mRamp.fileName() ) && mRamp.loadFile();
  if ( !mValid )
  {
    mInfo = tr( "Couldn't read the gradient file %1" ).arg( mRamp.fileName() );
    return;
  }
  const QStringList variants = mRamp.variantList();
  mShortInfo = variants.isEmpty() ? mName : tr( "%1 (%2 variants)" ).arg( mName ).arg( variants.size() );
  mInfo = mPath + ( variants.isEmpty() ? QString() : QStringLiteral( " [%1]" ).arg( variants.join( QStringLiteral( ", " ) ) ) );
  mToolTip = mInfo;
  mIcons.clear();
}

bool VlmCptCityColorRampItem::equal( const VlmCptCityDataItem *other )
{
  // The cast yields null for a null pointer or another kind of item, so both compare as unequal.
  const VlmCptCityColorRampItem *item = qobject_cast<const VlmCptCityColorRampItem *>( other );
  return item && item->path() == mPath && item->mRamp.variantName() == mRamp.variantName();
}

QIcon VlmCptCityColorRampItem::icon()
{
  return icon( QSize( 100, 15 ) );
}

QIcon VlmCptCityColorRampItem::icon( QSize size )
{
  for ( const QIcon &icon : std::as_const( mIcons ) )
  {
    if ( icon.availableSizes().contains( size ) )
      return icon;
  }
  if ( !mInitialized )
    init();
  // An invalid or oversized request yields an empty icon that is not cached.
  if ( !mValid || !size.isValid() || size.width() > 4096 || size.height() > 4096 )
    return QIcon();
  // The preview keeps the ramp's proportions: a strip across the middle of the icon.
  VlmCptCityColorRamp ramp( mRamp );
  const QIcon icon( VlmSymbolLayerUtils::colorRampPreviewPixmap( &ramp, size ) );
  mIcons << icon;
  return icon;
}
