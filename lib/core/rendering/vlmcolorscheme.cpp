/*
 * Loads and saves lists of named colours for the colour pickers, kept in GPL palette files, in the
 * application settings or in the current project. The settings and project schemes store colours
 * and labels as string lists matched by index, which the helpers at the top convert both ways,
 * while palette files pass through readGpl() and writeGpl(). Schemes hold no colours themselves:
 * fetchColors() goes back to the store on each call, so a change made through one object shows in
 * others over the same store. A user palette carries just its file name, display name and editable
 * flag.
 */
#include "vlmcolorscheme.h"
#include "vlmreplaceabletarget.h"

#include "vlmapplication.h"
#include "vlmproject.h"
#include "vlmsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextStream>

namespace
{
  const int MAX_RECENT_COLORS = 20;

  // The form keeps alpha, so opaque red becomes "#ffff0000", and the QColor string constructor in
  // colorsFromStrings() reads it back unchanged.
  QString colorToString( const QColor &color )
  {
    return color.name( QColor::HexArgb );
  }

  // Labels are looked up by the index in the input, not in the result, so a dropped colour does
  // not shift them: "#ff000000", "bad", "#ffffffff" with labels a, b, c give black as a and white
  // as c. A short label list leaves the remaining names empty.
  VlmNamedColorList colorsFromStrings( const QStringList &colors, const QStringList &labels )
  {
    VlmNamedColorList list;
    for ( int i = 0; i < colors.size(); ++i )
    {
      const QColor c( colors.at( i ) );
      if ( c.isValid() )
        list << qMakePair( c, i < labels.size() ? labels.at( i ) : QString() );
    }
    return list;
  }

  // Appends without clearing, so callers pass empty lists. An unnamed colour still adds an empty
  // label, which keeps both lists the same length.
  void colorsToStrings( const VlmNamedColorList &colors, QStringList &colorStrings, QStringList &labels )
  {
    for ( const QPair<QColor, QString> &pair : colors )
    {
      colorStrings << colorToString( pair.first );
      labels << pair.second;
    }
  }
}

// The default for schemes that are not editable: nothing is stored and the caller is told so. An
// editable scheme overrides this together with isEditable().
bool VlmColorScheme::setColors( const VlmNamedColorList &, const QString &, const QColor & )
{
  return false;
}

// ---- GPL palettes

VlmNamedColorList VlmGplColorScheme::readGplFile( const QString &path, bool &ok, QString *paletteName )
{
  ok = false;
  QFile file( path );
  if ( path.isEmpty() || !file.open( QIODevice::ReadOnly | QIODevice::Text ) )
    return VlmNamedColorList();
  return readGpl( file, ok, paletteName );
}

// Here ok reports whether the header was found, not whether colours were: a palette without a
// usable entry gives ok true and an empty list. Lines that cannot be read as an entry are skipped,
// so one bad line does not lose the rest.
VlmNamedColorList VlmGplColorScheme::readGpl( QIODevice &device, bool &ok, QString *paletteName )
{
  ok = false;
  VlmNamedColorList colors;
  if ( !device.isOpen() || !device.isReadable() )
    return colors;
  QTextStream in( &device );
  in.setCodec( "UTF-8" );
  if ( !in.readLine().trimmed().startsWith( QLatin1String( "GIMP Palette" ) ) )
    return colors;
  // Leading spaces are allowed because writeGpl() pads the numbers. " 31 120 180" followed by a
  // tab and "Blue" gives 31, 120, 180 and "Blue"; the label may be absent, but must be set off by
  // white space, so "1 2 3abc" does not match.
  static const QRegularExpression rx( QStringLiteral( "^\\s*(\\d{1,3})\\s+(\\d{1,3})\\s+(\\d{1,3})(?:\\s+(.*))?$" ) );
  while ( !in.atEnd() )
  {
    const QString line = in.readLine();
    if ( line.startsWith( QLatin1String( "Name:" ) ) )
    {
      if ( paletteName )
        *paletteName = line.mid( 5 ).trimmed();
      continue;
    }
    if ( line.startsWith( QLatin1Char( '#' ) ) || line.startsWith( QLatin1String( "Columns:" ) ) || line.trimmed().isEmpty() )
      continue;
    const QRegularExpressionMatch m = rx.match( line );
    if ( !m.hasMatch() )
      continue;
    const int r = m.captured( 1 ).toInt(), g = m.captured( 2 ).toInt(), b = m.captured( 3 ).toInt();
    // Three digits admit values up to 999, which would make an invalid QColor.
    if ( r > 255 || g > 255 || b > 255 )
      continue;
    QString label = m.captured( 4 ).trimmed();
    colors << qMakePair( QColor( r, g, b ), label );
  }
  ok = true;
  return colors;
}

