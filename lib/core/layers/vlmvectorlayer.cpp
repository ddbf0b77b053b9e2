#include "vlmvectorlayer.h"

#include <algorithm>

#include "vlmabstractfeatureiterator.h"
#include "vlmcoordinatetransform.h"
#include "vlmexception.h"
#include "vlmgeometry.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTime>
#include <QUrlQuery>

namespace
{
  /**
   * Iterates over a snapshot of a memory layer's features, taken when the iterator is made:
   * features added later are not seen, and the layer may change (or go) while it runs. The
   * snapshot is a shared copy of the layer's map: taking it copies nothing, and the layer's
   * own map detaches when it changes.
   */
  class VlmMemoryFeatureIterator : public VlmAbstractFeatureIterator
  {
    public:
      VlmMemoryFeatureIterator( const QVector<VlmFeature> &features, const VlmCoordinateReferenceSystem &sourceCrs,
                                const VlmFeatureRequest &request )
        : VlmAbstractFeatureIterator( request )
        , mFeatures( features )
      {
        if ( request.destinationCrs().isValid() && sourceCrs.isValid() && !( request.destinationCrs() == sourceCrs ) )
          mTransform = VlmCoordinateTransform( sourceCrs, request.destinationCrs(), request.transformContext() );
        try
        {
          mFilterRect = filterRectToSourceCrs( mTransform );
        }
        catch ( const VlmCsException & )
        {
          // a filter rectangle that cannot be brought into the layer's system matches nothing
          mFeatures.clear();
        }
        if ( !mFilterRect.isNull() && request.flags() & VlmFeatureRequest::ExactIntersect )
          mFilterGeometry = VlmGeometry::fromRect( mFilterRect );
        prepareSimplification( request.simplifyMethod() );
      }

      bool prepareSimplification( const VlmSimplifyMethod &simplifyMethod ) override
      {
        mSimplify = simplifyMethod.methodType() != VlmSimplifyMethod::NoSimplification;
        mSimplifyTolerance = simplifyMethod.tolerance();
        return mSimplify;
      }

      bool rewind() override
      {
        if ( mClosed )
          return false;
        mNext = 0;
        mFetchedCount = 0;
        return true;
      }

      bool close() override
      {
        mClosed = true;
        mFeatures.clear();
        mNext = 0;
        return true;
      }

    protected:
      bool fetchFeature( VlmFeature &f ) override
      {
        if ( mClosed )
          return false;
        const int count = mFeatures.size();
        while ( mNext < count )
        {
          const VlmFeature &candidate = mFeatures.at( mNext );
          ++mNext;
          if ( !mFilterRect.isNull() )
          {
            if ( !candidate.hasGeometry() )
              continue;
            if ( !mFilterGeometry.isNull() ? !candidate.geometry().intersects( mFilterGeometry )
                 : !candidate.geometry().boundingBoxIntersects( mFilterRect ) )
              continue;
          }
          f = candidate;
          if ( mRequest.flags() & VlmFeatureRequest::NoGeometry )
            f.clearGeometry();
          else
          {
            geometryToDestinationCrs( f, mTransform );
            // the tolerance is in the units of the geometries handed out
            if ( mSimplify && f.hasGeometry() )
            {
              const VlmGeometry simplified = f.geometry().simplify( mSimplifyTolerance );
              if ( !simplified.isNull() )
                f.setGeometry( simplified );
            }
          }
          f.setValid( true );
          return true;
        }
        return false;
      }

    private:
      QVector<VlmFeature> mFeatures;
      int mNext = 0;
      VlmCoordinateTransform mTransform;
      VlmRectangle mFilterRect;
      VlmGeometry mFilterGeometry;
      bool mSimplify = false;
      double mSimplifyTolerance = 0;
  };

  VlmWkbTypes::Type geometryTypeFromWord( const QString &word, bool &ok )
  {
    static const QMap<QString, VlmWkbTypes::Type> types
    {
      { QStringLiteral( "point" ), VlmWkbTypes::Point },
      { QStringLiteral( "linestring" ), VlmWkbTypes::LineString },
      { QStringLiteral( "polygon" ), VlmWkbTypes::Polygon },
      { QStringLiteral( "multipoint" ), VlmWkbTypes::MultiPoint },
      { QStringLiteral( "multilinestring" ), VlmWkbTypes::MultiLineString },
      { QStringLiteral( "multipolygon" ), VlmWkbTypes::MultiPolygon },
      { QStringLiteral( "none" ), VlmWkbTypes::NoGeometry },
    };
    const auto it = types.constFind( word.trimmed().toLower() );
    ok = it != types.constEnd();
    return ok ? it.value() : VlmWkbTypes::Unknown;
  }

