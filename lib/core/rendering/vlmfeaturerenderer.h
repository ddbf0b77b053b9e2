#ifndef VLMFEATURERENDERER_H
#define VLMFEATURERENDERER_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmpainteffect.h"
#include "vlmfeaturerequest.h"
#include "vlmfields.h"
#include "vlmlegendsymbolitem.h"
#include "vlmsymbol.h"
#include "vlmwkbtypes.h"

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QString>

class VlmFeature;
class VlmPoint;
class VlmReadWriteContext;
class VlmRectangle;
class VlmRenderContext;

typedef QList<VlmSymbol *> VlmSymbolList;

/**
 * Abstract base of every vector feature renderer.
 *
 * A renderer decides, feature by feature between startRender() and stopRender(), which symbol
 * draws a feature; it answers for the layer's legend, reads and writes itself as XML and
 * exports itself to SLD. A renderer used on a thread other than the main thread is cloned
 * first, and the render cycle runs on the clone.
 */
class VELM_CORE_EXPORT VlmFeatureRenderer : public VlmDeletionNotice
{
  public:
    //! Features of renderers.
    enum Capability
    {
      SymbolLevels = 1,          //!< Draws symbols level by level.
      MoreSymbolsPerFeature = 4, //!< May draw a feature with several symbols.
      Filter = 8,                //!< Needs a request filter from filter().
      ScaleDependent = 16,       //!< Depends on the map scale.
    };
    Q_DECLARE_FLAGS( Capabilities, Capability )

    //! The renderer a new vector layer of geometry type geomType gets: single symbol with the default symbol.
    static VlmFeatureRenderer *defaultRenderer( VlmWkbTypes::GeometryType geomType );

    //! The type name of the renderer.
    QString type() const { return mType; }

    //! The symbol that draws feature, owned by the renderer, or null when the feature is not drawn.
    virtual VlmSymbol *symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const = 0;
    //! The renderer's own symbol for feature, not a temporary replacement.
    virtual VlmSymbol *originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const;
    //! The legend keys that match feature.
    virtual QSet<QString> legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const;

    //! Begins a render cycle; must be followed by stopRender().
    virtual void startRender( VlmRenderContext &context, const VlmFields &fields );
    //! Ends a render cycle.
    virtual void stopRender( VlmRenderContext &context );

    //! The expression used as the where clause of the feature request; empty for every feature.
    virtual QString filter( const VlmFields &fields = VlmFields() ) { Q_UNUSED( fields ) return QString(); }
    //! The attribute names the renderer needs.
    virtual QSet<QString> usedAttributes( const VlmRenderContext &context ) const = 0;
    //! Whether applying the filter needs the geometry.
    virtual bool filterNeedsGeometry() const;

    virtual ~VlmFeatureRenderer();

    //! A deep copy of the renderer.
    virtual VlmFeatureRenderer *clone() const = 0;

