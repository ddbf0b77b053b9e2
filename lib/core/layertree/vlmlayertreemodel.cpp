/*
 * Presents a layer tree to Qt views as a one-column item model, with the legend entries of a layer
 * as flat child rows below its layer node. The pointer inside an index is either a tree node or a
 * legend node, and a cast of it decides which branch answers. Signals of the tree are turned into
 * row insertions and removals, while signals of the layers rebuild or repaint. For each layer node
 * mLegend keeps the full list of legend nodes and the part that is shown, and mLegendParents leads
 * back from a legend node. The scale and map filters change only the shown part.
 */
#include "vlmlayertreemodel.h"
#include "vlmfeaturereadcheck.h"

#include "vlmlayertree.h"
#include "vlmlayertreelayer.h"
#include "vlmlayertreemodellegendnode.h"
#include "vlmmaplayer.h"
#include "vlmmaplayerlegend.h"
#include "vlmmaplayerlegendutils.h"
#include "vlmmapsettings.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmfeaturerenderer.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmrendercontext.h"
#include "vlmvectorlayer.h"

#include <QGuiApplication>
#include <QDomDocument>
#include <QMimeData>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

static const QString MIME_TYPE = QStringLiteral( "application/velm.layertreemodeldata" );

static QObject *indexObject( const QModelIndex &index )
{
  // Pointers are converted to QObject before createIndex stores them as void pointers, so this
  // cast gets back exactly the type that went in. An index made from an unconverted derived
  // pointer would break that rule.
  return index.isValid() ? static_cast<QObject *>( index.internalPointer() ) : nullptr;
}

VlmLayerTreeModel::VlmLayerTreeModel( VlmLayerTree *rootNode, QObject *parent )
  : QAbstractItemModel( parent )
  , mRootNode( rootNode )
  , mFlags( ShowLegend | AllowLegendChangeState | DeferredLegendInvalidation )
{
  // The default flags show legends and let their items be checked; renaming, reordering and
  // changing the visibility of tree nodes stay off until a caller sets those flags.
  mFontLayer.setBold( true );
  connectToRootNode();
}

VlmLayerTreeModel::~VlmLayerTreeModel()
{
  // Legend nodes are also QObject children of the model. Deleting them here takes them out of the
  // child list, so the QObject destructor doesn't delete them a second time.
  legendCleanup();
}

// ---- tree nodes and indexes

VlmLayerTreeNode *VlmLayerTreeModel::index2node( const QModelIndex &index ) const
{
  // Qt's invalid index stands for the invisible root. A legend index fails the cast below and
  // gives null, which callers use to tell the two kinds apart.
  if ( !index.isValid() )
    return mRootNode;
  return qobject_cast<VlmLayerTreeNode *>( indexObject( index ) );
}

QModelIndex VlmLayerTreeModel::node2index( VlmLayerTreeNode *node ) const
{
  // The root itself, a null node and a detached node all give an invalid index, so a caller that
  // must tell them apart has to test the node first.
  if ( !node || !node->parent() )
    return QModelIndex();
  const QModelIndex parentIndex = node2index( node->parent() );
  if ( node->parent() != mRootNode && !parentIndex.isValid() )
    return QModelIndex(); // a node of another tree
  // The recursion has resolved the ancestors by now. For a layer at row 0 in a group at row 2 of
  // the root, the group's index is made first from row 2, and then row 0 is looked up below it.
  const int row = node->parent()->children().indexOf( node );
  return index( row, 0, parentIndex );
}

static bool isAncestorIn( VlmLayerTreeNode *node, const QList<VlmLayerTreeNode *> &nodes )
{
  for ( VlmLayerTreeNode *p = node->parent(); p; p = p->parent() )
    if ( nodes.contains( p ) )
      return true;
  return false;
}

QList<VlmLayerTreeNode *> VlmLayerTreeModel::indexes2nodes( const QModelIndexList &list, bool skipInternal ) const
{
  QList<VlmLayerTreeNode *> nodes;
  for ( const QModelIndex &index : list )
  {
    // Only column 0 counts and repeated nodes are dropped, so one node can't be returned twice
    // however the selection was made.
    if ( index.column() != 0 || !index.isValid() )
      continue;
    VlmLayerTreeNode *node = index2node( index );
    if ( node && !nodes.contains( node ) )
      nodes << node;
  }
  if ( !skipInternal )
    return nodes;
  // Keeps the outermost nodes. If a group and a layer inside it are both selected, just the group
  // remains: its XML already contains the layer, and writing both would make two copies on a drop.
  QList<VlmLayerTreeNode *> outer;
  for ( VlmLayerTreeNode *node : std::as_const( nodes ) )
    if ( !isAncestorIn( node, nodes ) )
      outer << node;
  return outer;
}

int VlmLayerTreeModel::rowCount( const QModelIndex &parent ) const
{
  // By Qt's convention only column 0 has children.
  if ( parent.column() > 0 )
    return 0;
  if ( VlmLayerTreeModelLegendNode *legendNode = index2legendNode( parent ) )
    return legendNodeRowCount( legendNode );
  VlmLayerTreeNode *node = index2node( parent );
  if ( !node )
    return 0;
  // The children of a layer node in this model are its legend rows, not the node's own child list,
  // so this case must come before the general count.
  if ( VlmLayerTree::isLayer( node ) )
    return legendRootRowCount( static_cast<VlmLayerTreeLayer *>( node ) );
  return node->children().count();
}

int VlmLayerTreeModel::columnCount( const QModelIndex & ) const
{
  return 1;
}

QModelIndex VlmLayerTreeModel::index( int row, int column, const QModelIndex &parent ) const
{
  // rowCount applies the same branching as the code below, so this check also covers the unguarded
  // at( row ) on the child list. Views and the recursive walks may therefore ask for a row that is
  // out of range and get an invalid index.
  if ( column < 0 || column >= columnCount( parent ) || row < 0 || row >= rowCount( parent ) )
    return QModelIndex();
  if ( VlmLayerTreeModelLegendNode *legendNode = index2legendNode( parent ) )
    return legendNodeIndex( row, column, legendNode );
  VlmLayerTreeNode *node = index2node( parent );
  if ( !node )
    return QModelIndex();
  if ( VlmLayerTree::isLayer( node ) )
    return legendRootIndex( row, column, static_cast<VlmLayerTreeLayer *>( node ) );
  return createIndex( row, column, static_cast<QObject *>( node->children().at( row ) ) );
}

QModelIndex VlmLayerTreeModel::parent( const QModelIndex &child ) const
{
  if ( !child.isValid() )
    return QModelIndex();
  // A tree node is tried first, and a legend node only when that cast fails; the parent of a
  // legend row is the index of its layer node.
  if ( VlmLayerTreeNode *node = index2node( child ) )
    return indexOfParentLayerTreeNode( node->parent() );
  if ( VlmLayerTreeModelLegendNode *legendNode = index2legendNode( child ) )
    return legendParent( legendNode );
  return QModelIndex();
}

QModelIndex VlmLayerTreeModel::indexOfParentLayerTreeNode( VlmLayerTreeNode *parentNode ) const
{
  if ( !parentNode || !parentNode->parent() )
    return QModelIndex(); // the root has no index
  VlmLayerTreeNode *grandParent = parentNode->parent();
  // The row is the position of the parent among its own siblings, not that of the child the view
  // asked about. A layer at row 5 in a group at row 1 thus gets a parent index with row 1.
  const int row = grandParent->children().indexOf( parentNode );
  if ( row < 0 )
    return QModelIndex();
  return createIndex( row, 0, static_cast<QObject *>( parentNode ) );
}