  // "name:type(length,precision)" with the type and its sizes optional
  bool fieldFromDefinition( const QString &definition, VlmField &field )
  {
    static const QRegularExpression re( QStringLiteral( "^([^:]+)(?::([a-zA-Z]+)(?:\\((-?\\d+)(?:,(-?\\d+))?\\))?)?$" ) );
    const QRegularExpressionMatch m = re.match( definition.trimmed() );
    if ( !m.hasMatch() )
      return false;
    const QString typeName = m.captured( 2 ).toLower();
    QVariant::Type type = QVariant::String;
    if ( typeName.isEmpty() || typeName == QLatin1String( "string" ) )
      type = QVariant::String;
    else if ( typeName == QLatin1String( "integer" ) || typeName == QLatin1String( "int" ) )
      type = QVariant::Int;
    else if ( typeName == QLatin1String( "long" ) || typeName == QLatin1String( "int8" ) )
      type = QVariant::LongLong;
    else if ( typeName == QLatin1String( "double" ) || typeName == QLatin1String( "real" ) )
      type = QVariant::Double;
    else if ( typeName == QLatin1String( "bool" ) || typeName == QLatin1String( "boolean" ) )
      type = QVariant::Bool;
    else if ( typeName == QLatin1String( "date" ) )
      type = QVariant::Date;
    else if ( typeName == QLatin1String( "time" ) )
      type = QVariant::Time;
    else if ( typeName == QLatin1String( "datetime" ) )
      type = QVariant::DateTime;
    else
      return false;
    const int length = m.captured( 3 ).isEmpty() ? 0 : m.captured( 3 ).toInt();
    const int precision = m.captured( 4 ).isEmpty() ? 0 : m.captured( 4 ).toInt();
    field = VlmField( m.captured( 1 ).trimmed(), type, typeName.isEmpty() ? QStringLiteral( "string" ) : typeName, length, precision );
    return true;
  }
} // namespace

VlmVectorLayer::VlmVectorLayer( const QString &path, const QString &baseName, const QString &providerLib,
                                const VlmVectorLayer::LayerOptions & )
  : VlmMapLayer( VlmMapLayer::VectorLayer, baseName, path )
  , mProviderKey( providerLib.isEmpty() ? QStringLiteral( "ogr" ) : providerLib )
{
  // only the memory provider is available; other layers are not valid
  if ( mProviderKey == QLatin1String( "memory" ) )
    setValid( parseMemorySource( path ) );
}

VlmVectorLayer::VlmVectorLayer( const VlmFields &fields, VlmWkbTypes::Type wkbType, const VlmCoordinateReferenceSystem &crs,
                                const QString &baseName )
  : VlmMapLayer( VlmMapLayer::VectorLayer, baseName )
  , mProviderKey( QStringLiteral( "memory" ) )
  , mFields( fields )
  , mWkbType( wkbType )
  , mCrs( crs )
{
  setCrs( crs, false );
  setValid( true );
}

VlmVectorLayer::~VlmVectorLayer() = default;

bool VlmVectorLayer::parseMemorySource( const QString &source )
{
  const int question = source.indexOf( '?' );
  bool ok = false;
  const VlmWkbTypes::Type type = geometryTypeFromWord( question < 0 ? source : source.left( question ), ok );
  if ( !ok )
    return false;
  VlmFields fields;
  VlmCoordinateReferenceSystem crs;
  if ( question >= 0 )
  {
    const QUrlQuery query( source.mid( question + 1 ) );
    for ( const auto &item : query.queryItems( QUrl::FullyDecoded ) )
    {
      if ( item.first == QLatin1String( "crs" ) )
      {
        if ( !crs.createFromString( item.second ) )
          return false;
      }
      else if ( item.first == QLatin1String( "field" ) )
      {
        VlmField field;
        if ( !fieldFromDefinition( item.second, field ) || !fields.append( field ) )
          return false;
      }
      // other items (a spatial index, say) do not change what the layer holds
    }
  }
  mWkbType = type;
  mFields = fields;
  mCrs = crs;
  setCrs( crs, false );
  return true;
}

VlmFeatureIterator VlmVectorLayer::getFeatures( const VlmFeatureRequest &request ) const
{
  QVector<VlmFeature> snapshot;
  {
    QReadLocker locker( &mLock );
    if ( request.filterType() == VlmFeatureRequest::FilterFid )
    {
      // the features are kept in ascending id order
      const VlmFeatureId fid = request.filterFid();
      const auto it = std::lower_bound( mFeatures.constBegin(), mFeatures.constEnd(), fid,
      []( const VlmFeature & f, VlmFeatureId id ) { return f.id() < id; } );
      if ( it != mFeatures.constEnd() && it->id() == fid )
        snapshot.append( *it );
    }
    else if ( request.filterType() == VlmFeatureRequest::FilterFids )
    {
      const VlmFeatureIds &fids = request.filterFids();
      for ( const VlmFeature &f : mFeatures )
        if ( fids.contains( f.id() ) )
          snapshot.append( f );
    }
    else
      snapshot = mFeatures; // shared, not copied
  }
  return VlmFeatureIterator( new VlmMemoryFeatureIterator( snapshot, mCrs, request ) );
}

