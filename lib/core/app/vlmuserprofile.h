#ifndef VLMUSERPROFILE_H
#define VLMUSERPROFILE_H

#include "velm_core.h"
#include "vlmerror.h"

#include <QIcon>
#include <QString>

/**
 * One user profile: a folder that holds all of a user's settings, plug-ins and other
 * per-user files. The folder must already exist; profiles are created through
 * VlmUserProfileManager.
 */
class VELM_CORE_EXPORT VlmUserProfile
{
  public:
    explicit VlmUserProfile( const QString &folder );

    //! The profile's base folder.
    QString folder() const;

    //! Checks the profile; an empty error when it is in a valid state.
    VlmError validate() const;

    //! The profile's name: the name of its folder.
    QString name() const;

    //! Initialises the settings from the profile folder.
    void initSettings() const;

    //! The user-friendly alias, or name() when none is set.
    QString alias() const;

    //! Sets the alias; an empty error on success.
    VlmError setAlias( const QString &alias ) const;

    //! The profile's icon: "icon.svg" or "icon.png" in its folder, else an empty icon.
    const QIcon icon() const;

  private:
    QString mProfileFolder;
};

#endif // VLMUSERPROFILE_H
