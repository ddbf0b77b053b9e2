#ifndef VLMRASTERLAYER_H
#define VLMRASTERLAYER_H

#include "velm_core.h"
#include "vlmmaplayer.h"
#include "vlmrasterdataprovider.h"
#include "vlmrasterpipe.h"
#include "vlmcontrastenhancement.h"
#include "vlmrasterminmaxorigin.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPixmap>
#include <QSize>

class QPainter;
class VlmBrightnessContrastFilter;
class VlmHueSaturationFilter;
class VlmMapToPixel;
class VlmRasterDataProvider;
class VlmRasterRenderer;
class VlmRasterResampleFilter;
struct VlmRasterViewPort;

/**
 * A layer of raster data: grids of cell values read by a raster data provider ("gdal" by default).
 *
 * The layer holds one raster pipe: its provider first, then the stages through which the data
 * pass. A data source that cannot be opened gives an invalid layer whose error() says why.
 */
class VELM_CORE_EXPORT VlmRasterLayer : public VlmMapLayer
{
    Q_OBJECT

  public:
    //! What the layer's bands hold.
    enum LayerType
    {
      GrayOrUndefined = 0,
      Palette = 1,
      Multiband = 2,
      ColorLayer = 3
    };

    //! The shading algorithms of single-band layers.
    enum ColorShadingAlgorithm
    {
      UndefinedShader = 0,
      PseudoColorShader = 1,
      FreakOutShader = 2,
      ColorRampShader = 3,
      UserDefinedShader = 4
    };

    //! The default number of cells sampled for statistics.
    static const double SAMPLE_SIZE;
    static const VlmContrastEnhancement::ContrastEnhancementAlgorithm SINGLE_BAND_ENHANCEMENT_ALGORITHM;
    static const VlmRasterMinMaxOrigin::Limits SINGLE_BAND_MIN_MAX_LIMITS;
    static const VlmContrastEnhancement::ContrastEnhancementAlgorithm MULTIPLE_BAND_SINGLE_BYTE_ENHANCEMENT_ALGORITHM;
    static const VlmRasterMinMaxOrigin::Limits MULTIPLE_BAND_SINGLE_BYTE_MIN_MAX_LIMITS;
    static const VlmContrastEnhancement::ContrastEnhancementAlgorithm MULTIPLE_BAND_MULTI_BYTE_ENHANCEMENT_ALGORITHM;
    static const VlmRasterMinMaxOrigin::Limits MULTIPLE_BAND_MULTI_BYTE_MIN_MAX_LIMITS;

    //! Options of a new raster layer.
    struct LayerOptions
    {
      //! Options; with \a loadDefaultStyle the layer loads the default style of its source.
      explicit LayerOptions( bool loadDefaultStyle = true )
        : loadDefaultStyle( loadDefaultStyle )
      {}

      //! Whether the layer loads the default style of its source (the ".vst" file beside it).
      bool loadDefaultStyle = true;
    };

    //! A layer with no data source and no provider.
    VlmRasterLayer();
    /**
     * A layer named \a baseName on the data source \a path of the provider \a providerKey. For
     * the "gdal" provider a file path in \a path that is relative to the working folder is made
     * absolute against it, as GDAL opens it, before the layer keeps it as its source.
     */
    explicit VlmRasterLayer( const QString &path, const QString &baseName = QString(), const QString &providerKey = QStringLiteral( "gdal" ),
                             const VlmRasterLayer::LayerOptions &options = VlmRasterLayer::LayerOptions() );
    ~VlmRasterLayer() override;

    VlmRasterLayer *clone() const override;

    //! The key of the layer's data provider.
    QString providerType() const { return mProviderKey; }

    //! The layer's provider (owned by its pipe), or null.
    VlmRasterDataProvider *dataProvider() override;
    const VlmRasterDataProvider *dataProvider() const override;

    //! Sets up the provider of the key \a provider on the layer's source (deprecated: give the provider options).
    void setDataProvider( const QString &provider );
    //! Sets up the provider of the key \a provider on the layer's source, created with \a options.
    void setDataProvider( const QString &provider, const VlmDataProvider::ProviderOptions &options );

    //! The layer's own pipe.
    VlmRasterPipe *pipe() { return &mPipe; }
    const VlmRasterPipe *pipe() const { return &mPipe; }

