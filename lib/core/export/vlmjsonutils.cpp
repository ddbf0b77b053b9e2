/*
 * Turns Qt values and features into JSON text and reads them back from JSON and GeoJSON. Writing
 * is done by hand: encodeValue() handles one value, calling itself for lists and maps, and
 * exportAttributes() builds a feature's object from it. Flat arrays are read with Qt's own parser.
 * Features and fields are read by GDAL from an in-memory file that openGeoJson() creates and
 * closeGeoJson() must release, while the caller keeps the byte buffer alive between the two.
 */
#include "vlmjsonutils.h"

#include "vlmgeometry.h"
#include "vlmvectorlayer.h"
#include "vlmapplication.h"
#include "vlmeditorwidgetsetup.h"
#include "vlmfieldformatter.h"
#include "vlmfieldformatterregistry.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTextCodec>
#include <QTime>
#include <QUuid>
#include <QtMath>

#include <cpl_vsi.h>
#include <gdal.h>
#include <ogr_api.h>

#include <cmath>
#include <mutex>

namespace
{
  // Returns the string with its quotes, escaping what JSON forbids inside them: a"b becomes
  // "a\"b". Characters beyond ASCII are kept as they are, so the text must later be stored in a
  // Unicode encoding.
  QString quoteJson( const QString &s )
  {
    QString out;
    out.reserve( s.size() + 2 );
    out += '"';
    for ( const QChar c : s )
    {
      switch ( c.unicode() )
      {
        case '"': out += QLatin1String( "\\\"" ); break;
        case '\\': out += QLatin1String( "\\\\" ); break;
        case '\b': out += QLatin1String( "\\b" ); break;
        case '\f': out += QLatin1String( "\\f" ); break;
        case '\n': out += QLatin1String( "\\n" ); break;
        case '\r': out += QLatin1String( "\\r" ); break;
        case '\t': out += QLatin1String( "\\t" ); break;
        default:
          if ( c.unicode() < 0x20 )
            out += QStringLiteral( "\\u%1" ).arg( c.unicode(), 4, 16, QChar( '0' ) );
          else
            out += c;
      }
    }
    out += '"';
    return out;
  }

  //! Reads \a text with the GeoJSON driver through an in-memory file; null when it cannot.
  GDALDatasetH openGeoJson( const QString &text, QTextCodec *encoding, QByteArray &bytes, QString &path )
  {
    // Driver registration is process-wide; call_once makes threads arriving together wait until
    // the first has finished it.
    static std::once_flag once;
    std::call_once( once, [] { GDALAllRegister(); } );
    bytes = encoding ? encoding->fromUnicode( text ) : text.toUtf8();
    if ( encoding && encoding->name() != "UTF-8" )
      bytes = text.toUtf8(); // OGR reads GeoJSON as UTF-8
    // A fresh UUID gives each call its own file, since /vsimem paths are shared by the whole
    // process.
    path = QStringLiteral( "/vsimem/velm_json_%1.geojson" ).arg( QUuid::createUuid().toString( QUuid::Id128 ) );
    // FALSE leaves ownership with the caller: the in-memory file uses the memory of bytes
    // directly, which is why bytes is an output parameter and must stay unchanged until
    // closeGeoJson().
    VSILFILE *fp = VSIFileFromMemBuffer( path.toUtf8().constData(), reinterpret_cast<GByte *>( bytes.data() ), bytes.size(), FALSE );
    if ( !fp )
      return nullptr;
    // This closes just the handle; the file stays in /vsimem and is opened again by its path.
    VSIFCloseL( fp );
    const char *const drivers[] = { "GeoJSON", nullptr };
    GDALDatasetH ds = GDALOpenEx( path.toUtf8().constData(), GDAL_OF_VECTOR, drivers, nullptr, nullptr );
    // Callers return at once on null without calling closeGeoJson(), so the file has to be removed
    // here.
    if ( !ds )
      VSIUnlink( path.toUtf8().constData() );
    return ds;
  }

  // The dataset is closed first because it may still read from the file being unlinked.
  void closeGeoJson( GDALDatasetH ds, const QString &path )
  {
    if ( ds )
      GDALClose( ds );
    VSIUnlink( path.toUtf8().constData() );
  }

