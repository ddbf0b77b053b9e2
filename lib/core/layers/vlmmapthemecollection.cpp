/*
 * Takes named snapshots of a layer tree and puts them back on it, and carries them through the
 * project's XML. A snapshot goes from the tree into a record by createThemeFromCurrentState(),
 * into the collection by insert() or update(), and back onto a tree by applyTheme(). Records refer
 * to live layers, so readXml() needs the project's layers in place before it runs. Elements of
 * layers the project holds as unloaded are kept beside the themes under the same theme name, and
 * writeXml() puts them back.
 */
#include "vlmmapthemecollection.h"

#include "vlmlayertree.h"
#include "vlmlayertreegroup.h"
#include "vlmlayertreelayer.h"
#include "vlmmaplayer.h"
#include "vlmmaplayerstylemanager.h"
#include "vlmproject.h"

namespace
{
  // the identifier of a group: the names from below the root down to it, joined by "/"
  QString groupIdentifier( VlmLayerTreeNode *node, VlmLayerTreeGroup *root )
  {
    // Prepending while climbing turns the child-to-root walk into top-down order: a group "Roads"
    // inside "Base" gives "Base/Roads". The root's own name stays out, and the root itself gives
    // an empty string.
    QStringList names;
    for ( VlmLayerTreeNode *n = node; n && n != root; n = n->parent() )
      names.prepend( n->name() );
    return names.join( '/' );
  }

  // A QSet has no fixed order, so the items are sorted to give the same XML for the same set on
  // each save.
  void writeStringSet( QDomDocument &doc, QDomElement &parent, const QString &listTag, const QString &itemTag, const QString &layerId, const QSet<QString> &items )
  {
    QDomElement list = doc.createElement( listTag );
    list.setAttribute( QStringLiteral( "id" ), layerId );
    QStringList sorted = items.values();
    sorted.sort();
    for ( const QString &item : std::as_const( sorted ) )
    {
      QDomElement e = doc.createElement( itemTag );
      e.setAttribute( QStringLiteral( "id" ), item );
      list.appendChild( e );
    }
    parent.appendChild( list );
  }

  // A null list element has no children, so a missing list reads as an empty set.
  QSet<QString> readStringSet( const QDomElement &list, const QString &itemTag )
  {
    QSet<QString> items;
    for ( QDomElement e = list.firstChildElement( itemTag ); !e.isNull(); e = e.nextSiblingElement( itemTag ) )
      items.insert( e.attribute( QStringLiteral( "id" ) ) );
    return items;
  }
}

void VlmMapThemeCollection::MapThemeLayerRecord::setLayer( VlmMapLayer *layer )
{
  mLayer = layer;
}

// Drops the first match only and returns at once, as the indexes behind it have shifted. A null
// argument matches the first record whose layer is gone.
void VlmMapThemeCollection::MapThemeRecord::removeLayerRecord( VlmMapLayer *layer )
{
  for ( int i = 0; i < mLayerRecords.count(); ++i )
    if ( mLayerRecords.at( i ).layer() == layer )
    {
      mLayerRecords.removeAt( i );
      return;
    }
}

// Does not look for an earlier record of the same layer; where there are two, validLayerRecords()
// gives the later one.
void VlmMapThemeCollection::MapThemeRecord::addLayerRecord( const VlmMapThemeCollection::MapThemeLayerRecord &record )
{
  mLayerRecords << record;
}

// Records whose layer was destroyed are left out. As the result is a hash, comparing two themes
// through it ignores the order of their records.
QHash<VlmMapLayer *, VlmMapThemeCollection::MapThemeLayerRecord> VlmMapThemeCollection::MapThemeRecord::validLayerRecords() const
{
  QHash<VlmMapLayer *, MapThemeLayerRecord> valid;
  for ( const MapThemeLayerRecord &record : mLayerRecords )
    if ( record.layer() )
      valid.insert( record.layer(), record );
  return valid;
}

// The collection has no QObject parent, so whoever creates it must delete it. A null project
// leaves through the early return in setProject().
VlmMapThemeCollection::VlmMapThemeCollection( VlmProject *project )
  : QObject( nullptr )
{
  setProject( project );
}

VlmMapThemeCollection::~VlmMapThemeCollection()
{
  mMapThemes.clear();
}

