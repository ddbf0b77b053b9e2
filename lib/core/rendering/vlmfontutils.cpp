/*
 * Looks up fonts and styles on the system, turns fonts into CSS, XML and clipboard data and back,
 * and keeps a list of recently used families. Lookups that need the font database first ask
 * whether fonts are available and otherwise fail or return a plain font. XML carries the font's
 * description plus a style name in its untranslated form; reading applies the description first
 * and then the style through updateFontViaStyle(). The clipboard methods wrap that same XML. The
 * recent families are shared by the whole process under one mutex.
 */
#include "vlmfontutils.h"
#include "vlmsettings.h"
#include "vlmtextsettingsio_p.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QMimeData>
#include <QMutex>

#include <cmath>

namespace
{
  //! The recent families of this process when no application settings are at hand.
  QStringList &recentFamilies()
  {
    static QStringList sFamilies;
    return sFamilies;
  }
  // Guards the list from recentFamilies(), which hands out a bare reference: hold this lock for as
  // long as the reference is used.
  QMutex sRecentMutex;

  const QString TEST_FAMILY = QStringLiteral( "DejaVu Sans" );
  //! The files of the test family's styles, as the system's font package installs them.
  const QMap<QString, QString> &testFontFiles()
  {
    // The keys are the style names that callers pass to loadStandardTestFonts(). "Roman" is this
    // code's name for the upright style, which the installed font calls "Book".
    static const QMap<QString, QString> files
    {
      { QStringLiteral( "Roman" ), QStringLiteral( "DejaVuSans.ttf" ) },
      { QStringLiteral( "Oblique" ), QStringLiteral( "DejaVuSans-Oblique.ttf" ) },
      { QStringLiteral( "Bold" ), QStringLiteral( "DejaVuSans-Bold.ttf" ) },
      { QStringLiteral( "Bold Oblique" ), QStringLiteral( "DejaVuSans-BoldOblique.ttf" ) },
    };
    return files;
  }
}

bool VlmFontUtils::fontMatchOnSystem( const QFont &f )
{
  if ( !vlmtextio::fontsAvailable() )
    return false;
  const QFontInfo fi( f );
  // Qt always resolves a request to some font; the exact match tells whether it is the one asked
  // for or a substitute.
  return fi.exactMatch();
}

bool VlmFontUtils::fontFamilyOnSystem( const QString &family )
{
  if ( !vlmtextio::fontsAvailable() )
    return false;
  return QFontDatabase().families().contains( family, Qt::CaseInsensitive );
}

bool VlmFontUtils::fontFamilyHasStyle( const QString &family, const QString &style )
{
  if ( !vlmtextio::fontsAvailable() )
    return false;
  const QFontDatabase db;
  // The family must match in case here, while the style need not; fontFamilyOnSystem() ignores
  // case for the family.
  if ( !db.families().contains( family ) )
    return false;
  const QStringList styles = db.styles( family );
  return styles.contains( style, Qt::CaseInsensitive );
}

bool VlmFontUtils::fontFamilyMatchOnSystem( const QString &family, QString *chosen, bool *match )
{
  // Set before the first return so that the caller never reads an unset value. chosen, in
  // contrast, is left untouched when fonts are unavailable.
  if ( match )
    *match = false;
  if ( !vlmtextio::fontsAvailable() )
    return false;
  const QFont f( family );
  const QString resolved = QFontInfo( f ).family();
  if ( chosen )
    *chosen = resolved;
  const bool found = fontFamilyOnSystem( family );
  // Both conditions are needed: the family may be installed and yet resolve to another one, for
  // example through a substitution.
  if ( match )
    *match = found && resolved.compare( family, Qt::CaseInsensitive ) == 0;
  return found;
}

// Replaces f by the database's font for the same family in the wanted style. On false, f is
// unchanged.
bool VlmFontUtils::updateFontViaStyle( QFont &f, const QString &fontstyle, bool fallback )
{
  if ( !vlmtextio::fontsAvailable() )
    return false;
  if ( fontstyle.isEmpty() )
    return false;
  const QFontDatabase db;
  const QString family = f.family();
  const QStringList styles = db.styles( family );
  if ( styles.isEmpty() )
    return false;
  // Already in that style: f is left as it is, with all its settings.
  if ( f.styleName() == fontstyle )
    return true;
  QString style;
  for ( const QString &s : styles )
  {
    if ( s.compare( fontstyle, Qt::CaseInsensitive ) == 0 )
    {
      style = s;
      break;
    }
  }
  if ( style.isEmpty() )
  {
    if ( !fallback )
      return false;
    // the style that contains the wanted one's words, else the first
    style = styles.first();
    // The match works in both directions. With the styles "Book" and "Bold", a wish for "Semi
    // Bold" takes "Bold", because the wish contains it. The first hit in the database's order
    // wins.
    for ( const QString &s : styles )
    {
      if ( s.contains( fontstyle, Qt::CaseInsensitive ) || fontstyle.contains( s, Qt::CaseInsensitive ) )
      {
        style = s;
        break;
      }
    }
  }
  const double size = f.pointSizeF();
  // The database takes whole point sizes only, so the exact size is set again afterwards: 10.5 is
  // requested as 11 and then put back to 10.5. A font sized in pixels reports a negative point
  // size; it is requested at 12 and then given its pixel size.
  QFont styled = db.font( family, style, size > 0 ? static_cast<int>( std::lround( size ) ) : 12 );
  if ( size > 0 )
    styled.setPointSizeF( size );
  else if ( f.pixelSize() > 0 )
    styled.setPixelSize( f.pixelSize() );
  // The database font knows nothing of f's decorations, so they are carried over before f is
  // overwritten.
  styled.setUnderline( f.underline() );
  styled.setStrikeOut( f.strikeOut() );
  styled.setStyleName( style );
  f = styled;
  return true;
}