  // Unset and null fields both give an invalid variant. Types without a case here, dates and lists
  // among them, come back as OGR's text, which the caller converts to the type of its own field.
  QVariant ogrValue( OGRFeatureH f, int i )
  {
    if ( !OGR_F_IsFieldSetAndNotNull( f, i ) )
      return QVariant();
    OGRFieldDefnH fd = OGR_F_GetFieldDefnRef( f, i );
    switch ( OGR_Fld_GetType( fd ) )
    {
      case OFTInteger:
        if ( OGR_Fld_GetSubType( fd ) == OFSTBoolean )
          return QVariant( OGR_F_GetFieldAsInteger( f, i ) != 0 );
        return QVariant( OGR_F_GetFieldAsInteger( f, i ) );
      case OFTInteger64:
        return QVariant( static_cast<qlonglong>( OGR_F_GetFieldAsInteger64( f, i ) ) );
      case OFTReal:
        return QVariant( OGR_F_GetFieldAsDouble( f, i ) );
      default:
        return QVariant( QString::fromUtf8( OGR_F_GetFieldAsString( f, i ) ) );
    }
  }

  // Unlike ogrValue(), this keeps dates, times and string lists as types of their own; what has no
  // case, such as an integer list, becomes a string.
  QVariant::Type variantType( OGRFieldDefnH fd )
  {
    switch ( OGR_Fld_GetType( fd ) )
    {
      case OFTInteger:
        return OGR_Fld_GetSubType( fd ) == OFSTBoolean ? QVariant::Bool : QVariant::Int;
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
      case OFTStringList:
        return QVariant::StringList;
      default:
        return QVariant::String;
    }
  }
}

// A map with a = 1 and b = [true, null] gives {"a":1,"b":[true,null]}. The null test comes before
// the switch so that a typed null, such as a null integer, is written as null and not as 0.
QString VlmJsonUtils::encodeValue( const QVariant &value )
{
  if ( !value.isValid() || value.isNull() )
    return QStringLiteral( "null" );
  switch ( value.type() )
  {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
      return value.toString();
    case QVariant::Double:
    {
      const double d = value.toDouble();
      // JSON has no notation for NaN or infinity.
      if ( !std::isfinite( d ) )
        return QStringLiteral( "null" );
      // Seventeen significant digits let any double be read back exactly, at the price of 0.1
      // appearing as 0.10000000000000001. The plus sign of an exponent is dropped: 1e+20 becomes
      // 1e20.
      return QString::number( d, 'g', 17 ).replace( QLatin1String( "e+" ), QLatin1String( "e" ) );
    }
    case QVariant::Bool:
      return value.toBool() ? QStringLiteral( "true" ) : QStringLiteral( "false" );
    case QVariant::StringList:
    case QVariant::List:
    {
      QStringList parts;
      for ( const QVariant &v : value.toList() )
        parts << encodeValue( v );
      return '[' + parts.join( ',' ) + ']';
    }
    case QVariant::Map:
    {
      const QVariantMap map = value.toMap();
      QStringList parts;
      // QVariantMap iterates in key order, so the output doesn't depend on the order of insertion.
      for ( auto it = map.constBegin(); it != map.constEnd(); ++it )
        parts << quoteJson( it.key() ) + ':' + encodeValue( it.value() );
      return '{' + parts.join( ',' ) + '}';
    }
    case QVariant::Date:
      return quoteJson( value.toDate().toString( Qt::ISODate ) );
    case QVariant::Time:
      return quoteJson( value.toTime().toString( Qt::ISODate ) );
    case QVariant::DateTime:
      return quoteJson( value.toDateTime().toString( Qt::ISODate ) );
    default:
      return quoteJson( value.toString() );
  }
}

// Follows the feature's attributes by position and takes the names from the layer when there is
// one, so both must have the same field order.
QString VlmJsonUtils::exportAttributes( const VlmFeature &feature, VlmVectorLayer *layer, const QVector<QVariant> &attributeWidgetCaches )
{
  const VlmFields fields = layer ? layer->fields() : feature.fields();
  const VlmAttributes attrs = feature.attributes();
  VlmFieldFormatterRegistry *formatters = layer ? VlmApplication::fieldFormatterRegistry() : nullptr;
  QStringList parts;
  for ( int i = 0; i < attrs.size(); ++i )
  {
    // An attribute beyond the known fields still gets a key, counted from 1: index 2 becomes
    // field_3.
    const QString name = i < fields.count() ? fields.at( i ).name() : QStringLiteral( "field_%1" ).arg( i + 1 );
    QVariant value = attrs.at( i );
    // with a layer, a field whose widget has a formatter of its own is exported as that
    // formatter represents it (a value map's description, a formatted date ...)
    if ( formatters && i < fields.count() )
    {
      // Fields that resolve to the fallback formatter keep their raw value, so a plain number is
      // written without quotes. Caches are optional: an index past the end of the vector passes an
      // invalid variant.
      const VlmEditorWidgetSetup setup = fields.at( i ).editorWidgetSetup();
      VlmFieldFormatter *formatter = formatters->fieldFormatter( setup.type() );
      if ( formatter && formatter != formatters->fallbackFieldFormatter() )
        value = formatter->representValue( layer, i, setup.config(), i < attributeWidgetCaches.size() ? attributeWidgetCaches.at( i ) : QVariant(), value );
    }
    parts << quoteJson( name ) + ':' + encodeValue( value );
  }
  return '{' + parts.join( ',' ) + '}';
}

