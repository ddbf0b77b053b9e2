#ifndef VLMSYMBOL_H
#define VLMSYMBOL_H

#include "velm_core.h"
#include "vlmdeletionnotice.h"
#include "vlmfields.h"
#include "vlmmapunitscale.h"
#include "vlmunittypes.h"
#include "vlmwkbtypes.h"

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QFlags>
#include <QImage>
#include <QList>
#include <QMap>
#include <QPointF>
#include <QPolygonF>
#include <QSet>
#include <QSize>
#include <QString>

class QPainter;
class VlmCurve;
class VlmFeature;
class VlmPoint;
class VlmPolygon;
class VlmRenderContext;
class VlmSymbolLayer;
class VlmSymbolRenderContext;
class VlmVectorLayer;
class VlmExpressionContext;
class VlmAbstractGeometry;

/**
 * Abstract base class for all rendered symbols: an ordered list of symbol layers of one kind
 * (marker, line or fill), which the symbol owns, with settings for the whole symbol.
 */
class VELM_CORE_EXPORT VlmSymbol : public VlmDeletionNotice
{
  public:
    //! Geometry kind of a symbol and of its layers.
    enum SymbolType
    {
      Marker = 0,
      Line = 1,
      Fill = 2,
      Hybrid = 3,
    };

    //! How marker sizes scale.
    enum ScaleMethod
    {
      ScaleArea = 0,
      ScaleDiameter = 1,
    };

    //! Flags that control drawing.
    enum RenderHint
    {
      DynamicRotation = 2,
    };
    Q_DECLARE_FLAGS( RenderHints, RenderHint )

    virtual ~VlmSymbol();

    //! A new default symbol for a geometry type, or null for unknown and null geometries.
    static VlmSymbol *defaultSymbol( VlmWkbTypes::GeometryType geomType );

    SymbolType type() const { return mType; }

    QList<VlmSymbolLayer *> symbolLayers() const { return mLayers; }
    int symbolLayerCount() const { return mLayers.count(); }
    VlmSymbolLayer *symbolLayer( int layer );

    //! Inserts layer at index; the symbol takes the layer when it returns true, otherwise the caller keeps it.
    bool insertSymbolLayer( int index, VlmSymbolLayer *layer );
    //! Appends layer; the symbol takes the layer when it returns true, otherwise the caller keeps it.
    bool appendSymbolLayer( VlmSymbolLayer *layer );
    bool deleteSymbolLayer( int index );
    VlmSymbolLayer *takeSymbolLayer( int index );
    //! Replaces the layer at index, deleting the old one; the symbol takes layer when it returns true.
    bool changeSymbolLayer( int index, VlmSymbolLayer *layer );

    virtual VlmSymbol *clone() const = 0;

    QColor color() const;
    void setColor( const QColor &color );

    double opacity() const { return mOpacity; }
    void setOpacity( double opacity ) { mOpacity = opacity; }

    VlmUnitTypes::RenderUnit outputUnit() const;
    void setOutputUnit( VlmUnitTypes::RenderUnit unit );
    VlmMapUnitScale mapUnitScale() const;
    void setMapUnitScale( const VlmMapUnitScale &scale );

    RenderHints renderHints() const { return mRenderHints; }
    void setRenderHints( RenderHints hints ) { mRenderHints = hints; }

    bool clipFeaturesToExtent() const { return mClipFeaturesToExtent; }
    void setClipFeaturesToExtent( bool clipFeaturesToExtent ) { mClipFeaturesToExtent = clipFeaturesToExtent; }

    bool forceRHR() const { return mForceRHR; }
    void setForceRHR( bool force ) { mForceRHR = force; }

    bool hasDataDefinedProperties() const;

    void startRender( VlmRenderContext &context, const VlmFields &fields = VlmFields() );
    void renderFeature( const VlmFeature &feature, VlmRenderContext &context, int layer = -1, bool selected = false,
                        bool drawVertexMarker = false, int currentVertexMarkerType = 0, int currentVertexMarkerSize = 0 );
    void stopRender( VlmRenderContext &context );

