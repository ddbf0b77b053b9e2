/*
 * Keeps the list of joins of one vector layer, adds the joined fields to its field list, finds
 * joined features by key and carries edits into the joined layers. A join enters through
 * addJoin(), also from readXml(); one known only by its id gets its layer in resolveReferences().
 * updateFields() packs a join's position and a field index into one number that
 * joinForFieldIndex() unpacks, so joinedFieldsChanged() must follow a change of the list. Edits
 * pass through editJoinedLayer(), which remembers the layers it put into editing mode until
 * commitJoinedEdits() or rollBackJoinedEdits() takes them up.
 */
#include "vlmvectorlayerjoinbuffer.h"
#include "vlmdeletionnotice.h"
#include "vlmfeaturereadcheck.h"

#include <QUndoStack>

#include "vlmexpression.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmmessagelog.h"
#include "vlmproject.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayer.h"
#include "vlmauxiliarylayer.h"

#include <QDomElement>
#include <QMutexLocker>
#include <QSet>

namespace
{
  // joined field indexes carry their join in the thousands of the field's origin index
  const int JOIN_INDEX_FACTOR = 1000;

  // A key that counts as empty matches nothing in a join. An empty string or the number 0 is still
  // a value here.
  bool isEmptyValue( const QVariant &v )
  {
    return !v.isValid() || v.isNull();
  }
}

VlmVectorLayerJoinBuffer::VlmVectorLayerJoinBuffer( VlmVectorLayer *layer )
  : mLayer( layer )
{
}

// Follows the joins depth first from one layer to the other. If A joins B and B joins C, the call
// for A and C is true, so addJoin() refuses to join A to C. A layer reaches itself.
bool VlmVectorLayerJoinBuffer::reachesLayer( const VlmVectorLayer *from, const VlmVectorLayer *to, int depth )
{
  // The depth limit ends the recursion should the joins contain a cycle already. A null layer,
  // such as a join not resolved yet, ends its branch here too.
  if ( !from || !to || depth > 64 )
    return from == to;
  if ( from == to )
    return true;
  const VlmVectorLayerJoinBuffer *buffer = from->joinBuffer();
  if ( !buffer )
    return false;
  for ( const VlmVectorLayerJoinInfo &info : buffer->vectorJoins() )
  {
    if ( reachesLayer( info.joinLayer(), to, depth + 1 ) )
      return true;
  }
  return false;
}

// Call this without holding mMutex where possible signals matter: the handler for changed data
// takes the mutex itself. A null layer is accepted, so unresolved joins can be passed in as they
// are.
void VlmVectorLayerJoinBuffer::connectJoinedLayer( VlmVectorLayer *layer )
{
  if ( !layer )
    return;
  // fields of the joined layer that change, or a joined layer that goes, change our fields
  connect( layer, &VlmVectorLayer::updatedFields, this, &VlmVectorLayerJoinBuffer::joinedFieldsChanged, Qt::UniqueConnection );
  connect( layer, &QObject::destroyed, this, &VlmVectorLayerJoinBuffer::joinedFieldsChanged, Qt::UniqueConnection );
  // New data only marks the cache as outdated; nothing is read again here. The layer pointer is
  // captured for comparison and is not dereferenced. Having this buffer as the context object lets
  // removeJoin() drop the connection together with the others.
  connect( layer, &VlmVectorLayer::dataChanged, this, [this, layer]
  {
    QMutexLocker locker( &mMutex );
    for ( VlmVectorLayerJoinInfo &info : mVectorJoins )
      if ( info.joinLayer() == layer )
        info.cacheDirty = true;
  } );
}

