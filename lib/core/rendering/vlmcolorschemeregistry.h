#ifndef VLMCOLORSCHEMEREGISTRY_H
#define VLMCOLORSCHEMEREGISTRY_H

#include "velm_core.h"
#include "vlmcolorscheme.h"

#include <QList>

/**
 * A registry of colour schemes: the schemes offered by colour pickers and colour button
 * menus, and the source of random colours for new styles.
 *
 * The registry owns its schemes. A copy of a registry shares the schemes of the original:
 * a scheme is deleted when the last registry holding it lets it go.
 */
class VELM_CORE_EXPORT VlmColorSchemeRegistry
{
  public:
    //! An empty registry.
    VlmColorSchemeRegistry() = default;
    VlmColorSchemeRegistry( const VlmColorSchemeRegistry &other );
    VlmColorSchemeRegistry &operator=( const VlmColorSchemeRegistry &other );
    virtual ~VlmColorSchemeRegistry();

    //! Adds every scheme of the application's registry to this one.
    void populateFromInstance();

    //! Adds the default schemes: recent, standard and project colours and the user's palettes.
    void addDefaultSchemes();

    //! Sets up the user's default random style colour scheme.
    void initStyleScheme();

    //! Adds a scheme for each GPL palette in the user's palettes folder.
    void addUserSchemes();

    //! Adds a scheme; the registry takes ownership. A null scheme, or one it holds already, is ignored.
    void addColorScheme( VlmColorScheme *scheme );

    //! Removes every entry of \a scheme; true if one was removed.
    bool removeColorScheme( VlmColorScheme *scheme );

    //! All the schemes.
    QList<VlmColorScheme *> schemes() const;

    //! The schemes whose flags have \a flag set.
    QList<VlmColorScheme *> schemes( VlmColorScheme::SchemeFlag flag ) const;

    //! Sets the scheme random style colours are taken from (null: totally random colours).
    void setRandomStyleColorScheme( VlmColorScheme *scheme );

    //! The random style colour scheme, or null.
    VlmColorScheme *randomStyleColorScheme();

    //! A random colour for a new style.
    QColor fetchRandomStyleColor() const;

  private:
    void releaseAll();

    QList<VlmColorScheme *> mColorSchemeList;
    VlmColorScheme *mRandomStyleColorScheme = nullptr;
    VlmNamedColorList mRandomStyleColors;
    mutable int mNextRandomStyleColorIndex = 0;
    mutable int mNextRandomStyleColorDirection = 1;
};

#endif // VLMCOLORSCHEMEREGISTRY_H
