#ifndef VLMVERTEXID_H
#define VLMVERTEXID_H

#include "velm_core.h"

class VlmAbstractGeometry;

/**
 * Addresses one vertex of a geometry by part, ring and vertex number, and tells whether
 * the vertex is an ordinary segment vertex or a curve vertex.
 */
struct VELM_CORE_EXPORT VlmVertexId
{
  enum VertexType
  {
    SegmentVertex = 1,
    CurveVertex
  };

  explicit VlmVertexId( int _part = -1, int _ring = -1, int _vertex = -1, VertexType _type = SegmentVertex )
    : part( _part ), ring( _ring ), vertex( _vertex ), type( _type ) {}

  //! True when part, ring and vertex are all non-negative.
  bool isValid() const { return part >= 0 && ring >= 0 && vertex >= 0; }

  //! True when the id addresses a vertex (or a whole ring) of \a geom.
  bool isValid( const VlmAbstractGeometry *geom ) const;

  bool operator==( VlmVertexId other ) const { return part == other.part && ring == other.ring && vertex == other.vertex; }
  bool operator!=( VlmVertexId other ) const { return !( *this == other ); }

  //! True when both ids name the same (valid) part.
  bool partEqual( VlmVertexId o ) const { return part >= 0 && o.part == part; }
  //! True when both ids name the same (valid) ring of the same part.
  bool ringEqual( VlmVertexId o ) const { return partEqual( o ) && ring >= 0 && o.ring == ring; }
  //! True when both ids name the same (valid) vertex.
  bool vertexEqual( VlmVertexId o ) const { return ringEqual( o ) && vertex >= 0 && o.vertex == vertex; }

  int part = -1;
  int ring = -1;
  int vertex = -1;
  VertexType type = SegmentVertex;
};

#endif // VLMVERTEXID_H
