/*
 * Implements a map layer over one vector data provider, which createProvider() makes and replaces
 * as a whole. Reads go through getFeatures(), which picks among a reference system bridge, an
 * iterator for joined and computed fields, the provider itself, and a snapshot with the pending
 * edits applied. Writes need startEditing(), collect in mEditBuffer and, through mJoinBuffer, in
 * joined layers, and end with commitChanges() or rollBack(). Signals are emitted in the middle of
 * these operations, so flags such as mCommitting and mRollingBack and the counter
 * mRunningEditCommands decide whether a nested request is refused, merged or postponed. Styles
 * travel as XML, as SLD or as rows of a layer_styles table.
 */
#include "vlmvectorlayer.h"
#include "vlmpathresolver_p.h"
#include "vlmfeaturereadcheck.h"
#include "vlmmessagelog.h"
#include "vlmundostackwatch.h"
#include "vlmdestinationrecttest_p.h"
#include "vlmgeometryengine.h"
#include "vlmxmlutils.h"
#include "vlmabstractvectorlayerlabeling.h"
#include "vlmpallayersettings.h"
#include "vlmtextbuffersettings.h"
#include "vlmtextformat.h"
#include "vlmvectorlayersimplelabeling.h"
#include "vlmvectorlayerrenderer.h"
#include "vlmdiagramrenderer.h"
#include "vlmdiagramlayersettings.h"

#include "vlmmaplayerlegend.h"

#include <algorithm>

#include "vlmabstractfeatureiterator.h"
#include "vlmsortorder_p.h"
#include "vlmfeedback.h"
#include "vlmexception.h"
#include "vlmexpression.h"
#include "vlmexpressionnodeimpl.h"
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
#include "vlmcategorizedsymbolrenderer.h"
#include "vlmgraduatedsymbolrenderer.h"
#include "vlmrulebasedrenderer.h"
#include "vlmrulebasedlabeling.h"
#include "vlmrenderersld_p.h"
#include "vlmsymbol.h"
#include "vlmsymbollayer.h"
#include "vlmpallayersettings.h"
#include "vlmvectorlayerfeaturecounter.h"
#include "vlmapplication.h"
#include "vlmtaskmanager.h"

#include <QUndoStack>
#include "vlmproviderregistry.h"
#include "vlmvectordataprovider.h"
#include "vlmvectorlayerjoinbuffer.h"
#include "vlmvectorlayerjoininfo.h"
#include "vlmvectorlayerfeatureiterator.h"
#include "vlmauxiliarystorage.h"
#include "vlmauxiliarylayer.h"
#include "vlmproject.h"
// forms, attribute table, conditional styles and actions
#include "vlmeditformconfig.h"
#include "vlmattributetableconfig.h"
#include "vlmconditionallayerstyles.h"
#include "vlmactionmanager.h"
#include "vlmextentaccumulator_p.h"

namespace
{
  // The source as the layer keeps it: for the providers that open files through GDAL (also
  // those a virtual layer loads), a path relative to the working folder made absolute, so that
  // the layer names the file GDAL opened wherever the project that stores it is read.
  QString layerSource( const QString &source, const QString &provider )
  {
    // An empty key stands for ogr here, the same default that the constructor and setDataSource()
    // apply. Sources of other providers, such as a memory URI, are returned unchanged.
    if ( provider.isEmpty() || provider == QLatin1String( "ogr" ) || provider == QLatin1String( "virtual" ) )
      return vlmSourceAgainstWorkingFolder( source );
    return source;
  }
}

// The base class already holds the source as layerSource() rewrote it, which is why the body hands
// source() and not path to createProvider(). A source that cannot be opened still gives a layer
// object, but an invalid one with the reason in its error.
VlmVectorLayer::VlmVectorLayer( const QString &path, const QString &baseName, const QString &providerLib,
                                const VlmVectorLayer::LayerOptions &options )
  : VlmMapLayer( VlmMapLayer::VectorLayer, baseName, layerSource( path, providerLib ) )
  , mProviderKey( providerLib.isEmpty() ? QStringLiteral( "ogr" ) : providerLib )
  , mReadExtentFromXml( options.readExtentFromXml )
  , mGeometryOptions( new VlmGeometryOptions() )
{
  // The join buffer is made before the provider and lives until the destructor. Methods such as
  // addJoin(), vectorJoins() and readFieldConfiguration() use the pointer without a null check and
  // rely on that.
  mJoinBuffer = new VlmVectorLayerJoinBuffer( this );
  connect( mJoinBuffer, &VlmVectorLayerJoinBuffer::joinedFieldsChanged, this, &VlmVectorLayer::updateFields );
  setLegend( VlmMapLayerLegend::defaultVectorLegend( this ) );
  // With the key ogr, or none, and an empty path no provider is made: the layer waits for
  // setDataSource() or readXml() to name a source. For any other key a provider is requested even
  // without a path.
  if ( !path.isEmpty() || mProviderKey != QLatin1String( "ogr" ) )
    createProvider( source(), VlmDataProvider::ProviderOptions() );
}

// Builds a memory layer without going through the provider registry. The URI is made with an empty
// field list and the fields are added afterwards as VlmField objects, so they need not pass
// through the URI's text form.
VlmVectorLayer::VlmVectorLayer( const VlmFields &fields, VlmWkbTypes::Type wkbType, const VlmCoordinateReferenceSystem &crs,
                                const QString &baseName )
  : VlmMapLayer( VlmMapLayer::VectorLayer, baseName )
  , mProviderKey( QStringLiteral( "memory" ) )
  , mGeometryOptions( new VlmGeometryOptions() )
{
  mJoinBuffer = new VlmVectorLayerJoinBuffer( this );
  connect( mJoinBuffer, &VlmVectorLayerJoinBuffer::joinedFieldsChanged, this, &VlmVectorLayer::updateFields );
  setLegend( VlmMapLayerLegend::defaultVectorLegend( this ) );
  VlmMemoryProvider *provider = new VlmMemoryProvider( VlmMemoryProvider::createMemoryUri( VlmFields(), wkbType, crs ) );
  provider->addAttributes( fields.toList() );
  provider->setParent( this );
  mDataProvider = provider;
  setCrs( crs, false );
  setValid( provider->isValid() );
  // This comes last because it reads the geometry type through mDataProvider. For a layer without
  // geometry it does nothing, and the layer stays without a renderer.
  setDefaultRenderer();
}

VlmVectorLayer::~VlmVectorLayer()
{
  // while the provider, the fields and the edits are still there
  emitWillBeDeleted();
  // the joins go first: they must not answer for this layer while it is taken apart
  delete mJoinBuffer;
  // The pointer is cleared at once because fields() and getFeatures() test it: called while the
  // rest is taken apart, they then leave the joins out instead of using a deleted buffer.
  mJoinBuffer = nullptr;
  delete mAuxiliaryLayer;
  mAuxiliaryLayer = nullptr;
  delete mGeometryOptions;
  delete mLabeling;
  delete mDiagramRenderer;
  delete mDiagramLayerSettings;
  delete mRenderer;
  delete mEditBuffer;
  // The provider goes last, so that what is deleted above can still reach it through the layer. It
  // may also be a QObject child of the layer; deleting it here takes it off the children, so it is
  // not deleted a second time.
  delete mDataProvider;
}

// Makes the provider for the current mProviderKey, which callers must set first, and brings error,
// validity, reference system and default renderer in line with it. There are two kinds of failure:
// without a usable vector provider mDataProvider stays null, while a provider that cannot open its
// source is kept, so that reload() can make the layer valid later.
void VlmVectorLayer::createProvider( const QString &source, const VlmDataProvider::ProviderOptions &options )
{
  // The old provider is gone before the new one is made. A pointer taken from dataProvider()
  // earlier is dangling after this call.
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
  // The provider can be deleted by something other than the layer, for example the Python object
  // that owns it. Clearing the pointer then keeps the null checks throughout the class meaningful.
  connect( mDataProvider, &QObject::destroyed, this, [this]( QObject * o )
  {
    // The comparison matters when a provider is destroyed after it was replaced: its signal must
    // not clear the pointer to its successor.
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
    // A provider can be invalid without giving a reason. A general message is then used, so that
    // the user sees more than an invalid layer.
    VlmError error = mDataProvider->error();
    if ( error.isEmpty() )
      error = VlmError( QStringLiteral( "The data source cannot be opened" ), mProviderKey );
    setError( error );
  }
  setValid( valid );
}

// Takes ownership of r and deletes the previous renderer, so pointers to the old one end here.
// Null is accepted and leaves the layer without a renderer. Passing the current renderer must do
// nothing, since it would otherwise be deleted and then stored.
void VlmVectorLayer::setRenderer( VlmFeatureRenderer *r )
{
  if ( r == mRenderer )
    return;
  // a slot of rendererChanged may remove the layer from its project
  const VlmMapLayerInUse inUse( this );
  delete mRenderer;
  mRenderer = r;
  // The counts belong to the legend keys of the old renderer. After this reset featureCount(
  // legendKey ) answers -1 until countSymbolFeatures() has delivered new counts.
  mSymbolFeatureCounted = false;
  mSymbolFeatureCountMap.clear();
  emit rendererChanged();
  emit styleChanged();
}

// Fills in a renderer when a spatial layer has none; one that is already set survives a change of
// source or a reload. A provider that can build a renderer from its own style information is asked
// first, and if it returns null the default for the geometry type is used.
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

// Points the existing layer object at another source. The renderer, the joins and the field
// configuration stay, while the selection is dropped and the provider is made anew.
void VlmVectorLayer::setDataSource( const QString &dataSource, const QString &baseName, const QString &provider,
                                    const VlmDataProvider::ProviderOptions &options, bool loadDefaultStyleFlag )
{
  Q_UNUSED( loadDefaultStyleFlag )
  setName( baseName );
  mProviderKey = provider.isEmpty() ? QStringLiteral( "ogr" ) : provider;
  const QString source = layerSource( dataSource, mProviderKey );
  setDataSourcePrivate( source );
  {
    // The selected ids belong to the old source and mean nothing in the new one, so they are
    // dropped without a signal. The previous blocking state is restored instead of simply
    // unblocking, so that signals a caller had blocked stay blocked.
    const bool blocked = blockSignals( true );
    removeSelection();
    blockSignals( blocked );
  }
  mSelectedFeatureIds.clear();
  createProvider( source, options );
  // Both signals wait until the new provider is in place, so that a slot reading fields or
  // features gets those of the new source.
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

// Reads the source again through the same provider object, so pointers to the provider stay
// usable. A change in the provider's validity is passed on to the layer in either direction, and
// dataChanged is emitted even if validity stayed the same.
void VlmVectorLayer::reload()
{
  if ( mDataProvider )
  {
    mDataProvider->reloadData();
    mExtentDirty = true;
    // a provider that reads its data on reload (a lazy virtual layer) becomes valid or invalid here
    if ( !isValid() && mDataProvider->isValid() )
    {
      // These are the steps of a successful createProvider(): what could not be learned from the
      // provider while it was invalid is taken from it now.
      setCrs( mDataProvider->crs(), false );
      setError( VlmError() );
      setValid( true );
      setDefaultRenderer();
    }
    else if ( isValid() && !mDataProvider->isValid() )
    {
      setError( mDataProvider->error() );
      setValid( false );
    }
    emit dataChanged();
  }
}

QString VlmVectorLayer::subsetString() const
{
  return mDataProvider ? mDataProvider->subsetString() : QString();
}

// Returns false when there is no provider, when it has no subset strings or when it rejects this
// one; the layer is then unchanged. Setting the string that is already in force returns true and
// emits nothing.
bool VlmVectorLayer::setSubsetString( const QString &subset )
{
  if ( !mDataProvider || !mDataProvider->supportsSubsetString() )
    return false;
  if ( subset == mDataProvider->subsetString() )
    return true;
  if ( !mDataProvider->setSubsetString( subset ) )
    return false;
  // For ogr the provider's URI includes the subset string, so the layer takes its source from
  // there again. writeXml() relies on this and writes a separate subset element just for the other
  // providers.
  if ( mProviderKey == QLatin1String( "ogr" ) )
    setDataSourcePrivate( mDataProvider->dataSourceUri() );
  mExtentDirty = true;
  emit subsetStringChanged();
  emit dataChanged();
  return true;
}

namespace
{
  // The features of a layer whose chosen reference system is not the one its provider reports:
  // the coordinates are in the layer's system, so the provider is asked without a destination
  // and the geometries are brought from the layer's system into the request's here.
  class VlmLayerCrsFeatureIterator : public VlmAbstractFeatureIterator
  {
    public:
      // pieces: where the request's rectangle crosses the antimeridian of the layer's
      // geographic system, its two strips there (the inner request reads the band between
      // their latitudes, and this iterator keeps what meets a strip)
      // noSourceCrs: the layer has no reference system, so that no geometry can be brought into
      // the request's system: each is reported as a transform error and dropped
      VlmLayerCrsFeatureIterator( const VlmFeatureIterator &inner, const VlmCoordinateTransform &transform,
                                  const VlmFeatureRequest &request, const QVector<VlmRectangle> &pieces = QVector<VlmRectangle>(),
                                  bool noSourceCrs = false )
        : VlmAbstractFeatureIterator( VlmFeatureRequest() )
        , mInner( inner )
        , mTransform( transform )
        , mPieces( pieces )
        , mNoSourceCrs( noSourceCrs )
      {
        // Real geometry for the two strips is built for an exact request alone. Otherwise
        // mPiecesGeometry stays null, and fetchFeature() takes that as the sign to compare
        // bounding boxes. The geometry is a member so that it lives as long as the engine prepared
        // from it.
        if ( mPieces.size() > 1 && request.flags() & VlmFeatureRequest::ExactIntersect )
        {
          mPiecesGeometry = rectanglesGeometry( mPieces );
          mPiecesEngine = preparedEngine( mPiecesGeometry );
        }
        mRequest.setTransformErrorCallback( request.transformErrorCallback() );
        mDestinationTest.prepare( request, transform );
        // featuresInLayerCrs() removes the NoGeometry flag when an exact test in the request's
        // system needs the shapes. The caller still asked for none, so fetchFeature() clears them
        // once the test is done.
        mDropGeometry = mDestinationTest.active() && request.flags() & VlmFeatureRequest::NoGeometry;
        mValid = mInner.isValid();
      }
      bool rewind() override { return mInner.rewind(); }
      bool close() override
      {
        mClosed = true;
        return mInner.close();
      }

    protected:
      // The order of the tests is fixed by the systems they work in: the strips are in the layer's
      // system and are compared before the geometry is transformed, the destination rectangle is
      // compared after it, and the geometry is dropped last.
      bool fetchFeature( VlmFeature &f ) override
      {
        while ( mInner.nextFeature( f ) )
        {
          if ( mNoSourceCrs )
          {
            // The feature itself is still returned with its attributes. What is lost is its
            // geometry, which is handed to the error callback, if there is one, before it is
            // cleared.
            if ( f.hasGeometry() )
            {
              if ( const VlmFeatureRequest::FeatureCallback callback = mRequest.transformErrorCallback() )
                callback( f );
              f.clearGeometry();
            }
            return true;
          }
          if ( mPieces.size() > 1 && ( !f.hasGeometry() || !( mPiecesGeometry.isNull() ? boxMeetsPieces( f.geometry().boundingBox(), mPieces )
                                       : exactlyMeets( f.geometry().constGet(), mPieces, mPiecesEngine ) ) ) )
            continue;
          geometryToDestinationCrs( f, mTransform );
          // the inner request selected by the rectangle's box in the layer's system
          if ( mDestinationTest.active() && !mDestinationTest.meets( f ) )
            continue;
          if ( mDropGeometry )
            f.clearGeometry();
          return true;
        }
        // A read that breaks off looks like the normal end of the data to the loop above. Passing
        // the inner iterator's error on lets a caller that checks this iterator tell the two
        // apart.
        takeError( mInner );
        return false;
      }

    private:
      VlmDestinationRectTest mDestinationTest;
      //! The geometries were read for the exact test only.
      bool mDropGeometry = false;
      VlmFeatureIterator mInner;
      VlmCoordinateTransform mTransform;
      QVector<VlmRectangle> mPieces;
      VlmGeometry mPiecesGeometry;
      std::shared_ptr<VlmGeometryEngine> mPiecesEngine;
      bool mNoSourceCrs = false;
  };
}

VlmFeatureIterator VlmVectorLayer::featuresInLayerCrs( const VlmFeatureRequest &request, const VlmCoordinateReferenceSystem &layerCrs,
    const std::function<VlmFeatureIterator( const VlmFeatureRequest & )> &getFeatures )
{
  // the provider's features are in the layer's own system, whatever the provider reports:
  // the request is run in the layer's system and its results are brought into the request's
  // system here
  VlmFeatureRequest inLayerCrs( request );
  // Clearing the destination also ends the recursion: the callback is getFeatures() again, and its
  // branches for a foreign reference system are entered only with a valid destination.
  inLayerCrs.setDestinationCrs( VlmCoordinateReferenceSystem(), request.transformContext() );
  VlmCoordinateTransform transform;
  QVector<VlmRectangle> pieces;
  // If the request already wants the layer's system there is nothing to convert: the transform
  // stays default-constructed and the filter rectangle is used as given.
  if ( !( request.destinationCrs() == layerCrs ) )
  {
    transform = VlmCoordinateTransform( layerCrs, request.destinationCrs(), request.transformContext() );
    if ( !request.filterRect().isNull() )
    {
      try
      {
        // across the antimeridian: the band between the two strips' latitudes, filtered to
        // the strips by the iterator below
        inLayerCrs.setFilterRect( VlmAbstractFeatureIterator::rectToSourceCrs( request.filterRect(), transform, pieces ) );
      }
      catch ( const VlmCsException & )
      {
        // a rectangle that cannot be brought into the layer's system matches nothing
        inLayerCrs.setFilterFids( VlmFeatureIds() );
      }
      // an exact test in the request's system needs the geometries
      if ( request.flags() & VlmFeatureRequest::ExactIntersect )
        inLayerCrs.setFlags( inLayerCrs.flags() & ~VlmFeatureRequest::NoGeometry );
    }
  }
  return VlmFeatureIterator( new VlmLayerCrsFeatureIterator( getFeatures( inLayerCrs ), transform, request, pieces ) );
}

// Chooses the reader in a fixed order. The two reference system cases come first and call this
// method again without a destination, so that the later cases produce the features: the layer's
// own iterator for joined or computed fields, the provider when nothing is pending, and last a
// snapshot with the edits applied.
VlmFeatureIterator VlmVectorLayer::getFeatures( const VlmFeatureRequest &request ) const
{
  if ( !mDataProvider )
    return VlmFeatureIterator();
  // A request without geometries and without a rectangle needs no conversion and passes by, so the
  // attributes of a layer without a reference system can be read for any destination.
  if ( request.destinationCrs().isValid() && !crs().isValid() && isSpatial()
       && ( !( request.flags() & VlmFeatureRequest::NoGeometry ) || !request.filterRect().isNull() ) )
  {
    // without a reference system nothing brings the features into the request's system (as
    // ogr2ogr cannot determine the layer's system): each geometry is a transform error, and a
    // rectangle in the request's system selects nothing
    VlmMessageLog::logMessage( QObject::tr( "Layer \"%1\" has no reference system: its geometries cannot be brought into %2" )
                               .arg( name(), request.destinationCrs().authid().isEmpty() ? request.destinationCrs().description()
                                     : request.destinationCrs().authid() ), QObject::tr( "CRS" ), Velm::Warning );
    VlmFeatureRequest inLayerCrs( request );
    inLayerCrs.setDestinationCrs( VlmCoordinateReferenceSystem(), request.transformContext() );
    if ( !request.filterRect().isNull() )
      inLayerCrs.setFilterFids( VlmFeatureIds() );
    return VlmFeatureIterator( new VlmLayerCrsFeatureIterator( getFeatures( inLayerCrs ), VlmCoordinateTransform(), request,
                               QVector<VlmRectangle>(), true ) );
  }
  // Taken when the layer's system was set apart from the provider's. Example: the provider reports
  // EPSG:4326, the layer was set to EPSG:3857 and the request wants EPSG:4326. Asked directly, the
  // provider would see nothing to convert and hand the coordinates out unchanged, although the
  // layer declares them to be in EPSG:3857.
  if ( request.destinationCrs().isValid() && crs().isValid() && !( crs() == mDataProvider->crs() ) )
    return featuresInLayerCrs( request, crs(), [this]( const VlmFeatureRequest &r ) { return getFeatures( r ); } );
  // joined and computed fields: the layer's own iterator adds them to every feature
  if ( ( mJoinBuffer && mJoinBuffer->containsJoins() ) || !mExpressionFields.isEmpty() )
    return VlmFeatureIterator( new VlmVectorLayerFeatureIterator( new VlmVectorLayerFeatureSource( this ), true, request ) );
  // A session without changes reads straight from the provider and avoids the copy below. A
  // pass-through buffer has written its edits to the provider already, so applying them again
  // would be wrong.
  if ( !mEditing || !mEditBuffer || !mEditBuffer->isModified() || qobject_cast<VlmVectorLayerEditPassthrough *>( mEditBuffer ) )
    return mDataProvider->getFeatures( request );

  // the features as they are while editing: the provider's with the edits applied, without the
  // deleted ones, followed by the added ones; the request is then run on that snapshot
  QMap<VlmFeatureId, VlmFeature> features;
  // The whole layer is read, without the request's filter, because an edit can move a feature into
  // or out of the filter. Example: a value changed from 3 to 8 matches "value > 5", though the
  // stored 3 does not. The price is a copy of the layer's features in memory for each such call.
  VlmFeatureIterator it = mDataProvider->getFeatures( VlmFeatureRequest() );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( mEditBuffer->isFeatureDeleted( f.id() ) )
      continue;
    mEditBuffer->applyEdits( f );
    features.insert( f.id(), f );
  }
  // the edits cannot be shown over features that could not be read
  if ( it.hasError() )
    return VlmFeatureReadCheck::failedIterator( it.errorMessage() );
  const VlmFeatureMap added = mEditBuffer->addedFeatures();
  for ( auto a = added.constBegin(); a != added.constEnd(); ++a )
    features.insert( a.key(), a.value() );
  // The provider's system fits the snapshot: a request that needs geometries converted gets this
  // far only if the layer and the provider agree on the system, since the other cases were handled
  // above.
  VlmMemoryFeatureSource source( features, mEditBuffer->editedFields(), mDataProvider->crs(), QString() );
  return source.getFeatures( request );
}

// A null geometry can mean that there is no such feature, that the feature has no geometry, or
// that the read failed. The last case is the one that finish() reports.
VlmGeometry VlmVectorLayer::getGeometry( VlmFeatureId fid ) const
{
  VlmFeature f;
  VlmFeatureIterator it = getFeatures( VlmFeatureRequest( fid ).setNoAttributes() );
  if ( it.nextFeature( f ) )
    return f.geometry();
  VlmFeatureReadCheck::finish( it, this, QObject::tr( "Reading the geometry of feature %1" ).arg( fid ) );
  return VlmGeometry();
}

// The request is taken by value, so the id filter set here does not show in the caller's copy.
// With nothing selected the filter is an empty set, which matches no feature.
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
  // A partial list could pass for the whole selection, so a failed read returns an empty list
  // instead.
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Reading the selected features" ) ) )
    return QList<VlmFeature>();
  return features;
}