    VlmSymbolRenderContext *symbolRenderContext() { return mSymbolRenderContext; }

    QSet<QString> usedAttributes( const VlmRenderContext &context ) const;

    QImage asImage( QSize size, VlmRenderContext *customContext = nullptr );
    QImage bigSymbolPreviewImage( VlmExpressionContext *expressionContext = nullptr );
    void drawPreviewIcon( QPainter *painter, QSize size, VlmRenderContext *customContext = nullptr );
    void exportImage( const QString &path, const QString &format, QSize size );

    void toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const;
    QString dump() const;

    //! Deprecated: the vector layer being rendered.
    const VlmVectorLayer *layer() const { return mLayer; }
    void setLayer( const VlmVectorLayer *layer ) { mLayer = layer; }

    // The helpers below are protected members of the library's interface; they are declared
    // public so that the bindings can call them on any symbol.

    //! A map point in screen coordinates.
    static QPointF _getPoint( VlmRenderContext &context, const VlmPoint &point );
    static QPolygonF _getLineString( VlmRenderContext &context, const VlmCurve &curve, bool clipToExtent = true );
    static QPolygonF _getPolygonRing( VlmRenderContext &context, const VlmCurve &curve, bool clipToExtent, bool isExteriorRing = false, bool correctRingOrientation = false );
    static void _getPolygon( QPolygonF &pts, QList<QPolygonF> &holes, VlmRenderContext &context, const VlmPolygon &polygon, bool clipToExtent = true, bool correctRingOrientation = false );

    //! Deep copies of every layer; the caller owns them.
    QList<VlmSymbolLayer *> cloneLayers() const;
    void renderUsingLayer( VlmSymbolLayer *layer, VlmSymbolRenderContext &context );
    void renderVertexMarker( QPointF pt, VlmRenderContext &context, int currentVertexMarkerType, int currentVertexMarkerSize );

  protected:
    VlmSymbol( SymbolType type, const QList<VlmSymbolLayer *> &layers );
    //! Copies the whole-symbol settings of other (not its layers).
    void copyCommonSettings( VlmSymbol *to ) const;

    //! Copies the part count, part number and original geometry type of the geometry being
    //! drawn (kept in this symbol's own render context) into \a context.
    void copyGeometryInfo( VlmSymbolRenderContext &context ) const;

    //! The symbol's layers of the given type, as that type's layer class.
    template <class LayerClass> QList<LayerClass *> layersOfType( SymbolType type ) const
    {
      QList<LayerClass *> result;
      // The class is checked before the layer is used as one: a symbol may hold layers of
      // other kinds (a geometry generator is a hybrid layer), which are not LayerClass objects.
      for ( VlmSymbolLayer *l : mLayers )
      {
        LayerClass *layer = dynamic_cast<LayerClass *>( l );
        if ( layer && layer->type() == type )
          result << layer;
      }
      return result;
    }

    // Draws the geometry with this symbol's layers, given the symbol render context.
    void renderGeometry( const VlmAbstractGeometry *geom, VlmRenderContext &context, const VlmFeature *feature, int layer, bool selected );
    // Draws one polygon (or, when polygon is null, one curve) with this symbol's layers.
    void renderPart( const VlmPolygon *polygon, const VlmCurve *curve, VlmRenderContext &context, const VlmFeature *feature, int layer, bool selected );

    SymbolType mType;
    QList<VlmSymbolLayer *> mLayers;
    double mOpacity = 1.0;
    RenderHints mRenderHints;
    bool mClipFeaturesToExtent = true;
    bool mForceRHR = false;
    const VlmVectorLayer *mLayer = nullptr;
    VlmSymbolRenderContext *mSymbolRenderContext = nullptr;
    VlmFields mFields;

  private:
    VlmSymbol( const VlmSymbol & ) = delete;
    VlmSymbol &operator=( const VlmSymbol & ) = delete;
};

Q_DECLARE_OPERATORS_FOR_FLAGS( VlmSymbol::RenderHints )

#endif // VLMSYMBOL_H
