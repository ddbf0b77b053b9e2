#include "vlmvectorlayer.h"
#include "vlmabstractvectorlayerlabeling.h"
#include "vlmvectorlayerrenderer.h"

#include "vlmmaplayerlegend.h"

#include <algorithm>

#include "vlmabstractfeatureiterator.h"
#include "vlmexception.h"
#include "vlmexpression.h"
#include "vlmexpressioncontextscope.h"
#include "vlmgeometry.h"
#include "vlmmemoryfeatureiterator.h"
#include "vlmmemoryprovider.h"
#include "vlmvectorlayereditbuffer.h"
#include "vlmvectorlayereditpassthrough.h"
#include "vlmtransaction.h"
#include "vlmvectorlayereditutils.h"
#include "vlmgeometryoptions.h"
#include "vlmcurve.h"
#include "vlmfeaturerenderer.h"
#include "vlmvectorlayerfeaturecounter.h"
#include "vlmapplication.h"
#include "vlmtaskmanager.h"

#include <QUndoStack>
#include "vlmproviderregistry.h"
#include "vlmvectordataprovider.h"

VlmVectorLayer::VlmVectorLayer( const QString &path, const QString &baseName, const QString &providerLib,
                                const VlmVectorLayer::LayerOptions &options )
  : VlmMapLayer( VlmMapLayer::VectorLayer, baseName, path )
  , mProviderKey( providerLib.isEmpty() ? QStringLiteral( "ogr" ) : providerLib )
  , mReadExtentFromXml( options.readExtentFromXml )
  , mGeometryOptions( new VlmGeometryOptions() )
{
  setLegend( VlmMapLayerLegend::defaultVectorLegend( this ) );
  if ( !path.isEmpty() || mProviderKey != QLatin1String( "ogr" ) )
    createProvider( path, VlmDataProvider::ProviderOptions() );
}

VlmVectorLayer::VlmVectorLayer( const VlmFields &fields, VlmWkbTypes::Type wkbType, const VlmCoordinateReferenceSystem &crs,
                                const QString &baseName )
  : VlmMapLayer( VlmMapLayer::VectorLayer, baseName )
  , mProviderKey( QStringLiteral( "memory" ) )
  , mGeometryOptions( new VlmGeometryOptions() )
{
  setLegend( VlmMapLayerLegend::defaultVectorLegend( this ) );
  VlmMemoryProvider *provider = new VlmMemoryProvider( VlmMemoryProvider::createMemoryUri( VlmFields(), wkbType, crs ) );
  provider->addAttributes( fields.toList() );
  provider->setParent( this );
  mDataProvider = provider;
  setCrs( crs, false );
  setValid( provider->isValid() );
  setDefaultRenderer();
}

VlmVectorLayer::~VlmVectorLayer()
{
  delete mGeometryOptions;
  delete mLabeling;
  delete mRenderer;
  delete mEditBuffer;
  delete mDataProvider;
}

void VlmVectorLayer::createProvider( const QString &source, const VlmDataProvider::ProviderOptions &options )
{
  delete mDataProvider;
  mDataProvider = nullptr;
  mExtentDirty = true;
  VlmDataProvider *provider = VlmProviderRegistry::instance()->createProvider( mProviderKey, source, options );
  mDataProvider = qobject_cast<VlmVectorDataProvider *>( provider );
  if ( provider && !mDataProvider )
  {
    // not a vector provider: of no use to a vector layer
    delete provider;
  }
  if ( !mDataProvider )
  {
    setError( VlmError( QStringLiteral( "Provider \"%1\" is not available" ).arg( mProviderKey ), QStringLiteral( "Vector layer" ) ) );
    setValid( false );
    return;
  }
  // a provider made by a Python factory is owned by its Python object; the layer keeps it by pointer
  if ( !mDataProvider->parent() )
    mDataProvider->setParent( this );
  connect( mDataProvider, &VlmVectorDataProvider::raiseError, this, &VlmVectorLayer::raiseError );
  connect( mDataProvider, &QObject::destroyed, this, [this]( QObject * o )
  {
    if ( o == mDataProvider )
      mDataProvider = nullptr;
  } );
  const bool valid = mDataProvider->isValid();
  if ( valid )
  {
    setCrs( mDataProvider->crs(), false );
    setError( VlmError() );
    setDefaultRenderer();
  }
  else
  {
    VlmError error = mDataProvider->error();
    if ( error.isEmpty() )
      error = VlmError( QStringLiteral( "The data source cannot be opened" ), mProviderKey );
    setError( error );
  }
  setValid( valid );
}

void VlmVectorLayer::setRenderer( VlmFeatureRenderer *r )
{
  if ( r == mRenderer )
    return;
  delete mRenderer;
  mRenderer = r;
  mSymbolFeatureCounted = false;
  mSymbolFeatureCountMap.clear();
  emit rendererChanged();
  emit styleChanged();
}

void VlmVectorLayer::setDefaultRenderer()
{
  if ( mRenderer || !mDataProvider || !isSpatial() )
    return;
  VlmFeatureRenderer *r = nullptr;
  if ( mDataProvider->capabilities() & VlmVectorDataProvider::CreateRenderer )
    r = mDataProvider->createRenderer();
  if ( !r )
    r = VlmFeatureRenderer::defaultRenderer( geometryType() );
  setRenderer( r );
}

VlmVectorDataProvider *VlmVectorLayer::dataProvider()
{
  return mDataProvider;
}

const VlmVectorDataProvider *VlmVectorLayer::dataProvider() const
{
  return mDataProvider;
}

void VlmVectorLayer::setDataSource( const QString &dataSource, const QString &baseName, const QString &provider, bool loadDefaultStyleFlag )
{
  setDataSource( dataSource, baseName, provider, VlmDataProvider::ProviderOptions(), loadDefaultStyleFlag );
}