// The themes stay when the project changes. The old project is disconnected first, or its layer
// removals would go on editing them.
void VlmMapThemeCollection::setProject( VlmProject *project )
{
  if ( project == mProject.data() )
    return;
  if ( mProject )
    disconnect( mProject.data(), nullptr, this, nullptr );
  mProject = project;
  if ( mProject )
    connect( mProject.data(), static_cast<void ( VlmProject::* )( const QStringList & )>( &VlmProject::layersWillBeRemoved ),
             this, &VlmMapThemeCollection::registryLayersRemoved );
  emit projectChanged();
}

// Layers are matched by reading the ID through the live pointer, so this must run while they still
// exist. Records whose layer is already gone are left alone.
void VlmMapThemeCollection::registryLayersRemoved( const QStringList &layerIds )
{
  // a theme forgets the layers that leave the project
  bool changed = false;
  // by name: a slot of mapThemeChanged may remove themes or clear the collection
  const QStringList names = mMapThemes.keys();
  for ( const QString &name : names )
  {
    auto it = mMapThemes.find( name );
    if ( it == mMapThemes.end() )
      continue;
    // This is a copy, so the shortened list has to be stored back in the theme below.
    QList<MapThemeLayerRecord> records = it->layerRecords();
    const int before = records.count();
    records.erase( std::remove_if( records.begin(), records.end(), [&layerIds]( const MapThemeLayerRecord & r )
    {
      return r.layer() && layerIds.contains( r.layer()->id() );
    } ), records.end() );
    if ( records.count() != before )
    {
      it->setLayerRecords( records );
      changed = true;
      // The iterator must not be used after this emit, since a slot may have changed the map; the
      // next turn looks its theme up afresh.
      emit mapThemeChanged( name );
    }
  }
  if ( changed )
    emit mapThemesChanged();
}

// Elements kept for unloaded layers under this name are not touched, so a theme that replaces
// another still writes them out.
void VlmMapThemeCollection::insert( const QString &name, const VlmMapThemeCollection::MapThemeRecord &state )
{
  mMapThemes.insert( name, state );
  emit mapThemesChanged();
}

// An unknown name changes nothing and emits nothing.
void VlmMapThemeCollection::update( const QString &name, const VlmMapThemeCollection::MapThemeRecord &state )
{
  if ( !mMapThemes.contains( name ) )
    return;
  mMapThemes[name] = state;
  emit mapThemeChanged( name );
  emit mapThemesChanged();
}

void VlmMapThemeCollection::removeMapTheme( const QString &name )
{
  // Dropped along with the theme, or a later theme of the same name would be saved with these
  // elements.
  mUnloadedLayerElements.remove( name );
  if ( mMapThemes.remove( name ) )
    emit mapThemesChanged();
}

void VlmMapThemeCollection::clear()
{
  // Cleared ahead of the early return, so that they go even when there are no themes; the signal
  // is only for themes that were really removed.
  mUnloadedLayerElements.clear();
  mUnloadedDocument = QDomDocument();
  if ( mMapThemes.isEmpty() )
    return;
  mMapThemes.clear();
  emit mapThemesChanged();
}

QStringList VlmMapThemeCollection::mapThemeVisibleLayerIds( const QString &name ) const
{
  QStringList ids;
  for ( VlmMapLayer *layer : mapThemeVisibleLayers( name ) )
    ids << layer->id();
  return ids;
}

// With a tree order of A, B, C and records for C, X, A, where X is not in the tree, the result is
// A, C, X. An unknown theme gives an empty list.
QList<VlmMapLayer *> VlmMapThemeCollection::mapThemeVisibleLayers( const QString &name ) const
{
  QList<VlmMapLayer *> layers;
  const auto records = mMapThemes.value( name ).validLayerRecords();
  // in the order of the layer tree; layers the tree does not show come last
  for ( VlmMapLayer *layer : masterLayerOrder() )
    if ( records.contains( layer ) )
      layers << layer;
  // The contains() check skips the layers placed by the first loop and also any repeated record.
  for ( const MapThemeLayerRecord &record : mMapThemes.value( name ).layerRecords() )
    if ( record.layer() && !layers.contains( record.layer() ) )
      layers << record.layer();
  return layers;
}