// QSaveFile writes to a temporary file and puts it in place of the target on commit(). If
// writeGpl() fails, commit() is skipped and the previous palette stays as it was.
bool VlmGplColorScheme::writeGplFile( const QString &path, const VlmNamedColorList &colors, const QString &paletteName )
{
  if ( path.isEmpty() )
    return false;
  // a device, FIFO or socket at the path is not replaced by the file
  if ( !vlmTargetMayBeReplaced( path ) )
    return false;
  // Lets the first save work before the folder exists. The result is not needed, since a folder
  // that could not be made shows as a failed open() below.
  QDir().mkpath( QFileInfo( path ).absolutePath() );
  QSaveFile file( path );
  if ( !file.open( QIODevice::WriteOnly | QIODevice::Text ) )
    return false;
  return writeGpl( file, colors, paletteName ) && file.commit();
}

// The format has three channels, so alpha is not kept and colours read back opaque. An unnamed
// colour is labelled with its hex form, so 31, 120, 180 comes back named "#ff1f78b4".
bool VlmGplColorScheme::writeGpl( QIODevice &device, const VlmNamedColorList &colors, const QString &paletteName )
{
  if ( !device.isOpen() || !device.isWritable() )
    return false;
  QTextStream out( &device );
  out.setCodec( "UTF-8" );
  QString name = paletteName;
  // The format is line based: a name holding a line break followed by "1 2 3" would read back as
  // an extra colour.
  name.replace( QLatin1Char( '\n' ), QLatin1Char( ' ' ) ).replace( QLatin1Char( '\r' ), QLatin1Char( ' ' ) );
  out << "GIMP Palette\n";
  out << "Name: " << name << "\n";
  out << "#\n";
  for ( const QPair<QColor, QString> &pair : colors )
  {
    if ( !pair.first.isValid() )
      continue;
    QString label = pair.second;
    label.replace( QLatin1Char( '\n' ), QLatin1Char( ' ' ) ).replace( QLatin1Char( '\r' ), QLatin1Char( ' ' ) );
    // The label is filled in last, so a "%1" inside it stays as text and is not taken for a place
    // marker.
    out << QStringLiteral( "%1 %2 %3\t%4\n" ).arg( pair.first.red(), 3 ).arg( pair.first.green(), 3 ).arg( pair.first.blue(), 3 ).arg( label.isEmpty() ? colorToString( pair.first ) : label );
  }
  // The text is buffered until here; without the flush, a failed write would not yet show in the
  // status.
  out.flush();
  return out.status() == QTextStream::Ok;
}

// The ok result is dropped, so a missing file, a file that is no palette and an empty palette all
// give an empty list.
VlmNamedColorList VlmGplColorScheme::fetchColors( const QString &, const QColor & )
{
  bool ok = false;
  return readGplFile( gplFilePath(), ok );
}

// The current display name goes into the file, so a name given with setName() is saved along with
// the colours.
bool VlmGplColorScheme::setColors( const VlmNamedColorList &colors, const QString &, const QColor & )
{
  if ( !isEditable() )
    return false;
  return writeGplFile( gplFilePath(), colors, schemeName() );
}

// ---- user palettes