void VlmVectorLayer::setDataSource( const QString &dataSource, const QString &baseName, const QString &provider,
                                    const VlmDataProvider::ProviderOptions &options, bool loadDefaultStyleFlag )
{
  Q_UNUSED( loadDefaultStyleFlag )
  setName( baseName );
  mProviderKey = provider.isEmpty() ? QStringLiteral( "ogr" ) : provider;
  setDataSourcePrivate( dataSource );
  {
    const bool blocked = blockSignals( true );
    removeSelection();
    blockSignals( blocked );
  }
  mSelectedFeatureIds.clear();
  createProvider( dataSource, options );
  emit dataSourceChanged();
  emit dataChanged();
}

QString VlmVectorLayer::storageType() const
{
  return mDataProvider ? mDataProvider->storageType() : QString();
}

QString VlmVectorLayer::capabilitiesString() const
{
  return mDataProvider ? mDataProvider->capabilitiesString() : QString();
}

QString VlmVectorLayer::dataComment() const
{
  return mDataProvider ? mDataProvider->dataComment() : QString();
}

void VlmVectorLayer::setProviderEncoding( const QString &encoding )
{
  if ( mDataProvider )
    mDataProvider->setEncoding( encoding );
}

void VlmVectorLayer::setCoordinateSystem()
{
  if ( mDataProvider )
    setCrs( mDataProvider->crs() );
}

void VlmVectorLayer::reload()
{
  if ( mDataProvider )
  {
    mDataProvider->reloadData();
    mExtentDirty = true;
    emit dataChanged();
  }
}

QString VlmVectorLayer::subsetString() const
{
  return mDataProvider ? mDataProvider->subsetString() : QString();
}

bool VlmVectorLayer::setSubsetString( const QString &subset )
{
  if ( !mDataProvider || !mDataProvider->supportsSubsetString() )
    return false;
  if ( subset == mDataProvider->subsetString() )
    return true;
  if ( !mDataProvider->setSubsetString( subset ) )
    return false;
  if ( mProviderKey == QLatin1String( "ogr" ) )
    setDataSourcePrivate( mDataProvider->dataSourceUri() );
  mExtentDirty = true;
  emit subsetStringChanged();
  emit dataChanged();
  return true;
}

VlmFeatureIterator VlmVectorLayer::getFeatures( const VlmFeatureRequest &request ) const
{
  if ( !mDataProvider )
    return VlmFeatureIterator();
  if ( !mEditing || !mEditBuffer || !mEditBuffer->isModified() || qobject_cast<VlmVectorLayerEditPassthrough *>( mEditBuffer ) )
    return mDataProvider->getFeatures( request );

  // the features as they are while editing: the provider's with the edits applied, without the
  // deleted ones, followed by the added ones; the request is then run on that snapshot
  QMap<VlmFeatureId, VlmFeature> features;
  VlmFeatureIterator it = mDataProvider->getFeatures( VlmFeatureRequest() );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( mEditBuffer->isFeatureDeleted( f.id() ) )
      continue;
    mEditBuffer->applyEdits( f );
    features.insert( f.id(), f );
  }
  const VlmFeatureMap added = mEditBuffer->addedFeatures();
  for ( auto a = added.constBegin(); a != added.constEnd(); ++a )
    features.insert( a.key(), a.value() );
  VlmMemoryFeatureSource source( features, mEditBuffer->editedFields(), mDataProvider->crs(), QString() );
  return source.getFeatures( request );
}

VlmGeometry VlmVectorLayer::getGeometry( VlmFeatureId fid ) const
{
  VlmFeature f;
  if ( getFeatures( VlmFeatureRequest( fid ).setNoAttributes() ).nextFeature( f ) )
    return f.geometry();
  return VlmGeometry();
}

VlmFeatureIterator VlmVectorLayer::getSelectedFeatures( VlmFeatureRequest request ) const
{
  request.setFilterFids( mSelectedFeatureIds );
  return getFeatures( request );
}

QList<VlmFeature> VlmVectorLayer::selectedFeatures() const
{
  QList<VlmFeature> features;
  if ( mSelectedFeatureIds.isEmpty() )
    return features;
  VlmFeatureIterator it = getSelectedFeatures();
  VlmFeature f;
  while ( it.nextFeature( f ) )
    features << f;
  return features;
}

void VlmVectorLayer::setSelection( const VlmFeatureIds &ids, bool clearAndSelect )
{
  const VlmFeatureIds deselected = mSelectedFeatureIds - ids;
  const VlmFeatureIds selected = ids - mSelectedFeatureIds;
  if ( selected.isEmpty() && deselected.isEmpty() && !clearAndSelect )
    return;
  mSelectedFeatureIds = ids;
  emit selectionChanged( selected, deselected, clearAndSelect );
}

void VlmVectorLayer::select( VlmFeatureId featureId )
{
  select( VlmFeatureIds() << featureId );
}

void VlmVectorLayer::select( const VlmFeatureIds &featureIds )
{
  const VlmFeatureIds added = featureIds - mSelectedFeatureIds;
  if ( added.isEmpty() )
    return;
  mSelectedFeatureIds.unite( added );
  emit selectionChanged( added, VlmFeatureIds(), false );
}

void VlmVectorLayer::deselect( VlmFeatureId featureId )
{
  deselect( VlmFeatureIds() << featureId );
}

void VlmVectorLayer::deselect( const VlmFeatureIds &featureIds )
{
  const VlmFeatureIds removed = featureIds & mSelectedFeatureIds;
  if ( removed.isEmpty() )
    return;
  mSelectedFeatureIds.subtract( removed );
  emit selectionChanged( VlmFeatureIds(), removed, false );
}

void VlmVectorLayer::selectAll()
{
  VlmFeatureIds ids = mDataProvider ? mDataProvider->allFeatureIds() : VlmFeatureIds();
  setSelection( ids, false );
}

void VlmVectorLayer::invertSelection()
{
  const VlmFeatureIds all = mDataProvider ? mDataProvider->allFeatureIds() : VlmFeatureIds();
  modifySelection( all - mSelectedFeatureIds, mSelectedFeatureIds );
}

