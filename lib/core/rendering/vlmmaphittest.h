#ifndef VLMMAPHITTEST_H
#define VLMMAPHITTEST_H

#include "velm_core.h"
#include "vlmgeometry.h"
#include "vlmmapsettings.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>

class VlmSymbol;
class VlmVectorLayer;

/**
 * Runs a hit test with map settings: which symbols and legend keys of the vector layers
 * would be visible (for content-based legends).
 */
class VELM_CORE_EXPORT VlmMapHitTest
{
  public:
    //! Filter expressions by layer id.
    typedef QMap<QString, QString> LayerFilterExpression;

    /**
     * A hit test with the map settings used to evaluate symbols, an optional \a polygon that
     * refines the test, and an optional expression per layer id that refines the symbol selection.
     */
    explicit VlmMapHitTest( const VlmMapSettings &settings, const VlmGeometry &polygon = VlmGeometry(), const VlmMapHitTest::LayerFilterExpression &layerFilterExpression = VlmMapHitTest::LayerFilterExpression() );
    //! A hit test that filters symbols with the expressions only (no extent or polygon intersection).
    VlmMapHitTest( const VlmMapSettings &settings, const VlmMapHitTest::LayerFilterExpression &layerFilterExpression );

    //! Runs the test.
    void run();
    //! Whether \a symbol is visible for \a layer (after run()).
    bool symbolVisible( VlmSymbol *symbol, VlmVectorLayer *layer ) const;
    //! Whether the legend rule key \a ruleKey is visible for \a layer (after run()).
    bool legendKeyVisible( const QString &ruleKey, VlmVectorLayer *layer ) const;

  private:
    void runHitTestLayer( VlmVectorLayer *vl );

    VlmMapSettings mSettings;
    QHash<VlmVectorLayer *, QSet<QString>> mHitTest;
    QHash<VlmVectorLayer *, QSet<QString>> mHitTestRuleKey;
    LayerFilterExpression mLayerFilterExpression;
    VlmGeometry mPolygon;
    bool mOnlyExpressions = false;
};

#endif // VLMMAPHITTEST_H
