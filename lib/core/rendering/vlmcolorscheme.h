#ifndef VLMCOLORSCHEME_H
#define VLMCOLORSCHEME_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"

#include <QColor>
#include <QIODevice>
#include <QFlags>
#include <QList>
#include <QPair>
#include <QString>

//! A list of colours with their names.
typedef QList<QPair<QColor, QString> > VlmNamedColorList;

/**
 * Abstract base class of colour schemes: sources of named colours for colour pickers,
 * colour button menus and the random colours of new styles.
 */
class VELM_CORE_EXPORT VlmColorScheme : public VlmDeletionNotice
{
  public:
    //! Where a scheme is shown.
    enum SchemeFlag
    {
      ShowInColorDialog = 0x01,     //!< Show in the colour dialog
      ShowInColorButtonMenu = 0x02, //!< Show in the menus of colour buttons
      ShowInAllContexts = ShowInColorDialog | ShowInColorButtonMenu, //!< Show everywhere
    };
    Q_DECLARE_FLAGS( SchemeFlags, SchemeFlag )

    VlmColorScheme() = default;
    virtual ~VlmColorScheme() = default;

    //! The name of the scheme.
    virtual QString schemeName() const = 0;

    //! The current flags of the scheme.
    virtual SchemeFlags flags() const { return ShowInColorDialog; }

    //! The colours of the scheme, optionally for a \a context and a \a baseColor.
    virtual VlmNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) = 0;

    //! Whether the scheme can be edited.
    virtual bool isEditable() const { return false; }

    //! Sets the colours of an editable scheme; true if they were set.
    virtual bool setColors( const VlmNamedColorList &colors, const QString &context = QString(), const QColor &baseColor = QColor() );

    //! A copy of the scheme.
    virtual VlmColorScheme *clone() const = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmColorScheme::SchemeFlags )

/**
 * Abstract base of schemes whose colours live in a GPL palette file, named by gplFilePath().
 */
class VELM_CORE_EXPORT VlmGplColorScheme : public VlmColorScheme
{
  public:
    VlmGplColorScheme() = default;

    VlmNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    bool setColors( const VlmNamedColorList &colors, const QString &context = QString(), const QColor &baseColor = QColor() ) override;

    //! Reads the colours of a GPL palette file; ok is set false when the file is missing or not a palette.
    static VlmNamedColorList readGplFile( const QString &path, bool &ok, QString *paletteName = nullptr );

    //! Writes colours as a GPL palette file named \a paletteName; true on success.
    static bool writeGplFile( const QString &path, const VlmNamedColorList &colors, const QString &paletteName );
    //! Reads the colours of a GIMP palette from an open device; \a paletteName receives its name.
    static VlmNamedColorList readGpl( QIODevice &device, bool &ok, QString *paletteName = nullptr );
    //! Writes colours as a GIMP palette to an open device.
    static bool writeGpl( QIODevice &device, const VlmNamedColorList &colors, const QString &paletteName );

  protected:
    //! The path of the GPL palette file, or an empty string if there is none.
    virtual QString gplFilePath() = 0;
};

/**
 * A scheme over a GPL palette file in the user's "palettes" folder.
 */
class VELM_CORE_EXPORT VlmUserColorScheme : public VlmGplColorScheme
{
  public:
    //! A scheme over the palette file \a filename in the user's "palettes" folder.
    VlmUserColorScheme( const QString &filename );

    QString schemeName() const override;
    VlmUserColorScheme *clone() const override;
    bool isEditable() const override { return mEditable; }
    VlmColorScheme::SchemeFlags flags() const override;

    //! Sets the display name of the scheme.
    void setName( const QString &name ) { mName = name; }

    //! Erases the palette file from the user's "palettes" folder; true on success.
    bool erase();

    //! Sets whether the scheme is shown in colour button menus.
    void setShowSchemeInMenu( bool show );

    //! The user's "palettes" folder.
    static QString palettesFolder();

    //! Whether \a filename names a file directly inside the palettes folder (no separator, not "." or "..").
    static bool isSafeFileName( const QString &filename );

    QString gplFilePath() override;

  private:
    QString mName;
    QString mFilename;
    bool mEditable = false;
};

//! The most recently used colours.
class VELM_CORE_EXPORT VlmRecentColorScheme : public VlmColorScheme
{
  public:
    VlmRecentColorScheme() = default;
    QString schemeName() const override;
    SchemeFlags flags() const override { return ShowInAllContexts; }
    VlmNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    VlmRecentColorScheme *clone() const override;

    //! Adds a colour to the recent colours.
    static void addRecentColor( const QColor &color );

    //! The most recently used colour.
    static QColor lastUsedColor();
};

//! The standard colours set in the application's options.
class VELM_CORE_EXPORT VlmCustomColorScheme : public VlmColorScheme
{
  public:
    VlmCustomColorScheme() = default;
    QString schemeName() const override;
    SchemeFlags flags() const override { return ShowInAllContexts; }
    VlmNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    bool isEditable() const override { return true; }
    bool setColors( const VlmNamedColorList &colors, const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    VlmCustomColorScheme *clone() const override;
};

//! The colours stored in the current project.
class VELM_CORE_EXPORT VlmProjectColorScheme : public VlmColorScheme
{
  public:
    VlmProjectColorScheme() = default;
    QString schemeName() const override;
    SchemeFlags flags() const override { return ShowInAllContexts; }
    VlmNamedColorList fetchColors( const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    bool isEditable() const override { return true; }
    bool setColors( const VlmNamedColorList &colors, const QString &context = QString(), const QColor &baseColor = QColor() ) override;
    VlmProjectColorScheme *clone() const override;
};

#endif // VLMCOLORSCHEME_H
