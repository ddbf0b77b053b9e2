#include "vlmvectorfilewriter.h"
#include "vlmvectorfilewriteraccess_p.h"
#include "vlmvectorlayersnapshot.h"
#include "vlmdestinationrecttest_p.h"
#include "vlmogrfieldvalue.h"
#include "vlmoutputgeometryconverter.h"
#include "vlmogrprovider.h"
#include "vlmmessagelog.h"
#include "vlmvectordataprovider.h"
#include "vlmstagedoutput.h"
#include "vlmcsvgeometrycolumn.h"
#include "vlmgdalfailures.h"
#include "vlmjsonfeaturecount.h"

#include "vlmfeedback.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmgeometry.h"
#include "vlmvectorlayer.h"
#include "vlmfeaturerenderer.h"
#include "vlmlinesymbol.h"
#include "vlmmarkersymbol.h"
#include "vlmrendercontext.h"
#include "vlmsymbol.h"
#include "vlmsymbollayer.h"
#include "vlmsymbollayerutils.h"
#include "vlmlinesymbollayer.h"
#include "vlmmarkersymbollayer.h"

#include <cerrno>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QTextCodec>
#include <QTime>
#include <QVector>

#include <algorithm>
#include <cmath>
#include <memory>
#include <sys/stat.h>
#include <mutex>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_string.h>
#include <gdal.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

namespace
{
  void registerGdal()
  {
    static std::once_flag once;
    std::call_once( once, [] { GDALAllRegister(); } );
  }

  //! A C string list for GDAL built from \a list; freed by the caller with CSLDestroy.
  char **toCsl( const QStringList &list )
  {
    char **out = nullptr;
    for ( const QString &s : list )
      out = CSLAddString( out, s.toUtf8().constData() );
    return out;
  }

  // True when \a fileName names a folder: an existing one, or a name that ends with a separator.
  bool namesFolder( const QString &fileName )
  {
    return !fileName.isEmpty() && ( fileName.endsWith( QLatin1Char( '/' ) ) || fileName.endsWith( QDir::separator() )
                                    || QFileInfo( fileName ).isDir() );
  }

  QString lastGdalError()
  {
    return QString::fromUtf8( CPLGetLastErrorMsg() );
  }

  //! The OGR field sub-type that a field's type name states ("Int16", "Float32", "JSON"), for \a type.
  OGRFieldSubType subTypeOfName( const QString &typeName, OGRFieldType type )
  {
    const QString name = typeName.trimmed().toLower();
    if ( type == OFTInteger && name == QLatin1String( "int16" ) )
      return OFSTInt16;
    if ( type == OFTReal && name == QLatin1String( "float32" ) )
      return OFSTFloat32;
    if ( type == OFTString && name == QLatin1String( "json" ) )
      return OFSTJSON;
    if ( type == OFTString && name == QLatin1String( "uuid" ) )
      return OFSTUUID;
    return OFSTNone;
  }

  //! Whether the driver \a drv creates fields of the sub-type \a sub.
  bool driverTakesSubType( GDALDriverH drv, OGRFieldSubType sub )
  {
    const char *subs = GDALGetMetadataItem( drv, GDAL_DMD_CREATIONFIELDDATASUBTYPES, nullptr );
    return subs && QString::fromUtf8( subs ).split( ' ', Qt::SkipEmptyParts ).contains( QString::fromUtf8( OGR_GetFieldSubTypeName( sub ) ) );
  }


  /**
   * Drivers whose files read back hold exactly the features written, one layer a data set or
   * by name (FlatGeobuf, say, leaves out the features without geometry).
   */
  bool countsReadBack( const QString &driver )
  {
    // the text formats among them (GeoJSON, KML, GML, CSV) buffer their output and report a
    // lost write late or never: the count read back is what tells
    static const QStringList drivers { QStringLiteral( "GeoJSON" ), QStringLiteral( "GeoJSONSeq" ), QStringLiteral( "GPKG" ),
                                       QStringLiteral( "ESRI Shapefile" ), QStringLiteral( "SQLite" ), QStringLiteral( "MapInfo File" ),
                                       QStringLiteral( "KML" ), QStringLiteral( "GML" ), QStringLiteral( "FlatGeobuf" ),
                                       QStringLiteral( "CSV" ) };
    return drivers.contains( driver );
  }

  //! Drivers whose files read back name the reference system they were written with.
  bool keepsSrs( const QString &driver )
  {
    static const QStringList drivers { QStringLiteral( "GeoJSON" ), QStringLiteral( "GeoJSONSeq" ), QStringLiteral( "GPKG" ),
                                       QStringLiteral( "ESRI Shapefile" ), QStringLiteral( "SQLite" ), QStringLiteral( "MapInfo File" ),
                                       QStringLiteral( "KML" ), QStringLiteral( "FlatGeobuf" ) };
    return drivers.contains( driver );
  }

  //! The files of the shapefile \a fileName (the .shp and each of its side files) that exist.
  QStringList shapeFileParts( const QString &fileName )
  {
    const QFileInfo fi( fileName );
    const QDir dir = fi.dir();
    const QString base = fi.completeBaseName();
    static const QStringList exts { QStringLiteral( "shp" ), QStringLiteral( "shx" ), QStringLiteral( "dbf" ), QStringLiteral( "prj" ),
                                    QStringLiteral( "qix" ), QStringLiteral( "qpj" ), QStringLiteral( "cpg" ), QStringLiteral( "sbn" ),
                                    QStringLiteral( "sbx" ), QStringLiteral( "idm" ), QStringLiteral( "ind" ) };
    QStringList parts;
    const QStringList entries = dir.entryList( QDir::Files );
    for ( const QString &entry : entries )
    {
      const QFileInfo efi( entry );
      if ( efi.completeBaseName() == base && exts.contains( efi.suffix().toLower() ) )
        parts << dir.filePath( entry );
    }
    return parts;
  }

  /**
   * What is wrong with the structure of the shapefile \a shp just written with \a count records:
   * GDAL's shapefile driver does not check its record writes, and a lost one leaves a record of
   * zeros (a hole) or a short file. Empty when the .shp, .shx and .dbf hold every record whole.
   */
  QString shapeFileDamage( const QString &shp, long long count )
  {
    const QFileInfo fi( shp );
    const QString base = fi.path() + QLatin1Char( '/' ) + fi.completeBaseName();
    auto read = []( const QString &path, QByteArray &data ) {
      QFile file( path );
      if ( !file.open( QIODevice::ReadOnly ) )
        return false;
      data = file.readAll();
      return true;
    };
    auto be32 = []( const QByteArray &d, int at ) {
      return static_cast<qint64>( static_cast<quint32>( static_cast<uchar>( d.at( at ) ) << 24 | static_cast<uchar>( d.at( at + 1 ) ) << 16
                                  | static_cast<uchar>( d.at( at + 2 ) ) << 8 | static_cast<uchar>( d.at( at + 3 ) ) ) );
    };
    auto le = []( const QByteArray &d, int at, int bytes ) {
      qint64 v = 0;
      for ( int i = bytes - 1; i >= 0; --i )
        v = v << 8 | static_cast<uchar>( d.at( at + i ) );
      return v;
    };
    QByteArray main, index, table;
    if ( !read( shp, main ) || !read( base + QStringLiteral( ".shx" ), index ) || !read( base + QStringLiteral( ".dbf" ), table ) )
      return QStringLiteral( "a file of the set cannot be read" );
    if ( main.size() < 100 || index.size() != 100 + 8 * count || be32( main, 24 ) * 2 != main.size() || be32( index, 24 ) * 2 != index.size() )
      return QStringLiteral( "the geometry files are cut short" );
    qint64 at = 100;
    for ( long long i = 0; i < count; ++i )
    {
      const int slot = static_cast<int>( 100 + 8 * i );
      if ( at + 8 > main.size() || be32( main, static_cast<int>( at ) ) != i + 1 || be32( index, slot ) * 2 != at
           || be32( index, slot + 4 ) != be32( main, static_cast<int>( at ) + 4 ) )
        return QStringLiteral( "geometry record %1 is damaged" ).arg( i + 1 );
      at += 8 + 2 * be32( main, static_cast<int>( at ) + 4 );
    }
    if ( at != main.size() )
      return QStringLiteral( "the geometry file does not end with its last record" );
    if ( table.size() < 32 || le( table, 4, 4 ) != count )
      return QStringLiteral( "the attribute table is cut short" );
    const qint64 headerLength = le( table, 8, 2 );
    const qint64 recordLength = le( table, 10, 2 );
    if ( table.size() < headerLength + recordLength * count )
      return QStringLiteral( "the attribute table is cut short" );
    for ( long long i = 0; i < count; ++i )
    {
      const char flag = table.at( static_cast<int>( headerLength + recordLength * i ) );
      if ( flag != ' ' && flag != '*' )
        return QStringLiteral( "attribute record %1 is damaged" ).arg( i + 1 );
    }
    return QString();
  }

  /**
   * The name a field created as \a created (OGR's name of it) has in the file: the shapefile
   * driver gives it in the file's code page \a codec (null: UTF-8), and the MapInfo driver
   * writes it, when the file is closed, with each byte other than a letter, a digit, '_' or
   * one from 192 up as '_', a '_' for a leading digit, and 31 bytes at most.
   */
  QString writtenFieldName( const char *created, const QString &driverName, QTextCodec *codec )
  {
    const QByteArray raw( created );
    QString name = QString::fromUtf8( raw );
    if ( codec && name.contains( QChar::ReplacementCharacter ) )
      name = codec->toUnicode( raw );
    if ( driverName != QLatin1String( "MapInfo File" ) )
      return name;
    QByteArray bytes = codec ? codec->fromUnicode( name ) : name.toUtf8();
    for ( int i = 0; i < bytes.size(); ++i )
    {
      const uchar c = static_cast<uchar>( bytes.at( i ) );
      const bool kept = c == '_' || ( c >= '0' && c <= '9' && i > 0 ) || ( c >= 'a' && c <= 'z' ) || ( c >= 'A' && c <= 'Z' ) || c >= 192;
      if ( !kept )
        bytes[i] = '_';
    }
    bytes.truncate( 31 );
    return codec ? codec->toUnicode( bytes ) : QString::fromUtf8( bytes );
  }

  //! Collects OGR's warnings while it converts a value into a field of another type.
  struct OgrWarnings
  {
    QStringList messages;
    static void CPL_STDCALL handler( CPLErr cls, CPLErrorNum, const char *msg )
    {
      auto *self = static_cast<OgrWarnings *>( CPLGetErrorHandlerUserData() );
      if ( self && cls >= CE_Warning && msg )
        self->messages << QString::fromUtf8( msg );
    }
  };

  //! Collects GDAL's warnings as the bytes it gives (and keeps its failures quiet), for as long as it lives.
  struct RawGdalMessages
  {
    QList<QByteArray> warnings;
    RawGdalMessages() { CPLPushErrorHandlerEx( handler, this ); }
    ~RawGdalMessages() { CPLPopErrorHandler(); }
    RawGdalMessages( const RawGdalMessages & ) = delete;
    RawGdalMessages &operator=( const RawGdalMessages & ) = delete;
    static void CPL_STDCALL handler( CPLErr cls, CPLErrorNum, const char *msg )
    {
      auto *self = static_cast<RawGdalMessages *>( CPLGetErrorHandlerUserData() );
      if ( self && cls == CE_Warning && msg && !self->warnings.contains( QByteArray( msg ) ) )
        self->warnings << QByteArray( msg );
    }
  };

  bool isUtf8( const QByteArray &bytes )
  {
    QTextCodec::ConverterState state;
    QTextCodec::codecForMib( 106 )->toUnicode( bytes.constData(), bytes.size(), &state );
    return state.invalidChars == 0 && state.remainingChars == 0;
  }

  /**
   * GDAL's messages \a raw as text. They are UTF-8 but for a field's name that a driver which
   * recodes names (a shapefile's code page) quotes as the file holds it, \a rawName, and which
   * reads \a name; a message that is still no UTF-8 is left out rather than shown with its
   * characters lost.
   */
  QStringList gdalTexts( const QList<QByteArray> &raw, const QByteArray &rawName = QByteArray(), const QString &name = QString() )
  {
    QStringList out;
    for ( QByteArray message : raw )
    {
      if ( !rawName.isEmpty() && !isUtf8( message ) )
        message.replace( rawName, name.toUtf8() );
      if ( isUtf8( message ) )
        out << QString::fromUtf8( message );
    }
    return out;
  }

  /**
   * Sets \a value on the field \a index of \a f through OGR's own setter for the value's type, so
   * that a value the field's type cannot hold is converted as OGR converts it (a 64-bit integer
   * clamped to the 32-bit range, a real truncated to an integer); OGR's warnings go to \a warnings.
   * False when the value's type is the field's own, which VlmOgrFieldValue then sets.
   */
  bool setAsOgrConverts( OGRFeatureH f, int index, const QVariant &value, QStringList &warnings )
  {
    const OGRFieldType target = OGR_Fld_GetType( OGR_F_GetFieldDefnRef( f, index ) );
    OgrWarnings collected;
    auto run = [&]( auto setter ) {
      CPLPushErrorHandlerEx( OgrWarnings::handler, &collected );
      setter();
      CPLPopErrorHandler();
      warnings << collected.messages;
      return true;
    };
    switch ( value.type() )
    {
      case QVariant::LongLong:
      case QVariant::ULongLong:
        if ( target == OFTInteger || target == OFTReal )
          return run( [&] { OGR_F_SetFieldInteger64( f, index, value.toLongLong() ); } );
        break;
      case QVariant::Double:
        if ( target == OFTInteger || target == OFTInteger64 )
          return run( [&] { OGR_F_SetFieldDouble( f, index, value.toDouble() ); } );
        break;
      case QVariant::String:
        if ( target == OFTInteger || target == OFTInteger64 || target == OFTReal )
          return run( [&] { OGR_F_SetFieldString( f, index, value.toString().toUtf8().constData() ); } );
        break;
      default:
        break;
    }
    return false;
  }




  //! Internal names that tell apart formats which one OGR driver serves.
  QString ogrDriverOf( const QString &name, QStringList &dsOptions, QStringList &layerOptions )
  {
    if ( name.compare( QLatin1String( "SpatiaLite" ), Qt::CaseInsensitive ) == 0 )
    {
      if ( !dsOptions.join( ' ' ).contains( QLatin1String( "SPATIALITE" ), Qt::CaseInsensitive ) )
        dsOptions << QStringLiteral( "SPATIALITE=YES" );
      return QStringLiteral( "SQLite" );
    }
    Q_UNUSED( layerOptions )
    return name;
  }

