#ifndef VLMLAYOUTEXPORTER_H
#define VLMLAYOUTEXPORTER_H

#include "velm_core.h"
#include "vlmlayoutrendercontext.h"
#include "vlmmargins.h"
#include "vlmrendercontext.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;
class QPrinter;
class QPdfWriter;
class VlmAbstractLayoutIterator;
class VlmFeedback;
class VlmLayoutItemMap;
class VlmLayout;
class VlmLayoutItem;

/**
 * Handles rendering and exports of layouts to various formats: raster images, PDF, SVG and
 * printers, one layout at a time or a whole series through a layout iterator.
 */
class VELM_CORE_EXPORT VlmLayoutExporter
{
  public:
    //! The description of one page file of an export, handed to generateFileName().
    struct PageExportDetails
    {
      QString directory;
      QString baseName;
      QString extension;
      int page = 0;
    };

    enum ExportResult
    {
      Success = 0,
      Canceled,
      MemoryError,
      FileError,
      PrintError,
      SvgLayerError,
      IteratorError,
    };

    struct ImageExportSettings
    {
      //! Constructor for ImageExportSettings
      ImageExportSettings()
        : flags( VlmLayoutRenderContext::FlagAntialiasing | VlmLayoutRenderContext::FlagUseAdvancedEffects )
      {}

      //! Resolution in dots per inch; -1 uses the layout's own resolution.
      double dpi = -1;
      //! A fixed image size in pixels, overriding the resolution; invalid for none.
      QSize imageSize;
      bool cropToContents = false;
      //! Margins around the cropped contents, in the layout's units.
      VlmMargins cropMargins;
      //! The page numbers (from 0) to export; empty for every page.
      QList<int> pages;
      //! Whether a world file is written beside the images (needs a reference map).
      bool generateWorldFile = false;
      bool exportMetadata = true;
      VlmLayoutRenderContext::Flags flags;
    };

    struct PdfExportSettings
    {
      //! Constructor for PdfExportSettings
      PdfExportSettings()
        : flags( VlmLayoutRenderContext::FlagAntialiasing | VlmLayoutRenderContext::FlagUseAdvancedEffects )
      {}

      double dpi = -1;
      //! Whether each page is drawn as one image instead of vector content.
      bool rasterizeWholeImage = false;
      bool forceVectorOutput = false;
      bool exportMetadata = true;
      VlmLayoutRenderContext::Flags flags;
      VlmRenderContext::TextRenderFormat textRenderFormat = VlmRenderContext::TextFormatAlwaysOutlines;
    };

    struct PrintExportSettings
    {
      //! Constructor for PrintExportSettings
      PrintExportSettings()
        : flags( VlmLayoutRenderContext::FlagAntialiasing | VlmLayoutRenderContext::FlagUseAdvancedEffects )
      {}

      double dpi = -1;
      bool rasterizeWholeImage = false;
      VlmLayoutRenderContext::Flags flags;
    };

    struct SvgExportSettings
    {
      //! Constructor for SvgExportSettings
      SvgExportSettings()
        : flags( VlmLayoutRenderContext::FlagAntialiasing | VlmLayoutRenderContext::FlagUseAdvancedEffects )
      {}

      double dpi = -1;
      bool forceVectorOutput = false;
      bool cropToContents = false;
      VlmMargins cropMargins;
      //! Whether every item becomes a layer (a named group) of its own.
      bool exportAsLayers = false;
      bool exportMetadata = true;
      VlmLayoutRenderContext::Flags flags;
      VlmRenderContext::TextRenderFormat textRenderFormat = VlmRenderContext::TextFormatAlwaysOutlines;
    };

    //! Constructor for VlmLayoutExporter, for the specified \a layout.
    VlmLayoutExporter( VlmLayout *layout );
    virtual ~VlmLayoutExporter() = default;

    //! The exporter's layout (null once the layout is gone).
    VlmLayout *layout() const;

    //! Renders page \a page (from 0) to \a painter, filling the painter's device.
    void renderPage( QPainter *painter, int page ) const;
    /**
     * Renders a page to a new image of \a imageSize pixels, or at \a dpi (-1: the layout's
     * resolution) when no size is given. A null image when memory is short.
     */
    QImage renderPageToImage( int page, QSize imageSize = QSize(), double dpi = -1 ) const;
    //! Renders a region of the layout to \a painter, filling the painter's device.
    void renderRegion( QPainter *painter, const QRectF &region ) const;
    QImage renderRegionToImage( const QRectF &region, QSize imageSize = QSize(), double dpi = -1 ) const;

    /**
     * Exports the layout to raster images: the first page goes to \a filePath, further pages
     * get the suffixes "_1", "_2" ... after the base name.
     */
    ExportResult exportToImage( const QString &filePath, const ImageExportSettings &settings );
    //! Runs \a iterator and exports each of its layouts to images named by the iterator.
    static ExportResult exportToImage( VlmAbstractLayoutIterator *iterator, const QString &baseFilePath, const QString &extension, const ImageExportSettings &settings,
                                       QString &error, VlmFeedback *feedback = nullptr );