void VlmVectorLayer::invertSelectionInRectangle( VlmRectangle &rect )
{
  VlmFeatureIds inside;
  VlmFeatureIterator it = getFeatures( VlmFeatureRequest( rect ).setFlags( VlmFeatureRequest::NoGeometry | VlmFeatureRequest::ExactIntersect ).setNoAttributes() );
  VlmFeature f;
  while ( it.nextFeature( f ) )
    inside.insert( f.id() );
  modifySelection( inside - mSelectedFeatureIds, inside & mSelectedFeatureIds );
}

void VlmVectorLayer::removeSelection()
{
  if ( mSelectedFeatureIds.isEmpty() )
    return;
  const VlmFeatureIds removed = mSelectedFeatureIds;
  mSelectedFeatureIds.clear();
  emit selectionChanged( VlmFeatureIds(), removed, true );
}

namespace
{
  VlmFeatureIds combine( const VlmFeatureIds &current, const VlmFeatureIds &ids, VlmVectorLayer::SelectBehavior behavior )
  {
    switch ( behavior )
    {
      case VlmVectorLayer::SetSelection:
        return ids;
      case VlmVectorLayer::AddToSelection:
        return current + ids;
      case VlmVectorLayer::IntersectSelection:
        return current & ids;
      case VlmVectorLayer::RemoveFromSelection:
        return current - ids;
    }
    return ids;
  }
} // namespace

void VlmVectorLayer::selectByExpression( const QString &expression, VlmVectorLayer::SelectBehavior behavior )
{
  VlmFeatureRequest request;
  VlmExpressionContext context = createExpressionContext();
  request.setFilterExpression( expression );
  request.setExpressionContext( context );
  if ( behavior == IntersectSelection || behavior == RemoveFromSelection )
    request.setFilterFids( mSelectedFeatureIds ).setFilterExpression( expression );
  VlmFeatureIds ids;
  VlmFeatureIterator it = getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
    ids.insert( f.id() );
  if ( behavior == IntersectSelection || behavior == RemoveFromSelection )
  {
    // the request above could hold only one filter: the expression decides
    VlmFeatureIds matching;
    VlmFeatureRequest all;
    all.setFilterExpression( expression );
    all.setExpressionContext( context );
    VlmFeatureIterator it2 = getFeatures( all );
    while ( it2.nextFeature( f ) )
      matching.insert( f.id() );
    ids = matching;
  }
  selectByIds( ids, behavior );
}

void VlmVectorLayer::selectByIds( const VlmFeatureIds &ids, VlmVectorLayer::SelectBehavior behavior )
{
  const VlmFeatureIds result = combine( mSelectedFeatureIds, ids, behavior );
  setSelection( result, behavior == SetSelection );
}

void VlmVectorLayer::selectByRect( VlmRectangle &rect, VlmVectorLayer::SelectBehavior behavior )
{
  VlmFeatureIds ids;
  VlmFeatureIterator it = getFeatures( VlmFeatureRequest( rect ).setFlags( VlmFeatureRequest::NoGeometry | VlmFeatureRequest::ExactIntersect ).setNoAttributes() );
  VlmFeature f;
  while ( it.nextFeature( f ) )
    ids.insert( f.id() );
  const VlmFeatureIds result = combine( mSelectedFeatureIds, ids, behavior );
  setSelection( result, false );
}

void VlmVectorLayer::modifySelection( const VlmFeatureIds &selectIds, const VlmFeatureIds &deselectIds )
{
  const VlmFeatureIds deselected = deselectIds & mSelectedFeatureIds;
  const VlmFeatureIds selected = ( selectIds - mSelectedFeatureIds ) - deselectIds;
  if ( selected.isEmpty() && deselected.isEmpty() )
    return;
  mSelectedFeatureIds.subtract( deselected );
  mSelectedFeatureIds.unite( selected );
  emit selectionChanged( selected, deselected, false );
}

VlmRectangle VlmVectorLayer::boundingBoxOfSelected() const
{
  VlmRectangle rect( 0, 0, 0, 0 );
  bool first = true;
  if ( mSelectedFeatureIds.isEmpty() )
    return rect;
  VlmFeatureIterator it = getSelectedFeatures( VlmFeatureRequest().setNoAttributes() );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( !f.hasGeometry() )
      continue;
    const VlmRectangle box = f.geometry().boundingBox();
    if ( first )
      rect = box;
    else
      rect = VlmRectangle( std::min( rect.xMinimum(), box.xMinimum() ), std::min( rect.yMinimum(), box.yMinimum() ),
                           std::max( rect.xMaximum(), box.xMaximum() ), std::max( rect.yMaximum(), box.yMaximum() ) );
    first = false;
  }
  return rect;
}

long long VlmVectorLayer::featureCount( const QString &legendKey ) const
{
  if ( !mSymbolFeatureCounted )
    return -1;
  return mSymbolFeatureCountMap.value( legendKey, -1 );
}

VlmVectorLayerFeatureCounter *VlmVectorLayer::countSymbolFeatures()
{
  if ( mSymbolFeatureCounted || !mRenderer )
    return nullptr;
  if ( mFeatureCounter )
    return mFeatureCounter;
  VlmVectorLayerFeatureCounter *counter = new VlmVectorLayerFeatureCounter( this, createExpressionContext() );
  // the counts arrive on the task's thread; the layer takes them on its own
  connect( counter, &VlmVectorLayerFeatureCounter::symbolsCounted, this, [this, counter]()
  {
    const QHash<QString, long long> counts = counter->symbolFeatureCountMap();
    QMetaObject::invokeMethod( this, [this, counts]()
    {
      mSymbolFeatureCountMap = counts;
      mSymbolFeatureCounted = true;
      emit symbolFeatureCountMapChanged();
    }, Qt::QueuedConnection );
  }, Qt::DirectConnection );
  mFeatureCounter = counter;
  VlmApplication::taskManager()->addTask( counter );
  return counter;
}

