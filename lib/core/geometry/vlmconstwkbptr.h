#ifndef VLMCONSTWKBPTR_H
#define VLMCONSTWKBPTR_H

#include <cstring>
#include <QtEndian>

#include "velm_core.h"
#include "vlmwkbtypes.h"

/**
 * Read cursor over a WKB byte buffer. Every read checks the remaining length first: a read
 * that would pass the end of the buffer fails and leaves the cursor where it was.
 */
class VELM_CORE_EXPORT VlmConstWkbPtr
{
  public:
    VlmConstWkbPtr( const unsigned char *p, int size )
      : mP( p ), mEnd( p + ( size > 0 ? size : 0 ) ), mEndianSwap( false ) {}
    VlmConstWkbPtr( const char *p, int size )
      : VlmConstWkbPtr( reinterpret_cast<const unsigned char *>( p ), size ) {}
    virtual ~VlmConstWkbPtr() = default;

    //! Number of bytes left to read.
    int remaining() const { return static_cast<int>( mEnd - mP ); }
    //! Current position.
    const unsigned char *position() const { return mP; }
    void setPosition( const unsigned char *p ) { mP = p; }
    void setEndianSwap( bool swap ) { mEndianSwap = swap; }

    //! Reads one byte.
    bool readByte( unsigned char &v )
    {
      if ( remaining() < 1 )
        return false;
      v = *mP++;
      return true;
    }

    //! Reads a 32-bit integer in the buffer's byte order.
    bool readUInt32( quint32 &v )
    {
      if ( remaining() < 4 )
        return false;
      std::memcpy( &v, mP, 4 );
      if ( mEndianSwap )
        v = qbswap( v );
      mP += 4;
      return true;
    }

    //! Reads a double in the buffer's byte order.
    bool readDouble( double &v )
    {
      if ( remaining() < 8 )
        return false;
      if ( mEndianSwap )
      {
        quint64 u;
        std::memcpy( &u, mP, 8 );
        u = qbswap( u );
        std::memcpy( &v, &u, 8 );
      }
      else
        std::memcpy( &v, mP, 8 );
      mP += 8;
      return true;
    }

    /**
     * Reads a geometry header (byte order and type code) and sets the byte order for what
     * follows. Returns false on a short buffer or an unknown byte order mark.
     */
    bool readHeader( VlmWkbTypes::Type &type )
    {
      unsigned char order;
      if ( !readByte( order ) || order > 1 )
        return false;
      mEndianSwap = ( order == 0 ) != ( Q_BYTE_ORDER == Q_BIG_ENDIAN );
      quint32 t;
      if ( !readUInt32( t ) )
      {
        --mP;
        return false;
      }
      type = static_cast<VlmWkbTypes::Type>( static_cast<int>( t ) );
      return true;
    }

  private:
    const unsigned char *mP = nullptr;
    const unsigned char *mEnd = nullptr;
    bool mEndianSwap = false;
};

#endif // VLMCONSTWKBPTR_H
