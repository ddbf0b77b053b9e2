/*
 * Fills a layout table with rows read from a vector layer, which sourceLayer() picks from the
 * content source: a chosen layer, the atlas or report layer, or the child layer of a relation.
 * Most setters store a value and request a refresh; those that alter the source also rebuild the
 * columns and move the layer signals through changeLayer(). getTableContents() does the real work:
 * it builds a feature request, filters and evaluates each feature, then sorts and truncates.
 * Layers and maps are held as weak pointers with their ids beside them, so that a restore can
 * first read the ids and resolve them later in finalizeRestoreFromXml().
 */
#include "vlmlayoutitemattributetable.h"
#include "vlmfeaturereadcheck.h"
#include "vlmapplication.h"
#include "vlmexpression.h"
#include "vlmexpressioncontextutils.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmlayout.h"
#include "vlmlayoutatlas.h"
#include "vlmlayoutitemmap.h"
#include "vlmlayoutitemregistry.h"
#include "vlmcoordinatetransform.h"
#include "vlmlayoutreportcontext.h"
#include "vlmprintlayout.h"
#include "vlmproject.h"
#include "vlmreadwritecontext.h"
#include "vlmrelation.h"
#include "vlmrelationmanager.h"
#include "vlmvectorlayer.h"

#include <algorithm>

VlmLayoutItemAttributeTable::VlmLayoutItemAttributeTable( VlmLayout *layout )
  : VlmLayoutTable( layout )
{
  // A null layout is accepted: the table then has no report context to follow, and the other
  // methods test mLayout before using it.
  if ( layout )
  {
    // the atlas moves the report context: tables of the atlas feature follow it
    connect( layout->reportContext(), &VlmLayoutReportContext::changed, this, [this]
    {
      // A plain layer table does not depend on the current atlas feature, so it skips the refresh
      // unless its rows are limited to those intersecting that feature.
      if ( mSource != LayerAttributes || mFilterToAtlasIntersection )
        refreshAttributes();
    } );
  }
}

VlmLayoutItemAttributeTable *VlmLayoutItemAttributeTable::create( VlmLayout *layout )
{
  return new VlmLayoutItemAttributeTable( layout );
}

int VlmLayoutItemAttributeTable::type() const
{
  return VlmLayoutItemRegistry::LayoutAttributeTable;
}

QIcon VlmLayoutItemAttributeTable::icon() const
{
  return VlmApplication::getThemeIcon( QStringLiteral( "/mLayoutItemTable.svg" ) );
}

QString VlmLayoutItemAttributeTable::displayName() const
{
  return tr( "<Attribute table frame>" );
}

// Moves the table's signal connections from the previously watched layer to the given one.
// mCurrentSourceLayer records which layer is connected, which can differ from mVectorLayer when
// the source is the atlas or a relation. Null just disconnects.
void VlmLayoutItemAttributeTable::changeLayer( VlmVectorLayer *layer )
{
  // Removes every connection from the old layer to this table. Without it, edits in a layer no
  // longer shown would still trigger refreshes, and selecting the same layer again would connect
  // it twice.
  if ( mCurrentSourceLayer )
    disconnect( mCurrentSourceLayer, nullptr, this, nullptr );
  mCurrentSourceLayer = layer;
  if ( layer )
  {
    connect( layer, &VlmMapLayer::dataChanged, this, &VlmLayoutItemAttributeTable::refreshAttributes );
    // QPointers to the layer are already cleared when destroyed() is emitted, so in layer mode
    // this refresh finds no source layer and the table empties instead of reading a dead object.
    connect( layer, &QObject::destroyed, this, &VlmLayoutItemAttributeTable::refreshAttributes );
  }
}

// The layer and its id are stored in every mode, but columns and connections change only in
// LayerAttributes mode. In the other modes the layer simply waits until setSource() makes it the
// source.
void VlmLayoutItemAttributeTable::setVectorLayer( VlmVectorLayer *layer )
{
  if ( layer == mVectorLayer )
    return;
  mVectorLayer = layer;
  mVectorLayerId = layer ? layer->id() : QString();
  if ( mSource == LayerAttributes )
  {
    changeLayer( layer );
    resetColumns();
  }
  refreshAttributes();
  emit changed();
}