QSet<QVariant> VlmVectorLayer::uniqueValues( int fieldIndex, int limit ) const
{
  return mDataProvider ? mDataProvider->uniqueValues( fieldIndex, limit ) : QSet<QVariant>();
}

QStringList VlmVectorLayer::uniqueStringsMatching( int index, const QString &substring, int limit, VlmFeedback *feedback ) const
{
  return mDataProvider ? mDataProvider->uniqueStringsMatching( index, substring, limit, feedback ) : QStringList();
}

QVariant VlmVectorLayer::minimumValue( int index ) const
{
  return mDataProvider ? mDataProvider->minimumValue( index ) : QVariant();
}

QVariant VlmVectorLayer::maximumValue( int index ) const
{
  return mDataProvider ? mDataProvider->maximumValue( index ) : QVariant();
}

QVariant VlmVectorLayer::aggregate( VlmAggregateCalculator::Aggregate aggregate, const QString &fieldOrExpression,
                                    const VlmAggregateCalculator::AggregateParameters &parameters,
                                    VlmExpressionContext *context, bool *ok ) const
{
  if ( ok )
    *ok = false;
  if ( !mDataProvider )
    return QVariant();
  // a field the provider can aggregate itself
  const int index = fields().lookupField( fieldOrExpression );
  if ( index >= 0 && parameters.filter.isEmpty() )
  {
    bool providerOk = false;
    const QVariant v = mDataProvider->aggregate( aggregate, index, parameters, context, providerOk );
    if ( providerOk )
    {
      if ( ok )
        *ok = true;
      return v;
    }
  }
  VlmAggregateCalculator calculator( this );
  calculator.setParameters( parameters );
  return calculator.calculate( aggregate, fieldOrExpression, context, ok );
}

VlmFeatureSource::FeatureAvailability VlmVectorLayer::hasFeatures() const
{
  return mDataProvider ? mDataProvider->hasFeatures() : VlmFeatureSource::NoFeaturesAvailable;
}

VlmRectangle VlmVectorLayer::sourceExtent() const
{
  return mDataProvider ? mDataProvider->sourceExtent() : VlmRectangle();
}

void VlmVectorLayer::updateExtents( bool force )
{
  Q_UNUSED( force )
  if ( mDataProvider )
    mDataProvider->updateExtents();
  mExtentDirty = true;
}

VlmCoordinateReferenceSystem VlmVectorLayer::sourceCrs() const
{
  return mDataProvider ? mDataProvider->crs() : VlmCoordinateReferenceSystem();
}

VlmFields VlmVectorLayer::fields() const
{
  if ( mEditing && mEditBuffer )
    return mEditBuffer->editedFields();
  return mDataProvider ? mDataProvider->fields() : VlmFields();
}

VlmWkbTypes::Type VlmVectorLayer::wkbType() const
{
  return mDataProvider ? mDataProvider->wkbType() : VlmWkbTypes::Unknown;
}

long long VlmVectorLayer::featureCount() const
{
  if ( !mDataProvider || !isValid() )
    return -1;
  const long long count = mDataProvider->featureCount();
  if ( mEditing && mEditBuffer && count >= 0 )
    return count - mEditBuffer->deletedFeatureIds().size() + mEditBuffer->addedFeatures().size();
  return count;
}

VlmExpressionContext VlmVectorLayer::createExpressionContext() const
{
  VlmExpressionContext context;
  context.appendScope( createExpressionContextScope() );
  return context;
}

VlmExpressionContextScope *VlmVectorLayer::createExpressionContextScope() const
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QStringLiteral( "Layer" ) );
  scope->setVariable( QStringLiteral( "layer_name" ), name(), true );
  scope->setVariable( QStringLiteral( "layer_id" ), id(), true );
  scope->setVariable( QStringLiteral( "layer_crs" ), sourceCrs().authid(), true );
  scope->setFields( fields() );
  return scope;
}

bool VlmVectorLayer::addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags )
{
  QList<VlmFeature> features { feature };
  const bool added = addFeatures( features, flags );
  if ( added )
    feature.setId( features.first().id() );
  return added;
}

bool VlmVectorLayer::addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags )
{
  if ( mEditing )
  {
    if ( !mEditBuffer )
      return false;
    const bool result = mEditBuffer->addFeatures( features );
    mExtentDirty = true;
    return result;
  }
  if ( !isValid() || !mDataProvider || !( mDataProvider->capabilities() & VlmVectorDataProvider::AddFeatures ) )
    return false;
  const bool result = mDataProvider->addFeatures( features, flags );
  mExtentDirty = true;
  // announced after the provider has the features, so that receivers can read them
  for ( const VlmFeature &f : std::as_const( features ) )
    if ( f.id() >= 0 && f.isValid() )
      emit featureAdded( f.id() );
  if ( !features.isEmpty() )
    emit dataChanged();
  return result;
}

bool VlmVectorLayer::deleteFeature( VlmFeatureId fid )
{
  return deleteFeatures( VlmFeatureIds() << fid );
}

bool VlmVectorLayer::deleteFeatures( const VlmFeatureIds &fids )
{
  if ( mEditing )
  {
    if ( !mEditBuffer )
      return false;
    bool result = !fids.isEmpty();
    for ( VlmFeatureId fid : fids )
    {
      if ( mEditBuffer->deleteFeature( fid ) )
        deselect( fid );
      else
        result = false;
    }
    if ( result )
      emit featuresDeleted( fids );
    mExtentDirty = true;
    return result;
  }
  if ( !mDataProvider || !( mDataProvider->capabilities() & VlmVectorDataProvider::DeleteFeatures ) )
    return false;
  const bool result = mDataProvider->deleteFeatures( fids );
  if ( result )
  {
    deselect( fids );
    mExtentDirty = true;
    for ( VlmFeatureId fid : fids )
      emit featureDeleted( fid );
    emit featuresDeleted( fids );
    emit dataChanged();
  }
  return result;
}