// A layer is left out when its record names no style or the style comes back invalid. For the
// layer's current style the manager reads the layer itself, so the XML shows its present look.
QMap<QString, QString> VlmMapThemeCollection::mapThemeStyleOverrides( const QString &name )
{
  QMap<QString, QString> overrides;
  for ( const MapThemeLayerRecord &record : mMapThemes.value( name ).layerRecords() )
  {
    VlmMapLayer *layer = record.layer();
    if ( !layer || !record.usingCurrentStyle || !layer->styleManager() )
      continue;
    const VlmMapLayerStyle style = layer->styleManager()->style( record.currentStyle );
    if ( style.isValid() )
      overrides.insert( layer->id(), style.xmlData() );
  }
  return overrides;
}

VlmMapThemeCollection::MapThemeRecord VlmMapThemeCollection::createThemeFromCurrentState( VlmLayerTreeGroup *root, VlmLayerTreeModel * )
{
  MapThemeRecord record;
  if ( !root )
    return record;
  for ( VlmLayerTreeLayer *node : root->findLayers() )
  {
    VlmMapLayer *layer = node->layer();
    if ( !layer || !node->isVisible() )
      continue;
    MapThemeLayerRecord layerRecord( layer );
    if ( layer->styleManager() )
    {
      // The flag is needed beside the name because the default style's name is empty, so an empty
      // name alone could not tell "default style" from "no style recorded".
      layerRecord.usingCurrentStyle = true;
      layerRecord.currentStyle = layer->styleManager()->currentStyle();
    }
    layerRecord.expandedLayerNode = node->isExpanded();
    const QStringList expandedLegend = node->customProperty( QStringLiteral( "expandedLegendNodes" ) ).toStringList();
    layerRecord.expandedLegendItems = QSet<QString>( expandedLegend.begin(), expandedLegend.end() );
    record.addLayerRecord( layerRecord );
  }
  // Groups are recorded whether or not they hold a visible layer.
  QSet<QString> expandedGroups;
  for ( VlmLayerTreeGroup *group : root->findGroups() )
    if ( group->isExpanded() )
      expandedGroups.insert( groupIdentifier( group, root ) );
  // Set even when no group is expanded, so that applying the theme collapses them all instead of
  // leaving them as they are.
  record.setHasExpandedStateInfo( true );
  record.setExpandedGroupNodes( expandedGroups );
  return record;
}

// A null root or an unknown name leaves the tree as it is.
void VlmMapThemeCollection::applyTheme( const QString &name, VlmLayerTreeGroup *root, VlmLayerTreeModel * )
{
  if ( !root || !mMapThemes.contains( name ) )
    return;
  // Worked on as a copy, so slots that run while the tree changes can edit the collection without
  // disturbing this loop.
  const MapThemeRecord theme = mMapThemes.value( name );
  const auto records = theme.validLayerRecords();
  for ( VlmLayerTreeLayer *node : root->findLayers() )
  {
    VlmMapLayer *layer = node->layer();
    if ( !layer )
      continue;
    const auto it = records.constFind( layer );
    const bool visible = it != records.constEnd();
    node->setItemVisibilityChecked( visible );
    if ( !visible )
      continue;
    // The result is ignored: if the style no longer exists, the layer keeps the one it has and is
    // still shown.
    if ( it->usingCurrentStyle && layer->styleManager() )
      layer->styleManager()->setCurrentStyle( it->currentStyle );
    if ( theme.hasExpandedStateInfo() )
    {
      node->setExpanded( it->expandedLayerNode );
      const QStringList expandedLegend = it->expandedLegendItems.values();
      if ( expandedLegend.isEmpty() )
        node->removeCustomProperty( QStringLiteral( "expandedLegendNodes" ) );
      else
        node->setCustomProperty( QStringLiteral( "expandedLegendNodes" ), expandedLegend );
    }
  }
  // a group that holds layers is checked exactly when one of them is in the theme
  for ( VlmLayerTreeGroup *group : root->findGroups() )
  {
    // A group without layers says nothing about the theme, so its check state is left alone.
    const QList<VlmLayerTreeLayer *> nodes = group->findLayers();
    if ( nodes.isEmpty() )
      continue;
    // For a group holding A and B and a theme with only B, the group is checked while A stays
    // unchecked.
    bool any = false;
    for ( VlmLayerTreeLayer *node : nodes )
      any = any || ( node->layer() && records.contains( node->layer() ) );
    group->setItemVisibilityChecked( any );
  }
  if ( !theme.hasExpandedStateInfo() )
    return;
  // Groups the theme does not list are collapsed. Identifiers are relative to the root, so this
  // root must match the one the theme was taken from.
  for ( VlmLayerTreeGroup *group : root->findGroups() )
    group->setExpanded( theme.expandedGroupNodes().contains( groupIdentifier( group, root ) ) );
}