// Checks for a self join, then a cycle, then a duplicate, and stores the join only if all three
// pass. A join whose layer is not known yet can be checked by its id alone; its cycle check is
// made in resolveReferences(). Returns false on refusal and leaves the list as it was.
bool VlmVectorLayerJoinBuffer::addJoin( const VlmVectorLayerJoinInfo &joinInfo )
{
  VlmVectorLayer *joinLayer = joinInfo.joinLayer();
  const QString id = joinInfo.joinLayerId();
  const QString joinedName = joinLayer ? joinLayer->name() : id;
  const QString layerName = mLayer ? mLayer->name() : QString();
  QString refusal;
  if ( ( mLayer && joinLayer == mLayer ) || ( !id.isEmpty() && mLayer && id == mLayer->id() ) )
    refusal = tr( "Layer \"%1\" cannot be joined to itself" ).arg( layerName );
  else if ( mLayer && joinLayer && reachesLayer( joinLayer, mLayer ) )
    refusal = tr( "Layer \"%1\" cannot be joined to \"%2\": \"%2\" is joined to \"%1\" already, directly or through other joins, and the join would make a cycle" )
              .arg( layerName, joinedName );
  else
  {
    // The duplicate check and the insertion share one lock, so that another thread cannot add the
    // same join in between.
    QMutexLocker locker( &mMutex );
    for ( const VlmVectorLayerJoinInfo &info : std::as_const( mVectorJoins ) )
    {
      // Joins with an empty id are not compared, since an empty id does not identify a layer.
      if ( !id.isEmpty() && info.joinLayerId() == id )
      {
        refusal = tr( "Layer \"%1\" is joined to \"%2\" already: a layer joins the same table once; remove that join first to join it again by other fields or options" )
                  .arg( layerName, joinedName );
        break;
      }
    }
    if ( refusal.isEmpty() )
    {
      mVectorJoins.push_back( joinInfo );
      // The cache is filled in the stored copy, not in the caller's joinInfo, which is const and
      // stays without it.
      if ( mVectorJoins.last().isUsingMemoryCache() )
        cacheJoinLayer( mVectorJoins.last() );
    }
  }
  if ( !refusal.isEmpty() )
  {
    // the reason reaches the message log and, through the layer's error signal, whoever
    // watches the layer; both after the lock, so that a slot may ask the buffer again
    VlmMessageLog::logMessage( refusal, tr( "Joins" ), Velm::Warning );
    if ( mLayer )
      emit mLayer->raiseError( refusal );
    return false;
  }
  // From here on the mutex is free, so slots connected to the signal can call updateFields(),
  // which locks it.
  connectJoinedLayer( joinLayer );
  emit joinedFieldsChanged();
  return true;
}

// Returns whether a join was removed. Joins behind the removed one move down a place, so origin
// indexes in a field list built earlier no longer fit until updateFields() has run on a fresh
// list.
bool VlmVectorLayerJoinBuffer::removeJoin( const QString &joinLayerId )
{
  bool removed = false;
  {
    QMutexLocker locker( &mMutex );
    // Going backwards keeps the positions still to be visited valid after removeAt().
    for ( int i = mVectorJoins.size() - 1; i >= 0; --i )
    {
      if ( mVectorJoins.at( i ).joinLayerId() == joinLayerId )
      {
        // Drops all connections from the joined layer to this buffer, the lambda included. A layer
        // that is already gone has none left to drop.
        if ( VlmVectorLayer *layer = mVectorJoins.at( i ).joinLayer() )
          disconnect( layer, nullptr, this, nullptr );
        mVectorJoins.removeAt( i );
        removed = true;
      }
    }
  }
  // Emitted after the lock has ended, because updateFields() takes the same mutex.
  if ( removed )
    emit joinedFieldsChanged();
  return removed;
}

// Reads the whole joined layer once and stores each feature's attributes under the text of its
// join value. The callers hold mMutex, as joinInfo is an element of the shared list. When there is
// no layer, no caching or no such join field, the cache ends up empty and cacheDirty keeps its
// value.
void VlmVectorLayerJoinBuffer::cacheJoinLayer( VlmVectorLayerJoinInfo &joinInfo )
{
  VlmVectorLayer *layer = joinInfo.joinLayer();
  joinInfo.cachedAttributes.clear();
  if ( !layer || !joinInfo.isUsingMemoryCache() )
    return;
  const VlmFields fields = layer->fields();
  const int joinField = fields.lookupField( joinInfo.joinFieldName() );
  if ( joinField < 0 )
    return;
  // Only attributes are cached, so the geometries need not be loaded.
  VlmFeatureIterator it = layer->getFeatures( VlmFeatureRequest().setFlags( VlmFeatureRequest::NoGeometry ) );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    const QVariant key = f.attribute( joinField );
    if ( isEmptyValue( key ) )
      continue;
    // all attributes of the joined feature, by the joined layer's field indexes
    const VlmAttributes values = f.attributes();
    // the first joined feature of a value wins, as for joins without a cache
    if ( !joinInfo.cachedAttributes.contains( key.toString() ) )
      joinInfo.cachedAttributes.insert( key.toString(), values );
  }
  // a cache of the joined features that could be read would leave features without their values
  if ( !VlmFeatureReadCheck::finish( it, layer, QObject::tr( "Caching the joined layer" ) ) )
  {
    joinInfo.cachedAttributes.clear();
    return;
  }
  // Reached only after a complete read, so a failed one does not mark the cache as up to date.
  joinInfo.cacheDirty = false;
}

void VlmVectorLayerJoinBuffer::createJoinCaches()
{
  QMutexLocker locker( &mMutex );
  for ( VlmVectorLayerJoinInfo &info : mVectorJoins )
  {
    if ( info.isUsingMemoryCache() )
      cacheJoinLayer( info );
  }
}

QVector<int> VlmVectorLayerJoinBuffer::joinSubsetIndices( VlmVectorLayer *joinLayer, const QStringList &joinFieldsSubset )
{
  if ( !joinLayer )
    return QVector<int>();
  return joinSubsetIndices( joinLayer->fields(), joinFieldsSubset );
}