// Replaces the selection and announces the difference. Both sets must be computed before the
// assignment, as they compare with the old selection. Example: from {1, 2, 3} to {2, 3, 4}
// announces 4 as selected and 1 as deselected. With clearAndSelect the signal is sent even when
// nothing changed. The ids are not checked against the data.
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

// Announces the ids that are new to the selection. Example: {2, 3} added to {1, 2} announces {3};
// ids that are all selected already cause no signal.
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

// The mirror of select(): ids that are not selected are ignored, and without a real change no
// signal is sent.
void VlmVectorLayer::deselect( const VlmFeatureIds &featureIds )
{
  const VlmFeatureIds removed = featureIds & mSelectedFeatureIds;
  if ( removed.isEmpty() )
    return;
  mSelectedFeatureIds.subtract( removed );
  emit selectionChanged( VlmFeatureIds(), removed, false );
}

namespace
{
  // The ids of the features of \a layer that \a request gives; false, with the selection left
  // as it was and the failure told, when they could not all be read.
  bool readIds( const VlmVectorLayer *layer, const VlmFeatureRequest &request, VlmFeatureIds &ids )
  {
    // After a failure ids may hold a part of the result. The callers return without using it,
    // which is how the selection stays as it was.
    VlmFeatureIterator it = layer->getFeatures( request );
    VlmFeature f;
    while ( it.nextFeature( f ) )
      ids.insert( f.id() );
    return VlmFeatureReadCheck::finish( it, layer, QObject::tr( "Selecting the features" ) );
  }

  // Neither geometries nor attributes are asked for, because the callers need nothing but the ids.
  VlmFeatureRequest allIds()
  {
    return VlmFeatureRequest().setFlags( VlmFeatureRequest::NoGeometry ).setNoAttributes();
  }
} // namespace

void VlmVectorLayer::selectAll()
{
  // the features the layer hands out, with those added in an edit session
  VlmFeatureIds all;
  if ( readIds( this, allIds(), all ) )
    setSelection( all, false );
}

// The change is made through one modifySelection() call, so listeners get a single signal. The
// whole old selection is passed as the part to deselect, which also removes ids that the layer no
// longer hands out.
void VlmVectorLayer::invertSelection()
{
  VlmFeatureIds all;
  if ( readIds( this, allIds(), all ) )
    modifySelection( all - mSelectedFeatureIds, mSelectedFeatureIds );
}

// Swaps the state of the features that meet the rectangle and leaves the others alone. Example:
// with {1, 2} selected and {2, 3} inside, 3 is selected, 2 is deselected and the result is {1, 3}.
void VlmVectorLayer::invertSelectionInRectangle( VlmRectangle &rect )
{
  VlmFeatureIds inside;
  if ( !readIds( this, VlmFeatureRequest( rect ).setFlags( VlmFeatureRequest::NoGeometry | VlmFeatureRequest::ExactIntersect ).setNoAttributes(), inside ) )
    return;
  modifySelection( inside - mSelectedFeatureIds, inside & mSelectedFeatureIds );
}

void VlmVectorLayer::removeSelection()
{
  if ( mSelectedFeatureIds.isEmpty() )
    return;
  // The ids are copied before the member is cleared, because the signal has to name them.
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
    // A value outside the four cases acts like SetSelection.
    return ids;
  }
} // namespace

// Selects by an expression evaluated in the layer's own context. If a read fails the method
// returns before selectByIds(), so the selection stays as it was.
void VlmVectorLayer::selectByExpression( const QString &expression, VlmVectorLayer::SelectBehavior behavior )
{
  VlmFeatureRequest request;
  VlmExpressionContext context = createExpressionContext();
  request.setFilterExpression( expression );
  request.setExpressionContext( context );
  if ( behavior == IntersectSelection || behavior == RemoveFromSelection )
    request.setFilterFids( mSelectedFeatureIds ).setFilterExpression( expression );
  VlmFeatureIds ids;
  if ( !readIds( this, request, ids ) )
    return;
  if ( behavior == IntersectSelection || behavior == RemoveFromSelection )
  {
    // the request above could hold only one filter: the expression decides
    VlmFeatureIds matching;
    // For these two behaviors the ids come from this read over the whole layer, and combine() then
    // relates them to the selection. Example: with {1, 2} selected and {2, 3} matching,
    // intersecting gives {2} and removing gives {1}.
    VlmFeatureRequest all;
    all.setFilterExpression( expression );
    all.setExpressionContext( context );
    if ( !readIds( this, all, matching ) )
      return;
    ids = matching;
  }
  selectByIds( ids, behavior );
}

void VlmVectorLayer::selectByIds( const VlmFeatureIds &ids, VlmVectorLayer::SelectBehavior behavior )
{
  const VlmFeatureIds result = combine( mSelectedFeatureIds, ids, behavior );
  // SetSelection asks for the signal even if the ids equal the current selection. The other
  // behaviors stay silent when nothing changes.
  setSelection( result, behavior == SetSelection );
}

void VlmVectorLayer::selectByRect( VlmRectangle &rect, VlmVectorLayer::SelectBehavior behavior )
{
  VlmFeatureIds ids;
  if ( !readIds( this, VlmFeatureRequest( rect ).setFlags( VlmFeatureRequest::NoGeometry | VlmFeatureRequest::ExactIntersect ).setNoAttributes(), ids ) )
    return;
  const VlmFeatureIds result = combine( mSelectedFeatureIds, ids, behavior );
  // Unlike selectByIds(), this passes false for every behavior, so selecting the same features
  // again by rectangle emits nothing.
  setSelection( result, false );
}

// Applies a selection and a deselection with one signal. An id in both sets ends up deselected.
// Example: with {1, 2} selected, selecting {2, 3, 4} and deselecting {1, 4} announces 3 and 1 and
// leaves {2, 3}.
void VlmVectorLayer::modifySelection( const VlmFeatureIds &selectIds, const VlmFeatureIds &deselectIds )
{
  // Both sets are computed before the member is touched. invertSelection() passes
  // mSelectedFeatureIds itself as deselectIds, so the argument changes as soon as the selection
  // does.
  const VlmFeatureIds deselected = deselectIds & mSelectedFeatureIds;
  const VlmFeatureIds selected = ( selectIds - mSelectedFeatureIds ) - deselectIds;
  if ( selected.isEmpty() && deselected.isEmpty() )
    return;
  mSelectedFeatureIds.subtract( deselected );
  mSelectedFeatureIds.unite( selected );
  emit selectionChanged( selected, deselected, false );
}

// The box of the selected features as getFeatures() hands them out, edits included. With nothing
// selected it is what an accumulator without geometries reports, and after a failed read a default
// rectangle instead of the box of a part.
VlmRectangle VlmVectorLayer::boundingBoxOfSelected() const
{
  VlmExtentAccumulator rect;
  if ( mSelectedFeatureIds.isEmpty() )
    return rect.extent();
  VlmFeatureIterator it = getSelectedFeatures( VlmFeatureRequest().setNoAttributes() );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    rect.addGeometry( f.geometry() );
  }
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Computing the extent of the selection" ) ) )
    return VlmRectangle();
  return rect.extent();
}

// The answer is -1 both while no finished count exists and for a legend key the count does not
// know, so -1 must not be read as an empty class.
long long VlmVectorLayer::featureCount( const QString &legendKey ) const
{
  if ( !mSymbolFeatureCounted )
    return -1;
  return mSymbolFeatureCountMap.value( legendKey, -1 );
}

// Starts counting the features of each legend class in a background task, or joins a count under
// way. Null means there is nothing to wait for: the counts are already there, or the layer has no
// renderer. The task belongs to the task manager, so a caller may connect to it but must not
// delete it.
VlmVectorLayerFeatureCounter *VlmVectorLayer::countSymbolFeatures()
{
  if ( mSymbolFeatureCounted || !mRenderer )
    return nullptr;
  // a count that is running (or done, its counts on their way) is the one asked for; one that
  // ended without counts (a read that failed) does not stand for the next
  if ( mFeatureCounter && mFeatureCounter->status() != VlmTask::Terminated )
    return mFeatureCounter;
  VlmVectorLayerFeatureCounter *counter = new VlmVectorLayerFeatureCounter( this, createExpressionContext() );
  // The counts are announced on the task's thread; the layer takes them on its own thread,
  // through a queued connection: a slot run on the task's thread could meet a layer that is
  // being deleted meanwhile, while a queued call is dropped with the layer. The task's
  // manager deletes the finished counter only after the calls its signals queued have run.
  const QPointer<VlmVectorLayerFeatureCounter> counted( counter );
  connect( counter, &VlmVectorLayerFeatureCounter::symbolsCounted, this, [this, counted]()
  {
    if ( !counted )
      return;
    mSymbolFeatureCountMap = counted->symbolFeatureCountMap();
    mSymbolFeatureCounted = true;
    emit symbolFeatureCountMapChanged();
  }, Qt::QueuedConnection );
  // A count that ended without a read error, such as a cancelled one, is passed over in silence.
  // mSymbolFeatureCounted stays false in either case, so the next call starts a new task.
  connect( counter, &VlmTask::taskTerminated, this, [this, counted]()
  {
    if ( counted && !counted->readError().isEmpty() )
      VlmFeatureReadCheck::report( tr( "Counting the features of each symbol failed: %1" ).arg( counted->readError() ), this );
  }, Qt::QueuedConnection );
  mFeatureCounter = counter;
  VlmApplication::taskManager()->addTask( counter );
  return counter;
}

namespace
{
  // Whether the layer hands out its provider's features as the provider stores them: no
  // edits pending in an edit buffer of its own (a pass-through buffer writes to the provider).
  bool providerIsCurrent( bool editing, const VlmVectorLayerEditBuffer *buffer )
  {
    return !editing || !buffer || !buffer->isModified() || qobject_cast<const VlmVectorLayerEditPassthrough *>( buffer );
  }
}

// Translates a layer field index into the provider's index, or returns -1 to tell the caller to
// work on the layer's own features. Out of range input is allowed: aggregate() passes on the -1 of
// a name lookup that found nothing.
int VlmVectorLayer::providerFieldForSummary( int index ) const
{
  // a summary of one of the provider's own fields, with no pending edits, is the provider's;
  // joined and computed fields and edited features are only in the features the layer hands out
  const VlmFields flds = fields();
  if ( !mDataProvider || index < 0 || index >= flds.count() || flds.fieldOrigin( index ) != VlmFields::OriginProvider
       || !providerIsCurrent( mEditing, mEditBuffer ) )
    return -1;
  const int providerIndex = flds.fieldOriginIndex( index );
  // The origin index is checked against the fields the provider has now. A position it does not
  // know falls back to -1 rather than being passed on.
  return providerIndex >= 0 && providerIndex < mDataProvider->fields().count() ? providerIndex : -1;
}

// The provider answers for its own fields while no edits are pending. Otherwise the
// VlmFeatureSource implementation works on the layer as a feature source. Here and in the
// summaries below the two ways take different indexes: the provider's and the layer's.
QSet<QVariant> VlmVectorLayer::uniqueValues( int fieldIndex, int limit ) const
{
  if ( !mDataProvider )
    return QSet<QVariant>();
  const int providerIndex = providerFieldForSummary( fieldIndex );
  if ( providerIndex >= 0 )
    return mDataProvider->uniqueValues( providerIndex, limit );
  return VlmFeatureSource::uniqueValues( fieldIndex, limit );
}

QStringList VlmVectorLayer::uniqueStringsMatching( int index, const QString &substring, int limit, VlmFeedback *feedback ) const
{
  if ( !mDataProvider )
    return QStringList();
  const int providerIndex = providerFieldForSummary( index );
  if ( providerIndex >= 0 )
    return mDataProvider->uniqueStringsMatching( providerIndex, substring, limit, feedback );
  return uniqueStringsMatchingIn( *this, index, substring, limit, feedback );
}

// One loop for both ends: sign is 1 for the largest value and -1 for the smallest. Example for the
// minimum: with 5 as best and 3 read, compare() is negative, times -1 is positive, and 3 replaces
// 5. Among equal values the first one read stays.
QVariant VlmVectorLayer::extremeValueOfFeatures( int index, int sign ) const
{
  if ( index < 0 || index >= fields().count() )
    return QVariant();
  VlmFeatureRequest request;
  request.setFlags( VlmFeatureRequest::NoGeometry ).setSubsetOfAttributes( VlmAttributeList() << index );
  VlmFeatureIterator it = getFeatures( request );
  QVariant best;
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    const QVariant v = f.attribute( index );
    // NULL and NaN are no value (as in ordering, where they sort apart)
    if ( VlmSortOrder::isNullKey( v ) )
      continue;
    if ( !best.isValid() || VlmSortOrder::compare( v, best ) * sign > 0 )
      best = v;
  }
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Finding the extreme value" ) ) )
    return QVariant();
  // When the field holds no usable value the result is a null of the field's type. An invalid
  // QVariant is kept for a bad index or a failed read.
  return best.isValid() ? best : QVariant( fields().at( index ).type() );
}

QVariant VlmVectorLayer::minimumValue( int index ) const
{
  if ( !mDataProvider )
    return QVariant();
  const int providerIndex = providerFieldForSummary( index );
  if ( providerIndex >= 0 )
    return mDataProvider->minimumValue( providerIndex );
  return extremeValueOfFeatures( index, -1 );
}

QVariant VlmVectorLayer::maximumValue( int index ) const
{
  if ( !mDataProvider )
    return QVariant();
  const int providerIndex = providerFieldForSummary( index );
  if ( providerIndex >= 0 )
    return mDataProvider->maximumValue( providerIndex );
  return extremeValueOfFeatures( index, 1 );
}

// Tries the provider first and computes the aggregate over the layer's features otherwise. The out
// flag ok may be null; where it is given it is false from the start, so the early return needs no
// care.
QVariant VlmVectorLayer::aggregate( VlmAggregateCalculator::Aggregate aggregate, const QString &fieldOrExpression,
                                    const VlmAggregateCalculator::AggregateParameters &parameters,
                                    VlmExpressionContext *context, bool *ok ) const
{
  if ( ok )
    *ok = false;
  if ( !mDataProvider )
    return QVariant();
  // a field the provider can aggregate itself
  const int providerIndex = providerFieldForSummary( fields().lookupField( fieldOrExpression ) );
  // An expression is not found as a field name and gives -1 here. A filter is also left to the
  // calculator. The provider may still decline by leaving providerOk false, and the calculator
  // takes over then too.
  if ( providerIndex >= 0 && parameters.filter.isEmpty() )
  {
    bool providerOk = false;
    const QVariant v = mDataProvider->aggregate( aggregate, providerIndex, parameters, context, providerOk );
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
  // the layer's features are in the layer's system, whether the provider reported it or a
  // user set it (a file that declares none)
  return crs();
}


VlmWkbTypes::Type VlmVectorLayer::wkbType() const
{
  return mDataProvider ? mDataProvider->wkbType() : VlmWkbTypes::Unknown;
}

// Counts without reading the layer where possible: the provider's count, less the pending
// deletions, plus the pending additions. Example: 10 stored, 2 deleted and 3 added give 11.
// Negative provider counts mean uncounted or unknown and are returned as they are, since adjusting
// them would make a false number.
long long VlmVectorLayer::featureCount() const
{
  if ( !mDataProvider || !isValid() )
    return -1;
  const long long count = mDataProvider->featureCount();
  if ( mEditing && mEditBuffer && count >= 0 )
  {
    const VlmFeatureIds deletedIds = mEditBuffer->deletedFeatureIds();
    long long deleted = deletedIds.size();
    if ( deleted > 0 && !mDataProvider->subsetString().isEmpty() )
    {
      // the provider counts what its subset string shows: a deleted feature that the subset
      // hides was not counted
      deleted = 0;
      // The provider is asked for the deleted ids under its subset string, so it returns those it
      // had counted. Example: 10 features shown, 3 deleted of which the subset hides 2, gives 10 -
      // 1 = 9 and not 7.
      VlmFeatureIterator it = mDataProvider->getFeatures( VlmFeatureRequest().setFilterFids( deletedIds ).setNoAttributes()
                              .setFlags( VlmFeatureRequest::NoGeometry ) );
      VlmFeature f;
      while ( it.nextFeature( f ) )
        ++deleted;
      // a count that misses deletions it could not read is no count
      if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Counting the features" ) ) )
        return -1;
    }
    return count - deleted + mEditBuffer->addedFeatures().size();
  }
  return count;
}

VlmExpressionContext VlmVectorLayer::createExpressionContext() const
{
  VlmExpressionContext context;
  context.appendScope( createExpressionContextScope() );
  return context;
}

// The scope holds the name, id, system and fields as they are at this moment. A context kept
// across a rename or a field change is out of date and should be made again.
// createExpressionContext() hands the new scope to its context.
VlmExpressionContextScope *VlmVectorLayer::createExpressionContextScope() const
{
  VlmExpressionContextScope *scope = new VlmExpressionContextScope( QStringLiteral( "Layer" ) );
  scope->setVariable( QStringLiteral( "layer_name" ), name(), true );
  scope->setVariable( QStringLiteral( "layer_id" ), id(), true );
  scope->setVariable( QStringLiteral( "layer_crs" ), sourceCrs().authid(), true );
  scope->setFields( fields() );
  return scope;
}

namespace
{
  // Pushed after an undone command to take it off the stack: a command pushed onto a stack
  // discards the commands that could be redone, and an obsolete one is not kept itself. The
  // stack signals none of it: the watch of the stack is told (VlmUndoStackWatch).
  class VlmDiscardCommand : public QUndoCommand, public VlmDeletionNotice
  {
    public:
      // QUndoStack::push() calls redo() itself. A command that is obsolete after that call is
      // deleted instead of stored, while the commands that could be redone are dropped all the
      // same.
      void redo() override { setObsolete( true ); }
  };

  // Runs \a edit as one step of \a stack when \a grouped (an edit that also reaches joined
  // layers pushes a command of its own for each): an edit that pushes nothing leaves no step.
  template <class Edit> bool inOneUndoStep( QUndoStack *stack, int &openMacros, bool grouped, const QString &text, Edit edit )
  {
    // Without grouping the edit pushes its command directly. That is the case for a layer without
    // joins, and inside a user's edit command, whose open macro takes the commands in.
    if ( !grouped )
      return edit();
    // The counter is the layer's mInternalMacros. While it is above zero runPendingRollBack()
    // returns at once, so the stack is not cleared underneath the open macro.
    stack->beginMacro( text );
    ++openMacros;
    const bool result = edit();
    // counted as closed before it closes: a rollback waiting for the step runs when it does
    --openMacros;
    stack->endMacro();
    // After endMacro() the finished macro is the command just below the index. Example: three
    // commands before give index 4 now and the macro at 3. If it has no children, undo() brings
    // the index back to 3 and the pushed discard command removes it.
    const QUndoCommand *macro = stack->index() > 0 ? stack->command( stack->index() - 1 ) : nullptr;
    if ( macro && macro->childCount() == 0 )
    {
      stack->undo();
      stack->push( new VlmDiscardCommand() );
      VlmUndoStackWatch::commandsChanged( stack );
    }
    return result;
  }
}

// Goes through the list version because that one stores the new ids in its list. The id is copied
// back on success, so that the caller's feature can be used for later edits; on failure the
// feature is untouched.
bool VlmVectorLayer::addFeature( VlmFeature &feature, VlmFeatureSink::Flags flags )
{
  QList<VlmFeature> features { feature };
  const bool added = addFeatures( features, flags );
  if ( added )
    feature.setId( features.first().id() );
  return added;
}

// Puts new features into the edit buffer, and their joined parts into the joined layers, as one
// undo step. The list is changed on the way: ids are assigned and attributes beyond the layer's
// own may be cut off. The source sees nothing before the commit, unless a pass-through buffer is
// in use.
bool VlmVectorLayer::addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags flags )
{
  Q_UNUSED( flags )
  // changes go through the edit buffer: outside editing mode nothing is added
  if ( !mEditing || !mEditBuffer || refusesEdit() )
    return false;
  const bool joined = mJoinBuffer && mJoinBuffer->containsJoins();
  const VlmMapLayerInUse inUse( this );
  return inOneUndoStep( undoStack(), mInternalMacros, joined && !mEditCommandActive, tr( "Features added" ), [&] { return addOwnAndJoinedFeatures( features ); } );
}

