#include "vlmdxfexport.h"
#include "vlmfeaturereadcheck.h"

#include "vlmcoordinatetransform.h"
#include "vlmcoordinatetransformcontext.h"
#include "vlmfeature.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerenderer.h"
#include "vlmfeaturerequest.h"
#include "vlmabstractvectorlayerlabeling.h"
#include "vlmlabelingengine.h"
#include "vlmlabelingresults.h"
#include "vlmpallabeling.h"
#include "vlmpallayersettings.h"
#include "vlmtextsettingsio_p.h"
#include "vlmgeometry.h"
#include "vlmlinesymbol.h"
#include "vlmmapunitscale.h"
#include "vlmrendercontext.h"
#include "vlmsimplefillsymbollayer.h"
#include "vlmsymbol.h"
#include "vlmsymbollayer.h"
#include "vlmsymbolrendercontext.h"
#include "vlmvectorlayer.h"
#include "vlmmessagelog.h"
#include "vlmextentaccumulator_p.h"

#include <QFontMetricsF>
#include <QIODevice>
#include <QFile>
#include "vlmstagedoutput.h"
#include <QImage>
#include <QPainter>
#include <QSet>
#include <QTextCodec>

#include <cmath>
#include <limits>
#include <mutex>

#include <gdal.h>
#include <ogr_api.h>

namespace
{
  //! The 256 entries of the DXF (AutoCAD) colour table.
  const QVector<QRgb> &colorTable()
  {
    static const QVector<QRgb> table = [] {
      QVector<QRgb> t( 256, qRgb( 0, 0, 0 ) );
      const QRgb fixed[] = { qRgb( 0, 0, 0 ), qRgb( 255, 0, 0 ), qRgb( 255, 255, 0 ), qRgb( 0, 255, 0 ), qRgb( 0, 255, 255 ),
                             qRgb( 0, 0, 255 ), qRgb( 255, 0, 255 ), qRgb( 255, 255, 255 ), qRgb( 128, 128, 128 ),
                             qRgb( 192, 192, 192 ) };
      for ( int i = 0; i < 10; ++i )
        t[i] = fixed[i];
      const double levels[] = { 255, 165, 127, 76, 38 };
      for ( int i = 10; i < 250; ++i )
      {
        const int hue = ( i - 10 ) / 10;
        const int j = ( i - 10 ) % 10;
        // The fully saturated colour of the hue (every 15 degrees).
        const double h = hue * 15.0 / 60.0;
        const int sector = static_cast<int>( h ) % 6;
        const double f = h - std::floor( h );
        double r = 0, g = 0, b = 0;
        switch ( sector )
        {
          case 0: r = 255; g = 255 * f; b = 0; break;
          case 1: r = 255 * ( 1 - f ); g = 255; b = 0; break;
          case 2: r = 0; g = 255; b = 255 * f; break;
          case 3: r = 0; g = 255 * ( 1 - f ); b = 255; break;
          case 4: r = 255 * f; g = 0; b = 255; break;
          default: r = 255; g = 0; b = 255 * ( 1 - f ); break;
        }
        const double level = levels[j / 2];
        auto channel = [&]( double c ) {
          const double v = ( j % 2 == 0 ) ? c : 127.5 + c / 2.0;
          return static_cast<int>( std::floor( v * level / 255.0 ) );
        };
        t[i] = qRgb( channel( r ), channel( g ), channel( b ) );
      }
      const int grays[] = { 51, 80, 105, 130, 190, 255 };
      for ( int i = 0; i < 6; ++i )
        t[250 + i] = qRgb( grays[i], grays[i], grays[i] );
      return t;
    }();
    return table;
  }

  int unitsCode( VlmUnitTypes::DistanceUnit u )
  {
    switch ( u )
    {
      case VlmUnitTypes::DistanceMeters: return 6;
      case VlmUnitTypes::DistanceKilometers: return 7;
      case VlmUnitTypes::DistanceFeet: return 2;
      case VlmUnitTypes::DistanceYards: return 10;
      case VlmUnitTypes::DistanceMiles: return 3;
      case VlmUnitTypes::DistanceNauticalMiles: return 0;
      case VlmUnitTypes::DistanceCentimeters: return 5;
      case VlmUnitTypes::DistanceMillimeters: return 4;
      case VlmUnitTypes::DistanceDegrees:
      case VlmUnitTypes::DistanceUnknownUnit:
        return 0;
    }
    return 0;
  }

  //! The parts of an OGR geometry as rings or lines of points.
  void collect( OGRGeometryH g, int &dim, QList<QVector<QVector<VlmPoint>>> &polygons, QList<QVector<VlmPoint>> &lines, QVector<VlmPoint> &points )
  {
    const OGRwkbGeometryType t = wkbFlatten( OGR_G_GetGeometryType( g ) );
    auto pts = [&]( OGRGeometryH l ) {
      QVector<VlmPoint> out;
      const int n = OGR_G_GetPointCount( l );
      out.reserve( n );
      for ( int i = 0; i < n; ++i )
        out << VlmPoint( OGR_G_GetX( l, i ), OGR_G_GetY( l, i ), OGR_G_GetZ( l, i ) );
      return out;
    };
    dim = std::max( dim, OGR_G_CoordinateDimension( g ) );
    switch ( t )
    {
      case wkbPoint:
        points << VlmPoint( OGR_G_GetX( g, 0 ), OGR_G_GetY( g, 0 ), OGR_G_GetZ( g, 0 ) );
        break;
      case wkbLineString:
        lines << pts( g );
        break;
      case wkbPolygon:
      {
        QVector<QVector<VlmPoint>> rings;
        for ( int i = 0; i < OGR_G_GetGeometryCount( g ); ++i )
          rings << pts( OGR_G_GetGeometryRef( g, i ) );
        polygons << rings;
        break;
      }
      default:
        for ( int i = 0; i < OGR_G_GetGeometryCount( g ); ++i )
          collect( OGR_G_GetGeometryRef( g, i ), dim, polygons, lines, points );
        break;
    }
  }
}

VlmDxfExport::VlmDxfExport( const VlmDxfExport &dxfExport )
{
  *this = dxfExport;
}

VlmDxfExport &VlmDxfExport::operator=( const VlmDxfExport &dxfExport )
{
  if ( this == &dxfExport )
    return *this;
  mExtent = dxfExport.mExtent;
  mSymbologyScale = dxfExport.mSymbologyScale;
  mSymbologyExport = dxfExport.mSymbologyExport;
  mLayerTitleAsName = dxfExport.mLayerTitleAsName;
  mSymbolLayerCounter = 0; // the counters and handles belong to one drawing
  mNextHandleId = 100;
  mBlockCounter = 0;
  mDxfLayerNames = dxfExport.mDxfLayerNames;
  mCrs = dxfExport.mCrs;
  mMapSettings = dxfExport.mMapSettings;
  mLayerNameAttribute = dxfExport.mLayerNameAttribute;
  mFactor = dxfExport.mFactor;
  mForce2d = dxfExport.mForce2d;
  mFlags = dxfExport.mFlags;
  mLayers = dxfExport.mLayers;
  return *this;
}