// The order comes from the project's own tree, not from a root given to applyTheme(); without a
// project it is empty.
QList<VlmMapLayer *> VlmMapThemeCollection::masterLayerOrder() const
{
  if ( !mProject )
    return QList<VlmMapLayer *>();
  return mProject->layerTreeRoot()->layerOrder();
}

QList<VlmMapLayer *> VlmMapThemeCollection::masterVisibleLayers() const
{
  QList<VlmMapLayer *> layers;
  if ( !mProject )
    return layers;
  VlmLayerTree *root = mProject->layerTreeRoot();
  for ( VlmMapLayer *layer : root->layerOrder() )
  {
    // The layer order may name a layer that has no node in the tree, hence the null check.
    const VlmLayerTreeLayer *node = root->findLayer( layer );
    if ( node && node->isVisible() )
      layers << layer;
  }
  return layers;
}

// Replaces all themes, also when the document has none, and then still emits mapThemesChanged().
void VlmMapThemeCollection::readXml( const QDomDocument &doc )
{
  mMapThemes.clear();
  mUnloadedLayerElements.clear();
  mUnloadedDocument = QDomDocument();
  // keeps a theme's element of a layer that the project could not load
  auto keepUnloaded = [this]( const QString &theme, const QDomElement &e )
  {
    // Elements of layers the project does not know as unloaded are dropped here.
    if ( !mProject || !mProject->isUnloadedLayer( e.attribute( QStringLiteral( "id" ) ) ) )
      return;
    // An XML document can have only one root element, so the kept elements gather under a single
    // one.
    if ( mUnloadedDocument.documentElement().isNull() )
      mUnloadedDocument.appendChild( mUnloadedDocument.createElement( QStringLiteral( "unloaded" ) ) );
    // The deep import makes a copy owned by the member document, independent of the one being
    // read.
    mUnloadedLayerElements[theme] << mUnloadedDocument.documentElement().appendChild( mUnloadedDocument.importNode( e, true ) ).toElement();
  };
  const QDomElement presets = doc.documentElement().firstChildElement( QStringLiteral( "visibility-presets" ) );
  for ( QDomElement preset = presets.firstChildElement( QStringLiteral( "visibility-preset" ) ); !preset.isNull();
        preset = preset.nextSiblingElement( QStringLiteral( "visibility-preset" ) ) )
  {
    const QString name = preset.attribute( QStringLiteral( "name" ) );
    MapThemeRecord record;
    // Maps a layer ID to its position in the list, so that the legend elements read afterwards can
    // find their record.
    QHash<QString, int> recordIndex;
    QList<MapThemeLayerRecord> records;
    for ( QDomElement e = preset.firstChildElement( QStringLiteral( "layer" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "layer" ) ) )
    {
      VlmMapLayer *layer = mProject ? mProject->mapLayer( e.attribute( QStringLiteral( "id" ) ) ) : nullptr;
      if ( !layer )
      {
        keepUnloaded( name, e );
        continue;
      }
      MapThemeLayerRecord layerRecord( layer );
      layerRecord.usingCurrentStyle = e.attribute( QStringLiteral( "style-use" ) ) == QLatin1String( "1" );
      layerRecord.currentStyle = e.attribute( QStringLiteral( "style" ) );
      layerRecord.expandedLayerNode = e.attribute( QStringLiteral( "expanded" ) ) == QLatin1String( "1" );
      recordIndex.insert( layer->id(), records.count() );
      records << layerRecord;
    }
    for ( QDomElement e = preset.firstChildElement( QStringLiteral( "checked-legend-nodes" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "checked-legend-nodes" ) ) )
    {
      const int i = recordIndex.value( e.attribute( QStringLiteral( "id" ) ), -1 );
      if ( i < 0 )
      {
        keepUnloaded( name, e );
        continue;
      }
      // The element's presence sets the flag, even with no items in it: "nothing checked" differs
      // from "no legend information".
      records[i].usingLegendItems = true;
      records[i].checkedLegendItems = readStringSet( e, QStringLiteral( "checked-legend-node" ) );
    }
    for ( QDomElement e = preset.firstChildElement( QStringLiteral( "expanded-legend-nodes" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "expanded-legend-nodes" ) ) )
    {
      const int i = recordIndex.value( e.attribute( QStringLiteral( "id" ) ), -1 );
      if ( i < 0 )
        keepUnloaded( name, e );
      else
        records[i].expandedLegendItems = readStringSet( e, QStringLiteral( "expanded-legend-node" ) );
    }
    record.setLayerRecords( records );
    record.setHasExpandedStateInfo( preset.attribute( QStringLiteral( "has-expanded-info" ) ) == QLatin1String( "1" ) );
    record.setExpandedGroupNodes( readStringSet( preset.firstChildElement( QStringLiteral( "expanded-group-nodes" ) ), QStringLiteral( "expanded-group-node" ) ) );
    mMapThemes.insert( name, record );
  }
  emit mapThemesChanged();
}

