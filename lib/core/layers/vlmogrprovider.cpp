#include "vlmogrprovider.h"
#include "vlmpathresolver_p.h"

#include <QRegularExpression>
#include "vlmfeaturereadcheck.h"
#include "vlmexpression.h"
#include "vlmstagedcommit.h"
#include "vlmogrfieldvalue.h"
#include "vlmfieldconstraints.h"

#include "vlmogrfeatureiterator.h"
#include "vlmmessagelog.h"
#include "vlmtransaction.h"
#include "vlmvectorlayer.h"
#include "vlmextentaccumulator_p.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <sqlite3.h>
#include <ogr_api.h>
#include <ogr_srs_api.h>

#include <QDate>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QTextCodec>
#include <QTime>
#include <QVector>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <mutex>

namespace
{
  // The whole number \a item holds: false for a null item, a text that is no whole number and a
  // number with a fraction (which a list of whole numbers would not keep).
  bool wholeNumber( const QVariant &item, qlonglong &x )
  {
    if ( item.isNull() )
      return false;
    if ( item.type() == QVariant::Double || item.type() == static_cast<QVariant::Type>( QMetaType::Float ) )
    {
      const double d = item.toDouble();
      if ( !std::isfinite( d ) || d != std::floor( d ) || std::fabs( d ) > 9.2e18 )
        return false;
      x = static_cast<qlonglong>( d );
      return true;
    }
    bool ok = false;
    x = item.toLongLong( &ok );
    return ok;
  }

} // namespace

namespace
{
  void registerDrivers()
  {
    static std::once_flag once;
    std::call_once( once, [] { GDALAllRegister(); } );
  }

  // The variant type of an OGR field, with the type of the items of a list field in \a subType.
  QVariant::Type variantType( OGRFieldDefnH fld, QString &typeName, QVariant::Type &subType )
  {
    subType = QVariant::Invalid;
    const OGRFieldType type = OGR_Fld_GetType( fld );
    const OGRFieldSubType sub = OGR_Fld_GetSubType( fld );
    typeName = QString::fromUtf8( OGR_GetFieldTypeName( type ) );
    switch ( type )
    {
      case OFTInteger:
        if ( sub == OFSTBoolean )
        {
          typeName = QStringLiteral( "Boolean" );
          return QVariant::Bool;
        }
        return QVariant::Int;
      case OFTInteger64:
        return QVariant::LongLong;
      case OFTReal:
        return QVariant::Double;
      case OFTDate:
        return QVariant::Date;
      case OFTTime:
        return QVariant::Time;
      case OFTDateTime:
        return QVariant::DateTime;
      case OFTBinary:
        return QVariant::ByteArray;
      case OFTStringList:
        subType = QVariant::String;
        return QVariant::StringList;
      case OFTIntegerList:
        subType = QVariant::Int;
        return QVariant::List;
      case OFTInteger64List:
        subType = QVariant::LongLong;
        return QVariant::List;
      case OFTRealList:
        subType = QVariant::Double;
        return QVariant::List;
      default:
        return QVariant::String;
    }
  }

  // The fields of a layer definition, as the provider lists them (the format's own NOT NULL and
  // UNIQUE rules are the provider's constraints on a field), with each field's default value
  VlmFields fieldsOf( OGRFeatureDefnH defn, QStringList &defaults )
  {
    VlmFields fields;
    defaults.clear();
    const int count = OGR_FD_GetFieldCount( defn );
    for ( int i = 0; i < count; ++i )
    {
      OGRFieldDefnH fld = OGR_FD_GetFieldDefn( defn, i );
      defaults << QString::fromUtf8( OGR_Fld_GetDefault( fld ) );
      QString typeName;
      QVariant::Type subType = QVariant::Invalid;
      const QVariant::Type type = variantType( fld, typeName, subType );
      // every column keeps its place, so that each value stands under the field of its own
      // column: a second column of a name taken (a CSV file may have two) gets a number
      const QString fileName = QString::fromUtf8( OGR_Fld_GetNameRef( fld ) );
      QString name = fileName;
      for ( int n = 2; fields.indexFromName( name ) >= 0 || ( name != fileName && OGR_FD_GetFieldIndex( defn, name.toUtf8().constData() ) >= 0 ); ++n )
        name = QStringLiteral( "%1_%2" ).arg( fileName ).arg( n );
      VlmField field( name, type, typeName, OGR_Fld_GetWidth( fld ), OGR_Fld_GetPrecision( fld ), QString(), subType );
      VlmFieldConstraints constraints;
      if ( !OGR_Fld_IsNullable( fld ) )
        constraints.setConstraint( VlmFieldConstraints::ConstraintNotNull, VlmFieldConstraints::ConstraintOriginProvider );
      if ( OGR_Fld_IsUnique( fld ) )
        constraints.setConstraint( VlmFieldConstraints::ConstraintUnique, VlmFieldConstraints::ConstraintOriginProvider );
      field.setConstraints( constraints );
      fields.append( field, VlmFields::OriginProvider, i );
    }
    return fields;
  }

  VlmWkbTypes::Type wkbTypeFromOgr( OGRwkbGeometryType type )
  {
    if ( type == wkbNone )
      return VlmWkbTypes::NoGeometry;
    const OGRwkbGeometryType flat = wkbFlatten( type );
    VlmWkbTypes::Type result = static_cast<VlmWkbTypes::Type>( static_cast<int>( flat ) );
    if ( flat == wkbUnknown )
      return VlmWkbTypes::Unknown;
    return VlmWkbTypes::zmType( result, OGR_GT_HasZ( type ), OGR_GT_HasM( type ) );
  }

  QString lastError()
  {
    return QString::fromUtf8( CPLGetLastErrorMsg() );
  }

  /**
   * Why GDAL opened no vector data set at \a path when it gave no message: nothing is there,
   * it may not be read, or what is there is not vector data. Empty for what is not a local
   * path (GDAL's file systems, connection strings).
   */
  QString openFailureReason( const QString &path )
  {
    static const QRegularExpression connection( QStringLiteral( "^[A-Za-z][A-Za-z0-9_]+:" ) );
    if ( path.startsWith( QLatin1String( "/vsi" ) ) || connection.match( path ).hasMatch() )
      return QString();
    const QFileInfo info( path );
    if ( !info.exists() )
      return info.isSymLink() ? QStringLiteral( "it is a symbolic link to nothing" ) : QStringLiteral( "no such file or folder" );
    if ( !info.isReadable() )
      return QStringLiteral( "permission denied" );
    if ( info.isDir() )
      return QStringLiteral( "the folder holds no vector data that GDAL reads" );
    if ( info.size() == 0 )
      return QStringLiteral( "the file is empty" );
    CPLPushErrorHandler( CPLQuietErrorHandler );
    const bool raster = GDALIdentifyDriverEx( QFile::encodeName( path ).constData(), GDAL_OF_RASTER, nullptr, nullptr );
    CPLPopErrorHandler();
    if ( raster )
      return QStringLiteral( "the file holds raster data, not vector data" );
    return QStringLiteral( "the file is not vector data in a format GDAL reads" );
  }

  /**
   * Why the last call on \a ds failed: GDAL's message, or else the failure that the SQLite
   * connection of a GeoPackage reports (a lock another program holds, an I/O error), which some
   * of the driver's calls return without a message. Empty when neither tells one.
   */
  QString failureOn( GDALDatasetH ds )
  {
    const QString message = lastError();
    if ( !message.isEmpty() || !ds )
      return message;
    sqlite3 *db = static_cast<sqlite3 *>( GDALGetInternalHandle( ds, "SQLITE_HANDLE" ) );
    if ( !db )
      return QString();
    switch ( sqlite3_errcode( db ) )
    {
      case SQLITE_BUSY:
      case SQLITE_LOCKED:
      case SQLITE_IOERR:
      case SQLITE_CORRUPT:
      case SQLITE_FULL:
      case SQLITE_CANTOPEN:
      case SQLITE_NOTADB:
      case SQLITE_READONLY:
        return QString::fromUtf8( sqlite3_errmsg( db ) );
      default:
        return QString();
    }
  }

  // The field types the driver \a driver creates (GDAL's creation field types, as the driver
  // reports them), with the widths and precisions the format keeps: a shapefile's dBase table
  // holds numbers of at most 9 (integers), 18 (64-bit integers) or 24 digits (reals, 15 of them
  // decimals) and texts of at most 254 bytes.
  QList<VlmVectorDataProvider::NativeType> nativeTypesOf( GDALDriverH driver, const QString &driverName )
  {
    using NativeType = VlmVectorDataProvider::NativeType;
    QList<NativeType> types;
    const char *created = driver ? GDALGetMetadataItem( driver, GDAL_DMD_CREATIONFIELDDATATYPES, nullptr ) : nullptr;
    if ( !created )
      return types;
    const bool dbase = driverName == QLatin1String( "ESRI Shapefile" );
    const QStringList names = QString::fromUtf8( created ).split( ' ', Qt::SkipEmptyParts );
    for ( const QString &name : names )
    {
      if ( name == QLatin1String( "Integer" ) )
        types << NativeType( QStringLiteral( "Whole number (integer)" ), name, QVariant::Int, 0, dbase ? 9 : 10 );
      else if ( name == QLatin1String( "Integer64" ) )
        types << NativeType( QStringLiteral( "Whole number (integer - 64 bit)" ), name, QVariant::LongLong, 0, dbase ? 18 : 20 );
      else if ( name == QLatin1String( "Real" ) )
        types << NativeType( QStringLiteral( "Decimal number (real)" ), name, QVariant::Double, 0, dbase ? 24 : 20, 0, dbase ? 15 : 20 );
      else if ( name == QLatin1String( "String" ) )
        types << NativeType( QStringLiteral( "Text (string)" ), name, QVariant::String, 0, dbase ? 254 : 255 );
      else if ( name == QLatin1String( "Date" ) )
        types << NativeType( QStringLiteral( "Date" ), name, QVariant::Date, dbase ? 8 : 0, dbase ? 8 : 0 );
      else if ( name == QLatin1String( "Time" ) )
        types << NativeType( QStringLiteral( "Time" ), name, QVariant::Time );
      else if ( name == QLatin1String( "DateTime" ) )
        types << NativeType( QStringLiteral( "Date & Time" ), name, QVariant::DateTime );
      else if ( name == QLatin1String( "Binary" ) )
        types << NativeType( QStringLiteral( "Binary object (BLOB)" ), name, QVariant::ByteArray );
      else if ( name == QLatin1String( "IntegerList" ) )
        types << NativeType( QStringLiteral( "List of whole numbers (integer)" ), name, QVariant::List, 0, 0, 0, 0, QVariant::Int );
      else if ( name == QLatin1String( "Integer64List" ) )
        types << NativeType( QStringLiteral( "List of whole numbers (integer - 64 bit)" ), name, QVariant::List, 0, 0, 0, 0, QVariant::LongLong );
      else if ( name == QLatin1String( "RealList" ) )
        types << NativeType( QStringLiteral( "List of decimal numbers (real)" ), name, QVariant::List, 0, 0, 0, 0, QVariant::Double );
      else if ( name == QLatin1String( "StringList" ) )
        types << NativeType( QStringLiteral( "List of texts (string)" ), name, QVariant::StringList, 0, 0, 0, 0, QVariant::String );
    }
    return types;
  }

  // How long opening a layer may spend reading its features' geometry types when the format
  // declares none; past it the types seen so far stand, in their multi form.
  const qint64 GEOMETRY_SCAN_BUDGET_MS = 2000;

  // The geometry family named by a "geometrytype=" part ("Polygon", "MultiLineStringZ",
  // "Line", "Point25D" ...): a VlmWkbTypes::GeometryType, or -1 for a name of no family.
  int familyOfTypeName( const QString &name )
  {
    QString n = name.trimmed().toLower();
    if ( n.isEmpty() )
      return -1;
    if ( n == QLatin1String( "line" ) )
      return VlmWkbTypes::LineGeometry;
    for ( const char *suffix : { "25d", "zm", "z", "m" } )
    {
      if ( n.endsWith( QLatin1String( suffix ) ) && VlmWkbTypes::parseType( n ) == VlmWkbTypes::Unknown )
        n.chop( static_cast<int>( strlen( suffix ) ) );
    }
    const VlmWkbTypes::Type type = VlmWkbTypes::parseType( n );
    if ( type == VlmWkbTypes::Unknown )
      return -1;
    if ( VlmWkbTypes::flatType( type ) == VlmWkbTypes::GeometryCollection )
      return VlmWkbTypes::UnknownGeometry;
    return VlmWkbTypes::geometryType( type );
  }

  // What a field of the file is, as far as the values it can hold go.
  struct FieldKind
  {
    QString name;
    OGRFieldType type = OFTString;
    OGRFieldSubType sub = OFSTNone;
    int width = 0;
  };

  FieldKind kindOf( OGRFieldDefnH fld )
  {
    FieldKind field;
    field.name = QString::fromUtf8( OGR_Fld_GetNameRef( fld ) );
    field.type = OGR_Fld_GetType( fld );
    field.sub = OGR_Fld_GetSubType( fld );
    field.width = OGR_Fld_GetWidth( fld );
    return field;
  }

  // A value as a message shows it: text in quotes, cut when it is long.
  QString shownValue( const QVariant &v )
  {
    QString text = v.toString();
    if ( text.size() > 60 )
      text = text.left( 57 ) + QStringLiteral( "..." );
    if ( v.type() == QVariant::String || v.type() == QVariant::ByteArray || v.type() == QVariant::Char )
      return QStringLiteral( "\"%1\"" ).arg( text );
    return text.isEmpty() ? QStringLiteral( "(%1)" ).arg( QString::fromLatin1( v.typeName() ) ) : text;
  }

  // \a d as a 64-bit integer, when it is a whole number of that range.
  bool integralDouble( double d, qint64 &out )
  {
    if ( !std::isfinite( d ) || std::trunc( d ) != d || d < -9223372036854775808.0 || d >= 9223372036854775808.0 )
      return false;
    out = static_cast<qint64>( d );
    return true;
  }

  // \a v as a whole number: integers, whole doubles and text that reads as one, nothing else.
  bool toInteger( const QVariant &v, qint64 &out )
  {
    switch ( v.type() )
    {
      case QVariant::Bool:
        out = v.toBool() ? 1 : 0;
        return true;
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
        out = v.toLongLong();
        return true;
      case QVariant::ULongLong:
        if ( v.toULongLong() > static_cast<qulonglong>( std::numeric_limits<qint64>::max() ) )
          return false;
        out = static_cast<qint64>( v.toULongLong() );
        return true;
      case QVariant::Double:
        return integralDouble( v.toDouble(), out );
      case QVariant::String:
      case QVariant::ByteArray:
      {
        const QString text = v.toString().trimmed();
        bool ok = false;
        out = text.toLongLong( &ok );
        if ( ok )
          return true;
        const double d = text.toDouble( &ok );
        return ok && integralDouble( d, out );
      }
      default:
        if ( v.userType() == QMetaType::Float || v.userType() == QMetaType::Short || v.userType() == QMetaType::UShort
             || v.userType() == QMetaType::Long || v.userType() == QMetaType::ULong )
          return integralDouble( v.toDouble(), out );
        return false;
    }
  }

  QDateTime dateTimeFromText( QString text )
  {
    text = text.trimmed();
    // SQL's "YYYY-MM-DD HH:MM:SS" and OGR's "YYYY/MM/DD HH:MM:SS" forms as well as ISO 8601
    if ( text.size() > 10 && text.at( 10 ) == QLatin1Char( ' ' ) )
      text[10] = QLatin1Char( 'T' );
    if ( text.size() >= 10 && text.at( 4 ) == QLatin1Char( '/' ) && text.at( 7 ) == QLatin1Char( '/' ) )
    {
      text[4] = QLatin1Char( '-' );
      text[7] = QLatin1Char( '-' );
    }
    return QDateTime::fromString( text, Qt::ISODateWithMs );
  }

  QDate dateFromText( const QString &text )
  {
    QString t = text.trimmed();
    if ( t.size() == 10 && t.at( 4 ) == QLatin1Char( '/' ) && t.at( 7 ) == QLatin1Char( '/' ) )
    {
      t[4] = QLatin1Char( '-' );
      t[7] = QLatin1Char( '-' );
    }
    const QDate date = QDate::fromString( t, Qt::ISODate );
    if ( date.isValid() && t.size() == 10 )
      return date;
    // a date and time at midnight names a date
    const QDateTime dt = dateTimeFromText( t );
    return dt.isValid() && dt.time() == QTime( 0, 0 ) ? dt.date() : QDate();
  }

  // The code page a shapefile's text is written in, when OGR recodes it (none for UTF-8 files).
  QTextCodec *shapefileCodec( OGRLayerH layer )
  {
    if ( !layer )
      return nullptr;
    const QByteArray name( GDALGetMetadataItem( layer, "SOURCE_ENCODING", "SHAPEFILE" ) );
    if ( name.isEmpty() )
      return nullptr;
    QTextCodec *codec = QTextCodec::codecForName( name );
    if ( !codec && name.toUpper().startsWith( "CP" ) )
    {
      codec = QTextCodec::codecForName( "windows-" + name.mid( 2 ) );
      if ( !codec )
        codec = QTextCodec::codecForName( "IBM " + name.mid( 2 ) );
    }
    if ( codec && codec->mibEnum() == 106 ) // UTF-8 holds every text
      return nullptr;
    return codec;
  }

  /**
   * \a value converted to what a field of \a field holds, in \a out (a qlonglong, double, QDate,
   * QTime, QDateTime, QString or QByteArray); false, with \a error naming the field and the value,
   * when the field cannot hold it. Nothing is replaced by a value of another meaning: no 0 for
   * text that is no number, no truncated number, no placeholder date. \a codec and \a limitWidth
   * add a shapefile's limits: its code page and the width of its columns.
   */
  bool toFieldValue( const FieldKind &field, const QVariant &value, QVariant &out, QString &error, QTextCodec *codec, bool limitWidth )
  {
    auto refuse = [&]( const QString &why )
    {
      error = QStringLiteral( "Field \"%1\" (%2) cannot hold the value %3%4" )
              .arg( field.name, QString::fromUtf8( field.sub == OFSTBoolean ? "Boolean" : OGR_GetFieldTypeName( field.type ) ), shownValue( value ),
                    why.isEmpty() ? QString() : QStringLiteral( ": " ) + why );
      return false;
    };
    switch ( field.type )
    {
      case OFTInteger:
      case OFTInteger64:
      {
        if ( field.sub == OFSTBoolean )
        {
          if ( value.type() == QVariant::String || value.type() == QVariant::ByteArray )
          {
            const QString text = value.toString().trimmed().toLower();
            if ( text == QLatin1String( "true" ) || text == QLatin1String( "1" ) )
              out = qlonglong( 1 );
            else if ( text == QLatin1String( "false" ) || text == QLatin1String( "0" ) )
              out = qlonglong( 0 );
            else
              return refuse( QString() );
            return true;
          }
          qint64 i = 0;
          if ( !toInteger( value, i ) || ( i != 0 && i != 1 ) )
            return refuse( QString() );
          out = qlonglong( i );
          return true;
        }
        qint64 i = 0;
        if ( !toInteger( value, i ) )
          return refuse( QString() );
        if ( field.type == OFTInteger && ( i < std::numeric_limits<int>::min() || i > std::numeric_limits<int>::max() ) )
          return refuse( QStringLiteral( "out of the range of a 32-bit integer" ) );
        if ( limitWidth && field.width > 0 && QString::number( i ).size() > field.width )
          return refuse( QStringLiteral( "more digits than the field's width of %1" ).arg( field.width ) );
        out = qlonglong( i );
        return true;
      }
      case OFTReal:
      {
        bool ok = false;
        double d = 0;
        if ( value.type() == QVariant::String || value.type() == QVariant::ByteArray )
          d = value.toString().trimmed().toDouble( &ok );
        else if ( value.type() == QVariant::Bool )
        {
          d = value.toBool() ? 1 : 0;
          ok = true;
        }
        else if ( value.canConvert( QVariant::Double ) && value.type() != QVariant::Date && value.type() != QVariant::DateTime
                  && value.type() != QVariant::Time )
          d = value.toDouble( &ok );
        if ( !ok )
          return refuse( QString() );
        if ( !std::isfinite( d ) )
          return refuse( QStringLiteral( "not a finite number" ) );
        // a dBase column keeps the first characters of the number: the fraction may be cut to
        // the column, the whole part must fit
        if ( limitWidth && field.width > 0 && QString::number( std::trunc( d ), 'f', 0 ).size() > field.width )
          return refuse( QStringLiteral( "more digits than the field's width of %1" ).arg( field.width ) );
        out = d;
        return true;
      }
      case OFTDate:
      {
        QDate date;
        if ( value.type() == QVariant::Date )
          date = value.toDate();
        else if ( value.type() == QVariant::DateTime )
        {
          const QDateTime dt = value.toDateTime();
          if ( dt.isValid() && dt.time() != QTime( 0, 0 ) )
            return refuse( QStringLiteral( "a date field holds no time of day" ) );
          date = dt.date();
        }
        else if ( value.type() == QVariant::String || value.type() == QVariant::ByteArray )
          date = dateFromText( value.toString() );
        if ( !date.isValid() )
          return refuse( QStringLiteral( "not a valid date" ) );
        out = date;
        return true;
      }
      case OFTTime:
      {
        QTime time;
        if ( value.type() == QVariant::Time )
          time = value.toTime();
        else if ( value.type() == QVariant::String || value.type() == QVariant::ByteArray )
          time = QTime::fromString( value.toString().trimmed(), Qt::ISODateWithMs );
        if ( !time.isValid() )
          return refuse( QStringLiteral( "not a valid time" ) );
        out = time;
        return true;
      }
      case OFTDateTime:
      {
        QDateTime dt;
        if ( value.type() == QVariant::DateTime )
          dt = value.toDateTime();
        else if ( value.type() == QVariant::Date && value.toDate().isValid() )
          dt = QDateTime( value.toDate(), QTime( 0, 0 ) );
        else if ( value.type() == QVariant::String || value.type() == QVariant::ByteArray )
        {
          dt = dateTimeFromText( value.toString() );
          if ( !dt.isValid() )
          {
            const QDate date = dateFromText( value.toString() );
            if ( date.isValid() )
              dt = QDateTime( date, QTime( 0, 0 ) );
          }
        }
        if ( !dt.isValid() )
          return refuse( QStringLiteral( "not a valid date and time" ) );
        out = dt;
        return true;
      }
      case OFTBinary:
        if ( !value.canConvert( QVariant::ByteArray ) )
          return refuse( QString() );
        out = value.toByteArray();
        return true;
      case OFTString:
      case OFTWideString:
      {
        QString text;
        const bool list = value.type() == QVariant::List || value.type() == QVariant::StringList;
        // a list in a plain text field is written in OGR's own text form of it ("(3:1,2,3)"),
        // as ogr2ogr writes a list field to a format without lists; a JSON field and a map
        // take JSON
        if ( list && field.sub != OFSTJSON )
        {
          text = VlmOgrFieldValue::text( value );
        }
        else if ( list || value.type() == QVariant::Map || value.type() == QVariant::Hash )
          text = QString::fromUtf8( QJsonDocument::fromVariant( value ).toJson( QJsonDocument::Compact ) );
        else if ( value.canConvert( QVariant::String ) )
          text = value.toString();
        else
          return refuse( QString() );
        if ( codec && !codec->canEncode( text ) )
          return refuse( QStringLiteral( "the file's code page %1 has no such characters" ).arg( QString::fromLatin1( codec->name() ) ) );
        if ( limitWidth && field.width > 0 )
        {
          const int bytes = codec ? codec->fromUnicode( text ).size() : text.toUtf8().size();
          if ( bytes > field.width )
            return refuse( QStringLiteral( "longer than the field's width of %1" ).arg( field.width ) );
        }
        out = text;
        return true;
      }
      case OFTIntegerList:
      case OFTInteger64List:
      case OFTRealList:
      case OFTStringList:
      {
        // every item converted to the list's item type, or the value refused
        if ( value.type() != QVariant::List && value.type() != QVariant::StringList )
          return refuse( QStringLiteral( "not a list" ) );
        const QVariantList items = value.toList();
        for ( const QVariant &item : items )
        {
          qlonglong x = 0;
          bool ok = true;
          if ( field.type == OFTIntegerList )
            ok = wholeNumber( item, x ) && x >= std::numeric_limits<int>::min() && x <= std::numeric_limits<int>::max();
          else if ( field.type == OFTInteger64List )
            ok = wholeNumber( item, x );
          else if ( field.type == OFTRealList )
          {
            item.toDouble( &ok );
            ok = ok && !item.isNull();
          }
          if ( !ok )
            return refuse( QStringLiteral( "an item does not fit the list" ) );
        }
        out = value;
        return true;
      }
      default:
        out = value;
        return true;
    }
  }