bool VlmVectorLayer::addOwnAndJoinedFeatures( QList<VlmFeature> &features )
{
  if ( mJoinBuffer && mJoinBuffer->containsJoins() )
  {
    // the joined parts of the new features reach the joined layers (upsert on edit); the
    // layer itself keeps only its own fields
    QList<VlmFeature> withFields = features;
    // A feature without fields is given the layer's full list, so that the join buffer can tell
    // joined attributes from own ones. This is done on a copy, as the caller's features should not
    // gain fields here.
    const VlmFields all = fields();
    for ( VlmFeature &f : withFields )
      if ( f.fields().isEmpty() )
        f.setFields( all, false );
    mJoinBuffer->addFeatures( withFields );
  }
  const int own = ownFieldCount();
  if ( own < fields().count() )
  {
    for ( VlmFeature &f : features )
    {
      // A feature with the full layout also carries joined and computed values. Example: with 3
      // own fields of 5, a list of 4 or 5 values is cut to 3. A list longer than all the fields
      // does not have this layer's layout and is passed on as it is.
      if ( f.attributes().size() > own && f.attributes().size() <= fields().count() )
      {
        VlmAttributes attributes = f.attributes();
        attributes.resize( own );
        f.setAttributes( attributes );
      }
    }
  }
  const bool result = mEditBuffer->addFeatures( features );
  mExtentDirty = true;
  return result;
}

bool VlmVectorLayer::deleteFeature( VlmFeatureId fid )
{
  return deleteFeatures( VlmFeatureIds() << fid );
}

// Marks features as deleted in the edit buffer, together with joined ones where there are joins.
// As in addFeatures(), refusesEdit() is tested last because it writes to the log, so a call
// outside editing mode stays silent.
bool VlmVectorLayer::deleteFeatures( const VlmFeatureIds &fids )
{
  // changes go through the edit buffer: outside editing mode nothing is deleted
  if ( !mEditing || !mEditBuffer || refusesEdit() )
    return false;
  const bool joined = mJoinBuffer && mJoinBuffer->containsJoins();
  const VlmMapLayerInUse inUse( this );
  return inOneUndoStep( undoStack(), mInternalMacros, joined && !mEditCommandActive, tr( "Features deleted" ), [&] { return deleteOwnAndJoinedFeatures( fids ); } );
}

bool VlmVectorLayer::deleteOwnAndJoinedFeatures( const VlmFeatureIds &fids )
{
  // joined features deleted with their target features, while the targets can still be read
  if ( mJoinBuffer && mJoinBuffer->containsJoins() )
    mJoinBuffer->deleteFeatures( fids );
  // Deleting nothing counts as false. A single id that cannot be deleted makes the result false as
  // well, but the deletions that worked stay in place.
  bool result = !fids.isEmpty();
  VlmFeatureIds deleted;
  for ( VlmFeatureId fid : fids )
  {
    // a slot of featureDeleted may have rolled the edits back (and deleted the buffer)
    if ( mEditBuffer && mEditBuffer->deleteFeature( fid ) )
    {
      deselect( fid );
      deleted << fid;
    }
    else
      result = false;
  }
  // inside an edit command the deletions are announced once, when the command ends
  if ( mEditCommandActive )
    mDeletedFids.unite( deleted );
  else
  {
    // Outside an edit command each feature gets a signal of its own. Inside one, mDeletedFids
    // collects the ids until endEditCommand() announces them or destroyEditCommand() forgets them.
    for ( VlmFeatureId fid : std::as_const( deleted ) )
      emit featuresDeleted( VlmFeatureIds() << fid );
  }
  mExtentDirty = true;
  return result;
}

// Opens an edit session. A false result leaves the layer out of editing or, if it was editing
// already, in the session it had. beforeEditingStarted comes before a buffer exists and
// editingStarted once edits are possible.
bool VlmVectorLayer::startEditing()
{
  if ( mReadOnly )
    return false;
  if ( !isValid() || !mDataProvider )
    return false;
  if ( !( mDataProvider->capabilities() & VlmVectorDataProvider::EditingCapabilities ) )
  {
    // a refusal is never silent: the provider's reason, or what the layer knows
    const QString why = mDataProvider->editingRefusal();
    VlmMessageLog::logMessage( tr( "%1 cannot be edited: %2" ).arg( name(), why.isEmpty() ? tr( "its %1 data provider offers no editing" ).arg( mProviderKey ) : why ),
                               tr( "Editing" ), Velm::Warning );
    return false;
  }
  if ( mEditing )
    return false;
  const VlmMapLayerInUse inUse( this );
  emit beforeEditingStarted();
  // a slot of beforeEditingStarted may have started editing itself
  if ( mEditing )
    return false;
  // The counterpart is leaveUpdateMode(), called by a successful commitChanges() and by
  // rollBackNow(). A new way to end a session has to call it too.
  mDataProvider->enterUpdateMode();
  // in a running transaction the edits go straight to the provider, inside the transaction
  const bool passthrough = mDataProvider->transaction() && mDataProvider->transaction()->isActive();
  // A buffer can remain from an earlier session, since a commit does not delete it and a rollback
  // does so only on request. It is used again if its kind still fits: a plain buffer left over
  // when a transaction now runs, or the reverse, is replaced.
  if ( mEditBuffer && passthrough != static_cast<bool>( qobject_cast<VlmVectorLayerEditPassthrough *>( mEditBuffer ) ) )
  {
    delete mEditBuffer;
    mEditBuffer = nullptr;
  }
  if ( !mEditBuffer )
  {
    // The connections are made along with the buffer. A reused buffer has them already, and
    // connecting it again would double the layer's signals.
    mEditBuffer = passthrough ? new VlmVectorLayerEditPassthrough( this ) : new VlmVectorLayerEditBuffer( this );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::layerModified, this, [this] { mExtentDirty = true; emit layerModified(); } );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::featureAdded, this, &VlmVectorLayer::featureAdded );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::featureDeleted, this, &VlmVectorLayer::featureDeleted );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::geometryChanged, this, &VlmVectorLayer::geometryChanged );
    connect( mEditBuffer, &VlmVectorLayerEditBuffer::attributeValueChanged, this, &VlmVectorLayer::attributeValueChanged );
    // The three field signals are followed by updatedFields, so that listeners read fields()
    // again. The signals for features and values are passed on directly.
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
  // Set only when the buffer is ready, because ownFields(), getFeatures() and featureCount() turn
  // to the buffer as soon as this flag is true.
  mEditing = true;
  // editing started again by a slot of a commit's editingStopped: that commit's messages stay
  if ( !mCommitting )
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
  // connected code may make last-minute changes before the layer is checked
  emit const_cast<VlmVectorLayer *>( this )->beforeModifiedCheck();
  return isEditable() && ( mEditBuffer->isModified() || ( mJoinBuffer && mJoinBuffer->hasJoinedEdits() ) );
}

// Tells whether an edit must be turned away at this moment, and logs the reason if so.
// mWritingCommit covers just the time in which the buffer writes, and mRollBackPending the time
// until a postponed rollback has run. Callers ask this before they touch the buffer.
bool VlmVectorLayer::refusesEdit() const
{
  QString reason;
  if ( mWritingCommit )
    reason = tr( "%1: the edit is refused, the layer's commit is being written" ).arg( name() );
  else if ( mRollBackPending )
    reason = tr( "%1: the edit is refused, a rollback of the layer waits for the running edit" ).arg( name() );
  else
    return false;
  VlmMessageLog::logMessage( reason, tr( "Editing" ), Velm::Warning );
  return true;
}

// Writes the pending edits and ends the session. If the layer's own write fails, editing goes on
// with the buffer in place. If only the joined layers fail, the layer's own edits are already
// stored and editing has ended, although the result is false; mCommitErrors holds the messages in
// both cases.
bool VlmVectorLayer::commitChanges()
{
  if ( mCommitting )
  {
    // asked for by a slot of the running commit's own signals (editingStopped included): the
    // running commit goes on and keeps its messages, the reason goes to the log
    VlmMessageLog::logMessage( tr( "%1: a commit of the layer is running, another one is not started" ).arg( name() ), tr( "Editing" ), Velm::Warning );
    return false;
  }
  mCommitErrors.clear();
  if ( !isEditable() )
  {
    mCommitErrors << tr( "ERROR: the layer is not in editing mode" );
    return false;
  }
  // a slot of a running edit asked for a rollback, which is done once the edit returned: the
  // edits it is to discard are not written
  auto refusedForRollBack = [this] {
    if ( !mRollBackPending )
      return false;
    mCommitErrors << tr( "ERROR: a rollback of the layer waits for the running edit, nothing was committed" );
    VlmMessageLog::logMessage( tr( "%1: %2" ).arg( name(), mCommitErrors.last() ), tr( "Editing" ), Velm::Warning );
    return true;
  };
  if ( refusedForRollBack() )
    return false;
  // slots of the signals below may remove the layer from its project
  const VlmMapLayerInUse inUse( this );
  mCommitting = true;
  // Resets mCommitting on every way out of the method. The flag therefore also covers the slots of
  // editingStopped and dataChanged, which must not start a second commit.
  struct Done
  {
    bool &flag;
    ~Done() { flag = false; }
  } done { mCommitting };
  // An open user command is closed first: its macro is then complete on the stack, and the
  // deletions it gathered are announced before they are written.
  if ( mEditCommandActive )
    endEditCommand();
  emit beforeCommitChanges();
  if ( !isEditable() )
  {
    // a slot of beforeCommitChanges (or editCommandEnded) ended editing: nothing is left to write
    mCommitErrors << tr( "ERROR: editing was ended before the commit" );
    return false;
  }
  // a slot of beforeCommitChanges may have asked for one inside a running edit
  if ( refusedForRollBack() )
    return false;
  // Asked before the write, since a successful commit empties the buffer and the answer would then
  // be no.
  const bool fieldsChange = !mEditBuffer->addedAttributes().isEmpty() || !mEditBuffer->deletedAttributeIds().isEmpty();
  // A slot of the buffer's committed... signals that rolls back waits until the buffer returned.
  // Edits made by such slots are refused: the buffer has been emptied of the written edits,
  // and editing ends once it returned.
  ++mRunningEditCommands;
  mWritingCommit = true;
  const bool written = mEditBuffer->commitChanges( mCommitErrors );
  mWritingCommit = false;
  --mRunningEditCommands;
  if ( !written )
  {
    // The session is still open after a failed write. A rollback that a slot asked for during the
    // write was held back and is run now, after the error has been told.
    emit raiseError( mCommitErrors.join( QLatin1Char( '\n' ) ) );
    runPendingRollBack();
    return false;
  }
  mEditing = false;
  mDataProvider->leaveUpdateMode();
  if ( mRunningEditCommands > 0 )
  {
    // asked for by a slot of a signal that an undo or redo of the stack emits: the stack goes
    // on with the command after the slot, and is cleared once the command returned
    mStackClearPending = true;
    connect( undoStack(), &QUndoStack::indexChanged, this, &VlmVectorLayer::runPendingRollBack, Qt::UniqueConnection );
  }
  else
    undoStack()->clear();
  // editing ended with the commit: a rollback asked for meanwhile has nothing left to do
  runPendingRollBack();
  mExtentDirty = true;
  // the edits of joined fields are committed with the layer's
  const bool joinedCommitted = !mJoinBuffer || mJoinBuffer->commitJoinedEdits( mCommitErrors );
  if ( fieldsChange )
    emit updatedFields();
  emit editingStopped();
  emit dataChanged();
  // The layer's own session has ended even if a joined layer failed, so the closing signals were
  // sent first and the failure is reported after them.
  if ( !joinedCommitted )
  {
    emit raiseError( mCommitErrors.join( QLatin1Char( '\n' ) ) );
    return false;
  }
  return true;
}

// Discards the pending edits and ends the session. True means that the request was accepted, not
// that it is finished: when an edit command is still running the rollback is postponed, and the
// layer can still be editable on return.
bool VlmVectorLayer::rollBack( bool deleteBuffer )
{
  if ( !isEditable() )
    return false;
  if ( mRollingBack )
  {
    // asked for by a slot of the running rollback's own signals (or of the commands it
    // undoes): the running rollback ends editing
    mRollBackDeletesBuffer = mRollBackDeletesBuffer || deleteBuffer;
    return true;
  }
  if ( mRunningEditCommands > 0 )
  {
    // Called from a slot of a signal that a running edit command emits: the command and the
    // undo stack go on with the buffer and the command after the signal, so the rollback
    // (which clears the stack and may delete the buffer) waits until the command returned.
    // The stack tells when an undo or redo ended; the buffer's push tells it for a new edit.
    mRollBackPending = true;
    mRollBackDeletesBuffer = mRollBackDeletesBuffer || deleteBuffer;
    // The unique connection keeps several requests during one command from connecting the slot
    // more than once. runPendingRollBack() takes the connection away again.
    connect( undoStack(), &QUndoStack::indexChanged, this, &VlmVectorLayer::runPendingRollBack, Qt::UniqueConnection );
    return true;
  }
  return rollBackNow( deleteBuffer, false );
}

// Does what rollBack() and commitChanges() had to put off. It is called by the stack's index
// change and also directly, so it returns at once when nothing is pending or when a command or an
// internal macro is still open; a later call then does the work.
void VlmVectorLayer::runPendingRollBack()
{
  if ( ( !mRollBackPending && !mStackClearPending ) || mRunningEditCommands > 0 || mInternalMacros > 0 )
    return;
  // Disconnected before the stack is cleared: clearing moves the index, and the signal would lead
  // straight back into this slot.
  disconnect( undoStack(), &QUndoStack::indexChanged, this, &VlmVectorLayer::runPendingRollBack );
  if ( mStackClearPending )
  {
    mStackClearPending = false;
    // the commands of the committed session are not undone into a later one
    undoStack()->clear();
  }
  if ( !mRollBackPending )
    return;
  // The request is taken over and reset before rollBackNow() runs, because the slots of its
  // signals may ask again and that must count as a new request.
  mRollBackPending = false;
  const bool deleteBuffer = mRollBackDeletesBuffer;
  mRollBackDeletesBuffer = false;
  // the slot may have ended editing by other means meanwhile (a commit)
  if ( isEditable() )
    rollBackNow( deleteBuffer, true );
}