void VlmMapThemeCollection::writeXml( QDomDocument &doc )
{
  QDomElement root = doc.documentElement();
  if ( root.isNull() )
  {
    root = doc.createElement( QStringLiteral( "vlm" ) );
    doc.appendChild( root );
  }
  // An earlier section is removed first, so writing twice into one document does not double the
  // themes.
  QDomElement old = root.firstChildElement( QStringLiteral( "visibility-presets" ) );
  if ( !old.isNull() )
    root.removeChild( old );
  QDomElement presets = doc.createElement( QStringLiteral( "visibility-presets" ) );
  for ( auto it = mMapThemes.constBegin(); it != mMapThemes.constEnd(); ++it )
  {
    QDomElement preset = doc.createElement( QStringLiteral( "visibility-preset" ) );
    preset.setAttribute( QStringLiteral( "name" ), it.key() );
    preset.setAttribute( QStringLiteral( "has-expanded-info" ), it->hasExpandedStateInfo() ? 1 : 0 );
    for ( const MapThemeLayerRecord &record : it->layerRecords() )
    {
      if ( !record.layer() )
        continue;
      const QString id = record.layer()->id();
      QDomElement e = doc.createElement( QStringLiteral( "layer" ) );
      e.setAttribute( QStringLiteral( "id" ), id );
      e.setAttribute( QStringLiteral( "visible" ), 1 );
      e.setAttribute( QStringLiteral( "style-use" ), record.usingCurrentStyle ? 1 : 0 );
      e.setAttribute( QStringLiteral( "style" ), record.currentStyle );
      e.setAttribute( QStringLiteral( "expanded" ), record.expandedLayerNode ? 1 : 0 );
      preset.appendChild( e );
      // Written even when the set is empty, since readXml() takes the flag from the element; the
      // expanded items carry no flag and are written only when there are some.
      if ( record.usingLegendItems )
        writeStringSet( doc, preset, QStringLiteral( "checked-legend-nodes" ), QStringLiteral( "checked-legend-node" ), id, record.checkedLegendItems );
      if ( !record.expandedLegendItems.isEmpty() )
        writeStringSet( doc, preset, QStringLiteral( "expanded-legend-nodes" ), QStringLiteral( "expanded-legend-node" ), id, record.expandedLegendItems );
    }
    // the layers that the project could not load keep their places in the theme
    for ( const QDomElement &e : mUnloadedLayerElements.value( it.key() ) )
      if ( mProject && mProject->isUnloadedLayer( e.attribute( QStringLiteral( "id" ) ) ) )
        preset.appendChild( doc.importNode( e, true ) );
    QDomElement groups = doc.createElement( QStringLiteral( "expanded-group-nodes" ) );
    QStringList sorted = it->expandedGroupNodes().values();
    sorted.sort();
    for ( const QString &group : std::as_const( sorted ) )
    {
      QDomElement e = doc.createElement( QStringLiteral( "expanded-group-node" ) );
      e.setAttribute( QStringLiteral( "id" ), group );
      groups.appendChild( e );
    }
    preset.appendChild( groups );
    presets.appendChild( preset );
  }
  root.appendChild( presets );
}
