/*
 * Turns the cells of an input block that fall into a band's ranges into no data, and stores the
 * ranges in XML. block() fetches from the input, then either hands that block on untouched or
 * copies it cell by cell into a new one. Band numbers start at 1 while the per-band vectors start
 * at 0, so each access shifts by one. Settings are sparse: a band beyond a vector's end simply has
 * none.
 */
#include "vlmrasternuller.h"

#include <memory>

VlmRasterNuller::VlmRasterNuller( VlmRasterInterface *input )
  : VlmRasterInterface( input )
{
}

// The copy has no input; whoever places it in a chain has to connect it. The caller owns it.
VlmRasterNuller *VlmRasterNuller::clone() const
{
  VlmRasterNuller *nuller = new VlmRasterNuller( nullptr );
  nuller->mNoData = mNoData;
  nuller->mOutputNoData = mOutputNoData;
  nuller->mHasOutputNoData = mHasOutputNoData;
  nuller->setOn( on() );
  return nuller;
}

int VlmRasterNuller::bandCount() const
{
  return mInput ? mInput->bandCount() : 0;
}

Velm::DataType VlmRasterNuller::dataType( int bandNo ) const
{
  return mInput ? mInput->dataType( bandNo ) : Velm::UnknownDataType;
}

// Setting a band beyond the end grows the vector, and the bands skipped get empty lists: setting
// band 3 first leaves bands 1 and 2 without ranges.
void VlmRasterNuller::setNoData( int bandNo, const VlmRasterRangeList &noData )
{
  if ( bandNo < 1 )
    return;
  if ( mNoData.size() < bandNo )
    mNoData.resize( bandNo );
  mNoData[bandNo - 1] = noData;
}

void VlmRasterNuller::setOutputNoDataValue( int bandNo, double noData )
{
  if ( bandNo < 1 )
    return;
  // Both vectors grow together, so one index serves both. New flags start as false, which keeps
  // the filler zeros in mOutputNoData from counting as values that were set.
  if ( mOutputNoData.size() < bandNo )
  {
    mOutputNoData.resize( bandNo );
    mHasOutputNoData.resize( bandNo );
  }
  mOutputNoData[bandNo - 1] = noData;
  mHasOutputNoData[bandNo - 1] = true;
}

// The caller owns the block returned, whether it is the input's own or a new one.
VlmRasterBlock *VlmRasterNuller::block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback )
{
  if ( !mInput )
    return new VlmRasterBlock();
  std::unique_ptr< VlmRasterBlock > inputBlock( mInput->block( bandNo, extent, width, height, feedback ) );
  if ( !inputBlock || !on() || inputBlock->isEmpty() )
    return inputBlock.release();

  const VlmRasterRangeList ranges = noData( bandNo );
  // For an index outside the vector, -1 included, value() gives false, so a band that was never
  // set has no output value.
  const bool hasOutput = mHasOutputNoData.value( bandNo > 0 ? bandNo - 1 : -1 );
  if ( ranges.isEmpty() && !hasOutput )
    return inputBlock.release();

  std::unique_ptr< VlmRasterBlock > out( new VlmRasterBlock( inputBlock->dataType(), width, height ) );
  if ( !out->isValid() )
    return inputBlock.release();
  if ( hasOutput )
    out->setNoDataValue( mOutputNoData.value( bandNo > 0 ? bandNo - 1 : -1 ) );
  // Widening before the multiplication matters: 50000 x 50000 cells are 2.5e9, more than a 32-bit
  // int holds.
  const quint64 count = static_cast< quint64 >( width ) * height;
  for ( quint64 i = 0; i < count; ++i )
  {
    const double value = inputBlock->value( i );
    // Cells that the input already marks stay no data, so the ranges can only add to them. With an
    // output value but no ranges, this loop just carries the cells over.
    if ( inputBlock->isNoData( i ) || VlmRasterRange::contains( value, ranges ) )
      out->setIsNoData( i );
    else
      out->setValue( i, value );
  }
  return out.release();
}

void VlmRasterNuller::writeXml( QDomDocument &doc, QDomElement &parentElem ) const
{
  if ( parentElem.isNull() )
    return;
  QDomElement e = doc.createElement( QStringLiteral( "rasternuller" ) );
  // Bands with an empty list are written too, as a band element without ranges.
  for ( int b = 0; b < mNoData.size(); ++b )
  {
    QDomElement band = doc.createElement( QStringLiteral( "band" ) );
    band.setAttribute( QStringLiteral( "number" ), b + 1 );
    for ( const VlmRasterRange &r : mNoData.at( b ) )
    {
      QDomElement range = doc.createElement( QStringLiteral( "range" ) );
      range.setAttribute( QStringLiteral( "min" ), VlmRasterBlock::printValue( r.min() ) );
      range.setAttribute( QStringLiteral( "max" ), VlmRasterBlock::printValue( r.max() ) );
      // The bounds type is saved as its integer, so renumbering that enumeration would change the
      // meaning of stored projects.
      range.setAttribute( QStringLiteral( "bounds" ), static_cast< int >( r.bounds() ) );
      band.appendChild( range );
    }
    e.appendChild( band );
  }
  parentElem.appendChild( e );
}

void VlmRasterNuller::readXml( const QDomElement &filterElem )
{
  const QDomElement e = filterElem.tagName() == QLatin1String( "rasternuller" ) ? filterElem : filterElem.firstChildElement( QStringLiteral( "rasternuller" ) );
  // Without the element the present ranges stay; with it, the clear below also drops the ranges of
  // bands that it does not list.
  if ( e.isNull() )
    return;
  mNoData.clear();
  for ( QDomElement band = e.firstChildElement( QStringLiteral( "band" ) ); !band.isNull(); band = band.nextSiblingElement( QStringLiteral( "band" ) ) )
  {
    VlmRasterRangeList list;
    for ( QDomElement r = band.firstChildElement( QStringLiteral( "range" ) ); !r.isNull(); r = r.nextSiblingElement( QStringLiteral( "range" ) ) )
      list << VlmRasterRange( r.attribute( QStringLiteral( "min" ) ).toDouble(), r.attribute( QStringLiteral( "max" ) ).toDouble(),
                              static_cast< VlmRasterRange::BoundsType >( r.attribute( QStringLiteral( "bounds" ) ).toInt() ) );
    // A missing or unreadable number converts to 0, which setNoData() ignores.
    setNoData( band.attribute( QStringLiteral( "number" ) ).toInt(), list );
  }
}
