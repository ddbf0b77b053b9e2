/*
 * Keeps one metadata object per type id, in separate maps for layout items and multiframes, and
 * creates new items and multiframes through it. Metadata comes in through populate() or the two
 * add methods; once accepted it belongs to the registry and points back to it. That back pointer
 * lets either side go first: metadata deleted elsewhere takes itself out of its map, and the
 * registry deletes whatever it still holds. Looking up an unknown id gives null or does nothing.
 */
#include "vlmlayoutitemregistry.h"
#include "vlmapplication.h"
#include "vlmlayoutitemgroup.h"
#include "vlmlayoutitempage.h"
#include "vlmlayoutitemmap.h"
#include "vlmlayoutitemlegend.h"
#include "vlmlayoutitemlabel.h"
#include "vlmlayoutitempicture.h"
#include "vlmlayoutitempolygon.h"
#include "vlmlayoutitempolyline.h"
#include "vlmlayoutitemscalebar.h"
#include "vlmlayoutitemshape.h"
#include "vlmlayoutmultiframe.h"
#include "vlmlayoutframe.h"

VlmLayoutItemAbstractMetadata::~VlmLayoutItemAbstractMetadata()
{
  // Set only on metadata that a registry accepted, so a rejected or copied object removes nothing.
  // As a QPointer it also reads null once the registry is gone.
  if ( mRegistry )
    mRegistry->mMetadata.remove( mType );
}

VlmLayoutMultiFrameAbstractMetadata::~VlmLayoutMultiFrameAbstractMetadata()
{
  if ( mRegistry )
    mRegistry->mMultiFrameMetadata.remove( mType );
}

QIcon VlmLayoutMultiFrameAbstractMetadata::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mActionAddBasicRectangle.svg" ) );
}

VlmLayoutItemRegistry::VlmLayoutItemRegistry( QObject *parent )
  : QObject( parent )
{
}

VlmLayoutItemRegistry::~VlmLayoutItemRegistry()
{
  // The pointers are copied and the maps emptied before the first delete, so no destructor can
  // change a container that is being walked.
  const QList<VlmLayoutItemAbstractMetadata *> items = mMetadata.values();
  const QList<VlmLayoutMultiFrameAbstractMetadata *> frames = mMultiFrameMetadata.values();
  mMetadata.clear();
  mMultiFrameMetadata.clear();
  for ( VlmLayoutItemAbstractMetadata *metadata : items )
  {
    // Clearing the back pointer keeps the metadata's destructor from calling into a registry that
    // is itself being destroyed.
    metadata->mRegistry = nullptr;
    delete metadata;
  }
  for ( VlmLayoutMultiFrameAbstractMetadata *metadata : frames )
  {
    metadata->mRegistry = nullptr;
    delete metadata;
  }
}

// Only the item map is tested, so one item type registered beforehand is enough to make this
// return false and add nothing.
bool VlmLayoutItemRegistry::populate()
{
  if ( !mMetadata.isEmpty() )
    return false;
  // Each function runs only when createItem() is called, so registering a type builds no item.
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutGroup, tr( "Group" ), []( VlmLayout * layout ) { return new VlmLayoutItemGroup( layout ); } ) );
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutPage, tr( "Page" ), []( VlmLayout * layout ) { return new VlmLayoutItemPage( layout ); } ) );
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutMap, tr( "Map" ), []( VlmLayout * layout ) { return new VlmLayoutItemMap( layout ); } ) );
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutLegend, tr( "Legend" ), []( VlmLayout * layout ) { return new VlmLayoutItemLegend( layout ); } ) );
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutPicture, tr( "Picture" ), []( VlmLayout * layout ) { return new VlmLayoutItemPicture( layout ); } ) );
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutLabel, tr( "Label" ), []( VlmLayout * layout ) { return new VlmLayoutItemLabel( layout ); } ) );
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutShape, tr( "Shape" ), []( VlmLayout * layout ) { return new VlmLayoutItemShape( layout ); } ) );
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutPolygon, tr( "Polygon" ), []( VlmLayout * layout ) { return new VlmLayoutItemPolygon( layout ); } ) );
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutPolyline, tr( "Polyline" ), []( VlmLayout * layout ) { return new VlmLayoutItemPolyline( layout ); } ) );
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutScaleBar, tr( "Scale Bar" ), []( VlmLayout * layout ) { return new VlmLayoutItemScaleBar( layout ); } ) );
  // frames and the multiframes whose content they show
  addLayoutItemType( new VlmLayoutItemMetadata( LayoutFrame, tr( "Frame" ), []( VlmLayout * layout ) { return new VlmLayoutFrame( layout, nullptr ); } ) );
  vlmRegisterLayoutMultiFrameTypes( this );
  return true;
}

