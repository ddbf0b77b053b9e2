/*
 * Presents map layers as a flat, one-column list whose rows are computed from three parts: an
 * optional empty row, the layers in mLayers, and the additional items. Nothing is stored in the
 * indexes, so each lookup converts a row to a layer position by subtracting the empty row, if
 * there is one. Check states live apart from the layers, in a map keyed by layer id. Layers enter
 * through addLayers() and leave through removeLayers() or on their destruction, and each change of
 * rows is wrapped in the begin and end calls that attached views rely on.
 */
#include "vlmmaplayermodel.h"

#include "vlmmaplayer.h"
#include "vlmproject.h"
#include "vlmvectorlayer.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

VlmMapLayerModel::VlmMapLayerModel( QObject *parent )
  : QAbstractItemModel( parent )
{
  VlmProject *project = VlmProject::instance();
  // The cast picks the overload of the signal that passes layer ids, which is what removeLayers()
  // takes.
  connect( project, static_cast<void ( VlmProject::* )( const QStringList & )>( &VlmProject::layersWillBeRemoved ), this, &VlmMapLayerModel::removeLayers );
  connect( project, &VlmProject::layersAdded, this, &VlmMapLayerModel::addLayers );
  addLayers( project->mapLayers().values() );
}

// Unlike the other constructor, this one does not follow layersAdded, so layers added to the
// project later do not appear by themselves. Removals are still followed.
VlmMapLayerModel::VlmMapLayerModel( const QList<VlmMapLayer *> &layers, QObject *parent )
  : QAbstractItemModel( parent )
{
  VlmProject *project = VlmProject::instance();
  connect( project, static_cast<void ( VlmProject::* )( const QStringList & )>( &VlmProject::layersWillBeRemoved ), this, &VlmMapLayerModel::removeLayers );
  addLayers( layers );
}

void VlmMapLayerModel::addLayers( const QList<VlmMapLayer *> &layers )
{
  // Null, known and repeated layers are filtered out first, because beginInsertRows() needs the
  // exact number of new rows and removal relies on each layer being listed once.
  QList<VlmMapLayer *> added;
  for ( VlmMapLayer *layer : layers )
    if ( layer && !mLayers.contains( layer ) && !added.contains( layer ) )
      added << layer;
  if ( added.isEmpty() )
    return;
  const int offset = mAllowEmpty ? 1 : 0;
  // New layers go after the present ones and before the additional items. With the empty row and
  // three layers, two new layers take rows 4 and 5.
  beginInsertRows( QModelIndex(), mLayers.count() + offset, mLayers.count() + offset + added.count() - 1 );
  for ( VlmMapLayer *layer : std::as_const( added ) )
  {
    mLayers.append( layer );
    mLayersChecked.insert( layer->id(), Qt::Unchecked );
    // a layer deleted elsewhere leaves the model
    connect( layer, &QObject::destroyed, this, [this, layer]
    {
      // The position is looked up when the signal arrives, since earlier removals may have shifted
      // it. The layer is already being destroyed, so its pointer is only compared, not
      // dereferenced.
      const int row = mLayers.indexOf( layer );
      if ( row < 0 )
        return;
      const int r = row + ( mAllowEmpty ? 1 : 0 );
      beginRemoveRows( QModelIndex(), r, r );
      mLayers.removeAt( row );
      endRemoveRows();
    } );
  }
  endInsertRows();
}

void VlmMapLayerModel::removeLayers( const QStringList &layerIds )
{
  const int offset = mAllowEmpty ? 1 : 0;
  for ( const QString &layerId : layerIds )
  {
    for ( int i = 0; i < mLayers.count(); ++i )
    {
      VlmMapLayer *layer = mLayers.at( i );
      if ( layer->id() != layerId )
        continue;
      beginRemoveRows( QModelIndex(), i + offset, i + offset );
      // Drops the destroyed connection too, so a later deletion of the layer no longer reaches
      // this model.
      disconnect( layer, nullptr, this, nullptr );
      mLayersChecked.remove( layerId );
      mLayers.removeAt( i );
      endRemoveRows();
      // A layer is listed only once, so the search can stop here; going on would also skip the row
      // that moved into this place.
      break;
    }
  }
}

void VlmMapLayerModel::setItemsCheckable( bool checkable )
{
  mItemCheckable = checkable;
  // An empty model has no valid index to report, hence the check on the row count.
  if ( rowCount() )
    emit dataChanged( index( 0, 0 ), index( rowCount() - 1, 0 ) );
}

void VlmMapLayerModel::checkAll( Qt::CheckState checkState )
{
  for ( auto it = mLayersChecked.begin(); it != mLayersChecked.end(); ++it )
    it.value() = checkState;
  if ( rowCount() )
    emit dataChanged( index( 0, 0 ), index( rowCount() - 1, 0 ) );
}