  QString driverExtension( GDALDriverH drv )
  {
    QString ext = QString::fromUtf8( GDALGetMetadataItem( drv, GDAL_DMD_EXTENSION, nullptr ) ).trimmed();
    if ( ext.isEmpty() )
      ext = QString::fromUtf8( GDALGetMetadataItem( drv, GDAL_DMD_EXTENSIONS, nullptr ) ).section( ' ', 0, 0 ).trimmed();
    return ext;
  }

  QStringList driverExtensions( GDALDriverH drv )
  {
    QStringList exts = QString::fromUtf8( GDALGetMetadataItem( drv, GDAL_DMD_EXTENSIONS, nullptr ) ).split( ' ', Qt::SkipEmptyParts );
    const QString ext = driverExtension( drv );
    if ( !ext.isEmpty() && !exts.contains( ext ) )
      exts.prepend( ext );
    return exts;
  }

  /**
   * The name of the file that the writer writes for \a fileName in the OGR driver \a driverName:
   * the driver's extension added to a name without one of its extensions, a shapefile in a
   * folder named after its layer \a layerName, and a shapefile's or MapInfo file's extension in
   * lower case, as the drivers name their files. A folder named for another format, or with no
   * layer name to name the file after, stays as it is (the writer refuses it).
   */
  QString writtenFileName( const QString &fileName, const QString &driverName, const QString &layerName )
  {
    const bool shapefile = driverName == QLatin1String( "ESRI Shapefile" );
    QString name = fileName;
    if ( namesFolder( name ) )
    {
      QString fileLayerName = layerName;
      fileLayerName.replace( QLatin1Char( '/' ), QLatin1Char( '_' ) ).replace( QLatin1Char( '\\' ), QLatin1Char( '_' ) );
      if ( !shapefile || fileLayerName.trimmed().isEmpty() || fileLayerName == QLatin1String( "." ) || fileLayerName == QLatin1String( ".." ) )
        return name;
      name = QDir( name ).filePath( fileLayerName + QStringLiteral( ".shp" ) );
    }
    else if ( shapefile )
    {
      if ( !name.endsWith( QLatin1String( ".shp" ), Qt::CaseInsensitive ) )
        name += QLatin1String( ".shp" );
    }
    else if ( GDALDriverH drv = GDALGetDriverByName( driverName.toUtf8().constData() ) )
    {
      const QStringList exts = driverExtensions( drv );
      const QString suffix = QFileInfo( name ).suffix();
      if ( !exts.isEmpty() && !name.isEmpty()
           && std::none_of( exts.begin(), exts.end(), [&suffix]( const QString &e ) { return suffix.compare( e, Qt::CaseInsensitive ) == 0; } ) )
        name += '.' + exts.first();
    }
    // "X.SHP" writes X.shp, X.shx, X.dbf, as ogr2ogr writes them: the file is named as it will exist
    if ( shapefile || driverName == QLatin1String( "MapInfo File" ) )
    {
      const QString suffix = QFileInfo( name ).suffix();
      if ( !suffix.isEmpty() && suffix != suffix.toLower() && !QFileInfo( name ).isDir() )
        name = name.left( name.size() - suffix.size() ) + suffix.toLower();
    }
    return name;
  }

  bool isNonSpatial( const QString &driver )
  {
    return driver == QLatin1String( "ODS" ) || driver == QLatin1String( "XLSX" ) || driver == QLatin1String( "XLS" )
           || driver == QLatin1String( "PGDUMP" ) || driver == QLatin1String( "Memory" ) || driver == QLatin1String( "MEM" );
  }

  struct DriverEntry
  {
    QString driverName; // our name (may be an internal one)
    QString longName;
    QStringList exts;
  };

  //! The writable vector drivers, sorted as \a options say.
  QList<DriverEntry> writableDrivers( VlmVectorFileWriter::VectorFormatOptions options )
  {
    registerGdal();
    QList<DriverEntry> out;
    for ( int i = 0; i < GDALGetDriverCount(); ++i )
    {
      GDALDriverH drv = GDALGetDriver( i );
      if ( !GDALGetMetadataItem( drv, GDAL_DCAP_VECTOR, nullptr ) || !GDALGetMetadataItem( drv, GDAL_DCAP_CREATE, nullptr ) )
        continue;
      const QString name = QString::fromUtf8( GDALGetDriverShortName( drv ) );
      if ( name == QLatin1String( "Memory" ) || name == QLatin1String( "MEM" ) )
        continue;
      if ( ( options & VlmVectorFileWriter::SkipNonSpatialFormats ) && isNonSpatial( name ) )
        continue;
      DriverEntry e { name, QString::fromUtf8( GDALGetDriverLongName( drv ) ), driverExtensions( drv ) };
      out << e;
      if ( name == QLatin1String( "SQLite" ) )
        out << DriverEntry { QStringLiteral( "SpatiaLite" ), QStringLiteral( "SpatiaLite" ), QStringList() << QStringLiteral( "sqlite" ) << QStringLiteral( "db" ) };
    }
    std::sort( out.begin(), out.end(), [options]( const DriverEntry &a, const DriverEntry &b ) {
      if ( options & VlmVectorFileWriter::SortRecommended )
      {
        static const QStringList recommended { QStringLiteral( "GPKG" ), QStringLiteral( "ESRI Shapefile" ) };
        const int ia = recommended.indexOf( a.driverName );
        const int ib = recommended.indexOf( b.driverName );
        if ( ia != ib )
          return ia >= 0 && ( ib < 0 || ia < ib );
      }
      return a.longName.compare( b.longName, Qt::CaseInsensitive ) < 0;
    } );
    return out;
  }

  QString filterFor( const DriverEntry &e )
  {
    QStringList globs;
    for ( const QString &x : e.exts )
      globs << QStringLiteral( "*.%1" ).arg( x.toLower() ) << QStringLiteral( "*.%1" ).arg( x.toUpper() );
    return QStringLiteral( "%1 (%2)" ).arg( e.longName, globs.join( ' ' ) );
  }

  //! Options that the library builds from GDAL's option lists are kept for the process' life:
  //! metadata records point at them and never own them.
  QMutex sOptionMutex;
  QMap<QString, QList<std::shared_ptr<VlmVectorFileWriter::Option>>> sOptionStore;

  QMap<QString, VlmVectorFileWriter::Option *> parseOptionList( const QString &key, const char *xml )
  {
    QMap<QString, VlmVectorFileWriter::Option *> out;
    if ( !xml || !*xml )
      return out;
    QDomDocument doc;
    if ( !doc.setContent( QString::fromUtf8( xml ) ) )
      return out;
    QMutexLocker lock( &sOptionMutex );
    QList<std::shared_ptr<VlmVectorFileWriter::Option>> &store = sOptionStore[key];
    const QDomNodeList opts = doc.documentElement().elementsByTagName( QStringLiteral( "Option" ) );
    for ( int i = 0; i < opts.size(); ++i )
    {
      const QDomElement el = opts.at( i ).toElement();
      const QString name = el.attribute( QStringLiteral( "name" ) );
      if ( name.isEmpty() )
        continue;
      const QString type = el.attribute( QStringLiteral( "type" ) ).toLower();
      const QString description = el.attribute( QStringLiteral( "description" ) );
      const QString def = el.attribute( QStringLiteral( "default" ) );
      std::shared_ptr<VlmVectorFileWriter::Option> opt;
      if ( type == QLatin1String( "boolean" ) )
        opt = std::make_shared<VlmVectorFileWriter::BoolOption>( description, def.isEmpty() ? false : ( def.toUpper() == QLatin1String( "YES" ) || def.toUpper() == QLatin1String( "TRUE" ) || def == QLatin1String( "1" ) || def.toUpper() == QLatin1String( "ON" ) ) );
      else if ( type == QLatin1String( "string-select" ) )
      {
        QStringList values;
        const QDomNodeList vals = el.elementsByTagName( QStringLiteral( "Value" ) );
        for ( int j = 0; j < vals.size(); ++j )
          values << vals.at( j ).toElement().text();
        opt = std::make_shared<VlmVectorFileWriter::SetOption>( description, values, def, def.isEmpty() );
      }
      else if ( type == QLatin1String( "int" ) || type == QLatin1String( "integer" ) )
        opt = std::make_shared<VlmVectorFileWriter::IntOption>( description, def.toInt() );
      else
        opt = std::make_shared<VlmVectorFileWriter::StringOption>( description, def );
      store << opt;
      out.insert( name, opt.get() );
    }
    return out;
  }

  //! Cached metadata per driver.
  QMap<QString, VlmVectorFileWriter::MetaData> sMetaCache;

  QStringList defaultsOf( const QMap<QString, VlmVectorFileWriter::Option *> &options )
  {
    QStringList out;
    for ( auto it = options.constBegin(); it != options.constEnd(); ++it )
    {
      const VlmVectorFileWriter::Option *o = it.value();
      switch ( o->type )
      {
        case VlmVectorFileWriter::Set:
        {
          const auto *s = static_cast<const VlmVectorFileWriter::SetOption *>( o );
          if ( !s->defaultValue.isEmpty() )
            out << QStringLiteral( "%1=%2" ).arg( it.key(), s->defaultValue );
          break;
        }
        case VlmVectorFileWriter::String:
        {
          const auto *s = static_cast<const VlmVectorFileWriter::StringOption *>( o );
          if ( !s->defaultValue.isEmpty() )
            out << QStringLiteral( "%1=%2" ).arg( it.key(), s->defaultValue );
          break;
        }
        case VlmVectorFileWriter::Int:
        {
          const auto *s = static_cast<const VlmVectorFileWriter::IntOption *>( o );
          if ( s->defaultValue != 0 )
            out << QStringLiteral( "%1=%2" ).arg( it.key() ).arg( s->defaultValue );
          break;
        }
        case VlmVectorFileWriter::Hidden:
        {
          const auto *s = static_cast<const VlmVectorFileWriter::HiddenOption *>( o );
          out << QStringLiteral( "%1=%2" ).arg( it.key(), s->mValue );
          break;
        }
      }
    }
    return out;
  }

}

namespace
{
  //! A colour as OGR's style strings write it: #RRGGBB, with AA after it when not opaque.
  QString ogrColor( const QColor &c )
  {
    const QString withAlpha = VlmSymbolLayerUtils::ogrStyleColor( c );
    return c.alpha() < 255 ? withAlpha : withAlpha.left( 7 );
  }

  /**
   * The OGR style of a symbol layer that gives none of its own (a gradient or SVG fill, a font
   * marker...): its kind, colours and size, as close as OGR's tools come.
   */
  QString fallbackStyleOf( VlmSymbolLayer *layer, double mmScaleFactor, double mapUnitScaleFactor )
  {
    const QColor color = layer->color();
    switch ( layer->type() )
    {
      case VlmSymbol::Marker:
      {
        const auto *marker = static_cast<VlmMarkerSymbolLayer *>( layer );
        const double size = VlmSymbolLayerUtils::ogrStyleMillimeters( marker->size(), marker->sizeUnit(), mmScaleFactor, mapUnitScaleFactor );
        return QStringLiteral( "SYMBOL(id:\"ogr-sym-3\",c:%1,s:%2mm)" ).arg( ogrColor( color ) ).arg( size );
      }
      case VlmSymbol::Line:
      {
        const auto *line = static_cast<VlmLineSymbolLayer *>( layer );
        const double width = VlmSymbolLayerUtils::ogrStyleMillimeters( line->width(), line->widthUnit(), mmScaleFactor, mapUnitScaleFactor );
        return QStringLiteral( "PEN(c:%1,w:%2mm)" ).arg( ogrColor( color ) ).arg( width );
      }
      case VlmSymbol::Fill:
      {
        QStringList parts;
        const QColor fill = layer->fillColor().isValid() ? layer->fillColor() : color;
        if ( fill.isValid() && fill.alpha() > 0 )
          parts << QStringLiteral( "BRUSH(fc:%1)" ).arg( ogrColor( fill ) );
        // the outline keeps its own colour
        const QColor stroke = layer->strokeColor();
        if ( stroke.isValid() && stroke.alpha() > 0 )
          parts << QStringLiteral( "PEN(c:%1)" ).arg( ogrColor( stroke ) );
        return parts.join( ';' );
      }
      default:
        return QString();
    }
  }

  //! The OGR style string of \a symbol: each enabled layer's own style, else one from its kind and colours.
  QString ogrStyleOf( VlmSymbol *symbol, double mmScaleFactor, double mapUnitScaleFactor )
  {
    if ( !symbol )
      return QString();
    QStringList parts;
    for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
    {
      VlmSymbolLayer *layer = symbol->symbolLayer( i );
      if ( !layer || !layer->enabled() )
        continue;
      QString s = layer->ogrFeatureStyle( mmScaleFactor, mapUnitScaleFactor );
      // the simple layers give their own (empty where they draw nothing: no pen, no brush)
      static const QStringList ownStyle { QStringLiteral( "SimpleFill" ), QStringLiteral( "SimpleLine" ), QStringLiteral( "SimpleMarker" ) };
      if ( s.isEmpty() && !ownStyle.contains( layer->layerType() ) )
        s = fallbackStyleOf( layer, mmScaleFactor, mapUnitScaleFactor );
      if ( !s.isEmpty() )
        parts << s;
    }
    return parts.join( ';' );
  }

}

namespace
{
  //! The OGR sub-types of the fields of \a layer's data source, by field name (none but for OGR layers).
  QHash<QString, OGRFieldSubType> ogrSubTypesOf( VlmVectorLayer *layer )
  {
    const VlmOgrProvider *ogr = layer ? qobject_cast<const VlmOgrProvider *>( layer->dataProvider() ) : nullptr;
    return ogr ? ogr->ogrFieldSubTypes() : QHash<QString, OGRFieldSubType>();
  }
}

struct VlmVectorFileWriter::Private
{
  GDALDatasetH ds = nullptr;
  OGRLayerH layer = nullptr;
  OGRFeatureDefnH defn = nullptr;
  QString fileName;
  QString driverName;
  QString layerName;
  bool createdFile = false;
  bool inTransaction = false;
  int pending = 0;
  VlmWkbTypes::Type wkbType = VlmWkbTypes::Unknown;
  //! The type that the layer declares and every row gets (wkbUnknown: rows as they come).
  OGRwkbGeometryType rowType = wkbUnknown;
  //! For each output field, the index of the attribute of incoming features.
  QList<int> attrIdx;
  QList<QVariant::Type> outTypes;
  //! OGR's warnings about values it converted (the first few) and how many there were.
  QStringList warnings;
  long long warningCount = 0;
  //! A new file is written beside its target and put in place when it is complete.
  std::unique_ptr<VlmStagedOutput> staged;
  //! The name the data set is written under (the staged one, or fileName).
  QString writtenName;
  long long written = 0;
  //! Why the data set cannot be put in place (a write that OGR refused, a failed commit).
  QString failure;
  //! What the layer was created with, to find in the file read back.
  int fieldCount = 0;
  bool hasSrs = false;
  //! The code page file the writer writes itself beside a new shapefile (empty: none).
  QByteArray codePage;
  //! The OGR field of each output field.
  QVector<int> ogrIndex;
  //! The features written that the format leaves out (FlatGeobuf's without a geometry).
  long long leftOut = 0;
  //! Why the last feature refused was refused.
  QString refusal;
  //! The code page that text must fit into (null: UTF-8, which holds every text).
  QTextCodec *codec = nullptr;
  QString codecName;
  //! The input field that a CSV file's geometry column stands for (-1: none): not written twice.
  int geometryColumnField = -1;
  //! The rule for that field's text (see VlmCsvGeometryColumn); null: no such field.
  std::unique_ptr<VlmCsvGeometryColumn> csvColumn;
  //! The output field that holds the text once the second data set took the first one's place.
  int keptText = -1;

