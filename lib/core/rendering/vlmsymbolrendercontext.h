/*
 * Bundles what a symbol's layers need while drawing: the render context, the output unit with its
 * map unit scale, opacity, selection, hints, and the current feature and geometry part. The render
 * context and the feature are borrowed, while the expression scope is owned. The plain setters
 * just store their value, and the conversions and withOpacity() use whatever is stored when they
 * are called.
 */
#ifndef VLMSYMBOLRENDERCONTEXT_H
#define VLMSYMBOLRENDERCONTEXT_H

#include "velm_core.h"
#include "vlmfields.h"
#include "vlmmapunitscale.h"
#include "vlmsymbol.h"
#include "vlmunittypes.h"
#include "vlmwkbtypes.h"

#include <memory>

class VlmExpressionContextScope;
class VlmFeature;
class VlmRenderContext;

//! The drawing state that a symbol hands to each of its layers.
class VELM_CORE_EXPORT VlmSymbolRenderContext
{
  public:
    // The render context is held by reference and the feature by pointer, so both must outlive
    // their use here; the fields and the map unit scale are copied.
    VlmSymbolRenderContext( VlmRenderContext &c, VlmUnitTypes::RenderUnit u, double opacity = 1.0, bool selected = false,
                            VlmSymbol::RenderHints renderHints = VlmSymbol::RenderHints(), const VlmFeature *f = nullptr,
                            const VlmFields &fields = VlmFields(), const VlmMapUnitScale &mapUnitScale = VlmMapUnitScale() );
    // Defined in the .cpp because the unique_ptr needs the complete VlmExpressionContextScope to
    // delete it, and this header only forward-declares that class.
    ~VlmSymbolRenderContext();

    VlmRenderContext &renderContext() { return mRenderContext; }
    const VlmRenderContext &renderContext() const { return mRenderContext; }

    void setOriginalValueVariable( const QVariant &value );

    VlmUnitTypes::RenderUnit outputUnit() const { return mOutputUnit; }
    void setOutputUnit( VlmUnitTypes::RenderUnit u ) { mOutputUnit = u; }
    VlmMapUnitScale mapUnitScale() const { return mMapUnitScale; }
    void setMapUnitScale( const VlmMapUnitScale &scale ) { mMapUnitScale = scale; }
    double opacity() const { return mOpacity; }
    // Stored as given, without a range check; withOpacity() clamps the resulting alpha, not this
    // factor.
    void setOpacity( double opacity ) { mOpacity = opacity; }
    bool selected() const { return mSelected; }
    void setSelected( bool selected ) { mSelected = selected; }
    VlmSymbol::RenderHints renderHints() const { return mRenderHints; }
    void setRenderHints( VlmSymbol::RenderHints hints ) { mRenderHints = hints; }
    const VlmFeature *feature() const { return mFeature; }
    // The pointer is stored, not the feature, so set it again or to null before the feature is
    // destroyed.
    void setFeature( const VlmFeature *f ) { mFeature = f; }
    VlmFields fields() const { return mFields; }
    void setFields( const VlmFields &fields ) { mFields = fields; }
    int geometryPartCount() const { return mGeometryPartCount; }
    void setGeometryPartCount( int count ) { mGeometryPartCount = count; }
    int geometryPartNum() const { return mGeometryPartNum; }
    void setGeometryPartNum( int num ) { mGeometryPartNum = num; }
    VlmWkbTypes::GeometryType originalGeometryType() const { return mOriginalGeometryType; }
    void setOriginalGeometryType( VlmWkbTypes::GeometryType type ) { mOriginalGeometryType = type; }

    //! The output width in painter units of a width in the context's unit.
    double outputLineWidth( double width ) const;
    //! The output size in painter units of a size in the context's unit.
    double outputPixelSize( double size ) const;

    //! The scope that describes the symbol; the context owns it.
    VlmExpressionContextScope *expressionContextScope();
    // Takes ownership and deletes the previous scope, unless the same pointer is passed again.
    void setExpressionContextScope( VlmExpressionContextScope *contextScope );

    //! The colour c with the context's opacity applied to its alpha.
    QColor withOpacity( const QColor &c ) const;

  private:
    // The context is the sole owner of its scope and is bound to one render context, so it has to
    // be passed by reference.
    VlmSymbolRenderContext( const VlmSymbolRenderContext & ) = delete;
    VlmSymbolRenderContext &operator=( const VlmSymbolRenderContext & ) = delete;

    VlmRenderContext &mRenderContext;
    std::unique_ptr<VlmExpressionContextScope> mExpressionContextScope;
    VlmUnitTypes::RenderUnit mOutputUnit;
    VlmMapUnitScale mMapUnitScale;
    double mOpacity = 1.0;
    bool mSelected = false;
    VlmSymbol::RenderHints mRenderHints;
    const VlmFeature *mFeature = nullptr;
    VlmFields mFields;
    int mGeometryPartCount = 0;
    int mGeometryPartNum = 0;
    // Stays UnknownGeometry until a caller sets it; the constructor has no argument for it, nor
    // for the part count and number.
    VlmWkbTypes::GeometryType mOriginalGeometryType = VlmWkbTypes::UnknownGeometry;
};

#endif // VLMSYMBOLRENDERCONTEXT_H