  // Collects the warnings that OGR gives while it writes, which would otherwise only reach
  // standard error: a commit reports them.
  class WarningCollector
  {
    public:
      //! With \a failures, the errors are collected there too (a staged commit refuses on any).
      explicit WarningCollector( QStringList &into, QStringList *failures = nullptr )
        : mInto( into )
        , mFailures( failures )
      {
        CPLPushErrorHandlerEx( &WarningCollector::handler, this );
      }
      ~WarningCollector() { CPLPopErrorHandler(); }
      WarningCollector( const WarningCollector & ) = delete;
      WarningCollector &operator=( const WarningCollector & ) = delete;

    private:
      static void CPL_STDCALL handler( CPLErr level, CPLErrorNum, const char *message )
      {
        WarningCollector *self = static_cast<WarningCollector *>( CPLGetErrorHandlerUserData() );
        if ( self && self->mFailures && ( level == CE_Failure || level == CE_Fatal ) && message )
          self->mFailures->append( QString::fromUtf8( message ) );
        if ( !self || level != CE_Warning || !message )
          return;
        const QString text = QString::fromUtf8( message );
        if ( !self->mInto.contains( text ) )
          self->mInto << text;
      }
      QStringList &mInto;
      QStringList *mFailures = nullptr;
  };

  // The formats whose files OGR writes whole when they change: their commits write a copy that
  // replaces the file. (OGR writes the spreadsheets, ODS and XLSX, through an archive of its
  // own, which the staged copy's file system does not carry: they are written in place.)
  bool rewrittenWhole( const QString &driver )
  {
    return driver == QLatin1String( "GeoJSON" ) || driver == QLatin1String( "GeoJSONSeq" ) || driver == QLatin1String( "CSV" );
  }

  // Whether the commits of a file of \a driver at \a path stage the files beside it too: a
  // shapefile's, and a CSV file's .csvt (which lists the types of its columns) and .prj.
  bool commitsAsSet( const QString &driver, const QString &path )
  {
    return ( driver == QLatin1String( "ESRI Shapefile" ) || driver == QLatin1String( "CSV" ) ) && VlmStagedCommit::isFileSet( path );
  }

  quint32 bigEndian32( const char *p )
  {
    return ( quint32( uchar( p[0] ) ) << 24 ) | ( quint32( uchar( p[1] ) ) << 16 ) | ( quint32( uchar( p[2] ) ) << 8 ) | quint32( uchar( p[3] ) );
  }

  void putBigEndian32( char *p, quint32 v )
  {
    p[0] = char( v >> 24 );
    p[1] = char( v >> 16 );
    p[2] = char( v >> 8 );
    p[3] = char( v );
  }

  /**
   * Drops the records of the shapefile \a shpPath whose .dbf record is marked deleted, and the
   * space that rewritten geometries left unused in its .shp: the .shp, .shx and .dbf are written
   * afresh beside the old ones, then renamed over them. A spatial index of the old records is
   * removed. Every read and write is checked; false (with \a error) when one fails, the files then
   * being as they were. GDAL's own repack dereferences a file it failed to create.
   */
  bool repackShapefile( const QString &shpPath, QString &error )
  {
    const QString stem = shpPath.left( shpPath.size() - 4 );
    auto sibling = [&stem]( const char *lower, const char *upper ) {
      const QString a = stem + QLatin1String( lower );
      return QFileInfo::exists( a ) ? a : stem + QLatin1String( upper );
    };
    const QString shxPath = sibling( ".shx", ".SHX" ), dbfPath = sibling( ".dbf", ".DBF" );
    QFile shp( shpPath ), shx( shxPath ), dbf( dbfPath );
    if ( !shp.open( QIODevice::ReadOnly ) || !shx.open( QIODevice::ReadOnly ) || !dbf.open( QIODevice::ReadOnly ) )
    {
      error = QStringLiteral( "Cannot read the staged shapefile: %1" ).arg( shp.errorString() );
      return false;
    }
    const QByteArray shxData = shx.readAll(), dbfData = dbf.readAll();
    if ( shxData.size() < 100 || dbfData.size() < 12 || shxData.size() != shx.size() || dbfData.size() != dbf.size() )
    {
      error = QStringLiteral( "Cannot read the staged shapefile" );
      return false;
    }
    const qint64 records = qint64( uchar( dbfData[4] ) ) | ( qint64( uchar( dbfData[5] ) ) << 8 ) | ( qint64( uchar( dbfData[6] ) ) << 16 )
                           | ( qint64( uchar( dbfData[7] ) ) << 24 );
    const qint64 headerLength = qint64( uchar( dbfData[8] ) ) | ( qint64( uchar( dbfData[9] ) ) << 8 );
    const qint64 recordLength = qint64( uchar( dbfData[10] ) ) | ( qint64( uchar( dbfData[11] ) ) << 8 );
    const qint64 shxRecords = ( shxData.size() - 100 ) / 8;
    if ( recordLength <= 0 || dbfData.size() < headerLength + records * recordLength || shxRecords != records )
    {
      error = QStringLiteral( "The staged shapefile is inconsistent: %1 records in the .dbf, %2 in the .shx" ).arg( records ).arg( shxRecords );
      return false;
    }
    QList<qint64> kept;
    qint64 used = 100;
    for ( qint64 i = 0; i < records; ++i )
    {
      if ( dbfData[int( headerLength + i * recordLength )] != '*' )
      {
        kept << i;
        used += 8 + 2 * qint64( bigEndian32( shxData.constData() + 100 + 8 * i + 4 ) );
      }
    }
    if ( kept.size() == records && used == shp.size() )
      return true;  // nothing deleted, nothing unused

    QByteArray shpHeader = shp.read( 100 );
    QByteArray newShx = shxData.left( 100 );
    QByteArray newDbf = dbfData.left( int( headerLength ) );
    QFile outShp( shpPath + QStringLiteral( ".pack" ) );
    bool ok = shpHeader.size() == 100 && outShp.open( QIODevice::WriteOnly | QIODevice::Truncate );
    ok = ok && outShp.write( shpHeader ) == 100;
    qint64 offset = 100;
    for ( int j = 0; ok && j < kept.size(); ++j )
    {
      const qint64 i = kept.at( j );
      const qint64 from = 2 * qint64( bigEndian32( shxData.constData() + 100 + 8 * i ) );
      const qint64 words = bigEndian32( shxData.constData() + 100 + 8 * i + 4 );
      QByteArray record;
      ok = shp.seek( from ) && ( record = shp.read( 8 + 2 * words ) ).size() == 8 + 2 * words;
      if ( !ok )
        break;
      putBigEndian32( record.data(), quint32( j + 1 ) );
      ok = outShp.write( record ) == record.size();
      char entry[8];
      putBigEndian32( entry, quint32( offset / 2 ) );
      putBigEndian32( entry + 4, quint32( words ) );
      newShx.append( entry, 8 );
      newDbf.append( dbfData.constData() + headerLength + i * recordLength, int( recordLength ) );
      offset += record.size();
    }
    newDbf.append( '\x1a' );
    const qint64 n = kept.size();
    newDbf[4] = char( n );
    newDbf[5] = char( n >> 8 );
    newDbf[6] = char( n >> 16 );
    newDbf[7] = char( n >> 24 );
    putBigEndian32( newShx.data() + 24, quint32( newShx.size() / 2 ) );
    if ( ok )
    {
      putBigEndian32( shpHeader.data() + 24, quint32( offset / 2 ) );
      ok = outShp.seek( 0 ) && outShp.write( shpHeader ) == 100 && outShp.flush();
    }
    outShp.close();
    ok = ok && outShp.error() == QFileDevice::NoError;
    auto writeWhole = [&ok]( const QString &path, const QByteArray &data ) {
      QFile f( path );
      ok = ok && f.open( QIODevice::WriteOnly | QIODevice::Truncate ) && f.write( data ) == data.size() && f.flush();
      f.close();
      ok = ok && f.error() == QFileDevice::NoError;
    };
    writeWhole( shxPath + QStringLiteral( ".pack" ), newShx );
    writeWhole( dbfPath + QStringLiteral( ".pack" ), newDbf );
    for ( const QString &path : { dbfPath, shxPath, shpPath } )
    {
      if ( ok && ::rename( QFile::encodeName( path + QStringLiteral( ".pack" ) ).constData(), QFile::encodeName( path ).constData() ) != 0 )
        ok = false;
    }
    if ( !ok )
    {
      error = QStringLiteral( "Cannot repack the staged shapefile: %1" ).arg( QString::fromLocal8Bit( std::strerror( errno ) ) );
      for ( const QString &path : { dbfPath, shxPath, shpPath } )
        QFile::remove( path + QStringLiteral( ".pack" ) );
      return false;
    }
    // an index of the old record numbers would point at other records
    for ( const char *ext : { ".qix", ".QIX", ".sbn", ".SBN", ".sbx", ".SBX" } )
      QFile::remove( stem + QLatin1String( ext ) );
    return true;
  }

  /**
   * Gives the .dbf of the shapefile \a shpPath a record for each shape when it has no field: GDAL
   * writes no .dbf record for a feature added to a set whose .dbf has no field, which leaves the
   * .dbf with fewer records than the .shx. False (with \a error) when the .dbf cannot be written.
   */
  bool completeFieldlessDbf( const QString &shpPath, QString &error )
  {
    const QString stem = shpPath.left( shpPath.size() - 4 );
    auto sibling = [&stem]( const char *lower, const char *upper ) {
      const QString a = stem + QLatin1String( lower );
      return QFileInfo::exists( a ) ? a : stem + QLatin1String( upper );
    };
    QFile shx( sibling( ".shx", ".SHX" ) ), dbf( sibling( ".dbf", ".DBF" ) );
    if ( !shx.exists() || !dbf.open( QIODevice::ReadWrite ) )
      return true;  // (what is missing is found by the check of the set)
    const QByteArray header = dbf.read( 12 );
    if ( header.size() < 12 )
      return true;
    const qint64 records = qint64( uchar( header[4] ) ) | ( qint64( uchar( header[5] ) ) << 8 ) | ( qint64( uchar( header[6] ) ) << 16 )
                           | ( qint64( uchar( header[7] ) ) << 24 );
    const qint64 headerLength = qint64( uchar( header[8] ) ) | ( qint64( uchar( header[9] ) ) << 8 );
    const qint64 recordLength = qint64( uchar( header[10] ) ) | ( qint64( uchar( header[11] ) ) << 8 );
    const qint64 shapes = ( shx.size() - 100 ) / 8;
    // (a header of 32 bytes and its end mark: no field descriptor)
    if ( headerLength > 33 || recordLength <= 0 || shapes <= records )
      return true;
    // each new record is its deletion flag alone (not deleted), then the end of file mark
    QByteArray added( int( ( shapes - records ) * recordLength ), ' ' );
    added.append( '\x1a' );
    QByteArray count( 4, 0 );
    for ( int i = 0; i < 4; ++i )
      count[i] = char( shapes >> ( 8 * i ) );
    const bool ok = dbf.seek( headerLength + records * recordLength ) && dbf.write( added ) == added.size() && dbf.seek( 4 )
                    && dbf.write( count ) == 4 && dbf.flush();
    dbf.close();
    if ( !ok || dbf.error() != QFileDevice::NoError )
    {
      error = QStringLiteral( "The edits could not be written: Cannot write the records of %1: %2" ).arg( QFileInfo( dbf.fileName() ).fileName(), dbf.errorString() );
      return false;
    }
    return true;
  }

  // What the headers of a written shapefile say is consistent: as many records in the .dbf as in
  // the .shx, and files as long as their headers say. Empty when they are; else what is wrong.
  QString shapefileInconsistency( const QString &shpPath )
  {
    const QString stem = shpPath.left( shpPath.size() - 4 );
    auto sibling = [&stem]( const char *lower, const char *upper ) {
      const QString a = stem + QLatin1String( lower );
      return QFileInfo::exists( a ) ? a : stem + QLatin1String( upper );
    };
    QFile shp( shpPath ), shx( sibling( ".shx", ".SHX" ) ), dbf( sibling( ".dbf", ".DBF" ) );
    if ( !shp.open( QIODevice::ReadOnly ) || !shx.open( QIODevice::ReadOnly ) || !dbf.open( QIODevice::ReadOnly ) )
      return QStringLiteral( "a file of the set cannot be read" );
    const QByteArray shpHeader = shp.read( 100 ), shxHeader = shx.read( 100 ), dbfHeader = dbf.read( 12 );
    if ( shpHeader.size() < 100 || shxHeader.size() < 100 || dbfHeader.size() < 12 )
      return QStringLiteral( "a header is cut short" );
    auto bigEndian = []( const QByteArray &b, int at ) {
      return ( qint64( uchar( b[at] ) ) << 24 ) | ( qint64( uchar( b[at + 1] ) ) << 16 ) | ( qint64( uchar( b[at + 2] ) ) << 8 ) | qint64( uchar( b[at + 3] ) );
    };
    const qint64 records = qint64( uchar( dbfHeader[4] ) ) | ( qint64( uchar( dbfHeader[5] ) ) << 8 ) | ( qint64( uchar( dbfHeader[6] ) ) << 16 )
                           | ( qint64( uchar( dbfHeader[7] ) ) << 24 );
    const qint64 headerLength = qint64( uchar( dbfHeader[8] ) ) | ( qint64( uchar( dbfHeader[9] ) ) << 8 );
    const qint64 recordLength = qint64( uchar( dbfHeader[10] ) ) | ( qint64( uchar( dbfHeader[11] ) ) << 8 );
    if ( shp.size() != 2 * bigEndian( shpHeader, 24 ) || shx.size() != 2 * bigEndian( shxHeader, 24 ) )
      return QStringLiteral( "the .shp or .shx is not as long as its header says" );
    if ( ( shx.size() - 100 ) / 8 != records )
      return QStringLiteral( "the .dbf holds %1 records, the .shx %2" ).arg( records ).arg( ( shx.size() - 100 ) / 8 );
    if ( dbf.size() < headerLength + records * recordLength )
      return QStringLiteral( "the .dbf is cut short" );
    return QString();
  }

  // How often each file was written by the providers of this process, by path: a provider that
  // writes a file counts the write, and the other providers of the same file (other layers) see
  // from the count that their connections, counts and fields may be out of date.
  std::shared_ptr<std::atomic<int>> fileWriteCounter( const QString &path )
  {
    static QMutex mutex;
    static QHash<QString, std::weak_ptr<std::atomic<int>>> counters;
    const QFileInfo info( path );
    const QString key = info.exists() ? info.canonicalFilePath() : path;
    QMutexLocker locker( &mutex );
    std::shared_ptr<std::atomic<int>> counter = counters.value( key ).lock();
    if ( !counter )
    {
      if ( counters.size() >= 256 )
      {
        for ( auto it = counters.begin(); it != counters.end(); )
          it = it->expired() ? counters.erase( it ) : std::next( it );
      }
      counter = std::make_shared<std::atomic<int>>( 0 );
      counters.insert( key, counter );
    }
    return counter;
  }

  // The type a layer of \a family has when it holds no feature to tell more.
  VlmWkbTypes::Type defaultTypeOfFamily( int family )
  {
    switch ( family )
    {
      case VlmWkbTypes::PointGeometry: return VlmWkbTypes::Point;
      case VlmWkbTypes::LineGeometry: return VlmWkbTypes::LineString;
      case VlmWkbTypes::PolygonGeometry: return VlmWkbTypes::Polygon;
      default: return VlmWkbTypes::GeometryCollection;
    }
  }

  // How long the opening of an SQLite database (a GeoPackage) waits for another program's lock on it.
  const int DATABASE_LOCK_WAIT_MS = 1000;

  /**
   * Why the SQLite database (a GeoPackage) \a path cannot be read now: another program holds a
   * lock on it that keeps readers out (an exclusive lock, a write being committed) for longer
   * than DATABASE_LOCK_WAIT_MS. Empty when it can be read, or when it is no such database (its
   * driver then says what is wrong).
   */
  QString databaseLockedError( const QString &path )
  {
    {
      QFile file( path );
      if ( !file.open( QIODevice::ReadOnly ) || file.read( 16 ) != QByteArray( "SQLite format 3", 16 ) )
        return QString();
    }
    sqlite3 *db = nullptr;
    int rc = sqlite3_open_v2( QFile::encodeName( path ).constData(), &db, SQLITE_OPEN_READONLY, nullptr );
    if ( rc == SQLITE_OK )
    {
      sqlite3_busy_timeout( db, DATABASE_LOCK_WAIT_MS );
      rc = sqlite3_exec( db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr );
    }
    sqlite3_close_v2( db );
    if ( ( rc & 0xff ) != SQLITE_BUSY )
      return QString();
    return QStringLiteral( "%1 is locked by another program (waited %2 s): it cannot be read until that program releases its lock on it" )
           .arg( path ).arg( DATABASE_LOCK_WAIT_MS / 1000.0 );
  }

  // A process killed inside a write transaction of an SQLite database (a GeoPackage) leaves a hot
  // rollback journal beside it: the pages that the transaction had already written to the file
  // are in the journal only. A connection that only reads cannot roll it back, so the read-only
  // opens of the layer fail until a connection that may write has read the file once (SQLite
  // rolls the journal back on that first read). That connection is opened here, when the file
  // and its folder may be written; the result is empty or the reason the file cannot be read.
  QString rollBackHotJournal( const QString &path, bool &rolledBack )
  {
    rolledBack = false;
    const QByteArray native = QFile::encodeName( path );
    const QByteArray journal = native + "-journal";
    struct stat st;
    if ( ::stat( journal.constData(), &st ) != 0 || !S_ISREG( st.st_mode ) || st.st_size == 0 )
      return QString();
    {
      // only a database has a journal of its own: any other file is left to its driver
      QFile file( path );
      if ( !file.open( QIODevice::ReadOnly ) || file.read( 16 ) != QByteArray( "SQLite format 3", 16 ) )
        return QString();
    }
    const QByteArray folder = QFile::encodeName( QFileInfo( path ).absolutePath() );
    if ( ::access( native.constData(), W_OK ) != 0 || ::access( folder.constData(), W_OK ) != 0 )
      return QStringLiteral( "%1 holds the journal of a write that was interrupted (%2): only a program that may write to the file "
                             "and its folder can roll it back, and the file cannot be read until then" )
             .arg( path, QFile::decodeName( journal ) );
    sqlite3 *db = nullptr;
    QString error;
    int rc = sqlite3_open_v2( native.constData(), &db, SQLITE_OPEN_READWRITE, nullptr );
    if ( rc == SQLITE_OK )
    {
      // a writer that is still running holds its lock: the journal is not hot, and the wait is
      // the one any writer of the file gets
      sqlite3_busy_timeout( db, 5000 );
      rc = sqlite3_exec( db, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr );
    }
    // (still locked after the wait: a writer is at work, and the journal is its own)
    if ( rc != SQLITE_OK && ( rc & 0xff ) != SQLITE_BUSY )
      error = QStringLiteral( "%1 holds the journal of a write that was interrupted (%2), and it cannot be rolled back: %3" )
              .arg( path, QFile::decodeName( journal ), db ? QString::fromUtf8( sqlite3_errmsg( db ) ) : QString::fromUtf8( sqlite3_errstr( rc ) ) );
    sqlite3_close_v2( db );
    rolledBack = error.isEmpty() && ::stat( journal.constData(), &st ) != 0;
    return error;
  }

  // How long opening a GeoPackage or SQLite layer declared to hold single geometries may spend
  // looking for multi-part ones in it; past it the layer takes the multi type, which holds both.
  const qint64 MULTI_PART_SCAN_BUDGET_MS = 200;

  enum class StoredShape
  {
    Single,     //!< a geometry of one part (or none: an empty geometry)
    Collection, //!< a multi-part geometry or a geometry collection
    Unknown,    //!< a value of a form that the look does not read
  };

  // Whether the flat ISO type \a flat is that of a collection (multi-point, -line, -polygon,
  // -curve, -surface, geometry collection).
  StoredShape shapeOfFlatType( quint32 flat )
  {
    switch ( flat )
    {
      case 4: case 5: case 6: case 7: case 11: case 12:
        return StoredShape::Collection;
      default:
        return flat >= 1 && flat <= 17 ? StoredShape::Single : StoredShape::Unknown;
    }
  }

  // The flat type of the WKB type code \a code (ISO thousands, or the 2.5D and M flags).
  quint32 flatWkbCode( quint32 code )
  {
    return ( code & 0x0fffffffu ) % 1000u;
  }

  quint32 readCode( const unsigned char *p, bool littleEndian )
  {
    return littleEndian ? ( quint32( p[0] ) | quint32( p[1] ) << 8 | quint32( p[2] ) << 16 | quint32( p[3] ) << 24 )
           : ( quint32( p[3] ) | quint32( p[2] ) << 8 | quint32( p[1] ) << 16 | quint32( p[0] ) << 24 );
  }

