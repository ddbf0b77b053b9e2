#ifndef VLMSETTINGS_H
#define VLMSETTINGS_H

#include "velm_core.h"

#include <QObject>
#include <QSettings>
#include <QStringList>
#include <QVariant>

/**
 * A store of keyed values that reads the user settings first, then a global settings file
 * of read-only defaults, then the caller's default, and writes to the user settings only.
 *
 * The global settings file is process-wide (setGlobalSettingsPath()) and is read when a
 * settings object is constructed.
 */
class VELM_CORE_EXPORT VlmSettings : public QObject
{
    Q_OBJECT

  public:
    //! Sections in which keys can be placed.
    enum Section
    {
      NoSection = 0,
      Core,
      Gui,
      Server,
      Plugins,
      Auth,
      App,
      Providers,
      Misc
    };

    explicit VlmSettings( const QString &organization, const QString &application = QString(), QObject *parent = nullptr );
    VlmSettings( QSettings::Scope scope, const QString &organization, const QString &application = QString(), QObject *parent = nullptr );
    VlmSettings( QSettings::Format format, QSettings::Scope scope, const QString &organization,
                 const QString &application = QString(), QObject *parent = nullptr );
    VlmSettings( const QString &fileName, QSettings::Format format, QObject *parent = nullptr );
    explicit VlmSettings( QObject *parent = nullptr );
    ~VlmSettings() override;

    void beginGroup( const QString &prefix, Section section = NoSection );
    void endGroup();
    QStringList allKeys() const;
    QStringList childKeys() const;
    QStringList childGroups() const;
    //! Top-level groups of the global settings only.
    QStringList globalChildGroups() const;
    static QString globalSettingsPath();
    //! Sets the global settings file; false when it does not exist.
    static bool setGlobalSettingsPath( const QString &path );
    int beginReadArray( const QString &prefix );
    void beginWriteArray( const QString &prefix, int size = -1 );
    void endArray();
    void setArrayIndex( int i );
    void setValue( const QString &key, const QVariant &value, Section section = NoSection );
    QVariant value( const QString &key, const QVariant &defaultValue = QVariant(), Section section = NoSection ) const;
    bool contains( const QString &key, Section section = NoSection ) const;
    QString fileName() const;
    void sync();
    void remove( const QString &key, Section section = NoSection );
    //! Returns \a key as placed in \a section, without leading slashes.
    QString prefixedKey( const QString &key, Section section ) const;
    void clear();

  private:
    void init();

    static QString sGlobalSettingsPath;
    QSettings *mUserSettings = nullptr;
    QSettings *mGlobalSettings = nullptr;
    bool mUsingGlobalArray = false;

    Q_DISABLE_COPY( VlmSettings )
};

#endif // VLMSETTINGS_H