  //! The second data set \a kept of the CSV geometry column's rule in the first one's place, with \a outputFields the fields it holds.
  void takeKept( VlmCsvGeometryColumn::Kept &kept, int position, const VlmField &field, VlmFields &outputFields )
  {
    CPLPushErrorHandler( CPLQuietErrorHandler );
    GDALClose( ds );
    CPLPopErrorHandler();
    staged = std::move( kept.staged ); // the first data set's staged files go
    ds = kept.ds;
    layer = kept.layer;
    kept.ds = nullptr;
    kept.layer = nullptr;
    defn = OGR_L_GetLayerDefn( layer );
    writtenName = kept.writtenName;
    for ( int &index : ogrIndex )
      index = kept.fieldMap.value( index, index );
    keptText = position;
    attrIdx.insert( position, csvColumn->field() );
    outTypes.insert( position, QVariant::String );
    ogrIndex.insert( position, csvColumn->keptColumn() );
    if ( fidField >= position )
      ++fidField;
    VlmFields fields;
    for ( int i = 0; i <= outputFields.count(); ++i )
    {
      if ( i == position )
        fields.append( field );
      if ( i < outputFields.count() )
        fields.append( outputFields.at( i ) );
    }
    outputFields = fields;
    fieldCount = OGR_FD_GetFieldCount( defn );
    geometryColumnField = -1;
    csvColumn.reset();
  }
  //! Where the text goes once kept: its output field's place and definition.
  int keptPosition = 0;
  VlmField keptField;
  //! The output field that the format keeps as the features' ids (GeoPackage's fid; -1: none).
  int fidField = -1;
  QString fidColumn;
  QSet<qint64> fidsWritten;
  //! The features written with a geometry (MapInfo leaves out a geometry it cannot hold).
  long long withGeometry = 0;

  //! Whether each note of warnings tells of a value changed (not only of a name).
  QList<bool> valueNotes;
  //! The notes that tell of a whole field (kept past the first few, and in every message).
  QList<bool> fieldNotes;

  //! What the format does with a Double value that is not finite.
  enum NonFinite
  {
    NonFiniteKept,      //!< written as it is
    NonFiniteLeftOut,   //!< left out of the feature (JSON has no such numbers)
    NaNWrittenAsNull,   //!< NaN read back as NULL (SQLite stores no NaN); infinities kept
  };
  NonFinite nonFinite = NonFiniteKept;
  //! The output fields whose values that are not finite were noted (one note a field).
  QSet<int> nonFiniteNoted;

  /**
   * Records what the format changed of a value or a name: the first few in the log, all
   * counted; a note on a whole field (\a ofField) is kept however many came before it.
   */
  void note( const QString &message, bool valueChanged = true, bool ofField = false )
  {
    if ( warnings.size() < 20 || ofField )
    {
      warnings << message;
      valueNotes << valueChanged;
      fieldNotes << ofField;
      VlmMessageLog::logMessage( message, QStringLiteral( "OGR" ), Velm::Warning );
    }
    ++warningCount;
  }

  //! GDAL's text \a message with the staged data set's path given as the file asked for.
  QString shown( QString message ) const
  {
    if ( writtenName.isEmpty() || writtenName == fileName )
      return message;
    message.replace( writtenName, fileName );
    // (the side files of the data set: a MapInfo table's .dat, .map and .id)
    const QString stagingFolder = QFileInfo( writtenName ).absolutePath();
    return message.replace( stagingFolder, QFileInfo( fileName ).absolutePath() );
  }

  bool commit()
  {
    if ( inTransaction && ds )
    {
      inTransaction = false;
      if ( GDALDatasetCommitTransaction( ds ) != OGRERR_NONE )
      {
        if ( failure.isEmpty() )
          failure = QStringLiteral( "Commit of the written features failed (OGR error: %1)" ).arg( shown( lastGdalError() ) );
        return false;
      }
    }
    return true;
  }
  void begin()
  {
    // (asked once: a driver's answer does not change while it writes)
    if ( transactions < 0 && ds )
      transactions = GDALDatasetTestCapability( ds, ODsCTransactions ) ? 1 : 0;
    if ( !inTransaction && ds && transactions > 0 )
      inTransaction = GDALDatasetStartTransaction( ds, FALSE ) == OGRERR_NONE;
  }
  //! Whether the data set takes transactions (-1: not asked yet).
  int transactions = -1;

  //! What reading the closed file back finds wrong with it; empty when it holds what was written.
  QString readBackFailure() const;
};

namespace
{
  /**
   * What a reader finds at \a path where the \a driver cannot read it back: no file (and the
   * files of that name there are), or the format another driver reads it as, or its size.
   */
  QString whatIsThere( const QString &path, const QString &driver )
  {
    const QFileInfo fi( path );
    if ( !fi.exists() )
    {
      QStringList others;
      const QStringList entries = fi.dir().entryList( QDir::Files );
      for ( const QString &entry : entries )
        if ( QFileInfo( entry ).completeBaseName().compare( fi.completeBaseName(), Qt::CaseInsensitive ) == 0 )
          others << entry;
      return others.isEmpty() ? QStringLiteral( "no file %1 was written" ).arg( fi.fileName() )
             : QStringLiteral( "no file %1 was written; the files of its name are %2" ).arg( fi.fileName(), others.join( QStringLiteral( ", " ) ) );
    }
    if ( fi.isDir() )
      return QStringLiteral( "%1 is a folder" ).arg( fi.fileName() );
    CPLPushErrorHandler( CPLQuietErrorHandler );
    GDALDatasetH any = GDALOpenEx( path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr );
    CPLPopErrorHandler();
    if ( any )
    {
      const QString other = QString::fromUtf8( GDALGetDriverShortName( GDALGetDatasetDriver( any ) ) );
      GDALClose( any );
      return QStringLiteral( "the %1 driver does not read the file of %2 bytes, which the %3 driver reads" ).arg( driver ).arg( fi.size() ).arg( other );
    }
    return QStringLiteral( "no driver reads the file of %1 bytes" ).arg( fi.size() );
  }
}

QString VlmVectorFileWriter::Private::readBackFailure() const
{
  const long long expected = written - leftOut;
  // A GeoJSON file or sequence is counted in one pass over its bytes, which also checks that it
  // is whole: parsing it whole again would cost a third of the write.
  if ( driverName == QLatin1String( "GeoJSON" ) || driverName == QLatin1String( "GeoJSONSeq" ) )
  {
    QString problem;
    const long long count = VlmJsonFeatureCount::count( writtenName, driverName == QLatin1String( "GeoJSONSeq" ), problem );
    if ( count < 0 )
      return QStringLiteral( "The file written cannot be read back: it is not whole JSON: %1" ).arg( problem );
    if ( count != expected )
      return QStringLiteral( "The file written holds %1 of %2 features" ).arg( count ).arg( expected );
    return QString();
  }

  GDALDriverH drv = GDALGetDriverByName( driverName.toUtf8().constData() );
  if ( !drv || !GDALGetMetadataItem( drv, GDAL_DCAP_OPEN, nullptr ) )
    return QString();
  const QByteArray driver = driverName.toUtf8();
  // GDAL's KML reader leaves out the fields of a placemark's extended data: LIBKML reads
  // them, where it is there
  const char *const allowed[] = { driverName == QLatin1String( "KML" ) && GDALGetDriverByName( "LIBKML" ) ? "LIBKML" : driver.constData(), nullptr };
  VlmGdalFailures reading;
  GDALDatasetH ds = GDALOpenEx( writtenName.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, allowed, nullptr, nullptr );
  if ( !ds )
  {
    const QString said = shown( reading.messages.join( '\n' ) );
    const QString found = whatIsThere( writtenName, QString::fromUtf8( allowed[0] ) );
    return said.isEmpty() ? QStringLiteral( "The file written cannot be read back: %1" ).arg( found )
           : QStringLiteral( "The file written cannot be read back: %1 (%2)" ).arg( said, found );
  }
  QString failure;
  OGRLayerH layer = GDALDatasetGetLayerByName( ds, layerName.toUtf8().constData() );
  if ( !layer && GDALDatasetGetLayerCount( ds ) == 1 )
    layer = GDALDatasetGetLayer( ds, 0 );
  const QString complaints = shown( ( reading.messages + reading.warnings ).join( '\n' ) );
  if ( !layer && expected > 0 && countsReadBack( driverName ) )
  {
    QStringList names;
    for ( int i = 0; i < GDALDatasetGetLayerCount( ds ); ++i )
      names << QString::fromUtf8( OGR_L_GetName( GDALDatasetGetLayer( ds, i ) ) );
    failure = QStringLiteral( "The file written holds no layer %1 (its layers: %2) %3" )
              .arg( layerName, names.isEmpty() ? QStringLiteral( "none" ) : names.join( QStringLiteral( ", " ) ), complaints ).trimmed();
  }
  else if ( layer && countsReadBack( driverName ) )
  {
    const GIntBig count = OGR_L_GetFeatureCount( layer, TRUE );
    // the field the driver keeps as the features' ids (GeoPackage's fid) is no field read back
    const int fields = fieldCount - ( fidField >= 0 ? 1 : 0 );
    const int fieldsRead = OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layer ) );
    // a complaint about a file just written (a GeoPackage header that a lost write left
    // empty) is a failure of the write
    if ( count != expected || !complaints.isEmpty() )
      failure = QStringLiteral( "The file written holds %1 of %2 features %3" ).arg( count ).arg( expected ).arg( complaints ).trimmed();
    // (a format that keeps no schema finds the fields in the features written)
    else if ( expected > 0 && fieldsRead < fields && ( driverName != QLatin1String( "KML" ) || GDALGetDriverByName( "LIBKML" ) ) )
    {
      QStringList names;
      for ( int i = 0; i < fieldsRead; ++i )
        names << QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( OGR_L_GetLayerDefn( layer ), i ) ) );
      failure = QStringLiteral( "The file written holds %1 of %2 fields (%3)" ).arg( fieldsRead ).arg( fields )
                .arg( names.isEmpty() ? QStringLiteral( "none" ) : names.join( QStringLiteral( ", " ) ) );
    }
    else
    {
      // MapInfo leaves out, without a word, a geometry that it cannot hold (and a file whose
      // every geometry was left out then keeps no reference system either)
      long long geometries = withGeometry;
      if ( driverName == QLatin1String( "MapInfo File" ) && withGeometry > 0 )
      {
        geometries = 0;
        QStringList lost;
        OGR_L_ResetReading( layer );
        long long n = 0;
        while ( OGRFeatureH f = OGR_L_GetNextFeature( layer ) )
        {
          ++n;
          OGRGeometryH g = OGR_F_GetGeometryRef( f );
          if ( g && !OGR_G_IsEmpty( g ) )
            ++geometries;
          else if ( lost.size() < 5 )
            lost << QString::number( n );
          OGR_F_Destroy( f );
        }
        if ( geometries < withGeometry )
          failure = QStringLiteral( "The file written holds %1 of the %2 geometries written: the %3 driver left out the geometry of feature %4%5" )
                    .arg( geometries ).arg( withGeometry ).arg( driverName, lost.join( QStringLiteral( ", " ) ),
                        withGeometry - geometries > lost.size() ? QStringLiteral( "..." ) : QString() );
      }
      // (MapInfo writes its reference system with the first geometry: an empty file has none, as ogr2ogr writes it)
      if ( !failure.isEmpty() )
        ; // the lost geometries say it
      else if ( hasSrs && keepsSrs( driverName ) && !OGR_L_GetSpatialRef( layer )
                && ( driverName != QLatin1String( "MapInfo File" ) || geometries > 0 ) )
        failure = QStringLiteral( "The file written lacks its reference system" );
      else if ( driverName == QLatin1String( "ESRI Shapefile" ) && OGR_L_GetGeomType( layer ) != wkbNone )
      {
        const QString damage = shapeFileDamage( writtenName, written );
        if ( !damage.isEmpty() )
          failure = QStringLiteral( "The shapefile written is damaged: %1" ).arg( damage );
      }
    }
  }
  GDALClose( ds );
  return failure;
}

VlmVectorFileWriter::SaveVectorOptions::SaveVectorOptions()
  : driverName( QStringLiteral( "GPKG" ) )
  , fileEncoding( QStringLiteral( "UTF-8" ) )
{
}

VlmVectorFileWriter::VlmVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const VlmFields &fields,
    VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &srs, const QString &driverName,
    const QStringList &datasourceOptions, const QStringList &layerOptions, QString *newFilename,
    VlmVectorFileWriter::SymbologyExport symbologyExport, VlmFeatureSink::SinkFlags, QString *newLayer )
  : d( new Private )
  , mSymbologyExport( symbologyExport )
{
  init( vectorFileName, fileEncoding, fields, geometryType, srs, driverName, datasourceOptions, layerOptions,
        newFilename, QString(), CreateOrOverwriteFile, newLayer );
}

VlmVectorFileWriter::VlmVectorFileWriter( const QString &vectorFileName, const QString &fileEncoding, const VlmFields &fields,
    VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &srs, const QString &driverName,
    const QStringList &datasourceOptions, const QStringList &layerOptions, QString *newFilename,
    VlmVectorFileWriter::SymbologyExport symbologyExport, VlmVectorFileWriter::FieldValueConverter *fieldValueConverter,
    const QString &layerName, VlmVectorFileWriter::ActionOnExistingFile action, QString *newLayer, VlmFeatureSink::SinkFlags )
  : d( new Private )
  , mSymbologyExport( symbologyExport )
  , mFieldValueConverter( fieldValueConverter )
{
  init( vectorFileName, fileEncoding, fields, geometryType, srs, driverName, datasourceOptions, layerOptions,
        newFilename, layerName, action, newLayer );
}

