#include "vlmpngwriter.h"

#include <QFile>
#include <QImage>
#include <QIODevice>
#include <QStringList>

#include <png.h>
#include <zlib.h>

#include <cstring>
#include <vector>

namespace
{
  void writeData( png_structp png, png_bytep data, png_size_t length )
  {
    QIODevice *device = static_cast<QIODevice *>( png_get_io_ptr( png ) );
    if ( device->write( reinterpret_cast<const char *>( data ), static_cast<qint64>( length ) ) != static_cast<qint64>( length ) )
      png_error( png, "the PNG data could not be written" );
  }

  void flushData( png_structp )
  {
  }

  void quietWarning( png_structp, png_const_charp )
  {
  }

  // Everything libpng reads after a long jump back to the caller lives here, made before the
  // jump point can be reached.
  struct PngText
  {
    QList<QByteArray> keys;
    QList<QByteArray> values;
    std::vector<png_text> entries;
  };

  //! Whether the format is one of the 32-bit ARGB formats that map jobs draw into.
  bool isArgb32( QImage::Format format )
  {
    return format == QImage::Format_ARGB32_Premultiplied || format == QImage::Format_ARGB32 || format == QImage::Format_RGB32;
  }

  /**
   * The rows of an image as the PNG takes them: RGB bytes, or RGBA when \a alpha. A 32-bit ARGB
   * image (what the map jobs draw) is converted one row at a time into a buffer as the rows are
   * written, with no copy of the whole image; an image of another format is converted whole
   * first, to RGBA or RGBX rows (libpng then leaves out the X byte).
   */
  class Rows
  {
    public:
      Rows( const QImage &image, bool alpha )
        : mImage( image )
        , mAlpha( alpha )
        , mDirect( isArgb32( image.format() ) )
      {
        if ( mDirect )
          mBuffer.resize( static_cast<size_t>( image.width() ) * ( alpha ? 4 : 3 ) );
        else
          mConverted = image.convertToFormat( alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888 );
      }

      bool isNull() const { return mDirect ? mImage.isNull() : mConverted.isNull(); }
      //! Whether libpng has to leave out a fourth byte of each pixel.
      bool hasFiller() const { return !mDirect && !mAlpha; }

      /**
       * The pixels of row \a y as 32-bit words, as they are compared for the choice of the
       * row's filter: equal words are equal pixels in the file.
       */
      const quint32 *words( int y ) const
      {
        return reinterpret_cast<const quint32 *>( mDirect ? mImage.constScanLine( y ) : mConverted.constScanLine( y ) );
      }

      //! The bytes of row \a y as the file holds them (valid until the next call).
      const uchar *bytes( int y )
      {
        if ( !mDirect )
          return mConverted.constScanLine( y );
        const int width = mImage.width();
        const QRgb *in = reinterpret_cast<const QRgb *>( mImage.constScanLine( y ) );
        uchar *out = mBuffer.data();
        if ( !mAlpha )
        {
          // every pixel is opaque: premultiplied or not, its colour is as it stands
          for ( int x = 0; x < width; ++x, out += 3 )
          {
            out[0] = static_cast<uchar>( qRed( in[x] ) );
            out[1] = static_cast<uchar>( qGreen( in[x] ) );
            out[2] = static_cast<uchar>( qBlue( in[x] ) );
          }
        }
        else if ( mImage.format() == QImage::Format_ARGB32_Premultiplied )
        {
          // Qt's own conversion of the row turns premultiplied pixels back into plain ones, as
          // it would the whole image (in SIMD)
          const QImage row( reinterpret_cast<const uchar *>( in ), width, 1, mImage.bytesPerLine(), mImage.format() );
          const QImage plain = row.convertToFormat( QImage::Format_RGBA8888 );
          if ( plain.isNull() )
            return nullptr;
          std::memcpy( out, plain.constScanLine( 0 ), mBuffer.size() );
        }
        else
        {
          for ( int x = 0; x < width; ++x, out += 4 )
          {
            out[0] = static_cast<uchar>( qRed( in[x] ) );
            out[1] = static_cast<uchar>( qGreen( in[x] ) );
            out[2] = static_cast<uchar>( qBlue( in[x] ) );
            out[3] = static_cast<uchar>( qAlpha( in[x] ) );
          }
        }
        return mBuffer.data();
      }

    private:
      const QImage &mImage;
      const bool mAlpha;
      const bool mDirect;
      QImage mConverted;
      std::vector<uchar> mBuffer;
  };

  //! Whether \a image has a pixel that is not wholly opaque.
  bool hasTransparency( const QImage &image )
  {
    if ( !image.hasAlphaChannel() )
      return false;
    const int width = image.width(), height = image.height();
    if ( isArgb32( image.format() ) )
    {
      for ( int y = 0; y < height; ++y )
      {
        const QRgb *p = reinterpret_cast<const QRgb *>( image.constScanLine( y ) );
        for ( int x = 0; x < width; ++x )
        {
          if ( qAlpha( p[x] ) != 0xff )
            return true;
        }
      }
      return false;
    }
    const QImage rows = image.convertToFormat( QImage::Format_RGBA8888 );
    for ( int y = 0; y < rows.height(); ++y )
    {
      const uchar *p = rows.constScanLine( y ) + 3;
      for ( int x = 0; x < width; ++x, p += 4 )
      {
        if ( *p != 0xff )
          return true;
      }
    }
    return false;
  }

