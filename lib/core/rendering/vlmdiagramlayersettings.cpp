/*
 * Keeps a layer's diagram placement and drawing options, copies them, and moves them to and from
 * XML. The settings own their renderer through a raw pointer, so copying clones it, while
 * replacing or destroying deletes it. The XML methods handle the placement values and the
 * data-defined properties; they touch neither the renderer nor the coordinate transform, which
 * have to be stored and restored separately. Field lookup joins what the renderer uses with what
 * the data-defined properties use.
 */
#include "vlmdiagramlayersettings.h"
#include "vlmdiagramrenderer.h"

// The table is a function-local static, built on the first call and shared by later ones. readXml
// and writeXml both pass it to the property collection, so a property needs its entry here under
// its Property key to be described to either of them.
const VlmPropertiesDefinition &VlmDiagramLayerSettings::propertyDefinitions()
{
  static const VlmPropertiesDefinition definitions
  {
    { BackgroundColor, VlmPropertyDefinition( QStringLiteral( "backgroundColor" ), QStringLiteral( "Background color" ), VlmPropertyDefinition::ColorWithAlpha ) },
    { StrokeColor, VlmPropertyDefinition( QStringLiteral( "strokeColor" ), QStringLiteral( "Stroke color" ), VlmPropertyDefinition::ColorWithAlpha ) },
    { StrokeWidth, VlmPropertyDefinition( QStringLiteral( "strokeWidth" ), QStringLiteral( "Stroke width" ), VlmPropertyDefinition::StrokeWidth ) },
    { PositionX, VlmPropertyDefinition( QStringLiteral( "positionX" ), QStringLiteral( "Position (X)" ), VlmPropertyDefinition::Double ) },
    { PositionY, VlmPropertyDefinition( QStringLiteral( "positionY" ), QStringLiteral( "Position (Y)" ), VlmPropertyDefinition::Double ) },
    { Distance, VlmPropertyDefinition( QStringLiteral( "distance" ), QStringLiteral( "Placement distance" ), VlmPropertyDefinition::DoublePositive ) },
    { Priority, VlmPropertyDefinition( QStringLiteral( "priority" ), QStringLiteral( "Placement priority" ), VlmPropertyDefinition::DoublePositive ) },
    { ZIndex, VlmPropertyDefinition( QStringLiteral( "zIndex" ), QStringLiteral( "Placement z-index" ), VlmPropertyDefinition::Double ) },
    { IsObstacle, VlmPropertyDefinition( QStringLiteral( "isObstacle" ), QStringLiteral( "Diagram is an obstacle" ), VlmPropertyDefinition::Boolean ) },
    { Show, VlmPropertyDefinition( QStringLiteral( "show" ), QStringLiteral( "Show diagram" ), VlmPropertyDefinition::Boolean ) },
    { AlwaysShow, VlmPropertyDefinition( QStringLiteral( "alwaysShow" ), QStringLiteral( "Always show diagram" ), VlmPropertyDefinition::Boolean ) },
    { StartAngle, VlmPropertyDefinition( QStringLiteral( "startAngle" ), QStringLiteral( "Pie chart start angle" ), VlmPropertyDefinition::Rotation ) },
  };
  return definitions;
}

VlmDiagramLayerSettings::VlmDiagramLayerSettings() = default;

// A null renderer stays null in the copy. A new member must be added both here and in the
// assignment operator, since neither is generated.
VlmDiagramLayerSettings::VlmDiagramLayerSettings( const VlmDiagramLayerSettings &rh )
  : mCt( rh.mCt )
  , mPlacement( rh.mPlacement )
  , mPlacementFlags( rh.mPlacementFlags )
  , mPriority( rh.mPriority )
  , mZIndex( rh.mZIndex )
  , mObstacle( rh.mObstacle )
  , mDistance( rh.mDistance )
  , mRenderer( rh.mRenderer ? rh.mRenderer->clone() : nullptr )
  , mShowAll( rh.mShowAll )
  , mDataDefinedProperties( rh.mDataDefinedProperties )
{
}

VlmDiagramLayerSettings &VlmDiagramLayerSettings::operator=( const VlmDiagramLayerSettings &rh )
{
  if ( this == &rh )
    return *this;
  mCt = rh.mCt;
  mPlacement = rh.mPlacement;
  mPlacementFlags = rh.mPlacementFlags;
  mPriority = rh.mPriority;
  mZIndex = rh.mZIndex;
  mObstacle = rh.mObstacle;
  mDistance = rh.mDistance;
  // The clone is made before the old renderer is deleted, so if cloning throws, mRenderer still
  // points to a live object.
  VlmDiagramRenderer *r = rh.mRenderer ? rh.mRenderer->clone() : nullptr;
  delete mRenderer;
  mRenderer = r;
  mShowAll = rh.mShowAll;
  mDataDefinedProperties = rh.mDataDefinedProperties;
  return *this;
}

