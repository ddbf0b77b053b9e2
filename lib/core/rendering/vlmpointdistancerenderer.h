#ifndef VLMPOINTDISTANCERENDERER_H
#define VLMPOINTDISTANCERENDERER_H

#include "vlmfeaturerenderer.h"
#include "vlmmapunitscale.h"
#include "vlmunittypes.h"
#include "vlmfeature.h"
#include "vlmmarkersymbol.h"

#include <QColor>
#include <QFont>

#include <memory>

class VlmSymbolRenderContext;

/**
 * Base of the renderers that group points lying within a tolerance of each other (in the
 * tolerance unit) and draw each group as one: an embedded renderer gives every point its
 * symbol, and the subclasses draw the groups in stopRender().
 */
class VELM_CORE_EXPORT VlmPointDistanceRenderer : public VlmFeatureRenderer
{
  public:
    //! One point of a group: its feature, its position in painter units, its symbol and label.
    struct GroupedFeature
    {
      //! Takes ownership of symbol (may be null); copies of the grouped feature share it and
      //! the last one deletes it.
      GroupedFeature( const VlmFeature &feature, VlmMarkerSymbol *symbol, bool isSelected, const QString &label = QString() )
        : feature( feature ), isSelected( isSelected ), label( label ), mSymbol( symbol ) {}

      //! A grouped feature that refers to a symbol it does not own, which must outlive it
      //! (the embedded renderer's symbol during one rendering pass).
      static GroupedFeature withBorrowedSymbol( const VlmFeature &feature, VlmMarkerSymbol *symbol, bool isSelected, const QString &label )
      {
        GroupedFeature g( feature, nullptr, isSelected, label );
        g.mSymbol = std::shared_ptr<VlmMarkerSymbol>( symbol, []( VlmMarkerSymbol * ) {} );
        return g;
      }

      //! The base symbol for rendering the feature.
      VlmMarkerSymbol *symbol() const { return mSymbol.get(); }

      VlmFeature feature;
      bool isSelected = false;
      QString label;
      QPointF point;

    private:
      std::shared_ptr<VlmMarkerSymbol> mSymbol;
    };
    typedef QList<GroupedFeature> ClusteredGroup;

    VlmPointDistanceRenderer( const QString &rendererName, const QString &labelAttributeName = QString() );
    ~VlmPointDistanceRenderer() override;

    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props = QMap<QString, QString>() ) const override;
    bool renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false ) override;
    QSet<QString> usedAttributes( const VlmRenderContext &context ) const override;
    bool filterNeedsGeometry() const override;
    VlmFeatureRenderer::Capabilities capabilities() override;
    VlmSymbolList symbols( VlmRenderContext &context ) const override;
    VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbol *originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbolList symbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    VlmSymbolList originalSymbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    QSet<QString> legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    bool willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const override;
    void startRender( VlmRenderContext &context, const VlmFields &fields ) override;
    void stopRender( VlmRenderContext &context ) override;
    VlmLegendSymbolList legendSymbolItems() const override;
    void setEmbeddedRenderer( VlmFeatureRenderer *r ) override;
    const VlmFeatureRenderer *embeddedRenderer() const override;
    void setLegendSymbolItem( const QString &key, VlmSymbol *symbol ) override;
    bool legendSymbolItemsCheckable() const override;
    bool legendSymbolItemChecked( const QString &key ) override;
    void checkLegendSymbolItem( const QString &key, bool state ) override;
    QString filter( const VlmFields &fields = VlmFields() ) override;

    void setLabelAttributeName( const QString &name ) { mLabelAttributeName = name; }
    QString labelAttributeName() const { return mLabelAttributeName; }
    void setLabelFont( const QFont &font ) { mLabelFont = font; }
    QFont labelFont() const { return mLabelFont; }
    void setMinimumLabelScale( double scale ) { mMinLabelScale = scale; }
    double minimumLabelScale() const { return mMinLabelScale; }
    void setLabelColor( const QColor &color ) { mLabelColor = color; }
    QColor labelColor() const { return mLabelColor; }
    //! The distance within which points are grouped, in toleranceUnit().
    void setTolerance( double distance ) { mTolerance = distance; }
    double tolerance() const { return mTolerance; }
    void setToleranceUnit( VlmUnitTypes::RenderUnit unit ) { mToleranceUnit = unit; }
    VlmUnitTypes::RenderUnit toleranceUnit() const { return mToleranceUnit; }
    void setToleranceMapUnitScale( const VlmMapUnitScale &scale ) { mToleranceMapUnitScale = scale; }
    const VlmMapUnitScale &toleranceMapUnitScale() const { return mToleranceMapUnitScale; }

  protected:
    //! Draws one group of more than one point, centred on centerPoint (painter units).
    virtual void drawGroup( QPointF centerPoint, VlmRenderContext &context, const ClusteredGroup &group ) = 0;
    //! Writes the point-distance settings to element.
    void saveDistanceSettings( QDomElement &element ) const;
    void readDistanceSettings( const QDomElement &element );
    void copyDistanceSettings( VlmPointDistanceRenderer *to ) const;
    //! Draws text labels of the points beside their displaced positions.
    void drawPointLabels( VlmRenderContext &context, const QList<QPointF> &positions, const ClusteredGroup &group );

    /**
     * Draws the labels of a group: the label of the i-th grouped feature at centerPoint shifted
     * by the i-th label shift (painter units). Features without a label, and those beyond the
     * list of shifts, get none.
     */
    void drawLabels( QPointF centerPoint, VlmSymbolRenderContext &context, const QList<QPointF> &labelShifts, const ClusteredGroup &group );

    std::unique_ptr<VlmFeatureRenderer> mRenderer;
    QString mLabelAttributeName;
    int mLabelIndex = -1;
    double mTolerance = 3;
    VlmUnitTypes::RenderUnit mToleranceUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mToleranceMapUnitScale;
    QColor mLabelColor;
    QFont mLabelFont;
    double mMinLabelScale = 0;
    bool mDrawLabels = true;

  private:
    QList<ClusteredGroup> mClusteredGroups;
    QList<QPointF> mGroupCenters;
    double mTolerancePixels = 0;
};

#endif // VLMPOINTDISTANCERENDERER_H
