#ifndef VLMRASTERBLOCK_H
#define VLMRASTERBLOCK_H

#include "velm_core.h"
#include "velm.h"
#include "vlmerror.h"
#include "vlmrasterrange.h"
#include "vlmrectangle.h"

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

/**
 * The pixel values of one band of one rectangular block: a data type, a size, the values
 * (a numeric array, or an image for the colour types) and the no-data state of every pixel.
 *
 * Pixels are numbered row by row (index = row * width + column). Without a no-data value the
 * no-data state is kept in a bitmap of one bit per pixel (1 = no data), each row starting at a
 * whole byte, the first pixel of a byte in its most significant bit.
 */
class VELM_CORE_EXPORT VlmRasterBlock
{
  public:
    //! The colour of no-data pixels (transparent).
    static const QRgb NO_DATA_COLOR;

    //! An empty, invalid block.
    VlmRasterBlock();
    //! A block of \a dataType of \a width x \a height pixels.
    VlmRasterBlock( Velm::DataType dataType, int width, int height );
    VlmRasterBlock( const VlmRasterBlock &other );
    VlmRasterBlock &operator=( const VlmRasterBlock &other );
    virtual ~VlmRasterBlock();

    //! Re-creates the block with another type and size.
    bool reset( Velm::DataType dataType, int width, int height );

    bool isValid() const { return mValid; }
    void setValid( bool valid ) { mValid = valid; }
    bool isEmpty() const;

    static int typeSize( int dataType )
    {
      switch ( dataType )
      {
        case Velm::Byte: return 1;
        case Velm::UInt16: case Velm::Int16: return 2;
        case Velm::UInt32: case Velm::Int32: case Velm::Float32: case Velm::CInt16: return 4;
        case Velm::Float64: case Velm::CInt32: case Velm::CFloat32: return 8;
        case Velm::CFloat64: return 16;
        case Velm::ARGB32: case Velm::ARGB32_Premultiplied: return 4;
        default: return 0;
      }
    }
    int dataTypeSize() const { return typeSize( mDataType ); }
    static bool typeIsNumeric( Velm::DataType type );
    static bool typeIsColor( Velm::DataType type );
    Velm::DataType dataType() const { return mDataType; }

    //! A type wide enough to hold an extra no-data value, and that value.
    static Velm::DataType typeWithNoDataValue( Velm::DataType dataType, double *noDataValue );

    bool hasNoDataValue() const { return mHasNoDataValue; }
    bool hasNoData() const { return mHasNoDataValue || mNoDataBitmap; }
    void setNoDataValue( double noDataValue );
    void resetNoDataValue();
    double noDataValue() const { return mNoDataValue; }

    //! The bytes of one \a value of \a dataType.
    static QByteArray valueBytes( Velm::DataType dataType, double value );

    //! The value of pixel \a index, NaN outside the block or for non-numeric types.
    double value( quint64 index ) const
    {
      if ( !mData || index >= pixelCount() )
        return std::numeric_limits<double>::quiet_NaN();
      return readValue( mData, mDataType, index );
    }
    double value( int row, int column ) const { return value( static_cast< quint64 >( row ) * mWidth + column ); }

    //! The colour of pixel \a index (the no-data colour without an image).
    QRgb color( quint64 index ) const
    {
      if ( !mImage )
        return NO_DATA_COLOR;
      const int row = static_cast< int >( std::floor( static_cast< double >( index ) / mWidth ) );
      const int column = static_cast< int >( index % mWidth );
      return mImage->pixel( column, row );
    }
    QRgb color( int row, int column ) const
    {
      if ( !mImage )
        return NO_DATA_COLOR;
      return mImage->pixel( column, row );
    }