VlmDiagramLayerSettings::~VlmDiagramLayerSettings()
{
  delete mRenderer;
}

void VlmDiagramLayerSettings::setRenderer( VlmDiagramRenderer *diagramRenderer )
{
  // Handing back the current renderer must do nothing: going on would delete it and then keep the
  // dangling pointer. Passing null just drops the current renderer.
  if ( diagramRenderer == mRenderer )
    return;
  delete mRenderer;
  mRenderer = diagramRenderer;
}

VlmCoordinateTransform VlmDiagramLayerSettings::coordinateTransform() const
{
  return mCt;
}

void VlmDiagramLayerSettings::setCoordinateTransform( const VlmCoordinateTransform &transform )
{
  mCt = transform;
}

// Each attribute has a fallback equal to the member's initial value, so an element without
// attributes gives default settings. The fallback covers only a missing attribute: text that is
// not a number converts to 0, so a priority of "abc" becomes 0, not 5.
void VlmDiagramLayerSettings::readXml( const QDomElement &elem )
{
  const QDomElement properties = elem.firstChildElement( QStringLiteral( "properties" ) );
  // Without a "properties" child the collection is emptied, so that properties from an earlier
  // read do not linger.
  if ( !properties.isNull() )
    mDataDefinedProperties.readXml( properties, propertyDefinitions() );
  else
    mDataDefinedProperties.clear();
  // The number is checked before the cast because it must name a Placement, from 0 (AroundPoint)
  // to 5 (Free). A stored 6 or -1 falls back to AroundPoint.
  const int placement = elem.attribute( QStringLiteral( "placement" ), QStringLiteral( "0" ) ).toInt();
  mPlacement = ( placement >= AroundPoint && placement <= Free ) ? static_cast<Placement>( placement ) : AroundPoint;
  // The flags are stored as one integer of combined bits: 3 means OnLine and AboveLine, 1 | 2.
  mPlacementFlags = static_cast<LinePlacementFlags>( elem.attribute( QStringLiteral( "linePlacementFlags" ), QStringLiteral( "1" ) ).toInt() );
  mPriority = elem.attribute( QStringLiteral( "priority" ), QStringLiteral( "5" ) ).toInt();
  mZIndex = elem.attribute( QStringLiteral( "zIndex" ), QStringLiteral( "0" ) ).toDouble();
  mObstacle = elem.attribute( QStringLiteral( "obstacle" ), QStringLiteral( "0" ) ).toInt() != 0;
  mDistance = elem.attribute( QStringLiteral( "dist" ), QStringLiteral( "0" ) ).toDouble();
  mShowAll = elem.attribute( QStringLiteral( "showAll" ), QStringLiteral( "1" ) ).toInt() != 0;
}

// Attribute names here must match those in readXml. Booleans are written as 1 or 0, and doubles
// with 17 significant digits, enough for a finite double to read back unchanged.
void VlmDiagramLayerSettings::writeXml( QDomElement &layerElem, QDomDocument &doc ) const
{
  QDomElement e = doc.createElement( QStringLiteral( "DiagramLayerSettings" ) );
  QDomElement properties = doc.createElement( QStringLiteral( "properties" ) );
  mDataDefinedProperties.writeXml( properties, propertyDefinitions() );
  e.appendChild( properties );
  e.setAttribute( QStringLiteral( "placement" ), static_cast<int>( mPlacement ) );
  e.setAttribute( QStringLiteral( "linePlacementFlags" ), static_cast<int>( mPlacementFlags ) );
  e.setAttribute( QStringLiteral( "priority" ), mPriority );
  e.setAttribute( QStringLiteral( "zIndex" ), QString::number( mZIndex, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "obstacle" ), mObstacle ? 1 : 0 );
  e.setAttribute( QStringLiteral( "dist" ), QString::number( mDistance, 'g', 17 ) );
  e.setAttribute( QStringLiteral( "showAll" ), mShowAll ? 1 : 0 );
  layerElem.appendChild( e );
}

bool VlmDiagramLayerSettings::prepare( const VlmExpressionContext &context ) const
{
  return mDataDefinedProperties.prepare( context );
}

// Without a renderer the result still holds the fields of the data-defined properties. A field
// used by both appears once, as the result is a set.
QSet<QString> VlmDiagramLayerSettings::referencedFields( const VlmExpressionContext &context ) const
{
  QSet<QString> fields;
  if ( mRenderer )
    fields.unite( mRenderer->referencedFields( context ) );
  fields.unite( mDataDefinedProperties.referencedFields( context ) );
  return fields;
}