bool VlmVectorLayer::startEditing()
{
  if ( mReadOnly )
    return false;
  if ( !isValid() || !mDataProvider || !( mDataProvider->capabilities() & VlmVectorDataProvider::EditingCapabilities ) )
    return false;
  if ( mEditing )
    return false;
  emit beforeEditingStarted();
  mDataProvider->enterUpdateMode();
  // in a running transaction the edits go straight to the provider, inside the transaction
  const bool passthrough = mDataProvider->transaction() && mDataProvider->transaction()->isActive();
  if ( mEditBuffer && passthrough != static_cast<bool>( qobject_cast<VlmVectorLayerEditPassthrough *>( mEditBuffer ) ) )
  {
    delete mEditBuffer;
    mEditBuffer = nullptr;
  }
  if ( !mEditBuffer )
  {
    mEditBuffer = passthrough ? new VlmVectorLayerEditPassthrough( this ) : new VlmVectorLayerEditBuffer( this );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::layerModified, this, [this] { mExtentDirty = true; emit layerModified(); } );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::featureAdded, this, &VlmVectorLayer::featureAdded );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::featureDeleted, this, &VlmVectorLayer::featureDeleted );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::geometryChanged, this, &VlmVectorLayer::geometryChanged );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::attributeValueChanged, this, &VlmVectorLayer::attributeValueChanged );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::attributeAdded, this, [this]( int idx ) { emit attributeAdded( idx ); emit updatedFields(); } );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::attributeDeleted, this, [this]( int idx ) { emit attributeDeleted( idx ); emit updatedFields(); } );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::attributeRenamed, this, [this]( int, const QString & ) { emit updatedFields(); } );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::committedAttributesAdded, this, &VlmVectorLayer::committedAttributesAdded );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::committedAttributesDeleted, this, &VlmVectorLayer::committedAttributesDeleted );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::committedFeaturesAdded, this, &VlmVectorLayer::committedFeaturesAdded );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::committedFeaturesRemoved, this, &VlmVectorLayer::committedFeaturesRemoved );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::committedAttributeValuesChanges, this, &VlmVectorLayer::committedAttributeValuesChanges );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::committedGeometriesChanges, this, &VlmVectorLayer::committedGeometriesChanges );
  }
  mEditing = true;
  mCommitErrors.clear();
  emit editingStarted();
  return true;
}

bool VlmVectorLayer::isEditable() const
{
  return mEditing && mEditBuffer;
}

bool VlmVectorLayer::isModified() const
{
  return isEditable() && mEditBuffer->isModified();
}

bool VlmVectorLayer::commitChanges()
{
  mCommitErrors.clear();
  if ( !isEditable() )
  {
    mCommitErrors << tr( "ERROR: the layer is not in editing mode" );
    return false;
  }
  if ( mEditCommandActive )
    endEditCommand();
  emit beforeCommitChanges();
  const bool fieldsChange = !mEditBuffer->addedAttributes().isEmpty() || !mEditBuffer->deletedAttributeIds().isEmpty();
  if ( !mEditBuffer->commitChanges( mCommitErrors ) )
  {
    emit raiseError( mCommitErrors.join( QLatin1Char( '\n' ) ) );
    return false;
  }
  mEditing = false;
  mDataProvider->leaveUpdateMode();
  undoStack()->clear();
  mExtentDirty = true;
  if ( fieldsChange )
    emit updatedFields();
  emit editingStopped();
  emit dataChanged();
  return true;
}

bool VlmVectorLayer::rollBack( bool deleteBuffer )
{
  if ( !isEditable() )
    return false;
  if ( mEditCommandActive )
    endEditCommand();
  emit beforeRollBack();
  const bool fieldsChanged = !mEditBuffer->addedAttributes().isEmpty() || !mEditBuffer->deletedAttributeIds().isEmpty();
  mEditBuffer->rollBack();
  mEditing = false;
  mDataProvider->leaveUpdateMode();
  undoStack()->clear();
  if ( deleteBuffer )
  {
    delete mEditBuffer;
    mEditBuffer = nullptr;
  }
  mExtentDirty = true;
  if ( fieldsChanged )
    emit updatedFields();
  emit editingStopped();
  emit afterRollBack();
  emit dataChanged();
  return true;
}

bool VlmVectorLayer::changeGeometry( VlmFeatureId fid, VlmGeometry &geometry, bool skipDefaultValue )
{
  Q_UNUSED( skipDefaultValue )
  if ( !isEditable() )
    return false;
  return mEditBuffer->changeGeometry( fid, geometry );
}

bool VlmVectorLayer::changeAttributeValue( VlmFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue, bool skipDefaultValues )
{
  Q_UNUSED( skipDefaultValues )
  if ( !isEditable() )
    return false;
  QVariant old = oldValue;
  if ( !old.isValid() )
  {
    // the current value, kept for undo; read from the buffer or the one feature of the
    // provider, without building the whole edited view of the layer
    const VlmFeatureMap added = mEditBuffer->addedFeatures();
    const VlmChangedAttributesMap changed = mEditBuffer->changedAttributeValues();
    if ( added.contains( fid ) )
      old = added.value( fid ).attribute( field );
    else if ( changed.value( fid ).contains( field ) )
      old = changed.value( fid ).value( field );
    else if ( mDataProvider )
    {
      VlmFeature f;
      if ( mDataProvider->getFeatures( VlmFeatureRequest( fid ).setFlags( VlmFeatureRequest::NoGeometry ) ).nextFeature( f ) )
      {
        mEditBuffer->applyEdits( f );
        old = f.attribute( field );
      }
    }
  }
  return mEditBuffer->changeAttributeValue( fid, field, newValue, old );
}

bool VlmVectorLayer::changeAttributeValues( VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues, bool skipDefaultValues )
{
  Q_UNUSED( skipDefaultValues )
  if ( !isEditable() )
    return false;
  return mEditBuffer->changeAttributeValues( fid, newValues, oldValues );
}