// The result follows the order of the names, not of the fields, and names that are not found are
// dropped. With fields a, b, c, the names c, x, a give the indexes 2, 0. The result can therefore
// be shorter than the list of names.
QVector<int> VlmVectorLayerJoinBuffer::joinSubsetIndices( const VlmFields &joinFields, const QStringList &joinFieldsSubset )
{
  QVector<int> indices;
  for ( const QString &name : joinFieldsSubset )
  {
    const int index = joinFields.lookupField( name );
    if ( index >= 0 )
      indices << index;
  }
  return indices;
}

// Appends the joined fields behind those already in the list, join by join, so the layer's own
// fields must be in it before the call. Since each name is checked against the growing list, an
// earlier join wins over a later one with the same field name.
void VlmVectorLayerJoinBuffer::updateFields( VlmFields &fields )
{
  QMutexLocker locker( &mMutex );
  for ( int j = 0; j < mVectorJoins.size(); ++j )
  {
    const VlmVectorLayerJoinInfo &info = mVectorJoins.at( j );
    const VlmVectorLayer *joinLayer = info.joinLayer();
    // A join without its layer adds no fields but still takes up its position j, so the numbers of
    // the joins behind it stay right.
    if ( !joinLayer )
      continue;
    const VlmFields joinFields = joinLayer->fields();
    QSet<QString> subset;
    const bool hasSubset = info.hasSubset();
    if ( hasSubset )
    {
      const QStringList names = VlmVectorLayerJoinInfo::joinFieldNamesSubset( info );
      subset = QSet<QString>( names.begin(), names.end() );
    }
    for ( int i = 0; i < joinFields.count(); ++i )
    {
      VlmField f = joinFields.at( i );
      // the join field itself is the target field already
      if ( f.name().compare( info.joinFieldName(), Qt::CaseInsensitive ) == 0 )
        continue;
      // The subset holds the names as they are in the joined layer, so the check comes before the
      // prefix is applied. Unlike the check of the join field above, it is case sensitive.
      if ( hasSubset && !subset.contains( f.name() ) )
        continue;
      const QString name = info.prefixedFieldName( f );
      if ( fields.lookupField( name ) >= 0 )
        continue; // a name the layer has already: the joined field is left out
      f.setName( name );
      f.setAlias( QString() );
      // Field 5 of the join at position 2 gets the origin index 2 * 1000 + 5 = 2005. The field
      // index i is the one in the joined layer, counted over the skipped fields too.
      fields.append( f, VlmFields::OriginJoin, j * JOIN_INDEX_FACTOR + i );
    }
  }
}

// Undoes the packing of updateFields() and returns null for a field that is not joined or whose
// join no longer exists. The pointer leads into mVectorJoins and is valid only until that list
// changes. sourceFieldIndex is written only on success.
const VlmVectorLayerJoinInfo *VlmVectorLayerJoinBuffer::joinForFieldIndex( int index, const VlmFields &fields, int &sourceFieldIndex ) const
{
  if ( index < 0 || index >= fields.count() || fields.fieldOrigin( index ) != VlmFields::OriginJoin )
    return nullptr;
  const int originIndex = fields.fieldOriginIndex( index );
  const int joinIndex = originIndex / JOIN_INDEX_FACTOR;
  if ( joinIndex < 0 || joinIndex >= mVectorJoins.size() )
    return nullptr;
  // An origin index of 2005 gives join 2 and leaves 2005 - 2000 = 5 as the field index in the
  // joined layer.
  sourceFieldIndex = originIndex - joinIndex * JOIN_INDEX_FACTOR;
  return &mVectorJoins.at( joinIndex );
}

// Finds the position of the first field in the list that came from this join. Returns -1 for an
// unknown join and also for one that added no field, for example because the names were all taken.
int VlmVectorLayerJoinBuffer::joinedFieldsOffset( const VlmVectorLayerJoinInfo *info, const VlmFields &fields )
{
  if ( !info )
    return -1;
  int joinIndex = -1;
  for ( int j = 0; j < mVectorJoins.size(); ++j )
  {
    // Callers may pass a copy of the join as well as a pointer into the list, so equal content
    // counts as a match.
    if ( &mVectorJoins.at( j ) == info || mVectorJoins.at( j ) == *info )
    {
      joinIndex = j;
      break;
    }
  }
  if ( joinIndex < 0 )
    return -1;
  for ( int i = 0; i < fields.count(); ++i )
  {
    if ( fields.fieldOrigin( i ) == VlmFields::OriginJoin && fields.fieldOriginIndex( i ) / JOIN_INDEX_FACTOR == joinIndex )
      return i;
  }
  return -1;
}

// The pointers lead into mVectorJoins, so they must not be kept beyond a change of the joins.
// Field names are compared case sensitively.
QList<const VlmVectorLayerJoinInfo *> VlmVectorLayerJoinBuffer::joinsWhereFieldIsId( const VlmField &field ) const
{
  QList<const VlmVectorLayerJoinInfo *> infos;
  for ( const VlmVectorLayerJoinInfo &info : mVectorJoins )
  {
    if ( info.targetFieldName() == field.name() )
      infos << &info;
  }
  return infos;
}

