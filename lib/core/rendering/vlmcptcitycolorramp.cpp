/*
 * Builds a gradient ramp from an SVG file of the default archive. Scheme and variant name together
 * give the file path; loadFile() has readSvgStops() parse the first gradient, decides whether its
 * stops form hard classes or a smooth run, and hands the colours and inner stops to the base
 * class. The names and the inverted flag are what properties() saves, and create() rebuilds the
 * colours from them by reading the file again.
 */
#include "vlmcptcitycolorramp.h"
#include "vlmcptcityarchive.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>

#include <cmath>

namespace
{
  struct SvgStop
  {
    double offset = 0;
    QColor color;
  };

  // "40%" or "0.4", clamped to [0, 1]
  double readOffset( QString text )
  {
    text = text.trimmed();
    bool percent = false;
    if ( text.endsWith( '%' ) )
    {
      percent = true;
      text.chop( 1 );
    }
    bool ok = false;
    double value = text.toDouble( &ok );
    if ( !ok || std::isnan( value ) )
      return 0.0;
    if ( percent )
      value /= 100.0;
    return std::max( 0.0, std::min( 1.0, value ) );
  }

  // "#rrggbb", a colour name or "rgb(r,g,b)"
  QColor readColor( QString text )
  {
    text = text.trimmed();
    if ( text.startsWith( QLatin1String( "rgb(" ) ) && text.endsWith( ')' ) )
    {
      // Drops the 4 characters of "rgb(" and the closing bracket: "rgb(1,2,3)" has length 10, so
      // mid( 4, 5 ) leaves "1,2,3".
      const QStringList parts = text.mid( 4, text.length() - 5 ).split( ',' );
      if ( parts.count() != 3 )
        return QColor();
      int channels[3];
      for ( int i = 0; i < 3; ++i )
      {
        bool ok = false;
        channels[i] = parts.at( i ).trimmed().toInt( &ok );
        if ( !ok || channels[i] < 0 || channels[i] > 255 )
          return QColor();
      }
      return QColor( channels[0], channels[1], channels[2] );
    }
    return QColor( text );
  }

  // the stops of the first gradient of an SVG file; empty when there is none
  QList<SvgStop> readSvgStops( const QString &fileName )
  {
    QList<SvgStop> stops;
    QFile file( fileName );
    QDomDocument doc;
    if ( fileName.isEmpty() || !file.open( QIODevice::ReadOnly ) || !doc.setContent( &file ) )
      return stops;
    QDomElement gradient = doc.elementsByTagName( QStringLiteral( "linearGradient" ) ).item( 0 ).toElement();
    if ( gradient.isNull() )
      gradient = doc.elementsByTagName( QStringLiteral( "radialGradient" ) ).item( 0 ).toElement();
    for ( QDomElement e = gradient.firstChildElement( QStringLiteral( "stop" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "stop" ) ) )
    {
      QString colorText = e.attribute( QStringLiteral( "stop-color" ) );
      QString opacityText = e.attribute( QStringLiteral( "stop-opacity" ) );
      // style="stop-color:...;stop-opacity:..." wins over the attributes
      for ( const QString &item : e.attribute( QStringLiteral( "style" ) ).split( ';', Qt::SkipEmptyParts ) )
      {
        const int colon = item.indexOf( ':' );
        const QString key = item.left( colon ).trimmed();
        if ( key == QLatin1String( "stop-color" ) )
          colorText = item.mid( colon + 1 );
        else if ( key == QLatin1String( "stop-opacity" ) )
          opacityText = item.mid( colon + 1 );
      }
      SvgStop stop;
      stop.offset = readOffset( e.attribute( QStringLiteral( "offset" ) ) );
      stop.color = readColor( colorText );
      if ( !stop.color.isValid() )
        continue;
      bool ok = false;
      const double opacity = opacityText.toDouble( &ok );
      if ( ok && !std::isnan( opacity ) )
        stop.color.setAlphaF( std::max( 0.0, std::min( 1.0, opacity ) ) );
      // offsets never run backwards
      if ( !stops.isEmpty() && stop.offset < stops.last().offset )
        stop.offset = stops.last().offset;
      // An offset of 0.3 after one of 0.5 has become 0.5 here, and loadFile() takes two equal
      // offsets for a hard step.
      stops << stop;
    }
    return stops;
  }
}

VlmCptCityColorRamp::VlmCptCityColorRamp( const QString &schemeName, const QString &variantName, bool inverted, bool doLoadFile )
  : mSchemeName( schemeName )
  , mVariantName( variantName )
  , mInverted( inverted )
{
  if ( doLoadFile && !mSchemeName.isEmpty() )
    loadFile();
}

// With five variants count() / 2 is index 2, the exact middle; with four it is also 2, the later
// of the two middle ones.
VlmCptCityColorRamp::VlmCptCityColorRamp( const QString &schemeName, const QStringList &variantList, const QString &variantName, bool inverted, bool doLoadFile )
  : mSchemeName( schemeName )
  , mVariantName( variantName )
  , mVariantList( variantList )
  , mInverted( inverted )
{
  // without a variant name the middle variant is taken
  if ( mVariantName.isEmpty() && !mVariantList.isEmpty() )
    mVariantName = mVariantList.at( mVariantList.count() / 2 );
  if ( doLoadFile && !mSchemeName.isEmpty() )
    loadFile();
}