VlmVectorFileWriter::~VlmVectorFileWriter()
{
  // the instance form has no later call to report through: a file that could not be written
  // whole is not put in place, and the reason goes to the log
  if ( !finish() )
    VlmMessageLog::logMessage( mErrorMessage, QStringLiteral( "OGR" ), Velm::Critical );
}

bool VlmVectorFileWriter::finish()
{
  if ( mError != NoError )
  {
    // a data set the constructor could not make whole is not put in place
    abandon();
    return true;
  }
  if ( !d->ds )
    return true;
  VlmGdalFailures failures;
  CPLErrorReset();
  d->commit();
  GDALClose( d->ds );
  d->ds = nullptr;
  d->layer = nullptr;
  if ( d->failure.isEmpty() && !failures.messages.isEmpty() )
    d->failure = d->shown( failures.messages.join( '\n' ) );
  if ( !d->staged )
  {
    if ( d->failure.isEmpty() )
      return true;
    mErrorMessage = QStringLiteral( "Writing of %1 failed: %2" ).arg( d->fileName, d->failure );
    return false;
  }

  if ( d->failure.isEmpty() && !d->codePage.isEmpty() )
  {
    const QFileInfo shp( d->fileName );
    if ( !d->staged->write( shp.path() + QLatin1Char( '/' ) + shp.completeBaseName() + QStringLiteral( ".cpg" ), d->codePage ) )
      d->failure = d->staged->error();
  }

  // The file is read back before it replaces anything: a driver that lost a write (a full
  // disk) without saying so leaves a file that does not open, lacks features, fields or its
  // reference system.
  if ( d->failure.isEmpty() )
    d->failure = d->readBackFailure();
  if ( d->failure.isEmpty() && d->staged->commit() )
  {
    d->staged.reset();
    return true;
  }
  if ( d->failure.isEmpty() )
    d->failure = d->staged->error();
  d->staged.reset();
  mErrorMessage = QStringLiteral( "Writing of %1 failed: %2" ).arg( d->fileName, d->failure );
  return false;
}

QString VlmVectorFileWriterAccess::lastRefusal( const VlmVectorFileWriter *writer )
{
  return writer->d->refusal.isEmpty() ? writer->errorMessage() : writer->d->refusal;
}

QStringList VlmVectorFileWriterAccess::notes( const VlmVectorFileWriter *writer, long long *count, QList<bool> *changedValues )
{
  if ( count )
    *count = writer->d->warningCount;
  if ( changedValues )
    *changedValues = writer->d->valueNotes;
  return writer->d->warnings;
}

QString VlmVectorFileWriterAccess::noteText( const VlmVectorFileWriter *writer, long long *count, int shown )
{
  const VlmVectorFileWriter::Private &d = *writer->d;
  *count = d.warningCount;
  QStringList given;
  for ( int i = 0; i < d.warnings.size(); ++i )
    if ( i < shown || d.fieldNotes.value( i ) )
      given << d.warnings.at( i );
  return given.join( '\n' );
}

bool VlmVectorFileWriter::stagesOutput() const
{
  return static_cast<bool>( d->staged );
}

void VlmVectorFileWriter::abandon()
{
  if ( d->ds )
  {
    // The data set is thrown away: what the driver says while it goes is of no use to anyone.
    // A rolled-back transaction may take the new table with it, and GeoPackage's close then
    // fails at the table's deferred spatial index and triggers ("no such table") on stderr.
    CPLPushErrorHandler( CPLQuietErrorHandler );
    if ( d->inTransaction )
      GDALDatasetRollbackTransaction( d->ds );
    d->inTransaction = false;
    GDALClose( d->ds );
    CPLPopErrorHandler();
    d->ds = nullptr;
    d->layer = nullptr;
  }
  d->staged.reset();
}