void VlmLayoutItemAttributeTable::setRelationId( const QString &id )
{
  if ( id == mRelationId )
    return;
  mRelationId = id;
  if ( mSource == RelationChildren )
  {
    // sourceLayer() reads mRelationId, so the id has to be assigned before this call.
    changeLayer( sourceLayer() );
    resetColumns();
  }
  refreshAttributes();
  emit changed();
}

// Custom columns, including expressions and sort ranks, are lost here. With no source layer the
// table ends up without columns.
void VlmLayoutItemAttributeTable::resetColumns()
{
  VlmVectorLayer *layer = sourceLayer();
  VlmLayoutTableColumns columns;
  if ( layer )
  {
    const VlmFields fields = layer->fields();
    for ( int i = 0; i < fields.count(); ++i )
    {
      VlmLayoutTableColumn *column = new VlmLayoutTableColumn( fields.at( i ).name() );
      column->setAttribute( fields.at( i ).name() );
      columns << column;
    }
  }
  setColumns( columns );
}

// A negative number means no limit, while 0 gives a table without rows.
void VlmLayoutItemAttributeTable::setMaximumNumberOfFeatures( int features )
{
  if ( features == mMaximumNumberOfFeatures )
    return;
  mMaximumNumberOfFeatures = features;
  refreshAttributes();
  emit changed();
}

void VlmLayoutItemAttributeTable::setUniqueRowsOnly( bool uniqueOnly )
{
  if ( uniqueOnly == mShowUniqueRowsOnly )
    return;
  mShowUniqueRowsOnly = uniqueOnly;
  refreshAttributes();
  emit changed();
}

// The map matters only while mShowOnlyVisibleFeatures is on. The connected lambdas test that flag
// when the signal arrives, so switching it later needs no reconnecting.
void VlmLayoutItemAttributeTable::setMap( VlmLayoutItemMap *map )
{
  if ( map == mMap )
    return;
  if ( mMap )
    disconnect( mMap.data(), nullptr, this, nullptr );
  mMap = map;
  mMapUuid = map ? map->uuid() : QString();
  if ( map )
  {
    // the rows follow what the map shows
    connect( map, &VlmLayoutItemMap::extentChanged, this, [this] { if ( mShowOnlyVisibleFeatures ) refreshAttributes(); } );
    connect( map, &VlmLayoutItemMap::mapRotationChanged, this, [this] { if ( mShowOnlyVisibleFeatures ) refreshAttributes(); } );
  }
  if ( mShowOnlyVisibleFeatures )
    refreshAttributes();
}

VlmLayoutItemMap *VlmLayoutItemAttributeTable::map() const
{
  // mMap is stored as a QObject pointer, so the cast restores its type; it gives null once the map
  // item has been deleted.
  return qobject_cast<VlmLayoutItemMap *>( mMap.data() );
}

void VlmLayoutItemAttributeTable::setDisplayOnlyVisibleFeatures( bool visibleOnly )
{
  if ( visibleOnly == mShowOnlyVisibleFeatures )
    return;
  mShowOnlyVisibleFeatures = visibleOnly;
  refreshAttributes();
  emit changed();
}

void VlmLayoutItemAttributeTable::setFilterToAtlasFeature( bool filterToAtlas )
{
  if ( filterToAtlas == mFilterToAtlasIntersection )
    return;
  mFilterToAtlasIntersection = filterToAtlas;
  refreshAttributes();
  emit changed();
}

void VlmLayoutItemAttributeTable::setFilterFeatures( bool filter )
{
  if ( filter == mFilterFeatures )
    return;
  mFilterFeatures = filter;
  refreshAttributes();
  emit changed();
}

void VlmLayoutItemAttributeTable::setFeatureFilter( const QString &expression )
{
  if ( expression == mFeatureFilter )
    return;
  mFeatureFilter = expression;
  refreshAttributes();
  emit changed();
}