    //! Draws feature; true when it was drawn. layer -1 means all symbol layers.
    virtual bool renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer = -1, bool selected = false, bool drawVertexMarker = false );

    //! A debugging description.
    virtual QString dump() const;

    //! The renderer's capabilities.
    virtual VlmFeatureRenderer::Capabilities capabilities() { return Capabilities(); }

    //! The symbols used by the renderer, owned by it.
    virtual VlmSymbolList symbols( VlmRenderContext &context ) const;

    //! A new XML element describing the renderer.
    virtual QDomElement save( QDomDocument &doc, const VlmReadWriteContext &context );

    //! A new SLD UserStyle element named styleName.
    virtual QDomElement writeSld( QDomDocument &doc, const QString &styleName, const QMap<QString, QString> &props = QMap<QString, QString>() ) const;

    //! Appends the SLD rules of the renderer to element.
    virtual void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props = QMap<QString, QString>() ) const
    {
      Q_UNUSED( props )
      element.appendChild( doc.createComment( QStringLiteral( "FeatureRendererV2 %1 not implemented yet" ).arg( type() ) ) );
    }

    //! Whether legend items can be checked.
    virtual bool legendSymbolItemsCheckable() const;
    //! Whether the legend item key is checked.
    virtual bool legendSymbolItemChecked( const QString &key );
    //! Checks or unchecks the legend item key.
    virtual void checkLegendSymbolItem( const QString &key, bool state = true );
    //! Replaces the symbol of the legend item key; the renderer takes symbol.
    virtual void setLegendSymbolItem( const QString &key, VlmSymbol *symbol );
    //! The legend items of the renderer.
    virtual VlmLegendSymbolList legendSymbolItems() const;
    //! The classification attribute shown in the legend.
    virtual QString legendClassificationAttribute() const { return QString(); }

    //! Whether the feature would be drawn.
    virtual bool willRenderFeature( const VlmFeature &feature, VlmRenderContext &context ) const;
    //! The symbols that draw feature.
    virtual VlmSymbolList symbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const;
    //! The renderer's own symbols for feature.
    virtual VlmSymbolList originalSymbolsForFeature( const VlmFeature &feature, VlmRenderContext &context ) const;
    //! Lets the renderer enlarge or change the extent of the feature request.
    virtual void modifyRequestExtent( VlmRectangle &extent, VlmRenderContext &context );

    //! Replaces the embedded renderer; the renderer takes subRenderer. Renderers without one delete it.
    virtual void setEmbeddedRenderer( VlmFeatureRenderer *subRenderer );
    //! The embedded renderer or null.
    virtual const VlmFeatureRenderer *embeddedRenderer() const;

    bool usingSymbolLevels() const { return mUsingSymbolLevels; }
    void setUsingSymbolLevels( bool usingSymbolLevels ) { mUsingSymbolLevels = usingSymbolLevels; }
    bool forceRasterRender() const { return mForceRaster; }
    void setForceRasterRender( bool forceRaster ) { mForceRaster = forceRaster; }

    //! Type (0 semi-transparent circle, 1 cross, 2 none) and size of editing vertex markers.
    void setVertexMarkerAppearance( int type, int size );

    VlmFeatureRequest::OrderBy orderBy() const { return mOrderBy; }
    void setOrderBy( const VlmFeatureRequest::OrderBy &orderBy ) { mOrderBy = orderBy; }
    bool orderByEnabled() const { return mOrderByEnabled; }
    void setOrderByEnabled( bool enabled ) { mOrderByEnabled = enabled; }

    //! A new renderer read from a renderer-v2 element, through the registry; null on failure.
    static VlmFeatureRenderer *load( QDomElement &symbologyElem, const VlmReadWriteContext &context );
    //! A new renderer from the SLD UserStyle under node; null with errorMessage on failure.
    static VlmFeatureRenderer *loadSld( const QDomNode &node, VlmWkbTypes::GeometryType geomType, QString &errorMessage );

    // Helpers for subclasses (callable on any renderer).

    //! The point in screen coordinates for a point in map coordinates.
    static QPointF _getPoint( VlmRenderContext &context, const VlmPoint &point );
    //! Turns an old rotation field into the symbol's data-defined angle.
    static void convertSymbolRotation( VlmSymbol *symbol, const QString &field );
    //! Turns an old size-scale field into the symbol's data-defined size.
    static void convertSymbolSizeScale( VlmSymbol *symbol, VlmSymbol::ScaleMethod method, const QString &field );
    //! Copies the generic data (symbol levels, force raster, order by, paint effect) to destRenderer.
    void copyRendererData( VlmFeatureRenderer *destRenderer ) const;

    //! The paint effect applied to the whole drawing of the renderer, or null; the renderer owns it.
    VlmPaintEffect *paintEffect() const { return mPaintEffect.get(); }
    //! Sets the paint effect of the renderer, which takes ownership of \a effect.
    void setPaintEffect( VlmPaintEffect *effect ) { mPaintEffect.reset( effect ); }
    //! Draws feature with symbol (not taken); starts the symbol for the call if it is not started.
    void renderFeatureWithSymbol( const VlmFeature &feature, VlmSymbol *symbol, VlmRenderContext &context, int layer, bool selected, bool drawVertexMarker );
    void renderVertexMarker( QPointF pt, VlmRenderContext &context );
    void renderVertexMarkerPolyline( QPolygonF &pts, VlmRenderContext &context );
    void renderVertexMarkerPolygon( QPolygonF &pts, QList<QPolygonF> *rings, VlmRenderContext &context );

  protected:
    explicit VlmFeatureRenderer( const QString &type );
    //! Writes the generic renderer data as attributes and children of rendererElem.
    void saveRendererData( QDomDocument &doc, QDomElement &rendererElem, const VlmReadWriteContext &context );
    //! The columns a field name or expression reads (the text itself when it does not parse).
    static QSet<QString> columnsOfFieldOrExpression( const QString &fieldOrExpression );
    //! Whether a field name or expression needs the feature's geometry.
    static bool fieldOrExpressionNeedsGeometry( const QString &fieldOrExpression );

    QString mType;
    bool mUsingSymbolLevels = false;
    int mCurrentVertexMarkerType = 1;
    double mCurrentVertexMarkerSize = 2;
    bool mForceRaster = false;
    VlmFeatureRequest::OrderBy mOrderBy;
    bool mOrderByEnabled = false;
    VlmPaintEffectHolder mPaintEffect;

  private:
    VlmFeatureRenderer( const VlmFeatureRenderer & ) = delete;
    VlmFeatureRenderer &operator=( const VlmFeatureRenderer & ) = delete;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmFeatureRenderer::Capabilities )

#endif // VLMFEATURERENDERER_H