QString VlmFontUtils::standardTestFontFamily()
{
  return TEST_FAMILY;
}

bool VlmFontUtils::loadStandardTestFonts( const QStringList &loadstyles )
{
  if ( !vlmtextio::fontsAvailable() )
    return false;
  // Becomes true as soon as one wanted style is at hand, so true does not mean that all of them
  // are.
  bool loaded = false;
  const QStringList dirs { QStringLiteral( "/usr/share/fonts/truetype/dejavu" ), QCoreApplication::applicationDirPath() + QStringLiteral( "/fonts" ) };
  const QMap<QString, QString> &files = testFontFiles();
  for ( auto it = files.constBegin(); it != files.constEnd(); ++it )
  {
    if ( !loadstyles.contains( QStringLiteral( "All" ) ) && !loadstyles.contains( it.key() ) )
      continue;
    // A style that is already installed counts as loaded and is not added a second time.
    if ( fontFamilyHasStyle( TEST_FAMILY, it.key() == QLatin1String( "Roman" ) ? QStringLiteral( "Book" ) : it.key() ) )
    {
      loaded = true;
      continue;
    }
    for ( const QString &dir : dirs )
    {
      const QString path = QDir( dir ).filePath( it.value() );
      // Qt returns -1 for a file that it can't load; the next directory is then tried.
      if ( QFile::exists( path ) && QFontDatabase::addApplicationFont( path ) != -1 )
      {
        loaded = true;
        break;
      }
    }
  }
  return loaded;
}

QFont VlmFontUtils::getStandardTestFont( const QString &style, int pointsize )
{
  if ( !vlmtextio::fontsAvailable() )
  {
    // Without fonts, only the family and size are set; the style is not applied.
    QFont plain;
    plain.setFamily( TEST_FAMILY );
    plain.setPointSize( pointsize );
    return plain;
  }
  // the system names the upright style "Book"
  const QString systemStyle = style == QLatin1String( "Roman" ) || style.isEmpty() ? QStringLiteral( "Book" ) : style;
  QFont f = QFontDatabase().font( TEST_FAMILY, systemStyle, pointsize );
  // The database may answer with another family when it lacks this one. The font is then built by
  // name, and the bold and italic flags below give it the style: "Bold Oblique" sets both.
  if ( f.family() != TEST_FAMILY )
    f = QFont( TEST_FAMILY, pointsize );
  f.setPointSize( pointsize );
  f.setBold( style.contains( QLatin1String( "Bold" ) ) );
  f.setItalic( style.contains( QLatin1String( "Oblique" ) ) );
  return f;
}

QString VlmFontUtils::asCSS( const QFont &font, double pointToPixelMultiplier )
{
  QString css = QStringLiteral( "font-family: \"%1\";" ).arg( font.family() );
  const QString style = font.italic() ? QStringLiteral( "italic" ) : font.style() == QFont::StyleOblique ? QStringLiteral( "oblique" ) : QStringLiteral( "normal" );
  css += QStringLiteral( "font-style: %1;" ).arg( style );
  // CSS weights run 100 to 900; Qt's run 0 to 99 with 50 normal and 75 bold
  const int w = font.weight();
  // The tests run upwards and the first that holds decides: 63 fails the limit of 57 and gives
  // 600, and 75 gives 700.
  int cssWeight = 400;
  if ( w <= 12 )
    cssWeight = 100;
  else if ( w <= 25 )
    cssWeight = 200;
  else if ( w < 50 )
    cssWeight = 300;
  else if ( w == 50 )
    cssWeight = 400;
  else if ( w <= 57 )
    cssWeight = 500;
  else if ( w <= 63 )
    cssWeight = 600;
  else if ( w <= 75 )
    cssWeight = 700;
  else if ( w <= 81 )
    cssWeight = 800;
  else
    cssWeight = 900;
  css += QStringLiteral( "font-weight: %1;" ).arg( cssWeight );
  // The point size is negative for a font sized in pixels, whose size is used unscaled. With a
  // multiplier of 1.5, 12 points become 18px, while a font of 16 pixels stays at 16px.
  const double px = font.pointSizeF() > 0 ? font.pointSizeF() * pointToPixelMultiplier : font.pixelSize();
  css += QStringLiteral( "font-size: %1px;" ).arg( px );
  return css;
}