  /**
   * Whether the geometry value in \a column of \a row is one of several parts, from its header
   * only: a GeoPackage blob, a SpatiaLite blob, plain WKB or WKT (the forms in which OGR's
   * GeoPackage and SQLite drivers store geometries).
   */
  StoredShape storedShape( sqlite3_stmt *row, int column )
  {
    const int type = sqlite3_column_type( row, column );
    if ( type == SQLITE_NULL )
      return StoredShape::Single;
    if ( type == SQLITE_TEXT )
    {
      const char *text = reinterpret_cast<const char *>( sqlite3_column_text( row, column ) );
      if ( !text )
        return StoredShape::Unknown;
      while ( *text == ' ' || *text == '\t' || *text == '\n' || *text == '\r' )
        ++text;
      static const char *const collections[] = { "MULTI", "GEOMETRYCOLLECTION" };
      for ( const char *prefix : collections )
        if ( qstrnicmp( text, prefix, static_cast<uint>( std::strlen( prefix ) ) ) == 0 )
          return StoredShape::Collection;
      static const char *const singles[] = { "POINT", "LINESTRING", "POLYGON", "CIRCULARSTRING", "COMPOUNDCURVE", "CURVEPOLYGON", "TRIANGLE" };
      for ( const char *prefix : singles )
        if ( qstrnicmp( text, prefix, static_cast<uint>( std::strlen( prefix ) ) ) == 0 )
          return StoredShape::Single;
      return StoredShape::Unknown;
    }
    if ( type != SQLITE_BLOB )
      return StoredShape::Unknown;
    const unsigned char *blob = static_cast<const unsigned char *>( sqlite3_column_blob( row, column ) );
    const size_t size = static_cast<size_t>( sqlite3_column_bytes( row, column ) );
    if ( !blob || size < 5 )
      return size == 0 ? StoredShape::Single : StoredShape::Unknown;
    if ( blob[0] == 'G' && blob[1] == 'P' )
    {
      // GeoPackage: magic, version, flags (envelope kind in bits 1-3, an extension's own
      // geometry type in bit 5), the system's id, the envelope, then the WKB
      static const size_t ENVELOPE_SIZES[] = { 0, 32, 48, 48, 64 };
      const int envelope = ( blob[3] >> 1 ) & 7;
      if ( size < 8 || blob[2] != 0 || ( blob[3] & 0x20 ) || envelope > 4 )
        return StoredShape::Unknown;
      const size_t start = 8 + ENVELOPE_SIZES[envelope];
      if ( size < start + 5 || blob[start] > 1 )
        return StoredShape::Unknown;
      return shapeOfFlatType( flatWkbCode( readCode( blob + start + 1, blob[start] == 1 ) ) );
    }
    if ( blob[0] == 0x00 && size >= 44 && blob[1] <= 1 && blob[38] == 0x7c && blob[size - 1] == 0xfe )
    {
      // SpatiaLite: start, byte order, the system's id, the box, a mark, then the class
      // (compressed ones a million on)
      return shapeOfFlatType( readCode( blob + 39, blob[1] == 1 ) % 1000u );
    }
    if ( blob[0] <= 1 )
      return shapeOfFlatType( flatWkbCode( readCode( blob + 1, blob[0] == 1 ) ) );
    return StoredShape::Unknown;
  }

  /**
   * Whether the GeoPackage or SQLite \a layer of \a ds, declared to hold single geometries,
   * holds multi-part ones too. Their drivers store the geometry they are given whatever the
   * table declares (ogr2ogr writes a shapefile's multi-part records as such into a table it
   * declares POLYGON, as the shapefile's header says).
   *
   * The geometry column is read straight from the database, and only the type in each value's
   * header is looked at, up to the first value of several parts. True when one is found, and
   * when the look cannot tell: a value of another form, a table it cannot read, more than
   * \a budgetMs spent.
   */
  bool holdsMultiPartGeometries( GDALDatasetH ds, OGRLayerH layer, const QString &path, qint64 budgetMs )
  {
    const QString column = QString::fromUtf8( OGR_L_GetGeometryColumn( layer ) );
    QString table = QString::fromUtf8( OGR_L_GetName( layer ) );
    // the SQLite driver names a layer of a table of several geometry columns "table(column)"
    const QString suffix = QStringLiteral( "(%1)" ).arg( column );
    if ( table.endsWith( suffix ) )
      table.chop( suffix.size() );
    if ( column.isEmpty() || table.isEmpty() )
      return true;
    // a connection of its own, which leaves the pages it reads out of the driver's cache; a
    // database that only GDAL can open (in an archive) is read through the driver's connection
    sqlite3 *db = nullptr;
    sqlite3 *own = nullptr;
    if ( !path.startsWith( QLatin1String( "/vsi" ) ) )
    {
      if ( sqlite3_open_v2( QFile::encodeName( path ).constData(), &own, SQLITE_OPEN_READONLY, nullptr ) != SQLITE_OK )
      {
        sqlite3_close_v2( own );
        return true;
      }
      sqlite3_busy_timeout( own, DATABASE_LOCK_WAIT_MS );
      db = own;
    }
    else
      db = static_cast<sqlite3 *>( GDALGetInternalHandle( ds, "SQLITE_HANDLE" ) );
    if ( !db )
      return true;
    const auto quoted = []( QString name ) { return QStringLiteral( "\"%1\"" ).arg( name.replace( '"', QLatin1String( "\"\"" ) ) ); };
    const QByteArray sql = QStringLiteral( "SELECT %1 FROM %2" ).arg( quoted( column ), quoted( table ) ).toUtf8();
    sqlite3_stmt *stmt = nullptr;
    bool multi = true;
    if ( sqlite3_prepare_v2( db, sql.constData(), -1, &stmt, nullptr ) == SQLITE_OK )
    {
      QElapsedTimer timer;
      timer.start();
      multi = false;
      long long rows = 0;
      int rc = SQLITE_ROW;
      while ( ( rc = sqlite3_step( stmt ) ) == SQLITE_ROW )
      {
        if ( storedShape( stmt, 0 ) != StoredShape::Single
             || ( ( ++rows & 63 ) == 0 && timer.elapsed() > budgetMs ) )
        {
          multi = true;
          break;
        }
      }
      if ( rc != SQLITE_ROW && rc != SQLITE_DONE )
        multi = true;
    }
    sqlite3_finalize( stmt );
    if ( own )
      sqlite3_close_v2( own );
    return multi;
  }

  /**
   * The type of the whole of a layer whose file declares the type \a declared: that type, or
   * its multi form where the records may have several parts whatever the declaration says (a
   * shapefile's lines and polygons) or do (a GeoPackage or SQLite table that holds multi-part
   * geometries).
   */
  VlmWkbTypes::Type typeOfDeclaredLayer( GDALDatasetH ds, OGRLayerH layer, const QString &driverName, const QString &path )
  {
    const VlmWkbTypes::Type type = wkbTypeFromOgr( OGR_L_GetGeomType( layer ) );
    const VlmWkbTypes::GeometryType family = VlmWkbTypes::geometryType( type );
    const bool single = VlmWkbTypes::isSingleType( type ) && type != VlmWkbTypes::Triangle
                        && ( family == VlmWkbTypes::PointGeometry || family == VlmWkbTypes::LineGeometry || family == VlmWkbTypes::PolygonGeometry );
    if ( !single )
      return type;
    if ( driverName == QLatin1String( "ESRI Shapefile" ) )
      return family == VlmWkbTypes::PointGeometry ? type : VlmWkbTypes::multiType( type );
    if ( ( driverName == QLatin1String( "GPKG" ) || driverName == QLatin1String( "SQLite" ) )
         && holdsMultiPartGeometries( ds, layer, path, MULTI_PART_SCAN_BUDGET_MS ) )
      return VlmWkbTypes::multiType( type );
    return type;
  }
} // namespace

VlmWkbTypes::Type VlmOgrProvider::FamilyScan::wkbType( bool complete ) const
{
  VlmWkbTypes::Type type = VlmWkbTypes::Unknown;
  if ( flatTypes.size() == 1 )
    type = wkbTypeFromOgr( static_cast<OGRwkbGeometryType>( flatTypes.first() ) );
  else
  {
    bool curved = false;
    for ( int t : flatTypes )
      curved |= VlmWkbTypes::isCurvedType( wkbTypeFromOgr( static_cast<OGRwkbGeometryType>( t ) ) );
    switch ( family )
    {
      case VlmWkbTypes::PointGeometry: type = VlmWkbTypes::MultiPoint; break;
      case VlmWkbTypes::LineGeometry: type = curved ? VlmWkbTypes::MultiCurve : VlmWkbTypes::MultiLineString; break;
      case VlmWkbTypes::PolygonGeometry: type = curved ? VlmWkbTypes::MultiSurface : VlmWkbTypes::MultiPolygon; break;
      default: type = VlmWkbTypes::GeometryCollection; break;
    }
  }
  // features past a sample may be multi-part: the multi form holds both
  if ( !complete && type != VlmWkbTypes::Triangle )
    type = VlmWkbTypes::multiType( type );
  return VlmWkbTypes::zmType( type, hasZ, hasM );
}

VlmOgrProvider::LayerScan VlmOgrProvider::scanGeometryTypes( OGRLayerH layer, qint64 budgetMs )
{
  LayerScan scan;
  if ( !layer )
    return scan;
  // the attributes are not read at all
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  QList<QByteArray> ignored;
  for ( int i = 0; i < OGR_FD_GetFieldCount( defn ); ++i )
    ignored << QByteArray( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, i ) ) );
  ignored << QByteArray( "OGR_STYLE" );
  QVector<const char *> names;
  for ( const QByteArray &n : std::as_const( ignored ) )
    names << n.constData();
  names << nullptr;
  OGR_L_SetIgnoredFields( layer, names.data() );
  OGR_L_SetAttributeFilter( layer, nullptr );
  OGR_L_SetSpatialFilter( layer, nullptr );
  OGR_L_ResetReading( layer );

  QElapsedTimer timer;
  timer.start();
  long long read = 0;
  CPLPushErrorHandler( CPLQuietErrorHandler );
  while ( OGRFeatureH f = OGR_L_GetNextFeature( layer ) )
  {
    OGRGeometryH g = OGR_F_GetGeometryRef( f );
    if ( !g )
      ++scan.withoutGeometry;
    else
    {
      const OGRwkbGeometryType type = OGR_G_GetGeometryType( g );
      const int family = VlmOgrFeatureIterator::geometryFamily( type );
      int index = 0;
      while ( index < scan.families.size() && scan.families.at( index ).family != family )
        ++index;
      if ( index == scan.families.size() )
      {
        FamilyScan added;
        added.family = family;
        scan.families << added;
      }
      FamilyScan &entry = scan.families[index];
      const int flat = static_cast<int>( wkbFlatten( type ) );
      if ( !entry.flatTypes.contains( flat ) )
        entry.flatTypes << flat;
      entry.hasZ |= OGR_GT_HasZ( type ) != 0;
      entry.hasM |= OGR_GT_HasM( type ) != 0;
      ++entry.count;
      if ( !OGR_G_IsEmpty( g ) )
      {
        OGREnvelope env;
        OGR_G_GetEnvelope( g, &env );
        entry.extent.add( VlmRectangle( env.MinX, env.MinY, env.MaxX, env.MaxY ) );
      }
    }
    OGR_F_Destroy( f );
    if ( ( ++read & 255 ) == 0 && timer.elapsed() > budgetMs )
    {
      // the last feature may just have been read
      OGRFeatureH next = OGR_L_GetNextFeature( layer );
      scan.complete = !next;
      if ( next )
        OGR_F_Destroy( next );
      break;
    }
  }
  CPLPopErrorHandler();
  OGR_L_SetIgnoredFields( layer, nullptr );
  OGR_L_ResetReading( layer );
  return scan;
}

QVariantMap VlmOgrProvider::decodeUri( const QString &uri )
{
  QVariantMap parts;
  // the path may itself hold "|": a file or folder that exists by the longer name is that one
  const int pathLength = vlmSourcePathLength( uri );
  parts.insert( QStringLiteral( "path" ), uri.left( pathLength ) );
  const QStringList items = pathLength < uri.size() ? uri.mid( pathLength + 1 ).split( '|' ) : QStringList();
  for ( int i = 0; i < items.size(); ++i )
  {
    const QString item = items.at( i );
    if ( item.trimmed().isEmpty() )
      continue;
    const int eq = item.indexOf( '=' );
    const QString key = ( eq < 0 ? item : item.left( eq ) ).trimmed().toLower();
    const QString value = eq < 0 ? QString() : item.mid( eq + 1 );
    if ( eq < 0 )
    {
      // a key of no value: what it meant cannot be known, and ignoring it could open another layer
      if ( !parts.contains( QStringLiteral( "unknown" ) ) )
        parts.insert( QStringLiteral( "unknown" ), item );
    }
    else if ( key == QLatin1String( "layername" ) )
      parts.insert( QStringLiteral( "layerName" ), value );
    else if ( key == QLatin1String( "layerid" ) )
    {
      bool ok = false;
      const int id = value.toInt( &ok );
      if ( ok && id >= 0 )
        parts.insert( QStringLiteral( "layerId" ), id );
      else
        parts.insert( QStringLiteral( "malformed" ), item );
    }
    else if ( key == QLatin1String( "geometrytype" ) )
      parts.insert( QStringLiteral( "geometryType" ), value );
    else if ( key == QLatin1String( "subset" ) )
    {
      parts.insert( QStringLiteral( "subset" ), items.mid( i ).join( '|' ).mid( eq + 1 ) ); // the rest, which may hold '|'
      break;
    }
    else if ( !parts.contains( QStringLiteral( "unknown" ) ) )
      parts.insert( QStringLiteral( "unknown" ), item.left( eq ) );  // the first key the provider does not read
  }
  return parts;
}

VlmOgrProvider::VlmOgrProvider( const QString &uri, const VlmDataProvider::ProviderOptions &options )
  : VlmVectorDataProvider( uri, options )
{
  registerDrivers();
  const QVariantMap parts = decodeUri( uri );
  mPath = parts.value( QStringLiteral( "path" ) ).toString();
  mLayerName = parts.value( QStringLiteral( "layerName" ) ).toString();
  mLayerIndex = parts.value( QStringLiteral( "layerId" ), 0 ).toInt();
  mSubsetString = parts.value( QStringLiteral( "subset" ) ).toString();
  mGeometryTypeName = parts.value( QStringLiteral( "geometryType" ) ).toString();
  mPool = std::make_shared<VlmOgrConnectionPool>( mPath );
  mFileWrites = fileWriteCounter( mPath );
  mSeenWrites = mFileWrites->load();
  if ( !mGeometryTypeName.isEmpty() && familyOfTypeName( mGeometryTypeName ) < 0 )
  {
    appendError( VlmErrorMessage( QStringLiteral( "Unknown geometry type: %1" ).arg( mGeometryTypeName ), QStringLiteral( "OGR" ) ) );
    mValid = false;
  }
  else if ( parts.contains( QStringLiteral( "unknown" ) ) )
  {
    // a key the provider does not read ("layer=" for "layername=", GDAL's open options) would
    // otherwise open the first table, or a file without the geometry the key asked for
    appendError( VlmErrorMessage( QStringLiteral( "Unknown data source parameter \"%1\" in %2 (the parameters are layername, layerid, geometrytype and subset)" )
                                  .arg( parts.value( QStringLiteral( "unknown" ) ).toString(), uri ),
                                  QStringLiteral( "OGR" ) ) );
    mValid = false;
  }
  else if ( parts.contains( QStringLiteral( "malformed" ) ) )
  {
    // a layer index that is not a number must not open another layer silently
    appendError( VlmErrorMessage( QStringLiteral( "Malformed data source parameter: %1" ).arg( parts.value( QStringLiteral( "malformed" ) ).toString() ),
                                  QStringLiteral( "OGR" ) ) );
    mValid = false;
  }
  else
    mValid = open();
  // (decided now, while the file is there: another program's commit removes a shapefile's .shp
  // for a moment while it replaces the set, and a commit starting then must stage all the same)
  mNamesFile = mValid && QFileInfo( mPath ).isFile();
}

VlmOgrProvider::~VlmOgrProvider()
{
  if ( mUpdateDs )
    GDALClose( mUpdateDs );
  for ( OGRFieldDefnH fld : std::as_const( mDeletedFieldDefns ) )
    OGR_Fld_Destroy( fld );
  delete mStagedCommit;
}

bool VlmOgrProvider::open()
{
  if ( mPath.isEmpty() )
  {
    appendError( VlmErrorMessage( QStringLiteral( "No data source given" ), QStringLiteral( "OGR" ) ) );
    return false;
  }
  // a commit that a killed process left half done is completed, undone or moved aside first
  // (the main file may be missing: a shapefile's .shp is moved in last)
  if ( !mPath.startsWith( QLatin1String( "/vsi" ) ) )
  {
    // (another layer's readers may be opening the same files meanwhile)
    const VlmOgrConnectionPool::ReplacementWriter replacing;
    VlmStagedCommit::recover( mPath, VlmStagedCommit::isFileSet( mPath ) );
  }
  // a database that a killed writer left with a hot journal is read as it was before that write
  QString journalError;
  if ( !mPath.startsWith( QLatin1String( "/vsi" ) ) )
  {
    // a database another program keeps locked is not waited for again and again by every open
    const QString locked = databaseLockedError( mPath );
    if ( !locked.isEmpty() )
    {
      appendError( VlmErrorMessage( locked, QStringLiteral( "OGR" ) ) );
      return false;
    }
    bool rolledBack = false;
    journalError = rollBackHotJournal( mPath, rolledBack );
    if ( rolledBack )
      VlmMessageLog::logMessage( QStringLiteral( "%1: the journal of an interrupted write was rolled back, the file is as it was before that write" ).arg( mPath ),
                                 QStringLiteral( "OGR" ), Velm::Info );
  }
  int generation = 0;
  CPLErrorReset();
  GDALDatasetH ds = mPool->acquire( generation );
  if ( !ds )
  {
    const QString error = !journalError.isEmpty() ? journalError : lastError();
    const QString reason = error.isEmpty() ? openFailureReason( mPath ) : QString();
    appendError( VlmErrorMessage( !error.isEmpty() ? error
                                  : reason.isEmpty() ? QStringLiteral( "Cannot open %1" ).arg( mPath )
                                  : QStringLiteral( "Cannot open %1: %2" ).arg( mPath, reason ), QStringLiteral( "OGR" ) ) );
    return false;
  }
  mDriverName = QString::fromUtf8( GDALGetDriverShortName( GDALGetDatasetDriver( ds ) ) );
  setNativeTypes( nativeTypesOf( GDALGetDatasetDriver( ds ), mDriverName ) );
  {
    // the sub-layers are listed when asked for: listing may read the features of other tables
    QMutexLocker locker( &mMutex );
    mSubLayers.clear();
    mSubLayersListed = false;
  }
  OGRLayerH layer = layerIn( ds );
  if ( !layer )
  {
    appendError( VlmErrorMessage( mLayerName.isEmpty() ? QStringLiteral( "No layer %1 in %2" ).arg( mLayerIndex ).arg( mPath )
                                  : QStringLiteral( "No layer \"%1\" in %2" ).arg( mLayerName, mPath ), QStringLiteral( "OGR" ) ) );
    mPool->release( ds, generation );
    return false;
  }
  if ( mLayerName.isEmpty() )
    mLayerName = QString::fromUtf8( OGR_L_GetName( layer ) );
  if ( mDriverName == QLatin1String( "ESRI Shapefile" ) )
  {
    // the code page the file declares (its .cpg, or its DBF's language driver byte), which OGR
    // reads the text in
    QTextCodec *codec = shapefileCodec( layer );
    VlmVectorDataProvider::setEncoding( codec ? QString::fromLatin1( codec->name() ) : QStringLiteral( "UTF-8" ) );
  }

  readFieldDefinitions( layer );
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  mScan = LayerScan();
  mScanned = false;
  mScanCurrent = false;
  mFamilyFilter = familyOfTypeName( mGeometryTypeName );
  mTakesNoGeometry = true;
  if ( OGR_FD_GetGeomFieldCount( defn ) == 0 )
  {
    mWkbType = VlmWkbTypes::NoGeometry;
    mDeclaredType = VlmWkbTypes::NoGeometry;
    mFamilyFilter = -1;
  }
  else
  {
    const OGRwkbGeometryType declared = OGR_L_GetGeomType( layer );
    mWkbType = wkbTypeFromOgr( declared );
    mDeclaredType = mWkbType;
    if ( wkbFlatten( declared ) == wkbUnknown )
    {
      // the format declares no type (mixed GeoJSON, TopoJSON, KML, CSV, a GeoPackage GEOMETRY
      // column): the features tell it
      mScan = scanGeometryTypes( layer, GEOMETRY_SCAN_BUDGET_MS );
      mScanned = true;
      mScanCurrent = true;
      if ( mScan.families.size() > 1 && mFamilyFilter < 0 )
        mFamilyFilter = mScan.families.first().family;  // the first family, the others are sub-layers of their own
      // the features without geometry go with the first family, the layer opened without a family
      if ( mFamilyFilter >= 0 && !mScan.families.isEmpty() )
        mTakesNoGeometry = mScan.families.first().family == mFamilyFilter;
      if ( mFamilyFilter < 0 && !mScan.families.isEmpty() )
        mWkbType = mScan.families.first().wkbType( mScan.complete );
      else if ( mFamilyFilter >= 0 )
      {
        mWkbType = defaultTypeOfFamily( mFamilyFilter );
        for ( const FamilyScan &family : std::as_const( mScan.families ) )
        {
          if ( family.family == mFamilyFilter )
            mWkbType = family.wkbType( mScan.complete );
        }
      }
    }
    else if ( mFamilyFilter >= 0 && VlmOgrFeatureIterator::geometryFamily( declared ) != mFamilyFilter )
      mWkbType = defaultTypeOfFamily( mFamilyFilter );  // a family the layer does not hold: no feature
    else
    {
      mFamilyFilter = -1;  // the whole layer (of the family asked for, if one was)
      // the type that holds every record: several parts where the file holds them
      mWkbType = typeOfDeclaredLayer( ds, layer, mDriverName, mPath );
    }
  }

  OGRSpatialReferenceH srs = OGR_L_GetSpatialRef( layer );
  if ( srs )
  {
    const char *authName = OSRGetAuthorityName( srs, nullptr );
    const char *authCode = OSRGetAuthorityCode( srs, nullptr );
    if ( authName && authCode && !mCrs.createFromString( QStringLiteral( "%1:%2" ).arg( authName, authCode ) ) )
      mCrs = VlmCoordinateReferenceSystem();
    if ( !authName || !authCode )
    {
      // a definition without its code (a .prj beside a CSV file): the system it is sure to be
      int count = 0;
      int *confidence = nullptr;
      OGRSpatialReferenceH *matches = OSRFindMatches( srs, nullptr, &count, &confidence );
      if ( matches && count >= 1 && confidence[0] >= 90 && ( count == 1 || confidence[1] < confidence[0] ) )
      {
        const char *name = OSRGetAuthorityName( matches[0], nullptr );
        const char *code = OSRGetAuthorityCode( matches[0], nullptr );
        if ( name && code && !mCrs.createFromString( QStringLiteral( "%1:%2" ).arg( name, code ) ) )
          mCrs = VlmCoordinateReferenceSystem();
      }
      OSRFreeSRSArray( matches );
      CPLFree( confidence );
    }
    if ( !mCrs.isValid() )
    {
      char *wkt = nullptr;
      const char *wktOptions[] = { "FORMAT=WKT2_2018", nullptr };
      if ( OSRExportToWktEx( srs, &wkt, wktOptions ) == OGRERR_NONE && wkt )
        mCrs = VlmCoordinateReferenceSystem::fromWkt( QString::fromUtf8( wkt ) );
      CPLFree( wkt );
    }
  }

  bool ok = true;
  if ( !mSubsetString.isEmpty() )
  {
    CPLPushErrorHandler( CPLQuietErrorHandler );
    ok = OGR_L_SetAttributeFilter( layer, mSubsetString.toUtf8().constData() ) == OGRERR_NONE;
    CPLPopErrorHandler();
    OGR_L_SetAttributeFilter( layer, nullptr );
    if ( !ok )
      appendError( VlmErrorMessage( QStringLiteral( "Invalid subset string: %1" ).arg( mSubsetString ), QStringLiteral( "OGR" ) ) );
  }
  mPool->release( ds, generation );
  mTimestamp = QFileInfo( mPath ).lastModified();
  return ok;
}

