/*
 * Draws a raster band by looking up each pixel's integer value in a hash of colours, and builds,
 * reads and writes the class lists behind it. mClassData is the ordered list used for labels,
 * legend and XML; mColors is derived from it and is what block() reads, so a change to a value or
 * colour in the list has to be followed by updateArrays(). The static functions that produce class
 * lists from a colour table, text, a file or a raster need no renderer, and their results can go
 * straight to the constructor.
 */
#include "vlmpalettedrasterrenderer.h"
#include "vlmcolorramp.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <memory>

VlmPalettedRasterRenderer::VlmPalettedRasterRenderer( VlmRasterInterface *input, int bandNumber, const ClassData &classes )
  : VlmRasterRenderer( input, QStringLiteral( "paletted" ) )
  , mBand( bandNumber )
  , mClassData( classes )
{
  // Needs mClassData to be set already. With an empty hash, block() would find no class and draw
  // every pixel as no data.
  updateArrays();
}

VlmPalettedRasterRenderer::~VlmPalettedRasterRenderer() = default;

// insert() replaces an existing key, so when two classes share a value the later one gives the
// colour: with 5 red and then 5 blue, pixels of 5 come out blue, although both classes stay in the
// list and the legend.
void VlmPalettedRasterRenderer::updateArrays()
{
  mColors.clear();
  for ( const Class &c : std::as_const( mClassData ) )
    mColors.insert( c.value, c.color.rgba() );
}

// The copy starts with a null input, so one has to be set before it can read pixels. The caller
// owns it.
VlmPalettedRasterRenderer *VlmPalettedRasterRenderer::clone() const
{
  VlmPalettedRasterRenderer *r = new VlmPalettedRasterRenderer( nullptr, mBand, mClassData );
  r->copyCommonProperties( this );
  r->mType = mType;
  // The ramp is cloned because each renderer deletes its own; sharing the pointer would delete it
  // twice.
  if ( mSourceColorRamp )
    r->setSourceColorRamp( mSourceColorRamp->clone() );
  return r;
}

// Returns a new renderer owned by the caller. Missing attributes fall back to black, opaque, value
// 0 and band -1, the band number usesBands() treats as none. Without a colorPalette element the
// class list is empty.
VlmRasterRenderer *VlmPalettedRasterRenderer::create( const QDomElement &elem, VlmRasterInterface *input )
{
  if ( elem.isNull() )
    return nullptr;
  ClassData classes;
  const QDomElement paletteElem = elem.firstChildElement( QStringLiteral( "colorPalette" ) );
  for ( QDomElement e = paletteElem.firstChildElement( QStringLiteral( "paletteEntry" ) ); !e.isNull(); e = e.nextSiblingElement( QStringLiteral( "paletteEntry" ) ) )
  {
    QColor c( e.attribute( QStringLiteral( "color" ), QStringLiteral( "#000000" ) ) );
    c.setAlpha( e.attribute( QStringLiteral( "alpha" ), QStringLiteral( "255" ) ).toInt() );
    classes << Class( e.attribute( QStringLiteral( "value" ) ).toInt(), c, e.attribute( QStringLiteral( "label" ) ) );
  }
  VlmPalettedRasterRenderer *r = new VlmPalettedRasterRenderer( input, elem.attribute( QStringLiteral( "band" ), QStringLiteral( "-1" ) ).toInt(), classes );
  r->readXml( elem );
  r->setSourceColorRamp( VlmColorRampShader::rampFromXml( elem.firstChildElement( QStringLiteral( "colorramp" ) ) ) );
  return r;
}

QString VlmPalettedRasterRenderer::label( int idx ) const
{
  return idx >= 0 && idx < mClassData.size() ? mClassData.at( idx ).label : QString();
}

// Labels are not part of mColors, so no updateArrays() is needed. An index outside the list is
// ignored.
void VlmPalettedRasterRenderer::setLabel( int idx, const QString &label )
{
  if ( idx >= 0 && idx < mClassData.size() )
    mClassData[idx].label = label;
}

void VlmPalettedRasterRenderer::setSourceColorRamp( VlmColorRamp *ramp )
{
  // Resetting a unique_ptr to the pointer it already holds would delete the ramp and leave it
  // dangling. Passing null drops the current ramp.
  if ( ramp != mSourceColorRamp.get() )
    mSourceColorRamp.reset( ramp );
}

