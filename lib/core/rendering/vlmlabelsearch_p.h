#ifndef VLMLABELSEARCH_P_H
#define VLMLABELSEARCH_P_H

// The collision search of the labeling engine (not part of the library's interface).
//
// A problem is a set of labels, each with its candidate positions (sorted by cost), the cost
// of leaving it out, and the list of candidates of other labels that each candidate overlaps.
// A solution chooses at most one candidate per label so that no two chosen candidates
// overlap. Every search method lowers the same objective:
//
//   objective = sum over the labels left out of  missingLabelCost( priority )
//             + sum over the placed labels of    the chosen candidate's cost
//
// missingLabelCost() is larger than any candidate's cost, and doubles with each step of
// priority (a tenth of the 0..1 range): the first aim is that as few labels as possible are
// left out, a label counting more the higher its layer's priority; the second is that the
// placed labels take their cheapest positions (a candidate's cost is its position's rank in
// the cartographic order, its distance from a line's centre or a polygon's interior point,
// and the weights of the obstacles it covers).

#include "vlmlabelingenginesettings.h"

#include <QRectF>

#include <cstdint>
#include <functional>
#include <vector>

namespace vlmlabelsearch
{
  //! The highest cost that a candidate is given for the obstacles it covers.
  constexpr double MAX_OBSTACLE_COST = 100.0;

  //! What leaving out a label of \a priority (0 lowest to 1 highest) costs.
  double missingLabelCost( double priority, bool alwaysShow );

  struct Problem
  {
    // labels
    std::vector<int> first;         //!< candidates of label i: first[i] .. first[i + 1] - 1, cheapest first
    std::vector<double> missing;    //!< the cost of leaving label i out
    std::vector<double> priority;   //!< label i's priority (0..1), for ties
    // candidates
    std::vector<int> label;         //!< the label of candidate c
    std::vector<double> cost;       //!< the cost of candidate c
    // overlaps: the candidates of other labels that candidate c overlaps (listed by
    // buildOverlaps(), or by listCandidateOverlaps() when they were kept label by label)
    std::vector<int> adjFirst;      //!< adj[adjFirst[c]] .. adj[adjFirst[c + 1] - 1]
    std::vector<int> adj;
    // overlaps label by label, kept when no label has more than MASK_CANDIDATES candidates:
    // the labels whose candidates overlap label l's, nbLabel[nbFirst[l]] .. nbLabel[nbFirst[l + 1] - 1],
    // each with the pairs that overlap: bit MASK_CANDIDATES * i + j of nbMask is set when l's
    // candidate i overlaps the other label's candidate j (an eighth of the memory of the
    // candidates' lists on dense maps, where most candidates of two close labels overlap)
    static constexpr int MASK_CANDIDATES = 8;
    std::vector<int> nbFirst;
    std::vector<int> nbLabel;
    std::vector<std::uint64_t> nbMask;

    int labelCount() const { return static_cast<int>( missing.size() ); }
    int candidateCount() const { return static_cast<int>( cost.size() ); }

    //! Adds a label; its candidates are added next with addCandidate().
    void addLabel( double missingCost, double labelPriority );
    void addCandidate( double candidateCost );
    //! Closes the last label (call after its candidates).
    void finish();

    /**
     * Finds which candidates overlap, through a grid over their \a bounds. A pair whose
     * boxes intersect is an overlap when both candidates are exactly their bounds
     * (\a exact), else when \a overlaps says so. Boxes that only touch do not overlap.
     */
    void buildOverlaps( const std::vector<QRectF> &bounds, const std::vector<char> &exact, const std::function<bool( int, int )> &overlaps );

    //! Whether the overlaps are kept label by label (nbFirst, nbLabel, nbMask).
    bool overlapsByLabel() const { return !nbFirst.empty(); }
    //! Whether the overlaps are listed candidate by candidate (adjFirst, adj).
    bool overlapsByCandidate() const { return static_cast<int>( adjFirst.size() ) == candidateCount() + 1; }
    /**
     * Lists the overlaps candidate by candidate from those kept label by label (nothing to do
     * when they are listed already); each candidate's list comes in the order that
     * buildOverlaps() finds its pairs either way.
     */
    void listCandidateOverlaps();
  };

  //! The objective of a solution (the chosen candidate of each label, or -1).
  double objective( const Problem &problem, const std::vector<int> &solution );

  /**
   * Chooses the candidates with \a method. \a stopped is asked now and then; when it returns
   * true the search ends with the best solution found so far (still without overlaps).
   * The methods that improve FALP's solution list the problem's overlaps candidate by
   * candidate first.
   */
  std::vector<int> solve( Problem &problem, VlmLabelingEngineSettings::Search method, const std::function<bool()> &stopped = std::function<bool()>() );
}

#endif // VLMLABELSEARCH_P_H
