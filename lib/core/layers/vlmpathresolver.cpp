#include "vlmpathresolver.h"
#include "vlmpathresolver_p.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <functional>

#include <cpl_vsi.h>

namespace
{
  // What is done to each plain file path found inside a source.
  using PathConversion = std::function<QString( const QString & )>;

  // The GDAL file systems that wrap one file (an archive or a compressed file): the path after
  // the prefix is the wrapped file's path, followed inside an archive by the member's path.
  // Every other "/vsi…/" prefix (network, memory, standard streams) is kept as it is.
  bool isWrapperFileSystem( const QString &name )
  {
    return name == QLatin1String( "vsizip" ) || name == QLatin1String( "vsitar" ) || name == QLatin1String( "vsigzip" )
           || name == QLatin1String( "vsi7z" ) || name == QLatin1String( "vsirar" );
  }

  // "scheme://…": a URL, kept as it is
  bool isUrl( const QString &text )
  {
    static const QRegularExpression url( QStringLiteral( "^[A-Za-z][A-Za-z0-9+.-]*://" ) );
    return url.match( text ).hasMatch();
  }

  /*
   * Converts the file path of a location: a plain path, or a chain of wrapping file systems
   * around one ("/vsizip//data/a.zip/folder/b.shp", "/vsigzip/./b.geojson.gz", an archive
   * inside an archive in GDAL's braces "/vsizip/{/vsizip//data/a.zip/b.zip}/c.shp").
   * URLs, network and memory file systems come back unchanged.
   */
  QString convertLocation( const QString &location, const PathConversion &convert )
  {
    if ( location.isEmpty() || isUrl( location ) )
      return location;
    if ( location.startsWith( QLatin1String( "/vsi" ) ) )
    {
      const int slash = location.indexOf( QLatin1Char( '/' ), 1 );
      if ( slash < 0 || !isWrapperFileSystem( location.mid( 1, slash - 1 ) ) )
        return location;
      const QString prefix = location.left( slash + 1 );
      const QString rest = location.mid( slash + 1 );
      if ( rest.startsWith( QLatin1Char( '{' ) ) )
      {
        // the wrapped file is itself a location; what follows the closing brace is the member
        int depth = 0;
        for ( int i = 0; i < rest.size(); ++i )
        {
          if ( rest.at( i ) == QLatin1Char( '{' ) )
            ++depth;
          else if ( rest.at( i ) == QLatin1Char( '}' ) && --depth == 0 )
            return prefix + QLatin1Char( '{' ) + convertLocation( rest.mid( 1, i - 1 ), convert ) + rest.mid( i );
        }
        return location;
      }
      if ( rest.startsWith( QLatin1String( "/vsi" ) ) )
        return prefix + convertLocation( rest, convert );
      // the wrapped file's path and the member's path inside it read as one path: the member's
      // part follows the file's folder through any conversion unchanged
      return prefix + convert( rest );
    }
    return convert( location );
  }

  // A token of a "DRIVER:…" source that names a file: quoted, or text with a folder or an
  // extension in it (not a number such as a page or band index, not a URL's "//host").
  bool isPathToken( const QString &token, bool quoted )
  {
    if ( quoted )
      return !token.isEmpty();
    if ( token.startsWith( QLatin1String( "//" ) ) )
      return false;
    bool isNumber = false;
    token.toDouble( &isNumber );
    if ( isNumber )
      return false;
    return token.contains( QLatin1Char( '/' ) ) || token.contains( QLatin1Char( '.' ) );
  }

  /*
   * Converts the file named by a sub-dataset source of the form "DRIVER:…" in GDAL's quoted and
   * unquoted forms: NETCDF:"file.nc":var, NETCDF:file.nc:var, HDF5:"file.h5"://path,
   * GPKG:file.gpkg:table, GTIFF_DIR:2:file.tif. The first token that names a file is converted,
   * the rest is kept. Returns false when \a source has no such prefix.
   */
  bool convertDriverSource( const QString &source, const PathConversion &convert, QString &result )
  {
    static const QRegularExpression driver( QStringLiteral( "^[A-Z][A-Z0-9_]+:" ) );
    const QRegularExpressionMatch match = driver.match( source );
    if ( !match.hasMatch() )
      return false;
    const int start = match.capturedLength();
    result = source;
    if ( isUrl( source.mid( start ) ) )
      return true;
    int pos = start;
    while ( pos <= source.size() )
    {
      const bool quoted = pos < source.size() && source.at( pos ) == QLatin1Char( '"' );
      int end = -1;
      QString token;
      int tokenStart = pos;
      if ( quoted )
      {
        end = source.indexOf( QLatin1Char( '"' ), pos + 1 );
        if ( end < 0 )
          return true;
        tokenStart = pos + 1;
        token = source.mid( tokenStart, end - tokenStart );
      }
      else
      {
        end = source.indexOf( QLatin1Char( ':' ), pos );
        if ( end < 0 )
          end = source.size();
        token = source.mid( pos, end - pos );
      }
      if ( isPathToken( token, quoted ) )
      {
        result = source.left( tokenStart ) + convertLocation( token, convert ) + source.mid( tokenStart + token.size() );
        return true;
      }
      // on to the token after the next ":"
      const int colon = source.indexOf( QLatin1Char( ':' ), quoted ? end + 1 : end );
      if ( colon < 0 )
        return true;
      pos = colon + 1;
    }
    return true;
  }