void VlmOgrProvider::readFieldDefinitions( OGRLayerH layer )
{
  mGeoJsonIds = -1;
  // A GeoJSON file keeps no list of fields, and one without features has none: the fields the
  // layer had stay (its commit gives them to the file again with its next features).
  if ( mDriverName == QLatin1String( "GeoJSON" ) && !mFields.isEmpty() && OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layer ) ) == 0
       && OGR_L_GetFeatureCount( layer, TRUE ) == 0 )
    return;
  QStringList defaults;
  const VlmFields fields = fieldsOf( OGR_L_GetLayerDefn( layer ), defaults );
  mDefaults = defaults;
  mFields = fields;
}

VlmFields VlmOgrProvider::fields() const
{
  followFileChanges();
  // another thread may be reading the fields of a file written since
  QMutexLocker locker( &mMutex );
  return mFields;
}

void VlmOgrProvider::followFileChanges() const
{
  // a running transaction's connection is current; its writes are counted when it ends
  if ( !mFileWrites || !mValid || mTransactionDs )
    return;
  const int writes = mFileWrites->load();
  int seen = mSeenWrites.load();
  // one caller follows a write; the others read on with what they have
  if ( writes == seen || !mSeenWrites.compare_exchange_strong( seen, writes ) )
    return;
  VlmOgrProvider *self = const_cast<VlmOgrProvider *>( this );
  // connections opened before the write hold the file as it was (a shapefile's old record
  // width, a GeoJSON file's old features)
  mPool->invalidate();
  // the fields as the file now has them; while this provider edits, its own edit buffer counts
  // on the fields it has, and they are read when editing ends
  if ( mUpdateMode == 0 && !mEditTransaction )
    self->readFieldsFromFile();
  else
    self->mFieldsWritten = true;
  {
    QMutexLocker locker( &mMutex );
    mFeatureCount = -2;
    mExtentValid = false;
    self->mScanCurrent = false;
    mSubLayersListed = false;
  }
  self->clearMinMaxCache();
}

void VlmOgrProvider::announceFileWritten()
{
  if ( !mFileWrites )
    return;
  // this provider knows its own write; a write of another provider since it last looked is
  // still to be followed
  const int before = mFileWrites->fetch_add( 1 );
  int seen = before;
  mSeenWrites.compare_exchange_strong( seen, before + 1 );
  // its own write does not count as a change by another writer since editing started; one of
  // another provider before it does, and keeps counting
  if ( mEditBaseValid && mEditBaseWrites == before )
  {
    mEditBaseWrites = before + 1;
    if ( !mStagedCommit )
      recordEditBaseFiles();
  }
}

VlmAbstractFeatureSource *VlmOgrProvider::featureSource() const
{
  followFileChanges();
  QMutexLocker locker( &mMutex );
  return new VlmOgrFeatureSource( mPool, mLayerName, mLayerIndex, mSubsetString, mFields, mCrs, mWkbType != VlmWkbTypes::NoGeometry,
                                  mWkbType, mFamilyFilter, mTakesNoGeometry );
}

QString VlmOgrProvider::storageType() const
{
  return mDriverName;
}

VlmFeatureIterator VlmOgrProvider::getFeatures( const VlmFeatureRequest &request ) const
{
  if ( !mValid )
    return VlmFeatureIterator();
  followFileChanges();
  QMutexLocker locker( &mMutex );
  VlmOgrFeatureSource source( mPool, mLayerName, mLayerIndex, mSubsetString, mFields, mCrs, mWkbType != VlmWkbTypes::NoGeometry,
                             mWkbType, mFamilyFilter, mTakesNoGeometry );
  locker.unlock();
  return source.getFeatures( request );
}

long long VlmOgrProvider::featureCount() const
{
  if ( !mValid )
    return -1;
  followFileChanges();
  QMutexLocker locker( &mMutex );
  if ( mFeatureCount == -2 && mFamilyFilter >= 0 )
  {
    // one family of a mixed table: the scan counted it, else its features are counted
    bool counted = false;
    if ( mScanCurrent && mScan.complete && mSubsetString.isEmpty() && !mTransactionDs )
    {
      mFeatureCount = 0;
      for ( const FamilyScan &family : std::as_const( mScan.families ) )
      {
        if ( family.family == mFamilyFilter )
          mFeatureCount = family.count;
      }
      if ( mTakesNoGeometry )
        mFeatureCount += mScan.withoutGeometry;
      counted = true;
    }
    if ( !counted )
    {
      const VlmOgrFeatureSource source( mPool, mLayerName, mLayerIndex, mSubsetString, mFields, mCrs, true, mWkbType, mFamilyFilter, mTakesNoGeometry );
      locker.unlock();
      VlmFeatureIterator it( new VlmOgrFeatureIterator( source, VlmFeatureRequest().setNoAttributes().setFlags( VlmFeatureRequest::NoGeometry ) ) );
      long long count = 0;
      VlmFeature f;
      while ( it.nextFeature( f ) )
        ++count;
      // the features that could be read are no count of the layer's
      if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Counting the features" ) ) )
        return -1;
      locker.relock();
      mFeatureCount = count;
    }
  }
  if ( mFeatureCount == -2 && mTransactionDs )
  {
    // inside a transaction the features are read through its connection: they are counted
    const VlmOgrFeatureSource source( mPool, mLayerName, mLayerIndex, mSubsetString, mFields, mCrs, false );
    VlmFeatureIterator it( new VlmOgrFeatureIterator( source, VlmFeatureRequest().setNoAttributes().setFlags( VlmFeatureRequest::NoGeometry ) ) );
    long long count = 0;
    VlmFeature f;
    while ( it.nextFeature( f ) )
      ++count;
    if ( it.hasError() )
    {
      locker.unlock();
      VlmFeatureReadCheck::finish( it, this, QObject::tr( "Counting the features" ) );
      return -1;
    }
    mFeatureCount = count;
  }
  if ( mFeatureCount == -2 )
  {
    const VlmOgrFeatureSource source( mPool, mLayerName, mLayerIndex, mSubsetString, mFields, mCrs, false );
    VlmOgrFeatureIterator it( source, VlmFeatureRequest().setNoAttributes().setFlags( VlmFeatureRequest::NoGeometry ) );
    mFeatureCount = it.layerHandle() ? OGR_L_GetFeatureCount( it.layerHandle(), 1 ) : -1;
  }
  return mFeatureCount;
}

VlmFeatureIds VlmOgrProvider::allFeatureIds() const
{
  VlmFeatureIds ids;
  VlmFeatureIterator it = getFeatures( VlmFeatureRequest().setNoAttributes().setFlags( VlmFeatureRequest::NoGeometry ) );
  VlmFeature f;
  while ( it.nextFeature( f ) )
    ids.insert( f.id() );
  if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Listing the feature ids" ) ) )
    return VlmFeatureIds();
  return ids;
}

QStringList VlmOgrProvider::subLayers() const
{
  if ( !mValid )
    return QStringList();
  QMutexLocker locker( &mMutex );
  if ( mSubLayersListed )
    return mSubLayers;
  QStringList list;
  int generation = 0;
  GDALDatasetH ds = mPool->acquire( generation );
  if ( ds )
  {
    const int layerCount = GDALDatasetGetLayerCount( ds );
    for ( int i = 0; i < layerCount; ++i )
    {
      OGRLayerH l = GDALDatasetGetLayer( ds, i );
      const QString name = QString::fromUtf8( OGR_L_GetName( l ) );
      auto entry = [&]( VlmWkbTypes::Type type )
      {
        return QStringList { QString::number( i ), name, QString::number( -1 ), VlmWkbTypes::displayString( type ),
                             QString::fromUtf8( OGR_L_GetGeometryColumn( l ) ), mDriverName } .join( SUBLAYER_SEPARATOR );
      };
      const OGRwkbGeometryType declared = OGR_L_GetGeomType( l );
      if ( OGR_FD_GetGeomFieldCount( OGR_L_GetLayerDefn( l ) ) > 0 && wkbFlatten( declared ) == wkbUnknown )
      {
        // one entry per geometry family found, each opened with its "geometrytype=" part
        const LayerScan scan = name == mLayerName && mScanCurrent ? mScan : scanGeometryTypes( l, GEOMETRY_SCAN_BUDGET_MS );
        for ( const FamilyScan &family : scan.families )
          list << entry( family.wkbType( scan.complete ) );
        if ( scan.families.isEmpty() )
          list << entry( VlmWkbTypes::Unknown );
        continue;
      }
      list << entry( name == mLayerName && mFamilyFilter < 0 ? mWkbType : typeOfDeclaredLayer( ds, l, mDriverName, mPath ) );
    }
    mPool->release( ds, generation );
  }
  mSubLayers = list;
  mSubLayersListed = true;
  return mSubLayers;
}

uint VlmOgrProvider::subLayerCount() const
{
  return static_cast<uint>( subLayers().size() );
}

VlmRectangle VlmOgrProvider::extent() const
{
  if ( !mValid || mWkbType == VlmWkbTypes::NoGeometry )
    return VlmRectangle();
  followFileChanges();
  QMutexLocker locker( &mMutex );
  if ( !mExtentValid && ( mFamilyFilter >= 0 || !mSubsetString.isEmpty() ) )
  {
    // one family of a mixed table, or the features that a subset string keeps (drivers answer
    // for the whole file from its header or metadata): the extent of those features
    mExtent = VlmRectangle();
    bool found = false;
    if ( mScanCurrent && mScan.complete && mSubsetString.isEmpty() && !mTransactionDs )
    {
      for ( const FamilyScan &family : std::as_const( mScan.families ) )
      {
        if ( family.family == mFamilyFilter )
          mExtent = family.extent.extent();
      }
      found = true;
    }
    if ( !found )
    {
      const VlmOgrFeatureSource source( mPool, mLayerName, mLayerIndex, mSubsetString, mFields, mCrs, true, mWkbType, mFamilyFilter, mTakesNoGeometry );
      locker.unlock();
      VlmFeatureIterator it( new VlmOgrFeatureIterator( source, VlmFeatureRequest().setNoAttributes() ) );
      VlmExtentAccumulator extent;
      VlmFeature f;
      while ( it.nextFeature( f ) )
        extent.addGeometry( f.geometry() );
      // the extent of the features that could be read is not the layer's: it is not kept
      if ( !VlmFeatureReadCheck::finish( it, this, QObject::tr( "Computing the extent" ) ) )
        return VlmRectangle();
      locker.relock();
      mExtent = extent.extent();
    }
    mExtentValid = true;
  }
  if ( !mExtentValid )
  {
    const VlmOgrFeatureSource source( mPool, mLayerName, mLayerIndex, mSubsetString, mFields, mCrs, true );
    VlmOgrFeatureIterator it( source, VlmFeatureRequest().setNoAttributes() );
    OGREnvelope env;
    if ( it.layerHandle() && OGR_L_GetExtent( it.layerHandle(), &env, 1 ) == OGRERR_NONE )
      mExtent = VlmRectangle( env.MinX, env.MinY, env.MaxX, env.MaxY );
    else
      mExtent = VlmRectangle();
    mExtentValid = true;
  }
  return mExtent;
}

void VlmOgrProvider::updateExtents()
{
  QMutexLocker locker( &mMutex );
  mExtentValid = false;
}

QString VlmOgrProvider::fileVectorFilters() const
{
  return QStringLiteral( "GeoPackage (*.gpkg *.GPKG);;GeoJSON (*.geojson *.json);;ESRI Shapefile (*.shp *.SHP);;"
                         "Comma Separated Value (*.csv *.CSV);;FlatGeobuf (*.fgb *.FGB)" );
}

bool VlmOgrProvider::setSubsetString( const QString &theSQL, bool updateFeatureCount )
{
  Q_UNUSED( updateFeatureCount )
  if ( !mValid )
    return false;
  if ( theSQL == mSubsetString )
    return true;
  {
    // the where clause must be one that OGR accepts; it is tried on a connection of the pool
    // (the running transaction's, when there is one, whose readers give it back at once)
    int generation = 0;
    GDALDatasetH ds = mPool->acquire( generation );
    OGRLayerH layer = !ds ? nullptr : layerIn( ds );
    struct Release
    {
      VlmOgrConnectionPool *pool;
      GDALDatasetH ds;
      OGRLayerH layer;
      int generation;
      ~Release()
      {
        if ( layer )
        {
          OGR_L_SetAttributeFilter( layer, nullptr );
          OGR_L_ResetReading( layer );
        }
        pool->release( ds, generation );
      }
    } release { mPool.get(), ds, layer, generation };
    if ( !layer )
      return false;
    if ( !theSQL.isEmpty() )
    {
      CPLPushErrorHandler( CPLQuietErrorHandler );
      bool ok = OGR_L_SetAttributeFilter( layer, theSQL.toUtf8().constData() ) == OGRERR_NONE;
      QString readingError;
      if ( ok )
      {
        // some drivers check the clause only when reading: a clause they cannot run gives an
        // error and no feature. An error beside a feature is about a value of some rows (OGR's
        // own SQL cannot read an empty date, and says so for each NULL row while it answers
        // for the others), and the subset is OGR's answer: the message goes to the log.
        CPLErrorReset();
        OGR_L_ResetReading( layer );
        OGRFeatureH probe = OGR_L_GetNextFeature( layer );
        const bool failed = CPLGetLastErrorType() >= CE_Failure;
        if ( failed )
          readingError = QString::fromUtf8( CPLGetLastErrorMsg() );
        ok = !failed || probe;
        if ( probe )
          OGR_F_Destroy( probe );
      }
      CPLPopErrorHandler();
      if ( ok && !readingError.isEmpty() )
        VlmMessageLog::logMessage( QStringLiteral( "Subset string \"%1\": %2" ).arg( theSQL, readingError ), QStringLiteral( "OGR" ), Velm::Warning );
      if ( !ok )
      {
        const QString message = QStringLiteral( "OGR error setting the subset string \"%1\": %2" ).arg( theSQL, lastError() );
        pushError( message );
        VlmMessageLog::logMessage( message, QStringLiteral( "OGR" ), Velm::Warning );
        return false;
      }
    }
  }
  {
    QMutexLocker locker( &mMutex );
    mSubsetString = theSQL;
    mFeatureCount = -2;
    mExtentValid = false;
  }
  // the data source keeps the subset, so that a layer written to a project reopens with it
  setDataSourceUri( buildUri( theSQL ) );
  clearMinMaxCache();
  emit dataChanged();
  return true;
}

QString VlmOgrProvider::buildUri( const QString &subset ) const
{
  QString source = mPath;
  // "|" starts the next option: a name holding one is written as the layer's index
  if ( mLayerName.contains( '|' ) )
    source += QStringLiteral( "|layerid=" ) + QString::number( mLayerIndex );
  else if ( !mLayerName.isEmpty() )
    source += QStringLiteral( "|layername=" ) + mLayerName;
  if ( !mGeometryTypeName.isEmpty() )
    source += QStringLiteral( "|geometrytype=" ) + mGeometryTypeName;
  if ( !subset.isEmpty() )
    source += QStringLiteral( "|subset=" ) + subset;
  return source;
}

OGRLayerH VlmOgrProvider::updateLayer()
{
  if ( mTransactionDs )
    return layerIn( mTransactionDs );
  // OGR offers to update a FlatGeobuf file in place, but the file it leaves does not hold the
  // edits (deleted features stay, a reader of it can crash): such files are read only
  if ( mDriverName == QLatin1String( "FlatGeobuf" ) )
    return nullptr;
  if ( !mUpdateDs && !mUpdateTried )
  {
    // A GeoPackage's driver reads a table's definition when the layer is first used, and one it
    // could not read (another program held a lock meanwhile) stays without fields for the
    // dataset's life: every later edit would fail for reasons that are none (no such field).
    // The definition is read now, and a dataset that could not read it is not kept; a lock is
    // reported as such, and the next edit tries again.
    const QString locked = mPath.startsWith( QLatin1String( "/vsi" ) ) ? QString() : databaseLockedError( mPath );
    if ( !locked.isEmpty() )
    {
      pushError( locked );
      return nullptr;
    }
    mUpdateTried = true;
    CPLPushErrorHandler( CPLQuietErrorHandler );
    mUpdateDs = GDALOpenEx( mPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr );
    OGRLayerH layer = mUpdateDs ? layerIn( mUpdateDs ) : nullptr;
    CPLErrorReset();
    if ( layer )
      OGR_L_GetLayerDefn( layer );
    CPLPopErrorHandler();
    if ( layer && CPLGetLastErrorType() >= CE_Failure )
    {
      pushError( QStringLiteral( "The layer's definition cannot be read from %1 for writing: %2" ).arg( mPath, failureOn( mUpdateDs ) ) );
      GDALClose( mUpdateDs );
      mUpdateDs = nullptr;
      mUpdateTried = false;
      return nullptr;
    }
    if ( mUpdateDs && mDriverName == QLatin1String( "CSV" ) )
      mCsvColumns = VlmOgrCsvColumns::read( mPath, layerIn( mUpdateDs ) );
  }
  if ( !mUpdateDs )
    return nullptr;
  return layerIn( mUpdateDs );
}

bool VlmOgrProvider::enterUpdateMode()
{
  if ( !mValid )
    return false;
  if ( mTransactionDs )
    return true;
  // a file parsed whole at each opening is not opened for update here: the commit writes its
  // staged copy, or opens the file when it writes it (a second parse, only for a commit)
  const bool deferred = parsedWholeAtOpening();
  if ( mUpdateMode++ == 0 && !deferred && !updateLayer() )
  {
    mUpdateMode = 0;
    return false;
  }
  if ( mUpdateMode == 1 )
    recordEditBase();
  return true;
}

bool VlmOgrProvider::stagesCommits() const
{
  // a file named by its path (not a folder of shapefiles, nor one inside an archive)
  if ( !mNamesFile )
    return false;
  // (LIBKML writes a KML file whole at the close, where a failure part way, a full disk, would
  // leave it cut short; a KMZ archive goes through an archive writer of its own, in place)
  return ( mDriverName == QLatin1String( "ESRI Shapefile" ) && mPath.endsWith( QLatin1String( ".shp" ), Qt::CaseInsensitive ) )
         || rewrittenWhole( mDriverName )
         || ( mDriverName == QLatin1String( "LIBKML" ) && mPath.endsWith( QLatin1String( ".kml" ), Qt::CaseInsensitive ) );
}

void VlmOgrProvider::recordEditBase()
{
  mEditBaseValid = stagesCommits();
  if ( !mEditBaseValid )
    return;
  recordEditBaseFiles();
  mEditBaseWrites = mFileWrites ? mFileWrites->load() : 0;
  if ( parsedWholeAtOpening() )
  {
    // the fields as the reading connection has them: no second parse of the file
    int generation = 0;
    GDALDatasetH ds = mPool->acquire( generation );
    mEditBaseFields = fieldSignature( ds ? layerIn( ds ) : nullptr );
    if ( ds )
      mPool->release( ds, generation );
  }
  else
    mEditBaseFields = fieldSignature( updateLayer() );
}

void VlmOgrProvider::recordEditBaseFiles()
{
  const bool fileSet = commitsAsSet( mDriverName, mPath );
  mEditBaseFingerprint = VlmStagedCommit::fingerprint( mPath, fileSet );
  // the content is read again only when the files changed since it was last read
  if ( mEditBaseContentFingerprint != mEditBaseFingerprint || mEditBaseContent.isEmpty() )
  {
    mEditBaseContent = VlmStagedCommit::contentPrint( mPath, fileSet );
    mEditBaseContentFingerprint = mEditBaseFingerprint;
  }
}

QStringList VlmOgrProvider::fieldSignature( OGRLayerH layer )
{
  QStringList signature;
  OGRFeatureDefnH defn = layer ? OGR_L_GetLayerDefn( layer ) : nullptr;
  for ( int i = 0; defn && i < OGR_FD_GetFieldCount( defn ); ++i )
  {
    OGRFieldDefnH fld = OGR_FD_GetFieldDefn( defn, i );
    signature << QStringLiteral( "%1 %2 %3" ).arg( QString::fromUtf8( OGR_Fld_GetNameRef( fld ) ) ).arg( OGR_Fld_GetType( fld ) ).arg( OGR_Fld_GetWidth( fld ) );
  }
  return signature;
}

bool VlmOgrProvider::changedByAnotherWriter() const
{
  if ( !mEditBaseValid )
    return false;
  // in this process the write counter tells; across processes the files' identity, size and time
  if ( mFileWrites && mFileWrites->load() != mEditBaseWrites )
    return true;
  const bool fileSet = commitsAsSet( mDriverName, mPath );
  const QByteArray now = VlmStagedCommit::fingerprint( mPath, fileSet );
  if ( now == mEditBaseFingerprint )
    return false;
  // A time that changed with the same bytes (a touch, a backup or sync tool copying the same
  // content over) is no change: the content decides, and the new stamps become the base.
  if ( mEditBaseContent.isEmpty() || VlmStagedCommit::contentPrint( mPath, fileSet ) != mEditBaseContent
       || VlmStagedCommit::fingerprint( mPath, fileSet ) != now )
    return true;
  mEditBaseFingerprint = now;
  mEditBaseContentFingerprint = now;
  return false;
}

QByteArray VlmOgrProvider::editProbe() const
{
  QByteArray probe;
  for ( const QByteArray &path : mEditProbeFiles )
  {
    struct stat st;
    if ( ::stat( path.constData(), &st ) != 0 )
    {
      probe += "-\n";
      continue;
    }
    probe += QByteArray::number( qulonglong( st.st_dev ) ) + '\t' + QByteArray::number( qulonglong( st.st_ino ) ) + '\t'
             + QByteArray::number( qlonglong( st.st_size ) ) + '\t' + QByteArray::number( qlonglong( st.st_mtim.tv_sec ) ) + '.'
             + QByteArray::number( qlonglong( st.st_mtim.tv_nsec ) ) + '\t' + QByteArray::number( qlonglong( st.st_ctim.tv_sec ) ) + '.'
             + QByteArray::number( qlonglong( st.st_ctim.tv_nsec ) ) + '\n';
  }
  return probe;
}

