/*
 * Holds a rectangle of raster pixels either as a raw array of numbers in mData or as a colour
 * image in mImage; reset() chooses between them by data type. Missing pixels are marked in a
 * numeric block by a no-data value stored among the pixels or, if none is set, by a separate
 * bitmap, and in a colour block by a transparent pixel. The block owns all three buffers:
 * freeAll() releases them, and copyFrom() makes deep copies into a block whose buffers are already
 * released. Most per-pixel work goes through readValue() and writeValue(), with double as the
 * common type.
 */
#include "vlmrasterblock.h"

#include <QObject>
#include <cstdlib>

const QRgb VlmRasterBlock::NO_DATA_COLOR = qRgba( 0, 0, 0, 0 );

// Blocks larger than this are refused: a request of a hostile size must not exhaust memory.
static const quint64 MAX_BLOCK_BYTES = quint64( 1 ) << 31;

VlmRasterBlock::VlmRasterBlock() = default;

VlmRasterBlock::VlmRasterBlock( Velm::DataType dataType, int width, int height )
{
  reset( dataType, width, height );
}

VlmRasterBlock::VlmRasterBlock( const VlmRasterBlock &other )
{
  copyFrom( other );
}

VlmRasterBlock &VlmRasterBlock::operator=( const VlmRasterBlock &other )
{
  // Without this test, assigning a block to itself would free the buffers it is about to copy.
  if ( &other != this )
  {
    freeAll();
    copyFrom( other );
  }
  return *this;
}

VlmRasterBlock::~VlmRasterBlock()
{
  freeAll();
}

// Pointers are nulled as well as freed, since other methods test them to see which storage is in
// use, and a second call then does nothing. The type, width and height are left alone.
void VlmRasterBlock::freeAll()
{
  std::free( mData );
  mData = nullptr;
  delete mImage;
  mImage = nullptr;
  std::free( mNoDataBitmap );
  mNoDataBitmap = nullptr;
  mNoDataBitmapWidth = 0;
  mNoDataBitmapSize = 0;
}

// Overwrites the buffer pointers without releasing them, so anything held must be freed first, as
// operator= does.
void VlmRasterBlock::copyFrom( const VlmRasterBlock &other )
{
  mValid = other.mValid;
  mDataType = other.mDataType;
  mTypeSize = other.mTypeSize;
  mWidth = other.mWidth;
  mHeight = other.mHeight;
  mHasNoDataValue = other.mHasNoDataValue;
  mNoDataValue = other.mNoDataValue;
  mError = other.mError;
  if ( other.mData )
  {
    const size_t size = static_cast< size_t >( other.dataSize() );
    // malloc( 0 ) may return null, which would look like a failed allocation, so at least one byte
    // is requested.
    mData = static_cast< char * >( std::malloc( size ? size : 1 ) );
    if ( mData )
      std::memcpy( mData, other.mData, size );
  }
  // copy() detaches the pixels at once instead of leaving them shared between the two images.
  if ( other.mImage )
    mImage = new QImage( other.mImage->copy() );
  if ( other.mNoDataBitmap )
  {
    mNoDataBitmap = static_cast< char * >( std::malloc( other.mNoDataBitmapSize ) );
    if ( mNoDataBitmap )
    {
      std::memcpy( mNoDataBitmap, other.mNoDataBitmap, other.mNoDataBitmapSize );
      mNoDataBitmapWidth = other.mNoDataBitmapWidth;
      mNoDataBitmapSize = other.mNoDataBitmapSize;
    }
  }
}