  QString convertSource( const QString &source, const PathConversion &convert, const QString &lookupFolder );

  /*
   * Converts the sources of the layers that a virtual layer's definition loads by provider and
   * source ("?layer=ogr:%2Fdata%2Fnc.shp:nc&query=…"): each is decoded, converted by the same
   * rule as any source and encoded again. Every other item is kept as it is written.
   */
  QString convertVirtualSource( const QString &source, const PathConversion &convert, const QString &lookupFolder )
  {
    const int question = source.indexOf( QLatin1Char( '?' ) );
    QStringList items = source.mid( question + 1 ).split( QLatin1Char( '&' ) );
    for ( QString &item : items )
    {
      const int eq = item.indexOf( QLatin1Char( '=' ) );
      if ( eq < 0 || QUrl::fromPercentEncoding( item.left( eq ).toUtf8() ) != QLatin1String( "layer" ) )
        continue;
      QStringList parts = item.mid( eq + 1 ).split( QLatin1Char( ':' ) );
      if ( parts.size() < 2 )
        continue;
      const QString layerSource = QUrl::fromPercentEncoding( parts.at( 1 ).toUtf8() );
      const QString converted = convertSource( layerSource, convert, lookupFolder );
      if ( converted == layerSource )
        continue;
      parts[1] = QString::fromLatin1( QUrl::toPercentEncoding( converted ) );
      item = item.left( eq + 1 ) + parts.join( QLatin1Char( ':' ) );
    }
    return source.left( question + 1 ) + items.join( QLatin1Char( '&' ) );
  }

  // A virtual layer's definition: its URL form, a query without a path ("?layer=…") or the
  // query of the file URL of its database ("file:///data/v.sqlite?layer=…")
  bool isVirtualDefinition( const QString &source )
  {
    return source.startsWith( QLatin1Char( '?' ) )
           || ( source.startsWith( QLatin1String( "file:" ) ) && source.contains( QLatin1Char( '?' ) ) );
  }

  // The one rule for every source: the file paths inside it are found whatever wraps them and
  // converted, everything around them is kept. \a lookupFolder is where a relative path that
  // holds "|" is looked for (see vlmSourcePathLength()).
  QString convertSource( const QString &source, const PathConversion &convert, const QString &lookupFolder )
  {
    if ( source.isEmpty() )
      return source;
    if ( isVirtualDefinition( source ) )
      return convertVirtualSource( source, convert, lookupFolder );
    // options after the path ("|layername=roads|subset=…") are kept
    const int length = vlmSourcePathLength( source, lookupFolder );
    const QString head = source.left( length );
    const QString options = source.mid( length );
    QString converted;
    if ( !convertDriverSource( head, convert, converted ) )
      converted = convertLocation( head, convert );
    return converted + options;
  }

  QString baseDir( const QString &baseFileName )
  {
    return QFileInfo( baseFileName ).absoluteDir().absolutePath();
  }

  bool isStoredRelative( const QString &path )
  {
    return path.startsWith( QLatin1String( "./" ) ) || path.startsWith( QLatin1String( "../" ) );
  }

  /*
   * Projects written before the resolver knew GDAL's file systems stored "/vsizip//data/a.zip/b.shp"
   * as a path walked up to the root ("../../../vsizip/data/a.zip/b.shp", the file's own "/"
   * lost) and "/vsicurl/http://host/a.gpkg" with its "//" collapsed. Read back, such a path is
   * the chain again, so that the project loads those layers and stores them rightly when written.
   */
  QString repairedWalkedUpChain( const QString &absolute )
  {
    if ( !absolute.startsWith( QLatin1String( "/vsi" ) ) )
      return absolute;
    const int slash = absolute.indexOf( QLatin1Char( '/' ), 1 );
    if ( slash < 0 )
      return absolute;
    const QString prefix = absolute.left( slash + 1 );
    const QString rest = absolute.mid( slash + 1 );
    if ( isWrapperFileSystem( absolute.mid( 1, slash - 1 ) ) )
    {
      if ( rest.isEmpty() || rest.startsWith( QLatin1Char( '/' ) ) || rest.startsWith( QLatin1Char( '{' ) ) )
        return absolute;
      return prefix + QLatin1Char( '/' ) + rest;
    }
    static const QRegularExpression collapsedUrl( QStringLiteral( "^([A-Za-z][A-Za-z0-9+.-]*):/(?!/)" ) );
    const QRegularExpressionMatch match = collapsedUrl.match( rest );
    if ( !match.hasMatch() )
      return absolute;
    return prefix + match.captured( 1 ) + QStringLiteral( "://" ) + rest.mid( match.capturedLength() );
  }

