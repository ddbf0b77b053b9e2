#ifndef VLMPROJECTITEM_H
#define VLMPROJECTITEM_H

#include "vlmdataitem.h"

//! A project file (".vlm" or ".vlk") in the browser.
class VELM_CORE_EXPORT VlmProjectItem : public VlmDataItem
{
    Q_OBJECT

  public:
    /**
     * \a name is the project's display name and \a path the full path of the project file.
     */
    VlmProjectItem( VlmDataItem *parent, const QString &name, const QString &path );
    ~VlmProjectItem() override;

    bool hasDragEnabled() const override { return true; }
    VlmMimeDataUtils::Uri mimeUri() const override;

    //! Whether \a path names a file of the kinds the project class reads.
    static bool isProjectFile( const QString &path );
};

#endif // VLMPROJECTITEM_H
