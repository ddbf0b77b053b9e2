#ifndef VLMPROJECTARCHIVE_H
#define VLMPROJECTARCHIVE_H

#include "velm_core.h"
#include "vlmarchive.h"

/**
 * The archive of a zipped project (".vlk"): the project file (".vlm") and, where the project
 * has one, its auxiliary storage file (".vlx").
 */
class VELM_CORE_EXPORT VlmProjectArchive : public VlmArchive
{
  public:
    VlmProjectArchive() = default;

    /**
     * Clears the current content and unpacks \a zipFilename into the temporary folder. The
     * archive is valid when a project file is found among the unpacked content: true when a
     * project file has been found.
     */
    bool unzip( const QString &zipFilename ) override;

    //! The current ".vlm" project file, or an empty string when there is none.
    QString projectFile() const;

    //! Removes the current ".vlm" project file from the temporary folder; true when it was removed.
    bool clearProjectFile();

    //! The current ".vlx" auxiliary storage file, or an empty string when there is none.
    QString auxiliaryStorageFile() const;

  private:
    QString fileWithSuffix( const QString &suffix ) const;
};

#endif // VLMPROJECTARCHIVE_H