// Performs the rollback. When deferred is true the edit that had postponed it is still on the call
// stack inside the buffer, which decides how the buffer may be deleted.
bool VlmVectorLayer::rollBackNow( bool deleteBuffer, bool deferred )
{
  // slots of the signals below may remove the layer from its project
  const VlmMapLayerInUse inUse( this );
  mRollingBack = true;
  struct Done
  {
    bool &flag;
    ~Done() { flag = false; }
  } done { mRollingBack };
  if ( mEditCommandActive )
    endEditCommand();
  emit beforeRollBack();
  // a slot of beforeRollBack or editCommandEnded may have ended editing itself
  if ( !isEditable() )
    return true;
  // fields added, deleted or only renamed while editing: the layer's fields change back
  const QStringList namesBefore = fields().names();
  // The buffer is asked before its rollBack() empties it. A rename leaves no trace in these two
  // lists, which is why the names are compared as well afterwards.
  bool fieldsChanged = !mEditBuffer->addedAttributes().isEmpty() || !mEditBuffer->deletedAttributeIds().isEmpty();
  mEditBuffer->rollBack();
  fieldsChanged = fieldsChanged || fields().names() != namesBefore;
  // the edits of joined fields are rolled back with the layer's
  if ( mJoinBuffer )
    mJoinBuffer->rollBackJoinedEdits();
  mEditing = false;
  mDataProvider->leaveUpdateMode();
  undoStack()->clear();
  // a slot of the rollback's signals may have asked for the buffer's deletion as well
  const bool deleteNow = deleteBuffer || mRollBackDeletesBuffer;
  // The wish to delete the buffer is used up here, unless another postponed rollback is waiting
  // that still carries it.
  mRollBackDeletesBuffer = mRollBackPending && mRollBackDeletesBuffer;
  if ( deleteNow )
  {
    if ( deferred )
    {
      // the edit that waited for the rollback is still inside the buffer's own members: the
      // buffer goes when control is back in the event loop, or with the layer
      mEditBuffer->setParent( this );
      mEditBuffer->deleteLater();
    }
    else
      delete mEditBuffer;
    // In both cases the layer lets go of the buffer now. isEditable() is false from here on, and
    // the next startEditing() builds a new buffer.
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
  if ( !isEditable() || refusesEdit() )
    return false;
  return mEditBuffer->changeGeometry( fid, geometry );
}

// Sends one new value to the place that holds it: own fields to the edit buffer, joined fields to
// their joined layer. Computed fields are refused, as there is nothing to store. The position in
// fields() decides, own fields being first.
bool VlmVectorLayer::changeAttributeValue( VlmFeatureId fid, int field, const QVariant &newValue, const QVariant &oldValue, bool skipDefaultValues )
{
  Q_UNUSED( skipDefaultValues )
  if ( !isEditable() || refusesEdit() )
    return false;
  if ( field >= ownFieldCount() )
  {
    // a joined field is written to its joined layer; a computed field cannot be written
    const VlmFields all = fields();
    if ( field >= all.count() || all.fieldOrigin( field ) != VlmFields::OriginJoin )
      return false;
    // The edit buffer takes no part in this change, so its forwarded signal would not come. The
    // layer emits attributeValueChanged itself when the joined layer accepted the value.
    const bool changed = mJoinBuffer->changeAttributeValue( fid, field, newValue, oldValue );
    if ( changed )
      emit attributeValueChanged( fid, field, newValue );
    return changed;
  }
  // An invalid QVariant means that the caller did not give the old value; a typed null counts as
  // given and is kept. Without the right old value an undo would restore the wrong one.
  QVariant old = oldValue;
  if ( !old.isValid() )
  {
    // the current value, kept for undo; read from the buffer or the one feature of the
    // provider, without building the whole edited view of the layer
    const VlmFeatureMap added = mEditBuffer->addedFeatures();
    const VlmChangedAttributesMap changed = mEditBuffer->changedAttributeValues();
    // The order of the sources matters: an added feature is unknown to the provider, and a value
    // changed earlier in this session is newer than the stored one. The provider is read when
    // neither has the value.
    if ( added.contains( fid ) )
      old = added.value( fid ).attribute( field );
    else if ( changed.value( fid ).contains( field ) )
      old = changed.value( fid ).value( field );
    else if ( mDataProvider )
    {
      VlmFeature f;
      VlmFeatureIterator it = mDataProvider->getFeatures( VlmFeatureRequest( fid ).setFlags( VlmFeatureRequest::NoGeometry ) );
      if ( it.nextFeature( f ) )
      {
        // The provider's feature is brought to the state of the session first, because the field
        // index counts the fields as they are edited, not as they are stored.
        mEditBuffer->applyEdits( f );
        old = f.attribute( field );
      }
      else if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Reading the value to change" ) ) )
        return false;
    }
  }
  return mEditBuffer->changeAttributeValue( fid, field, newValue, old );
}

// Splits the values between the edit buffer and the joined layers. Example: with 3 own fields,
// keys 1 and 3 go to the buffer and to the joined side. A key beyond the own fields that is not a
// joined field makes the call fail before anything is changed.
bool VlmVectorLayer::changeAttributeValues( VlmFeatureId fid, const VlmAttributeMap &newValues, const VlmAttributeMap &oldValues, bool skipDefaultValues )
{
  Q_UNUSED( skipDefaultValues )
  if ( !isEditable() || refusesEdit() )
    return false;
  const int own = ownFieldCount();
  VlmAttributeMap ownNew, ownOld, joinedNew, joinedOld;
  for ( auto it = newValues.constBegin(); it != newValues.constEnd(); ++it )
  {
    if ( it.key() < own )
    {
      ownNew.insert( it.key(), it.value() );
      if ( oldValues.contains( it.key() ) )
        ownOld.insert( it.key(), oldValues.value( it.key() ) );
    }
    else
    {
      joinedNew.insert( it.key(), it.value() );
      joinedOld.insert( it.key(), oldValues.value( it.key() ) );
    }
  }
  bool ok = true;
  if ( !joinedNew.isEmpty() )
  {
    const VlmFields all = fields();
    for ( auto it = joinedNew.constBegin(); it != joinedNew.constEnd(); ++it )
      if ( it.key() >= all.count() || all.fieldOrigin( it.key() ) != VlmFields::OriginJoin )
        return false;
    ok = mJoinBuffer->changeAttributeValues( fid, joinedNew, joinedOld );
    if ( ok )
      for ( auto it = joinedNew.constBegin(); it != joinedNew.constEnd(); ++it )
        emit attributeValueChanged( fid, it.key(), it.value() );
  }
  if ( ownNew.isEmpty() )
    return ok;
  // The buffer is called before ok is looked at, so the own values are changed even if the joined
  // layer refused its part; the result is false in that case.
  return mEditBuffer->changeAttributeValues( fid, ownNew, ownOld ) && ok;
}

bool VlmVectorLayer::addAttribute( const VlmField &field )
{
  return isEditable() && !refusesEdit() && mEditBuffer->addAttribute( field );
}

bool VlmVectorLayer::deleteAttribute( int attr )
{
  return isEditable() && !refusesEdit() && mEditBuffer->deleteAttribute( attr );
}

bool VlmVectorLayer::renameAttribute( int index, const QString &newName )
{
  return isEditable() && !refusesEdit() && mEditBuffer->renameAttribute( index, newName );
}

bool VlmVectorLayer::deleteAttributes( const VlmAttributeList &attrs )
{
  // from the highest index down, so that the indexes still to delete stay where they are
  VlmAttributeList sorted = attrs;
  std::sort( sorted.begin(), sorted.end(), std::greater<int>() );
  // Duplicates must go: once field 3 is deleted, index 3 names the field that followed it, and a
  // second deletion would remove that one. Example: [1, 3, 3] becomes 3, 1.
  sorted.erase( std::unique( sorted.begin(), sorted.end() ), sorted.end() );
  // The result is true as soon as one field was deleted, even if others could not be.
  bool deleted = false;
  for ( const int attr : sorted )
  {
    if ( deleteAttribute( attr ) )
      deleted = true;
  }
  return deleted;
}

// Compares the feature with its current state as getFeatures() gives it and changes just the
// differences. An unchanged feature therefore adds nothing to the undo stack and still returns
// true.
bool VlmVectorLayer::updateFeature( VlmFeature &feature, bool skipDefaultValues )
{
  if ( !isEditable() )
    return false;
  VlmFeature current;
  VlmFeatureIterator currentIt = getFeatures( VlmFeatureRequest( feature.id() ) );
  if ( !currentIt.nextFeature( current ) || current.id() != feature.id() )
  {
    VlmFeatureReadCheck::finish( currentIt, this, QObject::tr( "Reading the feature to update" ) );
    return false;
  }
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
    // Null is compared separately because two QVariants can compare equal although one is null,
    // for example a null integer and 0. Without it, setting a 0 to NULL would go unnoticed.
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
  // A copy is needed: deleteFeature() deselects what it deletes, which changes the member while
  // the loop runs.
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

// Refused while editing, since the session would otherwise go on in a read-only layer. The signal
// is sent on a real change alone.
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

// Wider than the flag that setReadOnly() sets: a layer without a provider, or with one that has
// none of the editing capabilities, is read-only too. One editing capability, such as adding
// features, is enough to make it writable.
bool VlmVectorLayer::isReadOnly() const
{
  return mReadOnly || !mDataProvider || !( mDataProvider->capabilities() & VlmVectorDataProvider::EditingCapabilities );
}

// Opens a macro that gathers the following edits into one undo step. Commands do not nest: a
// second call is ignored, and the first endEditCommand() closes the one that is open.
void VlmVectorLayer::beginEditCommand( const QString &text )
{
  if ( !isEditable() || mEditCommandActive )
    return;
  // a command opened by a slot of the committed... signals would be cleared with the stack
  // when editing ends, and leave the layer with a command that no stack holds
  if ( mWritingCommit && refusesEdit() )
    return;
  undoStack()->beginMacro( text );
  mEditCommandActive = true;
  emit editCommandStarted( text );
}

void VlmVectorLayer::endEditCommand()
{
  if ( !mEditCommandActive )
    return;
  // a slot of the stack's index change or of the signals below may remove the layer
  const VlmMapLayerInUse inUse( this );
  undoStack()->endMacro();
  mEditCommandActive = false;
  // The ids are moved out before the signal, so that deletions made by a slot are not mixed with
  // these or announced twice.
  if ( !mDeletedFids.isEmpty() )
  {
    const VlmFeatureIds deleted = mDeletedFids;
    mDeletedFids.clear();
    emit featuresDeleted( deleted );
  }
  emit editCommandEnded();
}

// Cancels the open command. The macro has to be closed before it can be undone, and the discard
// command then removes it, so that the user cannot redo what was cancelled.
void VlmVectorLayer::destroyEditCommand()
{
  if ( !mEditCommandActive )
    return;
  const VlmMapLayerInUse inUse( this );
  undoStack()->endMacro();
  mEditCommandActive = false;
  // the command is undone: its deletions never happened
  mDeletedFids.clear();
  const int count = undoStack()->count();
  if ( count > 0 )
  {
    undoStack()->undo();
    undoStack()->push( new VlmDiscardCommand() );
    VlmUndoStackWatch::commandsChanged( undoStack() );
  }
  emit editCommandDestroyed();
}

VlmGeometry::OperationResult VlmVectorLayer::addRing( const QVector<VlmPointXY> &ring, VlmFeatureId *featureId )
{
  return VlmVectorLayerEditUtils( this ).addRing( ring, VlmFeatureIds(), featureId );
}

VlmGeometry::OperationResult VlmVectorLayer::addRing( VlmCurve *ring, VlmFeatureId *featureId )
{
  // The layer takes over the ring whatever the outcome; the caller must not delete it or use it
  // again.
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
  // Taken over before the selection is checked, so that the ring is also freed when there is no
  // single selected feature to add it to.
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
  // The size is the full width of the marker: 7 reaches 3.5 to each side of the point. The circle
  // sets its own colors and restores the painter, while the cross is drawn with whatever pen the
  // painter has.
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

// Makes an independent copy in a fixed order: data, base class state, style through XML, then
// renderer, labeling and diagrams by their own clone(), and last the field configuration and
// joins. The later steps replace what the style import made, so they must not move in front of it.
// The caller owns the result.
VlmVectorLayer *VlmVectorLayer::clone() const
{
  VlmVectorLayer *layer = nullptr;
  const VlmMemoryProvider *memory = qobject_cast<const VlmMemoryProvider *>( mDataProvider );
  if ( memory )
  {
    // a memory layer's features are its data: they are copied
    layer = new VlmVectorLayer( VlmMemoryProvider::createMemoryUri( memory->fields(), memory->wkbType(), memory->crs() ), name(), mProviderKey );
    // The memory URI describes fields, geometry type and reference system but not the features, so
    // these are read here and added to the copy's provider.
    QList<VlmFeature> features;
    VlmFeatureIterator it = memory->getFeatures();
    VlmFeature f;
    while ( it.nextFeature( f ) )
      features << f;
    // a clone of the features that could be read is no copy of the layer's data
    if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Copying the features" ) ) )
      features.clear();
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
  // The style goes through its XML form, but the renderer, the labeling and the diagram
  // renderer are copied by their own clone(): their XML only rebuilds the kinds that the
  // library knows, and a renderer written in Python (or a symbol with a symbol layer written in
  // Python) would come back as a default. The XML copy is kept where a clone fails.
  std::unique_ptr<VlmFeatureRenderer> renderer( mRenderer ? mRenderer->clone() : nullptr );
  std::unique_ptr<VlmAbstractVectorLayerLabeling> labeling( mLabeling ? mLabeling->clone() : nullptr );
  std::unique_ptr<VlmDiagramRenderer> diagrams( mDiagramRenderer ? mDiagramRenderer->clone() : nullptr );
  QDomDocument style( QStringLiteral( "velm" ) );
  QString errorMsg;
  exportNamedStyle( style, errorMsg );
  if ( errorMsg.isEmpty() )
  {
    if ( renderer )
    {
      // an unknown renderer type would make the whole style fail to load
      QDomElement root = style.documentElement();
      // The first match is looked up again in each round, because a removed element no longer
      // leads to its siblings.
      for ( QDomElement e = root.firstChildElement( QStringLiteral( "renderer-v2" ) ); !e.isNull(); e = root.firstChildElement( QStringLiteral( "renderer-v2" ) ) )
        root.removeChild( e );
    }
    layer->importNamedStyle( style, errorMsg );
  }
  // The renderer is released only where it is used. For a copy without geometry it stays with the
  // unique pointer and is deleted at the end.
  if ( renderer && layer->isSpatial() )
    layer->setRenderer( renderer.release() );
  if ( labeling )
    layer->setLabeling( labeling.release() );
  if ( diagrams )
    layer->setDiagramRenderer( diagrams.release() );
  // the field configuration and the joins (but the auxiliary layer's, which the copy has not)
  layer->mExpressionFields = mExpressionFields;
  layer->mAttributeAliasMap = mAttributeAliasMap;
  layer->mFieldConstraints = mFieldConstraints;
  layer->mFieldConstraintStrength = mFieldConstraintStrength;
  layer->mFieldConstraintExpressions = mFieldConstraintExpressions;
  layer->mDefaultExpressionMap = mDefaultExpressionMap;
  layer->mFieldWidgetSetups = mFieldWidgetSetups;
  layer->mExcludeAttributesWMS = mExcludeAttributesWMS;
  layer->mExcludeAttributesWFS = mExcludeAttributesWFS;
  for ( const VlmVectorLayerJoinInfo &info : mJoinBuffer->vectorJoins() )
  {
    if ( !mJoinBuffer->isAuxiliaryJoin( info ) )
      layer->addJoin( info );
  }
  layer->updateFields();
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
  // The provider's extent is right when no feature was added, moved or deleted; changed attributes
  // do not matter. The second half may use mEditBuffer without a check, since providerIsCurrent()
  // is already true when there is no buffer.
  if ( providerIsCurrent( mEditing, mEditBuffer )
       || ( mEditBuffer->addedFeatures().isEmpty() && mEditBuffer->changedGeometries().isEmpty() && mEditBuffer->deletedFeatureIds().isEmpty() ) )
    return mDataProvider->extent();
  // added, moved or deleted features: the extent of the features the layer hands out, kept
  // until the next edit
  if ( mExtentDirty )
  {
    // The base class version is named explicitly: the layer's own sourceExtent() asks the provider
    // and would miss the edits.
    mLayerExtent = VlmFeatureSource::sourceExtent();
    mExtentDirty = false;
  }
  return mLayerExtent;
}

QSet<VlmMapLayerDependency> VlmVectorLayer::dependencies() const
{
  QSet<VlmMapLayerDependency> deps = VlmMapLayer::dependencies();
  if ( mDataProvider )
    deps.unite( mDataProvider->dependencies() );
  return deps;
}

// A geometry type of Unknown counts as not spatial. That covers a layer without a provider, which
// gets no default renderer for this reason.
bool VlmVectorLayer::isSpatial() const
{
  const VlmWkbTypes::Type t = wkbType();
  return t != VlmWkbTypes::NoGeometry && t != VlmWkbTypes::Unknown;
}

bool VlmVectorLayer::readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  return readStyle( node, errorMessage, context, categories );
}

// Applies the chosen categories of a style element in sequence. The method stops at an unknown
// renderer, after the common style and the forms were applied and before the rest is read; clone()
// removes the renderer element from its copy of the style for that reason.
bool VlmVectorLayer::readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  const QDomElement e = node.toElement();
  if ( e.isNull() )
  {
    errorMessage = QStringLiteral( "The style node is not an element" );
    return false;
  }
  readCommonStyle( e, context, categories );
  readFormsXml( e, context, categories );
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
  readVectorStyle( e, categories );
  if ( categories.testFlag( VlmMapLayer::Labeling ) )
  {
    const QDomElement labelingElement = e.firstChildElement( QStringLiteral( "labeling" ) );
    // A style without a labeling element removes the labeling the layer has, and labels are off
    // unless the attribute holds a number other than 0. So a style replaces the labeling instead
    // of adding to it.
    setLabeling( labelingElement.isNull() ? nullptr : VlmAbstractVectorLayerLabeling::create( labelingElement, context ) );
    setLabelsEnabled( e.attribute( QStringLiteral( "labelsEnabled" ), QStringLiteral( "0" ) ).toInt() != 0 );
  }
  if ( categories.testFlag( VlmMapLayer::Diagrams ) )
    readDiagramsXml( e, context );
  // connected code reads its own elements of the style
  emit readCustomSymbology( e, errorMessage );
  return true;
}

bool VlmVectorLayer::writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  return writeStyle( node, doc, errorMessage, context, categories );
}

// Writes the elements that readStyle() reads, so a change to one side needs the other. The
// renderer and the labeling are left out when the layer has none, but the labelsEnabled attribute
// is written either way.
bool VlmVectorLayer::writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  QDomElement e = node.toElement();
  if ( e.isNull() )
  {
    errorMessage = QStringLiteral( "The style node is not an element" );
    return false;
  }
  writeCommonStyle( e, doc, context, categories );
  writeFormsXml( e, doc, context, categories );
  if ( categories.testFlag( VlmMapLayer::Symbology ) && mRenderer )
    e.appendChild( mRenderer->save( doc, context ) );
  writeVectorStyle( e, doc, categories );
  if ( categories.testFlag( VlmMapLayer::Labeling ) )
  {
    if ( mLabeling )
      e.appendChild( mLabeling->save( doc, context ) );
    e.setAttribute( QStringLiteral( "labelsEnabled" ), mLabelsEnabled ? 1 : 0 );
  }
  if ( categories.testFlag( VlmMapLayer::Diagrams ) )
    writeDiagramsXml( e, doc, context );
  // connected code adds its own elements to the style
  emit const_cast<VlmVectorLayer *>( this )->writeCustomSymbology( e, doc, errorMessage );
  return true;
}

namespace
{
  // Elements parsed without namespace processing have no local name. The prefix is then cut from
  // the tag name, so that se:Rule and Rule both give Rule.
  QString sldLocalName( const QDomElement &e )
  {
    return e.localName().isEmpty() ? e.tagName().section( ':', -1 ) : e.localName();
  }

  // Finds the first direct child of that name, whatever its prefix. A null parent gives a null
  // element, which lets callers nest these calls without checking each level.
  QDomElement sldChild( const QDomElement &parent, const QString &name )
  {
    for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( sldLocalName( c ) == name )
        return c;
    return QDomElement();
  }

  // The SvgParameter (or CssParameter) values of an SE element, by name.
  QMap<QString, QString> sldParameters( const QDomElement &parent )
  {
    // If a name occurs twice the last value stays.
    QMap<QString, QString> values;
    for ( QDomElement c = parent.firstChildElement(); !c.isNull(); c = c.nextSiblingElement() )
      if ( sldLocalName( c ) == QLatin1String( "SvgParameter" ) || sldLocalName( c ) == QLatin1String( "CssParameter" ) )
        values.insert( c.attribute( QStringLiteral( "name" ) ), c.text().trimmed() );
    return values;
  }

  //! The label settings that a TextSymbolizer (the form writeTextSymbolizer() writes) describes; false without a label.
  bool sldTextSymbolizerSettings( const QDomElement &symbolizer, VlmPalLayerSettings &settings )
  {
    // A label that holds a PropertyName names a field; otherwise its text is taken as an
    // expression. This decides isExpression, and with it how fieldName is read later.
    const QDomElement label = sldChild( symbolizer, QStringLiteral( "Label" ) );
    const QDomElement property = sldChild( label, QStringLiteral( "PropertyName" ) );
    settings.isExpression = property.isNull();
    settings.fieldName = property.isNull() ? label.text().trimmed() : property.text().trimmed();
    if ( settings.fieldName.isEmpty() )
      return false;
    VlmTextFormat format = settings.format();
    QFont font = format.font();
    const QMap<QString, QString> fontValues = sldParameters( sldChild( symbolizer, QStringLiteral( "Font" ) ) );
    if ( fontValues.contains( QStringLiteral( "font-family" ) ) )
      font.setFamily( fontValues.value( QStringLiteral( "font-family" ) ) );
    // A missing font-style or font-weight gives upright and normal, overwriting what the default
    // format had. The family, in contrast, is kept when the symbolizer names none.
    font.setItalic( fontValues.value( QStringLiteral( "font-style" ) ) == QLatin1String( "italic" ) );
    font.setBold( fontValues.value( QStringLiteral( "font-weight" ) ) == QLatin1String( "bold" ) );
    format.setFont( font );
    bool ok = false;
    // SE sizes are pixels at 90 DPI
    const double size = fontValues.value( QStringLiteral( "font-size" ) ).toDouble( &ok );
    // A point is 1/72 inch and the pixel here 1/90 inch. Example: 15 pixels are 15 * 72 / 90 = 12
    // points. A missing or unreadable size keeps the default.
    if ( ok && size > 0 )
    {
      format.setSize( size * 72.0 / 90.0 );
      format.setSizeUnit( VlmUnitTypes::RenderPoints );
    }
    const QMap<QString, QString> fill = sldParameters( sldChild( symbolizer, QStringLiteral( "Fill" ) ) );
    if ( QColor( fill.value( QStringLiteral( "fill" ) ) ).isValid() )
      format.setColor( QColor( fill.value( QStringLiteral( "fill" ) ) ) );
    const double opacity = fill.value( QStringLiteral( "fill-opacity" ) ).toDouble( &ok );
    if ( ok )
      format.setOpacity( std::clamp( opacity, 0.0, 1.0 ) );
    const QDomElement halo = sldChild( symbolizer, QStringLiteral( "Halo" ) );
    if ( !halo.isNull() )
    {
      VlmTextBufferSettings buffer = format.buffer();
      buffer.setEnabled( true );
      // the radius is in pixels at 90 DPI, as the font size
      const double radius = sldChild( halo, QStringLiteral( "Radius" ) ).text().toDouble( &ok );
      if ( ok && radius >= 0 )
      {
        // An inch has 25.4 millimetres, so a radius of 9 pixels gives 9 * 25.4 / 90 = 2.54
        // millimetres.
        buffer.setSize( radius * 25.4 / 90.0 );
        buffer.setSizeUnit( VlmUnitTypes::RenderMillimeters );
      }
      const QColor haloColor( sldParameters( sldChild( halo, QStringLiteral( "Fill" ) ) ).value( QStringLiteral( "fill" ) ) );
      if ( haloColor.isValid() )
        buffer.setColor( haloColor );
      format.setBuffer( buffer );
    }
    settings.setFormat( format );
    settings.drawLabels = true;
    return true;
  }

