/*
 * Holds a project's snapping settings, global values plus settings for single vector layers, and
 * moves them to and from the project's XML. The layer settings are keyed by raw pointers, and the
 * parallel table mGuards tells whether a layer still exists; lookups skip entries whose guard is
 * null, so both tables have to be filled and emptied together. Settings of layers that the project
 * could not load are kept as plain attributes in mUnloadedLayerSettings and written back.
 * readProject() resolves layer ids through the project, so the layers must be in the project
 * before it runs.
 */
#include "vlmsnappingconfig.h"
#include "vlmproject.h"
#include "vlmvectorlayer.h"

#include <QDomElement>
#include <QMap>

VlmSnappingConfig::IndividualLayerSettings::IndividualLayerSettings( bool enabled, VlmSnappingConfig::SnappingType type, double tolerance, VlmTolerance::UnitType units )
  : mValid( true )
  , mEnabled( enabled )
  , mType( type )
  , mTolerance( tolerance )
  , mUnits( units )
{
}

bool VlmSnappingConfig::IndividualLayerSettings::operator==( const VlmSnappingConfig::IndividualLayerSettings &other ) const
{
  // Tolerances are compared exactly: 12 and 12.0001 make the settings differ.
  return mValid == other.mValid && mEnabled == other.mEnabled && mType == other.mType
         && mTolerance == other.mTolerance && mUnits == other.mUnits;
}

VlmSnappingConfig::VlmSnappingConfig( VlmProject *project )
  : mProject( project )
{
  reset();
}

bool VlmSnappingConfig::operator==( const VlmSnappingConfig &other ) const
{
  // The layer settings are compared through individualLayerSettings(), so leftover entries of
  // deleted layers do not make two configurations differ. The project takes no part in the
  // comparison.
  return mEnabled == other.mEnabled && mMode == other.mMode && mType == other.mType && mTolerance == other.mTolerance
         && mUnits == other.mUnits && mIntersectionSnapping == other.mIntersectionSnapping
         && individualLayerSettings() == other.individualLayerSettings();
}

void VlmSnappingConfig::reset()
{
  // The global values are set first because the layer entries below copy them: a vector layer of
  // the project starts disabled, with vertex snapping and a tolerance of 12 pixels.
  mEnabled = false;
  mMode = ActiveLayer;
  mType = Vertex;
  mTolerance = 12;
  mUnits = VlmTolerance::Pixels;
  mIntersectionSnapping = false;
  mIndividualLayerSettings.clear();
  mGuards.clear();
  if ( mProject )
  {
    const QMap<QString, VlmMapLayer *> layers = mProject->mapLayers();
    for ( VlmMapLayer *layer : layers )
      if ( VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer ) )
      {
        mIndividualLayerSettings.insert( vl, IndividualLayerSettings( false, mType, mTolerance, mUnits ) );
        mGuards.insert( vl, vl );
      }
  }
}

QHash<VlmVectorLayer *, VlmSnappingConfig::IndividualLayerSettings> VlmSnappingConfig::individualLayerSettings() const
{
  QHash<VlmVectorLayer *, IndividualLayerSettings> result;
  for ( auto it = mIndividualLayerSettings.constBegin(); it != mIndividualLayerSettings.constEnd(); ++it )
  {
    // The key of a deleted layer is a dangling pointer: it still serves for the lookup but must
    // not reach a caller, who would dereference it.
    if ( mGuards.value( it.key() ).isNull() )
      continue;
    result.insert( it.key(), it.value() );
  }
  return result;
}

VlmSnappingConfig::IndividualLayerSettings VlmSnappingConfig::individualLayerSettings( VlmVectorLayer *vl ) const
{
  // A layer that was never added has no guard, so it gets default-constructed settings just as a
  // null or deleted one does.
  return vl && !mGuards.value( vl ).isNull() ? mIndividualLayerSettings.value( vl ) : IndividualLayerSettings();
}

void VlmSnappingConfig::setIndividualLayerSettings( VlmVectorLayer *vl, const VlmSnappingConfig::IndividualLayerSettings &individualLayerSettings )
{
  if ( !vl )
    return;
  mIndividualLayerSettings.insert( vl, individualLayerSettings );
  // The guard is renewed as well, since a new layer may sit at the address of a deleted one.
  mGuards.insert( vl, vl );
}