// Looks up the joined feature by a filter on the join field, without using the cache. Returns an
// invalid feature when there is no join layer, no key value or no match, so callers must check
// isValid().
VlmFeature VlmVectorLayerJoinBuffer::joinedFeatureOf( const VlmVectorLayerJoinInfo *info, const VlmFeature &feature ) const
{
  VlmFeature joined;
  if ( !info || !info->joinLayer() )
    return joined;
  const int target = feature.fields().lookupField( info->targetFieldName() );
  // A feature that does not carry the target field in its own field list is read by the field's
  // position in the target layer instead.
  const QVariant value = target >= 0 ? feature.attribute( target ) : ( mLayer ? feature.attribute( mLayer->fields().lookupField( info->targetFieldName() ) ) : QVariant() );
  if ( isEmptyValue( value ) )
    return joined;
  VlmFeatureRequest request;
  request.setFilterExpression( VlmExpression::createFieldEqualityExpression( info->joinFieldName(), value ) );
  // One feature is enough, because a join takes a single joined feature for each key value.
  request.setLimit( 1 );
  VlmFeatureIterator it = info->joinLayer()->getFeatures( request );
  // No feature can mean no match or a read that broke off; the read check is there for the second
  // case. The caller gets an invalid feature either way.
  if ( !it.nextFeature( joined ) )
  {
    VlmFeatureReadCheck::finish( it, info->joinLayer(), QObject::tr( "Reading the joined feature" ) );
    return VlmFeature();
  }
  return joined;
}

// The opposite direction of joinedFeatureOf(): from a feature of the joined layer to one feature
// of this layer with the same key. If several features share the key, only the first one read is
// returned.
VlmFeature VlmVectorLayerJoinBuffer::targetedFeatureOf( const VlmVectorLayerJoinInfo *info, const VlmFeature &feature ) const
{
  VlmFeature target;
  if ( !info || !mLayer )
    return target;
  const int join = feature.fields().lookupField( info->joinFieldName() );
  if ( join < 0 )
    return target;
  const QVariant value = feature.attribute( join );
  if ( isEmptyValue( value ) )
    return target;
  VlmFeatureRequest request;
  request.setFilterExpression( VlmExpression::createFieldEqualityExpression( info->targetFieldName(), value ) );
  request.setLimit( 1 );
  VlmFeatureIterator it = mLayer->getFeatures( request );
  if ( !it.nextFeature( target ) )
  {
    VlmFeatureReadCheck::finish( it, mLayer, QObject::tr( "Reading the targeted feature" ) );
    return VlmFeature();
  }
  return target;
}

bool VlmVectorLayerJoinBuffer::isAuxiliaryJoin( const VlmVectorLayerJoinInfo &info ) const
{
  if ( !mLayer || !mLayer->auxiliaryLayer() )
    return false;
  return info.joinLayerId() == mLayer->auxiliaryLayer()->id();
}

// The caller owns the new buffer. It belongs to the same layer and has its own connections to the
// joined layers; the record of layers put into editing mode is not copied.
VlmVectorLayerJoinBuffer *VlmVectorLayerJoinBuffer::clone() const
{
  VlmVectorLayerJoinBuffer *buffer = new VlmVectorLayerJoinBuffer( mLayer );
  QMutexLocker locker( &mMutex );
  buffer->mVectorJoins = mVectorJoins;
  for ( const VlmVectorLayerJoinInfo &info : mVectorJoins )
    buffer->connectJoinedLayer( info.joinLayer() );
  return buffer;
}