static bool layerInScale( VlmMapLayer *layer, double scale )
{
  // Counts as in scale whenever nothing can be compared: no layer, no filter scale (zero or
  // below), or a layer without scale limits. The callers then leave the text undimmed.
  return !layer || scale <= 0 || !layer->hasScaleBasedVisibility() || layer->isInScaleRange( scale );
}

QVariant VlmLayerTreeModel::data( const QModelIndex &index, int role ) const
{
  if ( !index.isValid() || index.column() > 0 )
    return QVariant();

  if ( VlmLayerTreeModelLegendNode *legendNode = index2legendNode( index ) )
    return legendNodeData( legendNode, role );

  VlmLayerTreeNode *node = index2node( index );
  if ( !node )
    return QVariant();

  if ( role == Qt::DisplayRole || role == Qt::EditRole )
    return node->name();
  if ( role == Qt::DecorationRole && index.column() == 0 )
  {
    // Only groups have an icon of their own. A layer shows the image of its embedded legend node,
    // if it has one, and otherwise nothing.
    if ( VlmLayerTree::isGroup( node ) )
      return iconGroup();
    VlmLayerTreeLayer *nodeLayer = static_cast<VlmLayerTreeLayer *>( node );
    if ( !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    {
      // icons need an application of the GUI kind: the embedded node's own image instead
      VlmLayerTreeModelLegendNode *legendNode = legendNodeEmbeddedInParent( nodeLayer );
      return legendNode ? legendNode->data( Qt::DecorationRole ) : QVariant();
    }
    const QIcon embedded = legendIconEmbeddedInParent( nodeLayer );
    if ( !embedded.isNull() )
      return embedded;
    return QVariant();
  }
  if ( role == Qt::CheckStateRole )
  {
    if ( !testFlag( AllowNodeChangeVisibility ) )
      return QVariant();
    // Reports the node's own check mark. The dimmed text under Qt::ForegroundRole asks isVisible()
    // instead, so the two roles answer different questions.
    return node->itemVisibilityChecked() ? Qt::Checked : Qt::Unchecked;
  }
  if ( role == Qt::FontRole )
  {
    QFont f = layerTreeNodeFont( node->nodeType() );
    // The underline depends on mCurrentIndex alone, which is why setCurrentIndex has to repaint
    // both the old and the new row.
    if ( index == mCurrentIndex )
      f.setUnderline( true );
    return f;
  }
  if ( role == Qt::ForegroundRole && qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
  {
    QBrush brush( QGuiApplication::palette().color( QPalette::Text ), Qt::SolidPattern );
    if ( VlmLayerTree::isLayer( node ) )
    {
      VlmMapLayer *layer = static_cast<VlmLayerTreeLayer *>( node )->layer();
      // Two independent reasons dim a layer: it is not visible, or the filter scale lies outside
      // its range. With a filter scale of 0 the second reason never applies.
      if ( !node->isVisible() || !layerInScale( layer, mLegendFilterByScale ) )
        brush.setColor( QGuiApplication::palette().color( QPalette::Disabled, QPalette::Text ) );
    }
    return brush;
  }
  if ( role == Qt::ToolTipRole && VlmLayerTree::isLayer( node ) )
  {
    // An unresolved layer node has no tooltip. For a layer with a source the name and the source
    // take one line each.
    if ( VlmMapLayer *layer = static_cast<VlmLayerTreeLayer *>( node )->layer() )
      return layer->source().isEmpty() ? layer->name() : QStringLiteral( "%1\n%2" ).arg( layer->name(), layer->source() );
  }
  return QVariant();
}

Qt::ItemFlags VlmLayerTreeModel::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() )
  {
    // The invalid index is the root, so the drop flag here is what permits a drop on the empty
    // area of a view.
    Qt::ItemFlags rootFlags = Qt::ItemFlags();
    if ( testFlag( AllowNodeReorder ) )
      rootFlags |= Qt::ItemIsDropEnabled;
    return rootFlags;
  }

  if ( VlmLayerTreeModelLegendNode *legendNode = index2legendNode( index ) )
    return legendNodeFlags( legendNode );

  VlmLayerTreeNode *node = index2node( index );
  if ( !node )
    return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if ( testFlag( AllowNodeRename ) )
    f |= Qt::ItemIsEditable;
  if ( testFlag( AllowNodeChangeVisibility ) )
    f |= Qt::ItemIsUserCheckable;
  if ( testFlag( AllowNodeReorder ) )
  {
    f |= Qt::ItemIsDragEnabled;
    // Groups alone accept drops, in agreement with dropMimeData, which refuses a parent that isn't
    // a group. Layer rows can still be dragged.
    if ( VlmLayerTree::isGroup( node ) )
      f |= Qt::ItemIsDropEnabled;
  }
  return f;
}

bool VlmLayerTreeModel::setData( const QModelIndex &index, const QVariant &value, int role )
{
  if ( VlmLayerTreeModelLegendNode *legendNode = index2legendNode( index ) )
  {
    // A legend item changes its own state, and the view is told only if it accepted the value. The
    // tree node branch below emits nothing itself; there the slots connected to the tree and layer
    // signals do it.
    const bool res = legendNode->setData( value, role );
    if ( res )
      emit dataChanged( index, index );
    return res;
  }

  // An invalid index must not reach index2node here, as it would select the root and let it be
  // renamed or checked.
  VlmLayerTreeNode *node = index.isValid() ? index2node( index ) : nullptr;
  if ( !node )
    return false;

  if ( role == Qt::CheckStateRole )
  {
    if ( !testFlag( AllowNodeChangeVisibility ) )
      return false;
    bool ok = false;
    const int state = value.toInt( &ok );
    // Text that isn't a number converts to 0, the value of Qt::Unchecked. Without this test such a
    // value would silently hide the node.
    if ( !ok )
      return false;
    // The state becomes a plain yes or no: 2 (Qt::Checked) and 1 (Qt::PartiallyChecked) both check
    // the node, and only 0 unchecks it.
    node->setItemVisibilityChecked( state != Qt::Unchecked );
    return true;
  }
  if ( role == Qt::EditRole )
  {
    if ( !testFlag( AllowNodeRename ) )
      return false;
    node->setName( value.toString() );
    return true;
  }
  return false;
}

// ---- drag and drop

Qt::DropActions VlmLayerTreeModel::supportedDropActions() const
{
  return Qt::CopyAction | Qt::MoveAction;
}

QStringList VlmLayerTreeModel::mimeTypes() const
{
  return QStringList() << MIME_TYPE;
}

QMimeData *VlmLayerTreeModel::mimeData( const QModelIndexList &indexes ) const
{
  QModelIndexList sortedIndexes = indexes;
  // Indexes compare by row first, so siblings picked in the order 4, 1 are written in the order 1,
  // 4 and keep their sequence when dropped.
  std::sort( sortedIndexes.begin(), sortedIndexes.end(), std::less<QModelIndex>() );
  const QList<VlmLayerTreeNode *> nodesFinal = indexes2nodes( sortedIndexes, true );
  // Returning null tells the view that there is nothing to drag. A selection of legend rows alone
  // ends here, since those have no tree node.
  if ( nodesFinal.isEmpty() )
    return nullptr;

  QMimeData *mimeData = new QMimeData();
  QDomDocument doc;
  QDomElement rootElem = doc.createElement( QStringLiteral( "layer_tree_model_data" ) );
  const VlmReadWriteContext context;
  QStringList names;
  for ( VlmLayerTreeNode *node : nodesFinal )
  {
    // The node adds its element to rootElem itself, groups along with their content. The joined
    // names below serve drop targets that understand plain text only.
    node->writeXml( rootElem, context );
    names << node->name();
  }
  doc.appendChild( rootElem );
  mimeData->setData( MIME_TYPE, doc.toString().toUtf8() );
  mimeData->setText( names.join( '\n' ) );
  return mimeData;
}