// Does nothing without a source layer. Names the layer does not know are skipped: for a layer with
// fields a and b, the list "b, zz" gives the single column b. A list with only unknown names
// therefore gives no columns, whereas an empty list gives them all.
void VlmLayoutItemAttributeTable::setDisplayedFields( const QStringList &fields, bool refresh )
{
  VlmVectorLayer *layer = sourceLayer();
  if ( !layer )
    return;
  VlmLayoutTableColumns columns;
  const VlmFields layerFields = layer->fields();
  if ( fields.isEmpty() )
  {
    for ( int i = 0; i < layerFields.count(); ++i )
    {
      VlmLayoutTableColumn *column = new VlmLayoutTableColumn( layerFields.at( i ).name() );
      column->setAttribute( layerFields.at( i ).name() );
      columns << column;
    }
  }
  else
  {
    for ( const QString &field : fields )
    {
      const int index = layerFields.lookupField( field );
      if ( index < 0 )
        continue;
      VlmLayoutTableColumn *column = new VlmLayoutTableColumn( layerFields.at( index ).name() );
      column->setAttribute( layerFields.at( index ).name() );
      columns << column;
    }
  }
  // setColumns refreshes the contents; without a refresh the old contents stay
  const VlmLayoutTableContents kept = contents();
  // Signals are held back only for the silent variant, so that listeners do not react to columns
  // replaced without a refresh.
  blockSignals( !refresh );
  if ( refresh )
    setColumns( columns );
  else
  {
    // The old columns are deleted only after the new list is in place, so the table never holds
    // dangling pointers. This branch also shows that the table owns its column objects.
    const VlmLayoutTableColumns previous = this->columns();
    this->columns() = columns;
    qDeleteAll( previous );
  }
  blockSignals( false );
  if ( !refresh )
    contents() = kept;
}

void VlmLayoutItemAttributeTable::setSource( ContentSource source )
{
  if ( source == mSource )
    return;
  mSource = source;
  // Has to follow the assignment of mSource, because both sourceLayer() here and resetColumns()
  // below choose the layer by it.
  changeLayer( sourceLayer() );
  resetColumns();
  refreshAttributes();
  emit changed();
}

VlmVectorLayer *VlmLayoutItemAttributeTable::sourceLayer() const
{
  switch ( mSource )
  {
    case LayerAttributes:
      return mVectorLayer.data();
    case AtlasFeature:
    {
      // A print layout takes the layer from its atlas even when no feature is current; other
      // layouts take it from the report context.
      if ( VlmPrintLayout *print = qobject_cast<VlmPrintLayout *>( mLayout.data() ) )
        return print->atlas()->coverageLayer();
      return mLayout ? mLayout->reportContext()->layer() : nullptr;
    }
    case RelationChildren:
    {
      VlmProject *project = mLayout ? mLayout->project() : nullptr;
      if ( !project )
        return nullptr;
      const VlmRelation relation = project->relationManager()->relation( mRelationId );
      // The referencing side of the relation holds the children; the atlas feature acts as the
      // parent when the rows are requested.
      return relation.isValid() ? relation.referencingLayer() : nullptr;
    }
  }
  // Reached when mSource holds a number outside the enum, which is possible because it is cast
  // from an integer in the XML. The table then has no source layer.
  return nullptr;
}

void VlmLayoutItemAttributeTable::setWrapString( const QString &wrapString )
{
  if ( wrapString == mWrapString )
    return;
  mWrapString = wrapString;
  refreshAttributes();
  emit changed();
}

// Wrapping applies to the displayed text only. With "," as the wrap string, "a,b" is shown on two
// lines, while sorting and the unique row check still work on the raw value.
QString VlmLayoutItemAttributeTable::cellText( const QVariant &value ) const
{
  QString text = VlmLayoutTable::cellText( value );
  if ( !mWrapString.isEmpty() )
    text.replace( mWrapString, QStringLiteral( "\n" ) );
  return text;
}

// Adds the source layer's scope and fields to the base context, so that column expressions and the
// feature filter can refer to that layer's fields. Without a layer the base context is returned as
// it is.
VlmExpressionContext VlmLayoutItemAttributeTable::createExpressionContext() const
{
  VlmExpressionContext context = VlmLayoutTable::createExpressionContext();
  if ( VlmVectorLayer *layer = sourceLayer() )
  {
    context.appendScope( VlmExpressionContextUtils::layerScope( layer ) );
    context.setFields( layer->fields() );
  }
  return context;
}

