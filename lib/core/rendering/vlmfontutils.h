#ifndef VLMFONTUTILS_H
#define VLMFONTUTILS_H

#include "velm_core.h"

#include <QDomDocument>
#include <QDomElement>
#include <QFont>
#include <QStringList>

class QMimeData;

//! Font functions: system families and styles, named styles, test fonts, CSS, XML and clipboard.
class VELM_CORE_EXPORT VlmFontUtils
{
  public:
    VlmFontUtils() = default;

    //! Whether the exact font exists on the system.
    static bool fontMatchOnSystem( const QFont &f );
    //! Whether the family exists on the system (foundries are not compared).
    static bool fontFamilyOnSystem( const QString &family );
    //! Whether the system's family has the style.
    static bool fontFamilyHasStyle( const QString &family, const QString &style );
    //! Whether the family is found; \a chosen receives the family that the system gives, \a match whether it is the asked one.
    static bool fontFamilyMatchOnSystem( const QString &family, QString *chosen = nullptr, bool *match = nullptr );
    //! Changes \a f to the named style; true when updated or already in it. With \a fallback the closest style is taken.
    static bool updateFontViaStyle( QFont &f, const QString &fontstyle, bool fallback = false );
    //! The family name of the fonts used by the test suites.
    static QString standardTestFontFamily();
    //! Loads the test fonts of the styles (All, Roman, Oblique, Bold, Bold Oblique); true if any was loaded.
    static bool loadStandardTestFonts( const QStringList &loadstyles );
    //! A test font of the style and size.
    static QFont getStandardTestFont( const QString &style = QStringLiteral( "Roman" ), int pointsize = 12 );
    //! Partial CSS of the font; the size is always in pixels.
    static QString asCSS( const QFont &font, double pointToPixelMultiplier = 1.0 );
    static QDomElement toXmlElement( const QFont &font, QDomDocument &document, const QString &elementName );
    static bool setFromXmlElement( QFont &font, const QDomElement &element );
    static bool setFromXmlChildNode( QFont &font, const QDomElement &element, const QString &childNode );
    //! New clipboard data holding the font (the caller owns it).
    static QMimeData *toMimeData( const QFont &font );
    static QFont fromMimeData( const QMimeData *data, bool *ok = nullptr );
    static QString translateNamedStyle( const QString &namedStyle );
    static QString untranslateNamedStyle( const QString &namedStyle );
    static QStringList recentFontFamilies();
    static void addRecentFontFamily( const QString &family );
};

#endif // VLMFONTUTILS_H