//! Points the dropped layer nodes at the layers that the tree or the project already holds.
static void resolveDroppedNode( VlmLayerTreeNode *node, VlmLayerTree *root )
{
  if ( VlmLayerTree::isLayer( node ) )
  {
    VlmLayerTreeLayer *nodeLayer = static_cast<VlmLayerTreeLayer *>( node );
    // A node that already has its layer after reading is left alone.
    if ( !nodeLayer->layer() )
    {
      // The tree is asked before the global project because it may show layers of a different
      // project, where a lookup in VlmProject::instance() would not find the ID.
      VlmLayerTreeLayer *existing = root ? root->findLayer( nodeLayer->layerId() ) : nullptr;
      VlmMapLayer *layer = existing ? existing->layer() : nullptr;
      if ( layer )
      {
        // resolve through a project that holds the layer: the layer node finds it by id
        VlmProject *project = nullptr;
        for ( QObject *o = layer->parent(); o && !project; o = o->parent() )
          project = qobject_cast<VlmProject *>( o );
        if ( project )
          nodeLayer->resolveReferences( project );
      }
      // Covers a layer that the tree doesn't hold, or whose chain of QObject parents contains no
      // project. If this lookup fails as well, the node stays in the tree unresolved.
      if ( !nodeLayer->layer() )
        nodeLayer->resolveReferences( VlmProject::instance() );
    }
    return;
  }
  // Groups have nothing to resolve themselves, so the walk just goes down to the layers at any
  // depth.
  for ( VlmLayerTreeNode *child : node->children() )
    resolveDroppedNode( child, root );
}

bool VlmLayerTreeModel::dropMimeData( const QMimeData *data, Qt::DropAction action, int row, int column, const QModelIndex &parent )
{
  // Qt treats an ignored action as handled, hence true although nothing is inserted.
  if ( action == Qt::IgnoreAction )
    return true;
  if ( !data || !data->hasFormat( MIME_TYPE ) || column > 0 || !mRootNode )
    return false;

  // A drop on empty space comes with an invalid parent, which becomes the root group.
  VlmLayerTreeNode *nodeParent = index2node( parent );
  if ( !VlmLayerTree::isGroup( nodeParent ) )
    return false;

  QDomDocument doc;
  if ( !doc.setContent( QString::fromUtf8( data->data( MIME_TYPE ) ) ) )
    return false;
  QDomElement rootElem = doc.documentElement();
  if ( rootElem.tagName() != QLatin1String( "layer_tree_model_data" ) )
    return false;

  // The nodes are built completely before the tree is touched. Elements that can't be read are
  // skipped, and if none is left the tree stays as it was and the drop reports failure.
  const VlmReadWriteContext context;
  QList<VlmLayerTreeNode *> nodes;
  for ( QDomElement elem = rootElem.firstChildElement(); !elem.isNull(); elem = elem.nextSiblingElement() )
  {
    if ( VlmLayerTreeNode *node = VlmLayerTreeNode::readXml( elem, context ) )
    {
      resolveDroppedNode( node, mRootNode );
      nodes << node;
    }
  }
  if ( nodes.isEmpty() )
    return false;

  VlmLayerTreeGroup *group = static_cast<VlmLayerTreeGroup *>( nodeParent );
  // Qt passes row -1 for a drop directly on an item. In a group with 3 children, -1 and 9 both
  // become 3, which appends; 0 to 3 are taken as they are.
  if ( row < 0 || row > group->children().count() )
    row = group->children().count();
  // No begin or end call belongs here: the insertion makes the tree emit its signals, and the
  // handlers for those announce the rows.
  group->insertChildNodes( row, nodes );
  return true;
}

bool VlmLayerTreeModel::removeRows( int row, int count, const QModelIndex &parent )
{
  VlmLayerTreeNode *parentNode = index2node( parent );
  // Comparing count with what is left after row can't overflow, as row + count could. With 5
  // children and row 3 at most 2 rows may go. After a move Qt's views call this to take away the
  // dragged originals.
  if ( !VlmLayerTree::isGroup( parentNode ) || row < 0 || count <= 0 || count > parentNode->children().count() - row )
    return false;
  static_cast<VlmLayerTreeGroup *>( parentNode )->removeChildren( row, count );
  return true;
}

// ---- flags, fonts, current index

void VlmLayerTreeModel::setFlags( VlmLayerTreeModel::Flags f )
{
  // Switching ShowLegend makes whole sets of rows appear or vanish, so the model is reset around
  // the change. The other flags don't alter the row structure and are stored without a
  // notification.
  const bool legendChanged = ( f & ShowLegend ) != ( mFlags & ShowLegend );
  if ( legendChanged )
    beginResetModel();
  mFlags = f;
  if ( legendChanged )
    endResetModel();
}

void VlmLayerTreeModel::setFlag( Flag f, bool on )
{
  Flags newFlags = mFlags;
  newFlags.setFlag( f, on );
  setFlags( newFlags );
}

QFont VlmLayerTreeModel::layerTreeNodeFont( int nodeType ) const
{
  if ( nodeType == VlmLayerTreeNode::NodeGroup )
    return mFontGroup;
  if ( nodeType == VlmLayerTreeNode::NodeLayer )
    return mFontLayer;
  return QFont();
}

void VlmLayerTreeModel::setLayerTreeNodeFont( int nodeType, const QFont &font )
{
  if ( nodeType == VlmLayerTreeNode::NodeGroup )
  {
    if ( mFontGroup == font )
      return;
    mFontGroup = font;
  }
  else if ( nodeType == VlmLayerTreeNode::NodeLayer )
  {
    if ( mFontLayer == font )
      return;
    mFontLayer = font;
  }
  else
  {
    // Other node types have no font to store and cause no repaint. Setting an equal font also
    // returns early, since the signals below go through all the groups.
    return;
  }
  recursivelyEmitDataChanged();
}

void VlmLayerTreeModel::setCurrentIndex( const QModelIndex &currentIndex )
{
  // The old index is copied before it is overwritten because the underline has to be drawn again
  // in both places: removed from the old row and added to the new one.
  const QModelIndex oldIndex = mCurrentIndex;
  mCurrentIndex = currentIndex;
  if ( oldIndex.isValid() )
    emit dataChanged( oldIndex, oldIndex );
  if ( currentIndex.isValid() )
    emit dataChanged( currentIndex, currentIndex );
}

void VlmLayerTreeModel::setRootGroup( VlmLayerTree *newRootGroup )
{
  beginResetModel();
  disconnectFromRootNode();
  mRootNode = newRootGroup;
  endResetModel();
  // The new tree is connected after the reset has ended, so the legend rows created on the way are
  // announced as ordinary insertions below nodes the views already know.
  connectToRootNode();
}