// The flag itself decides rowCount() and the offset of the layer rows, so it must change between
// the begin and end calls.
void VlmMapLayerModel::setAllowEmptyLayer( bool allowEmpty )
{
  if ( allowEmpty == mAllowEmpty )
    return;
  if ( allowEmpty )
  {
    beginInsertRows( QModelIndex(), 0, 0 );
    mAllowEmpty = true;
    endInsertRows();
  }
  else
  {
    beginRemoveRows( QModelIndex(), 0, 0 );
    mAllowEmpty = false;
    endRemoveRows();
  }
}

void VlmMapLayerModel::setShowCrs( bool showCrs )
{
  if ( mShowCrs == showCrs )
    return;
  mShowCrs = showCrs;
  if ( rowCount() )
    emit dataChanged( index( 0, 0 ), index( rowCount() - 1, 0 ), QVector<int>() << Qt::DisplayRole );
}

// The result follows the order of the rows, not that of the map, which is sorted by id.
QList<VlmMapLayer *> VlmMapLayerModel::layersChecked( Qt::CheckState checkState )
{
  QList<VlmMapLayer *> layers;
  for ( VlmMapLayer *layer : std::as_const( mLayers ) )
    if ( mLayersChecked.value( layer->id() ) == checkState )
      layers << layer;
  return layers;
}

QModelIndex VlmMapLayerModel::indexFromLayer( VlmMapLayer *layer ) const
{
  const int r = mLayers.indexOf( layer );
  if ( r < 0 )
    return QModelIndex();
  // Shifts the position by the empty row: with that row shown, the first layer is at row 1.
  return index( r + ( mAllowEmpty ? 1 : 0 ), 0 );
}

VlmMapLayer *VlmMapLayerModel::layerFromIndex( const QModelIndex &index ) const
{
  if ( !index.isValid() || index.model() != this )
    return nullptr;
  // The empty row gives -1 and additional items give positions from mLayers.count() up, so both
  // yield a null pointer.
  const int r = layerRow( index.row() );
  return r >= 0 && r < mLayers.count() ? mLayers.at( r ) : nullptr;
}

void VlmMapLayerModel::setAdditionalItems( const QStringList &items )
{
  if ( items == mAdditionalItems )
    return;
  // Additional items start right after the layers. The old ones are removed and the new ones
  // inserted as two separate steps, as their counts may differ.
  const int offset = mLayers.count() + ( mAllowEmpty ? 1 : 0 );
  if ( !mAdditionalItems.isEmpty() )
  {
    beginRemoveRows( QModelIndex(), offset, offset + mAdditionalItems.count() - 1 );
    mAdditionalItems.clear();
    endRemoveRows();
  }
  if ( !items.isEmpty() )
  {
    beginInsertRows( QModelIndex(), offset, offset + items.count() - 1 );
    mAdditionalItems = items;
    endInsertRows();
  }
}

QModelIndex VlmMapLayerModel::index( int row, int column, const QModelIndex &parent ) const
{
  if ( parent.isValid() || column != 0 || row < 0 || row >= rowCount() )
    return QModelIndex();
  return createIndex( row, column );
}

QModelIndex VlmMapLayerModel::parent( const QModelIndex & ) const
{
  return QModelIndex();
}

int VlmMapLayerModel::rowCount( const QModelIndex &parent ) const
{
  // No row has children, which keeps the model flat.
  if ( parent.isValid() )
    return 0;
  return ( mAllowEmpty ? 1 : 0 ) + mLayers.count() + mAdditionalItems.count();
}

int VlmMapLayerModel::columnCount( const QModelIndex &parent ) const
{
  return parent.isValid() ? 0 : 1;
}