    //! Exports the layout to one PDF file.
    ExportResult exportToPdf( const QString &filePath, const PdfExportSettings &settings );
    //! Runs \a iterator into one PDF file.
    static ExportResult exportToPdf( VlmAbstractLayoutIterator *iterator, const QString &fileName, const PdfExportSettings &settings, QString &error, VlmFeedback *feedback = nullptr );
    //! Runs \a iterator into one PDF file per iterator feature.
    static ExportResult exportToPdfs( VlmAbstractLayoutIterator *iterator, const QString &baseFilePath, const PdfExportSettings &settings, QString &error, VlmFeedback *feedback = nullptr );

    //! Prints the layout.
    ExportResult print( QPrinter &printer, const PrintExportSettings &settings );
    //! Runs \a iterator to the printer.
    static ExportResult print( VlmAbstractLayoutIterator *iterator, QPrinter &printer, const PrintExportSettings &settings, QString &error, VlmFeedback *feedback = nullptr );

    //! Exports the layout as SVG: one file per page, named as for images.
    ExportResult exportToSvg( const QString &filePath, const SvgExportSettings &settings );
    //! Runs \a iterator into SVG files.
    static ExportResult exportToSvg( VlmAbstractLayoutIterator *iterator, const QString &baseFilePath, const SvgExportSettings &settings, QString &error, VlmFeedback *feedback = nullptr );

    //! The file name of the last export that failed.
    QString errorFile() const { return mErrorFileName; }

    /**
     * The six world-file parameters (pixel size x, rotation terms, pixel size y and the
     * upper-left corner) for the page holding the reference map, at \a dpi (-1: the layout's).
     * Without a reference map the parameters of the page itself are given (1 unit a pixel).
     */
    void computeWorldFileParameters( double &a, double &b, double &c, double &d, double &e, double &f, double dpi = -1 ) const;
    //! The same for a region of the layout.
    void computeWorldFileParameters( const QRectF &region, double &a, double &b, double &c, double &d, double &e, double &f, double dpi = -1 ) const;

    /**
     * Georeferences an exported image or PDF \a file through \a referenceMap (null: the
     * layout's reference map). A valid \a exportRegion says that only that part of the layout
     * was exported (else the page holding the map); \a dpi -1 means the layout's resolution.
     * Images get their georeference beside them (or inside, for formats that hold one), PDF
     * files inside: the page states the map's own system, with points of the map frame that lie
     * inside that system's domain (toward the frame's centre where its corners lie outside), and
     * the file is changed only once GDAL reads that georeference back from it. Returns false,
     * with the reason in the message log, when the file cannot be opened or georeferenced, there
     * is no map, or the georeference read back is not the one written.
     */
    bool georeferenceOutput( const QString &file, VlmLayoutItemMap *referenceMap = nullptr, const QRectF &exportRegion = QRectF(), double dpi = -1 ) const;

  protected:
    //! The file name for one page of an export; page 0 keeps the base name.
    virtual QString generateFileName( const PageExportDetails &details ) const;

  private:
    struct RenderState;
    /**
     * The files that the exports of one iterator run wrote so far: a later layout of the run
     * that would write one of them again is refused instead (its name, or another name of the
     * same file on a file system that ignores case).
     */
    struct RunFiles;
    double exportDpi( double dpi ) const;
    QRectF pageRect( int page ) const;
    QSize pixelSize( const QRectF &region, double dpi ) const;
    void renderRegionToTarget( QPainter *painter, const QRectF &region, const QRectF &target ) const;
    bool pageSelected( int page, const QList<int> &pages ) const;
    QList<int> exportedPages() const;
    QRectF croppedPageRect( int page, const VlmMargins &margins ) const;
    ExportResult renderPdfPages( QPdfWriter &writer, QPainter &painter, bool &firstPage, const PdfExportSettings &settings, QVector<QSizeF> &pageSizes );
    ExportResult renderPrinterPages( QPrinter &printer, QPainter &painter, bool &firstPage, const PrintExportSettings &settings );
    bool referenceMapGeometry( QRectF &sceneRect, QRectF &mapExtent, double &rotation, const VlmLayoutItemMap *map = nullptr ) const;
    void worldFileParameters( const QRectF &region, const VlmLayoutItemMap *map, double &a, double &b, double &c, double &d, double &e, double &f, double dpi ) const;
    //! The parameters for a region drawn into an image of \a pixels.
    void worldFileParameters( const QRectF &region, QSize pixels, const VlmLayoutItemMap *map, double &a, double &b, double &c, double &d, double &e, double &f ) const;
    //! The parameters for pixels of \a unitsPerPixel layout units from the region's top left corner.
    void worldFileParameters( const QRectF &region, QSizeF unitsPerPixel, const VlmLayoutItemMap *map, double &a, double &b, double &c, double &d, double &e, double &f ) const;

    QPointer<VlmLayout> mLayout;
    QString mErrorFileName;
    //! Why the last export failed (the system's message), for the messages of the iterator forms.
    QString mErrorReason;
    //! The files of the iterator run this exporter exports a layout of; null outside such a run.
    RunFiles *mRunFiles = nullptr;
};

#endif // VLMLAYOUTEXPORTER_H