QIcon VlmLayerTreeModel::iconGroup()
{
  static QIcon icon;
  // The picture is drawn once and then shared. Without a GUI application no pixmap can be made;
  // the icon then stays null and the next call tries again.
  if ( icon.isNull() && qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
  {
    // a folder: a tab over a box
    QPixmap pix( 16, 16 );
    pix.fill( Qt::transparent );
    QPainter p( &pix );
    p.setRenderHint( QPainter::Antialiasing );
    p.setPen( QColor( 160, 120, 40 ) );
    p.setBrush( QColor( 240, 200, 90 ) );
    p.drawRect( QRectF( 1.5, 2.5, 6, 3 ) );
    p.drawRect( QRectF( 1.5, 4.5, 13, 9 ) );
    p.end();
    icon = QIcon( pix );
  }
  return icon;
}

// ---- following the tree

void VlmLayerTreeModel::connectToRootNode()
{
  if ( !mRootNode )
    return;
  // Only the root is connected. The handlers take the affected node as an argument and compute its
  // index, so they don't depend on its depth.
  connect( mRootNode, &VlmLayerTreeNode::willAddChildren, this, &VlmLayerTreeModel::nodeWillAddChildren );
  connect( mRootNode, &VlmLayerTreeNode::addedChildren, this, &VlmLayerTreeModel::nodeAddedChildren );
  connect( mRootNode, &VlmLayerTreeNode::willRemoveChildren, this, &VlmLayerTreeModel::nodeWillRemoveChildren );
  connect( mRootNode, &VlmLayerTreeNode::removedChildren, this, &VlmLayerTreeModel::nodeRemovedChildren );
  connect( mRootNode, &VlmLayerTreeNode::visibilityChanged, this, &VlmLayerTreeModel::nodeVisibilityChanged );
  connect( mRootNode, &VlmLayerTreeNode::nameChanged, this, &VlmLayerTreeModel::nodeNameChanged );
  connect( mRootNode, &VlmLayerTreeNode::customPropertyChanged, this, &VlmLayerTreeModel::nodeCustomPropertyChanged );
  connect( mRootNode, &QObject::destroyed, this, [this]
  {
    // The reset covers the loss of every row, so legendCleanup can delete legend nodes without
    // announcing removals. The root pointer is cleared before the reset ends, and views that read
    // the model afterwards find it empty.
    beginResetModel();
    legendCleanup();
    mRootNode = nullptr;
    endResetModel();
  } );
  // Nodes that are in the tree already won't be reported by addedChildren, so they are picked up
  // here.
  connectToLayers( mRootNode );
}

void VlmLayerTreeModel::disconnectFromRootNode()
{
  if ( !mRootNode )
    return;
  // This also drops the lambda on destroyed, because the model was given as its context object.
  disconnect( mRootNode, nullptr, this, nullptr );
  disconnectFromLayers( mRootNode );
}

void VlmLayerTreeModel::connectToLayers( VlmLayerTreeGroup *parentGroup )
{
  if ( !parentGroup )
    return;
  for ( VlmLayerTreeNode *node : parentGroup->children() )
  {
    if ( VlmLayerTree::isGroup( node ) )
      connectToLayers( static_cast<VlmLayerTreeGroup *>( node ) );
    else if ( VlmLayerTree::isLayer( node ) )
      connectToLayer( static_cast<VlmLayerTreeLayer *>( node ) );
  }
}

void VlmLayerTreeModel::disconnectFromLayers( VlmLayerTreeGroup *parentGroup )
{
  if ( !parentGroup )
    return;
  for ( VlmLayerTreeNode *node : parentGroup->children() )
  {
    if ( VlmLayerTree::isGroup( node ) )
      disconnectFromLayers( static_cast<VlmLayerTreeGroup *>( node ) );
    else if ( VlmLayerTree::isLayer( node ) )
      disconnectFromLayer( static_cast<VlmLayerTreeLayer *>( node ) );
  }
}

void VlmLayerTreeModel::connectToLayer( VlmLayerTreeLayer *nodeLayer )
{
  // Membership in mConnectedLayerNodes makes repeated calls harmless, and nodes outside the tree
  // are refused. To connect a node afresh, for instance after its layer arrived,
  // disconnectFromLayer must run first.
  if ( !nodeLayer || mConnectedLayerNodes.contains( nodeLayer ) || !isInTree( nodeLayer ) )
    return;
  mConnectedLayerNodes.insert( nodeLayer );
  connect( nodeLayer, &VlmLayerTreeLayer::layerLoaded, this, &VlmLayerTreeModel::nodeLayerLoaded, Qt::UniqueConnection );
  connect( nodeLayer, &VlmLayerTreeLayer::layerWillBeUnloaded, this, &VlmLayerTreeModel::nodeLayerWillBeUnloaded, Qt::UniqueConnection );
  // When destroyed is emitted the derived parts of the node are gone. The captured pointer
  // therefore serves only as a key into the two containers and must not be dereferenced.
  connect( nodeLayer, &QObject::destroyed, this, [this, nodeLayer]
  {
    // a node deleted without the tree's removal signals: its legend goes without notifications
    mConnectedLayerNodes.remove( nodeLayer );
    const auto it = mLegend.find( nodeLayer );
    if ( it == mLegend.end() )
      return;
    const QList<VlmLayerTreeModelLegendNode *> nodes = it->originalNodes;
    // The entry leaves mLegend before its legend nodes are deleted, so no lookup can reach a freed
    // node.
    mLegend.erase( it );
    for ( VlmLayerTreeModelLegendNode *legendNode : nodes )
    {
      mLegendParents.remove( legendNode );
      delete legendNode;
    }
  } );

  addLegendToLayer( nodeLayer );

  VlmMapLayer *layer = nodeLayer->layer();
  // A node without a layer stops here, already listening for layerLoaded, which brings it back
  // through nodeLayerLoaded.
  if ( !layer )
    return;
  // Several nodes may show the same layer. The unique connection keeps one link per layer and
  // slot, and the slots then search the tree for all nodes of that layer.
  connect( layer, &VlmMapLayer::legendChanged, this, &VlmLayerTreeModel::layerLegendChanged, Qt::UniqueConnection );
  connect( layer, &VlmMapLayer::nameChanged, this, &VlmLayerTreeModel::layerNeedsUpdate, Qt::UniqueConnection );
  connect( layer, &VlmMapLayer::styleChanged, this, &VlmLayerTreeModel::layerNeedsUpdate, Qt::UniqueConnection );
}

void VlmLayerTreeModel::disconnectFromLayer( VlmLayerTreeLayer *nodeLayer )
{
  if ( !nodeLayer )
    return;
  disconnect( nodeLayer, nullptr, this, nullptr );
  // Leaving the set comes first, so the loop below considers only the nodes that stay connected.
  mConnectedLayerNodes.remove( nodeLayer );
  if ( VlmMapLayer *layer = nodeLayer->layer() )
  {
    // other nodes of the same layer stay connected
    bool otherNode = false;
    for ( VlmLayerTreeLayer *other : std::as_const( mConnectedLayerNodes ) )
      if ( other != nodeLayer && other->layer() == layer )
        otherNode = true;
    // The links from a layer are shared by its nodes. With nodes A and B on one layer, detaching A
    // must keep them or B would miss later changes; detaching B afterwards cuts them.
    if ( !otherNode )
      disconnect( layer, nullptr, this, nullptr );
  }
  // Needs the node to be still in the tree: the removal of its legend rows is announced through
  // the node's index, which a detached node doesn't have.
  removeLegendFromLayer( nodeLayer );
}

bool VlmLayerTreeModel::isInTree( VlmLayerTreeNode *node ) const
{
  // The walk starts at the node itself, so the root counts as part of its tree. With no root set
  // the answer is false for every node.
  for ( VlmLayerTreeNode *n = node; n; n = n->parent() )
    if ( n == mRootNode )
      return true;
  return false;
}

void VlmLayerTreeModel::nodeWillAddChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo )
{
  // the handlers are reachable from outside the tree's signals: they check what they are told
  if ( !node || !isInTree( node ) || VlmLayerTree::isLayer( node ) || indexFrom < 0 || indexTo < indexFrom
       || indexFrom > node->children().count() )
    return;
  // An indexFrom equal to the current child count is an append and passes the check. The counter
  // goes up only when beginInsertRows really ran, so nodeAddedChildren can tell whether there is a
  // pair to close.
  beginInsertRows( node2index( node ), indexFrom, indexTo );
  ++mPendingInserts;
}

