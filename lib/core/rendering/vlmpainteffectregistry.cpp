/*
 * Keeps a table of paint effect types keyed by name and creates effects from it, given a property
 * map or a saved element. The constructor registers the built-in types through the same
 * addEffectType() that later additions use, so one duplicate check covers both. Creation looks up
 * the metadata by name, and the metadata calls the type's own create function. Two static methods
 * stand apart from the table: one builds the default stack, the other recognises it, and their
 * lists of effects must be changed together.
 */
#include "vlmpainteffectregistry.h"

#include "vlmblureffect.h"
#include "vlmcoloreffect.h"
#include "vlmeffectstack.h"
#include "vlmgloweffect.h"
#include "vlmpainteffect.h"
#include "vlmshadoweffect.h"
#include "vlmtransformeffect.h"

#include <QObject>

VlmPaintEffectAbstractMetadata::VlmPaintEffectAbstractMetadata( const QString &name, const QString &visibleName )
  : mName( name )
  , mVisibleName( visibleName )
{
}

VlmPaintEffectMetadata::VlmPaintEffectMetadata( const QString &name, const QString &visibleName, VlmPaintEffectCreateFunc createFunc )
  : VlmPaintEffectAbstractMetadata( name, visibleName )
  , mCreateFunc( createFunc )
{
}

VlmPaintEffect *VlmPaintEffectMetadata::createPaintEffect( const QMap<QString, QString> &map )
{
  // Metadata made with a null function stays registrable; it then yields no effect, which callers
  // see as null.
  return mCreateFunc ? mCreateFunc( map ) : nullptr;
}

VlmPaintEffectRegistry::VlmPaintEffectRegistry()
{
  // The names are all different, so no registration here is refused and the ignored results leave
  // no metadata without an owner. They are also what createEffect() looks up from an element's
  // "type" attribute: changing one makes elements that carry the old name unreadable.
  addEffectType( new VlmPaintEffectMetadata( QStringLiteral( "blur" ), QObject::tr( "Blur" ), &VlmBlurEffect::create ) );
  addEffectType( new VlmPaintEffectMetadata( QStringLiteral( "dropShadow" ), QObject::tr( "Drop Shadow" ), &VlmDropShadowEffect::create ) );
  addEffectType( new VlmPaintEffectMetadata( QStringLiteral( "innerShadow" ), QObject::tr( "Inner Shadow" ), &VlmInnerShadowEffect::create ) );
  addEffectType( new VlmPaintEffectMetadata( QStringLiteral( "effectStack" ), QObject::tr( "Stack" ), &VlmEffectStack::create ) );
  addEffectType( new VlmPaintEffectMetadata( QStringLiteral( "outerGlow" ), QObject::tr( "Outer Glow" ), &VlmOuterGlowEffect::create ) );
  addEffectType( new VlmPaintEffectMetadata( QStringLiteral( "innerGlow" ), QObject::tr( "Inner Glow" ), &VlmInnerGlowEffect::create ) );
  addEffectType( new VlmPaintEffectMetadata( QStringLiteral( "drawSource" ), QObject::tr( "Source" ), &VlmDrawSourceEffect::create ) );
  addEffectType( new VlmPaintEffectMetadata( QStringLiteral( "transform" ), QObject::tr( "Transform" ), &VlmTransformEffect::create ) );
  addEffectType( new VlmPaintEffectMetadata( QStringLiteral( "color" ), QObject::tr( "Colorise" ), &VlmColorEffect::create ) );
}

VlmPaintEffectRegistry::~VlmPaintEffectRegistry()
{
  // The map's values are the owned objects; mOrder holds only names.
  qDeleteAll( mMetadata );
}

VlmPaintEffectAbstractMetadata *VlmPaintEffectRegistry::effectMetadata( const QString &name ) const
{
  // QMap::value() gives a null pointer for an unknown name and, unlike operator[], adds no entry.
  return mMetadata.value( name );
}