bool VlmOgrProvider::changedByAnotherWriterSinceProbe()
{
  if ( !mEditBaseValid )
    return false;
  if ( mFileWrites && mFileWrites->load() != mEditBaseWrites )
    return true;
  if ( !mEditProbe.isEmpty() && mProbedFingerprint == mEditBaseFingerprint && editProbe() == mEditProbe )
    return false;
  // the probe is taken before the files are compared: a write after it changes the next probe.
  // A file added to, removed from or renamed in the folder changes the folder's times.
  const QString folder = QFileInfo( mPath ).absolutePath();
  mEditProbeFiles = { QFile::encodeName( folder ) };
  if ( commitsAsSet( mDriverName, mPath ) )
  {
    for ( const QString &path : VlmStagedCommit::setFilesOf( mPath ) )
      mEditProbeFiles << QFile::encodeName( path );
  }
  else
    mEditProbeFiles << QFile::encodeName( mPath );
  const QByteArray probe = editProbe();
  if ( changedByAnotherWriter() )
    return true;
  mEditProbe = probe;
  mProbedFingerprint = mEditBaseFingerprint;
  return false;
}

QString VlmOgrProvider::editByIdRefusal()
{
  if ( !changedByAnotherWriterSinceProbe() )
    return QString();
  return QStringLiteral( "%1 was changed by another writer since editing started: the edit is refused, as the ids of the layer's "
                         "features may name other features now; the edits made before are kept (roll them back to edit the file as it is)" )
         .arg( mPath );
}

QString VlmOgrProvider::fileChangedSinceEditing( bool idAddressedEdits )
{
  if ( !changedByAnotherWriter() )
    return QString();
  const QString message = QStringLiteral( "%1 was changed by another writer since editing started: nothing was committed, the edits are kept" )
                          .arg( mPath );
  // ids may name other features now (a shapefile renumbers after a deletion): edits addressed
  // by id cannot be mapped. New features can, onto fields that are still the same.
  if ( idAddressedEdits || fieldSignature( updateLayer() ) != mEditBaseFields )
    return message;
  return QString();
}

QString VlmOgrProvider::editTransactionError() const
{
  return mEditTransactionError;
}

bool VlmOgrProvider::leaveUpdateMode()
{
  if ( mTransactionDs )
    return true;
  if ( mUpdateMode <= 0 )
    return false;
  if ( --mUpdateMode == 0 && mUpdateDs )
  {
    GDALClose( mUpdateDs );
    mUpdateDs = nullptr;
    mUpdateTried = false;
  }
  if ( mUpdateMode == 0 && mFieldsWritten )
    readFieldsFromFile();
  return true;
}

void VlmOgrProvider::readFieldsFromFile()
{
  // the fields as a reader of the file finds them: a GeoJSON file keeps no type for a field
  // that holds only nulls, a format may change a name or a width
  mFieldsWritten = false;
  mPool->invalidate();
  int generation = 0;
  GDALDatasetH ds = mPool->acquire( generation );
  OGRLayerH layer = !ds ? nullptr : layerIn( ds );
  if ( layer )
  {
    QMutexLocker locker( &mMutex );
    readFieldDefinitions( layer );
  }
  if ( ds )
    mPool->release( ds, generation );
}

bool VlmOgrProvider::startEditTransaction()
{
  // inside a running transaction the writes belong to it: there is no transaction of their own
  mEditTransactionError.clear();
  if ( mTransactionDs )
    return false;
  // a shapefile named by its .shp, a file rewritten whole: the edits go to a staged copy
  if ( !mEditTransaction && stagesCommits() )
    return startStagedCommit();
  // update mode keeps the dataset open for writing between the writes of the transaction
  if ( mEditTransaction || !enterUpdateMode() )
    return false;
  if ( !mUpdateDs || GDALDatasetStartTransaction( mUpdateDs, FALSE ) != OGRERR_NONE )
  {
    leaveUpdateMode();
    return false;
  }
  mEditTransaction = true;
  // nothing written in the transaction reaches the file unless its COMMIT does
  mCommitAllowed = false;
  guardCommits( mUpdateDs, &mCommitAllowed );
  return true;
}

bool VlmOgrProvider::finishEditTransaction( bool commit )
{
  if ( !mEditTransaction )
    return false;
  if ( mStagedCommit )
    return finishStagedCommit( commit );
  mEditTransaction = false;
  CPLErrorReset();
  mCommitAllowed = true;
  const bool ok = commit ? GDALDatasetCommitTransaction( mUpdateDs ) == OGRERR_NONE
                  : GDALDatasetRollbackTransaction( mUpdateDs ) == OGRERR_NONE;
  mCommitAllowed = false;
  guardCommits( mUpdateDs, nullptr );
  // the database's reason (a lock held by another connection, a full disk) goes with the failure
  if ( commit && !ok )
    pushError( QStringLiteral( "The transaction could not be committed: %1" ).arg( failureOn( updateDataset() ) ) );
  if ( !commit || !ok )
  {
    // the fields and features written in the transaction are gone: read the layer again
    GDALClose( mUpdateDs );
    mUpdateDs = nullptr;
    if ( commit && ( mDriverName == QLatin1String( "GPKG" ) || mDriverName == QLatin1String( "SQLite" ) ) )
    {
      // a journal that the failed commit left is rolled back by the next connection that may
      // write: one opens now, so that readers that only read can open the file again
      CPLPushErrorHandler( CPLQuietErrorHandler );
      if ( GDALDatasetH ds = GDALOpenEx( mPath.toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr ) )
      {
        if ( OGRLayerH first = GDALDatasetGetLayer( ds, 0 ) )
          OGR_L_GetFeatureCount( first, TRUE );
        GDALClose( ds );
      }
      CPLPopErrorHandler();
    }
    mUpdateTried = false;
    mPool->invalidate();
    open();
  }
  leaveUpdateMode();
  reloadData();
  return ok;
}

bool VlmOgrProvider::startStagedCommit()
{
  std::unique_ptr<VlmStagedCommit> commit = std::make_unique<VlmStagedCommit>( mPath, commitsAsSet( mDriverName, mPath ) );
  QString error;
  // no copy, no commit: writing the files in place instead could leave them half written
  if ( !commit->stage( error ) )
  {
    mEditTransactionError = error;
    VlmMessageLog::logMessage( QStringLiteral( "%1: the commit cannot be made: %2" ).arg( mPath, error ), QStringLiteral( "OGR" ), Velm::Warning );
    return false;
  }
  CPLErrorReset();
  CPLPushErrorHandler( CPLQuietErrorHandler );
  // a shapefile's copy is repacked by the commit once it is written, not by GDAL on the way
  const char *noRepack[] = { "AUTO_REPACK=NO", nullptr };
  GDALDatasetH staged = GDALOpenEx( commit->stagedGdalPath().toUtf8().constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr,
                                    mDriverName == QLatin1String( "ESRI Shapefile" ) ? noRepack : nullptr, nullptr );
  CPLPopErrorHandler();
  if ( !staged || !layerIn( staged ) )
  {
    mEditTransactionError = QStringLiteral( "The copy of %1 cannot be opened for writing: %2" ).arg( mPath, lastError() );
    if ( staged )
      GDALClose( staged );
    commit->discard();
    return false;
  }
  // a GeoJSON file without features has no fields: the layer's are given to its copy again
  if ( mDriverName == QLatin1String( "GeoJSON" ) && OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layerIn( staged ) ) ) == 0 )
  {
    OGRLayerH stagedLayer = layerIn( staged );
    for ( int i = 0; i < mFields.count(); ++i )
    {
      const VlmField field = mFields.at( i );
      OGRFieldSubType sub = OFSTNone;
      OGRFieldDefnH fld = OGR_Fld_Create( field.name().toUtf8().constData(), VlmOgrFieldValue::fieldType( field.type(), field.subType(), sub ) );
      OGR_Fld_SetSubType( fld, sub );
      if ( field.length() > 0 )
        OGR_Fld_SetWidth( fld, field.length() );
      const bool created = OGR_L_CreateField( stagedLayer, fld, true ) == OGRERR_NONE;
      OGR_Fld_Destroy( fld );
      if ( !created )
      {
        mEditTransactionError = QStringLiteral( "The copy of %1 cannot be given the field %2: %3" ).arg( mPath, field.name(), lastError() );
        GDALClose( staged );
        commit->discard();
        return false;
      }
    }
  }
  // (the copy has the .csvt of a CSV file beside it: its columns are typed as the original's)
  if ( mDriverName == QLatin1String( "CSV" ) )
    mCsvColumns = VlmOgrCsvColumns::read( commit->stagedPath(), layerIn( staged ) );
  // the writes of the commit go to the staged copy; the original stays as it is until it is replaced
  if ( mUpdateDs )
    GDALClose( mUpdateDs );
  mUpdateDs = staged;
  mUpdateTried = true;
  ++mUpdateMode;
  mEditTransaction = true;
  mStagedFailures.clear();
  mStagedRepack = false;
  mStagedFieldsCreated = false;
  mStagedCommit = commit.release();
  return true;
}

bool VlmOgrProvider::finishStagedCommit( bool commit )
{
  mEditTransaction = false;
  // what the staged layer holds before it is written out, to compare with what a reader finds
  long long expected = -1;
  int expectedFields = -1;
  bool checkIds = false;
  QList<qint64> expectedIds;
  QHash<QString, qint64> expectedValues;
  QStringList fieldNames;
  {
    WarningCollector warnings( mWriteWarnings, &mStagedFailures );
    // (a shapefile's count still holds the records deleted before the repack; its headers are checked instead)
    if ( OGRLayerH layer = mUpdateDs && commit ? layerIn( mUpdateDs ) : nullptr )
    {
      if ( mDriverName != QLatin1String( "ESRI Shapefile" ) )
        expected = OGR_L_GetFeatureCount( layer, TRUE );
      expectedFields = OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layer ) );
      for ( int i = 0; i < expectedFields; ++i )
        fieldNames << QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( OGR_L_GetLayerDefn( layer ), i ) ) );
      // A GeoJSON file whose features carry ids must give each feature the id it has here, and
      // keep its values: OGR's writer does not always do so (it writes an "id" property equal to
      // the feature's id as that id only, and a new feature of a file that has such a property
      // without its id), and a commit whose edits would then land on other features, or whose
      // values are lost, fails instead.
      if ( mDriverName == QLatin1String( "GeoJSON" ) && ( geoJsonFeaturesHaveIds() || geoJsonIdProperty( layer ) >= 0 ) )
      {
        checkIds = true;
        expectedIds = featureIdsOf( layer, &expectedValues );
      }
    }
    // a format written whole writes the file here
    if ( mUpdateDs )
      GDALClose( mUpdateDs );
  }
  mUpdateDs = nullptr;
  mUpdateTried = false;
  if ( mUpdateMode > 0 )
    --mUpdateMode;
  bool ok = true;
  if ( commit )
  {
    QString error;
    // what the system refused while GDAL wrote (which GDAL does not always report), else what GDAL reported
    const QString systemFailure = mStagedCommit->takeWriteFailure();
    if ( !systemFailure.isEmpty() )
      error = QStringLiteral( "The edits could not be written: %1" ).arg( systemFailure );
    else if ( !mStagedFailures.isEmpty() )
      error = QStringLiteral( "The edits could not be written: %1" ).arg( mStagedFailures.join( QLatin1String( "; " ) ) );
    // a set without fields gets the .dbf records that GDAL leaves out
    if ( error.isEmpty() && mDriverName == QLatin1String( "ESRI Shapefile" ) )
      completeFieldlessDbf( mStagedCommit->stagedPath(), error );
    // deleted records and space that rewritten geometries left go (as GDAL's repack would do)
    if ( error.isEmpty() && mStagedRepack && mDriverName == QLatin1String( "ESRI Shapefile" ) )
      repackShapefile( mStagedCommit->stagedPath(), error );
    // the columns that hold a CSV file's geometry get back the names and types GDAL's writer took from them
    if ( error.isEmpty() && mDriverName == QLatin1String( "CSV" ) && !mCsvColumns.restore( mStagedCommit->stagedPath(), fieldNames, error ) )
      error = QStringLiteral( "The edits could not be written: %1" ).arg( error );
    if ( error.isEmpty() && mDriverName == QLatin1String( "ESRI Shapefile" ) )
    {
      const QString wrong = shapefileInconsistency( mStagedCommit->stagedPath() );
      if ( !wrong.isEmpty() )
        error = QStringLiteral( "The edits could not be written: %1" ).arg( wrong );
    }
    if ( error.isEmpty() )
    {
      // the staged copy is read back as a reader of the file will read it
      CPLErrorReset();
      CPLPushErrorHandler( CPLQuietErrorHandler );
      GDALDatasetH written = GDALOpenEx( mStagedCommit->stagedPath().toUtf8().constData(), GDAL_OF_VECTOR, nullptr, nullptr, nullptr );
      OGRLayerH layer = written ? layerIn( written ) : nullptr;
      // (a GeoJSON file keeps no list of fields: one without features has none)
      const bool noFeatures = expected == 0 && mDriverName == QLatin1String( "GeoJSON" );
      // (the ids and values first, which tell what went missing)
      if ( layer && checkIds )
        error = idsReadBackError( layer, expectedIds, expectedValues );
      // (a CSV file read again must find its columns, and its geometries in theirs)
      bool csvChanged = false;
      if ( layer && mDriverName == QLatin1String( "CSV" ) )
      {
        OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
        csvChanged = mCsvColumns.holdsGeometry() && OGR_FD_GetGeomFieldCount( defn ) != mCsvColumns.geometryCount();
        for ( int i = 0; i < OGR_FD_GetFieldCount( defn ) && i < fieldNames.size(); ++i )
          csvChanged = csvChanged || QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, i ) ) ) != fieldNames.at( i );
      }
      if ( error.isEmpty()
           && ( !layer || ( expected >= 0 && OGR_L_GetFeatureCount( layer, TRUE ) != expected )
                || ( expectedFields >= 0 && OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layer ) ) != ( noFeatures ? 0 : expectedFields ) ) || csvChanged ) )
        error = QStringLiteral( "The edits could not be written: the written copy of %1 does not hold them%2" )
                .arg( QFileInfo( mPath ).fileName(), lastError().isEmpty() ? QString() : QStringLiteral( " (%1)" ).arg( lastError() ) );
      if ( written )
        GDALClose( written );
      CPLPopErrorHandler();
    }
    if ( error.isEmpty() )
    {
      // readers of the files (render jobs on other threads) open them before or after the
      // replacement, never while the set is half replaced
      const VlmOgrConnectionPool::ReplacementWriter replacing;
      ok = mStagedCommit->install( error );
    }
    else
      ok = false;
    if ( !ok )
    {
      mStagedCommit->discard();
      pushError( error );
      VlmMessageLog::logMessage( QStringLiteral( "%1: the commit failed: %2" ).arg( mPath, error ), QStringLiteral( "OGR" ), Velm::Warning );
    }
  }
  else
  {
    mStagedCommit->takeWriteFailure();
    mStagedCommit->discard();
  }
  delete mStagedCommit;
  mStagedCommit = nullptr;
  mStagedFailures.clear();
  // the files are the new set (or the old one): fields, counts and extents are read again
  mPool->invalidate();
  open();
  reloadData();
  clearMinMaxCache();
  // the layer's next edits start from the file as it is now
  if ( ok && commit && mUpdateMode > 0 )
    recordEditBase();
  emit dataChanged();
  return ok || !commit;
}

void VlmOgrProvider::reloadData()
{
  announceFileWritten();
  mPool->invalidate();
  QMutexLocker locker( &mMutex );
  mScanCurrent = false;
  mSubLayersListed = false;
  mFeatureCount = -2;
  mExtentValid = false;
}

void VlmOgrProvider::dataWritten()
{
  if ( mTransactionDs )
  {
    // the data live in the transaction until it ends: only cached counts and extents go, those
    // of every layer of the transaction, which all read through its connection
    reloadData();
    if ( VlmTransaction *t = transaction() )
    {
      const QSet<VlmVectorLayer *> layers = t->layers();
      for ( VlmVectorLayer *layer : layers )
      {
        if ( layer->dataProvider() && layer->dataProvider() != this )
          layer->dataProvider()->reloadData();
      }
    }
    return;
  }
  if ( mUpdateDs )
  {
    // GDAL's CSV layer loses the field changes made after its file was written once (they
    // fail or are left out when it is written again): a staged copy is written when it is
    // closed, a file written in place is closed after each write and opened again for the next
    const bool csv = mDriverName == QLatin1String( "CSV" );
    OGRLayerH layer = updateLayer();
    if ( layer && !( csv && mStagedCommit ) )
      OGR_L_SyncToDisk( layer );
    const bool csvInPlace = csv && !mStagedCommit;
    QStringList names;
    for ( int i = 0; csvInPlace && layer && i < OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layer ) ); ++i )
      names << QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( OGR_L_GetLayerDefn( layer ), i ) ) );
    if ( mUpdateMode == 0 || csvInPlace )
    {
      // outside update mode the file is not held open for writing
      GDALClose( mUpdateDs );
      mUpdateDs = nullptr;
      mUpdateTried = false;
    }
    // the columns that hold the geometry get back the names and types GDAL's writer took from them
    QString error;
    if ( csvInPlace && !mCsvColumns.restore( mPath, names, error ) )
      pushError( error );
  }
  announceFileWritten();
  mPool->invalidate();
  {
    QMutexLocker locker( &mMutex );
    mFeatureCount = -2;
    mExtentValid = false;
    mScanCurrent = false;
    mSubLayersListed = false;
  }
  clearMinMaxCache();
  emit dataChanged();
}

template <class Edit> bool VlmOgrProvider::editUpdateLayer( Edit edit )
{
  // a transaction's connection serves one user at a time
  QMutexLocker locker( mTransactionDs ? mTransactionLock : nullptr );
  OGRLayerH layer = mValid ? updateLayer() : nullptr;
  if ( !layer )
    return false;
  WarningCollector warnings( mWriteWarnings, mStagedCommit ? &mStagedFailures : nullptr );
  // inside a running transaction the driver refuses a second one (and says so): none is asked for
  const bool transaction = !mEditTransaction && !mTransactionDs && OGR_L_StartTransaction( layer ) == OGRERR_NONE;
  mInLayerTransaction = transaction;
  bool result = edit( layer );
  mInLayerTransaction = false;
  if ( transaction )
  {
    CPLErrorReset();
    if ( OGR_L_CommitTransaction( layer ) != OGRERR_NONE )
    {
      pushError( QStringLiteral( "The transaction could not be committed: %1" ).arg( failureOn( updateDataset() ) ) );
      result = false;
    }
  }
  dataWritten();
  return result;
}

namespace
{
  // SQLite's commit hook: a non-zero answer turns the commit into a rollback
  int commitOnlyWhenAllowed( void *allowed )
  {
    return *static_cast<const bool *>( allowed ) ? 0 : 1;
  }
}

bool VlmOgrProvider::guardCommits( GDALDatasetH dataset, const bool *allowed )
{
  if ( !dataset )
    return false;
  const QString driver = QString::fromUtf8( GDALGetDriverShortName( GDALGetDatasetDriver( dataset ) ) );
  if ( driver != QLatin1String( "GPKG" ) && driver != QLatin1String( "SQLite" ) )
    return false;
  sqlite3 *db = static_cast<sqlite3 *>( GDALGetInternalHandle( dataset, "SQLITE_HANDLE" ) );
  if ( !db )
    return false;
  sqlite3_commit_hook( db, allowed ? commitOnlyWhenAllowed : nullptr, const_cast<bool *>( allowed ) );
  return true;
}

bool VlmOgrProvider::stopWritingAfter( bool failed )
{
  if ( !( mEditTransaction || mInLayerTransaction || mTransactionDs )
       || ( mDriverName != QLatin1String( "GPKG" ) && mDriverName != QLatin1String( "SQLite" ) ) )
    return false;
  if ( !failed && CPLGetLastErrorType() < CE_Failure )
    return false;
  if ( !failed )
    pushError( QStringLiteral( "OGR error while writing: %1" ).arg( failureOn( updateDataset() ) ) );
  return true;
}

void VlmOgrProvider::closeIdleUpdateDataset()
{
  // outside update mode the file is not held open for writing
  if ( mUpdateDs && mUpdateMode == 0 && !mTransactionDs )
  {
    GDALClose( mUpdateDs );
    mUpdateDs = nullptr;
    mUpdateTried = false;
  }
}

QTextCodec *VlmOgrProvider::writeCodec()
{
  return mDriverName == QLatin1String( "ESRI Shapefile" ) ? shapefileCodec( updateLayer() ) : nullptr;
}

namespace
{
  // The values of \a attrs given to the columns that hold a CSV file's geometry that are no
  // geometry (a text that is no WKT), one message each in \a errors; true when there is none.
  bool checkCsvGeometryValues( const VlmOgrCsvColumns &columns, const QString &driver, OGRFeatureDefnH defn, const VlmAttributes &attrs,
                               QStringList &errors )
  {
    if ( driver != QLatin1String( "CSV" ) || !columns.holdsGeometry() )
      return true;
    bool ok = true;
    for ( int i = 0; i < attrs.size() && i < OGR_FD_GetFieldCount( defn ); ++i )
    {
      const QVariant &v = attrs.at( i );
      if ( !columns.holdsGeometry( i ) || !v.isValid() || v.isNull() )
        continue;
      const QString refused = columns.valueRefusal( i, QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, i ) ) ),
                                                    v.toString().toUtf8().constData() );
      if ( !refused.isEmpty() )
      {
        errors << refused;
        ok = false;
      }
    }
    return ok;
  }

  // checkCsvGeometryValues() for the changed values of each feature of \a changes
  bool checkCsvGeometryChanges( const VlmOgrCsvColumns &columns, const QString &driver, OGRFeatureDefnH defn,
                                const VlmChangedAttributesMap &changes, QStringList &errors )
  {
    bool ok = true;
    for ( auto it = changes.constBegin(); it != changes.constEnd(); ++it )
    {
      VlmAttributes attrs;
      for ( auto c = it->constBegin(); c != it->constEnd(); ++c )
      {
        if ( c.key() < 0 )
          continue;
        if ( c.key() >= attrs.size() )
          attrs.resize( c.key() + 1 );
        attrs[c.key()] = c.value();
      }
      ok = checkCsvGeometryValues( columns, driver, defn, attrs, errors ) && ok;
    }
    return ok;
  }

  // Writes the features \a fids (every feature) of a CSV file's \a layer as they are. GDAL renames a column only in the
  // features it holds in memory (those written since the file was opened): a rewrite of the file
  // gives the others no value in the renamed column. False when a feature cannot be read or written.
  bool touchCsvFeatures( OGRLayerH layer, const QList<qint64> &fids )
  {
    for ( qint64 fid : fids )
    {
      OGRFeatureH f = OGR_L_GetFeature( layer, fid );
      const bool ok = f && OGR_L_SetFeature( layer, f ) == OGRERR_NONE;
      if ( f )
        OGR_F_Destroy( f );
      if ( !ok )
        return false;
    }
    return true;
  }
} // namespace

bool VlmOgrProvider::checkFieldValue( OGRFieldDefnH fld, const QVariant &value, QTextCodec *codec, QStringList &errors ) const
{
  if ( !value.isValid() || value.isNull() )
    return true;
  QVariant converted;
  QString error;
  if ( toFieldValue( kindOf( fld ), value, converted, error, codec, mDriverName == QLatin1String( "ESRI Shapefile" ) ) )
    return true;
  errors << error;
  return false;
}