QVariant VlmMapLayerModel::data( const QModelIndex &index, int role ) const
{
  if ( !index.isValid() || index.model() != this || index.row() >= rowCount() )
    return QVariant();

  const bool isEmpty = mAllowEmpty && index.row() == 0;
  // With the empty row, two layers and two additional items, row 4 gives position 3, which is
  // additional item 1 (3 - 2). The empty row gives -1, so it must be ruled out before mLayers is
  // accessed.
  const int layerIndex = layerRow( index.row() );
  const bool isAdditional = !isEmpty && layerIndex >= mLayers.count();
  VlmMapLayer *layer = !isEmpty && !isAdditional ? mLayers.at( layerIndex ) : nullptr;

  // These two roles are answered before the kinds of row part ways, so they give a boolean for
  // each valid row.
  if ( role == EmptyRole )
    return isEmpty;
  if ( role == AdditionalRole )
    return isAdditional;

  if ( isEmpty )
    return QVariant();
  if ( isAdditional )
  {
    if ( role == Qt::DisplayRole || role == Qt::EditRole || role == Qt::ToolTipRole )
      return mAdditionalItems.at( layerIndex - mLayers.count() );
    return QVariant();
  }

  switch ( role )
  {
    case Qt::DisplayRole:
    case Qt::EditRole:
      // Only the displayed text carries the reference system, for example "Roads [EPSG:4326]"; the
      // edit role keeps the plain name.
      if ( mShowCrs && role == Qt::DisplayRole && layer->crs().isValid() )
        return tr( "%1 [%2]" ).arg( layer->name(), layer->crs().authid() );
      return layer->name();
    case LayerIdRole:
      return layer->id();
    case LayerRole:
      // The variant holds a QObject pointer, so a reader has to cast it back to the layer type.
      return QVariant::fromValue<QObject *>( layer );
    case Qt::CheckStateRole:
      if ( !mItemCheckable )
        return QVariant();
      return mLayersChecked.value( layer->id(), Qt::Unchecked );
    case Qt::ToolTipRole:
      return layer->source().isEmpty() ? layer->name() : QStringLiteral( "%1\n%2" ).arg( layer->name(), layer->source() );
    case Qt::DecorationRole:
      return iconForLayer( layer );
    default:
      return QVariant();
  }
}

// Only check states can be edited, and only on layer rows while items are checkable; the empty row
// and additional items are refused.
bool VlmMapLayerModel::setData( const QModelIndex &index, const QVariant &value, int role )
{
  if ( role != Qt::CheckStateRole || !mItemCheckable )
    return false;
  VlmMapLayer *layer = layerFromIndex( index );
  if ( !layer )
    return false;
  mLayersChecked[layer->id()] = static_cast<Qt::CheckState>( value.toInt() );
  emit dataChanged( index, index, QVector<int>() << Qt::CheckStateRole );
  return true;
}

Qt::ItemFlags VlmMapLayerModel::flags( const QModelIndex &index ) const
{
  if ( !index.isValid() )
    return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Additional items and the empty row get no check box, in line with setData().
  if ( mItemCheckable && layerFromIndex( index ) )
    f |= Qt::ItemIsUserCheckable;
  return f;
}

QHash<int, QByteArray> VlmMapLayerModel::roleNames() const
{
  QHash<int, QByteArray> roles = QAbstractItemModel::roleNames();
  roles[LayerIdRole] = "layerId";
  roles[LayerRole] = "layer";
  return roles;
}

QIcon VlmMapLayerModel::iconForLayer( VlmMapLayer *layer )
{
  // QPixmap needs a QGuiApplication, so a console application gets an empty icon.
  if ( !layer || !qobject_cast<QGuiApplication *>( QCoreApplication::instance() ) )
    return QIcon(); // icons need an application of the GUI kind
  // a small pictogram of the layer's kind: a dot, a line, a square, a grid or a mesh
  QPixmap pix( 16, 16 );
  pix.fill( Qt::transparent );
  QPainter p( &pix );
  p.setRenderHint( QPainter::Antialiasing );
  p.setPen( QPen( QColor( 60, 60, 60 ), 1.5 ) );
  p.setBrush( QColor( 120, 170, 220 ) );
  if ( VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer ) )
  {
    switch ( vl->geometryType() )
    {
      case VlmWkbTypes::PointGeometry:
        p.drawEllipse( QRectF( 4, 4, 8, 8 ) );
        break;
      case VlmWkbTypes::LineGeometry:
        p.drawLine( QPointF( 2, 13 ), QPointF( 14, 3 ) );
        break;
      case VlmWkbTypes::PolygonGeometry:
        p.drawRect( QRectF( 3, 3, 10, 10 ) );
        break;
      // Vector layers with no point, line or polygon geometry get three horizontal lines.
      default:
        p.drawLine( QPointF( 3, 5 ), QPointF( 13, 5 ) );
        p.drawLine( QPointF( 3, 8 ), QPointF( 13, 8 ) );
        p.drawLine( QPointF( 3, 11 ), QPointF( 13, 11 ) );
        break;
    }
  }
  else
  {
    // Any layer that is not a vector layer gets a checkerboard of four by four cells, each 3
    // pixels wide, covering pixels 2 to 14 both ways. Cells with an odd i + j are the darker ones.
    for ( int i = 0; i < 4; ++i )
      for ( int j = 0; j < 4; ++j )
        p.fillRect( QRectF( 2 + i * 3, 2 + j * 3, 3, 3 ), ( i + j ) % 2 ? QColor( 90, 140, 90 ) : QColor( 200, 220, 200 ) );
  }
  // Painting must end before the pixmap is handed to the icon.
  p.end();
  return QIcon( pix );
}