void VlmVectorFileWriter::init( const QString &vectorFileName, const QString &fileEncoding, const VlmFields &fields,
                                VlmWkbTypes::Type geometryType, const VlmCoordinateReferenceSystem &srs, const QString &driverNameIn,
                                QStringList datasourceOptions, QStringList layerOptions, QString *newFilename,
                                const QString &layerNameIn, VlmVectorFileWriter::ActionOnExistingFile action, QString *newLayer )
{
  registerGdal();
  CPLErrorReset();
  const QString driverName = ogrDriverOf( driverNameIn.isEmpty() ? QStringLiteral( "GPKG" ) : driverNameIn, datasourceOptions, layerOptions );
  GDALDriverH drv = GDALGetDriverByName( driverName.toUtf8().constData() );
  if ( !drv || !GDALGetMetadataItem( drv, GDAL_DCAP_VECTOR, nullptr ) )
  {
    mError = ErrDriverNotFound;
    mErrorMessage = QStringLiteral( "OGR driver for '%1' not found" ).arg( driverNameIn );
    return;
  }

  // A folder's name (an existing folder, or a name that ends with a separator): a shapefile is
  // written into it and named after its layer, as ogr2ogr names it; a format that writes one
  // file cannot take a folder.
  if ( namesFolder( vectorFileName ) )
  {
    QString fileLayerName = layerNameIn;
    fileLayerName.replace( QLatin1Char( '/' ), QLatin1Char( '_' ) ).replace( QLatin1Char( '\\' ), QLatin1Char( '_' ) );
    if ( driverName != QLatin1String( "ESRI Shapefile" ) )
    {
      mError = ErrCreateDataSource;
      mErrorMessage = QStringLiteral( "'%1' is a folder: the %2 format writes a single file; give the file's name" ).arg( vectorFileName, driverName );
      return;
    }
    if ( fileLayerName.trimmed().isEmpty() || fileLayerName == QLatin1String( "." ) || fileLayerName == QLatin1String( ".." ) )
    {
      mError = ErrCreateDataSource;
      mErrorMessage = QStringLiteral( "'%1' is a folder: give the file's name, or a layer name to name the file after" ).arg( vectorFileName );
      return;
    }
    if ( !QDir().mkpath( vectorFileName ) )
    {
      mError = ErrCreateDataSource;
      mErrorMessage = QStringLiteral( "Cannot create the folder '%1'" ).arg( vectorFileName );
      return;
    }
  }
  const QString fileName = writtenFileName( vectorFileName, driverName, layerNameIn );
  const bool isFileFormat = !driverExtensions( drv ).isEmpty();
  d->fileName = fileName;
  d->driverName = driverName;

  // The formats that recode text (shapefile, MapInfo) get the encoding asked for (UTF-8 when
  // none is), and text that it cannot hold is refused rather than written as '?'.
  auto optionValue = []( const QStringList &options, const QString &key ) {
    for ( const QString &option : options )
      if ( option.startsWith( key + '=', Qt::CaseInsensitive ) )
        return option.mid( key.size() + 1 ).trimmed();
    return QString();
  };
  auto hasOption = [&]( const QStringList &options, const QString &key ) {
    for ( const QString &option : options )
      if ( option.startsWith( key + '=', Qt::CaseInsensitive ) )
        return true;
    return false;
  };
  const QString encodingName = fileEncoding.trimmed().isEmpty() ? QStringLiteral( "UTF-8" ) : fileEncoding.trimmed();
  const bool isUtf8 = [&] {
    const QString e = convertCodecNameForEncodingOption( encodingName ).toUpper();
    return e == QLatin1String( "UTF-8" ) || e == QLatin1String( "UTF8" );
  }();
  if ( driverName == QLatin1String( "ESRI Shapefile" ) || driverName == QLatin1String( "MapInfo File" ) )
  {
    const bool given = hasOption( layerOptions, QStringLiteral( "ENCODING" ) ) || hasOption( datasourceOptions, QStringLiteral( "ENCODING" ) );
    // a MapInfo file of no code page keeps the bytes of UTF-8 as they are
    if ( !given && ( driverName == QLatin1String( "ESRI Shapefile" ) || !isUtf8 ) )
      layerOptions << QStringLiteral( "ENCODING=%1" ).arg( convertCodecNameForEncodingOption( encodingName ) );
    QString used = optionValue( layerOptions, QStringLiteral( "ENCODING" ) );
    if ( used.isEmpty() )
      used = optionValue( datasourceOptions, QStringLiteral( "ENCODING" ) );
    const QString upper = used.toUpper();
    if ( !used.isEmpty() && upper != QLatin1String( "UTF-8" ) && upper != QLatin1String( "UTF8" ) && !upper.startsWith( QLatin1String( "LDID/" ) ) )
    {
      d->codec = QTextCodec::codecForName( used.toLatin1() );
      if ( !d->codec && given == false )
        d->codec = QTextCodec::codecForName( encodingName.toLatin1() );
      d->codecName = d->codec ? used : QString();
    }
  }
  // a CSV file keeps geometries as WKT, the form that OGR reads back as geometries
  if ( driverName == QLatin1String( "CSV" ) && geometryType != VlmWkbTypes::NoGeometry && !hasOption( layerOptions, QStringLiteral( "GEOMETRY" ) ) )
    layerOptions << QStringLiteral( "GEOMETRY=AS_WKT" );
  // GDAL names that column WKT, and reads a column of that name as the geometry
  const bool csvWktColumn = driverName == QLatin1String( "CSV" ) && geometryType != VlmWkbTypes::NoGeometry
                            && optionValue( layerOptions, QStringLiteral( "GEOMETRY" ) ).compare( QLatin1String( "AS_WKT" ), Qt::CaseInsensitive ) == 0;

  // GDAL's JSON drivers leave out a value that is not finite (JSON has no such numbers; GeoJSON
  // writes them on request), and SQLite stores NaN as NULL
  const QString nonFiniteOption = optionValue( layerOptions, QStringLiteral( "WRITE_NON_FINITE_VALUES" ) );
  if ( driverName == QLatin1String( "GeoJSON" ) || driverName == QLatin1String( "GeoJSONSeq" ) )
    d->nonFinite = driverName == QLatin1String( "GeoJSON" ) && !nonFiniteOption.isEmpty() && CPLTestBool( nonFiniteOption.toUtf8().constData() )
                   ? Private::NonFiniteKept : Private::NonFiniteLeftOut;
  else if ( driverName == QLatin1String( "GPKG" ) || driverName == QLatin1String( "SQLite" ) )
    d->nonFinite = Private::NaNWrittenAsNull;

  const QString layerName = layerNameIn.isEmpty() ? QFileInfo( fileName ).completeBaseName() : layerNameIn;

  // Open or create the data set. A new file (or one that replaces a whole file) is written
  // beside its target under the same name, so that a failed write leaves the old file or none.
  const bool exists = QFileInfo::exists( fileName );
  if ( action == CreateOrOverwriteFile || !exists )
  {
    const bool stageIt = isFileFormat && !QFileInfo( fileName ).isDir() && !fileName.startsWith( QLatin1String( "/vsi" ) );
    QString createName = fileName;
    if ( stageIt )
    {
      d->staged.reset( new VlmStagedOutput );
      createName = d->staged->stage( fileName );
      if ( createName.isEmpty() )
      {
        mError = ErrCreateDataSource;
        mErrorMessage = QStringLiteral( "Creation of data source failed: %1" ).arg( d->staged->error() );
        d->staged.reset();
        return;
      }
      // the side files of the old data set (an index, a code page, a schema) go with it
      if ( driverName == QLatin1String( "ESRI Shapefile" ) )
      {
        for ( const QString &part : shapeFileParts( fileName ) )
          d->staged->replaces( part );
        // its files stay one set: links are followed only where every one of them is a link
        d->staged->keepsTogether( fileName, { QStringLiteral( "shp" ), QStringLiteral( "shx" ), QStringLiteral( "dbf" ), QStringLiteral( "prj" ),
                                              QStringLiteral( "qix" ), QStringLiteral( "qpj" ), QStringLiteral( "cpg" ), QStringLiteral( "sbn" ),
                                              QStringLiteral( "sbx" ), QStringLiteral( "idm" ), QStringLiteral( "ind" ), QStringLiteral( "shp.xml" ) },
                                  { QStringLiteral( "shp" ), QStringLiteral( "shx" ), QStringLiteral( "dbf" ) } );
        // GDAL (3.6) neither checks nor survives a failed write of the code page file: for
        // UTF-8, which needs no recoding, the writer writes that file itself
        for ( QString &option : layerOptions )
        {
          if ( !option.startsWith( QLatin1String( "ENCODING=" ), Qt::CaseInsensitive ) )
            continue;
          const QString encoding = option.mid( 9 ).trimmed().toUpper();
          if ( encoding == QLatin1String( "UTF-8" ) || encoding == QLatin1String( "UTF8" ) )
          {
            option = QStringLiteral( "ENCODING=LDID/0" ); // no code page in the header, no file
            d->codePage = "UTF-8";
          }
        }
      }
      else
        d->staged->replacesFilesOf( fileName );
    }
    else if ( exists )
    {
      if ( driverName == QLatin1String( "ESRI Shapefile" ) )
        deleteShapeFile( fileName );
      else
        GDALDeleteDataset( drv, fileName.toUtf8().constData() );
      if ( QFileInfo::exists( fileName ) )
        QFile::remove( fileName );
    }
    char **dso = toCsl( datasourceOptions );
    d->ds = GDALCreate( drv, createName.toUtf8().constData(), 0, 0, 0, GDT_Unknown, dso );
    CSLDestroy( dso );
    d->createdFile = d->ds != nullptr;
    d->writtenName = createName;
    if ( !d->ds )
      d->staged.reset();
  }
  else
  {
    d->ds = GDALOpenEx( fileName.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr );
    d->writtenName = fileName;
  }
  if ( !d->ds )
  {
    mError = ErrCreateDataSource;
    mErrorMessage = QStringLiteral( "Creation of data source failed (OGR error: %1)" ).arg( d->shown( lastGdalError() ) );
    return;
  }
  if ( newFilename )
    *newFilename = fileName;

  OGRSpatialReferenceH ogrSrs = nullptr;
  if ( srs.isValid() )
  {
    ogrSrs = OSRNewSpatialReference( nullptr );
    const QByteArray wkt = srs.toWkt().toUtf8();
    if ( OSRSetFromUserInput( ogrSrs, wkt.constData() ) != OGRERR_NONE )
    {
      OSRDestroySpatialReference( ogrSrs );
      ogrSrs = nullptr;
    }
    else
      OSRSetAxisMappingStrategy( ogrSrs, OAMS_TRADITIONAL_GIS_ORDER );
  }
  // (kept to the end: a CSV file's second data set is made with it too)
  auto releaseSrs = qScopeGuard( [&ogrSrs] { if ( ogrSrs ) OSRDestroySpatialReference( ogrSrs ); } );

  // Find or create the layer.
  if ( action == AppendToLayerNoNewFields || action == AppendToLayerAddFields || action == CreateOrOverwriteLayer )
  {
    const int n = GDALDatasetGetLayerCount( d->ds );
    for ( int i = 0; i < n; ++i )
    {
      OGRLayerH l = GDALDatasetGetLayer( d->ds, i );
      if ( QString::fromUtf8( OGR_L_GetName( l ) ).compare( layerName, Qt::CaseInsensitive ) == 0 )
      {
        if ( action == CreateOrOverwriteLayer )
        {
          if ( GDALDatasetDeleteLayer( d->ds, i ) != OGRERR_NONE )
          {
            mError = ErrCreateLayer;
            mErrorMessage = QStringLiteral( "Overwriting of existing layer failed (OGR error: %1)" ).arg( lastGdalError() );
            return;
          }
        }
        else
          d->layer = l;
        break;
      }
    }
  }

  const VlmWkbTypes::Type wkbType = geometryType;
  d->wkbType = wkbType;
  if ( !d->layer )
  {
    char **lo = toCsl( layerOptions );
    d->layer = GDALDatasetCreateLayer( d->ds, layerName.toUtf8().constData(), ogrSrs,
                                       VlmOutputGeometryConverter::ogrType( wkbType ), lo );
    CSLDestroy( lo );
    action = CreateOrOverwriteFile; // a fresh layer: every field is created
  }
  d->hasSrs = ogrSrs && d->layer && OGR_L_GetSpatialRef( d->layer );
  if ( !d->layer )
  {
    mError = ErrCreateLayer;
    mErrorMessage = QStringLiteral( "Creation of layer failed (OGR error: %1)" ).arg( d->shown( lastGdalError() ) );
    return;
  }
  // the rows get the type that the layer declares, so that the file is what it says it is
  d->rowType = VlmOutputGeometryConverter::rowType( d->layer, driverName );
  if ( d->rowType == wkbUnknown && OGR_L_GetGeomType( d->layer ) == wkbUnknown && wkbType != VlmWkbTypes::Unknown
       && wkbType != VlmWkbTypes::NoGeometry && VlmWkbTypes::flatType( wkbType ) != VlmWkbTypes::Unknown )
  {
    // a format that keeps no layer type (MapInfo) still gets rows of the type asked for
    d->rowType = VlmOutputGeometryConverter::ogrType( wkbType );
  }
  if ( newLayer )
    *newLayer = QString::fromUtf8( OGR_L_GetName( d->layer ) );
  d->layerName = QString::fromUtf8( OGR_L_GetName( d->layer ) );

  // Fields. Each output field goes to the OGR field made for it, never to one found by its
  // name later (OGR compares names without case, and "code" would find "CODE").
  const bool append = action == AppendToLayerNoNewFields || action == AppendToLayerAddFields;
  const QString shownName = d->fileName;
  // the fields a driver makes with its layer (KML's Name and description, GPX's, DXF's,
  // DGN's): a field named as one of them is the driver's field, as ogr2ogr writes it
  const int driverFields = append ? 0 : OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( d->layer ) );
  QSet<int> driverFieldsUsed;
  // the names taken in the output, in upper case (OGR and most formats ignore case), and the
  // field each was given for
  QHash<QString, QString> usedNames;
  QSet<QString> inputNames;
  for ( int i = 0; i < fields.count(); ++i )
    inputNames.insert( fields.at( i ).name().toUpper() );
  // an existing CSV file whose geometry OGR reads from a column
  const bool csvAppendColumn = append && driverName == QLatin1String( "CSV" ) && OGR_FD_GetGeomFieldCount( OGR_L_GetLayerDefn( d->layer ) ) > 0;
  // the column a CSV file's geometry is written in is taken
  if ( csvWktColumn && !append )
    usedNames.insert( QStringLiteral( "WKT" ), QStringLiteral( "the geometry" ) );
  // the column a format keeps the features' ids in (GeoPackage's fid): an integer field of that
  // name becomes the ids, as ogr2ogr writes it; a field of another type is kept under another name
  d->fidColumn = append ? QString() : QString::fromUtf8( OGR_L_GetFIDColumn( d->layer ) );
  for ( int i = 0; i < fields.count(); ++i )
  {
    VlmField field = fields.at( i );
    if ( mFieldValueConverter )
    {
      mFieldValueConverter->clearConversionError();
      field = mFieldValueConverter->fieldDefinition( fields.at( i ) );
      if ( !mFieldValueConverter->conversionError().isEmpty() )
      {
        mError = ErrAttributeCreationFailed;
        mErrorMessage = QStringLiteral( "The field value converter failed for field '%1': %2" )
                        .arg( fields.at( i ).name(), mFieldValueConverter->conversionError() );
        return;
      }
    }
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn( d->layer );
    const int existing = OGR_FD_GetFieldIndex( defn, field.name().toUtf8().constData() );
    if ( append )
    {
      if ( existing >= 0 && !usedNames.contains( field.name().toUpper() ) )
      {
        // a CSV file's column named WKT is its geometry's (OGR reads it as both): the driver
        // writes the geometry there, so the field's text is checked as a new file's is
        if ( csvAppendColumn && d->geometryColumnField < 0
             && QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, existing ) ) ).compare( QLatin1String( "WKT" ), Qt::CaseInsensitive ) == 0 )
          d->geometryColumnField = i;
        usedNames.insert( field.name().toUpper(), field.name() );
        d->attrIdx << i;
        d->outTypes << field.type();
        d->ogrIndex << existing;
        mOutputFields.append( field );
        continue;
      }
      if ( action == AppendToLayerNoNewFields )
        continue;
    }
    else if ( csvWktColumn && d->geometryColumnField < 0 && field.name().compare( QLatin1String( "WKT" ), Qt::CaseInsensitive ) == 0 )
    {
      // the field read from a CSV file's geometry column (OGR keeps that column as a field too)
      // is the geometry's own column: the geometry is written there, and the field not again
      d->geometryColumnField = i;
      continue;
    }
    else if ( existing >= 0 && existing < driverFields && !driverFieldsUsed.contains( existing ) )
    {
      driverFieldsUsed.insert( existing );
      usedNames.insert( QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, existing ) ) ).toUpper(), field.name() );
      d->attrIdx << i;
      d->outTypes << field.type();
      d->ogrIndex << existing;
      mOutputFields.append( field );
      continue;
    }

    // a name that another field of the output has already, but for case, gets a number, as
    // ogr2ogr renames it ("code" and "CODE" become "code" and "CODE2")
    const QString givenName = field.name();
    const bool namesIds = !d->fidColumn.isEmpty() && givenName.compare( d->fidColumn, Qt::CaseInsensitive ) == 0;
    const bool idValues = namesIds && d->fidField < 0
                          && ( field.type() == QVariant::Int || field.type() == QVariant::LongLong
                               || field.type() == QVariant::UInt || field.type() == QVariant::ULongLong );
    QString renamedBecause;
    if ( namesIds && !idValues )
      renamedBecause = QStringLiteral( ": the format keeps its features' ids under that name, and the field's values are no ids" );
    else if ( usedNames.contains( givenName.toUpper() ) && usedNames.value( givenName.toUpper() ) == QLatin1String( "the geometry" ) )
      renamedBecause = QStringLiteral( ": the file's geometry column has that name" );
    if ( usedNames.contains( givenName.toUpper() ) || existing >= 0 || ( namesIds && !idValues ) )
    {
      int n = 2;
      QString candidate;
      do
        candidate = givenName + QString::number( n++ );
      while ( usedNames.contains( candidate.toUpper() ) || inputNames.contains( candidate.toUpper() )
              || OGR_FD_GetFieldIndex( defn, candidate.toUtf8().constData() ) >= 0 );
      field.setName( candidate );
    }

    OGRFieldSubType subType = OFSTNone;
    int width = field.length();
    int precision = field.precision();
    OGRFieldType ogrType = VlmOgrFieldValue::fieldType( field.type(), field.subType(), subType );
    if ( subType == OFSTNone )
    {
      // a sub-type that the field's type name states, where the format takes it
      const OGRFieldSubType named = subTypeOfName( field.typeName(), ogrType );
      // (JSON is a text to every driver; those that know it, GeoPackage among them, keep it
      // without listing it)
      if ( named != OFSTNone && ( named == OFSTJSON || driverTakesSubType( drv, named ) ) )
        subType = named;
    }
    if ( subType == OFSTBoolean )
      width = 0;
    const char *types = GDALGetMetadataItem( drv, GDAL_DMD_CREATIONFIELDDATATYPES, nullptr );
    const QStringList driverTypes = types ? QString::fromUtf8( types ).split( ' ', Qt::SkipEmptyParts ) : QStringList();
    if ( ogrType == OFTStringList || ogrType == OFTIntegerList || ogrType == OFTInteger64List || ogrType == OFTRealList
         || ogrType == OFTBinary )
    {
      // a format without list or binary fields gets OGR's text of each value (a GML schema, say,
      // would declare no field for binary data, and the values would not be read back)
      if ( !types || !driverTypes.contains( QString::fromUtf8( OGR_GetFieldTypeName( ogrType ) ) ) )
        ogrType = OFTString;
    }
    const int before = OGR_FD_GetFieldCount( defn );
    QList<QByteArray> creationWarnings;
    auto createField = [&]( OGRFieldType type, OGRFieldSubType sub )
    {
      OGRFieldDefnH fd = OGR_Fld_Create( field.name().toUtf8().constData(), type );
      if ( sub != OFSTNone )
        OGR_Fld_SetSubType( fd, sub );
      if ( width > 0 )
        OGR_Fld_SetWidth( fd, width );
      if ( precision > 0 && type == OFTReal )
        OGR_Fld_SetPrecision( fd, precision );
      RawGdalMessages reported;
      const OGRErr result = OGR_L_CreateField( d->layer, fd, TRUE );
      creationWarnings = reported.warnings;
      OGR_Fld_Destroy( fd );
      return result;
    };
    CPLErrorReset();
    OGRErr err = createField( ogrType, subType );
    if ( err != OGRERR_NONE && ogrType != OFTString )
    {
      // a type the format refuses (a time or binary field of a shapefile) is kept as its text
      CPLErrorReset();
      width = 0;
      err = createField( OFTString, OFSTNone );
    }
    if ( err != OGRERR_NONE )
    {
      const QString reason = d->shown( lastGdalError() );
      mError = ErrAttributeCreationFailed;
      mErrorMessage = reason.isEmpty() ? QStringLiteral( "Could not create the field %1 in %2" ).arg( givenName, shownName )
                      : QStringLiteral( "Could not create the field %1 in %2: %3" ).arg( givenName, shownName, reason );
      return;
    }
    defn = OGR_L_GetLayerDefn( d->layer );
    const int after = OGR_FD_GetFieldCount( defn );
    if ( after != before + 1 )
    {
      // the driver answered success but added no field: the values would be lost
      mError = ErrAttributeCreationFailed;
      mErrorMessage = QStringLiteral( "The field %1 has no place in %2: the %3 driver did not add it" )
                      .arg( givenName, shownName, driverName );
      if ( !gdalTexts( creationWarnings ).isEmpty() )
        mErrorMessage += QStringLiteral( " (%1)" ).arg( gdalTexts( creationWarnings ).join( ' ' ) );
      return;
    }
    const QByteArray rawName( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, after - 1 ) ) );
    const QString writtenName = writtenFieldName( rawName.constData(), driverName, d->codec );
    // (GDAL quotes a laundered name as the file holds it, in its code page)
    const QStringList saidOfName = gdalTexts( creationWarnings, rawName, writtenFieldName( rawName.constData(), QString(), d->codec ) );
    if ( usedNames.contains( writtenName.toUpper() ) )
    {
      // the driver's laundering (a shapefile's ten characters) made it the name of another field
      mError = ErrAttributeCreationFailed;
      mErrorMessage = QStringLiteral( "The fields %1 and %2 cannot both be written to %3: the %4 driver names both %5" )
                      .arg( usedNames.value( writtenName.toUpper() ), givenName, shownName, driverName, writtenName );
      return;
    }
    usedNames.insert( writtenName.toUpper(), givenName );
    if ( writtenName != givenName )
      d->note( QStringLiteral( "Field %1 written as %2%3" ).arg( givenName, writtenName,
               writtenName == field.name() ? ( renamedBecause.isEmpty() ? QStringLiteral( ": another field's name differs from it only in case" ) : renamedBecause )
               : saidOfName.isEmpty() ? QString() : QStringLiteral( " (%1)" ).arg( saidOfName.join( ' ' ) ) ), false );
    if ( idValues )
      d->fidField = d->attrIdx.size();
    field.setName( writtenName );
    d->attrIdx << i;
    d->outTypes << field.type();
    d->ogrIndex << after - 1;
    mOutputFields.append( field );
  }
  d->defn = OGR_L_GetLayerDefn( d->layer );
  d->fieldCount = OGR_FD_GetFieldCount( d->defn );

  if ( d->geometryColumnField >= 0 )
  {
    d->csvColumn.reset( new VlmCsvGeometryColumn( d->geometryColumnField, fields.at( d->geometryColumnField ).name() ) );
    // a new file written beside its target can keep a text that is another geometry, in a
    // column of its own named as a field of a taken name is (WKT2), in the place the field has
    // among the others; the second data set is made only for the first such text
    if ( d->staged && !append )
    {
      d->keptField = fields.at( d->geometryColumnField );
      d->keptField.setType( QVariant::String );
      const QString givenName = d->keptField.name();
      int n = 2;
      QString candidate;
      do
        candidate = givenName + QString::number( n++ );
      while ( usedNames.contains( candidate.toUpper() ) || inputNames.contains( candidate.toUpper() ) );
      d->keptField.setName( candidate );
      d->keptPosition = 0;
      while ( d->keptPosition < d->attrIdx.size() && d->attrIdx.at( d->keptPosition ) < d->geometryColumnField )
        ++d->keptPosition;
      const int column = d->keptPosition < d->ogrIndex.size() ? d->ogrIndex.at( d->keptPosition ) : OGR_FD_GetFieldCount( d->defn );
      // (with the reference system the first layer was made with: GDAL's CSV layer does not
      // tell it, and writes its .prj from the one it is made with)
      d->csvColumn->setKeeping( fileName, drv, datasourceOptions, layerOptions, layerName, ogrSrs,
                                VlmOutputGeometryConverter::ogrType( wkbType ), candidate, column );
    }
  }
}

void VlmVectorFileWriter::setSymbologyScale( double scale )
{
  mSymbologyScale = scale;
}

bool VlmVectorFileWriter::addFeature( VlmFeature &feature, VlmFeatureSink::Flags )
{
  return writeFeature( feature );
}

bool VlmVectorFileWriter::addFeatures( QList<VlmFeature> &features, VlmFeatureSink::Flags )
{
  // One by one through addFeature(), so that a subclass that intercepts single features sees
  // every feature.
  bool ok = true;
  for ( VlmFeature &f : features )
    ok = addFeature( f ) && ok;
  return ok;
}

