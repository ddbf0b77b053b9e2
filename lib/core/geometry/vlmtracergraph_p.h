#ifndef VLMTRACERGRAPH_P_H
#define VLMTRACERGRAPH_P_H

// Internal to the library: the planar graph behind VlmTracer. Exported only so that the
// native tests can reach it.

#include "velm_core.h"
#include "vlmpointxy.h"

#include <QHash>
#include <QSet>
#include <QVector>

/**
 * A planar graph of lines: vertices at the ends of the (noded) lines, one edge per line,
 * weighted by its length. Shortest paths are searched with Dijkstra's algorithm; the two
 * points of a search may lie on a vertex or anywhere on an edge.
 */
class VELM_CORE_EXPORT VlmTracerGraph
{
  public:
    //! Why a search failed.
    enum SearchError
    {
      NoError,
      FirstPointNotOnGraph,
      SecondPointNotOnGraph,
      NoPath,
    };

    /**
     * Builds the graph from \a lines. With \a node, the lines are noded first (split at every
     * crossing) through GEOS; \a nodingFailed tells whether that failed, in which case the lines
     * are used as they are.
     */
    static VlmTracerGraph build( const QVector<QVector<VlmPointXY>> &lines, bool node, bool *nodingFailed = nullptr );

    int vertexCount() const { return mVertices.size(); }
    int edgeCount() const { return mEdges.size(); }

    //! True when \a pt lies on a vertex or an edge (within the tolerance).
    bool contains( const VlmPointXY &pt ) const;

    //! The shortest path from \a p1 to \a p2 along the edges; empty with \a error set when none.
    QVector<VlmPointXY> shortestPath( const VlmPointXY &p1, const VlmPointXY &p2, SearchError &error ) const;

    //! Points closer than this are the same point.
    static constexpr double TOLERANCE = 1e-6;

  private:
    struct Edge
    {
      int v1 = -1, v2 = -1;
      QVector<VlmPointXY> coords;
      double weight = 0;
    };
    struct Vertex
    {
      VlmPointXY pt;
      QVector<int> edges;
    };
    //! Where a point lies on the graph: a vertex, or a position on one segment of an edge.
    struct Location
    {
      int vertex = -1;
      int edge = -1;
      int segment = -1; // index of the segment's first coordinate
      VlmPointXY pt;
    };

    int addVertex( const VlmPointXY &pt );
    void addEdge( const QVector<VlmPointXY> &coords );
    Location locate( const VlmPointXY &pt ) const;

    QVector<Vertex> mVertices;
    QVector<Edge> mEdges;
    QHash<QPair<qint64, qint64>, QVector<int>> mVertexCells; // spatial hash of the vertices
    double mCellSize = 1.0;
};

#endif