bool VlmVectorLayer::addAttribute( const VlmField &field )
{
  return isEditable() && mEditBuffer->addAttribute( field );
}

bool VlmVectorLayer::deleteAttribute( int attr )
{
  return isEditable() && mEditBuffer->deleteAttribute( attr );
}

bool VlmVectorLayer::renameAttribute( int index, const QString &newName )
{
  return isEditable() && mEditBuffer->renameAttribute( index, newName );
}

bool VlmVectorLayer::deleteAttributes( const VlmAttributeList &attrs )
{
  // from the highest index down, so that the indexes still to delete stay where they are
  VlmAttributeList sorted = attrs;
  std::sort( sorted.begin(), sorted.end(), std::greater<int>() );
  sorted.erase( std::unique( sorted.begin(), sorted.end() ), sorted.end() );
  bool deleted = false;
  for ( const int attr : sorted )
  {
    if ( deleteAttribute( attr ) )
      deleted = true;
  }
  return deleted;
}

bool VlmVectorLayer::updateFeature( VlmFeature &feature, bool skipDefaultValues )
{
  if ( !isEditable() )
    return false;
  VlmFeature current;
  if ( !getFeatures( VlmFeatureRequest( feature.id() ) ).nextFeature( current ) || current.id() != feature.id() )
    return false;
  bool ok = true;
  const bool geometryChanged = feature.hasGeometry() != current.hasGeometry()
                               || ( feature.hasGeometry() && !feature.geometry().equals( current.geometry() ) );
  if ( geometryChanged )
  {
    VlmGeometry geometry = feature.geometry();
    ok = changeGeometry( feature.id(), geometry, skipDefaultValues );
  }
  const VlmAttributes newAttributes = feature.attributes();
  const VlmAttributes oldAttributes = current.attributes();
  VlmAttributeMap newValues, oldValues;
  for ( int i = 0; i < newAttributes.size() && i < oldAttributes.size(); ++i )
  {
    if ( newAttributes.at( i ) != oldAttributes.at( i ) || newAttributes.at( i ).isNull() != oldAttributes.at( i ).isNull() )
    {
      newValues.insert( i, newAttributes.at( i ) );
      oldValues.insert( i, oldAttributes.at( i ) );
    }
  }
  if ( !newValues.isEmpty() )
    ok = changeAttributeValues( feature.id(), newValues, oldValues, skipDefaultValues ) && ok;
  return ok;
}

bool VlmVectorLayer::deleteSelectedFeatures( int *deletedCount )
{
  if ( deletedCount )
    *deletedCount = 0;
  if ( !isEditable() )
    return false;
  const VlmFeatureIds selected = mSelectedFeatureIds;
  int count = 0;
  bool ok = true;
  for ( const VlmFeatureId fid : selected )
  {
    if ( deleteFeature( fid ) )
      ++count;
    else
      ok = false;
  }
  if ( deletedCount )
    *deletedCount = count;
  // the deleted features are no longer selected
  if ( count > 0 )
    removeSelection();
  return ok;
}

bool VlmVectorLayer::setReadOnly( bool readonly )
{
  if ( mEditing )
    return false;
  if ( mReadOnly != readonly )
  {
    mReadOnly = readonly;
    emit readOnlyChanged();
  }
  return true;
}

bool VlmVectorLayer::isReadOnly() const
{
  return mReadOnly || !mDataProvider || !( mDataProvider->capabilities() & VlmVectorDataProvider::EditingCapabilities );
}

void VlmVectorLayer::beginEditCommand( const QString &text )
{
  if ( !isEditable() || mEditCommandActive )
    return;
  undoStack()->beginMacro( text );
  mEditCommandActive = true;
  emit editCommandStarted( text );
}

void VlmVectorLayer::endEditCommand()
{
  if ( !mEditCommandActive )
    return;
  undoStack()->endMacro();
  mEditCommandActive = false;
  emit editCommandEnded();
}

namespace
{
  // Pushed after an undone command to take it off the stack: a command pushed onto a stack
  // discards the commands that could be redone, and an obsolete one is not kept itself.
  class VlmDiscardCommand : public QUndoCommand
  {
    public:
      void redo() override { setObsolete( true ); }
  };
}

void VlmVectorLayer::destroyEditCommand()
{
  if ( !mEditCommandActive )
    return;
  undoStack()->endMacro();
  mEditCommandActive = false;
  const int count = undoStack()->count();
  if ( count > 0 )
  {
    undoStack()->undo();
    undoStack()->push( new VlmDiscardCommand() );
  }
  emit editCommandDestroyed();
}

VlmGeometry::OperationResult VlmVectorLayer::addRing( const QVector<VlmPointXY> &ring, VlmFeatureId *featureId )
{
  return VlmVectorLayerEditUtils( this ).addRing( ring, VlmFeatureIds(), featureId );
}

VlmGeometry::OperationResult VlmVectorLayer::addRing( VlmCurve *ring, VlmFeatureId *featureId )
{
  std::unique_ptr<VlmCurve> owned( ring );
  return VlmVectorLayerEditUtils( this ).addRing( owned.get(), VlmFeatureIds(), featureId );
}

namespace
{
  // The one selected feature that a part is added to, or the reason there is none.
  VlmGeometry::OperationResult singleSelected( const VlmVectorLayer *layer, VlmFeatureId &fid )
  {
    if ( !layer->isEditable() )
      return VlmGeometry::LayerNotEditable;
    const VlmFeatureIds ids = layer->selectedFeatureIds();
    if ( ids.isEmpty() )
      return VlmGeometry::SelectionIsEmpty;
    if ( ids.size() > 1 )
      return VlmGeometry::SelectionIsGreaterThanOne;
    fid = *ids.constBegin();
    return VlmGeometry::Success;
  }
}

VlmGeometry::OperationResult VlmVectorLayer::addPart( const QList<VlmPointXY> &ring )
{
  VlmFeatureId fid = 0;
  const VlmGeometry::OperationResult r = singleSelected( this, fid );
  return r != VlmGeometry::Success ? r : VlmVectorLayerEditUtils( this ).addPart( ring, fid );
}