  /**
   * The labeling that the TextSymbolizers in the rules of \a userStyle's feature type styles
   * describe: simple labeling for one rule without a filter, else one labeling rule for each
   * (its filter and scale range kept); nullptr when there is no label.
   */
  VlmAbstractVectorLayerLabeling *sldLabeling( const QDomElement &userStyle )
  {
    struct LabelRule
    {
      VlmPalLayerSettings settings;
      QString name;
      QString filter;
      bool isElse = false;
      double minDenominator = 0;
      double maxDenominator = 0;
    };
    QList<LabelRule> rules;
    for ( QDomElement fts = userStyle.firstChildElement(); !fts.isNull(); fts = fts.nextSiblingElement() )
    {
      if ( sldLocalName( fts ) != QLatin1String( "FeatureTypeStyle" ) )
        continue;
      for ( QDomElement rule = fts.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement() )
      {
        if ( sldLocalName( rule ) != QLatin1String( "Rule" ) )
          continue;
        const QDomElement symbolizer = sldChild( rule, QStringLiteral( "TextSymbolizer" ) );
        LabelRule entry;
        // Rules that draw symbols without a label are left out, so the list can be shorter than
        // the number of rules in the style.
        if ( symbolizer.isNull() || !sldTextSymbolizerSettings( symbolizer, entry.settings ) )
          continue;
        entry.name = sldChild( rule, QStringLiteral( "Name" ) ).text();
        const QDomElement filter = sldChild( rule, QStringLiteral( "Filter" ) );
        if ( !filter.isNull() )
          entry.filter = vlmSldFilterToExpression( filter );
        entry.isElse = !sldChild( rule, QStringLiteral( "ElseFilter" ) ).isNull();
        bool ok = false;
        // A missing element has an empty text, which is no number, so the limit stays 0, meaning
        // none.
        const double minDenominator = sldChild( rule, QStringLiteral( "MinScaleDenominator" ) ).text().toDouble( &ok );
        if ( ok && minDenominator > 0 )
          entry.minDenominator = minDenominator;
        const double maxDenominator = sldChild( rule, QStringLiteral( "MaxScaleDenominator" ) ).text().toDouble( &ok );
        if ( ok && maxDenominator > 0 )
          entry.maxDenominator = maxDenominator;
        rules << entry;
      }
    }
    if ( rules.isEmpty() )
      return nullptr;
    // Simple labeling has neither a filter nor an else branch, so one rule with either of them
    // still needs rule-based labeling.
    if ( rules.size() == 1 && rules.first().filter.isEmpty() && !rules.first().isElse )
    {
      // SLD's minimum denominator is the most zoomed-in scale (the labels' maximum scale)
      LabelRule &only = rules.first();
      only.settings.scaleVisibility = only.minDenominator > 0 || only.maxDenominator > 0;
      // The two pairs are named from opposite ends. Example: denominators from 1000 to 5000 become
      // a maximum scale of 1000 and a minimum scale of 5000.
      only.settings.maximumScale = only.minDenominator;
      only.settings.minimumScale = only.maxDenominator;
      return new VlmVectorLayerSimpleLabeling( only.settings );
    }
    // The root has no settings and draws nothing; it just holds the rules in the order in which
    // the document gave them.
    auto *root = new VlmRuleBasedLabeling::Rule( nullptr );
    for ( const LabelRule &entry : std::as_const( rules ) )
      root->appendChild( new VlmRuleBasedLabeling::Rule( new VlmPalLayerSettings( entry.settings ), entry.minDenominator,
                         entry.maxDenominator, entry.filter, entry.name, entry.isElse ) );
    return new VlmRuleBasedLabeling( root );
  }

  // (attribute, literal) of a comparison element: <PropertyName> and <Literal>
  bool sldComparison( const QDomElement &e, QString &attribute, QString &literal )
  {
    const QDomElement prop = sldChild( e, QStringLiteral( "PropertyName" ) );
    const QDomElement lit = sldChild( e, QStringLiteral( "Literal" ) );
    if ( prop.isNull() || lit.isNull() )
      return false;
    // The attribute name is trimmed but the literal is not: blanks may be part of the value that a
    // category stands for.
    attribute = prop.text().trimmed();
    literal = lit.text();
    return !attribute.isEmpty();
  }

  QVariant sldValue( const QString &literal, const VlmFields &fields, const QString &attribute )
  {
    const int index = fields.lookupField( attribute );
    QVariant v( literal );
    // Brings the literal to the type of the field, so that the text 5 becomes the number 5 for an
    // integer field. The conversion works on a copy because a failed one spoils its value, and the
    // plain text is then returned.
    if ( index >= 0 && fields.at( index ).type() != QVariant::String && v.canConvert( fields.at( index ).type() ) )
    {
      QVariant converted = v;
      if ( converted.convert( fields.at( index ).type() ) )
        return converted;
    }
    return v;
  }

  /**
   * The categorized or graduated renderer whose SLD the rules are (as those renderers write
   * them: a rule a class, each filtered on one attribute, equal to a value or between two
   * bounds), with the symbols of \a rules; nullptr for other rules.
   */
  VlmFeatureRenderer *sldClassesRenderer( const QDomElement &fts, VlmFeatureRenderer *rules, const VlmFields &fields )
  {
    // Walks the Rule elements and the children of the rule renderer side by side and gives up with
    // nullptr at the first thing that does not fit one class per rule. The caller then keeps the
    // rule renderer, so giving up loses no drawing.
    if ( rules->type() != QLatin1String( "RuleRenderer" ) )
      return nullptr;
    VlmRuleBasedRenderer::Rule *root = static_cast<VlmRuleBasedRenderer *>( rules )->rootRule();
    if ( !root )
      return nullptr;
    const VlmRuleBasedRenderer::RuleList &children = root->children();
    QString attribute;
    VlmCategoryList categories;
    VlmRangeList ranges;
    int index = 0;
    for ( QDomElement rule = fts.firstChildElement(); !rule.isNull(); rule = rule.nextSiblingElement() )
    {
      if ( sldLocalName( rule ) != QLatin1String( "Rule" ) )
        continue;
      // The pairing goes by position, so each element needs a child with a symbol of its own and
      // no rules below it.
      if ( index >= children.size() || !children.at( index )->symbol() || !children.at( index )->children().isEmpty() )
        return nullptr;
      VlmRuleBasedRenderer::Rule *child = children.at( index++ );
      const QDomElement nameElem = sldChild( rule, QStringLiteral( "Name" ) );
      const QString label = nameElem.isNull() ? child->label() : nameElem.text();
      const QDomElement filter = sldChild( rule, QStringLiteral( "Filter" ) );
      QString attr, literal;
      if ( filter.isNull() )
      {
        // the category of all other values
        if ( !ranges.isEmpty() )
          return nullptr;
        categories << VlmRendererCategory( QVariant( QString() ), child->symbol()->clone(), label );
        continue;
      }
      const QDomElement test = filter.firstChildElement();
      if ( test.isNull() || !test.nextSiblingElement().isNull() )
        return nullptr;
      // A class is a category only as long as no range was found, and the other way round below: a
      // mixture fits neither renderer. The attribute must also be the same in all classes.
      if ( sldLocalName( test ) == QLatin1String( "PropertyIsEqualTo" ) && ranges.isEmpty() && sldComparison( test, attr, literal ) )
      {
        if ( !attribute.isEmpty() && attr != attribute )
          return nullptr;
        attribute = attr;
        // The symbol is cloned because readSld() deletes the rule renderer, and its symbols with
        // it, once this method has returned a replacement.
        categories << VlmRendererCategory( sldValue( literal, fields, attr ), child->symbol()->clone(), label );
        continue;
      }
      if ( sldLocalName( test ) == QLatin1String( "And" ) && categories.isEmpty() )
      {
        const QDomElement lower = test.firstChildElement();
        const QDomElement upper = lower.nextSiblingElement();
        QString lowAttr, lowText, highAttr, highText;
        const QString lowName = sldLocalName( lower );
        bool okLow = false, okHigh = false;
        // The two bounds must come in this order, on one attribute. Example: pop >= 0 and pop <=
        // 100 gives the range 0 to 100. The lower bound may include or exclude its value, the
        // upper one must include it, and both have to be numbers.
        if ( ( lowName == QLatin1String( "PropertyIsGreaterThanOrEqualTo" ) || lowName == QLatin1String( "PropertyIsGreaterThan" ) )
             && sldLocalName( upper ) == QLatin1String( "PropertyIsLessThanOrEqualTo" ) && upper.nextSiblingElement().isNull()
             && sldComparison( lower, lowAttr, lowText ) && sldComparison( upper, highAttr, highText ) && lowAttr == highAttr
             && ( attribute.isEmpty() || attribute == lowAttr ) )
        {
          const double low = lowText.toDouble( &okLow ), high = highText.toDouble( &okHigh );
          if ( okLow && okHigh )
          {
            attribute = lowAttr;
            ranges << VlmRendererRange( low, high, child->symbol()->clone(), label );
            continue;
          }
        }
      }
      return nullptr;
    }
    // Children left over belong to rules outside this element, and without an attribute there was
    // no filter at all, as for a single symbol. In both cases the rules are kept.
    if ( index != children.size() || attribute.isEmpty() )
      return nullptr;
    if ( !ranges.isEmpty() )
      return new VlmGraduatedSymbolRenderer( attribute, ranges );
    return new VlmCategorizedSymbolRenderer( attribute, categories );
  }
}

// Takes name, scale range, symbols and labels from a NamedLayer element. Everything that can fail
// is settled before the layer is changed, so a false result leaves it as it was.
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
  // A missing limit counts as valid and as 0. An element whose text is no number, or a negative
  // one, makes the whole style fail.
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
  // the rules' symbolizers: the renderer that wrote them where the rules say which (one
  // class a rule, filtered on one attribute), else rules
  QString rendererError;
  VlmFeatureRenderer *renderer = VlmFeatureRenderer::loadSld( userStyle, geometryType(), rendererError );
  if ( !renderer )
  {
    errorMessage = rendererError.isEmpty() ? QStringLiteral( "The SLD holds no symbolizer the layer can draw with" ) : rendererError;
    return false;
  }
  if ( VlmFeatureRenderer *classes = sldClassesRenderer( fts, renderer, fields() ) )
  {
    delete renderer;
    renderer = classes;
  }
  const QDomElement nameElem = namedLayer.firstChildElement( QStringLiteral( "se:Name" ) );
  if ( !nameElem.isNull() && !nameElem.text().isEmpty() )
    setName( nameElem.text() );
  // One limit is enough to switch on the scale range, the other then being 0. The minimum
  // denominator goes to the maximum scale, as it does for the labels.
  setScaleBasedVisibility( !minElem.isNull() || !maxElem.isNull() );
  setMaximumScale( minDenominator );
  setMinimumScale( maxDenominator );
  setRenderer( renderer );
  // the labels that a text symbolizer describes
  if ( VlmAbstractVectorLayerLabeling *labeling = sldLabeling( userStyle ) )
  {
    setLabeling( labeling );
    setLabelsEnabled( true );
  }
  emit styleChanged();
  return true;
}

// Restores the layer from its project element; source() must already hold the data source. The
// provider comes first because the subset string and the fields depend on it. The result is true
// even if the source could not be opened: the layer is then there, but invalid.
bool VlmVectorLayer::readXml( const QDomNode &layer_node, VlmReadWriteContext &context )
{
  Q_UNUSED( context )
  const QDomElement provider = layer_node.firstChildElement( QStringLiteral( "provider" ) );
  if ( !provider.isNull() && !provider.text().isEmpty() )
    mProviderKey = provider.text();
  createProvider( source(), VlmDataProvider::ProviderOptions() );
  const QDomElement subset = layer_node.firstChildElement( QStringLiteral( "subset" ) );
  // Set on the provider directly and not through setSubsetString(), so that loading does not emit
  // the signals of a change.
  if ( !subset.isNull() && mDataProvider && !subset.text().isEmpty() && subset.text() != mDataProvider->subsetString() )
    mDataProvider->setSubsetString( subset.text() );
  readFieldConfiguration( layer_node.toElement() );
  // a layer the user set read-only stays so
  if ( layer_node.toElement().attribute( QStringLiteral( "readOnly" ) ) == QLatin1String( "1" ) )
    setReadOnly( true );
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
  // The user's own flag is stored, not the answer of isReadOnly(): a layer whose provider cannot
  // edit today may get one that can.
  if ( mReadOnly )
    e.setAttribute( QStringLiteral( "readOnly" ), 1 );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  provider.appendChild( document.createTextNode( mProviderKey ) );
  e.appendChild( provider );
  // For ogr the subset string is part of the stored source already, as setSubsetString() saw to,
  // so it is not written twice.
  if ( mDataProvider && !mDataProvider->subsetString().isEmpty() && mProviderKey != QLatin1String( "ogr" ) )
  {
    QDomElement subset = document.createElement( QStringLiteral( "subset" ) );
    subset.appendChild( document.createTextNode( mDataProvider->subsetString() ) );
    e.appendChild( subset );
  }
  writeFieldConfiguration( e, document );
  return true;
}

// --- styles, rendering settings and styles stored in the data source's database

#include "vlmogrprovider.h"
#include "vlmrendercontext.h"

#include <QDateTime>
#include <QFileInfo>

#include <gdal.h>
#include <ogr_api.h>
#include <sqlite3.h>

void VlmVectorLayer::setOpacity( double opacity )
{
  // The comparison follows the clamping, so setting 1.7 on an opaque layer gives 1.0 and no
  // signal.
  opacity = std::clamp( opacity, 0.0, 1.0 );
  if ( opacity == mLayerOpacity )
    return;
  mLayerOpacity = opacity;
  emit opacityChanged( opacity );
  emit styleChanged();
}

void VlmVectorLayer::setFeatureBlendMode( QPainter::CompositionMode blendMode )
{
  if ( blendMode == mFeatureBlendMode )
    return;
  mFeatureBlendMode = blendMode;
  emit featureBlendModeChanged( blendMode );
  emit styleChanged();
}

bool VlmVectorLayer::simplifyDrawingCanbeApplied( const VlmRenderContext &renderContext, VlmVectorSimplifyMethod::SimplifyHint simplifyHint ) const
{
  // geometries being edited are drawn as they are, and points have nothing to simplify
  return mDataProvider && !mEditing && isSpatial() && geometryType() != VlmWkbTypes::PointGeometry
         && mSimplifyMethod.simplifyHints().testFlag( simplifyHint ) && renderContext.useRenderingOptimization();
}

void VlmVectorLayer::setMapTipTemplate( const QString &mapTipTemplate )
{
  if ( mapTipTemplate == mMapTipTemplate )
    return;
  mMapTipTemplate = mapTipTemplate;
  emit mapTipTemplateChanged();
}

void VlmVectorLayer::setDisplayExpression( const QString &displayExpression )
{
  if ( displayExpression == mDisplayExpression )
    return;
  mDisplayExpression = displayExpression;
  emit displayExpressionChanged();
}

QString VlmVectorLayer::displayField() const
{
  const VlmExpression expression( mDisplayExpression );
  if ( !expression.isField() )
    return QString();
  // The cast relies on isField(): just an expression made of one column reference has a root node
  // of this type.
  return static_cast<const VlmExpressionNodeColumnRef *>( expression.rootNode() )->name();
}

namespace
{
  void addText( QDomElement &parent, QDomDocument &doc, const QString &tag, const QString &text )
  {
    QDomElement e = doc.createElement( tag );
    e.appendChild( doc.createTextNode( text ) );
    parent.appendChild( e );
  }
} // namespace

void VlmVectorLayer::writeVectorStyle( QDomElement &element, QDomDocument &doc, VlmMapLayer::StyleCategories categories ) const
{
  if ( categories.testFlag( VlmMapLayer::Symbology ) )
  {
    // 17 significant digits bring a double back unchanged from its text, and 9 do the same for the
    // float values that are read back with toFloat() below.
    addText( element, doc, QStringLiteral( "layerOpacity" ), QString::number( mLayerOpacity, 'g', 17 ) );
    addText( element, doc, QStringLiteral( "featureBlendMode" ), QString::number( static_cast<int>( mFeatureBlendMode ) ) );
  }
  if ( categories.testFlag( VlmMapLayer::Rendering ) )
  {
    element.setAttribute( QStringLiteral( "simplifyDrawingHints" ), QString::number( static_cast<int>( mSimplifyMethod.simplifyHints() ) ) );
    element.setAttribute( QStringLiteral( "simplifyAlgorithm" ), QString::number( static_cast<int>( mSimplifyMethod.simplifyAlgorithm() ) ) );
    element.setAttribute( QStringLiteral( "simplifyDrawingTol" ), QString::number( mSimplifyMethod.threshold(), 'g', 9 ) );
    element.setAttribute( QStringLiteral( "simplifyLocal" ), mSimplifyMethod.forceLocalOptimization() ? 1 : 0 );
    element.setAttribute( QStringLiteral( "simplifyMaxScale" ), QString::number( mSimplifyMethod.maximumScale(), 'g', 9 ) );
  }
  if ( categories.testFlag( VlmMapLayer::MapTips ) )
    addText( element, doc, QStringLiteral( "mapTip" ), mMapTipTemplate );
  if ( categories.testFlag( VlmMapLayer::Fields ) )
    addText( element, doc, QStringLiteral( "previewExpression" ), mDisplayExpression );
}

// Reads what writeVectorStyle() wrote. An element that is missing, or that holds no number where
// one is needed, leaves the layer's present value alone, so partial styles can be applied.
void VlmVectorLayer::readVectorStyle( const QDomElement &element, VlmMapLayer::StyleCategories categories )
{
  if ( categories.testFlag( VlmMapLayer::Symbology ) )
  {
    const QDomElement opacity = element.firstChildElement( QStringLiteral( "layerOpacity" ) );
    if ( !opacity.isNull() )
    {
      bool ok = false;
      const double value = opacity.text().toDouble( &ok );
      if ( ok )
        setOpacity( value );
    }
    const QDomElement blend = element.firstChildElement( QStringLiteral( "featureBlendMode" ) );
    if ( !blend.isNull() )
    {
      bool ok = false;
      const int mode = blend.text().toInt( &ok );
      // only the composition modes that Qt defines
      if ( ok && mode >= QPainter::CompositionMode_SourceOver && mode <= QPainter::RasterOp_SourceAndNotDestination )
        setFeatureBlendMode( static_cast<QPainter::CompositionMode>( mode ) );
    }
  }
  if ( categories.testFlag( VlmMapLayer::Rendering ) && element.hasAttribute( QStringLiteral( "simplifyDrawingHints" ) ) )
  {
    // The hints attribute stands for the whole group: when it is present the method is built from
    // scratch and replaces the old one, with defaults for what is missing. An algorithm number out
    // of range keeps the default algorithm.
    VlmVectorSimplifyMethod method;
    method.setSimplifyHints( VlmVectorSimplifyMethod::SimplifyHints( element.attribute( QStringLiteral( "simplifyDrawingHints" ) ).toInt() ) );
    const int algorithm = element.attribute( QStringLiteral( "simplifyAlgorithm" ) ).toInt();
    if ( algorithm >= VlmVectorSimplifyMethod::Distance && algorithm <= VlmVectorSimplifyMethod::Visvalingam )
      method.setSimplifyAlgorithm( static_cast<VlmVectorSimplifyMethod::SimplifyAlgorithm>( algorithm ) );
    method.setThreshold( element.attribute( QStringLiteral( "simplifyDrawingTol" ), QStringLiteral( "1" ) ).toFloat() );
    method.setForceLocalOptimization( element.attribute( QStringLiteral( "simplifyLocal" ), QStringLiteral( "1" ) ).toInt() );
    method.setMaximumScale( element.attribute( QStringLiteral( "simplifyMaxScale" ), QStringLiteral( "1" ) ).toFloat() );
    mSimplifyMethod = method;
  }
  if ( categories.testFlag( VlmMapLayer::MapTips ) )
  {
    const QDomElement mapTip = element.firstChildElement( QStringLiteral( "mapTip" ) );
    if ( !mapTip.isNull() )
      setMapTipTemplate( mapTip.text() );
  }
  if ( categories.testFlag( VlmMapLayer::Fields ) )
  {
    const QDomElement preview = element.firstChildElement( QStringLiteral( "previewExpression" ) );
    if ( !preview.isNull() )
      setDisplayExpression( preview.text() );
  }
}

// Writes the layer's name, renderer and labels as SLD into node. The name is appended before the
// renderer is checked, so a caller should drop the element when the result is false.
bool VlmVectorLayer::writeSld( QDomNode &node, QDomDocument &doc, QString &errorMessage, const QMap<QString, QString> &props ) const
{
  QDomElement namedLayer = node.toElement();
  if ( namedLayer.isNull() )
  {
    errorMessage = QStringLiteral( "The node is not an element" );
    return false;
  }
  QDomElement nameElem = doc.createElement( QStringLiteral( "se:Name" ) );
  nameElem.appendChild( doc.createTextNode( name() ) );
  namedLayer.appendChild( nameElem );
  if ( !mRenderer )
  {
    errorMessage = QStringLiteral( "The layer has no renderer" );
    return false;
  }
  QMap<QString, QString> localProps = props;
  if ( hasScaleBasedVisibility() )
  {
    // SLD's minimum denominator is the most zoomed-in scale (the layer's maximum scale)
    localProps.insert( QStringLiteral( "scaleMinDenom" ), QString::number( maximumScale(), 'g', 17 ) );
    localProps.insert( QStringLiteral( "scaleMaxDenom" ), QString::number( minimumScale(), 'g', 17 ) );
  }
  QDomElement userStyle = mRenderer->writeSld( doc, name(), localProps );
  namedLayer.appendChild( userStyle );
  // the labels go in a feature type style of their own after the symbols' one, drawn above them
  if ( labelsEnabled() )
  {
    QDomElement labelStyle = doc.createElement( QStringLiteral( "se:FeatureTypeStyle" ) );
    // Both variables refer to the same element, since QDom nodes are shared handles. What toSld()
    // appends to the node is therefore found in labelStyle, which is added only if something was
    // written.
    QDomNode labelNode = labelStyle;
    mLabeling->toSld( labelNode, localProps );
    if ( labelStyle.hasChildNodes() )
      userStyle.appendChild( labelStyle );
  }
  return true;
}

