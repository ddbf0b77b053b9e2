#ifndef VLMWKBPTR_H
#define VLMWKBPTR_H

#include <cstring>
#include <QByteArray>

#include "velm_core.h"

/**
 * Write cursor over a WKB byte buffer. Writes that would pass the end of the buffer are
 * refused.
 */
class VELM_CORE_EXPORT VlmWkbPtr
{
  public:
    VlmWkbPtr( char *p, int size ) : mP( p ), mStart( p ), mEnd( p + ( size > 0 ? size : 0 ) ) {}
    VlmWkbPtr( QByteArray &wkb ) : VlmWkbPtr( wkb.data(), wkb.size() ) {}

    int remaining() const { return static_cast<int>( mEnd - mP ); }
    int size() const { return static_cast<int>( mEnd - mStart ); }

    bool write( const void *data, int n )
    {
      if ( n < 0 || remaining() < n )
        return false;
      std::memcpy( mP, data, static_cast<size_t>( n ) );
      mP += n;
      return true;
    }

  private:
    char *mP = nullptr;
    char *mStart = nullptr;
    char *mEnd = nullptr;
};

#endif // VLMWKBPTR_H