// Stores each joined layer by id only, so reading the joins back takes readXml() followed by
// resolveReferences().
void VlmVectorLayerJoinBuffer::writeXml( QDomNode &layer_node, QDomDocument &document ) const
{
  QDomElement joinsElement = document.createElement( QStringLiteral( "vectorjoins" ) );
  layer_node.appendChild( joinsElement );
  QMutexLocker locker( &mMutex );
  for ( const VlmVectorLayerJoinInfo &info : mVectorJoins )
  {
    // the auxiliary layer's join is made again when the auxiliary layer is loaded
    if ( isAuxiliaryJoin( info ) )
      continue;
    QDomElement e = document.createElement( QStringLiteral( "join" ) );
    e.setAttribute( QStringLiteral( "targetFieldName" ), info.targetFieldName() );
    e.setAttribute( QStringLiteral( "joinLayerId" ), info.joinLayerId() );
    e.setAttribute( QStringLiteral( "joinFieldName" ), info.joinFieldName() );
    e.setAttribute( QStringLiteral( "memoryCache" ), info.isUsingMemoryCache() ? 1 : 0 );
    e.setAttribute( QStringLiteral( "dynamicForm" ), info.isDynamicFormEnabled() ? 1 : 0 );
    e.setAttribute( QStringLiteral( "editable" ), info.isEditable() ? 1 : 0 );
    e.setAttribute( QStringLiteral( "upsertOnEdit" ), info.hasUpsertOnEdit() ? 1 : 0 );
    e.setAttribute( QStringLiteral( "cascadedDelete" ), info.hasCascadedDelete() ? 1 : 0 );
    // A null prefix means that none was set, while an empty one is a choice of its own. The extra
    // attribute keeps the two apart, and readXml() tests it before it sets a prefix.
    if ( !info.prefix().isNull() )
    {
      e.setAttribute( QStringLiteral( "customPrefix" ), info.prefix() );
      e.setAttribute( QStringLiteral( "hasCustomPrefix" ), 1 );
    }
    // The element is written even for a subset without names, so that an empty subset is not read
    // back as no subset.
    if ( const QStringList *subset = info.joinFieldNamesSubset() )
    {
      QDomElement subsetElement = document.createElement( QStringLiteral( "joinFieldsSubset" ) );
      for ( const QString &name : *subset )
      {
        QDomElement field = document.createElement( QStringLiteral( "field" ) );
        field.setAttribute( QStringLiteral( "name" ), name );
        subsetElement.appendChild( field );
      }
      e.appendChild( subsetElement );
    }
    if ( !info.joinFieldNamesBlackList().isEmpty() )
    {
      QDomElement blackList = document.createElement( QStringLiteral( "blackList" ) );
      for ( const QString &name : info.joinFieldNamesBlackList() )
      {
        QDomElement field = document.createElement( QStringLiteral( "field" ) );
        field.setAttribute( QStringLiteral( "name" ), name );
        blackList.appendChild( field );
      }
      e.appendChild( blackList );
    }
    joinsElement.appendChild( e );
  }
}

// Replaces the present joins by those in the node; without a "vectorjoins" element the list ends
// up empty. A numeric option whose attribute is absent reads as 0 and is thus off.
void VlmVectorLayerJoinBuffer::readXml( const QDomNode &layer_node )
{
  {
    QMutexLocker locker( &mMutex );
    mVectorJoins.clear();
  }
  const QDomElement joinsElement = layer_node.firstChildElement( QStringLiteral( "vectorjoins" ) );
  for ( QDomElement e = joinsElement.firstChildElement( QStringLiteral( "join" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "join" ) ) )
  {
    VlmVectorLayerJoinInfo info;
    info.setJoinFieldName( e.attribute( QStringLiteral( "joinFieldName" ) ) );
    info.setJoinLayerId( e.attribute( QStringLiteral( "joinLayerId" ) ) );
    info.setTargetFieldName( e.attribute( QStringLiteral( "targetFieldName" ) ) );
    info.setUsingMemoryCache( e.attribute( QStringLiteral( "memoryCache" ) ).toInt() );
    info.setDynamicFormEnabled( e.attribute( QStringLiteral( "dynamicForm" ) ).toInt() );
    info.setEditable( e.attribute( QStringLiteral( "editable" ) ).toInt() );
    info.setUpsertOnEdit( e.attribute( QStringLiteral( "upsertOnEdit" ) ).toInt() );
    info.setCascadedDelete( e.attribute( QStringLiteral( "cascadedDelete" ) ).toInt() );
    if ( e.attribute( QStringLiteral( "hasCustomPrefix" ) ).toInt() )
      info.setPrefix( e.attribute( QStringLiteral( "customPrefix" ), QLatin1String( "" ) ) );
    const QDomElement subsetElement = e.firstChildElement( QStringLiteral( "joinFieldsSubset" ) );
    if ( !subsetElement.isNull() )
    {
      QStringList *subset = new QStringList;
      for ( QDomElement f = subsetElement.firstChildElement( QStringLiteral( "field" ) ); !f.isNull(); f = f.nextSiblingElement( QStringLiteral( "field" ) ) )
        *subset << f.attribute( QStringLiteral( "name" ) );
      info.setJoinFieldNamesSubset( subset );
    }
    const QDomElement blackListElement = e.firstChildElement( QStringLiteral( "blackList" ) );
    QStringList blackList;
    for ( QDomElement f = blackListElement.firstChildElement( QStringLiteral( "field" ) ); !f.isNull(); f = f.nextSiblingElement( QStringLiteral( "field" ) ) )
      blackList << f.attribute( QStringLiteral( "name" ) );
    info.setJoinFieldNamesBlackList( blackList );
    // addJoin() applies its checks here too, so a stored join to the layer itself or a second one
    // to the same id is refused and logged. It locks the mutex itself, which is why the lock above
    // ends after the clearing.
    addJoin( info );
  }
  // Needed even though addJoin() signals each join, since the list may have been cleared without a
  // new join following.
  emit joinedFieldsChanged();
}