// Drops the old contents before checking the request, so after a failure the block is invalid, of
// unknown type and 0 x 0, not what it was before. Any earlier no-data value is forgotten too.
bool VlmRasterBlock::reset( Velm::DataType dataType, int width, int height )
{
  freeAll();
  mHasNoDataValue = false;
  mNoDataValue = std::numeric_limits<double>::quiet_NaN();
  mValid = false;
  mDataType = Velm::UnknownDataType;
  mTypeSize = 0;
  mWidth = 0;
  mHeight = 0;
  if ( width < 0 || height < 0 )
    return false;

  if ( typeIsNumeric( dataType ) )
  {
    // The cast comes before the multiplication so that it is not done in int. A 20000 x 20000
    // block of Float64 needs 3200000000 bytes and is refused, as the limit is 2147483648; the same
    // size in Byte needs 400000000 and passes.
    const quint64 size = static_cast< quint64 >( width ) * height * typeSize( dataType );
    if ( size > MAX_BLOCK_BYTES )
    {
      mError = VlmError( QObject::tr( "Raster block of %1 x %2 pixels is too large" ).arg( width ).arg( height ), QStringLiteral( "VlmRasterBlock" ) );
      return false;
    }
    // calloc makes numeric pixels start at 0.
    mData = static_cast< char * >( std::calloc( size ? size : 1, 1 ) );
    if ( !mData )
      return false;
  }
  else if ( typeIsColor( dataType ) )
  {
    if ( static_cast< quint64 >( width ) * height * 4 > MAX_BLOCK_BYTES )
      return false;
    const QImage::Format format = dataType == Velm::ARGB32 ? QImage::Format_ARGB32 : QImage::Format_ARGB32_Premultiplied;
    // QImage does not initialise its pixels, so a new colour block has undefined contents until it
    // is filled, for instance by setIsNoData().
    mImage = new QImage( width, height, format );
    // A QImage with a zero side is null by design, so only a null image of non-zero size counts as
    // a failure.
    if ( width && height && mImage->isNull() )
    {
      delete mImage;
      mImage = nullptr;
      return false;
    }
  }
  else if ( dataType != Velm::UnknownDataType )
  {
    // Complex types: the raw array is kept so that the values can be copied and converted.
    const quint64 size = static_cast< quint64 >( width ) * height * typeSize( dataType );
    if ( size > MAX_BLOCK_BYTES )
      return false;
    mData = static_cast< char * >( std::calloc( size ? size : 1, 1 ) );
    if ( !mData )
      return false;
  }
  else
  {
    return false;
  }
  // Set only once the buffer exists, so a valid block has storage matching its type and size.
  mValid = true;
  mDataType = dataType;
  mTypeSize = typeSize( dataType );
  mWidth = width;
  mHeight = height;
  return true;
}

// Looks at the size only. A block whose reset() failed also counts as empty, because its sides are
// left at 0.
bool VlmRasterBlock::isEmpty() const
{
  return mWidth == 0 || mHeight == 0;
}

// Complex types count as numeric here. Methods that handle a single number per pixel therefore
// also exclude types from CInt16 upward.
bool VlmRasterBlock::typeIsNumeric( Velm::DataType type )
{
  switch ( type )
  {
    case Velm::Byte: case Velm::UInt16: case Velm::Int16: case Velm::UInt32: case Velm::Int32:
    case Velm::Float32: case Velm::Float64: case Velm::CInt16: case Velm::CInt32: case Velm::CFloat32: case Velm::CFloat64:
      return true;
    default:
      return false;
  }
}

bool VlmRasterBlock::typeIsColor( Velm::DataType type )
{
  return type == Velm::ARGB32 || type == Velm::ARGB32_Premultiplied;
}

// Finds a type with room for a no-data value beside all the values of dataType. Byte moves to
// Int16, where -32768 lies outside 0 to 255; UInt16 needs Int32, since 65535 does not fit Int16;
// 32-bit integers move to Float64, which holds them exactly. Float32 keeps its type and gives up
// its lowest value. Other types return UnknownDataType with the value 0.
Velm::DataType VlmRasterBlock::typeWithNoDataValue( Velm::DataType dataType, double *noDataValue )
{
  Velm::DataType newType = Velm::UnknownDataType;
  double value = 0;
  switch ( dataType )
  {
    case Velm::Byte: value = -32768.0; newType = Velm::Int16; break;
    case Velm::Int16: value = -2147483648.0; newType = Velm::Int32; break;
    case Velm::UInt16: value = -2147483648.0; newType = Velm::Int32; break;
    case Velm::UInt32:
    case Velm::Int32:
    case Velm::Float64:
      value = std::numeric_limits<double>::max() * -1.0;
      newType = Velm::Float64;
      break;
    case Velm::Float32:
      value = std::numeric_limits<float>::max() * -1.0;
      newType = Velm::Float32;
      break;
    default:
      break;
  }
  if ( noDataValue )
    *noDataValue = value;
  return newType;
}