bool VlmOgrProvider::checkEditValues( const QList<VlmField> &addedFields, const QList<VlmFeature> &features,
                                      const VlmChangedAttributesMap &changes, QStringList &errors )
{
  // A file parsed whole at each opening and written through a staged copy is not opened for
  // update for this: the values are checked against its fields as the reading connection has them.
  struct Reading
  {
    VlmOgrConnectionPool *pool = nullptr;
    GDALDatasetH ds = nullptr;
    int generation = 0;
    ~Reading()
    {
      if ( ds )
        pool->release( ds, generation );
    }
  } reading;
  OGRLayerH layer = nullptr;
  if ( mValid && !mUpdateDs && !mTransactionDs && parsedWholeAtOpening() && stagesCommits() )
  {
    reading.pool = mPool.get();
    reading.ds = mPool->acquire( reading.generation );
    layer = reading.ds ? layerIn( reading.ds ) : nullptr;
  }
  else
    layer = mValid ? updateLayer() : nullptr;
  if ( !layer )
    return true;  // the writes report it
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  const int count = OGR_FD_GetFieldCount( defn );
  // the fields still to be added, as the file will make them
  QList<OGRFieldDefnH> added;
  for ( const VlmField &field : addedFields )
  {
    OGRFieldSubType sub = OFSTNone;
    OGRFieldDefnH fld = OGR_Fld_Create( field.name().toUtf8().constData(), VlmOgrFieldValue::fieldType( field.type(), field.subType(), sub ) );
    OGR_Fld_SetSubType( fld, sub );
    if ( field.length() > 0 )
      OGR_Fld_SetWidth( fld, field.length() );
    added << fld;
  }
  auto fieldAt = [&]( int index ) -> OGRFieldDefnH
  {
    if ( index >= 0 && index < count )
      return OGR_FD_GetFieldDefn( defn, index );
    return index >= count && index - count < added.size() ? added.at( index - count ) : nullptr;
  };
  QTextCodec *codec = writeCodec();
  bool ok = true;
  for ( const VlmFeature &feature : features )
  {
    const VlmAttributes attrs = feature.attributes();
    for ( int i = 0; i < attrs.size(); ++i )
      if ( OGRFieldDefnH fld = fieldAt( i ) )
        ok = checkFieldValue( fld, attrs.at( i ), codec, errors ) && ok;
  }
  for ( auto it = changes.constBegin(); it != changes.constEnd(); ++it )
    for ( auto c = it->constBegin(); c != it->constEnd(); ++c )
      if ( OGRFieldDefnH fld = fieldAt( c.key() ) )
        ok = checkFieldValue( fld, c.value(), codec, errors ) && ok;
  // (a CSV file's column that holds the geometry takes only what is a geometry)
  for ( const VlmFeature &feature : features )
    ok = checkCsvGeometryValues( mCsvColumns, mDriverName, defn, feature.attributes(), errors ) && ok;
  ok = checkCsvGeometryChanges( mCsvColumns, mDriverName, defn, changes, errors ) && ok;
  for ( OGRFieldDefnH fld : std::as_const( added ) )
    OGR_Fld_Destroy( fld );
  return ok;
}

bool VlmOgrProvider::checkFieldNames( const QMap<int, QString> &renamed, const QList<int> &deleted, const QList<VlmField> &addedFields,
                                      QStringList &errors )
{
  if ( renamed.isEmpty() || mDriverName != QLatin1String( "ESRI Shapefile" ) )
    return true;
  // the names as the dBase file keeps them: their first 10 bytes (renameAttributes() cuts them so)
  QTextCodec *codec = writeCodec();
  closeIdleUpdateDataset();
  auto cut = [codec]( QString name )
  {
    auto bytes = [codec]( const QString &text ) { return codec ? codec->fromUnicode( text ).size() : text.toUtf8().size(); };
    while ( bytes( name ) > 10 )
      name.chop( 1 );
    return name;
  };
  QStringList others;
  for ( int i = 0; i < mFields.count(); ++i )
    if ( !deleted.contains( i ) && !renamed.contains( i ) )
      others << mFields.at( i ).name();
  for ( const VlmField &field : addedFields )
    others << cut( field.name() );
  bool ok = true;
  QStringList finalNames;
  for ( auto it = renamed.constBegin(); it != renamed.constEnd(); ++it )
  {
    const QString name = cut( it.value() );
    const bool clash = std::any_of( others.begin(), others.end(), [&]( const QString &o ) { return o.compare( name, Qt::CaseInsensitive ) == 0; } )
                       || std::any_of( finalNames.begin(), finalNames.end(), [&]( const QString &o ) { return o.compare( name, Qt::CaseInsensitive ) == 0; } );
    if ( clash )
    {
      errors << QStringLiteral( "Field \"%1\" cannot be renamed to \"%2\": a shapefile keeps the first 10 characters, \"%3\", the name of another field" )
             .arg( it.key() < mFields.count() ? mFields.at( it.key() ).name() : QString(), it.value(), name );
      ok = false;
    }
    finalNames << name;
  }
  return ok;
}

QList<VlmFeatureId> VlmOgrProvider::takeRenumberingDeletions()
{
  QList<VlmFeatureId> deletions;
  deletions.swap( mRenumberingDeletions );
  return deletions;
}

bool VlmOgrProvider::storesFeature( VlmFeatureId fid ) const
{
  if ( !mValid || fid < 0 )
    return false;
  followFileChanges();
  QMutexLocker locker( &mMutex );
  const VlmOgrFeatureSource source( mPool, mLayerName, mLayerIndex, QString(), mFields, mCrs, mFamilyFilter >= 0, mWkbType, mFamilyFilter, mTakesNoGeometry );
  locker.unlock();
  VlmFeatureIterator it( new VlmOgrFeatureIterator( source, VlmFeatureRequest( fid ).setNoAttributes().setFlags( VlmFeatureRequest::NoGeometry ) ) );
  VlmFeature f;
  if ( it.nextFeature( f ) )
    return true;
  VlmFeatureReadCheck::finish( it, this, QObject::tr( "Looking up feature %1" ).arg( fid ) );
  return false;
}

QStringList VlmOgrProvider::takeWriteWarnings()
{
  const QStringList warnings = mWriteWarnings;
  mWriteWarnings.clear();
  return warnings;
}

bool VlmOgrProvider::setOgrField( OGRFeatureH f, int i, const QVariant &v, OGRFieldDefnH fld, QTextCodec *codec )
{
  QVariant value;
  QString error;
  if ( !toFieldValue( kindOf( fld ), v, value, error, codec, mDriverName == QLatin1String( "ESRI Shapefile" ) ) )
  {
    pushError( error );
    return false;
  }
  VlmOgrFieldValue::set( f, i, value );
  return true;
}

bool VlmOgrProvider::setOgrFields( OGRFeatureH f, const VlmAttributes &attributes, OGRFeatureDefnH defn )
{
  bool ok = true;
  QTextCodec *codec = writeCodec();
  const int count = OGR_FD_GetFieldCount( defn );
  for ( int i = 0; i < count; ++i )
  {
    const QVariant v = attributes.value( i );
    // a value never set leaves the field unset, so that the file's default applies (as with OGR);
    // a null value is written as NULL. A GeoJSON file has no defaults, and a feature without a
    // property may make a reader find the fields in another order: it is written as null there
    if ( !v.isValid() )
    {
      if ( mDriverName == QLatin1String( "GeoJSON" ) )
        OGR_F_SetFieldNull( f, i );
      continue;
    }
    if ( v.isNull() )
    {
      OGR_F_SetFieldNull( f, i );
      continue;
    }
    ok = setOgrField( f, i, v, OGR_FD_GetFieldDefn( defn, i ), codec ) && ok;
  }
  return ok;
}

namespace
{
  OGRGeometryH ogrGeometry( const VlmGeometry &geometry )
  {
    if ( geometry.isNull() )
      return nullptr;
    const QByteArray wkb = geometry.asWkb();
    OGRGeometryH g = nullptr;
    if ( OGR_G_CreateFromWkb( reinterpret_cast<const void *>( wkb.constData() ), nullptr, &g, wkb.size() ) != OGRERR_NONE )
      return nullptr;
    return g;
  }

  /**
   * \a written in the form that \a stored had: a file that holds single and multi geometries
   * side by side (GeoJSON, KML) is read as a layer of the multi type, and a feature stored with
   * one part goes back as it was stored while it still has one part. Takes \a written.
   */
  OGRGeometryH inStoredForm( OGRGeometryH written, OGRGeometryH stored )
  {
    if ( !written || !stored )
      return written;
    const OGRwkbGeometryType storedType = wkbFlatten( OGR_G_GetGeometryType( stored ) );
    const OGRwkbGeometryType writtenType = OGR_G_GetGeometryType( written );
    if ( OGR_GT_IsSubClassOf( storedType, wkbGeometryCollection ) || OGR_GT_GetCollection( storedType ) != wkbFlatten( writtenType )
         || OGR_G_GetGeometryCount( written ) != 1 )
      return written;
    return OGR_G_ForceTo( written, OGR_GT_SetModifier( storedType, OGR_GT_HasZ( writtenType ), OGR_GT_HasM( writtenType ) ), nullptr );
  }
} // namespace


VlmGeometry VlmOgrProvider::geometryForFile( const VlmGeometry &geometry ) const
{
  const VlmGeometry converted = convertToProviderType( geometry );
  // a table declared to hold single geometries, whose layer is of the multi type because some
  // records have several parts, keeps the geometries of one part in the declared form (as
  // ogr2ogr writes them); those of several parts are written whole
  if ( mDeclaredType != mWkbType && VlmWkbTypes::isSingleType( mDeclaredType ) && VlmWkbTypes::isMultiType( converted.wkbType() ) )
  {
    const VlmGeometry single = converted.convertToType( VlmWkbTypes::geometryType( mDeclaredType ), false );
    if ( !single.isNull() && VlmWkbTypes::flatType( single.wkbType() ) == VlmWkbTypes::flatType( mDeclaredType ) )
      return single;
  }
  return converted;
}

bool VlmOgrProvider::addFeatures( QList<VlmFeature> &flist, VlmFeatureSink::Flags flags )
{
  Q_UNUSED( flags )
  OGRLayerH layer = mValid ? updateLayer() : nullptr;
  if ( !layer )
  {
    pushError( QStringLiteral( "The data source %1 cannot be written" ).arg( mPath ) );
    return false;
  }
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  {
    // every value is checked before anything is written: a value that a field cannot hold
    // fails the whole call
    QStringList errors;
    QTextCodec *codec = writeCodec();
    bool valid = true;
    for ( const VlmFeature &feature : std::as_const( flist ) )
    {
      const VlmAttributes attrs = feature.attributes();
      if ( attrs.size() > mFields.count() )
      {
        errors << QStringLiteral( "A feature has %1 attributes, the layer %2 fields" ).arg( attrs.size() ).arg( mFields.count() );
        valid = false;
        continue;
      }
      for ( int i = 0; i < attrs.size() && i < OGR_FD_GetFieldCount( defn ); ++i )
        valid = checkFieldValue( OGR_FD_GetFieldDefn( defn, i ), attrs.at( i ), codec, errors ) && valid;
      valid = checkCsvGeometryValues( mCsvColumns, mDriverName, defn, attrs, errors ) && valid;
    }
    if ( !valid )
    {
      for ( const QString &e : std::as_const( errors ) )
        pushError( e );
      closeIdleUpdateDataset();
      return false;
    }
  }
  // A GeoJSON file whose features take their ids from an integer "id" property: a new feature's
  // id is that property, which OGR writes as it is. A feature given the id of another one is
  // refused: the file read again would hold two features with one id, and an edit of one of
  // them would land on the other. One without an id gets the next free id (OGR would number it
  // from 0 when it reads the file, as another feature without one).
  const int idProperty = mDriverName == QLatin1String( "GeoJSON" ) ? geoJsonIdProperty( layer ) : -1;
  QList<qint64> propertyIds;
  if ( idProperty >= 0 )
  {
    const QList<qint64> existing = featureIdsOf( layer );
    QSet<qint64> taken( existing.constBegin(), existing.constEnd() );
    OGRFieldDefnH idDefn = OGR_FD_GetFieldDefn( defn, idProperty );
    const QString idName = QString::fromUtf8( OGR_Fld_GetNameRef( idDefn ) );
    QStringList errors;
    for ( const VlmFeature &feature : std::as_const( flist ) )
    {
      const QVariant given = feature.attributes().value( idProperty );
      QVariant converted;
      QString error;
      if ( !given.isValid() || given.isNull() || !toFieldValue( kindOf( idDefn ), given, converted, error, nullptr, false ) )
      {
        propertyIds << -1;
        continue;
      }
      const qint64 id = converted.toLongLong();
      if ( taken.contains( id ) )
        errors << QStringLiteral( "The feature cannot be added to %1: its id %2 (the \"%3\" property, which gives the file's features "
                                  "their ids) is the id of another feature" ).arg( QFileInfo( mPath ).fileName() ).arg( id ).arg( idName );
      taken.insert( id );
      propertyIds << id;
    }
    if ( !errors.isEmpty() )
    {
      for ( const QString &e : std::as_const( errors ) )
        pushError( e );
      closeIdleUpdateDataset();
      return false;
    }
    qint64 next = 0;
    for ( qint64 id : std::as_const( taken ) )
      next = std::max( next, id + 1 );
    for ( qint64 &id : propertyIds )
    {
      if ( id < 0 )
        id = next++;
    }
  }
  // a GeoJSON file whose features carry ids: the new features get the next ids, so that the
  // file read again gives them the ids reported here (OGR numbers features without an id from 0)
  GIntBig nextFid = -1;
  if ( mDriverName == QLatin1String( "GeoJSON" ) && geoJsonFeaturesHaveIds() )
  {
    // GDAL's GeoJSON layer writes the features created after a field was added, in the same
    // opening of the file, without their ids: read again, they would take ids from 0, which
    // other features have
    if ( mStagedFieldsCreated )
    {
      pushError( QStringLiteral( "The features cannot be added to %1 in the commit that adds fields to it: GDAL would write them "
                                 "without their ids (the file's features carry ids). Commit the features first, then the new fields "
                                 "with their values (a field committed without values reads back as text)" )
                 .arg( QFileInfo( mPath ).fileName() ) );
      closeIdleUpdateDataset();
      return false;
    }
    GIntBig maxFid = -1;
    OGR_L_ResetReading( layer );
    while ( OGRFeatureH existing = OGR_L_GetNextFeature( layer ) )
    {
      maxFid = std::max( maxFid, OGR_F_GetFID( existing ) );
      OGR_F_Destroy( existing );
    }
    OGR_L_ResetReading( layer );
    nextFid = maxFid + 1;
  }
  // GDAL's CSV layer gives a feature it appends no id: its id is the number of its row, the
  // next after the last one
  GIntBig csvNextFid = -1;
  if ( mDriverName == QLatin1String( "CSV" ) )
  {
    csvNextFid = 1;
    OGR_L_ResetReading( layer );
    while ( OGRFeatureH existing = OGR_L_GetNextFeature( layer ) )
    {
      csvNextFid = std::max( csvNextFid, OGR_F_GetFID( existing ) + 1 );
      OGR_F_Destroy( existing );
    }
    OGR_L_ResetReading( layer );
  }
  WarningCollector warnings( mWriteWarnings, mStagedCommit ? &mStagedFailures : nullptr );
  // inside a running transaction the driver refuses a second one (and says so): none is asked for
  const bool transaction = !mEditTransaction && !mTransactionDs && OGR_L_StartTransaction( layer ) == OGRERR_NONE;
  mInLayerTransaction = transaction;
  bool result = true;
  for ( int n = 0; n < flist.size(); ++n )
  {
    VlmFeature &feature = flist[n];
    OGRFeatureH f = OGR_F_Create( defn );
    if ( nextFid >= 0 )
      OGR_F_SetFID( f, nextFid++ );
    if ( feature.attributes().size() > mFields.count() || !setOgrFields( f, feature.attributes(), defn ) )
    {
      OGR_F_Destroy( f );
      result = false;
      continue;
    }
    if ( idProperty >= 0 )
    {
      // the id is the property: the feature holds the one it was given
      OGR_F_SetFieldInteger64( f, idProperty, propertyIds.at( n ) );
      OGR_F_SetFID( f, propertyIds.at( n ) );
      if ( idProperty < feature.attributes().size() )
        feature.setAttribute( idProperty, propertyIds.at( n ) );
    }
    if ( feature.hasGeometry() && mWkbType != VlmWkbTypes::NoGeometry )
    {
      OGRGeometryH g = ogrGeometry( geometryForFile( feature.geometry() ) );
      if ( g )
        OGR_F_SetGeometryDirectly( f, g );
    }
    if ( mDriverName == QLatin1String( "CSV" ) )
    {
      // the columns that hold the geometry are written from it; without one, it is what they hold
      QString error;
      const bool inStep = feature.hasGeometry() ? mCsvColumns.columnsFromGeometry( f, error ) && mCsvColumns.geometryFromColumns( f, false, error )
                          : mCsvColumns.geometryFromColumns( f, true, error );
      if ( !inStep )
      {
        pushError( error );
        OGR_F_Destroy( f );
        result = false;
        continue;
      }
    }
    CPLErrorReset();
    const bool failed = OGR_L_CreateFeature( layer, f ) != OGRERR_NONE;
    if ( failed )
    {
      pushError( QStringLiteral( "OGR error creating feature: %1" ).arg( failureOn( updateDataset() ) ) );
      result = false;
    }
    else
    {
      GIntBig fid = OGR_F_GetFID( f );
      if ( csvNextFid >= 0 )
      {
        if ( fid < 0 )
          fid = csvNextFid;
        csvNextFid = std::max( csvNextFid, fid + 1 );
      }
      feature.setId( fid );
      feature.setValid( true );
    }
    OGR_F_Destroy( f );
    if ( stopWritingAfter( failed ) )
    {
      result = false;
      break;
    }
  }
  mInLayerTransaction = false;
  if ( transaction )
  {
    CPLErrorReset();
    if ( OGR_L_CommitTransaction( layer ) != OGRERR_NONE )
    {
      pushError( QStringLiteral( "The transaction could not be committed: %1" ).arg( failureOn( updateDataset() ) ) );
      result = false;
    }
  }
  dataWritten();
  return result;
}

namespace
{
  // A DEFAULT clause that names the time of writing.
  bool isTimeDefault( const QString &clause )
  {
    const QString c = clause.trimmed().toUpper();
    return c == QLatin1String( "CURRENT_TIMESTAMP" ) || c == QLatin1String( "CURRENT_DATE" ) || c == QLatin1String( "CURRENT_TIME" )
           || c.startsWith( QLatin1String( "STRFTIME(" ) ) || c.startsWith( QLatin1String( "(STRFTIME(" ) );
  }

  // The text of a literal DEFAULT clause: a quoted string without its quotes, a number as it is;
  // null for anything else.
  QString literalDefault( const QString &clause )
  {
    const QString c = clause.trimmed();
    if ( c.size() >= 2 && c.startsWith( '\'' ) && c.endsWith( '\'' ) )
      return c.mid( 1, c.size() - 2 ).replace( QLatin1String( "''" ), QLatin1String( "'" ) );
    bool number = false;
    c.toDouble( &number );
    if ( number )
      return c;
    const QString upper = c.toUpper();
    if ( upper == QLatin1String( "TRUE" ) || upper == QLatin1String( "FALSE" ) )
      return upper.toLower();
    return QString();
  }
}

int VlmOgrProvider::geoJsonIdProperty( OGRLayerH layer )
{
  const char *column = layer ? OGR_L_GetFIDColumn( layer ) : nullptr;
  if ( !column || !*column )
    return -1;
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  const int index = OGR_FD_GetFieldIndex( defn, column );
  if ( index < 0 )
    return -1;
  const OGRFieldType type = OGR_Fld_GetType( OGR_FD_GetFieldDefn( defn, index ) );
  return type == OFTInteger || type == OFTInteger64 ? index : -1;
}

QList<qint64> VlmOgrProvider::featureIdsOf( OGRLayerH layer, QHash<QString, qint64> *valueCounts )
{
  QList<qint64> ids;
  if ( !layer )
    return ids;
  OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
  const int fieldCount = OGR_FD_GetFieldCount( defn );
  QVector<qint64> counts( valueCounts ? fieldCount : 0, 0 );
  OGR_L_SetAttributeFilter( layer, nullptr );
  OGR_L_ResetReading( layer );
  while ( OGRFeatureH f = OGR_L_GetNextFeature( layer ) )
  {
    ids << OGR_F_GetFID( f );
    for ( int i = 0; i < counts.size(); ++i )
    {
      if ( OGR_F_IsFieldSetAndNotNull( f, i ) )
        ++counts[i];
    }
    OGR_F_Destroy( f );
  }
  OGR_L_ResetReading( layer );
  for ( int i = 0; i < counts.size(); ++i )
    valueCounts->insert( QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, i ) ) ), counts.at( i ) );
  return ids;
}

QString VlmOgrProvider::idsReadBackError( OGRLayerH written, const QList<qint64> &expectedIds, const QHash<QString, qint64> &expectedValues ) const
{
  QHash<QString, qint64> values;
  const QList<qint64> ids = featureIdsOf( written, &values );
  const QString file = QFileInfo( mPath ).fileName();
  QSet<qint64> seen;
  for ( qint64 id : ids )
  {
    if ( seen.contains( id ) )
      return QStringLiteral( "The edits could not be written: the written copy of %1 would give several features the id %2" ).arg( file ).arg( id );
    seen.insert( id );
  }
  // GDAL's writer treats a property named "id" as the feature's id: beside ids of the features'
  // own it writes one that equals the id as that id only, and a new feature without its id
  bool idProperty = false;
  for ( auto it = expectedValues.constBegin(); it != expectedValues.constEnd(); ++it )
    idProperty = idProperty || it.key().compare( QLatin1String( "id" ), Qt::CaseInsensitive ) == 0;
  idProperty = idProperty && geoJsonIdProperty( written ) < 0;
  const QString why = idProperty ? QStringLiteral( " (OGR writes the features of a file whose features have ids and an \"id\" property "
                                                   "without some of either)" )
                                 : QString();
  for ( auto it = expectedValues.constBegin(); it != expectedValues.constEnd(); ++it )
  {
    if ( values.value( it.key() ) != it.value() )
      return QStringLiteral( "The edits could not be written: the written copy of %1 would leave out values of the field \"%2\"%3" )
             .arg( file, it.key(), why );
  }
  const QSet<qint64> known( expectedIds.constBegin(), expectedIds.constEnd() );
  for ( qint64 id : ids )
  {
    if ( !known.contains( id ) )
      return QStringLiteral( "The edits could not be written: the written copy of %1 would give a feature the id %2, which none of its "
                             "features has%3" ).arg( file ).arg( id ).arg( why );
  }
  if ( ids.size() != expectedIds.size() || seen.size() != known.size() )
    return QStringLiteral( "The edits could not be written: the written copy of %1 does not give its features their ids%2" ).arg( file, why );
  return QString();
}