  // Rows of maps are mostly runs of flat colour, which deflate's matches against the pixels to
  // the left and the row above compress better unfiltered than any filter can; rows where more
  // than half of the pixels repeat neither neighbour (gradients, imagery, hillshades) get
  // libpng's choice among the five filters.
  bool mostlyRepeats( const quint32 *row, const quint32 *above, int width )
  {
    int fresh = 0;
    for ( int x = 0; x < width; ++x )
    {
      const quint32 p = row[x];
      if ( ( x == 0 || p != row[x - 1] ) && ( !above || p != above[x] ) && ++fresh * 2 > width )
        return false;
    }
    return true;
  }

  bool writePng( Rows &rows, bool alpha, const QImage &source, const PngText &text, QIODevice *device )
  {
    const int width = source.width(), height = source.height();
    png_structp png = png_create_write_struct( PNG_LIBPNG_VER_STRING, nullptr, nullptr, quietWarning );
    if ( !png )
      return false;
    png_infop info = png_create_info_struct( png );
    if ( !info )
    {
      png_destroy_write_struct( &png, nullptr );
      return false;
    }
    if ( setjmp( png_jmpbuf( png ) ) )
    {
      png_destroy_write_struct( &png, &info );
      return false;
    }
    png_set_write_fn( png, device, writeData, flushData );
    png_set_IHDR( png, info, static_cast<png_uint_32>( width ), static_cast<png_uint_32>( height ), 8,
                  alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                  PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT );
    // every filter is enabled at the start, so that each row may take any of them
    png_set_filter( png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS );
    // libpng would pick the strategy for filtered data, which suits the unfiltered rows badly
    png_set_compression_strategy( png, Z_DEFAULT_STRATEGY );
    png_set_compression_level( png, VlmPngWriter::COMPRESSION_LEVEL );
    if ( source.dotsPerMeterX() > 0 && source.dotsPerMeterY() > 0 )
      png_set_pHYs( png, info, static_cast<png_uint_32>( source.dotsPerMeterX() ), static_cast<png_uint_32>( source.dotsPerMeterY() ),
                    PNG_RESOLUTION_METER );
    if ( !text.entries.empty() )
      png_set_text( png, info, const_cast<png_textp>( text.entries.data() ), static_cast<int>( text.entries.size() ) );
    png_write_info( png, info );
    if ( rows.hasFiller() )
      png_set_filler( png, 0, PNG_FILLER_AFTER );
    for ( int y = 0; y < height; ++y )
    {
      const quint32 *row = rows.words( y );
      const quint32 *above = y > 0 ? rows.words( y - 1 ) : nullptr;
      png_set_filter( png, PNG_FILTER_TYPE_BASE, mostlyRepeats( row, above, width ) ? PNG_FILTER_NONE : PNG_ALL_FILTERS );
      const uchar *bytes = rows.bytes( y );
      if ( !bytes )
        png_error( png, "a row could not be converted" );
      png_write_row( png, bytes );
    }
    png_write_end( png, info );
    png_destroy_write_struct( &png, &info );
    return true;
  }
}

bool VlmPngWriter::write( const QImage &image, QIODevice *device )
{
  if ( image.isNull() || !device || !device->isWritable() )
    return false;
  // an image without a transparent pixel is written as 24-bit RGB, whatever its format
  const bool alpha = hasTransparency( image );
  Rows rows( image, alpha );
  if ( rows.isNull() )
    return false;

  PngText text;
  QList<bool> latin;
  const QStringList keys = image.textKeys();
  for ( const QString &key : keys )
  {
    // keywords are Latin-1 of 1 to 79 characters; values that Latin-1 cannot hold go as UTF-8
    const QByteArray latinKey = key.left( 79 ).toLatin1();
    if ( latinKey.isEmpty() )
      continue;
    const QString value = image.text( key );
    const QByteArray latinValue = value.toLatin1();
    const bool isLatin = QString::fromLatin1( latinValue ) == value;
    text.keys << latinKey;
    text.values << ( isLatin ? latinValue : value.toUtf8() );
    latin << isLatin;
  }
  text.entries.resize( static_cast<size_t>( text.keys.size() ) );
  for ( int i = 0; i < text.keys.size(); ++i )
  {
    png_text &entry = text.entries[static_cast<size_t>( i )];
    entry = png_text();
    entry.compression = latin.at( i ) ? PNG_TEXT_COMPRESSION_NONE : PNG_ITXT_COMPRESSION_NONE;
    entry.key = const_cast<char *>( text.keys.at( i ).constData() );
    entry.text = const_cast<char *>( text.values.at( i ).constData() );
    if ( latin.at( i ) )
      entry.text_length = static_cast<size_t>( text.values.at( i ).size() );
    else
      entry.itxt_length = static_cast<size_t>( text.values.at( i ).size() );
  }
  return writePng( rows, alpha, image, text, device );
}

bool VlmPngWriter::write( const QImage &image, const QString &path )
{
  if ( path.isEmpty() )
    return false;
  QFile file( path );
  if ( !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    return false;
  const bool ok = write( image, &file );
  file.close();
  if ( !ok || file.error() != QFileDevice::NoError )
  {
    file.remove();
    return false;
  }
  return true;
}