// Returns false with empty contents when there is no layer, no atlas feature that the source
// needs, an invalid relation, an unparsable filter, a failed transform or an incomplete read. A
// table in which no feature matched is a success with zero rows.
bool VlmLayoutItemAttributeTable::getTableContents( VlmLayoutTableContents &contents )
{
  contents.clear();
  VlmVectorLayer *layer = sourceLayer();
  if ( !layer )
    return false;
  // The atlas coverage layer or the relation's layer can change without any setter of this class
  // being called. Comparing here moves the connections to the layer that is actually read.
  if ( mCurrentSourceLayer != layer )
    changeLayer( layer );

  VlmExpressionContext context = createExpressionContext();
  const VlmFeature atlasFeature = mLayout ? mLayout->reportContext()->feature() : VlmFeature();

  VlmFeatureRequest request;
  switch ( mSource )
  {
    case LayerAttributes:
      break;
    case AtlasFeature:
      if ( !atlasFeature.isValid() )
        return false;
      request.setFilterFid( atlasFeature.id() );
      break;
    case RelationChildren:
    {
      VlmProject *project = mLayout ? mLayout->project() : nullptr;
      const VlmRelation relation = project ? project->relationManager()->relation( mRelationId ) : VlmRelation();
      if ( !relation.isValid() || !atlasFeature.isValid() )
        return false;
      // This assignment replaces the whole request, so restrictions such as the map rectangle must
      // be added after it.
      request = relation.getRelatedFeaturesRequest( atlasFeature );
      break;
    }
  }

  std::unique_ptr<VlmExpression> filter;
  // A blank expression counts as no filter, even when filtering is switched on.
  if ( mFilterFeatures && !mFeatureFilter.trimmed().isEmpty() )
  {
    filter.reset( new VlmExpression( mFeatureFilter ) );
    if ( filter->hasParserError() )
      return false;
    filter->prepare( &context );
  }
  // the map's visible region (turned with the map), in the layer's reference system
  VlmGeometry visibleRegion;
  // If the option is on but no map is set, the region stays null and the rows are not limited by
  // any map.
  if ( mShowOnlyVisibleFeatures )
  {
    if ( const VlmLayoutItemMap *visibleMap = map() )
    {
      QPolygonF polygon = visibleMap->visibleExtentPolygon();
      // A polygon ring must end on its starting point, so the first corner is repeated if the
      // map's polygon leaves it open.
      if ( !polygon.isEmpty() && !polygon.isClosed() )
        polygon << polygon.first();
      VlmPolylineXY ring;
      for ( const QPointF &point : std::as_const( polygon ) )
        ring << VlmPointXY( point.x(), point.y() );
      visibleRegion = VlmGeometry::fromPolygonXY( VlmPolygonXY() << ring );
      if ( visibleMap->crs().isValid() && layer->crs().isValid() && visibleMap->crs() != layer->crs() )
      {
        const VlmCoordinateTransform transform( visibleMap->crs(), layer->crs(), mLayout ? mLayout->project() : nullptr );
        try
        {
          visibleRegion.transform( transform );
        }
        catch ( ... )
        {
          return false;
        }
      }
      // The rectangle is a coarse preselection made while fetching. The exact test against the
      // region follows for each feature in the loop below.
      if ( !visibleRegion.isNull() )
        request.setFilterRect( visibleRegion.boundingBox() );
    }
  }

  const VlmGeometry atlasGeometry = mFilterToAtlasIntersection && atlasFeature.isValid() ? atlasFeature.geometry() : VlmGeometry();

  // one evaluator a column: a field name reads the attribute, anything else is an expression
  const VlmFields fields = layer->fields();
  const VlmLayoutTableColumns &tableColumns = columns();
  QVector<int> fieldIndexes;
  std::vector<std::unique_ptr<VlmExpression>> expressions;
  for ( const VlmLayoutTableColumn *column : tableColumns )
  {
    // The two lists run parallel to the columns: a field column has an index of 0 or more and a
    // null expression, an expression column has a negative index and a prepared expression. The
    // null placeholder keeps position c valid in both.
    const int index = fields.lookupField( column->attribute() );
    fieldIndexes << index;
    if ( index < 0 )
    {
      expressions.emplace_back( new VlmExpression( column->attribute() ) );
      expressions.back()->prepare( &context );
    }
    else
      expressions.emplace_back( nullptr );
  }

  QVector<VlmLayoutTableRow> rows;
  VlmFeatureIterator it = layer->getFeatures( request );
  VlmFeature feature;
  while ( it.nextFeature( feature ) )
  {
    // Must come before the filter and the column expressions, since both evaluate against the
    // feature held by the context.
    context.setFeature( feature );
    if ( filter )
    {
      const QVariant result = filter->evaluate( &context );
      // A null or invalid result excludes the feature, just as false does.
      if ( !result.isValid() || result.isNull() || !result.toBool() )
        continue;
    }
    // Needed because the bounding box of a turned map is larger than the map. A square of side 10
    // turned by 45 degrees covers 100 units of area, but its box covers about 200, so features in
    // the box's corners are dropped here.
    if ( !visibleRegion.isNull() && !feature.geometry().intersects( visibleRegion ) )
      continue;
    if ( mFilterToAtlasIntersection )
    {
      // With this filter on and no current atlas feature, the geometry is null and every feature
      // is skipped, giving an empty table.
      if ( atlasGeometry.isNull() || !feature.geometry().intersects( atlasGeometry ) )
        continue;
    }
    VlmLayoutTableRow row;
    for ( int c = 0; c < tableColumns.size(); ++c )
    {
      if ( fieldIndexes.at( c ) >= 0 )
        row << feature.attribute( fieldIndexes.at( c ) );
      else
        row << expressions.at( c )->evaluate( &context );
    }
    // Compares only the values of the shown columns, so two different features with equal cells
    // become one row. Duplicates are dropped before the limit and do not use it up.
    if ( mShowUniqueRowsOnly && contentsContainsRow( rows, row ) )
      continue;
    rows << row;
  }
  // rows of the features that could be read are not the layer's table: false, and the layer tells why
  if ( !VlmFeatureReadCheck::finish( it, layer, tr( "Filling the attribute table" ) ) )
    return false;

  // columns with a sort rank sort the rows, the lowest rank first
  QVector<int> sortColumns;
  // Gathers column positions, then orders them by rank. Ranks 2, 0 and 1 give positions 0 and 2,
  // which sorting turns into 2, 0: the third column decides first, the first column breaks ties,
  // and the second takes no part.
  for ( int c = 0; c < tableColumns.size(); ++c )
    if ( tableColumns.at( c )->sortByRank() > 0 )
      sortColumns << c;
  std::stable_sort( sortColumns.begin(), sortColumns.end(), [&tableColumns]( int a, int b )
  {
    return tableColumns.at( a )->sortByRank() < tableColumns.at( b )->sortByRank();
  } );
  if ( !sortColumns.isEmpty() )
  {
    // A stable sort keeps rows that are equal in all ranked columns in the order the layer
    // delivered them.
    std::stable_sort( rows.begin(), rows.end(), [&]( const VlmLayoutTableRow & a, const VlmLayoutTableRow & b )
    {
      for ( int c : sortColumns )
      {
        const QVariant &va = a.at( c );
        const QVariant &vb = b.at( c );
        const bool ascending = tableColumns.at( c )->sortOrder() == Qt::AscendingOrder;
        bool okA = false, okB = false;
        const double da = va.toDouble( &okA );
        const double db = vb.toDouble( &okB );
        int cmp;
        // Values compare as numbers only if both convert and neither is stored as text. The
        // numbers 9 and 10 sort as 9, 10, but the same values in a text field go through the
        // locale's comparison, which can place "10" before "9".
        if ( okA && okB && va.type() != QVariant::String && vb.type() != QVariant::String )
          cmp = da < db ? -1 : ( da > db ? 1 : 0 );
        else
          cmp = QString::localeAwareCompare( va.toString(), vb.toString() );
        // The first ranked column that differs decides the order; equal values pass on to the next
        // one.
        if ( cmp != 0 )
          return ascending ? cmp < 0 : cmp > 0;
      }
      return false;
    } );
  }
  // Cutting after the sort keeps the top rows of the whole result: with a limit of 30 and 100
  // matching features, the 30 that sort first remain. Limiting the request instead would keep
  // whichever 30 were read first.
  if ( mMaximumNumberOfFeatures >= 0 && rows.size() > mMaximumNumberOfFeatures )
    rows.resize( mMaximumNumberOfFeatures );
  contents = rows;
  return true;
}