QDomElement VlmFontUtils::toXmlElement( const QFont &font, QDomDocument &document, const QString &elementName )
{
  QDomElement e = document.createElement( elementName );
  e.setAttribute( QStringLiteral( "description" ), font.toString() );
  // Style names can be in the user's language, so the untranslated form is stored to be readable
  // under another one.
  e.setAttribute( QStringLiteral( "style" ), untranslateNamedStyle( font.styleName() ) );
  return e;
}

bool VlmFontUtils::setFromXmlElement( QFont &font, const QDomElement &element )
{
  if ( element.isNull() || !element.hasAttribute( QStringLiteral( "description" ) ) )
    return false;
  if ( !font.fromString( element.attribute( QStringLiteral( "description" ) ) ) )
    return false;
  // The style comes second because it refines the font that the description set up. Its result is
  // ignored: an unknown style still leaves a usable font and returns true.
  if ( element.hasAttribute( QStringLiteral( "style" ) ) )
    updateFontViaStyle( font, translateNamedStyle( element.attribute( QStringLiteral( "style" ) ) ) );
  return true;
}

bool VlmFontUtils::setFromXmlChildNode( QFont &font, const QDomElement &element, const QString &childNode )
{
  if ( element.isNull() )
    return false;
  const QDomElement child = element.firstChildElement( childNode );
  if ( child.isNull() )
    return false;
  return setFromXmlElement( font, child );
}

QMimeData *VlmFontUtils::toMimeData( const QFont &font )
{
  QDomDocument doc;
  doc.appendChild( toXmlElement( font, doc, QStringLiteral( "font" ) ) );
  QMimeData *mime = new QMimeData();
  // Two forms are offered: the full font as XML for this application, and the bare family name for
  // programs that take plain text. The caller owns the object.
  mime->setData( QStringLiteral( "application/x-velm-font" ), doc.toByteArray() );
  mime->setText( font.family() );
  return mime;
}

QFont VlmFontUtils::fromMimeData( const QMimeData *data, bool *ok )
{
  if ( ok )
    *ok = false;
  QFont font;
  if ( !data )
    return font;
  QDomDocument doc;
  // Plain text is also tried as XML, so a font element copied as text works too. Text that does
  // not parse goes on to the family name test below.
  const QByteArray xml = data->hasFormat( QStringLiteral( "application/x-velm-font" ) ) ? data->data( QStringLiteral( "application/x-velm-font" ) ) : data->text().toUtf8();
  if ( doc.setContent( xml ) && setFromXmlElement( font, doc.documentElement() ) )
  {
    if ( ok )
      *ok = true;
    return font;
  }
  const QString family = data->text().trimmed();
  if ( !family.isEmpty() && fontFamilyOnSystem( family ) )
  {
    font.setFamily( family );
    if ( ok )
      *ok = true;
  }
  return font;
}

QString VlmFontUtils::translateNamedStyle( const QString &namedStyle )
{
  // Works word by word, so "Bold Oblique" needs no entry of its own; repeated spaces shrink to
  // one.
  QStringList words = namedStyle.split( QLatin1Char( ' ' ), Qt::SkipEmptyParts );
  for ( QString &w : words )
    w = QCoreApplication::translate( "QFontDatabase", w.toLocal8Bit().constData() );
  return words.join( QLatin1Char( ' ' ) );
}

QString VlmFontUtils::untranslateNamedStyle( const QString &namedStyle )
{
  static const char *const known[] = { "Normal", "Regular", "Light", "Bold", "Black", "Demi", "Italic", "Oblique", "Book", "Medium", "Condensed", "ExtraLight", "Thin" };
  QStringList words = namedStyle.split( QLatin1Char( ' ' ), Qt::SkipEmptyParts );
  for ( QString &w : words )
  {
    // Qt offers no reverse lookup, so each known word is translated and compared with the given
    // one. Words without a match stay as they are.
    for ( const char *k : known )
    {
      if ( QCoreApplication::translate( "QFontDatabase", k ) == w )
      {
        w = QString::fromLatin1( k );
        break;
      }
    }
  }
  return words.join( QLatin1Char( ' ' ) );
}

QStringList VlmFontUtils::recentFontFamilies()
{
  QMutexLocker lock( &sRecentMutex );
  // Returns a copy made while the lock is held, so the caller can use it without locking.
  return recentFamilies();
}

void VlmFontUtils::addRecentFontFamily( const QString &family )
{
  if ( family.isEmpty() )
    return;
  QMutexLocker lock( &sRecentMutex );
  QStringList &families = recentFamilies();
  // Removing the family first keeps it unique and moves it to the front: adding B to A, B, C gives
  // B, A, C. Beyond ten entries the oldest drop off the end.
  families.removeAll( family );
  families.prepend( family );
  while ( families.size() > 10 )
    families.removeLast();
}