static QList<VlmLayerTreeLayer *> layerNodesBelow( VlmLayerTreeNode *node, int indexFrom, int indexTo )
{
  QList<VlmLayerTreeLayer *> out;
  const QList<VlmLayerTreeNode *> children = node->children();
  // Clamps the range to the existing children and replaces each group by the layer nodes inside
  // it, so the callers get a flat list.
  for ( int i = std::max( 0, indexFrom ); i <= indexTo && i < children.count(); ++i )
  {
    VlmLayerTreeNode *child = children.at( i );
    if ( VlmLayerTree::isLayer( child ) )
      out << static_cast<VlmLayerTreeLayer *>( child );
    else if ( VlmLayerTree::isGroup( child ) )
      out << static_cast<VlmLayerTreeGroup *>( child )->findLayers();
  }
  return out;
}

void VlmLayerTreeModel::nodeAddedChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo )
{
  // A zero counter means that the announcement was refused or never came; calling endInsertRows
  // then would break Qt's pairing.
  if ( !node || mPendingInserts == 0 )
    return;
  --mPendingInserts;
  // The insertion must be closed before the layers are connected, since connectToLayer adds legend
  // rows with a begin and end pair of its own, below nodes that the views must already know.
  endInsertRows();
  const QList<VlmLayerTreeLayer *> layerNodes = layerNodesBelow( node, indexFrom, indexTo );
  for ( VlmLayerTreeLayer *nodeLayer : layerNodes )
    connectToLayer( nodeLayer );
}

void VlmLayerTreeModel::nodeWillRemoveChildren( VlmLayerTreeNode *node, int indexFrom, int indexTo )
{
  if ( !node || !isInTree( node ) || VlmLayerTree::isLayer( node ) || indexFrom < 0 || indexTo < indexFrom
       || indexTo >= node->children().count() )
    return;
  // the legends go while the nodes still exist
  const QList<VlmLayerTreeLayer *> layerNodes = layerNodesBelow( node, indexFrom, indexTo );
  // Each legend is taken away in its own complete removal before the one for the tree rows begins.
  // The other order would nest them and use indexes of nodes already on their way out.
  for ( VlmLayerTreeLayer *nodeLayer : layerNodes )
    disconnectFromLayer( nodeLayer );
  beginRemoveRows( node2index( node ), indexFrom, indexTo );
  ++mPendingRemovals;
}

void VlmLayerTreeModel::nodeRemovedChildren()
{
  // Matches the counter raised in nodeWillRemoveChildren, so endRemoveRows runs only for a removal
  // that was announced.
  if ( mPendingRemovals == 0 )
    return;
  --mPendingRemovals;
  endRemoveRows();
}

void VlmLayerTreeModel::nodeVisibilityChanged( VlmLayerTreeNode *node )
{
  const QModelIndex index = node2index( node );
  if ( index.isValid() )
    emit dataChanged( index, index );
}

void VlmLayerTreeModel::nodeNameChanged( VlmLayerTreeNode *node, const QString &name )
{
  Q_UNUSED( name )
  const QModelIndex index = node2index( node );
  if ( index.isValid() )
    emit dataChanged( index, index );
}

void VlmLayerTreeModel::nodeCustomPropertyChanged( VlmLayerTreeNode *node, const QString &key )
{
  // Other custom properties have no effect on what this model shows, so they don't cost a rebuild
  // of the legend.
  if ( !key.startsWith( QLatin1String( "legend/" ) ) )
    return;
  // the legend order, the user labels and the legend filter expression live in custom properties
  if ( VlmLayerTree::isLayer( node ) )
    refreshLayerLegend( static_cast<VlmLayerTreeLayer *>( node ) );
  // a legend title or style of the node: models that show it tell their views
  const QModelIndex index = node2index( node );
  if ( index.isValid() )
    emit dataChanged( index, index );
}

void VlmLayerTreeModel::nodeLayerLoaded()
{
  VlmLayerTreeLayer *nodeLayer = qobject_cast<VlmLayerTreeLayer *>( sender() );
  if ( !nodeLayer )
    return;
  // the layer arrived: listen to it and give the node its legend
  disconnectFromLayer( nodeLayer );
  // The disconnect before this is required: the node is still in mConnectedLayerNodes from the
  // time it had no layer, and connectToLayer would return at once.
  connectToLayer( nodeLayer );
  const QModelIndex index = node2index( nodeLayer );
  if ( index.isValid() )
    emit dataChanged( index, index );
}

void VlmLayerTreeModel::nodeLayerWillBeUnloaded()
{
  VlmLayerTreeLayer *nodeLayer = qobject_cast<VlmLayerTreeLayer *>( sender() );
  if ( !nodeLayer )
    return;
  if ( VlmMapLayer *layer = nodeLayer->layer() )
    disconnect( layer, nullptr, this, nullptr );
  // Only the legend goes. The node itself stays connected and in mConnectedLayerNodes, so a later
  // layerLoaded signal is still heard.
  removeLegendFromLayer( nodeLayer );
}

void VlmLayerTreeModel::layerLegendChanged()
{
  VlmMapLayer *layer = qobject_cast<VlmMapLayer *>( sender() );
  if ( !layer || !mRootNode )
    return;
  // The slot knows just the layer that sent the signal. It goes through the whole tree because one
  // layer may have several nodes, each with its own set of legend nodes.
  const QList<VlmLayerTreeLayer *> nodes = mRootNode->findLayers();
  for ( VlmLayerTreeLayer *nodeLayer : nodes )
    if ( nodeLayer->layer() == layer )
      refreshLayerLegend( nodeLayer );
}

void VlmLayerTreeModel::layerNeedsUpdate()
{
  VlmMapLayer *layer = qobject_cast<VlmMapLayer *>( sender() );
  if ( !layer || !mRootNode )
    return;
  const QList<VlmLayerTreeLayer *> nodes = mRootNode->findLayers();
  for ( VlmLayerTreeLayer *nodeLayer : nodes )
  {
    if ( nodeLayer->layer() != layer )
      continue;
    // A new name or style repaints the layer row and leaves the legend nodes alone; those are
    // rebuilt through layerLegendChanged.
    const QModelIndex index = node2index( nodeLayer );
    if ( index.isValid() )
      emit dataChanged( index, index );
  }
}

void VlmLayerTreeModel::legendNodeDataChanged()
{
  VlmLayerTreeModelLegendNode *legendNode = qobject_cast<VlmLayerTreeModelLegendNode *>( sender() );
  if ( !legendNode )
    return;
  const QModelIndex index = legendNode2index( legendNode );
  // An embedded legend node has no row, so its index is invalid and the change is reported for the
  // layer row below. Legend nodes that a filter hides take the same path.
  if ( index.isValid() )
    emit dataChanged( index, index );
  else if ( VlmLayerTreeLayer *nodeLayer = legendNodeLayer( legendNode ) )
  {
    // an embedded node is the icon of its layer node
    const QModelIndex layerIndex = node2index( nodeLayer );
    if ( layerIndex.isValid() )
      emit dataChanged( layerIndex, layerIndex );
  }
}

void VlmLayerTreeModel::invalidateLegendMapBasedData()
{
  legendInvalidateMapBasedData();
}

void VlmLayerTreeModel::recursivelyEmitDataChanged( const QModelIndex &idx )
{
  const int count = rowCount( idx );
  // The test for zero rows protects the range below, whose last row would otherwise be -1.
  if ( count == 0 || index2legendNode( idx ) )
    return;
  VlmLayerTreeNode *node = index2node( idx );
  if ( !node || VlmLayerTree::isLayer( node ) )
    return;
  // One signal covers all the siblings, then the walk goes into each of them. It ends at layer
  // nodes, so legend rows are not signalled.
  emit dataChanged( index( 0, 0, idx ), index( count - 1, 0, idx ) );
  for ( int i = 0; i < count; ++i )
    recursivelyEmitDataChanged( index( i, 0, idx ) );
}