bool VlmVectorFileWriter::addFeatureWithStyle( VlmFeature &feature, VlmFeatureRenderer *renderer, VlmUnitTypes::DistanceUnit outputUnit )
{
  if ( !renderer || mSymbologyExport == NoSymbology )
    return writeFeature( feature );
  VlmRenderContext ctx;
  ctx.setRendererScale( mSymbologyScale );
  VlmSymbol *symbol = renderer->symbolForFeature( feature, ctx );
  const double mapUnitScaleFactor = mSymbologyScale / 1000.0 * VlmUnitTypes::fromUnitToUnitFactor( VlmUnitTypes::DistanceMeters, outputUnit );
  return writeFeature( feature, ogrStyleOf( symbol, 1.0, mapUnitScaleFactor ) );
}

bool VlmVectorFileWriter::writeFeature( VlmFeature &feature, const QString &style )
{
  if ( !d->layer || mError != NoError )
    return false;

  // a feature refused for what it holds: the reason, and a new data set is not put in place
  auto refuse = [&]( const QString &reason, OGRFeatureH created ) {
    if ( created )
      OGR_F_Destroy( created );
    d->refusal = reason;
    mErrorMessage = QStringLiteral( "Feature %1 not written: %2" ).arg( feature.id() ).arg( reason );
    if ( d->staged && d->failure.isEmpty() )
      d->failure = mErrorMessage;
    return false;
  };
  // the text of a CSV file's geometry column, read as a field: the geometry the feature was
  // read with, which the column holds as long as it is the feature's own (see VlmCsvGeometryColumn)
  QString columnText;
  OGRGeometryH textGeometry = nullptr;
  auto dropTextGeometry = qScopeGuard( [&textGeometry] { if ( textGeometry ) OGR_G_DestroyGeometry( textGeometry ); } );
  VlmCsvGeometryColumn *csvColumn = d->csvColumn.get();
  if ( csvColumn )
  {
    const QVariant text = feature.attribute( csvColumn->field() );
    if ( text.isValid() && !text.isNull() && !text.toString().trimmed().isEmpty() )
    {
      columnText = text.toString();
      if ( !VlmCsvGeometryColumn::readText( columnText, textGeometry ) )
        return refuse( csvColumn->lost( columnText, QStringLiteral( "and the text is none" ) ), nullptr );
      if ( ( !feature.hasGeometry() || d->wkbType == VlmWkbTypes::NoGeometry ) && !csvColumn->canKeep() )
        return refuse( csvColumn->lost( columnText, QStringLiteral( "which this feature lacks" ) ), nullptr );
    }
  }
  qint64 fid = OGRNullFID;
  if ( d->fidField >= 0 )
  {
    // the field the format keeps as the features' ids: each value is one feature's id
    const QString name = mOutputFields.at( d->fidField ).name();
    const QVariant value = feature.attribute( d->attrIdx.at( d->fidField ) );
    bool isNumber = false;
    fid = value.isNull() ? OGRNullFID : value.toLongLong( &isNumber );
    if ( !value.isValid() || value.isNull() || !isNumber || fid == OGRNullFID )
      return refuse( QStringLiteral( "its field %1 holds %2, and the %3 format keeps %1 as the features' ids, which must be integers other than %4" )
                     .arg( name, value.isNull() ? QStringLiteral( "no value" ) : QStringLiteral( "'%1'" ).arg( value.toString() ), d->driverName ).arg( OGRNullFID ), nullptr );
    if ( d->fidsWritten.contains( fid ) )
      return refuse( QStringLiteral( "the value %1 of its field %2 is another feature's already: the %3 format keeps %2 as the features' ids, one a feature" )
                     .arg( fid ).arg( name, d->driverName ), nullptr );
  }

  OGRFeatureH of = OGR_F_Create( d->defn );
  if ( fid != OGRNullFID )
    OGR_F_SetFID( of, fid );
  const int n = d->attrIdx.size();
  for ( int out = 0; out < n; ++out )
  {
    const int in = d->attrIdx.at( out );
    QVariant value = feature.attribute( in );
    // (the text kept from a CSV file's geometry column is written as the rows before it: as it is)
    if ( mFieldValueConverter && out != d->keptText )
    {
      mFieldValueConverter->clearConversionError();
      value = mFieldValueConverter->convert( in, value );
      if ( !mFieldValueConverter->conversionError().isEmpty() )
      {
        OGR_F_Destroy( of );
        mErrorMessage = QStringLiteral( "The field value converter failed for feature %1: %2" )
                        .arg( feature.id() ).arg( mFieldValueConverter->conversionError() );
        mError = ErrFeatureWriteFailed;
        return false;
      }
    }
    const int fieldIdx = d->ogrIndex.value( out, out );
    if ( !value.isValid() || value.isNull() )
    {
      OGR_F_SetFieldNull( of, fieldIdx );
      continue;
    }
    if ( d->nonFinite != Private::NonFiniteKept && ( value.userType() == QMetaType::Double || value.userType() == QMetaType::Float )
         && !std::isfinite( value.toDouble() ) && !d->nonFiniteNoted.contains( out )
         && OGR_Fld_GetType( OGR_FD_GetFieldDefn( d->defn, fieldIdx ) ) == OFTReal )
    {
      // GDAL does so without a word (JSON's once a process): the field is named, once
      if ( d->nonFinite == Private::NonFiniteLeftOut )
      {
        d->nonFiniteNoted.insert( out );
        d->note( QStringLiteral( "Field %1: its NaN and infinite values are left out, as JSON has no such numbers (the first in feature %2)" )
                 .arg( mOutputFields.at( out ).name() ).arg( feature.id() ), true, true );
      }
      else if ( std::isnan( value.toDouble() ) )
      {
        d->nonFiniteNoted.insert( out );
        d->note( QStringLiteral( "Field %1: its NaN values are written as NULL, as SQLite stores no NaN (the first in feature %2)" )
                 .arg( mOutputFields.at( out ).name() ).arg( feature.id() ), true, true );
      }
    }
    if ( d->codec && ( value.type() == QVariant::String || value.type() == QVariant::StringList )
         && OGR_Fld_GetType( OGR_FD_GetFieldDefn( d->defn, fieldIdx ) ) == OFTString )
    {
      // the driver would write what the file's code page lacks as '?'
      const QString text = value.type() == QVariant::String ? value.toString() : value.toStringList().join( QString() );
      if ( !d->codec->canEncode( text ) )
      {
        OGR_F_Destroy( of );
        d->refusal = QStringLiteral( "the text '%1' of field %2 has characters that the file's encoding %3 lacks" )
                     .arg( text, mOutputFields.at( out ).name(), d->codecName );
        mErrorMessage = QStringLiteral( "Feature %1 not written: %2" ).arg( feature.id() ).arg( d->refusal );
        if ( d->staged && d->failure.isEmpty() )
          d->failure = mErrorMessage;
        return false;
      }
    }
    if ( ( d->driverName == QLatin1String( "ESRI Shapefile" ) || d->driverName == QLatin1String( "MapInfo File" ) )
         && value.type() == QVariant::String && OGR_Fld_GetType( OGR_FD_GetFieldDefn( d->defn, fieldIdx ) ) == OFTString )
    {
      // a dBASE text holds 254 bytes (a shapefile's fields grow up to that width), a MapInfo
      // text its field's width, which MapInfo cuts to without a word: a value cut is said
      const int limit = d->driverName == QLatin1String( "ESRI Shapefile" ) ? 254 : OGR_Fld_GetWidth( OGR_FD_GetFieldDefn( d->defn, fieldIdx ) );
      const QString text = value.toString();
      auto bytes = [this]( const QString &t ) { return d->codec ? d->codec->fromUnicode( t ).size() : t.toUtf8().size(); };
      if ( limit > 0 && bytes( text ) > limit )
      {
        int kept = 0;
        int used = 0;
        for ( int i = 0; i < text.size(); )
        {
          const int length = text.at( i ).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
          used += bytes( text.mid( i, length ) );
          if ( used > limit )
            break;
          i += length;
          kept = i;
        }
        d->note( QStringLiteral( "Feature %1: the value of field %2 was cut to the format's %3 bytes: %4 of its %5 characters kept" )
                 .arg( feature.id() ).arg( mOutputFields.at( out ).name() ).arg( limit ).arg( kept ).arg( text.size() ) );
      }
    }
    QStringList warnings;
    if ( !setAsOgrConverts( of, fieldIdx, value, warnings ) )
      VlmOgrFieldValue::set( of, fieldIdx, value );
    for ( const QString &w : std::as_const( warnings ) )
    {
      // OGR's own conversion into a field of another type (an append into a narrower field)
      // is what ogr2ogr writes; its warning is passed on with the field and the value
      const QString message = QStringLiteral( "Field %1 of feature %2: value %3 written as OGR converts it: %4" )
                              .arg( mOutputFields.at( out ).name() ).arg( feature.id() ).arg( value.toString(), w );
      // the first few go to the log, not one a value of a big write
      d->note( message );
    }
  }

  if ( feature.hasGeometry() && d->wkbType != VlmWkbTypes::NoGeometry )
  {
    VlmGeometry g = feature.geometry();
    const QByteArray wkb = g.asWkb();
    OGRGeometryH geom = nullptr;
    if ( OGR_G_CreateFromWkb( reinterpret_cast<const unsigned char *>( wkb.constData() ), nullptr, &geom, wkb.size() ) != OGRERR_NONE )
    {
      OGR_F_Destroy( of );
      mErrorMessage = QStringLiteral( "Feature geometry not imported (OGR error: %1)" ).arg( lastGdalError() );
      return false;
    }
    if ( OGR_G_GetGeometryType( geom ) != d->rowType )
    {
      // every row takes the layer's declared type, so that the file is what its layer says
      QString reason;
      geom = VlmOutputGeometryConverter::convert( geom, d->rowType, &reason );
      if ( !geom )
      {
        OGR_F_Destroy( of );
        d->refusal = reason;
        mErrorMessage = QStringLiteral( "Feature geometry not written: %1" ).arg( reason );
        return false;
      }
    }
    OGR_F_SetGeometryDirectly( of, geom );
  }
  if ( textGeometry && !VlmCsvGeometryColumn::sameGeometry( textGeometry, OGR_F_GetGeometryRef( of ) ) )
  {
    // the text is another geometry than the one the column is given: it is kept in a column of
    // its own, in a second data set that takes the first one's place with the rows so far
    if ( !csvColumn->canKeep() )
      return refuse( csvColumn->lost( columnText, feature.hasGeometry() ? QStringLiteral( "and the text is another geometry" ) : QStringLiteral( "which this feature lacks" ) ), of );
    VlmCsvGeometryColumn::Kept kept;
    QString why;
    bool fileFailure = false;
    if ( !csvColumn->keep( d->layer, d->writtenName, d->written, kept, why, &fileFailure ) )
    {
      // a file that could not be written (a full disk) is what failed, not the text
      if ( fileFailure )
        return refuse( why, of );
      return refuse( csvColumn->lost( columnText, QStringLiteral( "and the text is another geometry, which could not be kept in a column of its own: %1" ).arg( d->shown( why ) ) ), of );
    }
    OGRFeatureH row = csvColumn->keptRow( kept, of, columnText );
    OGR_F_Destroy( of );
    of = row;
    const QString given = csvColumn->fieldName();
    const QString name = d->keptField.name();
    d->takeKept( kept, d->keptPosition, d->keptField, mOutputFields );
    d->note( QStringLiteral( "Field %1 written as %2: the file's geometry column has that name, and the text of feature %3 is another geometry than the feature's" )
             .arg( given, name ).arg( feature.id() ), false );
  }
  // GDAL's FlatGeobuf writer leaves out, without an error, a feature without a geometry or
  // with an empty one: the file read back is checked without them
  const bool leftOut = d->driverName == QLatin1String( "FlatGeobuf" )
                       && ( !OGR_F_GetGeometryRef( of ) || OGR_G_IsEmpty( OGR_F_GetGeometryRef( of ) ) );
  const bool hasGeometry = OGR_F_GetGeometryRef( of ) && !OGR_G_IsEmpty( OGR_F_GetGeometryRef( of ) );
  if ( !style.isEmpty() )
  {
    // opaque colours as #RRGGBB; MapInfo, which has no transparency, reads a pen or symbol
    // colour of eight digits from its last six, so it gets six digits for every colour
    static const QRegularExpression opaque( QStringLiteral( "#([0-9a-fA-F]{6})[fF]{2}(?![0-9a-fA-F])" ) );
    static const QRegularExpression anyAlpha( QStringLiteral( "#([0-9a-fA-F]{6})[0-9a-fA-F]{2}(?![0-9a-fA-F])" ) );
    QString written = style;
    written.replace( d->driverName == QLatin1String( "MapInfo File" ) ? anyAlpha : opaque, QStringLiteral( "#\\1" ) );
    OGR_F_SetStyleString( of, written.toUtf8().constData() );
  }

  d->begin();
  CPLErrorReset();
  VSIErrorReset();
  errno = 0;
  VlmGdalFailures reported;
  const OGRErr err = OGR_L_CreateFeature( d->layer, of );
  const int systemError = errno;
  OGR_F_Destroy( of );
  // what the driver changed of the values (a text cut to a shapefile's 254 bytes) is said
  for ( const QString &warning : std::as_const( reported.warnings ) )
  {
    // (a text cut to a shapefile's width is said above, for every value: GDAL says it once; so
    // is a value that is not finite, which GDAL says once a process without the field)
    if ( !warning.contains( QLatin1String( "has been truncated to" ) )
         && !( d->nonFinite == Private::NonFiniteLeftOut && warning.startsWith( QLatin1String( "NaN of Infinity value found" ) ) ) )
      d->note( QStringLiteral( "Feature %1: %2" ).arg( feature.id() ).arg( d->shown( warning ).left( 300 ) ) );
  }
  if ( err != OGRERR_NONE )
  {
    // GDAL's reason (MapInfo's "Cannot format 37009 as a 20.15 field") comes before its summary,
    // which names the data set as written, staged
    QString said = d->shown( reported.messages.join( QStringLiteral( "; " ) ) );
    if ( said.isEmpty() )
      said = d->shown( lastGdalError() );
    // a driver that could not write the row (the CSV driver on a full disk) may say nothing:
    // the system's reason then
    if ( said.isEmpty() )
      said = d->shown( VlmGdalFailures::systemReason( systemError ) );
    d->refusal = said.isEmpty() ? QStringLiteral( "the driver refused it" ) : QStringLiteral( "the driver refused it: %1" ).arg( said );
    mErrorMessage = QStringLiteral( "Feature creation error (OGR error: %1)" ).arg( said );
    // a new data set that refused a row is not put in place as if it held them all
    if ( d->staged && d->failure.isEmpty() )
      d->failure = mErrorMessage;
    return false;
  }
  ++d->written;
  if ( leftOut )
    ++d->leftOut;
  if ( hasGeometry )
    ++d->withGeometry;
  if ( fid != OGRNullFID )
    d->fidsWritten.insert( fid );
  if ( d->inTransaction && ++d->pending >= 100000 )
  {
    d->pending = 0;
    if ( !d->commit() )
    {
      mErrorMessage = d->failure;
      return false;
    }
  }
  return true;
}