    //! Whether pixel \a index is no data (a pixel outside the block counts as no data).
    bool isNoData( quint64 index ) const
    {
      if ( !mHasNoDataValue && !mNoDataBitmap )
        return false;
      if ( index >= pixelCount() )
        return true;
      if ( mHasNoDataValue )
      {
        if ( !mData || !typeIsNumeric( mDataType ) )
          return true;
        const double v = readValue( mData, mDataType, index );
        // A single-precision band holds its no-data value rounded to single precision (the
        // -88.8888 of a geoid grid is stored as -88.88880157...).
        if ( mDataType == Velm::Float32 && std::isfinite( mNoDataValue ) && std::fabs( mNoDataValue ) <= std::numeric_limits<float>::max()
             && v == static_cast< double >( static_cast< float >( mNoDataValue ) ) )
          return true;
        return isNoDataValue( v );
      }
      const quint64 row = index / mWidth;
      const quint64 column = index % mWidth;
      const quint64 byte = row * mNoDataBitmapWidth + column / 8;
      return mNoDataBitmap[byte] & ( 0x80 >> ( column % 8 ) );
    }
    bool isNoData( int row, int column ) const { return isNoData( static_cast< quint64 >( row ) * mWidth + column ); }
    bool isNoData( quint64 row, quint64 column ) const { return isNoData( row * static_cast< quint64 >( mWidth ) + column ); }

    //! Writes \a value into pixel \a index.
    bool setValue( quint64 index, double value )
    {
      if ( !mData || index >= pixelCount() )
        return false;
      writeValue( mData, mDataType, index, value );
      return true;
    }
    bool setValue( int row, int column, double value ) { return setValue( static_cast< quint64 >( row ) * mWidth + column, value ); }

    //! The colours of an image block, row by row (null for a block of values): for writing many
    //! pixels without a check each.
    QRgb *colorData() { return mImage ? reinterpret_cast< QRgb * >( mImage->bits() ) : nullptr; }
    const QRgb *constColorData() const { return mImage ? reinterpret_cast< const QRgb * >( mImage->constBits() ) : nullptr; }

    //! The image of an image block without a copy of its pixels (Qt shares them), or a null image.
    QImage sharedImage() const { return mImage ? *mImage : QImage(); }

    //! Sets the colour of pixel \a index.
    bool setColor( quint64 index, QRgb color )
    {
      if ( !mImage || index >= static_cast< quint64 >( mImage->width() ) * mImage->height() )
        return false;
      reinterpret_cast< QRgb * >( mImage->bits() )[index] = color;
      return true;
    }
    bool setColor( int row, int column, QRgb color ) { return setColor( static_cast< quint64 >( row ) * mWidth + column, color ); }

    //! Marks pixel \a index as no data.
    bool setIsNoData( quint64 index )
    {
      if ( mHasNoDataValue )
        return setValue( index, mNoDataValue );
      if ( !mNoDataBitmap && !createNoDataBitmap() )
        return false;
      if ( index >= pixelCount() )
        return false;
      const quint64 row = index / mWidth;
      const quint64 column = index % mWidth;
      mNoDataBitmap[row * mNoDataBitmapWidth + column / 8] |= static_cast< char >( 0x80 >> ( column % 8 ) );
      return true;
    }
    bool setIsNoData( int row, int column ) { return setIsNoData( static_cast< quint64 >( row ) * mWidth + column ); }
    //! Marks every pixel as no data.
    bool setIsNoData();
    //! Marks every pixel outside \a exceptRect as no data.
    bool setIsNoDataExcept( QRect exceptRect );

    //! Clears the no-data bit of pixel \a index.
    void setIsData( quint64 index )
    {
      if ( mHasNoDataValue || !mNoDataBitmap || index >= pixelCount() )
        return;
      const quint64 row = index / mWidth;
      const quint64 column = index % mWidth;
      mNoDataBitmap[row * mNoDataBitmapWidth + column / 8] &= static_cast< char >( ~( 0x80 >> ( column % 8 ) ) );
    }
    void setIsData( int row, int column ) { setIsData( static_cast< quint64 >( row ) * mWidth + column ); }

    //! A copy of the raw data bytes.
    QByteArray data() const;
    //! Overwrites the raw data from \a data, starting \a offset bytes into the block.
    void setData( const QByteArray &data, int offset = 0 );
    //! The raw data (null when not allocated); for the library's readers and writers.
    char *bits() { return mData; }
    const char *constBits() const { return mData; }

    //! The size in bytes of the numeric data array.
    quint64 dataSize() const { return mData ? pixelCount() * typeSize( mDataType ) : 0; }

    //! The value as text with the digits needed to read it back unchanged.
    static QString printValue( double value );

    //! Converts the values to \a destDataType.
    bool convert( Velm::DataType destDataType );