void VlmLayerTreeModel::refreshScaleBasedLayers( const QModelIndex &idx )
{
  VlmLayerTreeNode *node = index2node( idx );
  if ( !node || index2legendNode( idx ) )
    return;
  if ( VlmLayerTree::isLayer( node ) )
  {
    VlmMapLayer *layer = static_cast<VlmLayerTreeLayer *>( node )->layer();
    // Only layers with scale limits can change their dimming when the filter scale changes, so the
    // other rows are spared a repaint.
    if ( layer && layer->hasScaleBasedVisibility() && idx.isValid() )
      emit dataChanged( idx, idx );
    return;
  }
  const int count = node->children().count();
  for ( int i = 0; i < count; ++i )
    refreshScaleBasedLayers( index( i, 0, idx ) );
}

// ---- legends

VlmLayerTreeModelLegendNode *VlmLayerTreeModel::index2legendNode( const QModelIndex &index )
{
  // Null for an invalid index and for a tree node, so callers use the result directly as the test
  // for a legend row.
  return qobject_cast<VlmLayerTreeModelLegendNode *>( indexObject( index ) );
}

VlmLayerTreeLayer *VlmLayerTreeModel::legendNodeLayer( VlmLayerTreeModelLegendNode *node ) const
{
  return mLegendParents.value( node );
}

QModelIndex VlmLayerTreeModel::legendNode2index( VlmLayerTreeModelLegendNode *legendNode )
{
  VlmLayerTreeLayer *nodeLayer = legendNodeLayer( legendNode );
  if ( !nodeLayer || !testFlag( ShowLegend ) )
    return QModelIndex();
  const LayerLegendData &data = mLegend[nodeLayer];
  const int row = data.activeNodes.indexOf( legendNode );
  // Embedded and filtered legend nodes are missing from activeNodes and have no index, though they
  // are registered with a layer node. legendNodeDataChanged relies on this.
  if ( row < 0 )
    return QModelIndex();
  const QModelIndex parentIndex = node2index( nodeLayer );
  if ( !parentIndex.isValid() )
    return QModelIndex();
  return index( row, 0, parentIndex );
}

int VlmLayerTreeModel::legendRootRowCount( VlmLayerTreeLayer *nL ) const
{
  // Hiding the legend removes the rows but keeps the legend nodes, so layer icons taken from an
  // embedded node remain available.
  if ( !testFlag( ShowLegend ) || !nL )
    return 0;
  const auto it = mLegend.constFind( nL );
  if ( it == mLegend.constEnd() )
    return 0;
  return it->activeNodes.count();
}

int VlmLayerTreeModel::legendNodeRowCount( VlmLayerTreeModelLegendNode * ) const
{
  // the legend nodes are a flat list below their layer node
  return 0;
}

QModelIndex VlmLayerTreeModel::legendRootIndex( int row, int column, VlmLayerTreeLayer *nL ) const
{
  const auto it = mLegend.constFind( nL );
  if ( it == mLegend.constEnd() || row < 0 || row >= it->activeNodes.count() )
    return QModelIndex();
  return createIndex( row, column, static_cast<QObject *>( it->activeNodes.at( row ) ) );
}

QModelIndex VlmLayerTreeModel::legendNodeIndex( int, int, VlmLayerTreeModelLegendNode * ) const
{
  return QModelIndex();
}

QModelIndex VlmLayerTreeModel::legendParent( VlmLayerTreeModelLegendNode *legendNode ) const
{
  // A legend node that is no longer registered maps to a null layer node and from there to an
  // invalid index.
  return node2index( legendNodeLayer( legendNode ) );
}

QVariant VlmLayerTreeModel::legendNodeData( VlmLayerTreeModelLegendNode *node, int role ) const
{
  return node ? node->data( role ) : QVariant();
}

Qt::ItemFlags VlmLayerTreeModel::legendNodeFlags( VlmLayerTreeModelLegendNode *node ) const
{
  if ( !node )
    return Qt::NoItemFlags;
  Qt::ItemFlags f = node->flags();
  // The node's other flags pass unchanged; only the check box is taken away when legend items may
  // not be switched.
  if ( !testFlag( AllowLegendChangeState ) )
    f &= ~Qt::ItemIsUserCheckable;
  return f;
}

bool VlmLayerTreeModel::legendEmbeddedInParent( VlmLayerTreeLayer *nodeLayer ) const
{
  return legendNodeEmbeddedInParent( nodeLayer );
}

VlmLayerTreeModelLegendNode *VlmLayerTreeModel::legendNodeEmbeddedInParent( VlmLayerTreeLayer *nodeLayer ) const
{
  const auto it = mLegend.constFind( nodeLayer );
  return it == mLegend.constEnd() ? nullptr : it->embeddedNodeInParent;
}