// Only records the value; no pixel is rewritten.
void VlmRasterBlock::setNoDataValue( double noDataValue )
{
  mHasNoDataValue = true;
  mNoDataValue = noDataValue;
}

void VlmRasterBlock::resetNoDataValue()
{
  mHasNoDataValue = false;
  mNoDataValue = std::numeric_limits<double>::quiet_NaN();
}

// Gives the bytes of one pixel as they lie in mData, or an empty array for complex, colour and
// unknown types.
QByteArray VlmRasterBlock::valueBytes( Velm::DataType dataType, double value )
{
  const int size = typeSize( dataType );
  QByteArray ba;
  if ( !typeIsNumeric( dataType ) || dataType >= Velm::CInt16 )
    return ba;
  ba.resize( size );
  writeValue( ba.data(), dataType, 0, value );
  return ba;
}

// Call only while mNoDataBitmap is null, as the old pointer is overwritten without being freed.
bool VlmRasterBlock::createNoDataBitmap()
{
  // Each row starts on its own byte. The extra byte covers a remainder: 10 columns need 2 bytes,
  // and 10 / 8 + 1 gives 2. A width of 16 gets 3, one more than needed.
  mNoDataBitmapWidth = mWidth / 8 + 1;
  mNoDataBitmapSize = static_cast< quint64 >( mNoDataBitmapWidth ) * mHeight;
  mNoDataBitmap = static_cast< char * >( std::calloc( mNoDataBitmapSize ? mNoDataBitmapSize : 1, 1 ) );
  if ( !mNoDataBitmap )
  {
    mNoDataBitmapWidth = 0;
    mNoDataBitmapSize = 0;
    return false;
  }
  return true;
}

bool VlmRasterBlock::setIsNoData()
{
  if ( typeIsNumeric( mDataType ) && mDataType < Velm::CInt16 )
  {
    // With a no-data value set, every pixel is overwritten with it and the old values are lost.
    // The bitmap way below leaves the values in place and only marks them.
    if ( mHasNoDataValue )
    {
      if ( !mData )
        return false;
      const quint64 n = pixelCount();
      for ( quint64 i = 0; i < n; ++i )
        writeValue( mData, mDataType, i, mNoDataValue );
      return true;
    }
    if ( !mNoDataBitmap && !createNoDataBitmap() )
      return false;
    // Sets the padding bits at the end of each row as well.
    std::memset( mNoDataBitmap, 0xff, mNoDataBitmapSize );
    return true;
  }
  if ( mImage )
  {
    mImage->fill( NO_DATA_COLOR );
    return true;
  }
  return false;
}

// Marks the pixels outside exceptRect and leaves those inside as they are. A default QRect has
// right and bottom at -1, so every pixel gets marked.
bool VlmRasterBlock::setIsNoDataExcept( QRect exceptRect )
{
  const int top = std::max( 0, exceptRect.top() );
  // QRect::bottom() and right() are inclusive, hence the -1 to match the last row and column.
  const int bottom = std::min( mHeight - 1, exceptRect.bottom() );
  const int left = std::max( 0, exceptRect.left() );
  const int right = std::min( mWidth - 1, exceptRect.right() );
  if ( mImage )
  {
    for ( int r = 0; r < mHeight; ++r )
      for ( int c = 0; c < mWidth; ++c )
        if ( r < top || r > bottom || c < left || c > right )
          mImage->setPixel( c, r, NO_DATA_COLOR );
    return true;
  }
  if ( !typeIsNumeric( mDataType ) )
    return false;
  for ( int r = 0; r < mHeight; ++r )
    for ( int c = 0; c < mWidth; ++c )
      if ( r < top || r > bottom || c < left || c > right )
        if ( !setIsNoData( r, c ) )
          return false;
  return true;
}