void VlmDxfExport::setMapSettings( const VlmMapSettings &settings )
{
  mMapSettings = settings;
}

void VlmDxfExport::setFlags( VlmDxfExport::Flags flags )
{
  mFlags = static_cast<int>( flags );
}

VlmDxfExport::Flags VlmDxfExport::flags() const
{
  return VlmDxfExport::Flags( mFlags );
}

void VlmDxfExport::addLayers( const QList<VlmDxfExport::DxfLayer> &layers )
{
  for ( const DxfLayer &l : layers )
  {
    mLayers << l;
    if ( l.layer() )
      mLayerNameAttribute.insert( l.layer()->id(), l.layerOutputAttributeIndex() );
  }
}

void VlmDxfExport::setDestinationCrs( const VlmCoordinateReferenceSystem &crs )
{
  mCrs = crs;
}

VlmCoordinateReferenceSystem VlmDxfExport::destinationCrs() const
{
  return mCrs;
}

VlmUnitTypes::DistanceUnit VlmDxfExport::mapUnits() const
{
  if ( mCrs.isValid() )
    return mCrs.mapUnits();
  for ( const DxfLayer &l : mLayers )
    if ( l.layer() && l.layer()->crs().isValid() )
      return l.layer()->crs().mapUnits();
  return VlmUnitTypes::DistanceMeters;
}

int VlmDxfExport::closestColorMatch( QRgb color )
{
  const QVector<QRgb> &t = colorTable();
  int best = 1;
  int bestDist = std::numeric_limits<int>::max();
  for ( int i = 1; i < 256; ++i )
  {
    const int dr = qRed( t[i] ) - qRed( color );
    const int dg = qGreen( t[i] ) - qGreen( color );
    const int db = qBlue( t[i] ) - qBlue( color );
    const int d = dr * dr + dg * dg + db * db;
    if ( d < bestDist )
    {
      bestDist = d;
      best = i;
      if ( d == 0 )
        break;
    }
  }
  return best;
}

QRgb VlmDxfExport::colorOfIndex( int index )
{
  return ( index >= 0 && index < 256 ) ? colorTable().at( index ) : qRgb( 0, 0, 0 );
}

QString VlmDxfExport::layerName( VlmVectorLayer *vl ) const
{
  if ( !vl )
    return QString();
  const QString name = mLayerTitleAsName && !vl->title().isEmpty() ? vl->title() : vl->name();
  return dxfLayerName( name );
}

QString VlmDxfExport::layerName( const QString &id, const VlmFeature &f ) const
{
  const auto it = mDxfLayerNames.constFind( id );
  if ( it != mDxfLayerNames.constEnd() && it->contains( f.id() ) )
    return it->value( f.id() );
  for ( const DxfLayer &l : mLayers )
  {
    if ( l.layer() && l.layer()->id() == id )
      return usedLayerName( l, f );
  }
  return QStringLiteral( "0" );
}

QString VlmDxfExport::usedLayerName( const VlmDxfExport::DxfLayer &dl, const VlmFeature &f ) const
{
  const int idx = dl.layerOutputAttributeIndex();
  if ( idx >= 0 && idx < f.attributes().size() )
  {
    const QVariant v = f.attribute( idx );
    if ( v.isValid() && !v.isNull() && !v.toString().isEmpty() )
      return dxfLayerName( v.toString() );
  }
  const QString name = layerName( dl.layer() );
  return name.isEmpty() ? QStringLiteral( "0" ) : name;
}

void VlmDxfExport::registerDxfLayer( const QString &layerId, VlmFeatureId fid, const QString &layer )
{
  mDxfLayerNames[layerId][fid] = layer;
}

QString VlmDxfExport::dxfLayerName( const QString &name )
{
  if ( name.isEmpty() )
    return QStringLiteral( "0" );
  QString n = name;
  // Characters that DXF layer names cannot hold.
  static const QString forbidden = QStringLiteral( "<>/\\\":;?*|=,'" );
  for ( QChar &c : n )
    if ( forbidden.contains( c ) || c.unicode() < 0x20 )
      c = '_';
  return n.left( 255 );
}

namespace
{
  const QList<QPair<QString, QString>> &codepages()
  {
    static const QList<QPair<QString, QString>> list {
      { QStringLiteral( "ANSI_874" ), QStringLiteral( "CP874" ) },
      { QStringLiteral( "ANSI_932" ), QStringLiteral( "Shift_JIS" ) },
      { QStringLiteral( "ANSI_936" ), QStringLiteral( "GBK" ) },
      { QStringLiteral( "ANSI_949" ), QStringLiteral( "CP949" ) },
      { QStringLiteral( "ANSI_950" ), QStringLiteral( "Big5" ) },
      { QStringLiteral( "ANSI_1250" ), QStringLiteral( "windows-1250" ) },
      { QStringLiteral( "ANSI_1251" ), QStringLiteral( "windows-1251" ) },
      { QStringLiteral( "ANSI_1252" ), QStringLiteral( "windows-1252" ) },
      { QStringLiteral( "ANSI_1253" ), QStringLiteral( "windows-1253" ) },
      { QStringLiteral( "ANSI_1254" ), QStringLiteral( "windows-1254" ) },
      { QStringLiteral( "ANSI_1255" ), QStringLiteral( "windows-1255" ) },
      { QStringLiteral( "ANSI_1256" ), QStringLiteral( "windows-1256" ) },
      { QStringLiteral( "ANSI_1257" ), QStringLiteral( "windows-1257" ) },
      { QStringLiteral( "ANSI_1258" ), QStringLiteral( "windows-1258" ) },
      { QStringLiteral( "UTF-8" ), QStringLiteral( "UTF-8" ) },
    };
    return list;
  }
}

QString VlmDxfExport::dxfEncoding( const QString &name )
{
  QTextCodec *codec = QTextCodec::codecForName( name.toLatin1() );
  if ( !codec )
    return QString();
  for ( const auto &p : codepages() )
  {
    QTextCodec *c = QTextCodec::codecForName( p.second.toLatin1() );
    if ( c && c->name() == codec->name() )
      return p.first;
  }
  return QString();
}

QStringList VlmDxfExport::encodings()
{
  QStringList out;
  for ( const auto &p : codepages() )
    if ( QTextCodec::codecForName( p.second.toLatin1() ) )
      out << p.second;
  return out;
}

double VlmDxfExport::mapUnitScaleFactor( double scale, VlmUnitTypes::RenderUnit symbolUnits, VlmUnitTypes::DistanceUnit mapUnits, double mapUnitsPerPixel )
{
  if ( symbolUnits == VlmUnitTypes::RenderMapUnits )
    return 1.0;
  if ( symbolUnits == VlmUnitTypes::RenderPixels )
    return mapUnitsPerPixel;
  if ( symbolUnits == VlmUnitTypes::RenderMillimeters )
  {
    // millimetres on paper at 1:scale, in metres, then in map units
    return scale / 1000.0 * VlmUnitTypes::fromUnitToUnitFactor( VlmUnitTypes::DistanceMeters, mapUnits );
  }
  if ( symbolUnits == VlmUnitTypes::RenderPoints )
    return scale * 0.352778 / 1000.0 * VlmUnitTypes::fromUnitToUnitFactor( VlmUnitTypes::DistanceMeters, mapUnits );
  if ( symbolUnits == VlmUnitTypes::RenderInches )
    return scale * 25.4 / 1000.0 * VlmUnitTypes::fromUnitToUnitFactor( VlmUnitTypes::DistanceMeters, mapUnits );
  return 1.0;
}