  // Whether \a path names something in \a folder: the path itself, or a file that it
  // continues into (an archive whose member the path names).
  bool existsUnder( const QString &folder, const QString &path )
  {
    QString candidate = QDir::cleanPath( folder + QLatin1Char( '/' ) + path );
    if ( QFileInfo::exists( candidate ) )
      return true;
    for ( int slash = candidate.lastIndexOf( QLatin1Char( '/' ) ); slash > 0; slash = candidate.lastIndexOf( QLatin1Char( '/' ) ) )
    {
      candidate.truncate( slash );
      const QFileInfo info( candidate );
      if ( info.exists() )
        return info.isFile();
    }
    return false;
  }
} // namespace

VlmPathResolver::VlmPathResolver( const QString &baseFileName )
  : mBaseFileName( baseFileName )
{
}

QString VlmPathResolver::readPath( const QString &filename ) const
{
  if ( filename.isEmpty() || mBaseFileName.isEmpty() )
    return filename;

  const QString folder = baseDir( mBaseFileName );
  return convertSource( filename, [&folder]( const QString & path )
  {
    if ( !isStoredRelative( path ) )
      return path;
    return repairedWalkedUpChain( QDir::cleanPath( folder + QLatin1Char( '/' ) + path ) );
  }, folder );
}

QString VlmPathResolver::writePath( const QString &filename ) const
{
  if ( filename.isEmpty() || mBaseFileName.isEmpty() )
    return filename;

  const QDir folder( baseDir( mBaseFileName ) );
  return convertSource( filename, [&folder]( const QString & path )
  {
    if ( !QDir::isAbsolutePath( path ) )
      return path;
    QString relative = folder.relativeFilePath( QDir::cleanPath( path ) );
    if ( relative.isEmpty() )
      relative = QStringLiteral( "." );
    if ( relative == QLatin1String( ".." ) )
      return QStringLiteral( "../" );
    if ( !relative.startsWith( QLatin1String( "../" ) ) )
      relative = QStringLiteral( "./" ) + relative;
    return relative;
  }, QString() );
}

QString vlmSourceAgainstWorkingFolder( const QString &source )
{
  const QString folder = QDir::currentPath();
  return convertSource( source, [&folder]( const QString & path )
  {
    if ( QDir::isAbsolutePath( path ) || !existsUnder( folder, path ) )
      return path;
    return QDir::cleanPath( folder + QLatin1Char( '/' ) + path );
  }, folder );
}

bool vlmProviderOpensFilesFromWorkingFolder( const QString &layerType, const QString &provider )
{
  if ( layerType == QLatin1String( "vector" ) )
    return provider.isEmpty() || provider == QLatin1String( "ogr" ) || provider == QLatin1String( "virtual" );
  if ( layerType == QLatin1String( "raster" ) )
    return provider.isEmpty() || provider == QLatin1String( "gdal" );
  return false;
}

int vlmSourcePathLength( const QString &source, const QString &folder )
{
  const int first = source.indexOf( QLatin1Char( '|' ) );
  if ( first < 0 )
    return source.size();
  if ( isVirtualDefinition( source ) || isUrl( source ) )
    return first;
  // a chain of archive and compressed-file systems around a local path
  // ("/vsizip//data/pi|pe/a.zip/a.shp") is looked up through GDAL; every other "/vsi…/" (network,
  // memory, a chain in braces) keeps the first "|"
  int wrapped = 0;
  while ( source.midRef( wrapped ).startsWith( QLatin1String( "/vsi" ) ) )
  {
    const int slash = source.indexOf( QLatin1Char( '/' ), wrapped + 1 );
    if ( slash < 0 || !isWrapperFileSystem( source.mid( wrapped + 1, slash - wrapped - 1 ) ) )
      return first;
    wrapped = slash + 1;
  }
  if ( wrapped > 0 && ( source.mid( wrapped ).startsWith( QLatin1Char( '{' ) ) || isUrl( source.mid( wrapped ) ) ) )
    return first;
  auto exists = [&folder, wrapped]( const QString & path )
  {
    const QString inner = path.mid( wrapped );
    const QString local = folder.isEmpty() || QDir::isAbsolutePath( inner ) ? inner : QDir::cleanPath( folder + QLatin1Char( '/' ) + inner );
    if ( wrapped == 0 )
      return QFileInfo::exists( local );
    VSIStatBufL stat;
    return VSIStatL( QFile::encodeName( path.left( wrapped ) + local ).constData(), &stat ) == 0;
  };
  // the longest part that names something: a file "a|b.gpkg" in a folder "a" is that file
  if ( exists( source ) )
    return source.size();
  for ( int bar = source.lastIndexOf( QLatin1Char( '|' ) ); bar > first; bar = source.lastIndexOf( QLatin1Char( '|' ), bar - 1 ) )
  {
    if ( exists( source.left( bar ) ) )
      return bar;
  }
  return first;
}
