/*
 * Maps type names to 3D renderer metadata and tracks separately which objects this registry must
 * delete.
 */
#include "vlm3drendererregistry.h"

// mOwned stays empty, so the copy deletes nothing and its pointers are valid only as long as the
// owner keeps the objects.
Vlm3DRendererRegistry::Vlm3DRendererRegistry( const Vlm3DRendererRegistry &other )
  : mRenderers( other.mRenderers )
{
}

Vlm3DRendererRegistry &Vlm3DRendererRegistry::operator=( const Vlm3DRendererRegistry &other )
{
  if ( this != &other )
  {
    // what this registry owned and the other does not refer to goes
    for ( Vlm3DRendererAbstractMetadata *m : qAsConst( mOwned ) )
    {
      // The other registry may be a copy that points at objects owned here; deleting those would
      // leave dangling pointers in the map taken over below.
      if ( !other.mRenderers.values().contains( m ) )
        delete m;
    }
    mOwned.clear();
    mRenderers = other.mRenderers;
  }
  return *this;
}

Vlm3DRendererRegistry::~Vlm3DRendererRegistry()
{
  qDeleteAll( mOwned );
}

void Vlm3DRendererRegistry::addRenderer( Vlm3DRendererAbstractMetadata *metadata )
{
  if ( !metadata )
    return;
  if ( Vlm3DRendererAbstractMetadata *old = mRenderers.value( metadata->type() ) )
  {
    // Adding the same object again must not delete it.
    if ( old == metadata )
      return;
    if ( mOwned.remove( old ) )
      delete old;
  }
  mRenderers.insert( metadata->type(), metadata );
  mOwned.insert( metadata );
}

void Vlm3DRendererRegistry::removeRenderer( const QString &type )
{
  Vlm3DRendererAbstractMetadata *m = mRenderers.take( type );
  if ( m && mOwned.remove( m ) )
    delete m;
}

Vlm3DRendererAbstractMetadata *Vlm3DRendererRegistry::rendererMetadata( const QString &type ) const
{
  return mRenderers.value( type );
}

QStringList Vlm3DRendererRegistry::renderersList() const
{
  return mRenderers.keys();
}