namespace
{
  // These names are stored in project files, so a name changed here must also be understood by
  // typeFromName().
  QString typeName( VlmSnappingConfig::SnappingType type )
  {
    switch ( type )
    {
      case VlmSnappingConfig::Vertex:
        return QStringLiteral( "vertex" );
      case VlmSnappingConfig::VertexAndSegment:
        return QStringLiteral( "vertex_and_segment" );
      case VlmSnappingConfig::Segment:
        return QStringLiteral( "segment" );
    }
    // Reached only for a value outside the enumeration, such as one cast from an integer.
    return QStringLiteral( "vertex" );
  }

  // The match is exact and case-sensitive: "Segment", like a missing attribute, gives def.
  VlmSnappingConfig::SnappingType typeFromName( const QString &name, VlmSnappingConfig::SnappingType def )
  {
    if ( name == QLatin1String( "vertex" ) )
      return VlmSnappingConfig::Vertex;
    if ( name == QLatin1String( "vertex_and_segment" ) )
      return VlmSnappingConfig::VertexAndSegment;
    if ( name == QLatin1String( "segment" ) )
      return VlmSnappingConfig::Segment;
    return def;
  }

  VlmTolerance::UnitType unitsFromInt( int value, VlmTolerance::UnitType def )
  {
    // The number comes from a file, so its range is checked before the cast. The check relies on
    // LayerUnits and ProjectUnits being the lowest and highest units.
    return value >= VlmTolerance::LayerUnits && value <= VlmTolerance::ProjectUnits ? static_cast<VlmTolerance::UnitType>( value ) : def;
  }
}

void VlmSnappingConfig::readProject( const QDomDocument &doc )
{
  const QDomElement element = doc.documentElement().firstChildElement( QStringLiteral( "snapping-settings" ) );
  // A document without the element leaves the configuration as it was.
  if ( element.isNull() )
    return;
  mEnabled = element.attribute( QStringLiteral( "enabled" ) ) == QLatin1String( "1" );
  const int mode = element.attribute( QStringLiteral( "mode" ) ).toInt();
  // A number outside the range of modes falls back to ActiveLayer instead of being cast to a mode
  // that does not exist.
  mMode = mode >= ActiveLayer && mode <= AdvancedConfiguration ? static_cast<SnappingMode>( mode ) : ActiveLayer;
  mType = typeFromName( element.attribute( QStringLiteral( "type" ) ), Vertex );
  mTolerance = element.attribute( QStringLiteral( "tolerance" ) ).toDouble();
  mUnits = unitsFromInt( element.attribute( QStringLiteral( "unit" ), QStringLiteral( "1" ) ).toInt(), VlmTolerance::Pixels );
  mIntersectionSnapping = element.attribute( QStringLiteral( "intersection-snapping" ) ) == QLatin1String( "1" );

  // The three tables are emptied together, so that nothing read earlier mixes with the settings of
  // this document.
  mIndividualLayerSettings.clear();
  mGuards.clear();
  mUnloadedLayerSettings.clear();
  const QDomElement layers = element.firstChildElement( QStringLiteral( "individual-layer-settings" ) );
  for ( QDomElement e = layers.firstChildElement( QStringLiteral( "layer-setting" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "layer-setting" ) ) )
  {
    VlmVectorLayer *vl = mProject ? qobject_cast<VlmVectorLayer *>( mProject->mapLayer( e.attribute( QStringLiteral( "id" ) ) ) ) : nullptr;
    if ( !vl )
    {
      // A layer that the project knows but could not load keeps its settings as text, so that
      // saving the project does not lose them. A setting for any other unresolved id is dropped.
      if ( mProject && mProject->isUnloadedLayer( e.attribute( QStringLiteral( "id" ) ) ) )
      {
        // Every attribute is copied instead of a fixed list, so those that this code does not
        // interpret survive as well.
        QMap<QString, QString> attributes;
        const QDomNamedNodeMap map = e.attributes();
        for ( int i = 0; i < map.count(); ++i )
          attributes.insert( map.item( i ).nodeName(), map.item( i ).nodeValue() );
        mUnloadedLayerSettings.insert( e.attribute( QStringLiteral( "id" ) ), attributes );
      }
      continue;
    }
    const IndividualLayerSettings settings( e.attribute( QStringLiteral( "enabled" ) ) == QLatin1String( "1" ),
                                            typeFromName( e.attribute( QStringLiteral( "type" ) ), Vertex ),
                                            e.attribute( QStringLiteral( "tolerance" ) ).toDouble(),
                                            unitsFromInt( e.attribute( QStringLiteral( "units" ) ).toInt(), VlmTolerance::Pixels ) );
    mIndividualLayerSettings.insert( vl, settings );
    mGuards.insert( vl, vl );
  }
}