QByteArray VlmRasterBlock::data() const
{
  if ( mData )
    return QByteArray( mData, static_cast< int >( dataSize() ) );
  if ( mImage && mImage->constBits() )
    return QByteArray( reinterpret_cast< const char * >( mImage->constBits() ), static_cast< int >( mImage->sizeInBytes() ) );
  return QByteArray();
}

// The offset counts bytes, not pixels. Data running past the end is cut: with 100 bytes of storage
// and an offset of 90, 20 bytes given means 10 copied. No-data marks are not touched.
void VlmRasterBlock::setData( const QByteArray &data, int offset )
{
  if ( offset < 0 )
    return;
  if ( mData )
  {
    const qint64 size = static_cast< qint64 >( dataSize() );
    if ( offset >= size )
      return;
    const qint64 len = std::min< qint64 >( data.size(), size - offset );
    std::memcpy( mData + offset, data.constData(), static_cast< size_t >( len ) );
  }
  else if ( mImage && mImage->bits() )
  {
    const qint64 size = mImage->sizeInBytes();
    if ( offset >= size )
      return;
    const qint64 len = std::min< qint64 >( data.size(), size - offset );
    std::memcpy( mImage->bits() + offset, data.constData(), static_cast< size_t >( len ) );
  }
}

QString VlmRasterBlock::printValue( double value )
{
  if ( std::isnan( value ) )
    return QStringLiteral( "nan" );
  if ( std::isinf( value ) )
    return value > 0 ? QStringLiteral( "inf" ) : QStringLiteral( "-inf" );
  // Looks for the fewest digits that read back as the same double. For 0.25 one digit does not
  // return the value, two do. Seventeen significant digits suffice for any finite double.
  for ( int precision = 1; precision <= 17; ++precision )
  {
    const QString s = QString::number( value, 'g', precision );
    if ( s.toDouble() == value )
      return s;
  }
  return QString::number( value, 'g', 17 );
}

bool VlmRasterBlock::convert( Velm::DataType destDataType )
{
  if ( destDataType == mDataType )
    return true;
  if ( !typeIsNumeric( mDataType ) || !typeIsNumeric( destDataType ) || mDataType >= Velm::CInt16 || destDataType >= Velm::CInt16 )
    return false;
  const quint64 n = pixelCount();
  const quint64 size = n * typeSize( destDataType );
  if ( size > MAX_BLOCK_BYTES )
    return false;
  // The new array is filled before the old one is freed, because the loop reads from the old one
  // and a failed allocation must leave the block as it was. The no-data value and the bitmap are
  // not converted.
  char *data = static_cast< char * >( std::calloc( size ? size : 1, 1 ) );
  if ( !data )
    return false;
  for ( quint64 i = 0; i < n; ++i )
    writeValue( data, destDataType, i, readValue( mData, mDataType, i ) );
  std::free( mData );
  mData = data;
  mDataType = destDataType;
  mTypeSize = typeSize( destDataType );
  return true;
}

QImage VlmRasterBlock::image() const
{
  if ( mImage )
    return mImage->copy();
  return QImage();
}

// The pixels are converted into an image of the block's own, so the caller keeps the one passed
// in. Type and size follow the new image.
bool VlmRasterBlock::setImage( const QImage *image )
{
  std::free( mData );
  mData = nullptr;
  delete mImage;
  mImage = nullptr;
  if ( !image )
    return false;
  mImage = new QImage( image->convertToFormat( QImage::Format_ARGB32 ) );
  mWidth = mImage->width();
  mHeight = mImage->height();
  mDataType = Velm::ARGB32;
  mTypeSize = 4;
  // The bitmap's row width was computed from the former width, so it cannot describe the new
  // image.
  std::free( mNoDataBitmap );
  mNoDataBitmap = nullptr;
  mNoDataBitmapWidth = 0;
  mNoDataBitmapSize = 0;
  return true;
}