bool VlmOgrProvider::geoJsonFeaturesHaveIds()
{
  if ( mGeoJsonIds >= 0 )
    return mGeoJsonIds == 1;
  // the feature's own JSON tells whether it has an "id" member, which OGR reads as its id
  mGeoJsonIds = 0;
  const char *options[] = { "NATIVE_DATA=YES", nullptr };
  CPLPushErrorHandler( CPLQuietErrorHandler );
  GDALDatasetH ds = GDALOpenEx( mPath.toUtf8().constData(), GDAL_OF_VECTOR, nullptr, options, nullptr );
  CPLPopErrorHandler();
  if ( !ds )
    return false;
  OGRLayerH layer = layerIn( ds );
  if ( OGRFeatureH f = layer ? OGR_L_GetNextFeature( layer ) : nullptr )
  {
    const char *native = OGR_F_GetNativeData( f );
    if ( native )
    {
      const QJsonObject object = QJsonDocument::fromJson( QByteArray( native ) ).object();
      if ( object.value( QStringLiteral( "id" ) ).isDouble() )
        mGeoJsonIds = 1;
    }
    OGR_F_Destroy( f );
  }
  GDALClose( ds );
  return mGeoJsonIds == 1;
}

QVariant VlmOgrProvider::defaultValue( int fieldIndex ) const
{
  if ( fieldIndex < 0 || fieldIndex >= mDefaults.size() || fieldIndex >= mFields.count() || mDefaults.at( fieldIndex ).isEmpty() )
    return QVariant();
  const QString clause = mDefaults.at( fieldIndex ).trimmed();
  const QVariant::Type type = mFields.at( fieldIndex ).type();
  if ( isTimeDefault( clause ) )
  {
    // what the database writes: the time of writing, in UTC
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString upper = clause.toUpper();
    if ( type == QVariant::Date || upper == QLatin1String( "CURRENT_DATE" ) )
      return type == QVariant::DateTime ? QVariant( QDateTime( now.date(), QTime( 0, 0 ), Qt::UTC ) ) : QVariant( now.date() );
    if ( type == QVariant::Time || upper == QLatin1String( "CURRENT_TIME" ) )
      return QVariant( now.time() );
    if ( type == QVariant::String )
      return now.toString( Qt::ISODateWithMs );
    return now;
  }
  const QString literal = literalDefault( clause );
  if ( literal.isNull() )
    return QVariant();
  // the literal as a value of the field's type, as the file holds it
  FieldKind field;
  field.name = mFields.at( fieldIndex ).name();
  OGRFieldSubType sub = OFSTNone;
  field.type = VlmOgrFieldValue::fieldType( type, mFields.at( fieldIndex ).subType(), sub );
  field.sub = sub;
  QVariant converted;
  QString error;
  if ( !toFieldValue( field, literal, converted, error, nullptr, false ) )
    return QVariant();
  switch ( type )
  {
    case QVariant::Bool:
      return QVariant( converted.toLongLong() != 0 );
    case QVariant::Int:
      return QVariant( static_cast<int>( converted.toLongLong() ) );
    case QVariant::LongLong:
      return QVariant( converted.toLongLong() );
    default:
      return converted;
  }
}

QString VlmOgrProvider::defaultValueClause( int fieldIndex ) const
{
  if ( fieldIndex < 0 || fieldIndex >= mDefaults.size() )
    return QString();
  const QString clause = mDefaults.at( fieldIndex ).trimmed();
  return literalDefault( clause ).isNull() ? clause : QString();
}

QList<VlmFeatureId> VlmOgrProvider::shapefileRecordGaps( OGRLayerH layer )
{
  // the record's deletion mark is read with its attributes: only the geometry is skipped
  QList<VlmFeatureId> present;
  const char *ignored[] = { "OGR_GEOMETRY", "OGR_STYLE", nullptr };
  OGR_L_SetIgnoredFields( layer, ignored );
  OGR_L_SetAttributeFilter( layer, nullptr );
  OGR_L_ResetReading( layer );
  while ( OGRFeatureH f = OGR_L_GetNextFeature( layer ) )
  {
    present << OGR_F_GetFID( f );
    OGR_F_Destroy( f );
  }
  OGR_L_SetIgnoredFields( layer, nullptr );
  OGR_L_ResetReading( layer );
  std::sort( present.begin(), present.end() );
  QList<VlmFeatureId> gaps;
  VlmFeatureId next = 0;
  for ( VlmFeatureId fid : std::as_const( present ) )
  {
    while ( next < fid )
      gaps << next++;
    next = fid + 1;
  }
  return gaps;
}

bool VlmOgrProvider::deleteFeatures( const VlmFeatureIds &id )
{
  // a repacked shapefile, a GeoJSON file without ids and a CSV file (whose ids are its row
  // numbers) number their features afresh
  const bool renumbers = mDriverName == QLatin1String( "ESRI Shapefile" ) || mDriverName == QLatin1String( "CSV" )
                         || ( mDriverName == QLatin1String( "GeoJSON" ) && !geoJsonFeaturesHaveIds() );
  mRenumberingDeletions.clear();
  return editUpdateLayer( [&]( OGRLayerH layer )
  {
    bool result = true;
    const QList<VlmFeatureId> gaps = mDriverName == QLatin1String( "ESRI Shapefile" ) && !id.isEmpty() ? shapefileRecordGaps( layer ) : QList<VlmFeatureId>();
    for ( VlmFeatureId fid : id )
    {
      CPLErrorReset();
      const bool failed = OGR_L_DeleteFeature( layer, fid ) != OGRERR_NONE;
      if ( failed )
      {
        pushError( QStringLiteral( "OGR error deleting feature %1: %2" ).arg( fid ).arg( failureOn( updateDataset() ) ) );
        result = false;
      }
      else if ( renumbers )
        mRenumberingDeletions << fid;
      if ( stopWritingAfter( failed ) )
      {
        result = false;
        break;
      }
    }
    // the repack also drops the records deleted before (by another program) but still in the
    // files: the later features move down by those too
    if ( !mRenumberingDeletions.isEmpty() )
      mRenumberingDeletions << gaps;
    std::sort( mRenumberingDeletions.begin(), mRenumberingDeletions.end() );
    // (a staged copy is repacked when it is complete, see finishStagedCommit())
    mStagedRepack = mStagedRepack || mStagedCommit;
    if ( mDriverName == QLatin1String( "ESRI Shapefile" ) && !mStagedCommit )
    {
      // deleted records of a shapefile stay in its files until it is repacked (the format has
      // no transactions, so this runs after the deletions are written)
      // (GDAL reads the rest of the statement as the name, quotes included)
      const QString sql = QStringLiteral( "REPACK %1" ).arg( mLayerName );
      OGRLayerH r = GDALDatasetExecuteSQL( updateDataset(), sql.toUtf8().constData(), nullptr, nullptr );
      if ( r )
        GDALDatasetReleaseResultSet( updateDataset(), r );
    }
    recomputeStoredExtent();
    return result;
  } );
}

bool VlmOgrProvider::changeAttributeValues( const VlmChangedAttributesMap &attr_map )
{
  {
    // every value is checked before anything is written: a value that a field cannot hold
    // fails the whole call
    OGRLayerH layer = mValid ? updateLayer() : nullptr;
    if ( !layer )
      return false;
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
    QTextCodec *codec = writeCodec();
    QStringList errors;
    bool valid = true;
    // the property that gives a GeoJSON file's features their ids is each feature's id: a new
    // value would make it another feature (or a second one with an id already taken)
    const int idProperty = mDriverName == QLatin1String( "GeoJSON" ) ? geoJsonIdProperty( layer ) : -1;
    for ( auto it = attr_map.constBegin(); it != attr_map.constEnd(); ++it )
      for ( auto c = it->constBegin(); c != it->constEnd(); ++c )
      {
        if ( c.key() < 0 || c.key() >= OGR_FD_GetFieldCount( defn ) )
        {
          errors << QStringLiteral( "No field %1 to change in feature %2" ).arg( c.key() ).arg( it.key() );
          valid = false;
        }
        else if ( c.key() == idProperty )
        {
          QVariant converted;
          QString error;
          const bool same = c.value().isValid() && !c.value().isNull()
                            && toFieldValue( kindOf( OGR_FD_GetFieldDefn( defn, c.key() ) ), c.value(), converted, error, nullptr, false )
                            && converted.toLongLong() == it.key();
          if ( !same )
          {
            errors << QStringLiteral( "The \"%1\" property of feature %2 of %3 cannot be changed: it gives the file's features their ids" )
                      .arg( QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( defn, c.key() ) ) ) ).arg( it.key() )
                      .arg( QFileInfo( mPath ).fileName() );
            valid = false;
          }
        }
        else
          valid = checkFieldValue( OGR_FD_GetFieldDefn( defn, c.key() ), c.value(), codec, errors ) && valid;
      }
    valid = checkCsvGeometryChanges( mCsvColumns, mDriverName, defn, attr_map, errors ) && valid;
    if ( !valid )
    {
      for ( const QString &e : std::as_const( errors ) )
        pushError( e );
      closeIdleUpdateDataset();
      return false;
    }
  }
  return editUpdateLayer( [&]( OGRLayerH layer )
  {
    bool result = true;
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
    QTextCodec *codec = writeCodec();
    for ( auto it = attr_map.constBegin(); it != attr_map.constEnd(); ++it )
    {
      CPLErrorReset();
      OGRFeatureH f = OGR_L_GetFeature( layer, it.key() );
      if ( !f )
      {
        // a feature that is not there, or one that could not be read (a lock, an I/O error)
        const QString reason = failureOn( updateDataset() );
        pushError( reason.isEmpty() ? QStringLiteral( "No feature %1 to change" ).arg( it.key() )
                   : QStringLiteral( "OGR error reading feature %1 to change it: %2" ).arg( it.key() ).arg( reason ) );
        result = false;
        continue;
      }
      // only the changed fields are written: the others are left as they are
      bool geometryColumns = false;
      for ( auto c = it.value().constBegin(); c != it.value().constEnd(); ++c )
      {
        if ( !c.value().isValid() || c.value().isNull() )
          OGR_F_SetFieldNull( f, c.key() );
        else if ( !setOgrField( f, c.key(), c.value(), OGR_FD_GetFieldDefn( defn, c.key() ), codec ) )
          result = false;
        geometryColumns = geometryColumns || ( mDriverName == QLatin1String( "CSV" ) && mCsvColumns.holdsGeometry( c.key() ) );
      }
      // a CSV file's column that holds the geometry changes the geometry (which its writer writes the column from)
      QString error;
      if ( geometryColumns && !mCsvColumns.geometryFromColumns( f, true, error ) )
      {
        pushError( error );
        result = false;
        OGR_F_Destroy( f );
        continue;
      }
      CPLErrorReset();
      const bool failed = OGR_L_SetFeature( layer, f ) != OGRERR_NONE;
      if ( failed )
      {
        pushError( QStringLiteral( "OGR error changing feature %1: %2" ).arg( it.key() ).arg( failureOn( updateDataset() ) ) );
        result = false;
      }
      OGR_F_Destroy( f );
      if ( stopWritingAfter( failed ) )
      {
        result = false;
        break;
      }
    }
    return result;
  } );
}

bool VlmOgrProvider::changeGeometryValues( const VlmGeometryMap &geometry_map )
{
  // a geometry that grows is written at the end of a shapefile's .shp, leaving its old place unused
  mStagedRepack = mStagedRepack || mStagedCommit;
  return editUpdateLayer( [&]( OGRLayerH layer )
  {
    bool result = true;
    for ( auto it = geometry_map.constBegin(); it != geometry_map.constEnd(); ++it )
    {
      CPLErrorReset();
      OGRFeatureH f = OGR_L_GetFeature( layer, it.key() );
      if ( !f )
      {
        const QString reason = failureOn( updateDataset() );
        pushError( reason.isEmpty() ? QStringLiteral( "No feature %1 to change" ).arg( it.key() )
                   : QStringLiteral( "OGR error reading feature %1 to change its geometry: %2" ).arg( it.key() ).arg( reason ) );
        result = false;
        continue;
      }
      OGR_F_SetGeometryDirectly( f, inStoredForm( ogrGeometry( geometryForFile( it.value() ) ), OGR_F_GetGeometryRef( f ) ) );
      // a CSV file's columns that hold the geometry are written from it
      QString error;
      if ( mDriverName == QLatin1String( "CSV" ) && !mCsvColumns.columnsFromGeometry( f, error ) )
      {
        pushError( QStringLiteral( "The geometry of feature %1 cannot be written: %2" ).arg( it.key() ).arg( error ) );
        OGR_F_Destroy( f );
        result = false;
        continue;
      }
      CPLErrorReset();
      const bool failed = OGR_L_SetFeature( layer, f ) != OGRERR_NONE;
      if ( failed )
      {
        pushError( QStringLiteral( "OGR error changing the geometry of feature %1: %2" ).arg( it.key() ).arg( failureOn( updateDataset() ) ) );
        result = false;
      }
      OGR_F_Destroy( f );
      if ( stopWritingAfter( failed ) )
      {
        result = false;
        break;
      }
    }
    recomputeStoredExtent();
    return result;
  } );
}

void VlmOgrProvider::recomputeStoredExtent()
{
  // A shapefile's header and a GeoPackage's contents table keep the layer's extent, which OGR
  // grows with new geometries but never shrinks: after a geometry moved or a feature was deleted
  // it is computed again from the features, so that a reader is not given the old one.
  if ( mDriverName != QLatin1String( "ESRI Shapefile" ) && mDriverName != QLatin1String( "GPKG" ) )
    return;
  // OGR takes the rest of the statement as the layer's name, as it is (no quotes)
  const QString sql = QStringLiteral( "RECOMPUTE EXTENT ON %1" ).arg( mLayerName );
  OGRLayerH r = GDALDatasetExecuteSQL( updateDataset(), sql.toUtf8().constData(), nullptr, nullptr );
  if ( r )
    GDALDatasetReleaseResultSet( updateDataset(), r );
}

QString VlmOgrProvider::fieldAdditionRefusal() const
{
  // OGR only appends features to a GeoJSON sequence: the ones it holds are never written again,
  // so a new field would be in no feature of the file (and gone when it is read again)
  if ( mDriverName == QLatin1String( "GeoJSONSeq" ) )
    return QStringLiteral( "%1 is a GeoJSON sequence, to which features are only appended: the features it holds cannot be given a "
                           "new field, so no field can be added" )
           .arg( QFileInfo( mPath ).fileName() );
  return QString();
}

bool VlmOgrProvider::addAttributes( const QList<VlmField> &attributes )
{
  if ( !attributes.isEmpty() && !fieldAdditionRefusal().isEmpty() )
  {
    pushError( fieldAdditionRefusal() );
    return false;
  }
  OGRLayerH layer = mValid ? updateLayer() : nullptr;
  if ( !layer )
    return false;
  bool result = true;
  QList<int> createdIndexes;
  for ( const VlmField &field : attributes )
  {
    OGRFieldSubType sub = OFSTNone;
    OGRFieldType type = VlmOgrFieldValue::fieldType( field.type(), field.subType(), sub );
    if ( type == OFTStringList || type == OFTIntegerList || type == OFTInteger64List || type == OFTRealList )
    {
      // a format without list fields keeps a list as its text
      GDALDriverH driver = GDALGetDriverByName( mDriverName.toUtf8().constData() );
      const char *types = driver ? GDALGetMetadataItem( driver, GDAL_DMD_CREATIONFIELDDATATYPES, nullptr ) : nullptr;
      if ( !types || !QString::fromUtf8( types ).split( ' ' ).contains( QString::fromUtf8( OGR_GetFieldTypeName( type ) ) ) )
        type = OFTString;
    }
    OGRFieldDefnH fld = OGR_Fld_Create( field.name().toUtf8().constData(), type );
    OGR_Fld_SetSubType( fld, sub );
    if ( field.length() > 0 )
      OGR_Fld_SetWidth( fld, field.length() );
    if ( field.precision() > 0 )
      OGR_Fld_SetPrecision( fld, field.precision() );
    WarningCollector warnings( mWriteWarnings );
    if ( OGR_L_CreateField( layer, fld, true ) != OGRERR_NONE )
    {
      pushError( QStringLiteral( "OGR error creating field %1: %2" ).arg( field.name(), failureOn( updateDataset() ) ) );
      result = false;
    }
    else
    {
      QString typeName;
      QVariant::Type subType = QVariant::Invalid;
      OGRFieldDefnH created = OGR_FD_GetFieldDefn( OGR_L_GetLayerDefn( layer ), OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layer ) ) - 1 );
      const QVariant::Type vt = variantType( created, typeName, subType );
      // the name the file holds (a shapefile keeps 10 characters), which is the one a reader finds
      const QString name = QString::fromUtf8( OGR_Fld_GetNameRef( created ) );
      if ( name != field.name() )
        mWriteWarnings << QStringLiteral( "Field \"%1\" is named \"%2\" in the file" ).arg( field.name(), name );
      mFields.append( VlmField( name, vt, typeName, OGR_Fld_GetWidth( created ), OGR_Fld_GetPrecision( created ), QString(), subType ),
                      VlmFields::OriginProvider, mFields.count() );
      mDefaults << QString();
      mCsvColumns.fieldAdded();
      createdIndexes << OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layer ) ) - 1;
    }
    OGR_Fld_Destroy( fld );
  }
  if ( !createdIndexes.isEmpty() && mDriverName == QLatin1String( "GeoJSON" ) && !writeNullValues( layer, createdIndexes ) )
  {
    pushError( QStringLiteral( "OGR error writing the new fields' null values: %1" ).arg( failureOn( updateDataset() ) ) );
    result = false;
  }
  if ( !createdIndexes.isEmpty() && mDriverName == QLatin1String( "GeoJSON" ) && mStagedCommit )
    mStagedFieldsCreated = true;
  mFieldsWritten = mFieldsWritten || !createdIndexes.isEmpty();
  dataWritten();
  return result;
}

namespace
{
  // A copy of a field definition with everything a table keeps of it.
  OGRFieldDefnH copyFieldDefn( OGRFieldDefnH fld )
  {
    OGRFieldDefnH copy = OGR_Fld_Create( OGR_Fld_GetNameRef( fld ), OGR_Fld_GetType( fld ) );
    OGR_Fld_SetSubType( copy, OGR_Fld_GetSubType( fld ) );
    OGR_Fld_SetWidth( copy, OGR_Fld_GetWidth( fld ) );
    OGR_Fld_SetPrecision( copy, OGR_Fld_GetPrecision( fld ) );
    OGR_Fld_SetJustify( copy, OGR_Fld_GetJustify( fld ) );
    OGR_Fld_SetDefault( copy, OGR_Fld_GetDefault( fld ) );
    OGR_Fld_SetNullable( copy, OGR_Fld_IsNullable( fld ) );
    OGR_Fld_SetUnique( copy, OGR_Fld_IsUnique( fld ) );
    return copy;
  }

}

bool VlmOgrProvider::writeNullValues( OGRLayerH layer, const QList<int> &fieldIndexes )
{
  // A GeoJSON file has no list of fields: a field is there when a feature has the property. A
  // new field is written as null in every feature, so that the file read again still has it.
  for ( qint64 fid : featureIdsOf( layer ) )
  {
    OGRFeatureH f = OGR_L_GetFeature( layer, fid );
    if ( !f )
      continue;
    for ( int index : fieldIndexes )
      OGR_F_SetFieldNull( f, index );
    const OGRErr err = OGR_L_SetFeature( layer, f );
    OGR_F_Destroy( f );
    if ( err != OGRERR_NONE )
    {
      OGR_L_ResetReading( layer );
      return false;
    }
  }
  OGR_L_ResetReading( layer );
  return true;
}

bool VlmOgrProvider::deleteAttributes( const VlmAttributeIds &attributes )
{
  OGRLayerH layer = mValid ? updateLayer() : nullptr;
  if ( !layer )
    return false;
  QList<int> indexes = attributes.values();
  std::sort( indexes.begin(), indexes.end(), std::greater<int>() );
  bool result = true;
  for ( int idx : indexes )
  {
    // inside a transaction a rollback can bring the field back: its definition is kept for then
    OGRFieldDefnH copy = mTransactionDs && idx >= 0 && idx < OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layer ) )
                         ? copyFieldDefn( OGR_FD_GetFieldDefn( OGR_L_GetLayerDefn( layer ), idx ) ) : nullptr;
    if ( idx < 0 || idx >= mFields.count() || OGR_L_DeleteField( layer, idx ) != OGRERR_NONE )
    {
      if ( copy )
        OGR_Fld_Destroy( copy );
      result = false;
      continue;
    }
    if ( copy )
      mDeletedFieldDefns << copy;
    mCsvColumns.fieldDeleted( idx );
    mFields.remove( idx );
    if ( idx < mDefaults.size() )
      mDefaults.removeAt( idx );
    mFieldsWritten = true;
  }
  dataWritten();
  return result;
}

bool VlmOgrProvider::renameAttributes( const QMap<int, QString> &renamedAttributes )
{
  OGRLayerH layer = mValid ? updateLayer() : nullptr;
  if ( !layer )
    return false;
  bool result = true;
  if ( mDriverName == QLatin1String( "CSV" ) && !renamedAttributes.isEmpty() && !touchCsvFeatures( layer, featureIdsOf( layer ) ) )
  {
    pushError( QStringLiteral( "OGR error renaming fields: the features of %1 cannot be read: %2" ).arg( QFileInfo( mPath ).fileName(), lastError() ) );
    dataWritten();
    return false;
  }
  for ( auto it = renamedAttributes.constBegin(); it != renamedAttributes.constEnd(); ++it )
  {
    if ( it.key() < 0 || it.key() >= mFields.count() )
    {
      result = false;
      continue;
    }
    QString newName = it.value();
    if ( mDriverName == QLatin1String( "ESRI Shapefile" ) )
    {
      // a dBase column name holds 10 bytes: the name is cut as OGR cuts the names of new fields,
      // and refused when the cut name is another field's
      QTextCodec *codec = writeCodec();
      auto bytes = [codec]( const QString &text ) { return codec ? codec->fromUnicode( text ).size() : text.toUtf8().size(); };
      while ( bytes( newName ) > 10 )
        newName.chop( 1 );
      if ( newName != it.value() )
      {
        for ( int i = 0; i < mFields.count(); ++i )
        {
          if ( i != it.key() && mFields.at( i ).name().compare( newName, Qt::CaseInsensitive ) == 0 )
          {
            pushError( QStringLiteral( "Field \"%1\" cannot be renamed to \"%2\": a shapefile keeps the first 10 characters, \"%3\", the name of another field" )
                       .arg( mFields.at( it.key() ).name(), it.value(), newName ) );
            newName.clear();
            break;
          }
        }
        if ( newName.isEmpty() )
        {
          result = false;
          continue;
        }
      }
    }
    // a field renamed to the name it has is left alone: OGR would rebuild a GeoPackage's table
    // for it, which starts its feature ids again after the highest one there
    OGRFieldDefnH current = it.key() < OGR_FD_GetFieldCount( OGR_L_GetLayerDefn( layer ) ) ? OGR_FD_GetFieldDefn( OGR_L_GetLayerDefn( layer ), it.key() ) : nullptr;
    if ( current && QString::fromUtf8( OGR_Fld_GetNameRef( current ) ) == newName )
      continue;
    OGRFieldDefnH fld = OGR_Fld_Create( newName.toUtf8().constData(), OFTString );
    WarningCollector warnings( mWriteWarnings );
    if ( OGR_L_AlterFieldDefn( layer, it.key(), fld, ALTER_NAME_FLAG ) != OGRERR_NONE )
    {
      pushError( QStringLiteral( "OGR error renaming field %1 to %2: %3" ).arg( mFields.at( it.key() ).name(), it.value(), failureOn( updateDataset() ) ) );
      result = false;
    }
    else
    {
      // the name the file holds, which may be shorter than the one asked for
      const QString name = QString::fromUtf8( OGR_Fld_GetNameRef( OGR_FD_GetFieldDefn( OGR_L_GetLayerDefn( layer ), it.key() ) ) );
      if ( name != it.value() )
        mWriteWarnings << QStringLiteral( "Field \"%1\" is named \"%2\" in the file" ).arg( it.value(), name );
      VlmFields renamed;
      for ( int i = 0; i < mFields.count(); ++i )
      {
        VlmField f = mFields.at( i );
        if ( i == it.key() )
          f.setName( name );
        renamed.append( f, VlmFields::OriginProvider, i );
      }
      mFields = renamed;
      mFieldsWritten = true;
    }
    OGR_Fld_Destroy( fld );
  }
  dataWritten();
  return result;
}