// Gives joins known only by id their layer from the project. Joins that have a layer are skipped
// and those still not found are left as they are, so it can be called again once more layers are
// loaded.
void VlmVectorLayerJoinBuffer::resolveReferences( VlmProject *project )
{
  if ( !project )
    return;
  bool resolved = false;
  QList<VlmVectorLayer *> layers;
  {
    QMutexLocker locker( &mMutex );
    for ( int i = mVectorJoins.size() - 1; i >= 0; --i )
    {
      VlmVectorLayerJoinInfo &info = mVectorJoins[i];
      if ( info.joinLayer() )
        continue;
      VlmVectorLayer *layer = qobject_cast<VlmVectorLayer *>( project->mapLayer( info.joinLayerId() ) );
      if ( !layer )
        continue;
      // a join that would close a cycle stays unresolved: it gives no values
      if ( mLayer && reachesLayer( layer, mLayer ) )
        continue;
      info.setJoinLayer( layer );
      layers << layer;
      if ( info.isUsingMemoryCache() )
        cacheJoinLayer( info );
      resolved = true;
    }
  }
  // Connecting and signalling wait until the lock has ended, since slots may call back into this
  // buffer.
  for ( VlmVectorLayer *layer : std::as_const( layers ) )
    connectJoinedLayer( layer );
  if ( resolved )
    emit joinedFieldsChanged();
}

namespace
{
  // One step of the target layer's undo stack for an edit that went into a joined layer's edit
  // buffer: undoing and redoing it moves the joined layer's undo stack over that edit.
  class VlmJoinedEditCommand : public QUndoCommand, public VlmDeletionNotice
  {
    public:
      VlmJoinedEditCommand( VlmVectorLayer *joined, int before, int after )
        : mJoined( joined ), mBefore( before ), mAfter( after )
      {
        setText( QObject::tr( "Edit of joined layer %1" ).arg( joined->name() ) );
      }

      // Moves the joined stack only if it still stands right behind this edit. With 3 before and 4
      // after, it goes back to 3 only from 4; if the user has undone the edit in the joined layer
      // already, nothing happens.
      void undo() override
      {
        if ( mJoined && mJoined->isEditable() && mJoined->undoStack()->index() == mAfter )
          mJoined->undoStack()->setIndex( mBefore );
      }

      void redo() override
      {
        // the first redo is the push: the edit is made already
        if ( mFirst )
        {
          mFirst = false;
          return;
        }
        // The count shows whether the joined stack still has commands up to that position;
        // commands that were undone are dropped when a new one is pushed.
        if ( mJoined && mJoined->isEditable() && mJoined->undoStack()->index() == mBefore && mJoined->undoStack()->count() >= mAfter )
          mJoined->undoStack()->setIndex( mAfter );
      }

    private:
      // Becomes null when the joined layer is deleted, which turns this step into one without
      // effect.
      QPointer<VlmVectorLayer> mJoined;
      // Both numbers are positions in the joined layer's undo stack, not in the stack that holds
      // this command.
      int mBefore = 0;
      int mAfter = 0;
      bool mFirst = true;
  };
}

// Runs the edit on the joined layer, in editing mode, and ties it to the target layer's undo
// stack. Returns the edit's own result, or false without running it when the layer is missing, is
// this layer or cannot be edited.
template <class Edit> bool VlmVectorLayerJoinBuffer::editJoinedLayer( VlmVectorLayer *layer, Edit edit ) const
{
  if ( !layer || layer == mLayer )
    return false;
  if ( !layer->isEditable() )
  {
    if ( !layer->startEditing() )
      return false;
    // Only layers put into editing mode here are recorded. One that was being edited before is
    // left for whoever started that to commit or roll back.
    mStartedEditing << QPointer<VlmVectorLayer>( layer );
  }
  QUndoStack *stack = layer->undoStack();
  const int before = stack->index();
  const bool ok = edit();
  const int after = stack->index();
  // An edit that left the stack index alone needs no undo step. If both layers use the same stack,
  // the edit is on it already, and a second command would move the stack from within itself.
  if ( after != before && mLayer && mLayer->isEditable() && mLayer->undoStack() != stack )
    mLayer->undoStack()->push( new VlmJoinedEditCommand( layer, before, after ) );
  return ok;
}

bool VlmVectorLayerJoinBuffer::addJoinedFeature( VlmVectorLayer *layer, VlmFeature &feature ) const
{
  // only the layer's own fields are written; joined and computed ones of the joined layer are not
  return editJoinedLayer( layer, [&] { return layer->addFeature( feature ); } );
}

bool VlmVectorLayerJoinBuffer::changeJoinedValues( VlmVectorLayer *layer, VlmFeatureId fid, const VlmAttributeMap &values ) const
{
  return editJoinedLayer( layer, [&] { return layer->changeAttributeValues( fid, values ); } );
}