VlmLayoutItemAbstractMetadata *VlmLayoutItemRegistry::itemMetadata( int type ) const
{
  return mMetadata.value( type );
}

VlmLayoutMultiFrameAbstractMetadata *VlmLayoutItemRegistry::multiFrameMetadata( int type ) const
{
  return mMultiFrameMetadata.value( type );
}

// On false the caller still owns the metadata and has to delete it.
bool VlmLayoutItemRegistry::addLayoutItemType( VlmLayoutItemAbstractMetadata *metadata )
{
  // Metadata held by a registry (this one or another) is not taken twice.
  if ( !metadata || metadata->mRegistry || mMetadata.contains( metadata->type() ) )
    return false;
  mMetadata.insert( metadata->type(), metadata );
  // Set before the signal, so a slot that deletes the metadata or looks it up finds the registry
  // consistent.
  metadata->mRegistry = this;
  emit typeAdded( metadata->type(), metadata->visibleName() );
  return true;
}

// Ids are checked against the multiframe map alone; an item type may use the same number.
bool VlmLayoutItemRegistry::addLayoutMultiFrameType( VlmLayoutMultiFrameAbstractMetadata *metadata )
{
  if ( !metadata || metadata->mRegistry || mMultiFrameMetadata.contains( metadata->type() ) )
    return false;
  mMultiFrameMetadata.insert( metadata->type(), metadata );
  metadata->mRegistry = this;
  emit multiFrameTypeAdded( metadata->type(), metadata->visibleName() );
  return true;
}

VlmLayoutItem *VlmLayoutItemRegistry::createItem( int type, VlmLayout *layout ) const
{
  VlmLayoutItemAbstractMetadata *metadata = mMetadata.value( type );
  if ( !metadata )
    return nullptr;
  // The metadata may itself return null, for instance when its create function is empty, so a
  // known type is no promise of an item.
  return metadata->createItem( layout );
}

VlmLayoutMultiFrame *VlmLayoutItemRegistry::createMultiFrame( int type, VlmLayout *layout ) const
{
  VlmLayoutMultiFrameAbstractMetadata *metadata = mMultiFrameMetadata.value( type );
  if ( !metadata )
    return nullptr;
  return metadata->createMultiFrame( layout );
}

// Items are looked up first: if an id is in both maps, only the item metadata sees the properties.
// An unknown id leaves them unchanged.
void VlmLayoutItemRegistry::resolvePaths( int type, QVariantMap &properties, const VlmPathResolver &pathResolver, bool saving ) const
{
  if ( VlmLayoutItemAbstractMetadata *metadata = mMetadata.value( type ) )
    metadata->resolvePaths( properties, pathResolver, saving );
  else if ( VlmLayoutMultiFrameAbstractMetadata *metadata = mMultiFrameMetadata.value( type ) )
    metadata->resolvePaths( properties, pathResolver, saving );
}

// Multiframe types are not included. The result is a separate map, ordered by id, that does not
// follow later registrations.
QMap<int, QString> VlmLayoutItemRegistry::itemTypes() const
{
  QMap<int, QString> types;
  for ( auto it = mMetadata.constBegin(); it != mMetadata.constEnd(); ++it )
    types.insert( it.key(), it.value()->visibleName() );
  return types;
}