void VlmDxfExport::clipValueToMapUnitScale( double &value, const VlmMapUnitScale &scale, double pixelToMMFactor ) const
{
  if ( !scale.minSizeMMEnabled && !scale.maxSizeMMEnabled )
    return;
  const double mapUnitsPerMM = mapUnitScaleFactor( mSymbologyScale, VlmUnitTypes::RenderMillimeters, mapUnits() );
  const double mm = value / ( mapUnitsPerMM > 0 ? mapUnitsPerMM : 1.0 );
  Q_UNUSED( pixelToMMFactor )
  if ( scale.minSizeMMEnabled && mm < scale.minSizeMM )
    value = scale.minSizeMM * mapUnitsPerMM;
  if ( scale.maxSizeMMEnabled && mm > scale.maxSizeMM )
    value = scale.maxSizeMM * mapUnitsPerMM;
}

// Low-level writers.

void VlmDxfExport::writeGroupCode( int code )
{
  if ( !mTextStream.device() )
    return; // no drawing is being written
  mTextStream << QStringLiteral( "%1\n" ).arg( code, 3, 10, QChar( ' ' ) );
}

void VlmDxfExport::writeInt( int i )
{
  if ( !mTextStream.device() )
    return; // no drawing is being written
  mTextStream << QStringLiteral( "%1\n" ).arg( i, 6, 10, QChar( ' ' ) );
}

void VlmDxfExport::writeDouble( double d )
{
  if ( !mTextStream.device() )
    return; // no drawing is being written
  QString s = QString::number( d, 'f', 6 );
  if ( s.contains( '.' ) )
  {
    while ( s.endsWith( '0' ) )
      s.chop( 1 );
    if ( s.endsWith( '.' ) )
      s += '0';
  }
  mTextStream << s << '\n';
}

void VlmDxfExport::writeString( const QString &s )
{
  if ( !mTextStream.device() )
    return; // no drawing is being written
  mTextStream << s << '\n';
}

void VlmDxfExport::writeGroup( int code, int i )
{
  writeGroupCode( code );
  writeInt( i );
}

void VlmDxfExport::writeGroup( int code, long long i )
{
  writeGroupCode( code );
  if ( mTextStream.device() )
    mTextStream << i << '\n';
}

void VlmDxfExport::writeGroup( int code, double d )
{
  writeGroupCode( code );
  writeDouble( d );
}

void VlmDxfExport::writeGroup( int code, const QString &s )
{
  writeGroupCode( code );
  writeString( s );
}

void VlmDxfExport::writeGroup( int code, const VlmPoint &p )
{
  // the coordinates go under code + 10, + 20 and + 30: a code that leaves no room for them
  // names no group
  if ( code > std::numeric_limits<int>::max() - 30 )
    return;
  writeGroup( code + 10, p.x() );
  writeGroup( code + 20, p.y() );
  if ( !mForce2d && p.is3D() && std::isfinite( p.z() ) )
    writeGroup( code + 30, p.z() );
}

void VlmDxfExport::writeGroup( const QColor &color, int exactMatch, int rgbCode, int transparencyCode )
{
  if ( !color.isValid() )
  {
    writeGroup( exactMatch, 256 ); // by layer
    return;
  }
  const QRgb rgb = color.rgb();
  const int idx = closestColorMatch( rgb );
  if ( colorTable().at( idx ) == qRgb( qRed( rgb ), qGreen( rgb ), qBlue( rgb ) ) && color.alpha() == 255 )
  {
    writeGroup( exactMatch, idx );
    return;
  }
  // The nearest table entry for readers without true colour, then the exact colour.
  writeGroup( exactMatch, idx );
  writeGroup( rgbCode, static_cast<int>( ( qRed( rgb ) << 16 ) | ( qGreen( rgb ) << 8 ) | qBlue( rgb ) ) );
  if ( color.alpha() < 255 )
    writeGroup( transparencyCode, static_cast<int>( 0x2000000 | color.alpha() ) );
}

int VlmDxfExport::writeHandle( int code, int handle )
{
  if ( handle == 0 )
    handle = mNextHandleId++;
  writeGroup( code, QString::number( handle, 16 ).toUpper() );
  return handle;
}

// Entities.

void VlmDxfExport::startEntity( const QString &type, const QString &layer, const QColor &color, const QString &subclass )
{
  writeGroup( 0, type );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbEntity" ) );
  writeGroup( 8, layer.isEmpty() ? QStringLiteral( "0" ) : layer );
  writeGroup( color );
  writeGroup( 100, subclass );
}