void VlmLayoutItemAttributeTable::refreshDataDefinedProperty( VlmLayoutObject::DataDefinedProperty property )
{
  VlmLayoutTable::refreshDataDefinedProperty( property );
}

// Second stage of a restore: turns the stored ids into pointers, then connects the source layer
// and fills the table. Pointers that are already set are left alone.
void VlmLayoutItemAttributeTable::finalizeRestoreFromXml()
{
  // the layer named in the XML is looked up once the project's layers exist
  if ( !mVectorLayer && !mVectorLayerId.isEmpty() && mLayout && mLayout->project() )
    mVectorLayer = qobject_cast<VlmVectorLayer *>( mLayout->project()->mapLayer( mVectorLayerId ) );
  // Goes through setMap() so that the map's signals are connected too. If the item is not found,
  // setMap() returns early and the stored uuid is kept.
  if ( !mMap && !mMapUuid.isEmpty() && mLayout )
    setMap( qobject_cast<VlmLayoutItemMap *>( mLayout->itemByUuid( mMapUuid, true ) ) );
  changeLayer( sourceLayer() );
  refreshAttributes();
}

bool VlmLayoutItemAttributeTable::writePropertiesToElement( QDomElement &elem, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  if ( !VlmLayoutTable::writePropertiesToElement( elem, doc, context ) )
    return false;
  elem.setAttribute( QStringLiteral( "source" ), static_cast<int>( mSource ) );
  elem.setAttribute( QStringLiteral( "relationId" ), mRelationId );
  // Falls back to the stored id when the layer is not available, so saving the layout does not
  // lose the reference.
  elem.setAttribute( QStringLiteral( "vectorLayer" ), mVectorLayer ? mVectorLayer->id() : mVectorLayerId );
  elem.setAttribute( QStringLiteral( "maxFeatures" ), mMaximumNumberOfFeatures );
  elem.setAttribute( QStringLiteral( "showUniqueRowsOnly" ), mShowUniqueRowsOnly ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "mapUuid" ), map() ? map()->uuid() : QString() );
  elem.setAttribute( QStringLiteral( "showOnlyVisibleFeatures" ), mShowOnlyVisibleFeatures ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "filterToAtlasIntersection" ), mFilterToAtlasIntersection ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "filterFeatures" ), mFilterFeatures ? 1 : 0 );
  elem.setAttribute( QStringLiteral( "featureFilter" ), mFeatureFilter );
  elem.setAttribute( QStringLiteral( "wrapString" ), mWrapString );
  return true;
}

