#ifndef VLMPROJECTDIRTYBLOCKER_H
#define VLMPROJECTDIRTYBLOCKER_H

#include "velm_core.h"
#include "vlmproject.h"

#include <QPointer>

/**
 * Blocks the dirtying of a project for as long as the blocker lives: while one exists,
 * VlmProject::setDirty( true ) is ignored. Blockers stack; the project can be marked
 * dirty again once every blocker is gone. A blocker that outlives its project does nothing.
 */
class VELM_CORE_EXPORT VlmProjectDirtyBlocker
{
  public:
    explicit VlmProjectDirtyBlocker( VlmProject *project )
      : mProject( project )
    {
      if ( mProject )
        mProject->mDirtyBlockCount++;
    }

    VlmProjectDirtyBlocker( const VlmProjectDirtyBlocker &other ) = delete;
    VlmProjectDirtyBlocker &operator=( const VlmProjectDirtyBlocker &other ) = delete;

    ~VlmProjectDirtyBlocker()
    {
      if ( mProject )
        mProject->mDirtyBlockCount--;
    }

  private:
    QPointer<VlmProject> mProject;
};

#endif // VLMPROJECTDIRTYBLOCKER_H
