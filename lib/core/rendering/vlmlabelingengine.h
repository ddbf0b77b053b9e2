#ifndef VLMLABELINGENGINE_H
#define VLMLABELINGENGINE_H

#include "velm_core.h"
#include "vlmlabelingenginesettings.h"
#include "vlmmapsettings.h"

#include <QStringList>

#include <memory>
#include <vector>

class QPainter;
class VlmFeatureFilterProvider;
class VlmLabelingResults;
class VlmRenderContext;
class VlmVectorLayerLabelProvider;

/**
 * The labeling engine of one rendering. Providers are added in the thread that starts the
 * rendering; run() registers their features, generates candidate positions for each label
 * (around points, along and parallel to lines, curved, horizontally inside and around
 * polygons), weighs the obstacles that each candidate covers, finds which candidates overlap
 * through a grid over their boxes, chooses the candidates with the search method of the
 * engine settings (no two placed labels overlap), and draws the placed labels.
 */
class VELM_CORE_EXPORT VlmLabelingEngine
{
  public:
    explicit VlmLabelingEngine( const VlmMapSettings &settings );
    ~VlmLabelingEngine();
    VlmLabelingEngine( const VlmLabelingEngine & ) = delete;
    VlmLabelingEngine &operator=( const VlmLabelingEngine & ) = delete;

    //! Adds a provider (the engine owns it).
    void addProvider( VlmVectorLayerLabelProvider *provider );
    bool hasProviders() const { return !mProviders.empty(); }

    /**
     * Registers, places and draws the labels with the painter of \a context (a context made
     * from the map settings). Stops early when the context's rendering is stopped.
     */
    void run( VlmRenderContext &context );

    //! The results of the last run (the caller owns them), or null.
    VlmLabelingResults *takeResults();
    //! Errors met by the last run (failing label expressions), each once.
    QStringList errors() const { return mErrors; }
    //! The number of labels placed by the last run.
    int placedCount() const { return mPlacedCount; }

    //! Creates the engine of a rendering with providers for the labeled vector layers of \a settings, or null when none is labeled.
    static std::unique_ptr<VlmLabelingEngine> forMapSettings( const VlmMapSettings &settings, const VlmFeatureFilterProvider *filterProvider = nullptr );

  private:
    VlmMapSettings mMapSettings;
    std::vector<std::unique_ptr<VlmVectorLayerLabelProvider>> mProviders;
    std::unique_ptr<VlmLabelingResults> mResults;
    QStringList mErrors;
    int mPlacedCount = 0;
};

#endif // VLMLABELINGENGINE_H