VlmUserColorScheme::VlmUserColorScheme( const QString &filename )
  : mFilename( filename )
  , mEditable( true )
{
  // The file is read here just for its name; the colours are discarded and fetched again on
  // demand.
  const QString path = gplFilePath();
  bool ok = false;
  QString name;
  if ( !path.isEmpty() )
    readGplFile( path, ok, &name );
  // Without a "Name:" entry the file name serves, less its last suffix: "warm.soft.gpl" becomes
  // "warm.soft".
  mName = name.isEmpty() ? QFileInfo( filename ).completeBaseName() : name;
}

// The parts are joined without a separator, so the settings path has to end with one.
QString VlmUserColorScheme::palettesFolder()
{
  return VlmApplication::velmSettingsDirPath() + QStringLiteral( "palettes" );
}

// Two dots are refused anywhere in the name, so "a..b.gpl" is rejected too. A rejected name makes
// gplFilePath() empty, on which reading, writing and erasing all fail.
bool VlmUserColorScheme::isSafeFileName( const QString &filename )
{
  return !filename.isEmpty() && filename != QLatin1String( "." ) && filename != QLatin1String( ".." )
         && !filename.contains( QLatin1Char( '/' ) ) && !filename.contains( QLatin1Char( '\\' ) )
         && !filename.contains( QChar( 0 ) ) && !filename.contains( QLatin1String( ".." ) );
}

QString VlmUserColorScheme::gplFilePath()
{
  // The file name comes from the caller: only a plain name inside the palettes folder is used.
  if ( !isSafeFileName( mFilename ) )
    return QString();
  return palettesFolder() + QLatin1Char( '/' ) + mFilename;
}

QString VlmUserColorScheme::schemeName() const
{
  return mName;
}

VlmUserColorScheme *VlmUserColorScheme::clone() const
{
  return new VlmUserColorScheme( *this );
}

VlmColorScheme::SchemeFlags VlmUserColorScheme::flags() const
{
  VlmColorScheme::SchemeFlags f = ShowInColorDialog;
  const VlmSettings settings;
  if ( settings.value( QStringLiteral( "colors/showInMenuList" ) ).toStringList().contains( mFilename ) )
    f |= ShowInColorButtonMenu;
  return f;
}

bool VlmUserColorScheme::erase()
{
  const QString path = gplFilePath();
  if ( path.isEmpty() )
    return false;
  // isFile() follows links, so a link to a regular file passes it and needs the separate
  // isSymLink() test.
  const QFileInfo info( path );
  if ( !info.isFile() || info.isSymLink() )
    return false;
  return QFile::remove( path );
}

void VlmUserColorScheme::setShowSchemeInMenu( bool show )
{
  VlmSettings settings;
  QStringList list = settings.value( QStringLiteral( "colors/showInMenuList" ) ).toStringList();
  // Removing first keeps the name from being listed twice when show is true, and is the whole job
  // when it is false.
  list.removeAll( mFilename );
  if ( show )
    list << mFilename;
  settings.setValue( QStringLiteral( "colors/showInMenuList" ), list );
}

// ---- recent colours

QString VlmRecentColorScheme::schemeName() const
{
  return QCoreApplication::translate( "QObject", "Recent colors" );
}

VlmNamedColorList VlmRecentColorScheme::fetchColors( const QString &, const QColor & )
{
  const VlmSettings settings;
  return colorsFromStrings( settings.value( QStringLiteral( "colors/recent" ) ).toStringList(), QStringList() );
}

VlmRecentColorScheme *VlmRecentColorScheme::clone() const
{
  return new VlmRecentColorScheme();
}

// Alpha is dropped so that shades differing in opacity alone share one entry. Adding a colour
// already listed moves it to the front: A, B, C plus B gives B, A, C. Beyond the limit the oldest
// entries fall off the end.
void VlmRecentColorScheme::addRecentColor( const QColor &color )
{
  if ( !color.isValid() )
    return;
  QColor opaque = color;
  opaque.setAlpha( 255 );
  VlmSettings settings;
  QStringList recent = settings.value( QStringLiteral( "colors/recent" ) ).toStringList();
  recent.removeAll( colorToString( opaque ) );
  recent.prepend( colorToString( opaque ) );
  while ( recent.size() > MAX_RECENT_COLORS )
    recent.removeLast();
  settings.setValue( QStringLiteral( "colors/recent" ), recent );
}