void VlmDxfExport::writePolyline( const QVector<VlmPoint> &line, const QString &layer, const QString &lineStyleName, const QColor &color, double width )
{
  int n = line.size();
  if ( n < 2 )
    return;
  const bool closed = n > 2 && line.first().x() == line.last().x() && line.first().y() == line.last().y()
                      && ( !line.first().is3D() || line.first().z() == line.last().z() || mForce2d );
  if ( closed )
    --n;

  bool threeD = false;
  if ( !mForce2d )
    for ( int i = 0; i < n && !threeD; ++i )
      threeD = line.at( i ).is3D() && std::isfinite( line.at( i ).z() );
  if ( threeD )
  {
    // A lightweight polyline has one elevation for all its vertices: a line whose vertices
    // each have their own height is a 3D polyline, a POLYLINE followed by its VERTEX entities
    // and a SEQEND (a 3D polyline has no width).
    writeGroup( 0, QStringLiteral( "POLYLINE" ) );
    const int owner = writeHandle();
    writeGroup( 100, QStringLiteral( "AcDbEntity" ) );
    writeGroup( 8, layer.isEmpty() ? QStringLiteral( "0" ) : layer );
    writeGroup( 6, lineStyleName.isEmpty() ? QStringLiteral( "CONTINUOUS" ) : lineStyleName );
    writeGroup( color );
    writeGroup( 100, QStringLiteral( "AcDb3dPolyline" ) );
    writeGroup( 66, 1 );
    writeGroup( 10, 0.0 );
    writeGroup( 20, 0.0 );
    writeGroup( 30, 0.0 );
    writeGroup( 70, closed ? 9 : 8 ); // 3D polyline, closed or not
    for ( int i = 0; i < n; ++i )
    {
      const VlmPoint &p = line.at( i );
      writeGroup( 0, QStringLiteral( "VERTEX" ) );
      writeHandle();
      writeHandle( 330, owner );
      writeGroup( 100, QStringLiteral( "AcDbEntity" ) );
      writeGroup( 8, layer.isEmpty() ? QStringLiteral( "0" ) : layer );
      writeGroup( 100, QStringLiteral( "AcDbVertex" ) );
      writeGroup( 100, QStringLiteral( "AcDb3dPolylineVertex" ) );
      writeGroup( 10, p.x() );
      writeGroup( 20, p.y() );
      writeGroup( 30, p.is3D() && std::isfinite( p.z() ) ? p.z() : 0.0 );
      writeGroup( 70, 32 ); // a vertex of a 3D polyline
    }
    writeGroup( 0, QStringLiteral( "SEQEND" ) );
    writeHandle();
    writeHandle( 330, owner );
    writeGroup( 100, QStringLiteral( "AcDbEntity" ) );
    writeGroup( 8, layer.isEmpty() ? QStringLiteral( "0" ) : layer );
    return;
  }

  writeGroup( 0, QStringLiteral( "LWPOLYLINE" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbEntity" ) );
  writeGroup( 8, layer.isEmpty() ? QStringLiteral( "0" ) : layer );
  writeGroup( 6, lineStyleName.isEmpty() ? QStringLiteral( "CONTINUOUS" ) : lineStyleName );
  writeGroup( color );
  writeGroup( 100, QStringLiteral( "AcDbPolyline" ) );
  writeGroup( 90, n );
  writeGroup( 70, closed ? 1 : 0 );
  writeGroup( 43, width > 0 ? width : 0.0 );
  for ( int i = 0; i < n; ++i )
  {
    writeGroup( 10, line.at( i ).x() );
    writeGroup( 20, line.at( i ).y() );
  }
}

void VlmDxfExport::writePolygon( const QVector<QVector<VlmPoint>> &polygon, const QString &layer, const QString &hatchPattern, const QColor &color )
{
  startEntity( QStringLiteral( "HATCH" ), layer, color, QStringLiteral( "AcDbHatch" ) );
  writeGroup( 10, 0.0 );
  writeGroup( 20, 0.0 );
  writeGroup( 30, 0.0 );
  writeGroup( 210, 0.0 );
  writeGroup( 220, 0.0 );
  writeGroup( 230, 1.0 );
  writeGroup( 2, hatchPattern.isEmpty() ? QStringLiteral( "SOLID" ) : hatchPattern );
  writeGroup( 70, hatchPattern.isEmpty() || hatchPattern == QLatin1String( "SOLID" ) ? 1 : 0 );
  writeGroup( 71, 0 );
  writeGroup( 91, polygon.size() );
  for ( int r = 0; r < polygon.size(); ++r )
  {
    const QVector<VlmPoint> &ring = polygon.at( r );
    int n = ring.size();
    if ( n > 1 && ring.first().x() == ring.last().x() && ring.first().y() == ring.last().y() )
      --n;
    writeGroup( 92, r == 0 ? 3 : 2 ); // polyline boundary, external for the shell
    writeGroup( 72, 0 );
    writeGroup( 73, 1 );
    writeGroup( 93, n );
    for ( int i = 0; i < n; ++i )
    {
      writeGroup( 10, ring.at( i ).x() );
      writeGroup( 20, ring.at( i ).y() );
    }
    writeGroup( 97, 0 );
  }
  writeGroup( 75, 0 );
  writeGroup( 76, 1 );
  writeGroup( 98, 0 );
}

void VlmDxfExport::writeLine( const VlmPoint &pt1, const VlmPoint &pt2, const QString &layer, const QString &lineStyleName, const QColor &color, double width )
{
  writePolyline( QVector<VlmPoint>() << pt1 << pt2, layer, lineStyleName, color, width );
}

void VlmDxfExport::writePoint( const QString &layer, const QColor &color, const VlmPoint &pt )
{
  startEntity( QStringLiteral( "POINT" ), layer, color, QStringLiteral( "AcDbPoint" ) );
  writeGroup( 10, pt.x() );
  writeGroup( 20, pt.y() );
  writeGroup( 30, !mForce2d && pt.is3D() && std::isfinite( pt.z() ) ? pt.z() : 0.0 );
}

void VlmDxfExport::writeFilledCircle( const QString &layer, const QColor &color, const VlmPoint &pt, double radius )
{
  startEntity( QStringLiteral( "HATCH" ), layer, color, QStringLiteral( "AcDbHatch" ) );
  writeGroup( 10, 0.0 );
  writeGroup( 20, 0.0 );
  writeGroup( 30, 0.0 );
  writeGroup( 210, 0.0 );
  writeGroup( 220, 0.0 );
  writeGroup( 230, 1.0 );
  writeGroup( 2, QStringLiteral( "SOLID" ) );
  writeGroup( 70, 1 );
  writeGroup( 71, 0 );
  writeGroup( 91, 1 );
  writeGroup( 92, 3 );
  writeGroup( 72, 1 ); // with bulges
  writeGroup( 73, 1 );
  writeGroup( 93, 2 );
  writeGroup( 10, pt.x() - radius );
  writeGroup( 20, pt.y() );
  writeGroup( 42, 1.0 );
  writeGroup( 10, pt.x() + radius );
  writeGroup( 20, pt.y() );
  writeGroup( 42, 1.0 );
  writeGroup( 97, 0 );
  writeGroup( 75, 0 );
  writeGroup( 76, 1 );
  writeGroup( 98, 0 );
}

void VlmDxfExport::writeCircle( const QString &layer, const QColor &color, const VlmPoint &pt, double radius, const QString &lineStyleName, double width )
{
  writeGroup( 0, QStringLiteral( "LWPOLYLINE" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbEntity" ) );
  writeGroup( 8, layer.isEmpty() ? QStringLiteral( "0" ) : layer );
  writeGroup( 6, lineStyleName.isEmpty() ? QStringLiteral( "CONTINUOUS" ) : lineStyleName );
  writeGroup( color );
  writeGroup( 100, QStringLiteral( "AcDbPolyline" ) );
  writeGroup( 90, 2 );
  writeGroup( 70, 1 );
  writeGroup( 43, width > 0 ? width : 0.0 );
  writeGroup( 10, pt.x() - radius );
  writeGroup( 20, pt.y() );
  writeGroup( 42, 1.0 );
  writeGroup( 10, pt.x() + radius );
  writeGroup( 20, pt.y() );
  writeGroup( 42, 1.0 );
}

namespace
{
  /**
   * \a text for a drawing in the code page of \a codec: a character that the code page
   * cannot hold is written as the DXF escape of its Unicode code point (\U+XXXX).
   */
  QString escapedText( const QString &text, const QTextCodec *codec )
  {
    if ( !codec || codec->mibEnum() == 106 ) // UTF-8 holds every character
      return text;
    QString out;
    out.reserve( text.size() );
    for ( const uint c : text.toUcs4() )
    {
      const QString ch = QString::fromUcs4( &c, 1 );
      if ( c < 0x80 || codec->canEncode( ch ) )
        out += ch;
      else if ( c <= 0xFFFF )
        out += QStringLiteral( "\\U+%1" ).arg( QString::number( c, 16 ).toUpper().rightJustified( 4, '0' ) );
      else
        out += '?'; // the escape has four hexadecimal digits
    }
    return out;
  }
}

void VlmDxfExport::writeText( const QString &layer, const QString &rawText, const VlmPoint &pt, double size, double angle, const QColor &color )
{
  const QString text = escapedText( rawText, mTextStream.codec() );
  startEntity( QStringLiteral( "TEXT" ), layer, color, QStringLiteral( "AcDbText" ) );
  writeGroup( 10, pt.x() );
  writeGroup( 20, pt.y() );
  writeGroup( 30, 0.0 );
  writeGroup( 40, size );
  writeGroup( 1, text );
  writeGroup( 50, angle );
  writeGroup( 7, QStringLiteral( "STANDARD" ) );
  writeGroup( 100, QStringLiteral( "AcDbText" ) );
}

void VlmDxfExport::writeMText( const QString &layer, const QString &text, const VlmPoint &pt, double width, double angle, const QColor &color )
{
  if ( mFlags & FlagNoMText )
  {
    writeText( layer, text, pt, width, angle, color );
    return;
  }
  startEntity( QStringLiteral( "MTEXT" ), layer, color, QStringLiteral( "AcDbMText" ) );
  writeGroup( 10, pt.x() );
  writeGroup( 20, pt.y() );
  writeGroup( 30, 0.0 );
  writeGroup( 40, width );
  QString t = escapedText( text, mTextStream.codec() );
  t.replace( '\n', QLatin1String( "\\P" ) );
  // MTEXT texts longer than 250 characters go into continuation groups.
  while ( t.size() > 250 )
  {
    writeGroup( 3, t.left( 250 ) );
    t = t.mid( 250 );
  }
  writeGroup( 1, t );
  writeGroup( 50, angle );
  writeGroup( 7, QStringLiteral( "STANDARD" ) );
}

// The drawing.

VlmDxfExport::DxfLayer::DxfLayer( VlmVectorLayer *vl, int layerOutputAttributeIndex )
  : mLayer( vl )
  , mLayerOutputAttributeIndex( layerOutputAttributeIndex )
{
}

VlmVectorLayer *VlmDxfExport::DxfLayer::layer() const
{
  return mLayer.data();
}

int VlmDxfExport::writeToFile( QIODevice *d, const QString &encoding )
{
  if ( !d )
    return 1;
  const QString codepage = dxfEncoding( encoding );
  QTextCodec *codec = QTextCodec::codecForName( encoding.toLatin1() );
  if ( codepage.isEmpty() || !codec )
    return 2;

  // A file not yet open is written beside its target and replaces it only once the drawing is
  // complete on disk; a device the caller opened is written as it is.
  QFile *file = qobject_cast<QFile *>( d );
  const bool stage = file && !file->isOpen() && !file->fileName().isEmpty();
  VlmStagedOutput staged;
  QFile stagedFile;
  QIODevice *out = d;
  auto failed = [&]( const QString &reason ) {
    if ( !reason.isEmpty() )
      VlmMessageLog::logMessage( reason, QStringLiteral( "DXF" ), Velm::Critical );
    staged.discard();
    return 1;
  };
  if ( stage )
  {
    const QString path = staged.stage( file->fileName() );
    if ( path.isEmpty() )
      return failed( staged.error() );
    stagedFile.setFileName( path );
    if ( !stagedFile.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
      return failed( QStringLiteral( "Cannot write %1: %2" ).arg( file->fileName(), stagedFile.errorString() ) );
    out = &stagedFile;
  }
  else if ( !d->isOpen() && !d->open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    return 1;
  if ( !out->isWritable() )
    return 1;

  mTextStream.setDevice( out );
  mTextStream.setCodec( codec );
  mNextHandleId = 100;
  mLabelsLeftOut = false;
  mReadError.clear();

  writeHeader( codepage );
  writeTables();
  writeEntities();
  writeGroup( 0, QStringLiteral( "EOF" ) );
  mTextStream.flush();
  // every write, the last flush and the close are checked: a drawing cut short is a failure
  bool ok = mTextStream.status() == QTextStream::Ok;
  mTextStream.setDevice( nullptr );
  QFileDevice *fileDevice = qobject_cast<QFileDevice *>( out );
  if ( fileDevice )
    ok = fileDevice->flush() && ok;
  const QString reason = out->errorString();
  out->close();
  if ( fileDevice && fileDevice->error() != QFileDevice::NoError )
    ok = false;
  // a drawing of the features that could be read is not the layers': the file keeps what it held
  if ( !mReadError.isEmpty() )
    return failed( QStringLiteral( "The DXF drawing was not written: %1" ).arg( mReadError ) );
  if ( !ok )
    return failed( QStringLiteral( "Cannot write %1: %2" ).arg( file ? file->fileName() : QStringLiteral( "the DXF drawing" ),
                   fileDevice && fileDevice->error() != QFileDevice::NoError ? fileDevice->errorString() : reason ) );
  if ( stage && !staged.commit() )
    return failed( staged.error() );
  if ( mLabelsLeftOut )
  {
    // the drawing is complete but for the labels: said in the result and in the message log
    VlmMessageLog::logMessage( QStringLiteral( "The labels were not written to the DXF file: placing labels needs fonts, which need a QGuiApplication" ),
                               QStringLiteral( "DXF" ), Velm::Warning );
    return 3;
  }
  return 0;
}

VlmRectangle VlmDxfExport::drawingExtent() const
{
  VlmRectangle ext = mExtent.isNull() ? mMapSettings.extent() : mExtent;
  if ( ext.isNull() )
  {
    // The union of the layers' extents in the destination system.
    VlmExtentAccumulator layersExtent;
    for ( const DxfLayer &l : mLayers )
    {
      if ( !l.layer() )
        continue;
      VlmRectangle e = l.layer()->extent();
      if ( mCrs.isValid() && l.layer()->crs().isValid() && !( mCrs == l.layer()->crs() ) )
      {
        try
        {
          e = VlmCoordinateTransform( l.layer()->crs(), mCrs, VlmCoordinateTransformContext() ).transformBoundingBox( e );
        }
        catch ( ... )
        {
          continue; // an extent that cannot be projected does not count
        }
      }
      // a layer without features reports the null rectangle
      if ( !e.isNull() )
        layersExtent.add( e );
    }
    ext = layersExtent.extent();
  }
  return ext;
}

void VlmDxfExport::writeHeader( const QString &codepage )
{
  const VlmRectangle ext = drawingExtent();
  writeGroup( 0, QStringLiteral( "SECTION" ) );
  writeGroup( 2, QStringLiteral( "HEADER" ) );
  // Drawings of AutoCAD 2007 and later hold their text in UTF-8; the code page that names
  // UTF-8 among the ANSI code pages (65001) tells the readers that go by the code page too.
  const bool utf8 = codepage == QLatin1String( "UTF-8" );
  writeGroup( 9, QStringLiteral( "$ACADVER" ) );
  writeGroup( 1, utf8 ? QStringLiteral( "AC1021" ) : QStringLiteral( "AC1015" ) );
  writeGroup( 9, QStringLiteral( "$DWGCODEPAGE" ) );
  writeGroup( 3, utf8 ? QStringLiteral( "ANSI_65001" ) : codepage );
  writeGroup( 9, QStringLiteral( "$INSUNITS" ) );
  writeGroup( 70, unitsCode( mapUnits() ) );
  writeGroup( 9, QStringLiteral( "$MEASUREMENT" ) );
  writeGroup( 70, mapUnits() == VlmUnitTypes::DistanceFeet || mapUnits() == VlmUnitTypes::DistanceMiles || mapUnits() == VlmUnitTypes::DistanceYards ? 0 : 1 );
  writeGroup( 9, QStringLiteral( "$EXTMIN" ) );
  writeGroup( 0, VlmPoint( ext.xMinimum(), ext.yMinimum(), 0.0 ) );
  writeGroup( 9, QStringLiteral( "$EXTMAX" ) );
  writeGroup( 0, VlmPoint( ext.xMaximum(), ext.yMaximum(), 0.0 ) );
  writeGroup( 9, QStringLiteral( "$LTSCALE" ) );
  writeGroup( 40, 1.0 );
  writeGroup( 9, QStringLiteral( "$HANDSEED" ) );
  writeGroup( 5, QStringLiteral( "FFFFF" ) );
  writeGroup( 0, QStringLiteral( "ENDSEC" ) );
}

void VlmDxfExport::writeTables()
{
  // The layer names in use.
  QStringList names;
  for ( const DxfLayer &l : mLayers )
  {
    if ( !l.layer() )
      continue;
    const int idx = l.layerOutputAttributeIndex();
    if ( idx >= 0 && idx < l.layer()->fields().count() )
    {
      const QSet<QVariant> values = l.layer()->uniqueValues( idx );
      for ( const QVariant &v : values )
      {
        const QString n = ( v.isNull() || v.toString().isEmpty() ) ? layerName( l.layer() ) : dxfLayerName( v.toString() );
        if ( !names.contains( n ) )
          names << n;
      }
    }
    else if ( !names.contains( layerName( l.layer() ) ) )
      names << layerName( l.layer() );
  }
  for ( const auto &byFeature : mDxfLayerNames )
    for ( const QString &n : byFeature )
      if ( !names.contains( n ) )
        names << n;
  std::sort( names.begin(), names.end() );

  writeGroup( 0, QStringLiteral( "SECTION" ) );
  writeGroup( 2, QStringLiteral( "TABLES" ) );

  writeGroup( 0, QStringLiteral( "TABLE" ) );
  writeGroup( 2, QStringLiteral( "LTYPE" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbSymbolTable" ) );
  writeGroup( 70, 1 );
  writeGroup( 0, QStringLiteral( "LTYPE" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbSymbolTableRecord" ) );
  writeGroup( 100, QStringLiteral( "AcDbLinetypeTableRecord" ) );
  writeGroup( 2, QStringLiteral( "CONTINUOUS" ) );
  writeGroup( 70, 64 );
  writeGroup( 3, QStringLiteral( "Solid line" ) );
  writeGroup( 72, 65 );
  writeGroup( 73, 0 );
  writeGroup( 40, 0.0 );
  writeGroup( 0, QStringLiteral( "ENDTAB" ) );

  writeGroup( 0, QStringLiteral( "TABLE" ) );
  writeGroup( 2, QStringLiteral( "LAYER" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbSymbolTable" ) );
  writeGroup( 70, names.size() + 1 );
  QStringList all = QStringList() << QStringLiteral( "0" ) << names;
  all.removeDuplicates();
  for ( const QString &n : all )
  {
    writeGroup( 0, QStringLiteral( "LAYER" ) );
    writeHandle();
    writeGroup( 100, QStringLiteral( "AcDbSymbolTableRecord" ) );
    writeGroup( 100, QStringLiteral( "AcDbLayerTableRecord" ) );
    writeGroup( 2, n );
    writeGroup( 70, 64 );
    writeGroup( 62, 7 );
    writeGroup( 6, QStringLiteral( "CONTINUOUS" ) );
  }
  writeGroup( 0, QStringLiteral( "ENDTAB" ) );

  writeGroup( 0, QStringLiteral( "TABLE" ) );
  writeGroup( 2, QStringLiteral( "STYLE" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbSymbolTable" ) );
  writeGroup( 70, 1 );
  writeGroup( 0, QStringLiteral( "STYLE" ) );
  writeHandle();
  writeGroup( 100, QStringLiteral( "AcDbSymbolTableRecord" ) );
  writeGroup( 100, QStringLiteral( "AcDbTextStyleTableRecord" ) );
  writeGroup( 2, QStringLiteral( "STANDARD" ) );
  writeGroup( 70, 64 );
  writeGroup( 40, 0.0 );
  writeGroup( 41, 1.0 );
  writeGroup( 50, 0.0 );
  writeGroup( 71, 0 );
  writeGroup( 42, 5.0 );
  writeGroup( 3, QStringLiteral( "txt" ) );
  writeGroup( 4, QString() );
  writeGroup( 0, QStringLiteral( "ENDTAB" ) );

  writeGroup( 0, QStringLiteral( "ENDSEC" ) );
}

void VlmDxfExport::writeFeature( VlmVectorLayer *vl, const VlmFeature &f, const QString &layer, const QColor &color, double width,
                                 const QColor &fillColor, bool outline )
{
  Q_UNUSED( vl )
  const QByteArray wkb = f.geometry().asWkb();
  OGRGeometryH g = nullptr;
  if ( OGR_G_CreateFromWkb( reinterpret_cast<const unsigned char *>( wkb.constData() ), nullptr, &g, wkb.size() ) != OGRERR_NONE || !g )
    return;
  if ( OGR_G_HasCurveGeometry( g, FALSE ) )
  {
    OGRGeometryH lin = OGR_G_GetLinearGeometry( g, 0, nullptr );
    OGR_G_DestroyGeometry( g );
    g = lin;
  }
  int dim = 2;
  QList<QVector<QVector<VlmPoint>>> polygons;
  QList<QVector<VlmPoint>> lines;
  QVector<VlmPoint> points;
  collect( g, dim, polygons, lines, points );
  OGR_G_DestroyGeometry( g );
  if ( dim < 3 || mForce2d )
  {
    auto flat = []( QVector<VlmPoint> &pts ) { for ( VlmPoint &p : pts ) p = VlmPoint( p.x(), p.y() ); };
    flat( points );
    for ( auto &l : lines )
      flat( l );
    for ( auto &poly : polygons )
      for ( auto &r : poly )
        flat( r );
  }
  for ( const VlmPoint &p : points )
    writePoint( layer, color, p );
  for ( const QVector<VlmPoint> &l : lines )
    writePolyline( l, layer, QStringLiteral( "CONTINUOUS" ), color, width );
  for ( const QVector<QVector<VlmPoint>> &poly : polygons )
  {
    if ( fillColor.isValid() )
      writePolygon( poly, layer, QStringLiteral( "SOLID" ), fillColor );
    if ( outline )
      for ( const QVector<VlmPoint> &ring : poly )
        writePolyline( ring, layer, QStringLiteral( "CONTINUOUS" ), color, width );
  }
}

namespace
{
  //! How a polygon's symbol layer is drawn: its fill, and its outline in a colour and width (map units).
  struct PolygonStyle
  {
    QColor fill;
    bool outline = true;
    QColor outlineColor;
    double outlineWidth = -1;
  };

  //! The fill and the outline of polygon symbol layer \a sl.
  PolygonStyle polygonStyle( const VlmSymbolLayer *sl, double symbologyScale, VlmUnitTypes::DistanceUnit units, double lineFactor,
                             const VlmDxfExport &e, VlmSymbolRenderContext &ctx )
  {
    PolygonStyle style;
    if ( sl->type() == VlmSymbol::Line )
    {
      // an outline drawn by a line symbol layer of the fill symbol
      style.outlineColor = sl->color();
      style.outlineWidth = sl->dxfWidth( e, ctx ) * lineFactor;
      return style;
    }
    if ( const VlmSimpleFillSymbolLayer *simple = dynamic_cast<const VlmSimpleFillSymbolLayer *>( sl ) )
    {
      if ( simple->brushStyle() != Qt::NoBrush )
        style.fill = simple->color();
      style.outline = simple->strokeStyle() != Qt::NoPen;
      style.outlineColor = simple->strokeColor();
      style.outlineWidth = simple->strokeWidth() * VlmDxfExport::mapUnitScaleFactor( symbologyScale, simple->strokeWidthUnit(), units );
      return style;
    }
    style.fill = sl->color();
    style.outlineColor = sl->strokeColor().isValid() ? sl->strokeColor() : sl->color();
    return style;
  }
}

void VlmDxfExport::writeEntities()
{
  writeGroup( 0, QStringLiteral( "SECTION" ) );
  writeGroup( 2, QStringLiteral( "ENTITIES" ) );

  const VlmRectangle extent = mExtent.isNull() ? mMapSettings.extent() : mExtent;
  for ( const DxfLayer &dl : mLayers )
  {
    VlmVectorLayer *vl = dl.layer();
    if ( !vl || !vl->isValid() )
      continue;

    VlmCoordinateTransform ct;
    if ( mCrs.isValid() && vl->crs().isValid() && !( mCrs == vl->crs() ) )
      ct = VlmCoordinateTransform( vl->crs(), mCrs, VlmCoordinateTransformContext() );

    VlmFeatureRequest request;
    if ( !extent.isNull() )
      request.setFilterRect( ct.isValid() ? ct.transformBoundingBox( extent, VlmCoordinateTransform::ReverseTransform ) : extent );

    VlmRenderContext ctx = VlmRenderContext::fromMapSettings( mMapSettings );
    ctx.setRendererScale( mSymbologyScale );
    std::unique_ptr<VlmFeatureRenderer> renderer;
    if ( mSymbologyExport != NoSymbology && vl->renderer() )
    {
      renderer.reset( vl->renderer()->clone() );
      renderer->startRender( ctx, vl->fields() );
    }
    const VlmUnitTypes::DistanceUnit units = mapUnits();

    VlmFeatureIterator it = vl->getFeatures( request );
    VlmFeature f;
    while ( it.nextFeature( f ) )
    {
      if ( !f.hasGeometry() )
        continue;
      if ( ct.isValid() )
      {
        VlmGeometry g = f.geometry();
        try
        {
          g.transform( ct );
        }
        catch ( ... )
        {
          continue; // a feature that cannot be projected is left out
        }
        f.setGeometry( g );
      }
      const QString layer = mDxfLayerNames.value( vl->id() ).value( f.id(), usedLayerName( dl, f ) );

      QColor color;
      double width = -1;
      VlmSymbol *symbol = renderer ? renderer->symbolForFeature( f, ctx ) : nullptr;
      VlmSymbolRenderContext sctx( ctx, VlmUnitTypes::RenderMillimeters );
      const double factor = mapUnitScaleFactor( mSymbologyScale, VlmUnitTypes::RenderMillimeters, units );
      if ( symbol )
      {
        color = symbol->color();
        if ( symbol->type() == VlmSymbol::Line )
          width = static_cast<VlmLineSymbol *>( symbol )->width() * factor;
      }
      if ( symbol && mSymbologyExport == SymbolLayerSymbology )
      {
        // Each symbol layer may write its own entities; the others are written with their colour.
        for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
        {
          VlmSymbolLayer *sl = symbol->symbolLayer( i );
          if ( !sl->enabled() || sl->writeDxf( *this, factor, layer, sctx, QPointF( 0, 0 ) ) )
            continue;
          if ( symbol->type() == VlmSymbol::Fill )
          {
            const PolygonStyle style = polygonStyle( sl, mSymbologyScale, units, factor, *this, sctx );
            writeFeature( vl, f, layer, style.outlineColor, style.outlineWidth, style.fill, style.outline );
          }
          else
          {
            const double w = symbol->type() == VlmSymbol::Line ? sl->dxfWidth( *this, sctx ) * factor : -1;
            writeFeature( vl, f, layer, sl->color(), w > 0 ? w : width );
          }
        }
      }
      else if ( symbol && symbol->type() == VlmSymbol::Fill )
      {
        // One hatch in the symbol's colour, and the rings as the symbol's first outline draws them.
        PolygonStyle outline;
        outline.outlineColor = color;
        bool found = false, filled = false;
        for ( int i = 0; i < symbol->symbolLayerCount(); ++i )
        {
          const VlmSymbolLayer *sl = symbol->symbolLayer( i );
          if ( !sl->enabled() )
            continue;
          const PolygonStyle style = polygonStyle( sl, mSymbologyScale, units, factor, *this, sctx );
          filled |= style.fill.isValid();
          if ( !found && style.outline && style.outlineColor.isValid() )
          {
            outline = style;
            found = true;
          }
        }
        writeFeature( vl, f, layer, outline.outlineColor, outline.outlineWidth, filled ? color : QColor(), true );
      }
      else
        writeFeature( vl, f, layer, color, width );
    }
    if ( renderer )
      renderer->stopRender( ctx );
    mReadError = VlmFeatureReadCheck::failure( it, vl->name() );
    if ( !mReadError.isEmpty() )
      return;
  }
  writeLabels();
  writeGroup( 0, QStringLiteral( "ENDSEC" ) );
}

namespace
{
  //! \a text with the characters that MTEXT reads as formatting escaped, and its line breaks as paragraphs.
  QString mtextEscaped( const QString &text )
  {
    QString out;
    out.reserve( text.size() );
    for ( const QChar c : text )
    {
      if ( c == '\\' || c == '{' || c == '}' )
        out += '\\';
      if ( c == '\n' )
        out += QLatin1String( "\\P" );
      else
        out += c;
    }
    return out;
  }
}

void VlmDxfExport::writeLabels()
{
  QList<VlmMapLayer *> labeled;
  for ( const DxfLayer &dl : mLayers )
  {
    VlmVectorLayer *vl = dl.layer();
    if ( vl && vl->isValid() && VlmPalLabeling::staticWillUseLayer( vl ) && !labeled.contains( vl ) )
      labeled << vl;
  }
  if ( labeled.isEmpty() )
    return;
  if ( !vlmtextio::fontsAvailable() )
  {
    // labels are measured with fonts, which need a QGuiApplication
    mLabelsLeftOut = true;
    return;
  }

  // The labels are placed as on a map of the drawing: the map settings when they describe a
  // map, otherwise a map of the drawing's extent at the symbology scale.
  VlmMapSettings settings = mMapSettings;
  settings.setLayers( labeled );
  if ( mCrs.isValid() )
    settings.setDestinationCrs( mCrs );
  settings.setFlag( VlmMapSettings::DrawLabeling, true );
  const VlmRectangle extent = drawingExtent();
  if ( extent.isNull() || extent.isEmpty() )
    return;
  if ( !mMapSettings.hasValidSettings() || !mExtent.isNull() )
  {
    if ( !mMapSettings.hasValidSettings() )
    {
      // as many pixels as the extent has at the symbology scale, within what a map can hold
      const double dpi = settings.outputDpi() > 0 ? settings.outputDpi() : 96.0;
      const double metres = VlmUnitTypes::fromUnitToUnitFactor( mapUnits(), VlmUnitTypes::DistanceMeters );
      const double scale = mSymbologyScale > 0 ? mSymbologyScale : 1.0;
      const double wPx = extent.width() * ( metres > 0 ? metres : 1.0 ) / scale / 0.0254 * dpi;
      const double hPx = extent.height() * ( metres > 0 ? metres : 1.0 ) / scale / 0.0254 * dpi;
      const double longest = std::max( wPx, hPx );
      const double fit = longest > 16384.0 ? 16384.0 / longest : longest < 256.0 && longest > 0 ? 256.0 / longest : 1.0;
      settings.setOutputSize( QSize( std::max( 1, static_cast<int>( std::ceil( wPx * fit ) ) ),
                                     std::max( 1, static_cast<int>( std::ceil( hPx * fit ) ) ) ) );
    }
    settings.setExtent( extent );
  }
  if ( !settings.hasValidSettings() )
    return;

  std::unique_ptr<VlmLabelingEngine> engine = VlmLabelingEngine::forMapSettings( settings );
  if ( !engine )
    return;
  // the engine draws the labels too: they go to a small image that nobody looks at
  QImage scratch( 1, 1, QImage::Format_ARGB32_Premultiplied );
  QPainter painter( &scratch );
  VlmRenderContext ctx = VlmRenderContext::fromMapSettings( settings );
  ctx.setPainter( &painter );
  engine->run( ctx );
  painter.end();
  std::unique_ptr<VlmLabelingResults> results( engine->takeResults() );
  if ( !results )
    return;

  VlmRectangle all = settings.visibleExtent();
  all.grow( std::max( all.width(), all.height() ) );
  const QList<VlmLabelPosition> labels = results->labelsWithinRect( all );
  for ( const VlmLabelPosition &lp : labels )
  {
    if ( lp.isDiagram || lp.labelText.isEmpty() || lp.cornerPoints.size() < 4 )
      continue;
    const DxfLayer *dl = nullptr;
    for ( const DxfLayer &l : mLayers )
      if ( l.layer() && l.layer()->id() == lp.layerID )
      {
        dl = &l;
        break;
      }
    if ( !dl )
      continue;
    VlmVectorLayer *vl = dl->layer();

    // the DXF layer of the labeled feature
    VlmFeature f;
    VlmFeatureRequest request( static_cast<VlmFeatureId>( lp.featureId ) );
    request.setFlags( VlmFeatureRequest::NoGeometry );
    VlmFeatureIterator it = vl->getFeatures( request );
    if ( !it.nextFeature( f ) && it.hasError() )
    {
      mReadError = VlmFeatureReadCheck::failure( it, vl->name() );
      return;
    }
    const QString layer = mDxfLayerNames.value( vl->id() ).value( f.id(), usedLayerName( *dl, f ) );

    QColor color;
    if ( vl->labeling() )
      color = vl->labeling()->settings( lp.providerID ).format().color();

    // the text block is the middle of the label's box (the box adds the same margin on each side)
    const VlmPointXY &c0 = lp.cornerPoints.at( 0 );
    const VlmPointXY &c2 = lp.cornerPoints.at( 2 );
    const VlmPoint centre( ( c0.x() + c2.x() ) / 2.0, ( c0.y() + c2.y() ) / 2.0 );
    const QStringList lines = lp.labelText.split( '\n' );
    // the text's height from its font, as the engine drew it on the map (in pixels there): the
    // label's box is as high as the text it holds, which differs from label to label
    const QFontMetricsF fm( lp.labelFont );
    const double mupp = settings.mapUnitsPerPixel();
    const double lineHeight = fm.lineSpacing() > 0 && mupp > 0 ? fm.lineSpacing() * mupp
                              : lp.height / std::max( 1, static_cast<int>( lines.size() ) );
    const double textHeight = fm.lineSpacing() > 0 && mupp > 0 ? fm.ascent() * mupp : lineHeight * 0.8;
    const double angle = lp.rotation * 180.0 / M_PI; // counterclockwise, in degrees as DXF has it

    if ( mFlags & FlagNoMText )
    {
      // one single-line TEXT for each line, middle-aligned on the line's centre
      const double a = angle * M_PI / 180.0;
      const double dx = std::sin( a ), dy = -std::cos( a ); // down the page, across the text
      for ( int i = 0; i < lines.size(); ++i )
      {
        const double off = ( i - ( lines.size() - 1 ) / 2.0 ) * lineHeight;
        const VlmPoint p( centre.x() + dx * off, centre.y() + dy * off );
        startEntity( QStringLiteral( "TEXT" ), layer, color, QStringLiteral( "AcDbText" ) );
        writeGroup( 10, p.x() );
        writeGroup( 20, p.y() );
        writeGroup( 30, 0.0 );
        writeGroup( 40, textHeight );
        writeGroup( 1, escapedText( lines.at( i ), mTextStream.codec() ) );
        writeGroup( 50, angle );
        writeGroup( 7, QStringLiteral( "STANDARD" ) );
        writeGroup( 72, 1 ); // centred
        writeGroup( 11, p.x() );
        writeGroup( 21, p.y() );
        writeGroup( 31, 0.0 );
        writeGroup( 100, QStringLiteral( "AcDbText" ) );
        writeGroup( 73, 2 ); // middle
      }
      continue;
    }

    startEntity( QStringLiteral( "MTEXT" ), layer, color, QStringLiteral( "AcDbMText" ) );
    writeGroup( 10, centre.x() );
    writeGroup( 20, centre.y() );
    writeGroup( 30, 0.0 );
    writeGroup( 40, textHeight );
    writeGroup( 71, 5 ); // attached at its middle centre
    writeGroup( 72, 1 ); // left to right
    QString t = escapedText( mtextEscaped( lp.labelText ), mTextStream.codec() );
    while ( t.size() > 250 )
    {
      writeGroup( 3, t.left( 250 ) );
      t = t.mid( 250 );
    }
    writeGroup( 1, t );
    writeGroup( 7, QStringLiteral( "STANDARD" ) );
    writeGroup( 50, angle );
  }
}
