#ifndef VLMGEOMETRYFORMAT_P_H
#define VLMGEOMETRYFORMAT_P_H

// Helpers shared by the geometry classes for their text and binary forms. Not part of the
// library's interface.

#include <QByteArray>
#include <QString>
#include <QVector>

#include "vlmwkbtypes.h"

class VlmPoint;

namespace VlmGeometryFormat
{
  //! Writes \a v with at most \a precision decimals, trailing zeros removed; the shortest
  //! round-trip form for a precision of 17 or more.
  void appendNumber( QString &out, double v, int precision );
  QString number( double v, int precision );
  //! As appendNumber for a JSON text: a non-finite value, which JSON cannot hold, is written as null.
  void appendJsonNumber( QString &out, double v, int precision );
  /**
   * Writes a number as appendNumber does into \a buf, which has room for \a size bytes
   * (NumberRoom always suffices), and returns the number of bytes written.
   */
  int formatNumber( char *buf, int size, double v, int precision );
  //! Room that formatNumber needs at most for one number.
  constexpr int NumberRoom = 400;
  //! As appendNumber, into a Latin-1 buffer (the fast path of the long coordinate lists).
  void appendNumber( QByteArray &out, double v, int precision );

  //! Appends the WKB header (little-endian byte order mark and type code).
  void appendWkbHeader( QByteArray &out, VlmWkbTypes::Type type );
  void appendUInt32( QByteArray &out, quint32 v );
  void appendDouble( QByteArray &out, double v );

  //! A cursor over a WKT text converted to Latin-1. Reads never pass the end.
  struct WktCursor
  {
    const char *p = nullptr;
    const char *end = nullptr;

    void skipWs();
    bool atEnd() { skipWs(); return p >= end; }
    //! Consumes \a c (after white space) if it is next.
    bool accept( char c );
    //! Reads a word of letters, digits and underscores.
    QByteArray word();
    //! Reads a number.
    bool number( double &v );
    //! Reads a point of up to four numbers; returns how many were read.
    int numbers( double *v, int maxCount );
    //! Finds the end of the text of one item at this level (up to a top-level ',' or ')').
    const char *itemEnd() const;
  };

  /**
   * Reads a type word with its dimension suffix (" Z", "ZM", ...) and whether the text is
   * EMPTY. On success \a flatName holds the lower-case base name and \a type the parsed code
   * (the flat base code is looked up by the caller).
   */
  bool readHeader( WktCursor &c, QByteArray &flatName, bool &hasZ, bool &hasM, bool &empty );

  //! Returns the type name with the dimension suffix of \a type, "LineStringZ".
  QString wktTypeName( VlmWkbTypes::Type type );
  //! Returns the flat type code for a lower-case base name, Unknown if none.
  VlmWkbTypes::Type typeForName( const QByteArray &lowerName );
}

#endif // VLMGEOMETRYFORMAT_P_H
