#ifndef VLMLABELINGENGINESETTINGS_H
#define VLMLABELINGENGINESETTINGS_H

#include "velm_core.h"
#include "vlmrendercontext.h"

#include <QFlags>

class VlmProject;

/**
 * The global configuration of the labeling engine: engine flags, the search method, the
 * number of candidate positions per point, line and polygon, and the default text render
 * format. A plain value copied as a whole.
 */
class VELM_CORE_EXPORT VlmLabelingEngineSettings
{
  public:
    enum Flag
    {
      UseAllLabels = 1 << 1,          //!< every label is drawn, also when it collides
      UsePartialCandidates = 1 << 2,  //!< candidates partly outside the map are allowed
      RenderOutlineLabels = 1 << 3,   //!< labels are drawn as outlines
      DrawLabelRectOnly = 1 << 4,     //!< only the label rectangles are drawn (debugging)
      DrawCandidates = 1 << 5,        //!< every candidate rectangle is drawn (debugging)
    };
    Q_DECLARE_FLAGS( Flags, Flag )

    enum Search
    {
      Chain = 0,
      Popmusic_Tabu,
      Popmusic_Chain,
      Popmusic_Tabu_Chain,
      Falp,
    };

    VlmLabelingEngineSettings() = default;

    //! Returns the configuration to the defaults.
    void clear() { *this = VlmLabelingEngineSettings(); }

    void setFlags( Flags flags ) { mFlags = flags; }
    Flags flags() const { return mFlags; }
    //! True when every bit of \a f is set (a zero \a f: when no flag is set).
    bool testFlag( Flag f ) const { return ( mFlags & f ) == Flags( f ) && ( f != 0 || mFlags == 0 ); }
    void setFlag( Flag f, bool enabled = true )
    {
      if ( enabled )
        mFlags |= f;
      else
        mFlags &= ~Flags( f );
    }

    void numCandidatePositions( int &candPoint, int &candLine, int &candPolygon ) const
    {
      candPoint = mCandPoint;
      candLine = mCandLine;
      candPolygon = mCandPolygon;
    }
    void setNumCandidatePositions( int candPoint, int candLine, int candPolygon )
    {
      mCandPoint = candPoint;
      mCandLine = candLine;
      mCandPolygon = candPolygon;
    }

    void setSearchMethod( Search s ) { mSearchMethod = s; }
    Search searchMethod() const { return mSearchMethod; }

    //! Reads the configuration from a project (null: nothing is read).
    void readSettingsFromProject( VlmProject *project );
    //! Writes the configuration to a project (null: nothing is written).
    void writeSettingsToProject( VlmProject *project );

    //! How labels are drawn by default (as outlines or as text objects).
    VlmRenderContext::TextRenderFormat defaultTextRenderFormat() const { return mDefaultTextRenderFormat; }
    void setDefaultTextRenderFormat( VlmRenderContext::TextRenderFormat format ) { mDefaultTextRenderFormat = format; }

  private:
    Flags mFlags = Flags( RenderOutlineLabels | UsePartialCandidates );
    Search mSearchMethod = Chain;
    int mCandPoint = 8;
    int mCandLine = 8;
    int mCandPolygon = 8;
    VlmRenderContext::TextRenderFormat mDefaultTextRenderFormat = VlmRenderContext::TextFormatAlwaysOutlines;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmLabelingEngineSettings::Flags )

#endif // VLMLABELINGENGINESETTINGS_H