VlmGeometry::OperationResult VlmVectorLayer::addPart( const VlmPointSequence &ring )
{
  VlmFeatureId fid = 0;
  const VlmGeometry::OperationResult r = singleSelected( this, fid );
  return r != VlmGeometry::Success ? r : VlmVectorLayerEditUtils( this ).addPart( ring, fid );
}

VlmGeometry::OperationResult VlmVectorLayer::addPart( VlmCurve *ring )
{
  std::unique_ptr<VlmCurve> owned( ring );
  VlmFeatureId fid = 0;
  const VlmGeometry::OperationResult r = singleSelected( this, fid );
  return r != VlmGeometry::Success ? r : VlmVectorLayerEditUtils( this ).addPart( owned.get(), fid );
}

VlmGeometry::OperationResult VlmVectorLayer::splitFeatures( const QVector<VlmPointXY> &splitLine, bool topologicalEditing )
{
  return VlmVectorLayerEditUtils( this ).splitFeatures( splitLine, topologicalEditing );
}

VlmGeometry::OperationResult VlmVectorLayer::splitParts( const QVector<VlmPointXY> &splitLine, bool topologicalEditing )
{
  return VlmVectorLayerEditUtils( this ).splitParts( splitLine, topologicalEditing );
}

int VlmVectorLayer::translateFeature( VlmFeatureId featureId, double dx, double dy )
{
  return VlmVectorLayerEditUtils( this ).translateFeature( featureId, dx, dy );
}

bool VlmVectorLayer::moveVertex( double x, double y, VlmFeatureId atFeatureId, int atVertex )
{
  return VlmVectorLayerEditUtils( this ).moveVertex( x, y, atFeatureId, atVertex );
}

bool VlmVectorLayer::moveVertex( const VlmPoint &p, VlmFeatureId atFeatureId, int atVertex )
{
  return VlmVectorLayerEditUtils( this ).moveVertex( p, atFeatureId, atVertex );
}

bool VlmVectorLayer::insertVertex( double x, double y, VlmFeatureId atFeatureId, int beforeVertex )
{
  return VlmVectorLayerEditUtils( this ).insertVertex( x, y, atFeatureId, beforeVertex );
}

bool VlmVectorLayer::insertVertex( const VlmPoint &point, VlmFeatureId atFeatureId, int beforeVertex )
{
  return VlmVectorLayerEditUtils( this ).insertVertex( point, atFeatureId, beforeVertex );
}

VlmVectorLayer::EditResult VlmVectorLayer::deleteVertex( VlmFeatureId featureId, int vertex )
{
  return VlmVectorLayerEditUtils( this ).deleteVertex( featureId, vertex );
}

int VlmVectorLayer::addTopologicalPoints( const VlmGeometry &geom )
{
  return VlmVectorLayerEditUtils( this ).addTopologicalPoints( geom );
}

int VlmVectorLayer::addTopologicalPoints( const VlmPointXY &p )
{
  return VlmVectorLayerEditUtils( this ).addTopologicalPoints( p );
}

void VlmVectorLayer::drawVertexMarker( double x, double y, QPainter &p, VlmVectorLayer::VertexMarkerType type, int vertexSize )
{
  const double half = vertexSize / 2.0;
  switch ( type )
  {
    case SemiTransparentCircle:
      p.save();
      p.setPen( QPen( QColor( 255, 0, 0 ), 1 ) );
      p.setBrush( QColor( 255, 0, 0, 127 ) );
      p.drawEllipse( QPointF( x, y ), half, half );
      p.restore();
      break;
    case Cross:
      p.drawLine( QLineF( x - half, y - half, x + half, y + half ) );
      p.drawLine( QLineF( x - half, y + half, x + half, y - half ) );
      break;
    case NoMarker:
      break;
  }
}

VlmVectorLayer *VlmVectorLayer::clone() const
{
  VlmVectorLayer *layer = nullptr;
  const VlmMemoryProvider *memory = qobject_cast<const VlmMemoryProvider *>( mDataProvider );
  if ( memory )
  {
    // a memory layer's features are its data: they are copied
    layer = new VlmVectorLayer( VlmMemoryProvider::createMemoryUri( memory->fields(), memory->wkbType(), memory->crs() ), name(), mProviderKey );
    QList<VlmFeature> features;
    VlmFeatureIterator it = memory->getFeatures();
    VlmFeature f;
    while ( it.nextFeature( f ) )
      features << f;
    if ( layer->mDataProvider )
    {
      layer->mDataProvider->addFeatures( features, VlmFeatureSink::FastInsert );
      layer->mDataProvider->setSubsetString( memory->subsetString() );
    }
    layer->setDataSourcePrivate( source() );
  }
  else
    layer = new VlmVectorLayer( source(), name(), mProviderKey );
  VlmMapLayer::clone( layer );
  layer->mSelectedFeatureIds = mSelectedFeatureIds;
  layer->mReadExtentFromXml = mReadExtentFromXml;
  layer->mSimplifyMethod = mSimplifyMethod;
  QDomDocument style( QStringLiteral( "velm" ) );
  QString errorMsg;
  exportNamedStyle( style, errorMsg );
  if ( errorMsg.isEmpty() )
    layer->importNamedStyle( style, errorMsg );
  return layer;
}

VlmMapLayerRenderer *VlmVectorLayer::createMapRenderer( VlmRenderContext &rendererContext )
{
  return new VlmVectorLayerRenderer( this, rendererContext );
}

VlmRectangle VlmVectorLayer::extent() const
{
  if ( !mDataProvider )
    return VlmRectangle();
  return mDataProvider->extent();
}

bool VlmVectorLayer::isSpatial() const
{
  const VlmWkbTypes::Type t = wkbType();
  return t != VlmWkbTypes::NoGeometry && t != VlmWkbTypes::Unknown;
}

bool VlmVectorLayer::readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  return readStyle( node, errorMessage, context, categories );
}