namespace
{
  // The active data-defined properties of a collection, by their names.
  QStringList activePropertyNames( const VlmPropertyCollection &properties, const VlmPropertiesDefinition &definitions )
  {
    QStringList names;
    QList<int> keys = properties.propertyKeys().values();
    // The keys come from an unordered collection; sorting them gives the same text for the same
    // properties each time.
    std::sort( keys.begin(), keys.end() );
    for ( int key : std::as_const( keys ) )
    {
      if ( properties.isActive( key ) )
        names << ( definitions.contains( key ) ? definitions.value( key ).name() : QString::number( key ) );
    }
    return names;
  }

  // Collects the active data-defined properties of a symbol and, by calling itself, of the symbols
  // inside its layers. The position grows with the depth, for example "symbol 2, symbol layer 1
  // (...), sub-symbol: ". A layer without a sub-symbol passes null, which ends the descent.
  void symbolUnheldInSld( const VlmSymbol *symbol, const QString &where, QStringList &unheld )
  {
    if ( !symbol )
      return;
    const QList<VlmSymbolLayer *> layers = symbol->symbolLayers();
    for ( int i = 0; i < layers.size(); ++i )
    {
      const QString layerName = QStringLiteral( "%1symbol layer %2 (%3)" ).arg( where ).arg( i + 1 ).arg( layers.at( i )->layerType() );
      const QStringList names = activePropertyNames( layers.at( i )->dataDefinedProperties(), VlmSymbolLayer::propertyDefinitions() );
      if ( !names.isEmpty() )
        unheld << QStringLiteral( "the data-defined %1 of %2 (only the static value is written)" ).arg( names.join( QLatin1String( ", " ) ), layerName );
      symbolUnheldInSld( const_cast<VlmSymbolLayer *>( layers.at( i ) )->subSymbol(), layerName + QStringLiteral( ", sub-symbol: " ), unheld );
    }
  }

  void labelUnheldInSld( const VlmPalLayerSettings &settings, const QString &what, QStringList &unheld )
  {
    const QStringList names = activePropertyNames( settings.dataDefinedProperties(), VlmPalLayerSettings::propertyDefinitions() );
    if ( !names.isEmpty() )
      unheld << QStringLiteral( "the data-defined %1 of %2 (only the static value is written)" ).arg( names.join( QLatin1String( ", " ) ), what );
    const VlmTextFormat format = settings.format();
    if ( format.shadow().enabled() )
      unheld << QStringLiteral( "the shadow of %1" ).arg( what );
    if ( format.background().enabled() )
      unheld << QStringLiteral( "the background of %1" ).arg( what );
    if ( format.blendMode() != QPainter::CompositionMode_SourceOver )
      unheld << QStringLiteral( "the blend mode of %1" ).arg( what );
  }
}

// Names, in phrases for the user, what the SLD of the layer cannot hold. The list is empty for
// other kinds of layers and when nothing of what is checked here would be lost.
QStringList vlmSldUnheldProperties( const VlmMapLayer *mapLayer )
{
  QStringList unheld;
  const VlmVectorLayer *layer = qobject_cast<const VlmVectorLayer *>( mapLayer );
  if ( !layer )
    return unheld;
  if ( layer->opacity() < 1.0 )
    unheld << QStringLiteral( "the layer's opacity (%1)" ).arg( layer->opacity() );
  if ( layer->blendMode() != QPainter::CompositionMode_SourceOver )
    unheld << QStringLiteral( "the layer's blend mode" );
  if ( layer->featureBlendMode() != QPainter::CompositionMode_SourceOver )
    unheld << QStringLiteral( "the features' blend mode" );
  if ( VlmFeatureRenderer *renderer = const_cast<VlmVectorLayer *>( layer )->renderer() )
  {
    VlmRenderContext context;
    const VlmSymbolList symbols = renderer->symbols( context );
    // Symbols are numbered from 1, and only if there are several; a single symbol needs no number
    // in the text.
    for ( int i = 0; i < symbols.size(); ++i )
      symbolUnheldInSld( symbols.at( i ), symbols.size() > 1 ? QStringLiteral( "symbol %1, " ).arg( i + 1 ) : QString(), unheld );
  }
  const VlmAbstractVectorLayerLabeling *labeling = layer->labeling();
  if ( layer->labelsEnabled() && labeling )
  {
    if ( const auto *rules = dynamic_cast<const VlmRuleBasedLabeling *>( labeling ) )
    {
      if ( rules->rootRule() )
      {
        for ( const VlmRuleBasedLabeling::Rule *rule : rules->rootRule()->descendants() )
        {
          if ( !rule->settings() || !rule->settings()->drawLabels || !rule->active() )
            continue;
          const QString what = rule->description().isEmpty() ? QStringLiteral( "the labels of rule %1" ).arg( rule->filterExpression() )
                               : QStringLiteral( "the labels of rule \"%1\"" ).arg( rule->description() );
          labelUnheldInSld( *rule->settings(), what, unheld );
          // a filter that has no OGC form would label every feature
          QDomDocument scratch;
          // The conversion is tried on a throwaway document, because just its success matters
          // here. The real SLD is not touched.
          QDomElement ruleElem = scratch.createElement( QStringLiteral( "se:Rule" ) );
          if ( !rule->filterExpression().trimmed().isEmpty() && !vlmExpressionToSldFilter( scratch, ruleElem, rule->filterExpression() ) )
            unheld << QStringLiteral( "the filter %1 of %2" ).arg( rule->filterExpression(), what );
        }
      }
    }
    else
    {
      const VlmPalLayerSettings settings = labeling->settings( QString() );
      if ( settings.drawLabels )
        labelUnheldInSld( settings, QStringLiteral( "the labels" ), unheld );
    }
  }
  return unheld;
}

namespace
{
  // Where a layer's stored styles live: the GeoPackage file and the table of the layer.
  struct StyleStore
  {
    QString path;
    QString table;
    // Stays empty for a table that is not listed with a geometry. The queries compare it with
    // coalesce(f_geometry_column, ''), so stored rows with NULL match as well.
    QString geometryColumn;
  };

  const char *STYLE_TABLE_DDL =
    "CREATE TABLE IF NOT EXISTS layer_styles ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, f_table_catalog TEXT(256), f_table_schema TEXT(256), "
    "f_table_name TEXT(256), f_geometry_column TEXT(256), styleName TEXT(30), styleQML TEXT, "
    "styleSLD TEXT, useAsDefault BOOLEAN, description TEXT, owner TEXT(30), ui TEXT(30), "
    "update_time DATETIME DEFAULT CURRENT_TIMESTAMP)";

  // Holds one SQLite connection and closes it when it goes out of scope, so that early returns
  // need no cleanup. Statements from prepare() are not tracked: whoever prepares one has to
  // finalize it.
  class StyleDb
  {
    public:
      ~StyleDb() { sqlite3_close_v2( db ); }
      bool open( const QString &path, QString &error )
      {
        // The flags leave out creation, so a wrong path is an error and not a new empty database.
        // SQLite can return a handle even on failure; the message is read from it and the
        // destructor releases it.
        if ( sqlite3_open_v2( path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr ) != SQLITE_OK )
        {
          error = QStringLiteral( "Cannot open the database %1: %2" ).arg( path, db ? QString::fromUtf8( sqlite3_errmsg( db ) ) : QString() );
          return false;
        }
        // Another connection may hold a lock on the file, for example the one the layer reads
        // through. SQLite then retries for up to 5 seconds before it reports the file as busy.
        sqlite3_busy_timeout( db, 5000 );
        return true;
      }
      QString lastError() const { return QString::fromUtf8( sqlite3_errmsg( db ) ); }
      bool hasStyleTable()
      {
        // If the statement cannot be prepared, st is null: the step is skipped, finalizing null
        // does nothing, and the answer is that there is no table.
        sqlite3_stmt *st = prepare( "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'layer_styles'" );
        const bool found = st && sqlite3_step( st ) == SQLITE_ROW;
        sqlite3_finalize( st );
        return found;
      }
      sqlite3_stmt *prepare( const char *sql )
      {
        sqlite3_stmt *st = nullptr;
        if ( sqlite3_prepare_v2( db, sql, -1, &st, nullptr ) != SQLITE_OK )
          return nullptr;
        return st;
      }
      static void bind( sqlite3_stmt *st, int index, const QString &value )
      {
        const QByteArray utf8 = value.toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text at once. It has to, because utf8 is gone
        // when this function returns while the statement runs later.
        sqlite3_bind_text( st, index, utf8.constData(), utf8.size(), SQLITE_TRANSIENT );
      }
      static QString text( sqlite3_stmt *st, int column )
      {
        return QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( st, column ) ), sqlite3_column_bytes( st, column ) );
      }
      sqlite3 *db = nullptr;
  };

  // Finds the file, the table and the geometry column under which the styles of the layer are
  // stored. All the style methods below start here, so they agree on which rows belong to the
  // layer.
  bool styleStoreOf( const VlmVectorLayer *layer, StyleStore &store, QString &error )
  {
    const VlmVectorDataProvider *provider = layer->dataProvider();
    if ( !provider || !provider->isSaveAndLoadStyleToDatabaseSupported() )
    {
      error = QStringLiteral( "Storing styles is not supported by the data source of the layer" );
      return false;
    }
    // The source names its table by name or by number. With a number, or with neither, GDAL opens
    // the file for a moment to translate it, the first layer being the default.
    const QVariantMap parts = VlmOgrProvider::decodeUri( provider->dataSourceUri() );
    store.path = parts.value( QStringLiteral( "path" ) ).toString();
    store.table = parts.value( QStringLiteral( "layerName" ) ).toString();
    if ( store.table.isEmpty() )
    {
      // the layer by index: its name as GDAL reports it
      GDALDatasetH ds = GDALOpenEx( store.path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
      if ( ds )
      {
        if ( OGRLayerH l = GDALDatasetGetLayer( ds, parts.value( QStringLiteral( "layerId" ), 0 ).toInt() ) )
          store.table = QString::fromUtf8( OGR_L_GetName( l ) );
        GDALClose( ds );
      }
    }
    if ( store.table.isEmpty() )
    {
      error = QStringLiteral( "The table of the layer is not known" );
      return false;
    }
    StyleDb db;
    if ( !db.open( store.path, error ) )
      return false;
    // A file without this table makes prepare() return null. That is no error: the geometry column
    // stays empty and the store can still be used.
    if ( sqlite3_stmt *st = db.prepare( "SELECT column_name FROM gpkg_geometry_columns WHERE table_name = ?" ) )
    {
      StyleDb::bind( st, 1, store.table );
      if ( sqlite3_step( st ) == SQLITE_ROW )
        store.geometryColumn = StyleDb::text( st, 0 );
      sqlite3_finalize( st );
    }
    return true;
  }

  // The default stored style of the layer (or, with a name, the style of that name).
  bool loadStoredStyle( const VlmVectorLayer *layer, const QString &styleName, QString &qml, QString &error )
  {
    StyleStore store;
    if ( !styleStoreOf( layer, store, error ) )
      return false;
    StyleDb db;
    if ( !db.open( store.path, error ) )
      return false;
    if ( !db.hasStyleTable() )
    {
      error = QStringLiteral( "The database holds no styles" );
      return false;
    }
    // Several rows can fit, so the most recently updated one wins, and among equal times the one
    // with the highest id. Only the query by name has a third placeholder, which is why the name
    // is bound conditionally below.
    const char *sql = styleName.isEmpty()
                      ? "SELECT styleQML FROM layer_styles WHERE f_table_name = ? AND coalesce(f_geometry_column, '') = ? AND useAsDefault "
                        "ORDER BY update_time DESC, id DESC LIMIT 1"
                      : "SELECT styleQML FROM layer_styles WHERE f_table_name = ? AND coalesce(f_geometry_column, '') = ? AND styleName = ? "
                        "ORDER BY update_time DESC, id DESC LIMIT 1";
    sqlite3_stmt *st = db.prepare( sql );
    if ( !st )
    {
      error = db.lastError();
      return false;
    }
    StyleDb::bind( st, 1, store.table );
    StyleDb::bind( st, 2, store.geometryColumn );
    if ( !styleName.isEmpty() )
      StyleDb::bind( st, 3, styleName );
    const bool found = sqlite3_step( st ) == SQLITE_ROW;
    if ( found )
      qml = StyleDb::text( st, 0 );
    else
      error = QStringLiteral( "No stored style for the layer" );
    sqlite3_finalize( st );
    return found;
  }
} // namespace

// Prefers the default style stored in the database. When none is stored, or its text is not XML,
// the base class looks elsewhere; a style that parses but cannot be applied ends the search with
// its error.
QString VlmVectorLayer::loadDefaultStyle( bool &resultFlag )
{
  resultFlag = false;
  if ( mDataProvider && mDataProvider->isSaveAndLoadStyleToDatabaseSupported() )
  {
    QString qml, error;
    if ( loadStoredStyle( this, QString(), qml, error ) )
    {
      QDomDocument doc( QStringLiteral( "velm" ) );
      if ( doc.setContent( qml ) )
      {
        QString errorMessage;
        resultFlag = importNamedStyle( doc, errorMessage );
        if ( resultFlag )
          return QStringLiteral( "Loaded the default style from the database" );
        return errorMessage;
      }
    }
  }
  return VlmMapLayer::loadDefaultStyle( resultFlag );
}

// Looks for the style in the data source's database first, unless the caller asks for the local
// database. Unlike in loadDefaultStyle(), a stored style that cannot be parsed is reported, since
// it was asked for by name.
QString VlmVectorLayer::loadNamedStyle( const QString &theURI, bool &resultFlag, bool loadFromLocalDb, VlmMapLayer::StyleCategories categories )
{
  resultFlag = false;
  if ( !loadFromLocalDb && mDataProvider && mDataProvider->isSaveAndLoadStyleToDatabaseSupported() )
  {
    QString qml, error;
    // the style of that name, or the default one for the layer's own style URI
    bool found = loadStoredStyle( this, theURI, qml, error );
    if ( !found && theURI == styleURI() )
      found = loadStoredStyle( this, QString(), qml, error );
    if ( found )
    {
      QDomDocument doc( QStringLiteral( "velm" ) );
      if ( !doc.setContent( qml ) )
        return QStringLiteral( "The stored style %1 cannot be read" ).arg( theURI );
      QString errorMessage;
      resultFlag = importNamedStyle( doc, errorMessage, categories );
      if ( !resultFlag )
        return errorMessage;
      return QStringLiteral( "Loaded the style %1 from the database" ).arg( theURI );
    }
  }
  return VlmMapLayer::loadNamedStyle( theURI, resultFlag, categories );
}

// Stores the present style as QML and SLD under a name. Success is told by an empty msgError
// alone. Both documents are made before the database is opened, so a failed export leaves the file
// untouched, and all changes lie in one transaction.
void VlmVectorLayer::saveStyleToDatabase( const QString &name, const QString &description, bool useAsDefault,
    const QString &uiFileContent, QString &msgError )
{
  msgError.clear();
  StyleStore store;
  if ( !styleStoreOf( this, store, msgError ) )
    return;
  QDomDocument qmlDocument( QStringLiteral( "velm" ) );
  QString errorMsg;
  exportNamedStyle( qmlDocument, errorMsg );
  if ( !errorMsg.isEmpty() )
  {
    msgError = errorMsg;
    return;
  }
  QDomDocument sldDocument;
  exportSldStyle( sldDocument, errorMsg );
  if ( !errorMsg.isEmpty() )
  {
    msgError = errorMsg;
    return;
  }

  StyleDb db;
  if ( !db.open( store.path, msgError ) )
    return;
  auto exec = [&]( const char *sql ) -> bool
  {
    char *err = nullptr;
    if ( sqlite3_exec( db.db, sql, nullptr, nullptr, &err ) == SQLITE_OK )
      return true;
    // The message is allocated by SQLite and has to be released with sqlite3_free(), after it has
    // been copied.
    msgError = err ? QString::fromUtf8( err ) : db.lastError();
    sqlite3_free( err );
    return false;
  };
  if ( !exec( "BEGIN" ) )
    return;
  bool ok = exec( STYLE_TABLE_DDL );
  // the table is listed as an attributes table of the GeoPackage
  ok = ok && exec( "INSERT INTO gpkg_contents (table_name, data_type, identifier, description, last_change) "
                   "SELECT 'layer_styles', 'attributes', 'layer_styles', '', strftime('%Y-%m-%dT%H:%M:%fZ','now') "
                   "WHERE EXISTS (SELECT 1 FROM sqlite_master WHERE name = 'gpkg_contents') "
                   "AND NOT EXISTS (SELECT 1 FROM gpkg_contents WHERE table_name = 'layer_styles')" );
  // The old default gives way inside the same transaction, so that the layer is not left without a
  // default if storing the new style fails.
  if ( ok && useAsDefault )
  {
    sqlite3_stmt *st = db.prepare( "UPDATE layer_styles SET useAsDefault = 0 WHERE f_table_name = ? AND coalesce(f_geometry_column, '') = ?" );
    ok = st;
    if ( st )
    {
      StyleDb::bind( st, 1, store.table );
      StyleDb::bind( st, 2, store.geometryColumn );
      ok = sqlite3_step( st ) == SQLITE_DONE;
      sqlite3_finalize( st );
    }
    if ( !ok )
      msgError = db.lastError();
  }
  if ( ok )
  {
    // a style of the same name for this layer is replaced
    sqlite3_stmt *st = db.prepare( "DELETE FROM layer_styles WHERE f_table_name = ? AND coalesce(f_geometry_column, '') = ? AND styleName = ?" );
    // A null statement means that it could not be prepared. ok then turns false and skips the
    // steps that follow, up to the rollback.
    ok = st;
    if ( st )
    {
      StyleDb::bind( st, 1, store.table );
      StyleDb::bind( st, 2, store.geometryColumn );
      StyleDb::bind( st, 3, name );
      ok = sqlite3_step( st ) == SQLITE_DONE;
      sqlite3_finalize( st );
    }
    if ( ok )
    {
      st = db.prepare( "INSERT INTO layer_styles (f_table_catalog, f_table_schema, f_table_name, f_geometry_column, styleName, "
                       "styleQML, styleSLD, useAsDefault, description, owner, ui, update_time) "
                       "VALUES ('', '', ?, ?, ?, ?, ?, ?, ?, '', ?, strftime('%Y-%m-%d %H:%M:%f','now'))" );
      ok = st;
      if ( st )
      {
        // The placeholders follow the column order: table, geometry column, name, QML, SLD,
        // default flag, description and form. A replaced style is a new row with a new id, so ids
        // taken from listStylesInDatabase() earlier may no longer exist.
        StyleDb::bind( st, 1, store.table );
        StyleDb::bind( st, 2, store.geometryColumn );
        StyleDb::bind( st, 3, name );
        StyleDb::bind( st, 4, qmlDocument.toString() );
        StyleDb::bind( st, 5, sldDocument.toString() );
        sqlite3_bind_int( st, 6, useAsDefault ? 1 : 0 );
        StyleDb::bind( st, 7, description );
        StyleDb::bind( st, 8, uiFileContent );
        ok = sqlite3_step( st ) == SQLITE_DONE;
        sqlite3_finalize( st );
      }
    }
    if ( !ok )
      msgError = db.lastError();
  }
  if ( ok )
    ok = exec( "COMMIT" );
  if ( !ok )
  {
    // exec() writes its own failures to msgError, and the rollback can fail too, for instance when
    // SQLite has already undone the transaction. The first error is the one worth reporting, so it
    // is put back.
    const QString error = msgError;
    exec( "ROLLBACK" );
    msgError = error;
  }
}

// Lists every style in the database, those of this layer first, and returns how many are its own.
// Example: a result of 2 with five names means that the first two belong to the layer. The result
// is -1 on an error and 0 when there is no style table. The lists are appended to, not cleared.
int VlmVectorLayer::listStylesInDatabase( QStringList &ids, QStringList &names, QStringList &descriptions, QString &msgError )
{
  msgError.clear();
  StyleStore store;
  if ( !styleStoreOf( this, store, msgError ) )
    return -1;
  StyleDb db;
  if ( !db.open( store.path, msgError ) )
    return -1;
  if ( !db.hasStyleTable() )
    return 0;
  sqlite3_stmt *st = db.prepare( "SELECT id, styleName, description, "
                                 "(f_table_name = ? AND coalesce(f_geometry_column, '') = ?) AS related "
                                 "FROM layer_styles ORDER BY related DESC, update_time DESC, id DESC" );
  if ( !st )
  {
    msgError = db.lastError();
    return -1;
  }
  StyleDb::bind( st, 1, store.table );
  StyleDb::bind( st, 2, store.geometryColumn );
  int related = 0;
  while ( sqlite3_step( st ) == SQLITE_ROW )
  {
    ids << QString::number( sqlite3_column_int64( st, 0 ) );
    names << StyleDb::text( st, 1 );
    descriptions << StyleDb::text( st, 2 );
    if ( sqlite3_column_int( st, 3 ) )
      ++related;
  }
  sqlite3_finalize( st );
  return related;
}

