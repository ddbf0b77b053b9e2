#ifndef VLMUSERPROFILEMANAGER_H
#define VLMUSERPROFILEMANAGER_H

#include "velm_core.h"
#include "vlmerror.h"
#include "vlmuserprofile.h"

#include <QObject>
#include <QStringList>

#include <memory>

class QFileSystemWatcher;
class QSettings;

/**
 * Lists, creates, deletes and selects the user profiles under one root location.
 *
 * Profile names are plain folder names: a name that holds a path separator or "..", or is
 * empty, is refused before anything is created, deleted or started.
 */
class VELM_CORE_EXPORT VlmUserProfileManager : public QObject
{
    Q_OBJECT

  public:
    VlmUserProfileManager( const QString &rootLocation = QString(), QObject *parent = nullptr );
    ~VlmUserProfileManager() override;

    //! Returns \a basePath (the user's configuration location when empty) with "profiles" appended.
    static QString resolveProfilesFolder( const QString &basePath = QString() );

    /**
     * Returns the profile \a defaultProfile ("default" when empty), creating its folder when
     * it is missing and \a createNew is true; null when the name is refused or it does not exist.
     */
    VlmUserProfile *getProfile( const QString &defaultProfile = QStringLiteral( "default" ), bool createNew = true,
                                bool initSettings = true );

    void setRootLocation( const QString &rootProfileLocation );
    QString rootLocation() { return mRootProfilePath; }
    bool rootLocationIsSet() const;

    QStringList allProfiles() const;
    bool profileExists( const QString &name ) const;

    //! The name of the profile used when the application starts without arguments.
    QString defaultProfileName() const;
    void setDefaultProfileName( const QString &name );
    void setDefaultFromActive();

    //! Returns a new profile object for \a name, or null when the name is refused.
    VlmUserProfile *profileForName( const QString &name ) const;

    VlmError createUserProfile( const QString &name );
    VlmError deleteProfile( const QString &name );

    //! The active profile, owned by the manager; null while none is set.
    VlmUserProfile *userProfile();

    //! Sets the active profile; only the first call has an effect.
    void setActiveUserProfile( const QString &profile );

    //! Starts a new instance of the application with the profile \a name.
    void loadUserProfile( const QString &name );

    bool isNewProfileNotificationEnabled() const;
    void setNewProfileNotificationEnabled( bool enabled );

    //! True when \a name is acceptable as a profile folder name.
    static bool isValidProfileName( const QString &name );

    //! True when \a path reaches the system unchanged (no zero character, no unpaired surrogate).
    static bool isFaithfulPath( const QString &path );

  signals:
    //! The list of profiles changed; emitted only while new-profile notification is enabled.
    void profilesChanged();

  private:
    QString settingsFile() const;

    bool mWatchProfiles = false;
    std::unique_ptr<QFileSystemWatcher> mWatcher;
    QString mRootProfilePath;
    std::unique_ptr<VlmUserProfile> mUserProfile;
    std::unique_ptr<QSettings> mSettings;
};

#endif // VLMUSERPROFILEMANAGER_H