bool VlmVectorLayer::readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  const QDomElement e = node.toElement();
  if ( e.isNull() )
  {
    errorMessage = QStringLiteral( "The style node is not an element" );
    return false;
  }
  readCommonStyle( e, context, categories );
  if ( categories.testFlag( VlmMapLayer::Symbology ) && isSpatial() )
  {
    QDomElement rendererElement = e.firstChildElement( QStringLiteral( "renderer-v2" ) );
    if ( !rendererElement.isNull() )
    {
      VlmFeatureRenderer *r = VlmFeatureRenderer::load( rendererElement, context );
      if ( !r )
      {
        errorMessage = QStringLiteral( "Unknown renderer type \"%1\"" ).arg( rendererElement.attribute( QStringLiteral( "type" ) ) );
        return false;
      }
      setRenderer( r );
    }
  }
  if ( categories.testFlag( VlmMapLayer::Labeling ) )
  {
    const QDomElement labelingElement = e.firstChildElement( QStringLiteral( "labeling" ) );
    setLabeling( labelingElement.isNull() ? nullptr : VlmAbstractVectorLayerLabeling::create( labelingElement, context ) );
    setLabelsEnabled( e.attribute( QStringLiteral( "labelsEnabled" ), QStringLiteral( "0" ) ).toInt() != 0 );
  }
  return true;
}

bool VlmVectorLayer::writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  return writeStyle( node, doc, errorMessage, context, categories );
}

bool VlmVectorLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  QDomElement e = node.toElement();
  if ( e.isNull() )
  {
    errorMessage = QStringLiteral( "The style node is not an element" );
    return false;
  }
  writeCommonStyle( e, doc, context, categories );
  if ( categories.testFlag( VlmMapLayer::Symbology ) && mRenderer )
    e.appendChild( mRenderer->save( doc, context ) );
  if ( categories.testFlag( VlmMapLayer::Labeling ) )
  {
    if ( mLabeling )
      e.appendChild( mLabeling->save( doc, context ) );
    e.setAttribute( QStringLiteral( "labelsEnabled" ), mLabelsEnabled ? 1 : 0 );
  }
  return true;
}

bool VlmVectorLayer::readSld( const QDomNode &node, QString &errorMessage )
{
  const QDomElement namedLayer = node.toElement();
  if ( namedLayer.isNull() || ( namedLayer.localName() != QLatin1String( "NamedLayer" ) && namedLayer.tagName() != QLatin1String( "NamedLayer" ) ) )
  {
    errorMessage = QStringLiteral( "The node is not a NamedLayer element" );
    return false;
  }
  const QDomElement userStyle = namedLayer.firstChildElement( QStringLiteral( "UserStyle" ) );
  if ( userStyle.isNull() )
  {
    errorMessage = QStringLiteral( "Info: UserStyle element not found." );
    return false;
  }
  const QDomElement fts = userStyle.firstChildElement( QStringLiteral( "se:FeatureTypeStyle" ) );
  if ( fts.isNull() )
  {
    errorMessage = QStringLiteral( "Info: FeatureTypeStyle element not found." );
    return false;
  }
  const QDomElement rule = fts.firstChildElement( QStringLiteral( "se:Rule" ) );
  bool okMin = true;
  bool okMax = true;
  const QDomElement minElem = rule.firstChildElement( QStringLiteral( "se:MinScaleDenominator" ) );
  const QDomElement maxElem = rule.firstChildElement( QStringLiteral( "se:MaxScaleDenominator" ) );
  const double minDenominator = minElem.isNull() ? 0 : minElem.text().toDouble( &okMin );
  const double maxDenominator = maxElem.isNull() ? 0 : maxElem.text().toDouble( &okMax );
  if ( !okMin || !okMax || minDenominator < 0 || maxDenominator < 0 )
  {
    errorMessage = QStringLiteral( "Invalid scale denominator" );
    return false;
  }
  const QDomElement nameElem = namedLayer.firstChildElement( QStringLiteral( "se:Name" ) );
  if ( !nameElem.isNull() && !nameElem.text().isEmpty() )
    setName( nameElem.text() );
  setScaleBasedVisibility( !minElem.isNull() || !maxElem.isNull() );
  setMaximumScale( minDenominator );
  setMinimumScale( maxDenominator );
  emit styleChanged();
  return true;
}

bool VlmVectorLayer::readXml( const QDomNode &layer_node, VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  const QDomElement provider = layer_node.firstChildElement( QStringLiteral( "provider" ) );
  if ( !provider.isNull() && !provider.text().isEmpty() )
    mProviderKey = provider.text();
  createProvider( source(), VlmDataProvider::ProviderOptions() );
  const QDomElement subset = layer_node.firstChildElement( QStringLiteral( "subset" ) );
  if ( !subset.isNull() && mDataProvider && !subset.text().isEmpty() && subset.text() != mDataProvider->subsetString() )
    mDataProvider->setSubsetString( subset.text() );
  return true;
}

bool VlmVectorLayer::writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  Q_UNUSED( context )
  QDomElement e = layer_node.toElement();
  if ( e.isNull() )
    return false;
  e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "vector" ) );
  e.setAttribute( QStringLiteral( "wkbType" ), VlmWkbTypes::displayString( wkbType() ) );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  provider.appendChild( document.createTextNode( mProviderKey ) );
  e.appendChild( provider );
  if ( mDataProvider && !mDataProvider->subsetString().isEmpty() && mProviderKey != QLatin1String( "ogr" ) )
  {
    QDomElement subset = document.createElement( QStringLiteral( "subset" ) );
    subset.appendChild( document.createTextNode( mDataProvider->subsetString() ) );
    e.appendChild( subset );
  }
  return true;
}

// labeling

void VlmVectorLayer::setLabeling( VlmAbstractVectorLayerLabeling *labeling )
{
  if ( labeling == mLabeling )
    return;
  delete mLabeling;
  mLabeling = labeling;
}