VlmVectorFileWriter::WriterError VlmVectorFileWriter::writeAsVectorFormat( VlmVectorLayer *layer, const QString &fileName,
    const QString &fileEncoding, const VlmCoordinateReferenceSystem &destCRS, const QString &driverName, bool onlySelected,
    QString *errorMessage, const QStringList &datasourceOptions, const QStringList &layerOptions, bool skipAttributeCreation,
    QString *newFilename, VlmVectorFileWriter::SymbologyExport symbologyExport, double symbologyScale,
    const VlmRectangle *filterExtent, VlmWkbTypes::Type overrideGeometryType, bool forceMulti, bool includeZ,
    const QList<int> &attributes, VlmVectorFileWriter::FieldValueConverter *fieldValueConverter, QString *newLayer )
{
  VlmCoordinateTransform ct;
  if ( layer && destCRS.isValid() )
    ct = VlmCoordinateTransform( layer->crs(), destCRS, VlmCoordinateTransformContext() );
  return writeAsVectorFormat( layer, fileName, fileEncoding, ct, driverName, onlySelected, errorMessage, datasourceOptions,
                              layerOptions, skipAttributeCreation, newFilename, symbologyExport, symbologyScale, filterExtent,
                              overrideGeometryType, forceMulti, includeZ, attributes, fieldValueConverter, newLayer );
}

VlmVectorFileWriter::WriterError VlmVectorFileWriter::writeAsVectorFormat( VlmVectorLayer *layer, const QString &fileName,
    const QString &fileEncoding, const VlmCoordinateTransform &ct, const QString &driverName, bool onlySelected,
    QString *errorMessage, const QStringList &datasourceOptions, const QStringList &layerOptions, bool skipAttributeCreation,
    QString *newFilename, VlmVectorFileWriter::SymbologyExport symbologyExport, double symbologyScale,
    const VlmRectangle *filterExtent, VlmWkbTypes::Type overrideGeometryType, bool forceMulti, bool includeZ,
    const QList<int> &attributes, VlmVectorFileWriter::FieldValueConverter *fieldValueConverter, QString *newLayer )
{
  SaveVectorOptions options;
  options.fileEncoding = fileEncoding;
  options.ct = ct;
  options.driverName = driverName;
  options.onlySelectedFeatures = onlySelected;
  options.datasourceOptions = datasourceOptions;
  options.layerOptions = layerOptions;
  options.skipAttributeCreation = skipAttributeCreation;
  options.symbologyExport = symbologyExport;
  options.symbologyScale = symbologyScale;
  if ( filterExtent )
    options.filterExtent = *filterExtent;
  options.overrideGeometryType = overrideGeometryType;
  options.forceMulti = forceMulti;
  options.includeZ = includeZ;
  options.attributes = attributes;
  options.fieldValueConverter = fieldValueConverter;
  return writeAsVectorFormat( layer, fileName, options, newFilename, errorMessage, newLayer );
}

namespace
{
  //! Whether \a a and \a b name one file on disk (the same device and inode), however each path is written.
  bool sameFile( const QString &a, const QString &b )
  {
    struct stat sa, sb;
    return !a.isEmpty() && !b.isEmpty() && ::stat( QFile::encodeName( a ).constData(), &sa ) == 0
           && ::stat( QFile::encodeName( b ).constData(), &sb ) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  }

  //! The name of the layer that the OGR source \a parts of the file \a path reads (its first one when the source names none).
  QString ogrLayerNameOf( const QString &path, const QVariantMap &parts )
  {
    const QString named = parts.value( QStringLiteral( "layerName" ) ).toString();
    if ( !named.isEmpty() )
      return named;
    bool ok = false;
    int index = parts.value( QStringLiteral( "layerId" ) ).toInt( &ok );
    if ( !ok )
      index = 0;
    QString name;
    CPLPushErrorHandler( CPLQuietErrorHandler );
    if ( GDALDatasetH ds = GDALOpenEx( path.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_READONLY, nullptr, nullptr, nullptr ) )
    {
      if ( OGRLayerH l = index >= 0 && index < GDALDatasetGetLayerCount( ds ) ? GDALDatasetGetLayer( ds, index ) : nullptr )
        name = QString::fromUtf8( OGR_L_GetName( l ) );
      GDALClose( ds );
    }
    CPLPopErrorHandler();
    return name;
  }
} // namespace

VlmVectorFileWriterAccess::ReadLayer VlmVectorFileWriterAccess::readLayer( const VlmVectorLayer *layer )
{
  if ( !layer || !layer->isValid() )
    return ReadLayer();
  return ReadLayer { layer->providerType(), layer->source(), layer->name() };
}

QString VlmVectorFileWriterAccess::writtenFileName( const QString &fileName, const QString &driverName, const QString &layerName )
{
  registerGdal();
  QStringList dsOptions, lyrOptions;
  return ::writtenFileName( fileName, ogrDriverOf( driverName.isEmpty() ? QStringLiteral( "GPKG" ) : driverName, dsOptions, lyrOptions ), layerName );
}

QString VlmVectorFileWriterAccess::ownSourceRefusal( const VlmVectorLayer *layer, const QString &fileName, const VlmVectorFileWriter::SaveVectorOptions &options )
{
  return ownSourceRefusal( readLayer( layer ), fileName, options );
}

QString VlmVectorFileWriterAccess::ownSourceRefusal( const ReadLayer &layer, const QString &fileName, const VlmVectorFileWriter::SaveVectorOptions &options )
{
  // ogr2ogr's rule: a layer is not written over the file it reads (the writer would replace or
  // append to the data it is reading, and the layer still open on the file would no longer
  // read it); another layer of a file of several layers may be added to or replaced
  if ( layer.providerType != QLatin1String( "ogr" ) )
    return QString();
  const QVariantMap parts = VlmOgrProvider::decodeUri( layer.source );
  const QString source = parts.value( QStringLiteral( "path" ) ).toString();
  // what the layer reads: its file, or a data set that is a folder (a folder of shapefiles, of
  // which it reads one)
  QStringList read;
  if ( QFileInfo( source ).isFile() )
    read << source;
  else if ( QFileInfo( source ).isDir() )
    read << source << QDir( source ).filePath( ogrLayerNameOf( source, parts ) + QStringLiteral( ".shp" ) );
  else
    return QString();

  // the file that the writer makes of the name: the driver's extension added to a name
  // without one, a shapefile in a folder named after its layer
  QStringList dsOptions = options.datasourceOptions;
  QStringList lyrOptions = options.layerOptions;
  const QString driverName = ogrDriverOf( options.driverName.isEmpty() ? QStringLiteral( "GPKG" ) : options.driverName, dsOptions, lyrOptions );
  if ( !GDALGetDriverByName( driverName.toUtf8().constData() ) )
    return QString();
  const QString target = writtenFileName( fileName, driverName, options.layerName.isEmpty() ? layer.name : options.layerName );
  // a folder that the writer writes no file into is refused by the writer itself
  if ( namesFolder( target ) )
    return QString();
  if ( std::none_of( read.begin(), read.end(), [&target]( const QString &path ) { return sameFile( target, path ); } ) )
    return QString();

  const QString shown = QDir::toNativeSeparators( fileName );
  if ( options.actionOnExistingFile == VlmVectorFileWriter::CreateOrOverwriteFile )
    return QStringLiteral( "'%1' is the file that the layer %2 reads: it is not written over itself. Write to another file" ).arg( shown, layer.name );
  const QString written = options.layerName.isEmpty() ? QFileInfo( target ).completeBaseName() : options.layerName;
  if ( written.compare( ogrLayerNameOf( source, parts ), Qt::CaseInsensitive ) == 0 )
    return QStringLiteral( "'%1' holds the table %2 that the layer %3 reads: it is not written over or appended to itself. "
                           "Write to another layer or file" ).arg( shown, written, layer.name );
  return QString();
}

VlmVectorFileWriter::WriterError VlmVectorFileWriter::writeAsVectorFormat( VlmVectorLayer *layer, const QString &fileName,
    const VlmVectorFileWriter::SaveVectorOptions &options, QString *newFilename, QString *errorMessage, QString *newLayer )
{
  const QString ownSource = VlmVectorFileWriterAccess::ownSourceRefusal( layer, fileName, options );
  if ( !ownSource.isEmpty() )
  {
    if ( errorMessage )
      *errorMessage = ownSource;
    return ErrCreateDataSource;
  }
  return writeAsVectorFormat( VlmVectorLayerSnapshot( layer ), fileName, options, newFilename, errorMessage, newLayer );
}

VlmVectorFileWriter::WriterError VlmVectorFileWriter::writeAsVectorFormat( const VlmVectorLayerSnapshot &layer, const QString &fileName,
    const VlmVectorFileWriter::SaveVectorOptions &options, QString *newFilename, QString *errorMessage, QString *newLayer )
{
  auto fail = [errorMessage]( WriterError e, const QString &msg ) {
    if ( errorMessage )
      *errorMessage = msg;
    return e;
  };
  if ( !layer.isValid() )
    return fail( ErrInvalidLayer, QStringLiteral( "Layer not valid" ) );

  // Fields to write.
  const VlmFields layerFields = layer.fields();
  QList<int> attrs = options.attributes;
  if ( options.skipAttributeCreation )
    attrs.clear();
  else if ( attrs.isEmpty() )
    for ( int i = 0; i < layerFields.count(); ++i )
      attrs << i;
  VlmFields outFields;
  QList<int> validAttrs;
  // the OGR sub-type of a field read from a file (Int16, Float32, JSON) goes with it
  const VlmFields typedFields = layer.ogrTypedFields();
  for ( int idx : attrs )
  {
    if ( idx < 0 || idx >= layerFields.count() )
      continue;
    outFields.append( typedFields.at( idx ) );
    validAttrs << idx;
  }

  // Geometry type.
  VlmWkbTypes::Type wkbType = layer.wkbType();
  if ( options.overrideGeometryType != VlmWkbTypes::Unknown )
  {
    wkbType = options.overrideGeometryType;
    if ( options.includeZ )
      wkbType = VlmWkbTypes::addZ( wkbType );
  }
  if ( options.forceMulti )
    wkbType = VlmWkbTypes::multiType( wkbType );

  const VlmCoordinateReferenceSystem destCrs = options.ct.isValid() ? options.ct.destinationCrs() : layer.crs();

  // A converter that wraps the layer's indexes: the writer asks it for layer indexes while the
  // output fields are numbered from 0.
  struct IndexMapper : public FieldValueConverter
  {
    FieldValueConverter *inner = nullptr;
    QList<int> map;
    VlmField fieldDefinition( const VlmField &f ) override
    {
      if ( !inner )
        return f;
      inner->clearConversionError();
      VlmField r = inner->fieldDefinition( f );
      if ( !inner->conversionError().isEmpty() )
        setConversionError( inner->conversionError() );
      return r;
    }
    QVariant convert( int idx, const QVariant &v ) override
    {
      if ( !inner )
        return v;
      inner->clearConversionError();
      QVariant r = inner->convert( map.value( idx, idx ), v );
      if ( !inner->conversionError().isEmpty() )
        setConversionError( inner->conversionError() );
      return r;
    }
  } mapper;
  mapper.inner = options.fieldValueConverter;
  for ( int i = 0; i < validAttrs.size(); ++i )
    mapper.map << validAttrs.at( i );

  // a folder given as the file's name: the file is named after the layer (as ogr2ogr names it)
  QString layerName = options.layerName;
  if ( layerName.isEmpty() && namesFolder( fileName ) )
    layerName = layer.name();
  QString createdName;
  std::unique_ptr<VlmVectorFileWriter> writer( new VlmVectorFileWriter(
        fileName, options.fileEncoding, outFields, wkbType, destCrs, options.driverName, options.datasourceOptions,
        options.layerOptions, &createdName, options.symbologyExport, options.fieldValueConverter ? &mapper : nullptr,
        layerName, options.actionOnExistingFile, newLayer ) );
  if ( newFilename )
    *newFilename = createdName;
  if ( writer->hasError() != NoError )
    return fail( writer->hasError(), writer->errorMessage() );
  writer->setSymbologyScale( options.symbologyScale );
  // every way out but a finished write leaves the target as it was (a new file: none)
  auto abandonUnfinished = qScopeGuard( [&writer] { if ( writer ) writer->abandon(); } );
  auto finished = [&]( const QString &what ) {
    const bool ok = writer->finish();
    const QString message = writer->errorMessage();
    writer.reset();
    if ( !ok )
      return fail( ErrFeatureWriteFailed, message );
    return fail( NoError, what );
  };

  // Features.
  std::unique_ptr<VlmFeatureRenderer> renderer;
  VlmRenderContext renderContext;
  if ( options.symbologyExport != NoSymbology && layer.renderer() )
  {
    renderer.reset( layer.renderer()->clone() );
    renderContext.setRendererScale( options.symbologyScale );
    renderer->startRender( renderContext, layer.fields() );
  }

  VlmFeatureRequest request;
  // the renderer classifies the layer's own features, with every attribute it reads, also when
  // the output takes none of them
  if ( options.skipAttributeCreation || validAttrs.isEmpty() )
  {
    if ( renderer )
      request.setSubsetOfAttributes( renderer->usedAttributes( renderContext ), layer.fields() );
    else
      request.setSubsetOfAttributes( QList<int>() );
  }
  if ( wkbType == VlmWkbTypes::NoGeometry && options.filterExtent.isNull() )
    request.setFlags( VlmFeatureRequest::NoGeometry );
  const bool filterByExtent = !options.filterExtent.isNull();
  VlmDestinationRectTest extentTest;
  if ( filterByExtent )
  {
    extentTest.prepare( options.filterExtent );
    VlmRectangle r = options.filterExtent;
    if ( options.ct.isValid() )
      r = options.ct.transformBoundingBox( r, VlmCoordinateTransform::ReverseTransform );
    request.setFilterRect( r );
  }
  if ( options.onlySelectedFeatures )
  {
    if ( layer.selectedFeatureIds().isEmpty() )
    {
      // Nothing selected: an empty output.
      return finished( QString() );
    }
    request.setFilterFids( layer.selectedFeatureIds() );
  }

  const VlmUnitTypes::DistanceUnit outputUnit = destCrs.isValid() ? destCrs.mapUnits() : VlmUnitTypes::DistanceMeters;

  const long long total = layer.featureCount();
  long long done = 0;
  long long failed = 0;
  QString firstFailure;
  VlmFeatureIterator it = layer.getFeatures( request );
  VlmFeature f;
  const bool mapIndexes = validAttrs.size() != layerFields.count();
  while ( it.nextFeature( f ) )
  {
    if ( options.feedback && options.feedback->isCanceled() && writer->d->staged )
      return fail( Canceled, QStringLiteral( "Writing was canceled" ) );
    if ( options.feedback && options.feedback->isCanceled() )
    {
      const QString name = writer->d->createdFile ? writer->d->fileName : QString();
      const bool wasCreated = writer->d->createdFile;
      writer.reset();
      if ( wasCreated )
      {
        // A canceled write leaves no half file behind.
        if ( options.driverName == QLatin1String( "ESRI Shapefile" ) )
          deleteShapeFile( name );
        else
          QFile::remove( name );
      }
      return fail( Canceled, QStringLiteral( "Writing was canceled" ) );
    }
    if ( options.ct.isValid() && f.hasGeometry() )
    {
      VlmGeometry g = f.geometry();
      try
      {
        g.transform( options.ct );
      }
      catch ( ... )
      {
        return fail( ErrProjection, QStringLiteral( "Failed to transform a point while drawing a feature with ID '%1'. Writing stopped." ).arg( f.id() ) );
      }
      f.setGeometry( g );
    }
    // the request's rectangle finds the candidates by their boxes; a feature is saved when its
    // geometry, in the output's system, meets the extent
    if ( filterByExtent && !extentTest.meets( f ) )
      continue;
    if ( options.forceMulti && f.hasGeometry() && !VlmWkbTypes::isMultiType( f.geometry().wkbType() ) )
    {
      VlmGeometry g = f.geometry();
      g.convertToMultiType();
      f.setGeometry( g );
    }
    QString style;
    if ( renderer )
      style = ogrStyleOf( renderer->symbolForFeature( f, renderContext ), 1.0,
                          options.symbologyScale / 1000.0 * VlmUnitTypes::fromUnitToUnitFactor( VlmUnitTypes::DistanceMeters, outputUnit ) );
    if ( mapIndexes )
    {
      VlmAttributes src = f.attributes();
      VlmAttributes dst( validAttrs.size() );
      for ( int i = 0; i < validAttrs.size(); ++i )
        dst[i] = src.value( validAttrs.at( i ) );
      VlmFeature g( f.id() );
      g.setAttributes( dst );
      g.setGeometry( f.geometry() );
      f = g;
    }
    const bool added = writer->writeFeature( f, style );
    if ( !added )
    {
      if ( writer->hasError() != NoError )
      {
        const WriterError e = writer->hasError();
        const QString msg = writer->errorMessage();
        return fail( e, msg );
      }
      if ( failed == 0 )
        firstFailure = writer->errorMessage();
      ++failed;
    }
    ++done;
    if ( options.feedback && total > 0 )
      options.feedback->setProgress( 100.0 * done / total );
  }
  if ( renderer )
    renderer->stopRender( renderContext );
  // features that could not be read are no part of a finished copy: the target stays as it was
  if ( it.hasError() )
    return fail( ErrFeatureWriteFailed, QStringLiteral( "Writing stopped after %1 features: %2" ).arg( done ).arg( it.errorMessage() ) );
  long long warningCount = 0;
  // written, and the message says which values OGR converted to fit their fields
  QString message = VlmVectorFileWriterAccess::noteText( writer.get(), &warningCount );
  if ( warningCount > 0 )
  {
    if ( warningCount > 3 )
      message += QStringLiteral( "\n(%1 values converted in all)" ).arg( warningCount );
  }
  // a copy without some of the features is no copy: the target stays as it was (a new one: none)
  if ( failed > 0 )
    return fail( ErrFeatureWriteFailed, QStringLiteral( "Export failed for %1 of %2 features: %3" ).arg( failed ).arg( done ).arg( firstFailure ) );
  return finished( message );
}