// Reads mBand whatever bandNo says. The caller owns the result; if the input gives no pixels, the
// block is returned as startBlock() made it.
VlmRasterBlock *VlmPalettedRasterRenderer::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  Q_UNUSED( bandNo )
  bool ok = false;
  std::unique_ptr<VlmRasterBlock> out( startBlock( mBand, width, height, ok ) );
  if ( !ok )
    return out.release();
  std::unique_ptr<VlmRasterBlock> in( mInput->block( mBand, extent, width, height, feedback ) );
  if ( !in || in->isEmpty() )
    return out.release();
  std::unique_ptr<VlmRasterBlock> alphaBlock;
  if ( mAlphaBand > 0 )
    alphaBlock.reset( mInput->block( mAlphaBand, extent, width, height, feedback ) );
  // Adding 0.5 rounds to the nearest step: an opacity of 0.5 gives 128, not 127.
  const int baseAlpha = static_cast< int >( mOpacity * 255.0 + 0.5 );
  const quint64 count = static_cast< quint64 >( width ) * height;
  for ( quint64 i = 0; i < count; ++i )
  {
    if ( in->isNoData( i ) )
    {
      out->setColor( i, NODATA_COLOR );
      continue;
    }
    const double value = in->value( i );
    // NaN has no integer equivalent, so it is sent to the "no class" case before the cast. Other
    // values are cut toward zero, as in classDataFromRaster(): 3.7 looks up class 3.
    const auto it = std::isnan( value ) ? mColors.constEnd() : mColors.constFind( static_cast< int >( value ) );
    if ( it == mColors.constEnd() )
    {
      out->setColor( i, NODATA_COLOR );
      continue;
    }
    const QRgb c = it.value();
    // The transparency list is asked with the uncut value, unlike the colour lookup.
    int alpha = mRasterTransparency ? mRasterTransparency->alphaValue( value, baseAlpha ) : baseAlpha;
    if ( alphaBlock )
      alpha = static_cast< int >( alpha * std::clamp( alphaBlock->value( i ), 0.0, 255.0 ) / 255.0 );
    // The opacities multiply. With a base of 128, an alpha band value of 128 and a class alpha of
    // 200, the steps give 128 * 128 / 255 = 64, then 64 * 200 / 255 = 50.
    alpha = alpha * qAlpha( c ) / 255;
    out->setColor( i, premultiplied( qRed( c ), qGreen( c ), qBlue( c ), alpha ) );
  }
  return out.release();
}

void VlmPalettedRasterRenderer::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement elem = startXml( doc, parentElem );
  elem.setAttribute( QStringLiteral( "band" ), mBand );
  QDomElement paletteElem = doc.createElement( QStringLiteral( "colorPalette" ) );
  for ( const Class &c : mClassData )
  {
    QDomElement e = doc.createElement( QStringLiteral( "paletteEntry" ) );
    e.setAttribute( QStringLiteral( "value" ), c.value );
    // HexRgb leaves the alpha out, hence the separate attribute below, which create() puts back
    // with setAlpha().
    e.setAttribute( QStringLiteral( "color" ), c.color.name( QColor::HexRgb ) );
    e.setAttribute( QStringLiteral( "alpha" ), c.color.alpha() );
    if ( !c.label.isEmpty() )
      e.setAttribute( QStringLiteral( "label" ), c.label );
    paletteElem.appendChild( e );
  }
  elem.appendChild( paletteElem );
  if ( mSourceColorRamp )
    elem.appendChild( VlmColorRampShader::rampToXml( mSourceColorRamp.get(), doc ) );
}

// Unlabelled classes show their value, so no entry has an empty text.
void VlmPalettedRasterRenderer::legendSymbologyItems( QList< QPair< QString, QColor > > &symbolItems ) const
{
  for ( const Class &c : mClassData )
    symbolItems << qMakePair( c.label.isEmpty() ? QString::number( c.value ) : c.label, c.color );
}

QList<int> VlmPalettedRasterRenderer::usesBands() const
{
  QList<int> bands;
  if ( mBand != -1 )
    bands << mBand;
  return bands;
}

VlmPalettedRasterRenderer::ClassData VlmPalettedRasterRenderer::colorTableToClassData( const QList<VlmColorRampShader::ColorRampItem> &table )
{
  ClassData classes;
  for ( const VlmColorRampShader::ColorRampItem &item : table )
    classes << Class( static_cast< int >( item.value ), item.color, item.label.isEmpty() ? QString::number( item.value ) : item.label );
  return classes;
}