QIcon VlmLayerTreeModel::legendIconEmbeddedInParent( VlmLayerTreeLayer *nodeLayer ) const
{
  VlmLayerTreeModelLegendNode *legendNode = legendNodeEmbeddedInParent( nodeLayer );
  if ( !legendNode || !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    return QIcon();
  const QVariant decoration = legendNode->data( Qt::DecorationRole );
  // Legend nodes may deliver their image as a pixmap, an image or an icon. Anything else becomes a
  // null icon at the end, which data() reads as having no icon.
  if ( decoration.userType() == QMetaType::QPixmap )
    return QIcon( decoration.value<QPixmap>() );
  if ( decoration.userType() == QMetaType::QImage )
    return QIcon( QPixmap::fromImage( decoration.value<QImage>() ) );
  return decoration.value<QIcon>();
}

QList<VlmLayerTreeModelLegendNode *> VlmLayerTreeModel::layerLegendNodes( VlmLayerTreeLayer *nodeLayer, bool skipNodeEmbeddedInParent )
{
  const auto it = mLegend.constFind( nodeLayer );
  if ( it == mLegend.constEnd() )
    return QList<VlmLayerTreeModelLegendNode *>();
  QList<VlmLayerTreeModelLegendNode *> nodes = it->activeNodes;
  // The embedded node isn't part of activeNodes, so it has to be added on request. The list is a
  // copy, and the stored rows don't change.
  if ( !skipNodeEmbeddedInParent && it->embeddedNodeInParent )
    nodes.prepend( it->embeddedNodeInParent );
  return nodes;
}

QList<VlmLayerTreeModelLegendNode *> VlmLayerTreeModel::layerOriginalLegendNodes( VlmLayerTreeLayer *nodeLayer )
{
  return mLegend.value( nodeLayer ).originalNodes;
}

VlmLayerTreeModelLegendNode *VlmLayerTreeModel::findLegendNode( const QString &layerId, const QString &ruleKey ) const
{
  for ( auto it = mLegend.constBegin(); it != mLegend.constEnd(); ++it )
  {
    VlmLayerTreeLayer *nodeLayer = it.key();
    if ( nodeLayer->layerId() != layerId )
      continue;
    // Searches the full list, so a legend node that a filter currently hides is found as well.
    for ( VlmLayerTreeModelLegendNode *legendNode : it->originalNodes )
      if ( legendNode->data( VlmLayerTreeModelLegendNode::RuleKeyRole ).toString() == ruleKey )
        return legendNode;
  }
  return nullptr;
}

void VlmLayerTreeModel::removeLegendFromLayer( VlmLayerTreeLayer *nodeLayer )
{
  const auto it = mLegend.find( nodeLayer );
  if ( it == mLegend.end() )
    return;
  const QModelIndex parentIndex = node2index( nodeLayer );
  // Only shown rows are announced. With 5 legend nodes of which 2 pass the filter, rows 0 to 1 are
  // removed although all 5 nodes are deleted.
  const int rows = testFlag( ShowLegend ) ? it->activeNodes.count() : 0;
  const bool notify = rows > 0 && parentIndex.isValid();
  if ( notify )
    beginRemoveRows( parentIndex, 0, rows - 1 );
  // The entry is copied and erased before the deletions, so code that asks the model in between
  // finds no legend rather than freed nodes.
  const LayerLegendData data = it.value();
  mLegend.erase( it );
  for ( VlmLayerTreeModelLegendNode *legendNode : data.originalNodes )
  {
    mLegendParents.remove( legendNode );
    delete legendNode;
  }
  if ( notify )
    endRemoveRows();
}

void VlmLayerTreeModel::addLegendToLayer( VlmLayerTreeLayer *nodeL )
{
  if ( !nodeL || !nodeL->layer() || !isInTree( nodeL ) )
    return;
  VlmMapLayerLegend *layerLegend = nodeL->layer()->legend();
  if ( !layerLegend )
    return;
  connect( layerLegend, &VlmMapLayerLegend::itemsChanged, this, [this, nodeL]
  {
    // The set lookup uses the captured pointer as a plain value. It is false once the node was
    // detached or destroyed, and then the pointer is never dereferenced.
    if ( mConnectedLayerNodes.contains( nodeL ) )
      refreshLayerLegend( nodeL );
  }, Qt::UniqueConnection );

  const QList<VlmLayerTreeModelLegendNode *> made = layerLegend->createLayerTreeModelLegendNodes( nodeL );
  QList<VlmLayerTreeModelLegendNode *> ordered;
  // Null entries and repeats are dropped because each node in the list is deleted exactly once
  // later on.
  for ( VlmLayerTreeModelLegendNode *legendNode : made )
    if ( legendNode && !ordered.contains( legendNode ) )
      ordered << legendNode;
  // The utility edits lstNew in place while ordered keeps what was created. If a, b and c were
  // made and the custom order leaves c and a, the comparison below finds b and deletes it.
  QList<VlmLayerTreeModelLegendNode *> lstNew = ordered;
  VlmMapLayerLegendUtils::applyLayerNodeProperties( nodeL, lstNew );
  // nodes that the custom order leaves out are not shown: the model made them, so it deletes them
  for ( VlmLayerTreeModelLegendNode *legendNode : std::as_const( ordered ) )
    if ( !lstNew.contains( legendNode ) )
      delete legendNode;

  setLegendNodes( nodeL, lstNew );
}

void VlmLayerTreeModel::setLegendNodes( VlmLayerTreeLayer *nodeL, const QList<VlmLayerTreeModelLegendNode *> &nodes )
{
  // An old legend is taken down first, rows and nodes, so there is at most one set per layer node.
  if ( mLegend.contains( nodeL ) )
    removeLegendFromLayer( nodeL );

  LayerLegendData data;
  data.originalNodes = nodes;
  for ( VlmLayerTreeModelLegendNode *legendNode : nodes )
  {
    // Makes the model the owner. The reverse entry has to exist before filterLegendNodes runs,
    // which looks up the layer of each node through it.
    legendNode->setParent( this );
    mLegendParents.insert( legendNode, nodeL );
    connect( legendNode, &VlmLayerTreeModelLegendNode::dataChanged, this, &VlmLayerTreeModel::legendNodeDataChanged );
  }

  QList<VlmLayerTreeModelLegendNode *> filtered = filterLegendNodes( nodes );
  // Embedding is decided after filtering: if exactly one legend node is left and it allows it, it
  // becomes the layer's icon. Taking it out of the list leaves activeNodes empty, so it doesn't
  // appear as a row too. Two remaining nodes are shown as rows in any case.
  if ( filtered.count() == 1 && filtered.at( 0 )->isEmbeddedInParent() )
  {
    data.embeddedNodeInParent = filtered.takeFirst();
  }
  data.activeNodes = filtered;

  const QModelIndex parentIndex = node2index( nodeL );
  const bool notify = testFlag( ShowLegend ) && !data.activeNodes.isEmpty() && parentIndex.isValid();
  if ( notify )
    beginInsertRows( parentIndex, 0, data.activeNodes.count() - 1 );
  // The data changes between the begin and end calls because rowCount reads mLegend.
  mLegend.insert( nodeL, data );
  if ( notify )
    endInsertRows();
  // The layer row may have gained or lost an icon even when no legend row was added.
  if ( parentIndex.isValid() )
    emit dataChanged( parentIndex, parentIndex );

  // A limit of -1 turns collapsing off. With a limit of 10, 10 shown rows leave the node as it is
  // and 11 collapse it; filtered nodes don't count.
  if ( mAutoCollapseLegendNodesCount != -1 && data.activeNodes.count() > mAutoCollapseLegendNodesCount )
    nodeL->setExpanded( false );
}

void VlmLayerTreeModel::refreshLayerLegend( VlmLayerTreeLayer *nodeLayer )
{
  if ( !nodeLayer )
    return;
  // Legend nodes are made anew rather than updated, so pointers to the former ones must not be
  // kept across this call.
  removeLegendFromLayer( nodeLayer );
  addLegendToLayer( nodeLayer );
}

void VlmLayerTreeModel::legendCleanup()
{
  // Sends no row signals. It may run only where the views can't notice the difference: inside a
  // model reset or in the destructor.
  for ( auto it = mLegend.begin(); it != mLegend.end(); ++it )
    qDeleteAll( it->originalNodes );
  mLegend.clear();
  mLegendParents.clear();
}

void VlmLayerTreeModel::legendInvalidateMapBasedData()
{
  // Goes through the hidden nodes too, so that they don't return with outdated sizes when a filter
  // lets them through again.
  for ( auto it = mLegend.constBegin(); it != mLegend.constEnd(); ++it )
    for ( VlmLayerTreeModelLegendNode *legendNode : it->originalNodes )
      legendNode->invalidateMapBasedData();
}

// ---- filters

static QString legendFilterExpression( VlmLayerTreeLayer *nodeLayer )
{
  // The switch and the text are separate properties: an expression stays stored while it is
  // disabled, and counts as empty here.
  if ( !nodeLayer || !nodeLayer->customProperty( QStringLiteral( "legend/expressionFilterEnabled" ), false ).toBool() )
    return QString();
  return nodeLayer->customProperty( QStringLiteral( "legend/expressionFilter" ) ).toString();
}

bool VlmLayerTreeModel::legendNodePassesMapFilter( VlmLayerTreeModelLegendNode *node ) const
{
  if ( !mLegendFilterMapSettings )
    return true;
  VlmLayerTreeLayer *nodeLayer = legendNodeLayer( node );
  // Falls back to the node's own link for a legend node that isn't registered with the model.
  if ( !nodeLayer )
    nodeLayer = node->layerNode();
  if ( !nodeLayer || !nodeLayer->layer() )
    return true;
  const auto it = mLegendFilterKeys.constFind( nodeLayer->layerId() );
  // A missing entry and an empty one mean opposite things. No entry means that the layer isn't
  // filtered and everything shows; an empty set means that no feature was found, so nodes with a
  // rule key are hidden.
  if ( it == mLegendFilterKeys.constEnd() )
    return true;
  const QString ruleKey = node->data( VlmLayerTreeModelLegendNode::RuleKeyRole ).toString();
  // nodes that name no class of the renderer are not filtered
  if ( ruleKey.isEmpty() )
    return true;
  // a size legend describes every feature of the layer: it shows while any of them shows
  if ( ruleKey.startsWith( QLatin1String( "data-defined-size" ) ) )
    return !it->isEmpty();
  // With the keys 0 and 2 collected for the layer, the legend node with rule key 1 is left out.
  return it->contains( ruleKey );
}

QList<VlmLayerTreeModelLegendNode *> VlmLayerTreeModel::filterLegendNodes( const QList<VlmLayerTreeModelLegendNode *> &nodes )
{
  QList<VlmLayerTreeModelLegendNode *> filtered;
  for ( VlmLayerTreeModelLegendNode *node : nodes )
  {
    if ( !node )
      continue;
    // A scale of zero or below switches this test off. The map test comes second, and a node has
    // to pass both.
    if ( mLegendFilterByScale > 0 && !node->isScaleOK( mLegendFilterByScale ) )
      continue;
    if ( !legendNodePassesMapFilter( node ) )
      continue;
    filtered << node;
  }
  return filtered;
}

void VlmLayerTreeModel::refilterLayers( VlmLayerTreeGroup *group )
{
  if ( !group )
    return;
  const QList<VlmLayerTreeLayer *> layerNodes = group->findLayers();
  for ( VlmLayerTreeLayer *nodeLayer : layerNodes )
  {
    auto it = mLegend.find( nodeLayer );
    if ( it == mLegend.end() )
      continue;
    // the legend nodes stay; only the rows that show them change
    const QModelIndex parentIndex = node2index( nodeLayer );
    const bool show = testFlag( ShowLegend ) && parentIndex.isValid();
    if ( show && !it->activeNodes.isEmpty() )
      beginRemoveRows( parentIndex, 0, it->activeNodes.count() - 1 );
    // The copy remembers whether a removal was begun, as the list itself is emptied before
    // endRemoveRows.
    const QList<VlmLayerTreeModelLegendNode *> oldActive = it->activeNodes;
    it->activeNodes.clear();
    it->embeddedNodeInParent = nullptr;
    if ( show && !oldActive.isEmpty() )
      endRemoveRows();

    // Starts again from the full list, so nodes hidden by an earlier filter can return. Embedding
    // is decided anew as well: filtering two classes down to one may turn rows into an icon, and
    // the reverse.
    QList<VlmLayerTreeModelLegendNode *> filtered = filterLegendNodes( it->originalNodes );
    if ( filtered.count() == 1 && filtered.at( 0 )->isEmbeddedInParent() )
    {
      it = mLegend.find( nodeLayer );
      it->embeddedNodeInParent = filtered.takeFirst();
    }
    if ( show && !filtered.isEmpty() )
      beginInsertRows( parentIndex, 0, filtered.count() - 1 );
    mLegend[nodeLayer].activeNodes = filtered;
    if ( show && !filtered.isEmpty() )
      endInsertRows();
    if ( parentIndex.isValid() )
      emit dataChanged( parentIndex, parentIndex );
  }
}

void VlmLayerTreeModel::setLegendFilterByScale( double scale )
{
  mLegendFilterByScale = scale;
  // The scale works in two places: on the legend nodes, filtered here, and on the dimming of layer
  // names, which the next call repaints.
  refilterLayers( mRootNode );
  refreshScaleBasedLayers();
}

void VlmLayerTreeModel::setLegendFilterByMap( const VlmMapSettings *settings )
{
  setLegendFilter( settings, true, VlmGeometry(), true );
}

static bool mapSettingsValid( const VlmMapSettings *settings )
{
  // Settings without an area or an output size can't say what the map shows; setLegendFilter
  // treats them like null and turns the filter off.
  return settings && !settings->extent().isEmpty() && settings->outputSize().isValid() && !settings->outputSize().isEmpty();
}

void VlmLayerTreeModel::setLegendFilter( const VlmMapSettings *settings, bool useExtent, const VlmGeometry &polygon, bool useExpressions )
{
  if ( mapSettingsValid( settings ) )
  {
    // Keeps its own copy, so the caller may change or delete the settings after the call.
    mLegendFilterMapSettings.reset( new VlmMapSettings( *settings ) );
    mLegendFilterUseExtent = useExtent;
    mLegendFilterPolygon = polygon;
    mLegendFilterUseExpressions = useExpressions;
  }
  else
  {
    mLegendFilterMapSettings.reset();
    mLegendFilterPolygon = VlmGeometry();
  }
  // The keys must be collected before the rows are filtered with them. With the filter off this
  // empties the key table, and the next call brings all rows back that the scale allows.
  updateFilterKeys();
  refilterLayers( mRootNode );
}

void VlmLayerTreeModel::updateFilterKeys()
{
  mLegendFilterKeys.clear();
  if ( !mLegendFilterMapSettings || !mRootNode )
    return;

  // the legend keys of the features that the map shows, layer by layer: the features in the
  // extent (or the polygon), passing the legend filter expression of the layer node
  const QList<VlmLayerTreeLayer *> layerNodes = mRootNode->findLayers();
  for ( VlmLayerTreeLayer *nodeLayer : layerNodes )
  {
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( nodeLayer->layer() );
    // Keys are stored per layer ID. For a layer with several nodes, the first one that gets an
    // entry decides the filter expression, and the others reuse its result. Layers without a
    // vector renderer get no entry and stay unfiltered.
    if ( !vl || !vl->renderer() || mLegendFilterKeys.contains( vl->id() ) )
      continue;
    // Works on a clone, because startRender and stopRender change the renderer's state and the
    // layer's own renderer may be in use elsewhere.
    VlmFeatureRenderer *renderer = vl->renderer()->clone();
    VlmRenderContext context = VlmRenderContext::fromMapSettings( *mLegendFilterMapSettings );
    context.setExtent( mLegendFilterMapSettings->extent() );

    VlmFeatureRequest request;
    // A polygon takes precedence over the extent. With neither in effect the request has no
    // spatial limit and reads the whole layer, apart from the expression.
    const bool usePolygon = !mLegendFilterPolygon.isNull() && !mLegendFilterPolygon.isEmpty();
    if ( usePolygon )
      request.setFilterRect( mLegendFilterPolygon.boundingBox() );
    else if ( mLegendFilterUseExtent )
      request.setFilterRect( mLegendFilterMapSettings->extent() );
    const QString expression = mLegendFilterUseExpressions ? legendFilterExpression( nodeLayer ) : QString();
    if ( !expression.isEmpty() )
      request.setFilterExpression( expression );

    QSet<QString> keys;
    renderer->startRender( context, vl->fields() );
    VlmFeatureIterator it = vl->getFeatures( request );
    VlmFeature feature;
    while ( it.nextFeature( feature ) )
    {
      // The request could only limit by the bounding box. For a triangle with corners 0,0 10,0 and
      // 0,10 the box also lets a point at 9,9 through, and this exact test drops it.
      if ( usePolygon && ( !feature.hasGeometry() || !feature.geometry().intersects( mLegendFilterPolygon ) ) )
        continue;
      // One feature may belong to several classes, so the renderer returns a set, and the union
      // collects each key once.
      keys.unite( renderer->legendKeysForFeature( feature, context ) );
    }
    renderer->stopRender( context );
    delete renderer;
    // the symbols of the features that could be read are not the layer's: its legend is not filtered
    if ( !VlmFeatureReadCheck::finish( it, vl, tr( "Filtering the legend" ) ) )
      continue;
    // Reached only after a complete read. The set is stored even when empty, which
    // legendNodePassesMapFilter takes as a layer with nothing on the map.
    mLegendFilterKeys.insert( vl->id(), keys );
  }
}

void VlmLayerTreeModel::setLegendMapViewData( double mapUnitsPerPixel, int dpi, double scale )
{
  mLegendMapViewMupp = mapUnitsPerPixel;
  mLegendMapViewDpi = dpi;
  mLegendMapViewScale = scale;
  // Legend nodes may have cached sizes that depend on these three values, so the values are stored
  // first and the caches dropped after that.
  legendInvalidateMapBasedData();
}

void VlmLayerTreeModel::legendMapViewData( double *mapUnitsPerPixel, int *dpi, double *scale ) const
{
  // Each output is optional; pass null for values that aren't needed.
  if ( mapUnitsPerPixel )
    *mapUnitsPerPixel = mLegendMapViewMupp;
  if ( dpi )
    *dpi = mLegendMapViewDpi;
  if ( scale )
    *scale = mLegendMapViewScale;
}