    //! What the bands hold, found when the provider was set.
    LayerType rasterType() const { return mRasterType; }

    //! The pipe's renderer, or null.
    VlmRasterRenderer *renderer() const { return mPipe.renderer(); }
    //! Puts \a renderer (taken over) in the pipe; null removes the renderer.
    void setRenderer( VlmRasterRenderer *renderer );
    VlmRasterResampleFilter *resampleFilter() const { return mPipe.resampleFilter(); }
    VlmBrightnessContrastFilter *brightnessFilter() const { return mPipe.brightnessFilter(); }
    VlmHueSaturationFilter *hueSaturationFilter() const { return mPipe.hueSaturationFilter(); }

    //! Draws the layer through its pipe for \a viewPort.
    void draw( QPainter *theQPainter, VlmRasterViewPort *myRasterViewPort, const VlmMapToPixel *vlmMapToPixel = nullptr );
    //! A preview of the whole layer in a new image of \a size on \a bgColor.
    QImage previewAsImage( QSize size, const QColor &bgColor = Qt::white, QImage::Format format = QImage::Format_ARGB32_Premultiplied );
    //! A 100 x 100 pixmap of the palette of \a bandNumber (white without a palette).
    QPixmap paletteAsPixmap( int bandNumber = 1 );
    //! The renderer's legend entries.
    QList< QPair< QString, QColor > > legendSymbologyItems() const;

    //! Sets \a algorithm on the renderer, with limits computed by \a limits over \a extent
    //! (empty: the whole layer) from \a sampleSize cells (0: all).
    void setContrastEnhancement( VlmContrastEnhancement::ContrastEnhancementAlgorithm algorithm,
                                 VlmRasterMinMaxOrigin::Limits limits = VlmRasterMinMaxOrigin::MinMax,
                                 const VlmRectangle &extent = VlmRectangle(), int sampleSize = static_cast< int >( SAMPLE_SIZE ),
                                 bool generateLookupTableFlag = true );
    //! Sets the default contrast enhancement of the layer's kind.
    void setDefaultContrastEnhancement();

    //! The time of the last change of the layer's data.
    QDateTime timestamp() const;
    //! The modification time of the file \a name (of its newest part for a shapefile-like set).
    static QDateTime lastModified( const QString &name );
    //! Passes \a message on through statusChanged().
    void showStatusMessage( const QString &message );

    //! Number of bands.
    int bandCount() const;
    //! The name of band \a bandNoInt.
    QString bandName( int bandNoInt ) const;
    //! Width and height of the raster in pixels.
    int width() const;
    int height() const;
    //! Size of one pixel in raster units (without sign).
    double rasterUnitsPerPixelX() const;
    double rasterUnitsPerPixelY() const;

    void reload() override;
    QString htmlMetadata() const override;
    bool isSpatial() const override { return true; }
    QStringList subLayers() const override;

    //! Whether \a fileNameQString looks like a raster file that GDAL reads; \a retError receives why not.
    static bool isValidRasterFileName( const QString &fileNameQString, QString &retError );
    static bool isValidRasterFileName( const QString &fileNameQString );

    //! A new renderer of the layer for one rendering in \a rendererContext.
    VlmMapLayerRenderer *createMapRenderer( VlmRenderContext &rendererContext ) override;

    bool readSymbology( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                        VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool readStyle( const QDomNode &node, QString &errorMessage, VlmReadWriteContext &context,
                    VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) override;
    bool writeSymbology( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                         VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;
    bool writeStyle( QDomNode &node, QDomDocument &doc, QString &errorMessage, const VlmReadWriteContext &context,
                     VlmMapLayer::StyleCategories categories = VlmMapLayer::AllStyleCategories ) const override;

  protected:
    bool readXml( const QDomNode &layer_node, VlmReadWriteContext &context ) override;
    bool writeXml( QDomNode &layer_node, QDomDocument &document, const VlmReadWriteContext &context ) const override;

  private:
    void setUpPipe();
    VlmRasterRenderer *defaultRenderer();

    QString mProviderKey;
    VlmRasterPipe mPipe;
    //! Set while the default contrast enhancement is set: its limits come from a sample of the file.
    bool mSampledLimits = false;
    LayerType mRasterType = GrayOrUndefined;
};

#endif // VLMRASTERLAYER_H