bool VlmVectorLayerJoinBuffer::deleteJoinedFeature( VlmVectorLayer *layer, VlmFeatureId fid ) const
{
  return editJoinedLayer( layer, [&] { return layer->deleteFeature( fid ); } );
}

// Commits the layers that editJoinedLayer() put into editing mode. A failure does not stop the
// loop; its messages are added to errors and the result becomes false.
bool VlmVectorLayerJoinBuffer::commitJoinedEdits( QStringList &errors )
{
  bool ok = true;
  QList<QPointer<VlmVectorLayer>> remaining;
  const QList<QPointer<VlmVectorLayer>> started = mStartedEditing;
  mStartedEditing.clear();
  for ( const QPointer<VlmVectorLayer> &layer : started )
  {
    if ( !layer || !layer->isEditable() )
      continue;
    // Without changes there is nothing to commit, so the layer is rolled back and does not count
    // as a failure.
    if ( !layer->isModified() )
    {
      layer->rollBack();
      continue;
    }
    if ( !layer->commitChanges() )
    {
      errors << tr( "ERROR: the edits of joined layer %1 were not committed" ).arg( layer->name() );
      for ( const QString &e : layer->commitErrors() )
        errors << QStringLiteral( "    %1" ).arg( e );
      remaining << layer;
      ok = false;
    }
  }
  // a joined layer that failed stays in editing mode with its edits, committed with the next commit
  mStartedEditing = remaining;
  return ok;
}

void VlmVectorLayerJoinBuffer::rollBackJoinedEdits()
{
  // The list is copied and emptied first, so a call that comes back here from a slot during the
  // rollback finds nothing left to do.
  const QList<QPointer<VlmVectorLayer>> started = mStartedEditing;
  mStartedEditing.clear();
  for ( const QPointer<VlmVectorLayer> &layer : started )
    if ( layer && layer->isEditable() )
      layer->rollBack();
}

// Covers only layers this buffer put into editing mode, not joined layers the user is editing
// separately.
bool VlmVectorLayerJoinBuffer::hasJoinedEdits() const
{
  for ( const QPointer<VlmVectorLayer> &layer : std::as_const( mStartedEditing ) )
    if ( layer && layer->isEditable() && layer->isModified() )
      return true;
  return false;
}

// For joins that are editable and allow upserts, writes the joined values of new features into the
// joined layer: as an update where the key has a joined feature, else as a new feature. Other
// joins are skipped without making the result false.
bool VlmVectorLayerJoinBuffer::addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags )
{
  Q_UNUSED( flags )
  if ( !mLayer )
    return false;
  bool ok = true;
  // Iterates over a copy, so the loop stays valid if a slot run by an edit changes the joins.
  const VlmVectorJoinList joins = mVectorJoins;
  for ( const VlmVectorLayerJoinInfo &info : joins )
  {
    VlmVectorLayer *joinLayer = info.joinLayer();
    if ( !joinLayer || !info.isEditable() || !info.hasUpsertOnEdit() )
      continue;
    const VlmFields joinFields = joinLayer->fields();
    const int joinField = joinFields.lookupField( info.joinFieldName() );
    for ( const VlmFeature &feature : std::as_const( features ) )
    {
      VlmFeature joined = info.extractJoinedFeature( feature );
      if ( !joined.isValid() || joinField < 0 || isEmptyValue( joined.attribute( joinField ) ) )
        continue;
      // Stays true when the joined part holds nothing but its key; such a feature is not added, as
      // it would carry no values.
      bool empty = true;
      for ( int i = 0; i < joinFields.count(); ++i )
        if ( i != joinField && !isEmptyValue( joined.attribute( i ) ) )
          empty = false;
      const VlmFeature existing = joinedFeatureOf( &info, feature );
      if ( existing.isValid() )
      {
        // the new feature's joined values update the joined feature; joined fields it leaves
        // empty keep what the joined feature holds
        VlmAttributeMap values;
        // Collects only real changes. If the joined feature holds a = 1, b = 2 and the new one
        // brings a = 1, b = 5 and an empty c, only b = 5 is written. Fields that the joined layer
        // itself gets from joins or expressions are left out.
        for ( int i = 0; i < joinFields.count(); ++i )
          if ( i != joinField && joinFields.fieldOrigin( i ) != VlmFields::OriginJoin && joinFields.fieldOrigin( i ) != VlmFields::OriginExpression
               && !isEmptyValue( joined.attribute( i ) ) && joined.attribute( i ) != existing.attribute( i ) )
            values.insert( i, joined.attribute( i ) );
        if ( !values.isEmpty() )
          ok = changeJoinedValues( joinLayer, existing.id(), values ) && ok;
      }
      else if ( !empty )
        ok = addJoinedFeature( joinLayer, joined ) && ok;
    }
  }
  return ok;
}

