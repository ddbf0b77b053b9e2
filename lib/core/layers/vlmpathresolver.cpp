#include "vlmpathresolver.h"

#include <QDir>
#include <QFileInfo>

namespace
{
  // Splits a data source into its path and the options that follow the first "|".
  void splitSource( const QString &source, QString &path, QString &rest )
  {
    const int bar = source.indexOf( QLatin1Char( '|' ) );
    path = bar < 0 ? source : source.left( bar );
    rest = bar < 0 ? QString() : source.mid( bar );
  }

  QString baseDir( const QString &baseFileName )
  {
    return QFileInfo( baseFileName ).absoluteDir().absolutePath();
  }
}

VlmPathResolver::VlmPathResolver( const QString &baseFileName )
  : mBaseFileName( baseFileName )
{
}

QString VlmPathResolver::readPath( const QString &filename ) const
{
  if ( filename.isEmpty() || mBaseFileName.isEmpty() )
    return filename;

  QString path, rest;
  splitSource( filename, path, rest );
  if ( !path.startsWith( QLatin1String( "./" ) ) && !path.startsWith( QLatin1String( "../" ) ) )
    return filename;

  const QString absolute = QDir::cleanPath( baseDir( mBaseFileName ) + QLatin1Char( '/' ) + path );
  return absolute + rest;
}

QString VlmPathResolver::writePath( const QString &filename ) const
{
  if ( filename.isEmpty() || mBaseFileName.isEmpty() )
    return filename;

  QString path, rest;
  splitSource( filename, path, rest );
  if ( !QDir::isAbsolutePath( path ) )
    return filename;

  QString relative = QDir( baseDir( mBaseFileName ) ).relativeFilePath( QDir::cleanPath( path ) );
  if ( relative.isEmpty() )
    relative = QStringLiteral( "." );
  if ( !relative.startsWith( QLatin1String( "../" ) ) && relative != QLatin1String( ".." ) )
    relative = QStringLiteral( "./" ) + relative;
  else if ( relative == QLatin1String( ".." ) )
    relative = QStringLiteral( "../" );
  return relative + rest;
}
