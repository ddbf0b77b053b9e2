/*
 * Declares a fill layer whose state is an image path plus the settings for size, offset, opacity
 * and anchoring of the tiles. The setters only store values; the brush is made from them when
 * rendering starts, so they should be set before startRender(). Each length is kept with its own
 * unit and map unit scale and is converted only while rendering.
 */
#ifndef VLMRASTERFILLSYMBOLLAYER_H
#define VLMRASTERFILLSYMBOLLAYER_H

#include "vlmimagefillsymbollayer.h"

class VlmPathResolver;

//! A fill of a repeated raster image read from a file.
class VELM_CORE_EXPORT VlmRasterFillSymbolLayer : public VlmImageFillSymbolLayer
{
  public:
    // The numbers are written to the properties map, so reordering the values would change the
    // meaning of stored symbols.
    enum FillCoordinateMode { Feature = 0, Viewport };

    VlmRasterFillSymbolLayer( const QString &imageFilePath = QString() );
    ~VlmRasterFillSymbolLayer() override;

    //! A new raster fill from a properties map.
    static VlmSymbolLayer *create( const QMap<QString, QString> &properties = QMap<QString, QString>() );
    //! Turns the image path of properties into a relative one (saving) or an absolute one (reading).
    static void resolvePaths( QMap<QString, QString> &properties, const VlmPathResolver &pathResolver, bool saving );

    QString layerType() const override { return QStringLiteral( "RasterFill" ); }
    void startRender( VlmSymbolRenderContext &context ) override;
    void stopRender( VlmSymbolRenderContext &context ) override;
    QMap<QString, QString> properties() const override;
    VlmRasterFillSymbolLayer *clone() const override;
    double estimateMaxBleed( const VlmRenderContext &context ) const override;
    //! A raster fill has no sub-symbol: the symbol is deleted and false returned.
    bool setSubSymbol( VlmSymbol *symbol ) override;
    VlmSymbol *subSymbol() override { return nullptr; }

    // A brush that already exists is not rebuilt here; the new path is used for it at the next
    // startRender().
    void setImageFilePath( const QString &imagePath );
    QString imageFilePath() const { return mImageFilePath; }
    void setCoordinateMode( FillCoordinateMode mode );
    FillCoordinateMode coordinateMode() const { return mCoordinateMode; }
    void setOpacity( double opacity );
    double opacity() const { return mOpacity; }
    void setOffset( QPointF offset ) { mOffset = offset; }
    QPointF offset() const { return mOffset; }
    void setOffsetUnit( VlmUnitTypes::RenderUnit unit ) { mOffsetUnit = unit; }
    VlmUnitTypes::RenderUnit offsetUnit() const { return mOffsetUnit; }
    void setOffsetMapUnitScale( const VlmMapUnitScale &scale ) { mOffsetMapUnitScale = scale; }
    const VlmMapUnitScale &offsetMapUnitScale() const { return mOffsetMapUnitScale; }
    //! The width of one image; 0 keeps the image's own size.
    void setWidth( double width ) { mWidth = width; }
    double width() const { return mWidth; }
    void setWidthUnit( VlmUnitTypes::RenderUnit unit ) { mWidthUnit = unit; }
    VlmUnitTypes::RenderUnit widthUnit() const { return mWidthUnit; }
    void setWidthMapUnitScale( const VlmMapUnitScale &scale ) { mWidthMapUnitScale = scale; }
    const VlmMapUnitScale &widthMapUnitScale() const { return mWidthMapUnitScale; }

    void applyDataDefinedSettings( VlmSymbolRenderContext &context ) override;

  protected:
    QTransform brushTransform( const QPolygonF &points, VlmSymbolRenderContext &context ) const override;

  private:
    // Private, so code outside the class copies a layer through clone(), which keeps the concrete
    // type.
    VlmRasterFillSymbolLayer( const VlmRasterFillSymbolLayer &other ) = default;
    // Loads the image at the wanted size and opacity and replaces mBrush with it.
    void applyPattern( VlmSymbolRenderContext &context );

    // Either a file path or embedded data that starts with "base64:".
    QString mImageFilePath;
    // With Feature the pattern starts anew at the bounding box of each polygon; with Viewport
    // polygons share one origin, so the pattern runs on from one to the next.
    FillCoordinateMode mCoordinateMode = Feature;
    // Held in 0-1 by setOpacity() and handed to the image cache when the brush is made.
    double mOpacity = 1.0;
    // Added to the anchor chosen by the coordinate mode, and not affected by the rotation.
    QPointF mOffset;
    VlmUnitTypes::RenderUnit mOffsetUnit = VlmUnitTypes::RenderMillimeters;
    VlmMapUnitScale mOffsetMapUnitScale;
    // Only the width is stored, as the height is worked out from the image's proportions. Zero or
    // less turns scaling off.
    double mWidth = 0.0;
    VlmUnitTypes::RenderUnit mWidthUnit = VlmUnitTypes::RenderPixels;
    VlmMapUnitScale mWidthMapUnitScale;
};

#endif // VLMRASTERFILLSYMBOLLAYER_H
