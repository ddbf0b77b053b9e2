/*
 * Runs a picture through a list of paint effects and then draws what they produced. While drawing,
 * one current picture is kept: each enabled effect renders it into a new picture, which replaces
 * the current one, is queued for drawing, or both, as the effect's draw mode says. The list holds
 * owning pointers, so copying a stack clones its effects, and replacing or destroying them deletes
 * them. The XML methods write the effects as nested elements and rebuild them through the paint
 * effect registry.
 */
#include "vlmeffectstack.h"

#include "vlmapplication.h"
#include "vlmpainteffectregistry.h"
#include "vlmrendercontext.h"

#include <memory>

VlmEffectStack::VlmEffectStack( const VlmEffectStack &other )
  : VlmPaintEffect( other )
{
  for ( const VlmPaintEffect *e : other.mEffectList )
    mEffectList << e->clone();
}

VlmEffectStack::VlmEffectStack( const VlmPaintEffect &effect )
{
  mEffectList << effect.clone();
}

VlmEffectStack &VlmEffectStack::operator=( const VlmEffectStack &rhs )
{
  // Without this check, self-assignment would delete the effects before they could be cloned.
  if ( this == &rhs )
    return *this;
  qDeleteAll( mEffectList );
  mEffectList.clear();
  for ( const VlmPaintEffect *e : rhs.mEffectList )
    mEffectList << e->clone();
  setEnabled( rhs.enabled() );
  setDrawMode( rhs.drawMode() );
  return *this;
}

VlmEffectStack::~VlmEffectStack()
{
  qDeleteAll( mEffectList );
}

VlmPaintEffect *VlmEffectStack::create( const QMap<QString, QString> & )
{
  return new VlmEffectStack();
}

VlmEffectStack *VlmEffectStack::clone() const
{
  return new VlmEffectStack( *this );
}

QMap<QString, QString> VlmEffectStack::properties() const
{
  return QMap<QString, QString>();
}

void VlmEffectStack::readProperties( const QMap<QString, QString> & )
{
}

bool VlmEffectStack::saveProperties( QDomDocument &doc, QDomElement &element ) const
{
  if ( element.isNull() )
    return false;
  QDomElement stackElement = doc.createElement( QStringLiteral( "effect" ) );
  stackElement.setAttribute( QStringLiteral( "type" ), type() );
  stackElement.setAttribute( QStringLiteral( "enabled" ), enabled() ? 1 : 0 );
  stackElement.setAttribute( QStringLiteral( "draw_mode" ), static_cast<int>( drawMode() ) );
  bool ok = true;
  // The save call stands left of the &&, so an earlier failure does not keep later effects from
  // being written.
  for ( const VlmPaintEffect *e : mEffectList )
    ok = e->saveProperties( doc, stackElement ) && ok;
  element.appendChild( stackElement );
  return ok;
}

bool VlmEffectStack::readProperties( const QDomElement &element )
{
  if ( element.isNull() )
    return false;
  setEnabled( element.attribute( QStringLiteral( "enabled" ), QStringLiteral( "1" ) ).toInt() != 0 );
  const int mode = element.attribute( QStringLiteral( "draw_mode" ), QString::number( ModifyAndRender ) ).toInt();
  // A number outside the enum's range leaves the present draw mode as it is instead of being cast
  // to an undefined value.
  if ( mode >= Modifier && mode <= ModifyAndRender )
    setDrawMode( static_cast<DrawMode>( mode ) );
  qDeleteAll( mEffectList );
  mEffectList.clear();
  for ( QDomElement child = element.firstChildElement( QStringLiteral( "effect" ) ); !child.isNull(); child = child.nextSiblingElement( QStringLiteral( "effect" ) ) )
  {
    // An element the registry cannot turn into an effect is left out, so no null enters the list,
    // and the method still returns true.
    if ( VlmPaintEffect *e = VlmApplication::paintEffectRegistry()->createEffect( child ) )
      mEffectList << e;
  }
  return true;
}

void VlmEffectStack::appendEffect( VlmPaintEffect *effect )
{
  if ( effect )
    mEffectList.append( effect );
}

bool VlmEffectStack::insertEffect( int index, VlmPaintEffect *effect )
{
  if ( !effect )
    return false;
  // With three effects, index 10 becomes 3 and appends, while index -2 becomes 0 and puts the
  // effect first.
  mEffectList.insert( std::max( 0, std::min( index, mEffectList.count() ) ), effect );
  return true;
}

bool VlmEffectStack::changeEffect( int index, VlmPaintEffect *effect )
{
  // The effect already at this position is refused too: deleting it would leave a dangling pointer
  // in the list.
  if ( !effect || index < 0 || index >= mEffectList.count() || mEffectList.at( index ) == effect )
    return false;
  delete mEffectList.at( index );
  mEffectList[index] = effect;
  return true;
}

VlmPaintEffect *VlmEffectStack::takeEffect( int index )
{
  if ( index < 0 || index >= mEffectList.count() )
    return nullptr;
  return mEffectList.takeAt( index );
}

VlmPaintEffect *VlmEffectStack::effect( int index ) const
{
  return index >= 0 && index < mEffectList.count() ? mEffectList.at( index ) : nullptr;
}

void VlmEffectStack::draw( VlmRenderContext &context )
{
  QPainter *destPainter = context.painter();
  if ( !destPainter || !source() )
    return;
  // each effect renders the current source into a picture of its own; modifiers hand their
  // result on as the source of the next effects, renderers keep it to be drawn at the end
  // the sources handed to the effects are handed out by their source(): they tell of their
  // deletion
  std::unique_ptr<QPicture> current( new VlmNoticed<QPicture>( *source() ) );
  QList<QPicture *> results;
  for ( VlmPaintEffect *e : std::as_const( mEffectList ) )
  {
    if ( !e || !e->enabled() )
      continue;
    QPicture *result = new QPicture();
    {
      QPainter p( result );
      p.setRenderHints( destPainter->renderHints() );
      // The effect draws through the context, so the recording painter is swapped in for the call
      // and the real one put back right after it.
      context.setPainter( &p );
      e->render( *current, context );
      context.setPainter( destPainter );
      p.end();
    }
    // For a Modifier followed by a Render effect, only the second picture is drawn, and it is made
    // from the first one's result.
    if ( e->drawMode() == Modifier || e->drawMode() == ModifyAndRender )
      current.reset( new VlmNoticed<QPicture>( *result ) );
    if ( e->drawMode() == Render || e->drawMode() == ModifyAndRender )
      results << result;
    else
      delete result;
  }
  // Results are drawn in list order, so later effects lie on top of earlier ones.
  for ( QPicture *picture : std::as_const( results ) )
  {
    destPainter->save();
    fixQPictureDpi( destPainter );
    destPainter->drawPicture( 0, 0, *picture );
    destPainter->restore();
    delete picture;
  }
}