// Reads the values straight into the members, without the setters, so no refresh or change signal
// is raised while the state is half restored. finalizeRestoreFromXml() completes the work.
bool VlmLayoutItemAttributeTable::readPropertiesFromElement( const QDomElement &itemElem, const QDomDocument &doc, const VlmReadWriteContext &context )
{
  if ( !VlmLayoutTable::readPropertiesFromElement( itemElem, doc, context ) )
    return false;
  auto flag = [&itemElem]( const char *name )
  {
    // An absent attribute reads as "0" and so as false; any other text than "0" is true.
    return itemElem.attribute( QLatin1String( name ), QStringLiteral( "0" ) ) != QLatin1String( "0" );
  };
  mSource = static_cast<ContentSource>( itemElem.attribute( QStringLiteral( "source" ), QStringLiteral( "0" ) ).toInt() );
  mRelationId = itemElem.attribute( QStringLiteral( "relationId" ) );
  mVectorLayerId = itemElem.attribute( QStringLiteral( "vectorLayer" ) );
  mVectorLayer = nullptr;
  // The layer may not be in the project yet. The pointer then stays null and the id is kept for
  // the later lookup.
  if ( mLayout && mLayout->project() && !mVectorLayerId.isEmpty() )
    mVectorLayer = qobject_cast<VlmVectorLayer *>( mLayout->project()->mapLayer( mVectorLayerId ) );
  // The fallback of 30 equals the member's initial value, so XML without this attribute behaves
  // like a new table.
  mMaximumNumberOfFeatures = itemElem.attribute( QStringLiteral( "maxFeatures" ), QStringLiteral( "30" ) ).toInt();
  mShowUniqueRowsOnly = flag( "showUniqueRowsOnly" );
  // The old map's signals must be cut while the pointer is still known; afterwards only the uuid
  // read below identifies the map, until it is resolved.
  if ( mMap )
    disconnect( mMap.data(), nullptr, this, nullptr );
  mMap = nullptr;
  mMapUuid = itemElem.attribute( QStringLiteral( "mapUuid" ) );
  mShowOnlyVisibleFeatures = flag( "showOnlyVisibleFeatures" );
  mFilterToAtlasIntersection = flag( "filterToAtlasIntersection" );
  mFilterFeatures = flag( "filterFeatures" );
  mFeatureFilter = itemElem.attribute( QStringLiteral( "featureFilter" ) );
  mWrapString = itemElem.attribute( QStringLiteral( "wrapString" ) );
  return true;
}
