#ifndef VLMPOINTCLUSTERRENDERER_H
#define VLMPOINTCLUSTERRENDERER_H

#include "vlmpointdistancerenderer.h"

/**
 * A renderer that draws the points of a group as one cluster symbol at their centre; the
 * expression context of the cluster symbol holds the variables "cluster_size" and
 * "cluster_color".
 */
class VELM_CORE_EXPORT VlmPointClusterRenderer : public VlmPointDistanceRenderer
{
  public:
    VlmPointClusterRenderer();
    ~VlmPointClusterRenderer() override;

    VlmPointClusterRenderer *clone() const override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    void stopRender( VlmRenderContext &context ) override;
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    static VlmFeatureRenderer *create( QDomElement &symbologyElem, const VlmReadWriteContext &context );

    VlmMarkerSymbol *clusterSymbol();
    //! The renderer takes symbol.
    void setClusterSymbol( VlmMarkerSymbol *symbol );

    static VlmPointClusterRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );

  protected:
    void drawGroup( QPointF centerPoint, VlmRenderContext &context, const ClusteredGroup &group ) override;

  private:
    std::unique_ptr<VlmMarkerSymbol> mClusterSymbol;
};

#endif // VLMPOINTCLUSTERRENDERER_H