// Text that doesn't parse, or isn't an array, gives an empty list, just as [] does. Nested or
// inconvertible elements are dropped, so positions can shift: [1,"x",[2],3] read as Int gives 1
// and 3.
QVariantList VlmJsonUtils::parseArray( const QString &json, QVariant::Type type )
{
  QVariantList out;
  QJsonParseError err;
  const QJsonDocument doc = QJsonDocument::fromJson( json.toUtf8(), &err );
  if ( err.error != QJsonParseError::NoError || !doc.isArray() )
    return out;
  for ( const QJsonValue &v : doc.array() )
  {
    if ( v.isArray() || v.isObject() )
      continue; // a flat array only
    QVariant value = v.toVariant();
    if ( type != QVariant::Invalid && value.isValid() && !value.convert( type ) )
      continue;
    out << value;
  }
  return out;
}

QList<VlmFeature> VlmJsonUtils::stringToFeatureList( const QString &string, const VlmFields &fields, QTextCodec *encoding )
{
  QList<VlmFeature> out;
  QByteArray bytes;
  QString path;
  GDALDatasetH ds = openGeoJson( string, encoding, bytes, path );
  if ( !ds )
    return out;
  OGRLayerH layer = GDALDatasetGetLayer( ds, 0 );
  if ( layer )
  {
    OGR_L_ResetReading( layer );
    OGRFeatureH of;
    while ( ( of = OGR_L_GetNextFeature( layer ) ) )
    {
      // A negative id means that OGR has none; the feature's position in the result takes its
      // place, 0 for the first.
      VlmFeature f( fields, OGR_F_GetFID( of ) >= 0 ? OGR_F_GetFID( of ) : out.size() );
      OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
      for ( int i = 0; i < fields.count(); ++i )
      {
        // Fields are matched by name, which OGR compares without regard to case. One that the text
        // lacks is left unset.
        const int idx = OGR_FD_GetFieldIndex( defn, fields.at( i ).name().toUtf8().constData() );
        if ( idx < 0 )
          continue;
        QVariant v = ogrValue( of, idx );
        // Converts in place to the field's type; dates need this because ogrValue() returns them
        // as text.
        fields.at( i ).convertCompatible( v );
        f.setAttribute( i, v );
      }
      // The geometry belongs to the OGR feature, so it is copied through WKB before
      // OGR_F_Destroy() below.
      if ( OGRGeometryH g = OGR_F_GetGeometryRef( of ) )
      {
        QByteArray wkb( OGR_G_WkbSize( g ), 0 );
        OGR_G_ExportToIsoWkb( g, wkbNDR, reinterpret_cast<unsigned char *>( wkb.data() ) );
        VlmGeometry geom;
        geom.fromWkb( wkb );
        f.setGeometry( geom );
      }
      f.setValid( true );
      out << f;
      OGR_F_Destroy( of );
    }
  }
  closeGeoJson( ds, path );
  return out;
}

// The types are those the driver infers from the text. The result can be passed to
// stringToFeatureList() to read the same text in full; it is empty when the text cannot be opened.
VlmFields VlmJsonUtils::stringToFields( const QString &string, QTextCodec *encoding )
{
  VlmFields out;
  QByteArray bytes;
  QString path;
  GDALDatasetH ds = openGeoJson( string, encoding, bytes, path );
  if ( !ds )
    return out;
  if ( OGRLayerH layer = GDALDatasetGetLayer( ds, 0 ) )
  {
    OGRFeatureDefnH defn = OGR_L_GetLayerDefn( layer );
    for ( int i = 0; i < OGR_FD_GetFieldCount( defn ); ++i )
    {
      OGRFieldDefnH fd = OGR_FD_GetFieldDefn( defn, i );
      out.append( VlmField( QString::fromUtf8( OGR_Fld_GetNameRef( fd ) ), variantType( fd ) ) );
    }
  }
  closeGeoJson( ds, path );
  return out;
}
