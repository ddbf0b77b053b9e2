#ifndef VLMRASTERPIPE_H
#define VLMRASTERPIPE_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmrasterinterface.h"

#include <QMap>
#include <QVector>

class VlmRasterDataProvider;
class VlmRasterProjector;
class VlmRasterNuller;
class VlmRasterRenderer;
class VlmRasterResampleFilter;
class VlmBrightnessContrastFilter;
class VlmHueSaturationFilter;

/**
 * The chain of raster interfaces through which a layer's data pass, from the provider to the
 * last stage. The pipe owns every interface it holds and connects each one to the one before.
 */
class VELM_CORE_EXPORT VlmRasterPipe : public VlmDeletionNotice
{
  public:
    //! The places of the stages that the pipe knows.
    enum Role
    {
      UnknownRole = 0,
      ProviderRole = 1,
      RendererRole = 2,
      BrightnessRole = 3,
      ResamplerRole = 4,
      ProjectorRole = 5,
      NullerRole = 6,
      HueSaturationRole = 7
    };

    VlmRasterPipe() = default;
    //! A deep copy: every interface is cloned.
    VlmRasterPipe( const VlmRasterPipe &pipe );
    ~VlmRasterPipe();

    //! Inserts \a interface at \a idx; the pipe takes it only when it returns true.
    bool insert( int idx, VlmRasterInterface *interface );
    //! Replaces the interface at \a idx; the pipe takes \a interface only when it returns true.
    bool replace( int idx, VlmRasterInterface *interface );
    //! Puts \a interface of a known role in its place, replacing the one of that role; the pipe
    //! takes it only when it returns true.
    bool set( VlmRasterInterface *interface );
    //! Removes and deletes the interface at \a idx.
    bool remove( int idx );
    bool remove( VlmRasterInterface *interface );

    int size() const { return mInterfaces.size(); }
    //! The interface at \a idx, or null for an index outside the pipe.
    VlmRasterInterface *at( int idx ) const { return idx >= 0 && idx < mInterfaces.size() ? mInterfaces.at( idx ) : nullptr; }
    //! The last interface, or null for an empty pipe.
    VlmRasterInterface *last() const { return mInterfaces.isEmpty() ? nullptr : mInterfaces.last(); }

    bool setOn( int idx, bool on );
    bool canSetOn( int idx, bool on );

    VlmRasterDataProvider *provider() const;
    VlmRasterProjector *projector() const;
    VlmRasterNuller *nuller() const;
    VlmRasterRenderer *renderer() const;
    VlmRasterResampleFilter *resampleFilter() const;
    VlmBrightnessContrastFilter *brightnessFilter() const;
    VlmHueSaturationFilter *hueSaturationFilter() const;
    //! The interface of \a role, or null.
    VlmRasterInterface *interface( Role role ) const;

    //! The role of \a interface, found from its class.
    static Role interfaceRole( VlmRasterInterface *interface );

  private:
    bool connect( QVector<VlmRasterInterface *> interfaces );
    void setRole( VlmRasterInterface *interface, int idx );
    void unsetRole( VlmRasterInterface *interface );
    void rebuildRoles();

    QVector<VlmRasterInterface *> mInterfaces;
    QMap<Role, int> mRoleMap;

    VlmRasterPipe &operator=( const VlmRasterPipe & ) = delete;
};

#endif // VLMRASTERPIPE_H