long long VlmVectorLayer::featureCount() const
{
  QReadLocker locker( &mLock );
  return isValid() ? mFeatures.size() : -1;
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
  scope->setVariable( QStringLiteral( "layer_crs" ), mCrs.authid(), true );
  scope->setFields( mFields );
  return scope;
}

bool VlmVectorLayer::addFeatureLocked( VlmFeature &feature )
{
  if ( !isValid() )
    return false;
  VlmAttributes attributes = feature.attributes();
  if ( attributes.size() > mFields.count() )
    return false;
  while ( attributes.size() < mFields.count() )
    attributes << QVariant();
  VlmFeature stored( feature );
  stored.setFields( mFields, false );
  stored.setAttributes( attributes );
  if ( mWkbType == VlmWkbTypes::NoGeometry )
    stored.clearGeometry();
  stored.setId( mNextFeatureId++ );
  stored.setValid( true );
  // ids only grow, so appending keeps the ascending id order
  mFeatures.append( stored );
  feature.setId( stored.id() );
  return true;
}

bool VlmVectorLayer::addFeature( VlmFeature &feature, VlmFeatureSink::Flags )
{
  bool added = false;
  {
    QWriteLocker locker( &mLock );
    added = addFeatureLocked( feature );
  }
  // announced outside the lock, so that receivers can read the layer
  if ( added )
    emit featureAdded( feature.id() );
  return added;
}

bool VlmVectorLayer::addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags )
{
  bool result = true;
  QList<VlmFeatureId> added;
  {
    QWriteLocker locker( &mLock );
    for ( VlmFeature &f : features )
    {
      if ( addFeatureLocked( f ) )
        added << f.id();
      else
        result = false;
    }
  }
  for ( VlmFeatureId fid : std::as_const( added ) )
    emit featureAdded( fid );
  return result;
}

VlmVectorLayer *VlmVectorLayer::clone() const
{
  VlmVectorLayer *layer = nullptr;
  if ( mProviderKey == QLatin1String( "memory" ) && source().isEmpty() )
    layer = new VlmVectorLayer( mFields, mWkbType, mCrs, name() );
  else
    layer = new VlmVectorLayer( source(), name(), mProviderKey );
  VlmMapLayer::clone( layer );
  {
    QReadLocker locker( &mLock );
    layer->mFeatures = mFeatures;
    layer->mNextFeatureId = mNextFeatureId;
  }
  QDomDocument style( QStringLiteral( "velm" ) );
  QString errorMsg;
  exportNamedStyle( style, errorMsg );
  if ( errorMsg.isEmpty() )
    layer->importNamedStyle( style, errorMsg );
  return layer;
}

VlmMapLayerRenderer *VlmVectorLayer::createMapRenderer( VlmRenderContext &rendererContext )
{
  Q_UNUSED( rendererContext )
  return nullptr;
}

VlmRectangle VlmVectorLayer::extent() const
{
  QReadLocker locker( &mLock );
  VlmRectangle rect;
  bool first = true;
  for ( const VlmFeature &f : mFeatures )
  {
    if ( !f.hasGeometry() )
      continue;
    const VlmRectangle box = f.geometry().boundingBox();
    if ( first )
    {
      rect = box;
      first = false;
    }
    else
      rect.combineExtentWith( box );
  }
  return rect;
}

bool VlmVectorLayer::isSpatial() const
{
  return mWkbType != VlmWkbTypes::NoGeometry && mWkbType != VlmWkbTypes::Unknown;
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
  if ( mProviderKey == QLatin1String( "memory" ) )
  {
    QWriteLocker locker( &mLock );
    mFeatures.clear();
    mNextFeatureId = 1;
    setValid( parseMemorySource( source() ) );
  }
  return true;
}

bool VlmVectorLayer::writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const
{
  Q_UNUSED( context )
  QDomElement e = layer_node.toElement();
  if ( e.isNull() )
    return false;
  e.setAttribute( QStringLiteral( "type" ), QStringLiteral( "vector" ) );
  e.setAttribute( QStringLiteral( "wkbType" ), VlmWkbTypes::displayString( mWkbType ) );
  QDomElement provider = document.createElement( QStringLiteral( "provider" ) );
  provider.appendChild( document.createTextNode( mProviderKey ) );
  e.appendChild( provider );
  return true;
}
