/*
 * Keeps an owned chain of raster stages connected while stages are added, replaced, removed or
 * looked up by role. Each change is first tried on a copy of the list: connect() links the copy,
 * and only if every stage accepts its input does mInterfaces change. On a refusal the old list is
 * connected again. mRoleMap holds positions in mInterfaces, so it is rebuilt after each successful
 * change. set() uses those positions and ROLE_ORDER to find a stage's place.
 */
#include "vlmrasterpipe.h"
#include "vlmrasterdataprovider.h"
#include "vlmrasternuller.h"
#include "vlmrasterprojector.h"
#include "vlmbrightnesscontrastfilter.h"
#include "vlmhuesaturationfilter.h"
#include "vlmrasterrenderer.h"
#include "vlmrasterresamplefilter.h"

// The order of the known roles in a pipe: data first, then what works on the data, then the
// stages that draw and reproject.
static const VlmRasterPipe::Role ROLE_ORDER[] =
{
  VlmRasterPipe::ProviderRole, VlmRasterPipe::NullerRole, VlmRasterPipe::RendererRole, VlmRasterPipe::BrightnessRole,
  VlmRasterPipe::HueSaturationRole, VlmRasterPipe::ResamplerRole, VlmRasterPipe::ProjectorRole
};

// Each clone is appended at this pipe's own size(), not at i, so a stage that is skipped leaves no
// gap and the next one connects to the last that was accepted.
VlmRasterPipe::VlmRasterPipe( const VlmRasterPipe &pipe )
  : VlmDeletionNotice()
{
  for ( int i = 0; i < pipe.size(); ++i )
  {
    VlmRasterInterface *clone = pipe.at( i )->clone();
    if ( !clone )
      continue;
    // A clone without a place in the chain is dropped rather than left unconnected.
    if ( !insert( size(), clone ) )
      delete clone;
  }
}

VlmRasterPipe::~VlmRasterPipe()
{
  for ( VlmRasterInterface *i : std::as_const( mInterfaces ) )
    delete i;
}

// Stops at the first stage that refuses its input. The links made before that already follow the
// new list, so a caller has to connect the old one again after a failure.
bool VlmRasterPipe::connect( QVector<VlmRasterInterface *> interfaces )
{
  for ( int i = 1; i < interfaces.size(); i++ )
  {
    if ( !interfaces[i]->setInput( interfaces[i - 1] ) )
      return false;
  }
  return true;
}

// An index equal to the size appends. An interface already in the pipe is refused, since holding
// it twice would delete it twice.
bool VlmRasterPipe::insert( int idx, VlmRasterInterface *interface )
{
  if ( !interface || idx < 0 || idx > mInterfaces.size() || mInterfaces.contains( interface ) )
    return false;
  QVector<VlmRasterInterface *> interfaces = mInterfaces;
  interfaces.insert( idx, interface );
  if ( !connect( interfaces ) )
  {
    // Back to the old chain; the refused interface stays its caller's.
    connect( mInterfaces );
    interface->setInput( nullptr );
    return false;
  }
  mInterfaces.insert( idx, interface );
  // Every stage from idx on has moved up by one, so the stored positions are out of date.
  rebuildRoles();
  return true;
}

bool VlmRasterPipe::replace( int idx, VlmRasterInterface *interface )
{
  if ( !interface || idx < 0 || idx >= mInterfaces.size() || mInterfaces.contains( interface ) )
    return false;
  QVector<VlmRasterInterface *> interfaces = mInterfaces;
  interfaces[idx] = interface;
  if ( !connect( interfaces ) )
  {
    connect( mInterfaces );
    interface->setInput( nullptr );
    return false;
  }
  // The old stage goes only now that the stage after it takes its input from the new one.
  delete mInterfaces.at( idx );
  mInterfaces[idx] = interface;
  rebuildRoles();
  return true;
}

// The casts also match derived classes, so a subclass of a known stage gets that stage's role.
VlmRasterPipe::Role VlmRasterPipe::interfaceRole( VlmRasterInterface *interface )
{
  if ( !interface )
    return UnknownRole;
  if ( dynamic_cast<VlmRasterDataProvider *>( interface ) )
    return ProviderRole;
  if ( dynamic_cast<VlmRasterNuller *>( interface ) )
    return NullerRole;
  if ( dynamic_cast<VlmRasterProjector *>( interface ) )
    return ProjectorRole;
  if ( dynamic_cast<VlmRasterRenderer *>( interface ) )
    return RendererRole;
  if ( dynamic_cast<VlmRasterResampleFilter *>( interface ) )
    return ResamplerRole;
  if ( dynamic_cast<VlmBrightnessContrastFilter *>( interface ) )
    return BrightnessRole;
  if ( dynamic_cast<VlmHueSaturationFilter *>( interface ) )
    return HueSaturationRole;
  return UnknownRole;
}