void VlmRasterBlock::applyNoDataValues( const VlmRasterRangeList &rangeList )
{
  if ( rangeList.isEmpty() || !mData || !typeIsNumeric( mDataType ) || mDataType >= Velm::CInt16 )
    return;
  const quint64 n = pixelCount();
  for ( quint64 i = 0; i < n; ++i )
  {
    if ( VlmRasterRange::contains( readValue( mData, mDataType, i ), rangeList ) )
      setIsNoData( i );
  }
}

void VlmRasterBlock::applyScaleOffset( double scale, double offset )
{
  if ( ( scale == 1.0 && offset == 0.0 ) || !mData || !typeIsNumeric( mDataType ) || mDataType >= Velm::CInt16 )
    return;
  // Integer values cannot hold a scaled result: the block moves to double precision first.
  if ( mDataType != Velm::Float32 && mDataType != Velm::Float64 )
    convert( Velm::Float64 );
  // Every value moves, those equal to the no-data value with it, so that they still match it
  // (pixels marked in the bitmap stay marked).
  const quint64 n = pixelCount();
  for ( quint64 i = 0; i < n; ++i )
    writeValue( mData, mDataType, i, readValue( mData, mDataType, i ) * scale + offset );
  // Goes through the same formula as the pixels: with scale 2 and offset 10, a no-data value of -1
  // becomes 8, and so does each pixel that held -1.
  if ( mHasNoDataValue )
    mNoDataValue = mNoDataValue * scale + offset;
}

QString VlmRasterBlock::toString() const
{
  return QStringLiteral( "dataType = %1 width = %2 height = %3" ).arg( static_cast< int >( mDataType ) ).arg( mWidth ).arg( mHeight );
}

// Finds which pixels of a width x height block over extent are covered by subExtent. Rows count
// down from yMaximum. For an extent of 0 to 100 both ways in 10 x 10 pixels, a subExtent of x 20
// to 50 and y 30 to 60 gives left 2, right 4, top 4 and bottom 6, so QRect( 2, 4, 3, 3 ).
QRect VlmRasterBlock::subRect( const VlmRectangle &extent, int width, int height, const VlmRectangle &subExtent )
{
  if ( width <= 0 || height <= 0 || extent.width() <= 0 || extent.height() <= 0 )
    return QRect();
  const double xRes = extent.width() / width;
  const double yRes = extent.height() / height;
  // A side of subExtent on or beyond the edge of extent keeps these defaults, so it stops at the
  // block's border.
  int top = 0, bottom = height - 1, left = 0, right = width - 1;
  if ( subExtent.yMaximum() < extent.yMaximum() )
    top = static_cast< int >( std::round( ( extent.yMaximum() - subExtent.yMaximum() ) / yRes ) );
  if ( subExtent.yMinimum() > extent.yMinimum() )
    bottom = static_cast< int >( std::round( ( extent.yMaximum() - subExtent.yMinimum() ) / yRes ) ) - 1;
  if ( subExtent.xMinimum() > extent.xMinimum() )
    left = static_cast< int >( std::round( ( subExtent.xMinimum() - extent.xMinimum() ) / xRes ) );
  if ( subExtent.xMaximum() < extent.xMaximum() )
    right = static_cast< int >( std::round( ( subExtent.xMaximum() - extent.xMinimum() ) / xRes ) ) - 1;
  // The bounds are inclusive, so the size needs the + 1. A very narrow subExtent can round to a
  // width of 0: x 21 to 24 in the example gives left 2 and right 1.
  return QRect( left, top, right - left + 1, bottom - top + 1 );
}