// Wraps the single value in a map, so that one value and many follow the same path.
bool VlmVectorLayerJoinBuffer::changeAttributeValue( VlmFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue )
{
  VlmAttributeMap newValues, oldValues;
  newValues.insert( field, newValue );
  oldValues.insert( field, oldValue );
  return changeAttributeValues( fid, newValues, oldValues );
}

// Changes joined values of one feature in two passes: the first sorts the changes by join, the
// second edits the joined layers. The keys of newValues are field indexes of this layer, and each
// must belong to an editable join with a layer.
bool VlmVectorLayerJoinBuffer::changeAttributeValues( VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues )
{
  Q_UNUSED( oldValues )
  if ( !mLayer )
    return false;
  const VlmFields fields = mLayer->fields();
  const VlmFeature target = mLayer->getFeature( fid );
  if ( !target.isValid() )
    return false;
  // the changes grouped by join
  QMap<int, VlmAttributeMap> byJoin;
  for ( auto it = newValues.constBegin(); it != newValues.constEnd(); ++it )
  {
    int sourceIndex = -1;
    const VlmVectorLayerJoinInfo *info = joinForFieldIndex( it.key(), fields, sourceIndex );
    // One unsuitable field rejects the whole call, and as no edit has been made in this pass,
    // nothing needs to be taken back.
    if ( !info || !info->isEditable() || !info->joinLayer() )
      return false;
    int joinIndex = -1;
    // joinForFieldIndex() returns a pointer into this same list, so comparing addresses gives the
    // join's position.
    for ( int j = 0; j < mVectorJoins.size(); ++j )
      if ( &mVectorJoins.at( j ) == info )
        joinIndex = j;
    if ( joinIndex < 0 )
      return false;
    // Changes to fields with the origin indexes 1002 and 1004 end up together under join 1, with
    // the joined layer's field indexes 2 and 4, and so become a single edit.
    byJoin[joinIndex].insert( sourceIndex, it.value() );
  }
  bool ok = true;
  for ( auto it = byJoin.constBegin(); it != byJoin.constEnd(); ++it )
  {
    const VlmVectorLayerJoinInfo info = mVectorJoins.at( it.key() );
    VlmVectorLayer *joinLayer = info.joinLayer();
    const VlmFeature existing = joinedFeatureOf( &info, target );
    if ( existing.isValid() )
    {
      // The call stands before "&& ok" so that it still runs after an earlier join has failed.
      ok = changeJoinedValues( joinLayer, existing.id(), it.value() ) && ok;
      continue;
    }
    // Without upsert there is no joined feature that could take the values, so the change counts
    // as failed, but the other joins are still handled.
    if ( !info.hasUpsertOnEdit() )
    {
      ok = false;
      continue;
    }
    bool empty = true;
    for ( const QVariant &v : it.value() )
      if ( !isEmptyValue( v ) )
        empty = false;
    const int targetIndex = fields.lookupField( info.targetFieldName() );
    const QVariant key = targetIndex >= 0 ? target.attribute( targetIndex ) : QVariant();
    // Clearing values that do not exist, or having no key to join by, adds no feature and is not
    // an error.
    if ( empty || isEmptyValue( key ) )
      continue;
    const VlmFields joinFields = joinLayer->fields();
    VlmFeature joined( joinFields );
    joined.initAttributes( joinFields.count() );
    // The key is copied from the target feature; it is what makes the new joined feature match it.
    joined.setAttribute( joinFields.lookupField( info.joinFieldName() ), key );
    for ( auto v = it.value().constBegin(); v != it.value().constEnd(); ++v )
      joined.setAttribute( v.key(), v.value() );
    ok = addJoinedFeature( joinLayer, joined ) && ok;
  }
  return ok;
}

bool VlmVectorLayerJoinBuffer::deleteFeature( VlmFeatureId fid ) const
{
  return deleteFeatures( VlmFeatureIds() << fid );
}

// Deletes the joined features of joins that are editable and have cascaded delete. Must run while
// the target features can still be read from the layer, because their key values lead to the
// joined ones.
bool VlmVectorLayerJoinBuffer::deleteFeatures( const VlmFeatureIds &fids ) const
{
  if ( !mLayer )
    return false;
  bool ok = true;
  const VlmVectorJoinList joins = mVectorJoins;
  for ( const VlmVectorLayerJoinInfo &info : joins )
  {
    VlmVectorLayer *joinLayer = info.joinLayer();
    if ( !joinLayer || !info.isEditable() || !info.hasCascadedDelete() )
      continue;
    for ( const VlmFeatureId fid : fids )
    {
      const VlmFeature target = mLayer->getFeature( fid );
      // A target that cannot be found is passed over and leaves the result as it is, as does one
      // without a joined feature.
      if ( !target.isValid() )
        continue;
      const VlmFeature joined = joinedFeatureOf( &info, target );
      if ( joined.isValid() )
        ok = deleteJoinedFeature( joinLayer, joined.id() ) && ok;
    }
  }
  return ok;
}
