#ifndef VLMPOINTDISPLACEMENTRENDERER_H
#define VLMPOINTDISPLACEMENTRENDERER_H

#include "vlmpointdistancerenderer.h"

/**
 * A renderer that draws the points of a group around a centre symbol: on a ring, on
 * concentric rings or on a grid, with a circle around them.
 */
class VELM_CORE_EXPORT VlmPointDisplacementRenderer : public VlmPointDistanceRenderer
{
  public:
    //! Placement method used for dispersing the points of a group.
    enum Placement
    {
      Ring,
      ConcentricRings,
      Grid
    };

    //! labelAttributeName: optional attribute name for labeling points
    VlmPointDisplacementRenderer( const QString &labelAttributeName = QString() );
    ~VlmPointDisplacementRenderer() override;

    VlmPointDisplacementRenderer *clone() const override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    void stopRender( VlmRenderContext &context ) override;
    QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    static VlmFeatureRenderer *create( QDomElement &symbologyElem, const VlmReadWriteContext &context );

    void setCircleWidth( double width ) { mCircleWidth = width; }
    double circleWidth() const { return mCircleWidth; }
    void setCircleColor( const QColor &color ) { mCircleColor = color; }
    QColor circleColor() const { return mCircleColor; }
    //! The factor for increasing the ring size of displacement groups.
    void setCircleRadiusAddition( double distance ) { mCircleRadiusAddition = distance; }
    double circleRadiusAddition() const { return mCircleRadiusAddition; }
    Placement placement() const { return mPlacement; }
    void setPlacement( Placement placement ) { mPlacement = placement; }
    VlmMarkerSymbol *centerSymbol();
    //! The renderer takes symbol.
    void setCenterSymbol( VlmMarkerSymbol *symbol );

    static VlmPointDisplacementRenderer *convertFromRenderer( const VlmFeatureRenderer *renderer );

    //! The positions (painter units) of the points of a group of count points around center.
    QList<QPointF> displacedPositions( QPointF center, int count, double symbolDiagonal, double &circleRadius ) const;

  protected:
    void drawGroup( QPointF centerPoint, VlmRenderContext &context, const ClusteredGroup &group ) override;

  private:
    std::unique_ptr<VlmMarkerSymbol> mCenterSymbol;
    Placement mPlacement = Ring;
    double mCircleWidth = 0.4;
    QColor mCircleColor;
    double mCircleRadiusAddition = 0;
};

#endif // VLMPOINTDISPLACEMENTRENDERER_H