bool VlmOgrProvider::createSpatialIndex()
{
  if ( mDriverName != QLatin1String( "ESRI Shapefile" ) )
    return false;
  OGRLayerH layer = mValid ? updateLayer() : nullptr;
  if ( !layer )
    return false;
  const QString sql = QStringLiteral( "CREATE SPATIAL INDEX ON \"%1\"" ).arg( QString( mLayerName ).replace( '"', QLatin1String( "\"\"" ) ) );
  OGRLayerH r = GDALDatasetExecuteSQL( updateDataset(), sql.toUtf8().constData(), nullptr, nullptr );
  if ( r )
    GDALDatasetReleaseResultSet( updateDataset(), r );
  dataWritten();
  return true;
}

namespace
{
  // What a file's layer can write, found by opening the file for update (as costly as opening
  // it again), kept for the providers that open the same unchanged file later: a project or a
  // server opens the same files again and again.
  QMutex sCapabilitiesMutex;
  QHash<QString, int> sCapabilitiesByFile;

  QString capabilitiesKey( const QString &path, const QString &layerName, int layerIndex, const QString &driver )
  {
    const QFileInfo info( path );
    if ( !info.isFile() )
      return QString();
    const QChar sep( '|' );
    return info.absoluteFilePath() + sep + layerName + sep + QString::number( layerIndex ) + sep + driver + sep
           + QString::number( info.lastModified().toMSecsSinceEpoch() ) + sep + QString::number( info.size() ) + sep
           + ( info.isWritable() ? QLatin1Char( 'w' ) : QLatin1Char( 'r' ) );
  }
}

int VlmOgrProvider::writeCapabilitiesOf( OGRLayerH layer, const QString &driver )
{
  Capabilities caps = NoCapabilities;
  // some drivers (SQLite) find the feature id column only once the definition is read
  OGR_L_GetLayerDefn( layer );
  if ( OGR_L_TestCapability( layer, OLCSequentialWrite ) )
    caps |= AddFeatures;
  if ( OGR_L_TestCapability( layer, OLCDeleteFeature ) )
    caps |= DeleteFeatures;
  if ( OGR_L_TestCapability( layer, OLCRandomWrite ) )
    caps |= ChangeAttributeValues | ChangeGeometries | ChangeFeatures;
  if ( OGR_L_TestCapability( layer, OLCCreateField ) )
    caps |= AddAttributes;
  if ( OGR_L_TestCapability( layer, OLCDeleteField ) )
    caps |= DeleteAttributes;
  if ( OGR_L_TestCapability( layer, OLCAlterFieldDefn ) )
    caps |= RenameAttributes;
  if ( driver == QLatin1String( "ESRI Shapefile" ) )
    caps |= CreateSpatialIndex;
  if ( OGR_L_TestCapability( layer, OLCTransactions ) )
    caps |= TransactionSupport;
  return static_cast<int>( caps );
}

int VlmOgrProvider::writeCapabilitiesOfDriver( const QString &driver )
{
  static QMutex mutex;
  static QHash<QString, int> known;
  QMutexLocker locker( &mutex );
  auto it = known.constFind( driver );
  if ( it != known.constEnd() )
    return it.value();
  // a file of one point with one field, made by the driver in memory and opened for update
  int caps = 0;
  GDALDriverH gdalDriver = GDALGetDriverByName( driver.toUtf8().constData() );
  const QByteArray extension = gdalDriver ? QByteArray( GDALGetMetadataItem( gdalDriver, GDAL_DMD_EXTENSION, nullptr ) ) : QByteArray();
  // (in a folder of its own: some drivers write files beside it, a GML file its schema)
  const QByteArray folder( "/vsimem/velm_write_capabilities" );
  const QByteArray path = folder + "/probe." + ( extension.isEmpty() ? QByteArray( "dat" ) : extension );
  VSIMkdir( folder.constData(), 0755 );
  CPLPushErrorHandler( CPLQuietErrorHandler );
  if ( GDALDatasetH created = gdalDriver && GDALGetMetadataItem( gdalDriver, GDAL_DCAP_CREATE, nullptr )
                              ? GDALCreate( gdalDriver, path.constData(), 0, 0, 0, GDT_Unknown, nullptr ) : nullptr )
  {
    bool made = false;
    if ( OGRLayerH layer = GDALDatasetCreateLayer( created, "probe", nullptr, wkbPoint, nullptr ) )
    {
      OGRFieldDefnH fld = OGR_Fld_Create( "name", OFTString );
      OGR_L_CreateField( layer, fld, true );
      OGR_Fld_Destroy( fld );
      OGRFeatureH f = OGR_F_Create( OGR_L_GetLayerDefn( layer ) );
      OGR_F_SetFieldString( f, 0, "a" );
      OGRGeometryH point = OGR_G_CreateGeometry( wkbPoint );
      OGR_G_SetPoint_2D( point, 0, 1, 2 );
      OGR_F_SetGeometryDirectly( f, point );
      made = OGR_L_CreateFeature( layer, f ) == OGRERR_NONE;
      OGR_F_Destroy( f );
    }
    GDALClose( created );
    if ( GDALDatasetH updated = made ? GDALOpenEx( path.constData(), GDAL_OF_VECTOR | GDAL_OF_UPDATE, nullptr, nullptr, nullptr ) : nullptr )
    {
      if ( OGRLayerH layer = GDALDatasetGetLayerCount( updated ) > 0 ? GDALDatasetGetLayer( updated, 0 ) : nullptr )
        caps = writeCapabilitiesOf( layer, driver );
      GDALClose( updated );
    }
  }
  CPLPopErrorHandler();
  VSIRmdirRecursive( folder.constData() );
  known.insert( driver, caps );
  return caps;
}

bool VlmOgrProvider::parsedWholeAtOpening() const
{
  // a file named by its path: a folder, an archive member or a database keeps the usual way
  return mNamesFile && ( mDriverName == QLatin1String( "GeoJSON" ) || mDriverName == QLatin1String( "TopoJSON" )
                         || mDriverName == QLatin1String( "KML" ) || mDriverName == QLatin1String( "LIBKML" )
                         || mDriverName == QLatin1String( "GML" ) );
}

QString VlmOgrProvider::editingRefusal() const
{
  if ( mValid && mDriverName == QLatin1String( "FlatGeobuf" ) && !mTransactionDs )
    return QStringLiteral( "FlatGeobuf files are read only: GDAL updates them in place, and the file it leaves does not hold "
                           "the edits (deleted features stay). Write an edited copy with the vector file writer instead" );
  if ( mValid && libKmlAddsAltitudes() )
    return QStringLiteral( "GDAL's LIBKML driver writes every coordinate with an altitude: an edit would rewrite the file's "
                           "2D features as 3D ones (z = 0). Write an edited copy with the vector file writer instead" );
  if ( !mValid || ( capabilities() & EditingCapabilities ) )
    return QString();
  const QFileInfo info( mPath );
  if ( !mPath.startsWith( QLatin1String( "/vsi" ) ) && info.exists() && !info.isWritable() )
    return QStringLiteral( "%1 may not be written" ).arg( mPath );
  if ( mPath.startsWith( QLatin1String( "/vsi" ) ) && !mPath.startsWith( QLatin1String( "/vsimem/" ) ) )
    return QStringLiteral( "GDAL does not write into %1" ).arg( mPath.section( QLatin1Char( '/' ), 0, 1 ) + QLatin1Char( '/' ) );
  GDALDriverH driver = GDALGetDriverByName( mDriverName.toUtf8().constData() );
  const bool creates = driver && ( GDALGetMetadataItem( driver, GDAL_DCAP_CREATE, nullptr ) || GDALGetMetadataItem( driver, GDAL_DCAP_CREATECOPY, nullptr ) );
  if ( !creates )
    return QStringLiteral( "GDAL's %1 driver reads this format but does not write it" ).arg( mDriverName );
  return QStringLiteral( "GDAL's %1 driver writes new files of this format but does not change an existing one" ).arg( mDriverName );
}

bool VlmOgrProvider::libKmlAddsAltitudes() const
{
  // LIBKML writes the whole file anew at each update, every coordinate with an altitude: a
  // layer whose features are not all 3D would not read back as it was
  return mDriverName == QLatin1String( "LIBKML" ) && !mTransactionDs && !VlmWkbTypes::hasZ( mWkbType );
}

VlmVectorDataProvider::Capabilities VlmOgrProvider::capabilities() const
{
  if ( !mValid )
    return NoCapabilities;
  if ( mCapabilities >= 0 )
    return Capabilities( mCapabilities );
  const QString key = mTransactionDs ? QString() : capabilitiesKey( mPath, mLayerName, mLayerIndex, mDriverName );
  if ( !key.isEmpty() )
  {
    QMutexLocker locker( &sCapabilitiesMutex );
    auto it = sCapabilitiesByFile.constFind( key );
    if ( it != sCapabilitiesByFile.constEnd() )
    {
      mCapabilities = it.value();
      return Capabilities( mCapabilities );
    }
  }
  Capabilities caps = SelectAtId;
  VlmOgrProvider *self = const_cast<VlmOgrProvider *>( this );
  if ( parsedWholeAtOpening() )
  {
    // A driver that parses the whole file at each opening is not asked of this file opened for
    // update (a second parse of a file that may be large): what it writes is the same for
    // every file, asked once of a small file of its own; this file must be writable.
    if ( QFileInfo( mPath ).isWritable() )
      caps |= Capabilities( writeCapabilitiesOfDriver( mDriverName ) );
  }
  else
  {
    // what the format can write is asked of a dataset opened for update
    const bool wasOpen = mUpdateDs != nullptr;
    if ( OGRLayerH layer = self->updateLayer() )
    {
      caps |= Capabilities( writeCapabilitiesOf( layer, mDriverName ) );
      if ( !wasOpen && mUpdateMode == 0 )
      {
        GDALClose( self->mUpdateDs );
        self->mUpdateDs = nullptr;
      }
    }
    self->mUpdateTried = false;
  }
  if ( ( caps & AddAttributes ) && !fieldAdditionRefusal().isEmpty() )
    caps &= ~Capabilities( AddAttributes );
  if ( libKmlAddsAltitudes() )
    caps = SelectAtId;
  mCapabilities = static_cast<int>( caps );
  if ( !key.isEmpty() )
  {
    QMutexLocker locker( &sCapabilitiesMutex );
    // a bounded memory: the oldest files are not worth tracking one by one
    if ( sCapabilitiesByFile.size() >= 1024 )
      sCapabilitiesByFile.clear();
    sCapabilitiesByFile.insert( key, mCapabilities );
  }
  return caps;
}

VlmTransaction *VlmOgrProvider::transaction() const
{
  return mTransaction.data();
}

bool VlmOgrProvider::setTransaction( VlmTransaction *transaction )
{
  if ( transaction == mTransaction )
    return true;
  if ( mTransactionDs )
    return false;  // a running transaction keeps its providers until it ends
  mTransaction = transaction;
  return true;
}

void VlmOgrProvider::useTransactionDataset( GDALDatasetH dataset, QRecursiveMutex *lock )
{
  if ( !dataset && mTransactionDs )
  {
    mTransactionDs = nullptr;
    mTransactionLock = nullptr;
    mPool->setShared( nullptr, nullptr );
    for ( OGRFieldDefnH fld : std::as_const( mDeletedFieldDefns ) )
      OGR_Fld_Destroy( fld );
    mDeletedFieldDefns.clear();
    // what the transaction wrote (or rolled back) is read afresh
    reloadData();
    mCapabilities = -1;
    return;
  }
  if ( dataset )
  {
    if ( mUpdateDs )
    {
      // the provider's own connection would wait for the transaction's lock
      GDALClose( mUpdateDs );
      mUpdateDs = nullptr;
      mUpdateTried = false;
    }
    mTransactionDs = dataset;
    mTransactionLock = lock;
    mPool->setShared( dataset, lock );
    reloadData();
  }
}

OGRLayerH VlmOgrProvider::layerIn( GDALDatasetH ds ) const
{
  return mLayerName.isEmpty() ? GDALDatasetGetLayer( ds, mLayerIndex ) : GDALDatasetGetLayerByName( ds, mLayerName.toUtf8().constData() );
}

QHash<QString, OGRFieldSubType> VlmOgrProvider::ogrFieldSubTypes() const
{
  QHash<QString, OGRFieldSubType> out;
  if ( !mValid )
    return out;
  int generation = 0;
  GDALDatasetH ds = mPool->acquire( generation );
  if ( OGRLayerH layer = ds ? layerIn( ds ) : nullptr )
  {
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
    for ( int i = 0; i < OGR_FD_GetFieldCount( defn ); ++i )
    {
      OGRFieldDefnH fd = OGR_FD_GetFieldDefn( defn, i );
      if ( OGR_Fld_GetSubType( fd ) != OFSTNone )
        out.insert( QString::fromUtf8( OGR_Fld_GetNameRef( fd ) ), OGR_Fld_GetSubType( fd ) );
    }
  }
  if ( ds )
    mPool->release( ds, generation );
  return out;
}

bool VlmOgrProvider::refreshFields()
{
  if ( !mValid )
    return false;
  int generation = 0;
  GDALDatasetH ds = mPool->acquire( generation );
  if ( !ds )
    return false;
  OGRLayerH layer = layerIn( ds );
  bool changed = false;
  if ( layer )
  {
    QStringList defaults;
    const VlmFields fields = fieldsOf( OGR_L_GetLayerDefn( layer ), defaults );
    QMutexLocker locker( &mMutex );
    changed = !( fields == mFields );
    if ( changed )
    {
      mFields = fields;
      mDefaults = defaults;
      mGeoJsonIds = -1;
    }
  }
  mPool->release( ds, generation );
  if ( changed )
    clearMinMaxCache();
  return changed;
}

void VlmOgrProvider::discardDeletedField( const QString &name )
{
  for ( int i = mDeletedFieldDefns.size() - 1; i >= 0; --i )
  {
    if ( QString::fromUtf8( OGR_Fld_GetNameRef( mDeletedFieldDefns.at( i ) ) ) == name )
    {
      OGR_Fld_Destroy( mDeletedFieldDefns.takeAt( i ) );
      return;
    }
  }
}

bool VlmOgrProvider::restoreDeletedField( int index, const QString &name )
{
  if ( !mTransactionDs || ( mDriverName != QLatin1String( "GPKG" ) && mDriverName != QLatin1String( "SQLite" ) ) )
    return false;
  OGRFieldDefnH saved = nullptr;
  for ( int i = mDeletedFieldDefns.size() - 1; i >= 0 && !saved; --i )
  {
    if ( QString::fromUtf8( OGR_Fld_GetNameRef( mDeletedFieldDefns.at( i ) ) ) == name )
      saved = mDeletedFieldDefns.takeAt( i );
  }
  if ( !saved )
    return false;
  QMutexLocker locker( mTransactionLock );
  OGRLayerH layer = updateLayer();
  OGRFeatureDefnH defn = layer ? OGR_L_GetLayerDefn( layer ) : nullptr;
  bool ok = defn && OGR_FD_GetFieldIndex( defn, name.toUtf8().constData() ) < 0;
  if ( ok )
  {
    // The dataset adds a field at the end of the table: the restored column steps aside under a
    // name of its own, the field is added, takes the restored values and goes back to its place.
    const QByteArray table = VlmExpression::quotedColumnRef( QString::fromUtf8( OGR_L_GetName( layer ) ) ).toUtf8();
    QString asideName = name + QStringLiteral( "_velm_restored" );
    while ( OGR_FD_GetFieldIndex( defn, asideName.toUtf8().constData() ) >= 0 )
      asideName += QLatin1Char( '_' );
    const QByteArray column = VlmExpression::quotedColumnRef( name ).toUtf8();
    const QByteArray aside = VlmExpression::quotedColumnRef( asideName ).toUtf8();
    auto run = [this]( const QByteArray &sql ) {
      CPLErrorReset();
      OGRLayerH r = GDALDatasetExecuteSQL( mTransactionDs, sql.constData(), nullptr, nullptr );
      if ( r )
        GDALDatasetReleaseResultSet( mTransactionDs, r );
      return CPLGetLastErrorType() < CE_Failure;
    };
    CPLPushErrorHandler( CPLQuietErrorHandler );
    // A rebuilt table starts its id sequence at its highest id: the sequence of the table as the
    // rollback left it is put back afterwards, so that features added later get the ids they
    // got before the field was deleted (the ids of deleted features are never given again).
    const QByteArray tableName = VlmExpression::quotedString( QString::fromUtf8( OGR_L_GetName( layer ) ) ).toUtf8();
    QByteArray sequence;
    if ( OGRLayerH r = GDALDatasetExecuteSQL( mTransactionDs, "SELECT seq FROM sqlite_sequence WHERE name = " + tableName, nullptr, nullptr ) )
    {
      if ( OGRFeatureH f = OGR_L_GetNextFeature( r ) )
      {
        if ( OGR_F_IsFieldSetAndNotNull( f, 0 ) )
          sequence = QByteArray::number( static_cast<qlonglong>( OGR_F_GetFieldAsInteger64( f, 0 ) ) );
        OGR_F_Destroy( f );
      }
      GDALDatasetReleaseResultSet( mTransactionDs, r );
    }
    ok = run( "ALTER TABLE " + table + " RENAME COLUMN " + column + " TO " + aside );
    OGRFieldDefnH added = copyFieldDefn( saved );
    // the column added first has no NOT NULL rule (existing rows would break it); the table
    // rebuilt below takes the rule back
    OGR_Fld_SetNullable( added, TRUE );
    ok = ok && OGR_L_CreateField( layer, added, FALSE ) == OGRERR_NONE;
    OGR_Fld_Destroy( added );
    ok = ok && run( "UPDATE " + table + " SET " + column + " = " + aside );
    ok = ok && run( "ALTER TABLE " + table + " DROP COLUMN " + aside );
    const int last = OGR_FD_GetFieldCount( defn ) - 1;
    if ( ok && last >= 0 )
    {
      OGR_Fld_SetNullable( OGR_FD_GetFieldDefn( defn, last ), OGR_Fld_IsNullable( saved ) );
      if ( index >= 0 && index < last )
      {
        std::vector<int> order;
        for ( int i = 0; i <= last; ++i )
          order.push_back( i < index ? i : ( i == index ? last : i - 1 ) );
        ok = OGR_L_ReorderFields( layer, order.data() ) == OGRERR_NONE;
      }
      else if ( !OGR_Fld_IsNullable( saved ) )
      {
        // a table rebuilt in the same order brings the NOT NULL rule back
        std::vector<int> order;
        for ( int i = 0; i <= last; ++i )
          order.push_back( i );
        ok = OGR_L_ReorderFields( layer, order.data() ) == OGRERR_NONE;
      }
    }
    if ( ok && !sequence.isEmpty() )
      ok = run( "UPDATE sqlite_sequence SET seq = " + sequence + " WHERE name = " + tableName );
    CPLPopErrorHandler();
    if ( !ok )
      pushError( QStringLiteral( "The field %1 could not be restored: %2" ).arg( name, failureOn( updateDataset() ) ) );
  }
  OGR_Fld_Destroy( saved );
  reloadData();
  refreshFields();
  return ok;
}

// --- relations discovered from a GeoPackage's foreign keys

#include "vlmvectorlayer.h"

#include <sqlite3.h>

namespace
{
  // The table a layer reads, when it is an OGR layer of the GeoPackage at \a path.
  QString gpkgTableOf( const VlmVectorLayer *layer, const QString &path )
  {
    if ( !layer || !layer->dataProvider() || layer->providerType() != VlmOgrProvider::providerKey() )
      return QString();
    const QVariantMap parts = VlmOgrProvider::decodeUri( layer->dataProvider()->dataSourceUri() );
    if ( QFileInfo( parts.value( QStringLiteral( "path" ) ).toString() ).canonicalFilePath() != QFileInfo( path ).canonicalFilePath() )
      return QString();
    return parts.value( QStringLiteral( "layerName" ) ).toString();
  }
} // namespace

QList<VlmRelation> VlmOgrProvider::discoverRelations( const VlmVectorLayer *self, const QList<VlmVectorLayer *> &layers ) const
{
  QList<VlmRelation> relations;
  if ( !self || !mValid || mDriverName != QLatin1String( "GPKG" ) || mLayerName.isEmpty() )
    return relations;
  sqlite3 *db = nullptr;
  if ( sqlite3_open_v2( mPath.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr ) != SQLITE_OK )
  {
    sqlite3_close_v2( db );
    return relations;
  }
  // the table name is a bound value of the table-valued pragma, never SQL text
  sqlite3_stmt *st = nullptr;
  if ( sqlite3_prepare_v2( db, "SELECT id, \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?) ORDER BY id, seq", -1, &st, nullptr ) == SQLITE_OK )
  {
    const QByteArray table = mLayerName.toUtf8();
    sqlite3_bind_text( st, 1, table.constData(), table.size(), SQLITE_TRANSIENT );
    QMap<int, VlmRelation> byKey;
    while ( sqlite3_step( st ) == SQLITE_ROW )
    {
      const int key = sqlite3_column_int( st, 0 );
      const QString referencedTable = QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( st, 1 ) ) );
      const QString from = QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( st, 2 ) ) );
      const QString to = QString::fromUtf8( reinterpret_cast<const char *>( sqlite3_column_text( st, 3 ) ) );
      for ( VlmVectorLayer *layer : layers )
      {
        if ( layer == self || gpkgTableOf( layer, mPath ) != referencedTable )
          continue;
        VlmRelation &relation = byKey[key * 1000 + layers.indexOf( layer )];
        if ( relation.referencingLayerId().isEmpty() )
        {
          relation.setName( QStringLiteral( "%1_%2_%3" ).arg( mLayerName, from, referencedTable ) );
          relation.setReferencingLayer( self->id() );
          relation.setReferencedLayer( layer->id() );
          relation.setStrength( VlmRelation::Association );
        }
        relation.addFieldPair( from, to );
      }
    }
    for ( auto it = byKey.begin(); it != byKey.end(); ++it )
    {
      it->generateId();
      relations << *it;
    }
  }
  sqlite3_finalize( st );
  sqlite3_close_v2( db );
  return relations;
}