    //! An image of the block (colour types).
    QImage image() const;
    //! Sets the block's data from an image.
    bool setImage( const QImage *image );

    void applyNoDataValues( const VlmRasterRangeList &rangeList );
    void applyScaleOffset( double scale, double offset );

    VlmError error() const { return mError; }
    void setError( const VlmError &error ) { mError = error; }

    QString toString() const;

    //! The pixel rectangle that \a subExtent covers in a \a width x \a height grid over \a extent.
    static QRect subRect( const VlmRectangle &extent, int width, int height, const VlmRectangle &subExtent );

    int width() const { return mWidth; }
    int height() const { return mHeight; }

  private:
    quint64 pixelCount() const { return static_cast< quint64 >( mWidth ) * static_cast< quint64 >( mHeight ); }
    bool isNoDataValue( double value ) const
    {
      if ( std::isnan( value ) )
        return true;
      // An infinite no-data value (what a driver makes of one beyond the type's range) matches
      // itself: the difference of two infinities is NaN, inside no tolerance.
      if ( value == mNoDataValue )
        return true;
      const double d = value - mNoDataValue;
      return d > -4 * DBL_EPSILON && d <= 4 * DBL_EPSILON;
    }
    static double readValue( const void *data, Velm::DataType type, quint64 index )
    {
      switch ( type )
      {
        case Velm::Byte: return static_cast< const quint8 * >( data )[index];
        case Velm::UInt16: return static_cast< const quint16 * >( data )[index];
        case Velm::Int16: return static_cast< const qint16 * >( data )[index];
        case Velm::UInt32: return static_cast< const quint32 * >( data )[index];
        case Velm::Int32: return static_cast< const qint32 * >( data )[index];
        case Velm::Float32: return static_cast< const float * >( data )[index];
        case Velm::Float64: return static_cast< const double * >( data )[index];
        default: return std::numeric_limits<double>::quiet_NaN();
      }
    }
    //! The double truncated toward zero as a 32-bit integer, saturated outside its range.
    static qint32 toInt32( double v )
    {
      if ( std::isnan( v ) )
        return 0;
      if ( v >= 2147483647.0 )
        return std::numeric_limits<qint32>::max();
      if ( v <= -2147483648.0 )
        return std::numeric_limits<qint32>::min();
      return static_cast< qint32 >( v );
    }
    static qint64 toInt64( double v )
    {
      if ( std::isnan( v ) )
        return 0;
      if ( v >= 9.2e18 )
        return std::numeric_limits<qint64>::max();
      if ( v <= -9.2e18 )
        return std::numeric_limits<qint64>::min();
      return static_cast< qint64 >( v );
    }
    static void writeValue( void *data, Velm::DataType type, quint64 index, double value )
    {
      switch ( type )
      {
        case Velm::Byte: static_cast< quint8 * >( data )[index] = static_cast< quint8 >( toInt32( value ) ); break;
        case Velm::UInt16: static_cast< quint16 * >( data )[index] = static_cast< quint16 >( toInt32( value ) ); break;
        case Velm::Int16: static_cast< qint16 * >( data )[index] = static_cast< qint16 >( toInt32( value ) ); break;
        case Velm::UInt32: static_cast< quint32 * >( data )[index] = static_cast< quint32 >( toInt64( value ) ); break;
        case Velm::Int32: static_cast< qint32 * >( data )[index] = toInt32( value ); break;
        case Velm::Float32: static_cast< float * >( data )[index] = static_cast< float >( value ); break;
        case Velm::Float64: static_cast< double * >( data )[index] = value; break;
        default: break;
      }
    }
    bool createNoDataBitmap();
    void freeAll();
    void copyFrom( const VlmRasterBlock &other );

    bool mValid = true;
    Velm::DataType mDataType = Velm::UnknownDataType;
    int mTypeSize = 0;
    int mWidth = 0;
    int mHeight = 0;
    bool mHasNoDataValue = false;
    double mNoDataValue = std::numeric_limits<double>::quiet_NaN();
    char *mData = nullptr;
    QImage *mImage = nullptr;
    char *mNoDataBitmap = nullptr;
    int mNoDataBitmapWidth = 0;
    quint64 mNoDataBitmapSize = 0;
    VlmError mError;
};

#endif // VLMRASTERBLOCK_H