void VlmSnappingConfig::writeProject( QDomDocument &doc )
{
  QDomElement root = doc.documentElement();
  // The settings are appended to the document element, so the caller must have created it.
  if ( root.isNull() )
    return;
  QDomElement element = doc.createElement( QStringLiteral( "snapping-settings" ) );
  element.setAttribute( QStringLiteral( "enabled" ), mEnabled ? 1 : 0 );
  element.setAttribute( QStringLiteral( "mode" ), static_cast<int>( mMode ) );
  element.setAttribute( QStringLiteral( "type" ), typeName( mType ) );
  element.setAttribute( QStringLiteral( "tolerance" ), mTolerance );
  element.setAttribute( QStringLiteral( "unit" ), static_cast<int>( mUnits ) );
  element.setAttribute( QStringLiteral( "intersection-snapping" ), mIntersectionSnapping ? 1 : 0 );
  QDomElement layers = doc.createElement( QStringLiteral( "individual-layer-settings" ) );
  const QHash<VlmVectorLayer *, IndividualLayerSettings> settings = individualLayerSettings();
  // in layer id order: the hash's order changes from process to process
  QMap<QString, VlmVectorLayer *> byId;
  for ( auto it = settings.constBegin(); it != settings.constEnd(); ++it )
    byId.insert( it.key()->id(), it.key() );
  // with the settings of the layers that the project could not load, as they were read
  for ( auto it = mUnloadedLayerSettings.constBegin(); it != mUnloadedLayerSettings.constEnd(); ++it )
    if ( !byId.contains( it.key() ) && mProject && mProject->isUnloadedLayer( it.key() ) )
      byId.insert( it.key(), nullptr );
  for ( auto byIdIt = byId.constBegin(); byIdIt != byId.constEnd(); ++byIdIt )
  {
    VlmVectorLayer *layer = byIdIt.value();
    // A null layer marks an id whose settings come from mUnloadedLayerSettings. A layer with live
    // settings is already in byId and takes precedence over the stored text.
    if ( !layer )
    {
      QDomElement e = doc.createElement( QStringLiteral( "layer-setting" ) );
      const QMap<QString, QString> attributes = mUnloadedLayerSettings.value( byIdIt.key() );
      for ( auto a = attributes.constBegin(); a != attributes.constEnd(); ++a )
        e.setAttribute( a.key(), a.value() );
      layers.appendChild( e );
      continue;
    }
    // Used below without a check: a non-null layer in byId was taken from this same hash, so it is
    // found.
    const auto it = settings.constFind( layer );
    QDomElement e = doc.createElement( QStringLiteral( "layer-setting" ) );
    e.setAttribute( QStringLiteral( "id" ), layer->id() );
    e.setAttribute( QStringLiteral( "enabled" ), it->enabled() ? 1 : 0 );
    e.setAttribute( QStringLiteral( "type" ), typeName( it->type() ) );
    e.setAttribute( QStringLiteral( "tolerance" ), it->tolerance() );
    // The attribute is "units" here but "unit" on the parent element, and readProject() expects
    // exactly these spellings.
    e.setAttribute( QStringLiteral( "units" ), static_cast<int>( it->units() ) );
    layers.appendChild( e );
  }
  element.appendChild( layers );
  root.appendChild( element );
}

bool VlmSnappingConfig::addLayers( const QList<VlmMapLayer *> &layers )
{
  bool changed = false;
  for ( VlmMapLayer *layer : layers )
  {
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer );
    // A live guard means that the layer already has settings, which must not be overwritten. An
    // entry left at a reused address has a null guard and is replaced.
    if ( vl && vl->isSpatial() && mGuards.value( vl ).isNull() )
    {
      // New layers start disabled and copy the current global type, tolerance and units; later
      // changes to the global values do not reach them.
      mIndividualLayerSettings.insert( vl, IndividualLayerSettings( false, mType, mTolerance, mUnits ) );
      mGuards.insert( vl, vl );
      changed = true;
    }
  }
  return changed;
}

bool VlmSnappingConfig::removeLayers( const QList<VlmMapLayer *> &layers )
{
  bool changed = false;
  for ( VlmMapLayer *layer : layers )
  {
    VlmVectorLayer *vl = qobject_cast<VlmVectorLayer *>( layer );
    // remove() tells whether there was an entry, so a layer without settings does not count as a
    // change.
    if ( vl && mIndividualLayerSettings.remove( vl ) )
    {
      mGuards.remove( vl );
      changed = true;
    }
  }
  return changed;
}

void VlmSnappingConfig::setProject( VlmProject *project )
{
  // Setting the same project again keeps the settings, while a different one discards them through
  // reset(), since they are tied to the layers of the old project.
  if ( mProject == project )
    return;
  mProject = project;
  reset();
}