bool VlmPaintEffectRegistry::addEffectType( VlmPaintEffectAbstractMetadata *metadata )
{
  // The check must come before the insert: QMap::insert() would replace the pointer of an existing
  // name, losing the old metadata, and the name would be listed twice in mOrder.
  if ( !metadata || mMetadata.contains( metadata->name() ) )
    return false;
  mMetadata.insert( metadata->name(), metadata );
  // QMap sorts by key, so the registration order is kept separately: effects() starts with blur,
  // dropShadow, where the map's keys would start with blur, color.
  mOrder << metadata->name();
  return true;
}

VlmPaintEffect *VlmPaintEffectRegistry::createEffect( const QString &name, const QMap<QString, QString> &properties ) const
{
  VlmPaintEffectAbstractMetadata *metadata = mMetadata.value( name );
  return metadata ? metadata->createPaintEffect( properties ) : nullptr;
}

VlmPaintEffect *VlmPaintEffectRegistry::createEffect( const QDomElement &element ) const
{
  if ( element.isNull() )
    return nullptr;
  // The effect is first made from an empty property map, just to get an object of the right class;
  // its saved state is read from the element afterwards.
  VlmPaintEffect *effect = createEffect( element.attribute( QStringLiteral( "type" ) ) );
  if ( !effect )
    return nullptr;
  effect->readProperties( element );
  return effect;
}

QStringList VlmPaintEffectRegistry::effects() const
{
  return mOrder;
}

VlmPaintEffect *VlmPaintEffectRegistry::defaultStack()
{
  // shadows and glows around the source, all off until a user turns them on; they only add
  // their drawing (Render), so that the source reaches every effect unchanged
  VlmEffectStack *stack = new VlmEffectStack();
  VlmDropShadowEffect *dropShadow = new VlmDropShadowEffect();
  dropShadow->setEnabled( false );
  dropShadow->setDrawMode( VlmPaintEffect::Render );
  stack->appendEffect( dropShadow );
  VlmOuterGlowEffect *outerGlow = new VlmOuterGlowEffect();
  outerGlow->setEnabled( false );
  outerGlow->setDrawMode( VlmPaintEffect::Render );
  stack->appendEffect( outerGlow );
  // Left at its defaults: enabled, opacity 1.0 and source-over, the values isDefaultStack()
  // expects at index 2.
  stack->appendEffect( new VlmDrawSourceEffect() );
  VlmInnerShadowEffect *innerShadow = new VlmInnerShadowEffect();
  innerShadow->setEnabled( false );
  innerShadow->setDrawMode( VlmPaintEffect::Render );
  stack->appendEffect( innerShadow );
  VlmInnerGlowEffect *innerGlow = new VlmInnerGlowEffect();
  innerGlow->setEnabled( false );
  innerGlow->setDrawMode( VlmPaintEffect::Render );
  stack->appendEffect( innerGlow );
  return stack;
}

bool VlmPaintEffectRegistry::isDefaultStack( VlmPaintEffect *effect )
{
  // The cast also gives null for a null effect, so that case returns false here.
  VlmEffectStack *stack = dynamic_cast<VlmEffectStack *>( effect );
  if ( !stack || stack->count() != 5 )
    return false;
  // The same types in the same order as defaultStack() appends them; a reordered stack does not
  // match.
  const QStringList types { QStringLiteral( "dropShadow" ), QStringLiteral( "outerGlow" ), QStringLiteral( "drawSource" ),
                            QStringLiteral( "innerShadow" ), QStringLiteral( "innerGlow" ) };
  for ( int i = 0; i < 5; ++i )
  {
    const VlmPaintEffect *e = stack->effect( i );
    if ( !e || e->type() != types.at( i ) )
      return false;
    // Index 2 is the source. The other four must be disabled and in Render mode, but their own
    // settings are not compared, so a stack whose disabled shadow has another colour still counts
    // as default.
    if ( i == 2 )
    {
      // the source drawn as it is
      const VlmDrawSourceEffect *source = dynamic_cast<const VlmDrawSourceEffect *>( e );
      if ( !source || !source->enabled() || source->opacity() != 1.0 || source->blendMode() != QPainter::CompositionMode_SourceOver )
        return false;
    }
    else if ( e->enabled() || e->drawMode() != VlmPaintEffect::Render )
      return false;
  }
  return true;
}