QString VlmVectorLayer::getStyleFromDatabase( const QString &styleId, QString &msgError )
{
  msgError.clear();
  StyleStore store;
  if ( !styleStoreOf( this, store, msgError ) )
    return QString();
  StyleDb db;
  if ( !db.open( store.path, msgError ) )
    return QString();
  if ( !db.hasStyleTable() )
  {
    msgError = QStringLiteral( "The database holds no styles" );
    return QString();
  }
  sqlite3_stmt *st = db.prepare( "SELECT styleQML FROM layer_styles WHERE id = ?" );
  if ( !st )
  {
    msgError = db.lastError();
    return QString();
  }
  // The id is bound as text; SQLite converts it to a number for the comparison with the integer
  // key. The table of the layer is not part of the condition, so an id from the whole list works.
  StyleDb::bind( st, 1, styleId );
  QString qml;
  if ( sqlite3_step( st ) == SQLITE_ROW )
    qml = StyleDb::text( st, 0 );
  else
    msgError = QStringLiteral( "No style with the id %1" ).arg( styleId );
  sqlite3_finalize( st );
  return qml;
}

bool VlmVectorLayer::deleteStyleFromDatabase( const QString &styleId, QString &msgError )
{
  msgError.clear();
  StyleStore store;
  if ( !mDataProvider || !mDataProvider->isDeleteStyleFromDatabaseSupported() )
  {
    msgError = QStringLiteral( "Deleting stored styles is not supported by the data source of the layer" );
    return false;
  }
  if ( !styleStoreOf( this, store, msgError ) )
    return false;
  StyleDb db;
  if ( !db.open( store.path, msgError ) )
    return false;
  if ( !db.hasStyleTable() )
  {
    msgError = QStringLiteral( "The database holds no styles" );
    return false;
  }
  sqlite3_stmt *st = db.prepare( "DELETE FROM layer_styles WHERE id = ?" );
  if ( !st )
  {
    msgError = db.lastError();
    return false;
  }
  StyleDb::bind( st, 1, styleId );
  // A deletion that matches no row also ends with SQLITE_DONE. The number of changed rows is what
  // tells an unknown id from a real deletion.
  const bool ok = sqlite3_step( st ) == SQLITE_DONE;
  if ( !ok )
    msgError = db.lastError();
  else if ( sqlite3_changes( db.db ) == 0 )
  {
    msgError = QStringLiteral( "No style with the id %1" ).arg( styleId );
    sqlite3_finalize( st );
    return false;
  }
  sqlite3_finalize( st );
  return ok;
}

// ---------------------------------------------------------------- fields, joins and field configuration

int VlmVectorLayer::ownFieldCount() const
{
  // In fields() the own fields take the first positions, followed by the joined and then the
  // computed ones. An index below this count is therefore an own field, which the edit methods
  // rely on.
  return ownFields().count();
}

VlmFields VlmVectorLayer::ownFields() const
{
  // While editing, the buffer's list is the true one: it includes fields added, renamed or deleted
  // in the session that the provider does not know of yet.
  if ( mEditing && mEditBuffer )
    return mEditBuffer->editedFields();
  if ( !mDataProvider )
    return VlmFields();
  const VlmFields provided = mDataProvider->fields();
  // each field knows its index in the provider, through which its provider default is found
  bool indexed = true;
  // Most often the provider's list can be returned as it is. It is rebuilt only when a field lacks
  // its origin or its position, which defaultValue() and the summaries need to find the provider's
  // field.
  for ( int i = 0; i < provided.count() && indexed; ++i )
    indexed = provided.fieldOrigin( i ) == VlmFields::OriginProvider && provided.fieldOriginIndex( i ) == i;
  if ( indexed )
    return provided;
  VlmFields fields;
  for ( int i = 0; i < provided.count(); ++i )
    fields.append( provided.at( i ), VlmFields::OriginProvider, i );
  return fields;
}

// Puts the list together anew on each call, so there is no stored copy to keep up to date. Code
// that needs it repeatedly should hold it in a variable, as the methods below do.
VlmFields VlmVectorLayer::fields() const
{
  VlmFields fields = ownFields();
  if ( mJoinBuffer && mJoinBuffer->containsJoins() )
    mJoinBuffer->updateFields( fields );
  // The position in mExpressionFields is stored as the origin index, and expressionFieldIndex()
  // reads it back. It does not shift when a field is left out: if the first of two is hidden by an
  // existing name, the second still carries 1.
  for ( int i = 0; i < mExpressionFields.size(); ++i )
  {
    // an expression field whose name the layer has already is left out
    if ( fields.lookupField( mExpressionFields.at( i ).second.name() ) < 0 )
      fields.appendExpressionField( mExpressionFields.at( i ).second, i );
  }
  // Applied last, so that joined and computed fields get their aliases, constraints and widgets as
  // well.
  applyFieldConfiguration( fields );
  return fields;
}

// Lays the user's settings over the fields. They are kept by field name and not by index, so they
// stay with their field when others are added or removed in front of it. Entries for names the
// layer lacks are simply not used.
void VlmVectorLayer::applyFieldConfiguration( VlmFields &fields ) const
{
  for ( int i = 0; i < fields.count(); ++i )
  {
    VlmField &field = fields[i];
    const QString name = field.name();
    if ( mAttributeAliasMap.contains( name ) )
      field.setAlias( mAttributeAliasMap.value( name ) );

    VlmFieldConstraints constraints = field.constraints();
    const VlmFieldConstraints::Constraints layerConstraints = mFieldConstraints.value( name );
    for ( VlmFieldConstraints::Constraint c : { VlmFieldConstraints::ConstraintNotNull, VlmFieldConstraints::ConstraintUnique, VlmFieldConstraints::ConstraintExpression } )
    {
      // A constraint that comes from the provider keeps that origin: the layer can add constraints
      // of its own but does not take the source's over.
      if ( ( layerConstraints & c ) && constraints.constraintOrigin( c ) != VlmFieldConstraints::ConstraintOriginProvider )
        constraints.setConstraint( c, VlmFieldConstraints::ConstraintOriginLayer );
      const auto key = qMakePair( name, c );
      // The strength is set wherever the constraint is present, whichever side it comes from. The
      // user can thus make a constraint of the source soft.
      if ( mFieldConstraintStrength.contains( key ) && ( constraints.constraints() & c ) )
        constraints.setConstraintStrength( c, mFieldConstraintStrength.value( key ) );
    }
    if ( mFieldConstraintExpressions.contains( name ) )
    {
      const QPair<QString, QString> expression = mFieldConstraintExpressions.value( name );
      constraints.setConstraintExpression( expression.first, expression.second );
      // An expression implies its constraint, so it is switched on as the layer's own if nothing
      // else has set it.
      if ( !expression.first.isEmpty() && constraints.constraintOrigin( VlmFieldConstraints::ConstraintExpression ) == VlmFieldConstraints::ConstraintOriginNotSet )
        constraints.setConstraint( VlmFieldConstraints::ConstraintExpression, VlmFieldConstraints::ConstraintOriginLayer );
    }
    field.setConstraints( constraints );

    if ( mDefaultExpressionMap.contains( name ) )
      field.setDefaultValueDefinition( mDefaultExpressionMap.value( name ) );
    if ( mFieldWidgetSetups.contains( name ) )
      field.setEditorWidgetSetup( mFieldWidgetSetups.value( name ) );
  }
}

VlmAttributeList VlmVectorLayer::primaryKeyAttributes() const
{
  return mDataProvider ? mDataProvider->pkAttributeIndexes() : VlmAttributeList();
}

QString VlmVectorLayer::attributeAlias( int index ) const
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return QString();
  return f.at( index ).alias();
}

QMap<QString, QString> VlmVectorLayer::attributeAliases() const
{
  QMap<QString, QString> aliases;
  const VlmFields f = fields();
  for ( int i = 0; i < f.count(); ++i )
    aliases.insert( f.at( i ).name(), f.at( i ).alias() );
  return aliases;
}

QString VlmVectorLayer::attributeDisplayName( int index ) const
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return QString();
  return f.at( index ).displayName();
}

void VlmVectorLayer::setFieldAlias( int index, const QString &aliasString )
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return;
  mAttributeAliasMap.insert( f.at( index ).name(), aliasString );
  updateFields();
}

void VlmVectorLayer::removeFieldAlias( int index )
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return;
  // remove() returns the number of entries taken out, so an alias that was not there causes no
  // signal.
  if ( mAttributeAliasMap.remove( f.at( index ).name() ) )
    updateFields();
}

void VlmVectorLayer::updateFields()
{
  // Nothing has to be recomputed, since fields() builds its list on demand. The signal tells
  // others to ask for it again.
  emit updatedFields();
}

// The way from a position in fields() to one in mExpressionFields. It returns -1 for an index out
// of range and for own or joined fields, so the callers change computed fields alone.
int VlmVectorLayer::expressionFieldIndex( int index ) const
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() || f.fieldOrigin( index ) != VlmFields::OriginExpression )
    return -1;
  return f.fieldOriginIndex( index );
}

int VlmVectorLayer::addExpressionField( const QString &exp, const VlmField &fld )
{
  emit beforeAddingExpressionField( fld.name() );
  mExpressionFields << qMakePair( exp, fld );
  const int index = fields().lookupField( fld.name() );
  emit attributeAdded( index );
  updateFields();
  return index;
}

void VlmVectorLayer::removeExpressionField( int index )
{
  const int expressionIndex = expressionFieldIndex( index );
  if ( expressionIndex < 0 )
    return;
  emit beforeRemovingExpressionField( index );
  // The computed fields behind this one move up in the list. Their origin indexes follow, because
  // the next fields() call numbers them afresh.
  mExpressionFields.removeAt( expressionIndex );
  emit attributeDeleted( index );
  updateFields();
}

void VlmVectorLayer::updateExpressionField( int index, const QString &exp )
{
  const int expressionIndex = expressionFieldIndex( index );
  if ( expressionIndex < 0 )
    return;
  mExpressionFields[expressionIndex].first = exp;
  updateFields();
}

QString VlmVectorLayer::expressionField( int index ) const
{
  const int expressionIndex = expressionFieldIndex( index );
  return expressionIndex < 0 ? QString() : mExpressionFields.at( expressionIndex ).first;
}

VlmFieldConstraints::Constraints VlmVectorLayer::fieldConstraints( int fieldIndex ) const
{
  const VlmFields f = fields();
  if ( fieldIndex < 0 || fieldIndex >= f.count() )
    return VlmFieldConstraints::Constraints();
  return f.at( fieldIndex ).constraints().constraints();
}

QMap<VlmFieldConstraints::Constraint, VlmFieldConstraints::ConstraintStrength> VlmVectorLayer::fieldConstraintsAndStrength( int fieldIndex ) const
{
  QMap<VlmFieldConstraints::Constraint, VlmFieldConstraints::ConstraintStrength> result;
  const VlmFields f = fields();
  if ( fieldIndex < 0 || fieldIndex >= f.count() )
    return result;
  const VlmFieldConstraints constraints = f.at( fieldIndex ).constraints();
  for ( VlmFieldConstraints::Constraint c : { VlmFieldConstraints::ConstraintNotNull, VlmFieldConstraints::ConstraintUnique, VlmFieldConstraints::ConstraintExpression } )
  {
    if ( constraints.constraints() & c )
      result.insert( c, constraints.constraintStrength( c ) );
  }
  return result;
}

void VlmVectorLayer::setFieldConstraint( int index, VlmFieldConstraints::Constraint constraint, VlmFieldConstraints::ConstraintStrength strength )
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return;
  const QString name = f.at( index ).name();
  mFieldConstraints[name] |= constraint;
  // An unset strength is stored as hard, so the stricter reading applies when the caller does not
  // choose.
  if ( strength == VlmFieldConstraints::ConstraintStrengthNotSet )
    strength = VlmFieldConstraints::ConstraintStrengthHard;
  mFieldConstraintStrength.insert( qMakePair( name, constraint ), strength );
  updateFields();
}

// Takes away what the layer itself has set. A constraint that the provider places on the field
// comes back with the next fields() call.
void VlmVectorLayer::removeFieldConstraint( int index, VlmFieldConstraints::Constraint constraint )
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return;
  const QString name = f.at( index ).name();
  if ( mFieldConstraints.contains( name ) )
  {
    mFieldConstraints[name] &= ~VlmFieldConstraints::Constraints( constraint );
    // An entry without constraints is removed, since writeFieldConfiguration() would otherwise
    // write an element for a field that has nothing set.
    if ( !mFieldConstraints.value( name ) )
      mFieldConstraints.remove( name );
  }
  mFieldConstraintStrength.remove( qMakePair( name, constraint ) );
  updateFields();
}

QString VlmVectorLayer::constraintExpression( int index ) const
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return QString();
  return f.at( index ).constraints().constraintExpression();
}

QString VlmVectorLayer::constraintDescription( int index ) const
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return QString();
  return f.at( index ).constraints().constraintDescription();
}

// Keeps expression and constraint flag in step: an empty expression removes both, any other sets
// both. The description is stored with the expression and goes with it.
void VlmVectorLayer::setConstraintExpression( int index, const QString &expression, const QString &description )
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return;
  const QString name = f.at( index ).name();
  if ( expression.isEmpty() )
  {
    mFieldConstraintExpressions.remove( name );
    if ( mFieldConstraints.contains( name ) )
    {
      mFieldConstraints[name] &= ~VlmFieldConstraints::Constraints( VlmFieldConstraints::ConstraintExpression );
      if ( !mFieldConstraints.value( name ) )
        mFieldConstraints.remove( name );
    }
  }
  else
  {
    mFieldConstraintExpressions.insert( name, qMakePair( expression, description ) );
    mFieldConstraints[name] |= VlmFieldConstraints::ConstraintExpression;
  }
  updateFields();
}

// The value to offer for a new feature's field. A definition set on the layer has precedence over
// the provider's default; if its expression fails the result is an invalid QVariant, without
// falling back to the provider.
QVariant VlmVectorLayer::defaultValue( int index, const VlmFeature &feature, VlmExpressionContext *context ) const
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return QVariant();
  const VlmDefaultValue definition = f.at( index ).defaultValueDefinition();
  if ( definition.isValid() )
  {
    // Declared outside the condition because evalContext may point to it until the expression has
    // been evaluated.
    VlmExpressionContext own;
    VlmExpressionContext *evalContext = context;
    if ( !evalContext )
    {
      own = createExpressionContext();
      evalContext = &own;
    }
    if ( evalContext->scopeCount() == 0 )
      evalContext->appendScope( new VlmExpressionContextScope() );
    // This also changes a context that the caller passed in: feature and fields stay set there
    // after the call.
    evalContext->setFeature( feature );
    evalContext->setFields( f );
    VlmExpression expression( definition.expression() );
    expression.prepare( evalContext );
    const QVariant value = expression.evaluate( evalContext );
    return expression.hasEvalError() ? QVariant() : value;
  }
  // the provider's own default, for the layer's own fields
  if ( mDataProvider && f.fieldOrigin( index ) == VlmFields::OriginProvider )
    return mDataProvider->defaultValue( f.fieldOriginIndex( index ) );
  return QVariant();
}

VlmDefaultValue VlmVectorLayer::defaultValueDefinition( int index ) const
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return VlmDefaultValue();
  return f.at( index ).defaultValueDefinition();
}

void VlmVectorLayer::setDefaultValueDefinition( int index, const VlmDefaultValue &definition )
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return;
  const QString name = f.at( index ).name();
  if ( definition.isValid() )
    mDefaultExpressionMap.insert( name, definition );
  else
    mDefaultExpressionMap.remove( name );
  updateFields();
}

VlmEditorWidgetSetup VlmVectorLayer::editorWidgetSetup( int index ) const
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return VlmEditorWidgetSetup();
  return f.at( index ).editorWidgetSetup();
}

void VlmVectorLayer::setEditorWidgetSetup( int index, const VlmEditorWidgetSetup &setup )
{
  const VlmFields f = fields();
  if ( index < 0 || index >= f.count() )
    return;
  const QString name = f.at( index ).name();
  if ( setup.isNull() )
    mFieldWidgetSetups.remove( name );
  else
    mFieldWidgetSetups.insert( name, setup );
  updateFields();
}

bool VlmVectorLayer::addJoin( const VlmVectorLayerJoinInfo &joinInfo )
{
  return mJoinBuffer->addJoin( joinInfo );
}

bool VlmVectorLayer::removeJoin( const QString &joinLayerId )
{
  return mJoinBuffer->removeJoin( joinLayerId );
}

QList<VlmVectorLayerJoinInfo> VlmVectorLayer::vectorJoins() const
{
  return mJoinBuffer->vectorJoins();
}

// Completes the layer once the others of the project are there: the joins find their layers, then
// the auxiliary layer named in the project file is loaded. It is loaded only if there is none yet,
// so a second call does not replace it.
void VlmVectorLayer::resolveReferences( VlmProject *project )
{
  VlmMapLayer::resolveReferences( project );
  mJoinBuffer->resolveReferences( project );
  if ( project && !mAuxiliaryLayer && !mAuxiliaryLayerKey.isEmpty() && project->auxiliaryStorage() )
    loadAuxiliaryLayer( *project->auxiliaryStorage(), mAuxiliaryLayerKey );
}

VlmAuxiliaryLayer *VlmVectorLayer::auxiliaryLayer()
{
  return mAuxiliaryLayer;
}

const VlmAuxiliaryLayer *VlmVectorLayer::auxiliaryLayer() const
{
  return mAuxiliaryLayer;
}

// Replaces the auxiliary layer and takes ownership of the new one; null just removes the old. Its
// fields reach this layer through an ordinary join, so the join has to go before the layer it
// refers to is deleted.
void VlmVectorLayer::setAuxiliaryLayer( VlmAuxiliaryLayer *layer )
{
  if ( layer == mAuxiliaryLayer )
    return;
  if ( mAuxiliaryLayer )
  {
    mJoinBuffer->removeJoin( mAuxiliaryLayer->id() );
    delete mAuxiliaryLayer;
    mAuxiliaryLayer = nullptr;
  }
  if ( layer )
  {
    mAuxiliaryLayer = layer;
    layer->setParent( this );
    // The name of the key field is kept apart from the layer, because it is what the project file
    // stores to find the auxiliary layer again.
    mAuxiliaryLayerKey = layer->joinInfo().targetFieldName();
    // Kept in editing mode so that a value written to one of its joined fields finds an open edit
    // buffer there.
    if ( !layer->isEditable() )
      layer->startEditing();
    addJoin( layer->joinInfo() );
  }
  updateFields();
}

// Loads the auxiliary layer for a key field, the remembered one when key is empty. Without a key,
// a valid storage, the field or a stored layer it returns false, and the present auxiliary layer
// stays.
bool VlmVectorLayer::loadAuxiliaryLayer( const VlmAuxiliaryStorage &storage, const QString &key )
{
  const QString keyName = key.isEmpty() ? mAuxiliaryLayerKey : key;
  if ( keyName.isEmpty() || !storage.isValid() )
    return false;
  const int index = fields().lookupField( keyName );
  if ( index < 0 )
    return false;
  VlmAuxiliaryLayer *layer = storage.loadAuxiliaryLayer( fields().at( index ), this );
  if ( !layer )
    return false;
  setAuxiliaryLayer( layer );
  return true;
}

bool VlmVectorLayer::isAuxiliaryField( int index, int &srcIndex ) const
{
  // Set before the first return, so that the out value is -1 whenever the answer is false.
  srcIndex = -1;
  if ( !mAuxiliaryLayer )
    return false;
  const VlmFields f = fields();
  int sourceIndex = -1;
  const VlmVectorLayerJoinInfo *info = mJoinBuffer->joinForFieldIndex( index, f, sourceIndex );
  if ( !info || info->joinLayerId() != mAuxiliaryLayer->id() )
    return false;
  srcIndex = sourceIndex;
  return true;
}