// A stage of unknown role stays in the chain without an entry. insert() does not refuse a second
// stage of the same role; the later one then takes the entry.
void VlmRasterPipe::rebuildRoles()
{
  mRoleMap.clear();
  for ( int i = 0; i < mInterfaces.size(); ++i )
  {
    const Role role = interfaceRole( mInterfaces.at( i ) );
    if ( role != UnknownRole )
      mRoleMap.insert( role, i );
  }
}

// A null interface or one of unknown role is refused here; insert() can place the latter at an
// explicit index.
bool VlmRasterPipe::set( VlmRasterInterface *interface )
{
  const Role role = interfaceRole( interface );
  if ( role == UnknownRole )
    return false;
  if ( mRoleMap.contains( role ) )
    return replace( mRoleMap.value( role ), interface );

  // After the last interface whose role comes earlier in the role order.
  int rank = 0;
  // The enumerators' values do not give the order: NullerRole is 6 but stands second, so the rank
  // comes from ROLE_ORDER.
  for ( int i = 0; i < int( sizeof( ROLE_ORDER ) / sizeof( ROLE_ORDER[0] ) ); ++i )
    if ( ROLE_ORDER[i] == role )
      rank = i;
  int idx = 0;
  // With provider, renderer and projector at 0, 1 and 2, a resampler has rank 5. The provider
  // gives 1 and the renderer 2, so it goes in at 2, before the projector. With no earlier role
  // present, idx stays 0.
  for ( int i = 0; i < rank; ++i )
  {
    if ( mRoleMap.contains( ROLE_ORDER[i] ) )
      idx = std::max( idx, mRoleMap.value( ROLE_ORDER[i] ) + 1 );
  }
  return insert( idx, interface );
}

bool VlmRasterPipe::remove( int idx )
{
  if ( idx < 0 || idx >= mInterfaces.size() )
    return false;
  QVector<VlmRasterInterface *> interfaces = mInterfaces;
  interfaces.remove( idx );
  if ( !connect( interfaces ) )
  {
    connect( mInterfaces );
    return false;
  }
  // By now the stage that followed takes its input from the one before, so nothing later in the
  // chain reads from the stage deleted here.
  delete mInterfaces.at( idx );
  mInterfaces.remove( idx );
  rebuildRoles();
  return true;
}

bool VlmRasterPipe::remove( VlmRasterInterface *interface )
{
  if ( !interface )
    return false;
  // An interface that is not in the pipe has index -1, which the other overload refuses.
  return remove( mInterfaces.indexOf( interface ) );
}

// The answer does not depend on the requested state: even switching the provider on is refused.
// Stages of unknown role can be switched.
bool VlmRasterPipe::canSetOn( int idx, bool on )
{
  Q_UNUSED( on )
  if ( idx < 0 || idx >= mInterfaces.size() )
    return false;
  // The provider and the renderer are always on.
  const Role role = interfaceRole( mInterfaces.at( idx ) );
  return role != ProviderRole && role != RendererRole;
}

bool VlmRasterPipe::setOn( int idx, bool on )
{
  if ( !canSetOn( idx, on ) )
    return false;
  mInterfaces.at( idx )->setOn( on );
  return true;
}

// The contains() test is needed because value() gives 0 for a missing role, which would be the
// first interface of the chain.
VlmRasterInterface *VlmRasterPipe::interface( Role role ) const
{
  return mRoleMap.contains( role ) ? mInterfaces.value( mRoleMap.value( role ) ) : nullptr;
}

// This accessor and the typed ones below give null when the role is absent, as the cast passes a
// null pointer through.
VlmRasterDataProvider *VlmRasterPipe::provider() const
{
  return dynamic_cast<VlmRasterDataProvider *>( interface( ProviderRole ) );
}

VlmRasterProjector *VlmRasterPipe::projector() const
{
  return dynamic_cast<VlmRasterProjector *>( interface( ProjectorRole ) );
}

VlmRasterNuller *VlmRasterPipe::nuller() const
{
  return dynamic_cast<VlmRasterNuller *>( interface( NullerRole ) );
}

VlmRasterRenderer *VlmRasterPipe::renderer() const
{
  return dynamic_cast<VlmRasterRenderer *>( interface( RendererRole ) );
}

VlmRasterResampleFilter *VlmRasterPipe::resampleFilter() const
{
  return dynamic_cast<VlmRasterResampleFilter *>( interface( ResamplerRole ) );
}

VlmBrightnessContrastFilter *VlmRasterPipe::brightnessFilter() const
{
  return dynamic_cast<VlmBrightnessContrastFilter *>( interface( BrightnessRole ) );
}

VlmHueSaturationFilter *VlmRasterPipe::hueSaturationFilter() const
{
  return dynamic_cast<VlmHueSaturationFilter *>( interface( HueSaturationRole ) );
}