// A line that does not parse is dropped without failing the rest. Classes keep the order of the
// text, and duplicate values are kept.
VlmPalettedRasterRenderer::ClassData VlmPalettedRasterRenderer::classDataFromString( const QString &string )
{
  ClassData classes;
  const QRegularExpression sep( QStringLiteral( "[,:;\\s]+" ) );
  const QStringList lines = string.split( QRegularExpression( QStringLiteral( "[\\r\\n]+" ) ), Qt::SkipEmptyParts );
  for ( const QString &raw : lines )
  {
    const QString line = raw.trimmed();
    if ( line.isEmpty() || line.startsWith( '#' ) || line.startsWith( QLatin1String( "INTERPOLATION" ), Qt::CaseInsensitive ) )
      continue;
    // A run of separators counts as one, so an empty field vanishes and the fields after it move
    // up.
    const QStringList parts = line.split( sep, Qt::SkipEmptyParts );
    if ( parts.size() < 4 )
      continue;
    bool ok = false;
    const double value = parts.at( 0 ).toDouble( &ok );
    if ( !ok )
      continue;
    bool okR, okG, okB;
    const int r = parts.at( 1 ).toInt( &okR );
    const int g = parts.at( 2 ).toInt( &okG );
    const int b = parts.at( 3 ).toInt( &okB );
    if ( !okR || !okG || !okB )
      continue;
    int a = 255;
    int labelStart = 4;
    if ( parts.size() > 4 )
    {
      bool okA = false;
      const int alpha = parts.at( 4 ).toInt( &okA );
      // A fifth field is the alpha only if it is an integer. "3,10,20,30,128,Dry grass" gives
      // alpha 128 and label "Dry grass"; "3 10 20 30 Water" stays opaque and its label starts at
      // field 4.
      if ( okA )
      {
        a = alpha;
        labelStart = 5;
      }
    }
    // The label is what follows the numbers.
    const QString label = parts.size() > labelStart ? parts.mid( labelStart ).join( ' ' ) : QString::number( value );
    // QColor becomes invalid when a component is out of range, so 300 is brought down to 255
    // first.
    classes << Class( static_cast< int >( value ), QColor( std::clamp( r, 0, 255 ), std::clamp( g, 0, 255 ), std::clamp( b, 0, 255 ), std::clamp( a, 0, 255 ) ), label );
  }
  return classes;
}

// A file that cannot be opened gives an empty list, the same as one without class lines.
VlmPalettedRasterRenderer::ClassData VlmPalettedRasterRenderer::classDataFromFile( const QString &path )
{
  QFile file( path );
  if ( !file.open( QIODevice::ReadOnly | QIODevice::Text ) )
    return ClassData();
  return classDataFromString( QString::fromUtf8( file.readAll() ) );
}

QString VlmPalettedRasterRenderer::classDataToString( const ClassData &classes )
{
  QStringList lines;
  lines << QStringLiteral( "INTERPOLATION:EXACT" );
  for ( const Class &c : classes )
  {
    // The alpha is written even when opaque; otherwise classDataFromString() would take a label
    // such as "2020" for it. The label is the last arg(), so a "%1" inside it is not replaced.
    lines << QStringLiteral( "%1,%2,%3,%4,%5,%6" ).arg( c.value ).arg( c.color.red() ).arg( c.color.green() )
          .arg( c.color.blue() ).arg( c.color.alpha() ).arg( c.label.isEmpty() ? QString::number( c.value ) : c.label );
  }
  return lines.join( '\n' );
}

// Bands count from 1. The size comes from the source input, so a raster without one gives an empty
// list.
VlmPalettedRasterRenderer::ClassData VlmPalettedRasterRenderer::classDataFromRaster( VlmRasterInterface *raster, int bandNumber, VlmColorRamp *ramp, VlmRasterBlockFeedback *feedback )
{
  if ( !raster || bandNumber < 1 || bandNumber > raster->bandCount() )
    return ClassData();
  const VlmRasterInterface *source = raster->sourceInput();
  int w = source ? source->xSize() : 0;
  int h = source ? source->ySize() : 0;
  if ( w <= 0 || h <= 0 )
    return ClassData();
  // Reads at most about 16 million cells; a larger raster is read at a lower resolution.
  const double maxCells = 16.0e6;
  if ( double( w ) * h > maxCells )
  {
    // Both sides shrink by the square root of the ratio, which keeps the proportions: 8000 x 8000
    // has 64 million cells, f is 0.5 and 4000 x 4000 are read. Values found only in skipped cells
    // may then get no class.
    const double f = std::sqrt( maxCells / ( double( w ) * h ) );
    w = std::max( 1, int( w * f ) );
    h = std::max( 1, int( h * f ) );
  }
  std::unique_ptr<VlmRasterBlock> block( raster->block( bandNumber, raster->extent(), w, h, feedback ) );
  if ( !block || block->isEmpty() )
    return ClassData();
  QSet<int> values;
  const quint64 count = static_cast< quint64 >( w ) * h;
  for ( quint64 i = 0; i < count; ++i )
  {
    if ( block->isNoData( i ) )
      continue;
    const double v = block->value( i );
    if ( !std::isnan( v ) )
      values.insert( static_cast< int >( v ) );
  }
  QList<int> sorted = values.values();
  // QSet has no defined order; sorting makes the classes ascend and the colours follow the values.
  std::sort( sorted.begin(), sorted.end() );
  ClassData classes;
  const int n = sorted.size();
  for ( int i = 0; i < n; ++i )
  {
    // Spreads the classes evenly by rank, not by value: 1, 2 and 100 get 0, 0.5 and 1. A single
    // class gets 0, which avoids dividing by zero.
    const double pos = n > 1 ? double( i ) / ( n - 1 ) : 0.0;
    // Hue is circular, so stopping at 0.85 keeps the last class from getting the red of the first.
    const QColor color = ramp ? ramp->color( pos ) : QColor::fromHsvF( std::fmod( pos * 0.85, 1.0 ), 0.8, 0.9 );
    classes << Class( sorted.at( i ), color, QString::number( sorted.at( i ) ) );
  }
  return classes;
}