// Writes joins, computed fields and the settings kept by name, in the form that
// readFieldConfiguration() reads. Most sections are written even when they are empty.
void VlmVectorLayer::writeFieldConfiguration( QDomElement &layerElement, QDomDocument &document ) const
{
  QDomNode node = layerElement;
  mJoinBuffer->writeXml( node, document );

  QDomElement expressionFields = document.createElement( QStringLiteral( "expressionfields" ) );
  for ( const QPair<QString, VlmField> &fld : mExpressionFields )
  {
    QDomElement e = document.createElement( QStringLiteral( "field" ) );
    e.setAttribute( QStringLiteral( "expression" ), fld.first );
    e.setAttribute( QStringLiteral( "name" ), fld.second.name() );
    e.setAttribute( QStringLiteral( "comment" ), fld.second.comment() );
    e.setAttribute( QStringLiteral( "length" ), fld.second.length() );
    e.setAttribute( QStringLiteral( "precision" ), fld.second.precision() );
    e.setAttribute( QStringLiteral( "type" ), static_cast<int>( fld.second.type() ) );
    e.setAttribute( QStringLiteral( "subType" ), static_cast<int>( fld.second.subType() ) );
    e.setAttribute( QStringLiteral( "typeName" ), fld.second.typeName() );
    expressionFields.appendChild( e );
  }
  layerElement.appendChild( expressionFields );

  QDomElement aliases = document.createElement( QStringLiteral( "aliases" ) );
  for ( auto it = mAttributeAliasMap.constBegin(); it != mAttributeAliasMap.constEnd(); ++it )
  {
    QDomElement e = document.createElement( QStringLiteral( "alias" ) );
    e.setAttribute( QStringLiteral( "field" ), it.key() );
    e.setAttribute( QStringLiteral( "name" ), it.value() );
    aliases.appendChild( e );
  }
  layerElement.appendChild( aliases );

  QDomElement defaults = document.createElement( QStringLiteral( "defaults" ) );
  for ( auto it = mDefaultExpressionMap.constBegin(); it != mDefaultExpressionMap.constEnd(); ++it )
  {
    QDomElement e = document.createElement( QStringLiteral( "default" ) );
    e.setAttribute( QStringLiteral( "field" ), it.key() );
    e.setAttribute( QStringLiteral( "expression" ), it.value().expression() );
    e.setAttribute( QStringLiteral( "applyOnUpdate" ), it.value().applyOnUpdate() ? 1 : 0 );
    defaults.appendChild( e );
  }
  layerElement.appendChild( defaults );

  QDomElement constraints = document.createElement( QStringLiteral( "constraints" ) );
  // The names come from both maps, as a field can have an entry in one of them alone. They are
  // sorted because a set has no fixed order, and the same settings should give the same file.
  QSet<QString> names;
  for ( auto it = mFieldConstraints.constBegin(); it != mFieldConstraints.constEnd(); ++it )
    names.insert( it.key() );
  for ( auto it = mFieldConstraintExpressions.constBegin(); it != mFieldConstraintExpressions.constEnd(); ++it )
    names.insert( it.key() );
  QStringList sorted( names.begin(), names.end() );
  sorted.sort();
  for ( const QString &name : std::as_const( sorted ) )
  {
    QDomElement e = document.createElement( QStringLiteral( "constraint" ) );
    e.setAttribute( QStringLiteral( "field" ), name );
    // The constraints are stored as one number with a bit for each; a field known only by its
    // expression gets 0. The strengths follow as separate attributes, whose names end with the
    // number of their constraint.
    e.setAttribute( QStringLiteral( "constraints" ), static_cast<int>( mFieldConstraints.value( name ) ) );
    for ( VlmFieldConstraints::Constraint c : { VlmFieldConstraints::ConstraintNotNull, VlmFieldConstraints::ConstraintUnique, VlmFieldConstraints::ConstraintExpression } )
    {
      const auto key = qMakePair( name, c );
      if ( mFieldConstraintStrength.contains( key ) )
        e.setAttribute( QStringLiteral( "strength%1" ).arg( static_cast<int>( c ) ), static_cast<int>( mFieldConstraintStrength.value( key ) ) );
    }
    if ( mFieldConstraintExpressions.contains( name ) )
    {
      e.setAttribute( QStringLiteral( "exp" ), mFieldConstraintExpressions.value( name ).first );
      e.setAttribute( QStringLiteral( "desc" ), mFieldConstraintExpressions.value( name ).second );
    }
    constraints.appendChild( e );
  }
  layerElement.appendChild( constraints );

  QDomElement widgets = document.createElement( QStringLiteral( "fieldConfiguration" ) );
  for ( auto it = mFieldWidgetSetups.constBegin(); it != mFieldWidgetSetups.constEnd(); ++it )
  {
    QDomElement e = document.createElement( QStringLiteral( "field" ) );
    e.setAttribute( QStringLiteral( "name" ), it.key() );
    QDomElement widget = document.createElement( QStringLiteral( "editWidget" ) );
    widget.setAttribute( QStringLiteral( "type" ), it.value().type() );
    QDomElement config = document.createElement( QStringLiteral( "config" ) );
    // Each entry is written with its whole value: widget configurations hold nested maps and
    // lists (the value map of a value map widget), which a plain string would lose.
    const QVariantMap widgetConfig = it.value().config();
    for ( auto c = widgetConfig.constBegin(); c != widgetConfig.constEnd(); ++c )
    {
      QDomElement option = VlmXmlUtils::writeVariant( c.value(), document );
      option.setAttribute( QStringLiteral( "name" ), c.key() );
      config.appendChild( option );
    }
    widget.appendChild( config );
    e.appendChild( widget );
    widgets.appendChild( e );
  }
  layerElement.appendChild( widgets );

  QDomElement excludeWms = document.createElement( QStringLiteral( "excludeAttributesWMS" ) );
  QStringList wms( mExcludeAttributesWMS.begin(), mExcludeAttributesWMS.end() );
  // Sorted for the same reason as the constraint names: the set's own order could change from one
  // save to the next.
  wms.sort();
  for ( const QString &name : std::as_const( wms ) )
  {
    QDomElement e = document.createElement( QStringLiteral( "attribute" ) );
    e.appendChild( document.createTextNode( name ) );
    excludeWms.appendChild( e );
  }
  layerElement.appendChild( excludeWms );
  QDomElement excludeWfs = document.createElement( QStringLiteral( "excludeAttributesWFS" ) );
  QStringList wfs( mExcludeAttributesWFS.begin(), mExcludeAttributesWFS.end() );
  wfs.sort();
  for ( const QString &name : std::as_const( wfs ) )
  {
    QDomElement e = document.createElement( QStringLiteral( "attribute" ) );
    e.appendChild( document.createTextNode( name ) );
    excludeWfs.appendChild( e );
  }
  layerElement.appendChild( excludeWfs );

  if ( !mAuxiliaryLayerKey.isEmpty() )
  {
    QDomElement auxiliary = document.createElement( QStringLiteral( "auxiliaryLayer" ) );
    auxiliary.setAttribute( QStringLiteral( "key" ), mAuxiliaryLayerKey );
    layerElement.appendChild( auxiliary );
  }
}

// Replaces the whole field configuration. Each map is emptied before its section is read, so a
// missing section means no settings and not the old ones. One updatedFields signal follows when
// everything is in place.
void VlmVectorLayer::readFieldConfiguration( const QDomElement &layerElement )
{
  mJoinBuffer->readXml( layerElement );

  mExpressionFields.clear();
  const QDomElement expressionFields = layerElement.firstChildElement( QStringLiteral( "expressionfields" ) );
  for ( QDomElement e = expressionFields.firstChildElement( QStringLiteral( "field" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "field" ) ) )
  {
    VlmField fld( e.attribute( QStringLiteral( "name" ) ), static_cast<QVariant::Type>( e.attribute( QStringLiteral( "type" ) ).toInt() ),
                  e.attribute( QStringLiteral( "typeName" ) ), e.attribute( QStringLiteral( "length" ) ).toInt(),
                  e.attribute( QStringLiteral( "precision" ) ).toInt(), e.attribute( QStringLiteral( "comment" ) ),
                  static_cast<QVariant::Type>( e.attribute( QStringLiteral( "subType" ) ).toInt() ) );
    mExpressionFields << qMakePair( e.attribute( QStringLiteral( "expression" ) ), fld );
  }

  mAttributeAliasMap.clear();
  const QDomElement aliases = layerElement.firstChildElement( QStringLiteral( "aliases" ) );
  for ( QDomElement e = aliases.firstChildElement( QStringLiteral( "alias" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "alias" ) ) )
    mAttributeAliasMap.insert( e.attribute( QStringLiteral( "field" ) ), e.attribute( QStringLiteral( "name" ) ) );

  mDefaultExpressionMap.clear();
  const QDomElement defaults = layerElement.firstChildElement( QStringLiteral( "defaults" ) );
  for ( QDomElement e = defaults.firstChildElement( QStringLiteral( "default" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "default" ) ) )
  {
    const VlmDefaultValue value( e.attribute( QStringLiteral( "expression" ) ), e.attribute( QStringLiteral( "applyOnUpdate" ) ).toInt() );
    if ( value.isValid() )
      mDefaultExpressionMap.insert( e.attribute( QStringLiteral( "field" ) ), value );
  }

  mFieldConstraints.clear();
  mFieldConstraintStrength.clear();
  mFieldConstraintExpressions.clear();
  const QDomElement constraints = layerElement.firstChildElement( QStringLiteral( "constraints" ) );
  for ( QDomElement e = constraints.firstChildElement( QStringLiteral( "constraint" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "constraint" ) ) )
  {
    const QString name = e.attribute( QStringLiteral( "field" ) );
    // The mask keeps the three lowest bits, one for each constraint handled here, and drops what a
    // damaged file may add. Example: 13 & 7 gives 5.
    const VlmFieldConstraints::Constraints c( e.attribute( QStringLiteral( "constraints" ) ).toInt() & 7 );
    if ( c )
      mFieldConstraints.insert( name, c );
    for ( VlmFieldConstraints::Constraint one : { VlmFieldConstraints::ConstraintNotNull, VlmFieldConstraints::ConstraintUnique, VlmFieldConstraints::ConstraintExpression } )
    {
      const QString attribute = QStringLiteral( "strength%1" ).arg( static_cast<int>( one ) );
      if ( e.hasAttribute( attribute ) )
      {
        const int strength = e.attribute( attribute ).toInt();
        // The number is checked before the cast, so that the map holds defined strengths only. An
        // entry out of range is ignored, as if it had not been written.
        if ( strength >= VlmFieldConstraints::ConstraintStrengthHard && strength <= VlmFieldConstraints::ConstraintStrengthSoft )
          mFieldConstraintStrength.insert( qMakePair( name, one ), static_cast<VlmFieldConstraints::ConstraintStrength>( strength ) );
      }
    }
    if ( e.hasAttribute( QStringLiteral( "exp" ) ) && !e.attribute( QStringLiteral( "exp" ) ).isEmpty() )
      mFieldConstraintExpressions.insert( name, qMakePair( e.attribute( QStringLiteral( "exp" ) ), e.attribute( QStringLiteral( "desc" ) ) ) );
  }

  mFieldWidgetSetups.clear();
  const QDomElement widgets = layerElement.firstChildElement( QStringLiteral( "fieldConfiguration" ) );
  for ( QDomElement e = widgets.firstChildElement( QStringLiteral( "field" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "field" ) ) )
  {
    const QDomElement widget = e.firstChildElement( QStringLiteral( "editWidget" ) );
    QVariantMap config;
    const QDomElement configElement = widget.firstChildElement( QStringLiteral( "config" ) );
    for ( QDomElement o = configElement.firstChildElement( QStringLiteral( "Option" ) ); !o.isNull(); o = o.nextSiblingElement( QStringLiteral( "Option" ) ) )
    {
      QVariant value = VlmXmlUtils::readVariant( o );
      if ( !value.isValid() && o.attribute( QStringLiteral( "type" ) ) != QLatin1String( "invalid" ) )
      {
        // files written before nested values were kept: a type name and the value as text
        value = QVariant( o.attribute( QStringLiteral( "value" ) ) );
        // A type name that Qt does not know, or a value that cannot be converted, leaves the text.
        // Example: type int with the value 5 gives the number 5.
        const int type = QMetaType::type( o.attribute( QStringLiteral( "type" ) ).toLatin1().constData() );
        if ( type != QMetaType::UnknownType && value.canConvert( type ) )
          value.convert( type );
      }
      config.insert( o.attribute( QStringLiteral( "name" ) ), value );
    }
    const QString type = widget.attribute( QStringLiteral( "type" ) );
    if ( !type.isEmpty() )
      mFieldWidgetSetups.insert( e.attribute( QStringLiteral( "name" ) ), VlmEditorWidgetSetup( type, config ) );
  }

  auto readSet = []( const QDomElement & element )
  {
    QSet<QString> set;
    for ( QDomElement e = element.firstChildElement( QStringLiteral( "attribute" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "attribute" ) ) )
      set.insert( e.text() );
    return set;
  };
  mExcludeAttributesWMS = readSet( layerElement.firstChildElement( QStringLiteral( "excludeAttributesWMS" ) ) );
  mExcludeAttributesWFS = readSet( layerElement.firstChildElement( QStringLiteral( "excludeAttributesWFS" ) ) );

  const QDomElement auxiliary = layerElement.firstChildElement( QStringLiteral( "auxiliaryLayer" ) );
  // Without the element the attribute is empty, which clears a key from before. The layer itself
  // is loaded later, in resolveReferences().
  mAuxiliaryLayerKey = auxiliary.attribute( QStringLiteral( "key" ) );
  updateFields();
}

// forms, attribute table, conditional styles and actions

VlmEditFormConfig VlmVectorLayer::editFormConfig() const
{
  // Returns a copy that knows the present fields. Changes to the copy have no effect until it is
  // handed to setEditFormConfig().
  VlmEditFormConfig config = mEditFormConfig ? *mEditFormConfig : VlmEditFormConfig();
  config.setFields( fields() );
  return config;
}

void VlmVectorLayer::setEditFormConfig( const VlmEditFormConfig &editFormConfig )
{
  if ( mEditFormConfig && *mEditFormConfig == editFormConfig )
    return;
  mEditFormConfig.reset( new VlmEditFormConfig( editFormConfig ) );
  emit editFormConfigChanged();
}

VlmAttributeTableConfig VlmVectorLayer::attributeTableConfig() const
{
  VlmAttributeTableConfig config = mAttributeTableConfig ? *mAttributeTableConfig : VlmAttributeTableConfig();
  // The copy is adjusted to the present fields at each call; the stored configuration is not
  // changed by asking for it.
  config.update( fields() );
  return config;
}

void VlmVectorLayer::setAttributeTableConfig( const VlmAttributeTableConfig &attributeTableConfig )
{
  mAttributeTableConfig.reset( new VlmAttributeTableConfig( attributeTableConfig ) );
}

VlmConditionalLayerStyles *VlmVectorLayer::conditionalStyles() const
{
  // Made at the first request, so the result is not null even for a layer without such styles. The
  // layer keeps the object; writeFormsXml() leaves it out as long as nobody asked for it.
  if ( !mConditionalStyles )
    mConditionalStyles.reset( new VlmConditionalLayerStyles() );
  return mConditionalStyles.get();
}

VlmActionManager *VlmVectorLayer::actions()
{
  if ( !mActions )
    mActions.reset( new VlmActionManager( this ) );
  return mActions.get();
}

const VlmActionManager *VlmVectorLayer::actions() const
{
  // Asking for the actions of a const layer may have to create the manager first. The manager
  // works on a layer it can change, hence the cast.
  if ( !mActions )
    mActions.reset( new VlmActionManager( const_cast<VlmVectorLayer *>( this ) ) );
  return mActions.get();
}

// Reads the parts that are both chosen and present. A style without, say, an editform element
// leaves the layer's form as it is.
void VlmVectorLayer::readFormsXml( const QDomNode &node, VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories )
{
  if ( categories.testFlag( VlmMapLayer::Forms ) && !node.firstChildElement( QStringLiteral( "editform" ) ).isNull() )
  {
    // the form's initialisation code is read as text; loading never runs it
    VlmEditFormConfig config;
    config.setFields( fields() );
    config.readXml( node, context );
    setEditFormConfig( config );
  }
  if ( categories.testFlag( VlmMapLayer::AttributeTable ) && !node.namedItem( QStringLiteral( "attributetableconfig" ) ).isNull() )
  {
    VlmAttributeTableConfig config;
    config.readXml( node );
    setAttributeTableConfig( config );
  }
  if ( categories.testFlag( VlmMapLayer::Fields ) && !node.firstChildElement( QStringLiteral( "conditionalstyles" ) ).isNull() )
    conditionalStyles()->readXml( node, context );
  if ( categories.testFlag( VlmMapLayer::Actions ) && !node.namedItem( QStringLiteral( "attributeactions" ) ).isNull() )
    actions()->readXml( node );
}

// Writes only what was set or asked for. Reading such a style back then leaves the missing parts
// of the target layer alone.
void VlmVectorLayer::writeFormsXml( QDomNode &node, QDomDocument &doc, const VlmReadWriteContext &context, VlmMapLayer::StyleCategories categories ) const
{
  if ( categories.testFlag( VlmMapLayer::Forms ) && mEditFormConfig )
    mEditFormConfig->writeXml( node, context );
  if ( categories.testFlag( VlmMapLayer::AttributeTable ) && mAttributeTableConfig )
    mAttributeTableConfig->writeXml( node );
  if ( categories.testFlag( VlmMapLayer::Fields ) && mConditionalStyles )
    mConditionalStyles->writeXml( node, doc, context );
  if ( categories.testFlag( VlmMapLayer::Actions ) && mActions )
    mActions->writeXml( node );
}

// labeling

void VlmVectorLayer::setLabeling( VlmAbstractVectorLayerLabeling *labeling )
{
  // The layer owns the labeling, and null removes it. The same pointer must be ignored, as it
  // would be deleted and then stored.
  if ( labeling == mLabeling )
    return;
  delete mLabeling;
  mLabeling = labeling;
  // the fonts that the labels ask for and the system lacks (a replacement draws them)
  if ( mLabeling )
  {
    // Each missing family is named once, however many labeling rules use it. The signals follow
    // after the list is complete.
    QStringList missing;
    const QStringList providers = mLabeling->subProviders();
    for ( const QString &provider : providers )
    {
      const VlmTextFormat format = mLabeling->settings( provider ).format();
      const QString family = format.font().family();
      if ( !format.fontFound() && !missing.contains( family ) )
        missing << family;
    }
    for ( const QString &family : std::as_const( missing ) )
      emit labelingFontNotFound( this, family );
  }
}

// diagrams

void VlmVectorLayer::setDiagramRenderer( VlmDiagramRenderer *r )
{
  // Ownership passes to the layer here as well, with the same guard against deleting the renderer
  // that is about to be stored.
  if ( r == mDiagramRenderer )
    return;
  delete mDiagramRenderer;
  mDiagramRenderer = r;
  emit styleChanged();
}

void VlmVectorLayer::setDiagramLayerSettings( const VlmDiagramLayerSettings &s )
{
  // Later calls copy into the existing object, so a pointer to the settings stays valid when they
  // are changed.
  if ( !mDiagramLayerSettings )
    mDiagramLayerSettings = new VlmDiagramLayerSettings( s );
  else
    *mDiagramLayerSettings = s;
  emit styleChanged();
}

// The renderer needs a diagram to draw and at least one enabled entry in its settings; a renderer
// with all of them disabled counts as off.
bool VlmVectorLayer::diagramsEnabled() const
{
  if ( !mDiagramRenderer || !mDiagramRenderer->diagram() )
    return false;
  for ( const VlmDiagramSettings &s : mDiagramRenderer->diagramSettings() )
  {
    if ( s.enabled )
      return true;
  }
  return false;
}

void VlmVectorLayer::writeDiagramsXml( QDomElement &element, QDomDocument &doc, const VlmReadWriteContext &context ) const
{
  if ( mDiagramRenderer )
    mDiagramRenderer->writeXml( element, doc, context );
  if ( mDiagramLayerSettings )
    mDiagramLayerSettings->writeXml( element, doc );
}

// Replaces both the diagram renderer and the layer settings. If the style has no such elements the
// old objects are deleted and the layer is left without diagrams.
void VlmVectorLayer::readDiagramsXml( const QDomElement &element, const VlmReadWriteContext &context )
{
  VlmDiagramRenderer *r = nullptr;
  // The first of the two kinds that is found is used, in this order, and the search stops there.
  for ( const QString &tag : { QStringLiteral( "SingleCategoryDiagramRenderer" ), QStringLiteral( "LinearlyInterpolatedDiagramRenderer" ) } )
  {
    const QDomElement re = element.firstChildElement( tag );
    if ( !re.isNull() )
    {
      r = VlmDiagramRenderer::create( re, context );
      break;
    }
  }
  delete mDiagramRenderer;
  mDiagramRenderer = r;
  const QDomElement se = element.firstChildElement( QStringLiteral( "DiagramLayerSettings" ) );
  delete mDiagramLayerSettings;
  mDiagramLayerSettings = nullptr;
  if ( !se.isNull() )
  {
    mDiagramLayerSettings = new VlmDiagramLayerSettings();
    mDiagramLayerSettings->readXml( se );
  }
}