QColor VlmRecentColorScheme::lastUsedColor()
{
  const VlmSettings settings;
  const QStringList recent = settings.value( QStringLiteral( "colors/recent" ) ).toStringList();
  // Relies on addRecentColor() putting the newest first. With no recent colours the result is an
  // invalid QColor, which callers can test with isValid().
  return recent.isEmpty() ? QColor() : QColor( recent.first() );
}

// ---- standard colours

QString VlmCustomColorScheme::schemeName() const
{
  return QCoreApplication::translate( "QObject", "Standard colors" );
}

VlmNamedColorList VlmCustomColorScheme::fetchColors( const QString &, const QColor & )
{
  const VlmSettings settings;
  // The test is for the key, not for its content: once a list has been stored it is used, even if
  // it yields no colours.
  if ( !settings.contains( QStringLiteral( "colors/palettecolors" ) ) )
  {
    // the defaults until the user sets colours of their own
    VlmNamedColorList defaults;
    defaults << qMakePair( QColor( 0, 0, 0 ), QString() )
             << qMakePair( QColor( 255, 255, 255 ), QString() )
             << qMakePair( QColor( 166, 206, 227 ), QString() )
             << qMakePair( QColor( 31, 120, 180 ), QString() )
             << qMakePair( QColor( 178, 223, 138 ), QString() )
             << qMakePair( QColor( 51, 160, 44 ), QString() )
             << qMakePair( QColor( 251, 154, 153 ), QString() )
             << qMakePair( QColor( 227, 26, 28 ), QString() )
             << qMakePair( QColor( 253, 191, 111 ), QString() )
             << qMakePair( QColor( 255, 127, 0 ), QString() );
    return defaults;
  }
  return colorsFromStrings( settings.value( QStringLiteral( "colors/palettecolors" ) ).toStringList(),
                            settings.value( QStringLiteral( "colors/palettelabels" ) ).toStringList() );
}

bool VlmCustomColorScheme::setColors( const VlmNamedColorList &colors, const QString &, const QColor & )
{
  QStringList colorStrings, labels;
  colorsToStrings( colors, colorStrings, labels );
  VlmSettings settings;
  // Both keys are written together because fetchColors() pairs them by index.
  settings.setValue( QStringLiteral( "colors/palettecolors" ), colorStrings );
  settings.setValue( QStringLiteral( "colors/palettelabels" ), labels );
  return true;
}

VlmCustomColorScheme *VlmCustomColorScheme::clone() const
{
  return new VlmCustomColorScheme();
}

// ---- project colours

QString VlmProjectColorScheme::schemeName() const
{
  return QCoreApplication::translate( "QObject", "Project colors" );
}

VlmNamedColorList VlmProjectColorScheme::fetchColors( const QString &, const QColor & )
{
  const VlmProject *project = VlmProject::instance();
  return colorsFromStrings( project->readListEntry( QStringLiteral( "Palette" ), QStringLiteral( "/Colors" ) ),
                            project->readListEntry( QStringLiteral( "Palette" ), QStringLiteral( "/Labels" ) ) );
}

bool VlmProjectColorScheme::setColors( const VlmNamedColorList &colors, const QString &, const QColor & )
{
  QStringList colorStrings, labels;
  colorsToStrings( colors, colorStrings, labels );
  VlmProject *project = VlmProject::instance();
  // A failed first write stops the second, so new labels are not stored beside the old colours.
  return project->writeEntry( QStringLiteral( "Palette" ), QStringLiteral( "/Colors" ), colorStrings )
         && project->writeEntry( QStringLiteral( "Palette" ), QStringLiteral( "/Labels" ), labels );
}

VlmProjectColorScheme *VlmProjectColorScheme::clone() const
{
  return new VlmProjectColorScheme();
}