QList<VlmVectorFileWriter::DriverDetails> VlmVectorFileWriter::ogrDriverList( VlmVectorFileWriter::VectorFormatOptions options )
{
  QList<DriverDetails> out;
  for ( const DriverEntry &e : writableDrivers( options ) )
    out << DriverDetails { e.longName, e.driverName };
  return out;
}

QList<VlmVectorFileWriter::FilterFormatDetails> VlmVectorFileWriter::supportedFiltersAndFormats( VlmVectorFileWriter::VectorFormatOptions options )
{
  QList<FilterFormatDetails> out;
  for ( const DriverEntry &e : writableDrivers( options ) )
  {
    if ( e.exts.isEmpty() )
      continue;
    QStringList globs;
    for ( const QString &x : e.exts )
      globs << QStringLiteral( "*.%1" ).arg( x );
    out << FilterFormatDetails { e.driverName, filterFor( e ), globs };
  }
  return out;
}

QStringList VlmVectorFileWriter::supportedFormatExtensions( VlmVectorFileWriter::VectorFormatOptions options )
{
  QStringList out;
  for ( const DriverEntry &e : writableDrivers( options ) )
    for ( const QString &x : e.exts )
      if ( !out.contains( x.toLower() ) )
        out << x.toLower();
  return out;
}

QString VlmVectorFileWriter::fileFilterString( VlmVectorFileWriter::VectorFormatOptions options )
{
  QStringList filters;
  for ( const FilterFormatDetails &f : supportedFiltersAndFormats( options ) )
    filters << f.filterString;
  return filters.join( QLatin1String( ";;" ) );
}

QString VlmVectorFileWriter::filterForDriver( const QString &driverName )
{
  for ( const DriverEntry &e : writableDrivers( VectorFormatOptions() ) )
    if ( e.driverName == driverName )
      return e.exts.isEmpty() ? QString() : filterFor( e );
  return QString();
}

QString VlmVectorFileWriter::driverForExtension( const QString &extension )
{
  QString ext = extension.trimmed();
  if ( ext.startsWith( '.' ) )
    ext.remove( 0, 1 );
  if ( ext.isEmpty() )
    return QString();
  for ( const DriverEntry &e : writableDrivers( SortRecommended ) )
    for ( const QString &x : e.exts )
      if ( x.compare( ext, Qt::CaseInsensitive ) == 0 )
        return e.driverName;
  return QString();
}

QString VlmVectorFileWriter::convertCodecNameForEncodingOption( const QString &codecName )
{
  if ( codecName == QLatin1String( "System" ) )
    return QString::fromLatin1( QTextCodec::codecForLocale()->name() );
  const QString lower = codecName.toLower();
  if ( lower.startsWith( QLatin1String( "windows-" ) ) )
    return QStringLiteral( "CP%1" ).arg( codecName.mid( 8 ) );
  if ( lower.startsWith( QLatin1String( "ibm" ) ) )
    return QStringLiteral( "CP%1" ).arg( codecName.mid( 3 ) );
  if ( lower == QLatin1String( "utf8" ) )
    return QStringLiteral( "UTF-8" );
  return codecName;
}

bool VlmVectorFileWriter::driverMetadata( const QString &driverName, VlmVectorFileWriter::MetaData &driverMetadata )
{
  registerGdal();
  {
    QMutexLocker lock( &sOptionMutex );
    auto it = sMetaCache.constFind( driverName );
    if ( it != sMetaCache.constEnd() )
    {
      driverMetadata = it.value();
      return true;
    }
  }
  QStringList dso, lo;
  const QString ogrName = ogrDriverOf( driverName, dso, lo );
  GDALDriverH drv = GDALGetDriverByName( ogrName.toUtf8().constData() );
  if ( !drv || !GDALGetMetadataItem( drv, GDAL_DCAP_VECTOR, nullptr ) )
    return false;
  MetaData md;
  md.longName = driverName == QLatin1String( "SpatiaLite" ) ? QStringLiteral( "SpatiaLite" ) : QString::fromUtf8( GDALGetDriverLongName( drv ) );
  md.trLongName = md.longName;
  md.ext = driverName == QLatin1String( "SpatiaLite" ) ? QStringLiteral( "sqlite" ) : driverExtension( drv );
  md.glob = md.ext.isEmpty() ? QString() : QStringLiteral( "*.%1" ).arg( md.ext );
  md.driverOptions = parseOptionList( driverName + QStringLiteral( "/ds" ), GDALGetMetadataItem( drv, GDAL_DMD_CREATIONOPTIONLIST, nullptr ) );
  md.layerOptions = parseOptionList( driverName + QStringLiteral( "/layer" ), GDALGetMetadataItem( drv, GDAL_DS_LAYER_CREATIONOPTIONLIST, nullptr ) );
  if ( driverName == QLatin1String( "SpatiaLite" ) )
  {
    QMutexLocker lock( &sOptionMutex );
    auto hidden = std::make_shared<HiddenOption>( QStringLiteral( "YES" ) );
    sOptionStore[driverName + QStringLiteral( "/ds" )] << hidden;
    md.driverOptions.insert( QStringLiteral( "SPATIALITE" ), hidden.get() );
  }
  static const QStringList utf8Only { QStringLiteral( "GeoJSON" ), QStringLiteral( "GeoJSONSeq" ), QStringLiteral( "GPKG" ),
                                      QStringLiteral( "FlatGeobuf" ), QStringLiteral( "KML" ), QStringLiteral( "LIBKML" ),
                                      QStringLiteral( "GPX" ) };
  if ( utf8Only.contains( driverName ) )
    md.compulsoryEncoding = QStringLiteral( "UTF-8" );
  {
    QMutexLocker lock( &sOptionMutex );
    sMetaCache.insert( driverName, md );
  }
  driverMetadata = md;
  return true;
}

QStringList VlmVectorFileWriter::defaultDatasetOptions( const QString &driverName )
{
  MetaData md;
  if ( !driverMetadata( driverName, md ) )
    return QStringList();
  return defaultsOf( md.driverOptions );
}

QStringList VlmVectorFileWriter::defaultLayerOptions( const QString &driverName )
{
  MetaData md;
  if ( !driverMetadata( driverName, md ) )
    return QStringList();
  return defaultsOf( md.layerOptions );
}

bool VlmVectorFileWriter::supportsFeatureStyles( const QString &driverName )
{
  static const QStringList styled { QStringLiteral( "DXF" ), QStringLiteral( "KML" ), QStringLiteral( "LIBKML" ),
                                    QStringLiteral( "MapInfo File" ), QStringLiteral( "MapInfo" ) };
  return styled.contains( driverName );
}

VlmVectorFileWriter::EditionCapabilities VlmVectorFileWriter::editionCapabilities( const QString &datasetName )
{
  registerGdal();
  EditionCapabilities caps;
  CPLPushErrorHandler( CPLQuietErrorHandler );
  GDALDatasetH ds = GDALOpenEx( datasetName.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr );
  CPLPopErrorHandler();
  if ( !ds )
    return caps;
  const QString drv = QString::fromUtf8( GDALGetDriverShortName( GDALGetDatasetDriver( ds ) ) );
  if ( GDALDatasetTestCapability( ds, ODsCCreateLayer ) && drv != QLatin1String( "ESRI Shapefile" ) )
    caps |= CanAddNewLayer;
  if ( GDALDatasetTestCapability( ds, ODsCDeleteLayer ) && drv != QLatin1String( "ESRI Shapefile" ) )
    caps |= CanDeleteLayer;
  if ( GDALDatasetGetLayerCount( ds ) > 0 )
  {
    OGRLayerH l = GDALDatasetGetLayer( ds, 0 );
    if ( OGR_L_TestCapability( l, OLCSequentialWrite ) )
      caps |= CanAppendToExistingLayer;
    if ( OGR_L_TestCapability( l, OLCCreateField ) )
      caps |= CanAddNewFieldsToExistingLayer;
  }
  GDALClose( ds );
  return caps;
}

bool VlmVectorFileWriter::targetLayerExists( const QString &datasetName, const QString &layerName )
{
  registerGdal();
  CPLPushErrorHandler( CPLQuietErrorHandler );
  GDALDatasetH ds = GDALOpenEx( datasetName.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr );
  CPLPopErrorHandler();
  if ( !ds )
    return false;
  const bool found = GDALDatasetGetLayerByName( ds, layerName.toUtf8().constData() ) != nullptr;
  GDALClose( ds );
  return found;
}

bool VlmVectorFileWriter::areThereNewFieldsToCreate( const QString &datasetName, const QString &layerName, VlmVectorLayer *layer, const QList<int> &attributes )
{
  if ( !layer )
    return false;
  registerGdal();
  CPLPushErrorHandler( CPLQuietErrorHandler );
  GDALDatasetH ds = GDALOpenEx( datasetName.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr );
  CPLPopErrorHandler();
  if ( !ds )
    return false;
  bool result = false;
  OGRLayerH l = GDALDatasetGetLayerByName( ds, layerName.toUtf8().constData() );
  if ( l )
  {
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn( l );
    const VlmFields fields = layer->fields();
    for ( int idx : attributes )
    {
      if ( idx < 0 || idx >= fields.count() )
        continue;
      if ( OGR_FD_GetFieldIndex( defn, fields.at( idx ).name().toUtf8().constData() ) < 0 )
      {
        result = true;
        break;
      }
    }
  }
  GDALClose( ds );
  return result;
}

VlmFields VlmVectorFileWriter::withOgrSubTypes( VlmVectorLayer *layer, const VlmFields &fields )
{
  const QHash<QString, OGRFieldSubType> subTypes = ogrSubTypesOf( layer );
  if ( subTypes.isEmpty() )
    return fields;
  VlmFields out;
  for ( int i = 0; i < fields.count(); ++i )
  {
    VlmField field = fields.at( i );
    const OGRFieldSubType sub = subTypes.value( field.name(), OFSTNone );
    // only the provider's own fields: a joined or expression field of the same name is not the file's
    if ( sub != OFSTNone && sub != OFSTBoolean && fields.fieldOrigin( i ) == VlmFields::OriginProvider )
      field.setTypeName( QString::fromUtf8( OGR_GetFieldSubTypeName( sub ) ) );
    out.append( field, fields.fieldOrigin( i ), fields.fieldOriginIndex( i ) );
  }
  return out;
}

bool VlmVectorFileWriter::deleteShapeFile( const QString &fileName )
{
  const QStringList parts = shapeFileParts( fileName );
  bool ok = true;
  for ( const QString &part : parts )
    ok = QFile::remove( part ) && ok;
  return !parts.isEmpty() && ok;
}