VlmColorRamp *VlmCptCityColorRamp::create( const QMap<QString, QString> &properties )
{
  const QString schemeName = properties.value( QStringLiteral( "schemeName" ), QStringLiteral( DEFAULT_CPTCITY_SCHEMENAME ) );
  const QString variantName = properties.value( QStringLiteral( "variantName" ), QStringLiteral( DEFAULT_CPTCITY_VARIANTNAME ) );
  // Anything but exactly "1" means not inverted. The variant list is not among the properties, so
  // a ramp made here starts without one.
  const bool inverted = properties.value( QStringLiteral( "inverted" ) ) == QLatin1String( "1" );
  return new VlmCptCityColorRamp( schemeName, variantName, inverted );
}

void VlmCptCityColorRamp::invert()
{
  // The flag turns along with the colours, so that a later loadFile(), which reads them in file
  // order, inverts them again.
  mInverted = !mInverted;
  VlmGradientColorRamp::invert();
}

VlmCptCityColorRamp *VlmCptCityColorRamp::clone() const
{
  return new VlmCptCityColorRamp( *this );
}

void VlmCptCityColorRamp::copy( const VlmCptCityColorRamp *other )
{
  if ( !other || other == this )
    return;
  *this = *other;
}

VlmGradientColorRamp *VlmCptCityColorRamp::cloneGradientRamp() const
{
  // Takes the colours as they are now, inversion included, but not the scheme and variant names,
  // so the result is no longer tied to a file.
  VlmGradientColorRamp *ramp = new VlmGradientColorRamp( color1(), color2(), isDiscrete(), stops() );
  ramp->setInfo( info() );
  return ramp;
}

QMap<QString, QString> VlmCptCityColorRamp::properties() const
{
  QMap<QString, QString> map;
  map.insert( QStringLiteral( "schemeName" ), mSchemeName );
  map.insert( QStringLiteral( "variantName" ), mVariantName );
  map.insert( QStringLiteral( "inverted" ), mInverted ? QStringLiteral( "1" ) : QStringLiteral( "0" ) );
  return map;
}

QString VlmCptCityColorRamp::fileName() const
{
  if ( mSchemeName.isEmpty() )
    return QString();
  // Nothing is put between scheme and variant, so the variant brings its own separator: "a/bands"
  // and "_07" give "a/bands_07.svg".
  return QDir( VlmCptCityArchive::baseDir( QString() ) ).filePath( mSchemeName + mVariantName + QStringLiteral( ".svg" ) );
}

QString VlmCptCityColorRamp::copyingFileName() const
{
  const QString base = VlmCptCityArchive::baseDir( QString() );
  return VlmCptCityArchive::findFileName( QStringLiteral( "COPYING.xml" ), QFileInfo( fileName() ).path(), base );
}

QString VlmCptCityColorRamp::descFileName() const
{
  const QString base = VlmCptCityArchive::baseDir( QString() );
  return VlmCptCityArchive::findFileName( QStringLiteral( "DESC.xml" ), QFileInfo( fileName() ).path(), base );
}

QMap<QString, QString> VlmCptCityColorRamp::copyingInfo() const
{
  return VlmCptCityArchive::copyingInfo( copyingFileName() );
}

bool VlmCptCityColorRamp::loadFile()
{
  const QList<SvgStop> svgStops = readSvgStops( fileName() );
  // A ramp needs a first and a last colour. With fewer stops it keeps its former colours, as
  // nothing has been set yet.
  if ( svgStops.count() < 2 )
    return false;

  // Two stops at one offset mark a hard step (a class boundary): such a file is discrete.
  // Its classes start at each step; continuous files keep their inner stops as they are.
  mMultiStops = false;
  for ( int i = 1; i < svgStops.count(); ++i )
  {
    if ( svgStops.at( i ).offset == svgStops.at( i - 1 ).offset )
      mMultiStops = true;
  }

  VlmGradientStopsList inner;
  if ( mMultiStops )
  {
    for ( int i = 1; i < svgStops.count(); ++i )
    {
      const SvgStop &s = svgStops.at( i );
      // Only the second stop of an equal pair starts a class. Red at 0 and 0.5, then blue at 0.5
      // and 1, gives red as first colour, one inner stop of blue at 0.5, and blue as last colour.
      // Pairs at 0 or 1 are skipped, as the end colours cover them.
      if ( s.offset == svgStops.at( i - 1 ).offset && s.offset > 0 && s.offset < 1 )
        inner << VlmGradientStop( s.offset, s.color );
    }
  }
  else
  {
    for ( int i = 1; i < svgStops.count() - 1; ++i )
      inner << VlmGradientStop( svgStops.at( i ).offset, svgStops.at( i ).color );
  }

  setColor1( svgStops.first().color );
  setColor2( svgStops.last().color );
  setDiscrete( mMultiStops );
  setStops( inner );
  // The base version is called by name, since invert() of this class would also flip mInverted and
  // lose the wanted state. It has to follow the setters, because it works on the colours and stops
  // just set.
  if ( mInverted )
    VlmGradientColorRamp::invert();
  mFileLoaded = true;
  return true;
}
