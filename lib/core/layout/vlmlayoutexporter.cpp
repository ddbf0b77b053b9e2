#include "vlmlayoutexporter.h"
#include "vlmabstractlayoutiterator.h"
#include "vlmfeedback.h"
#include "vlmlayout.h"
#include "vlmlayoutframe.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutitemmap.h"
#include "vlmlayoutitempage.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmlayoutpagecollection.h"
#include "vlmlayoutscenepaintscope.h"
#include "vlmproject.h"
#include "vlmprojectmetadata.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QImageWriter>
#include "vlmpngwriter.h"
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSvgGenerator>

#include <gdal.h>
#include <cpl_string.h>

namespace
{
  bool isLayoutItem( const QGraphicsItem *item )
  {
    return item->type() >= VlmLayoutItemRegistry::LayoutItem;
  }

  QString metadataCreator()
  {
    return QStringLiteral( "Velm" );
  }
}

/**
 * Puts a layout into its export state for the life of the object: the export resolution and
 * flags, no preview, no selection, and no helper graphics (guides, grid, handles) on the
 * scene. Everything is restored afterwards.
 */
struct VlmLayoutExporter::RenderState
{
    RenderState( VlmLayout *layout, double dpi, VlmLayoutRenderContext::Flags flags )
      : mLayout( layout )
    {
      if ( !mLayout )
        return;
      VlmLayoutRenderContext *context = mLayout->renderContext();
      mDpi = context->dpi();
      mFlags = context->flags();
      mPreview = context->isPreviewRender();
      mGrid = context->gridVisible();
      mBoxes = context->boundingBoxesVisible();
      context->blockSignals( true );
      context->setDpi( dpi );
      // the coverage flag belongs to the atlas run, not to the export settings
      VlmLayoutRenderContext::Flags wanted = flags & ~VlmLayoutRenderContext::Flags( VlmLayoutRenderContext::FlagHideCoverageLayer | VlmLayoutRenderContext::FlagDrawSelection );
      if ( mFlags & VlmLayoutRenderContext::FlagHideCoverageLayer )
        wanted |= VlmLayoutRenderContext::FlagHideCoverageLayer;
      context->setFlags( wanted );
      context->setIsPreviewRender( false );
      context->setGridVisible( false );
      context->setBoundingBoxesVisible( false );
      context->blockSignals( false );

      const QList<QGraphicsItem *> items = mLayout->items();
      for ( QGraphicsItem *item : items )
      {
        if ( item->parentItem() || isLayoutItem( item ) || !item->isVisible() )
          continue;
        item->setVisible( false );
        mHidden << item;
      }
      // the workspace colour around the pages is not part of the output
      mBackground = mLayout->backgroundBrush();
      mLayout->setBackgroundBrush( Qt::NoBrush );
      mSelected = mLayout->selectedItems();
      for ( QGraphicsItem *item : qAsConst( mSelected ) )
        item->setSelected( false );
    }

    ~RenderState()
    {
      if ( !mLayout )
        return;
      for ( QGraphicsItem *item : qAsConst( mHidden ) )
        item->setVisible( true );
      for ( QGraphicsItem *item : qAsConst( mSelected ) )
        item->setSelected( true );
      mLayout->setBackgroundBrush( mBackground );
      VlmLayoutRenderContext *context = mLayout->renderContext();
      context->blockSignals( true );
      context->setDpi( mDpi );
      context->setFlags( mFlags );
      context->setIsPreviewRender( mPreview );
      context->setGridVisible( mGrid );
      context->setBoundingBoxesVisible( mBoxes );
      context->blockSignals( false );
    }

    VlmLayout *mLayout = nullptr;
    double mDpi = 300;
    VlmLayoutRenderContext::Flags mFlags;
    bool mPreview = true;
    bool mGrid = false;
    bool mBoxes = true;
    QList<QGraphicsItem *> mHidden;
    QList<QGraphicsItem *> mSelected;
    QBrush mBackground;
};

VlmLayoutExporter::VlmLayoutExporter( VlmLayout *layout )
  : mLayout( layout )
{
}

VlmLayout *VlmLayoutExporter::layout() const
{
  return mLayout.data();
}

double VlmLayoutExporter::exportDpi( double dpi ) const
{
  if ( dpi > 0 )
    return dpi;
  return mLayout ? mLayout->renderContext()->dpi() : 300.0;
}

QRectF VlmLayoutExporter::pageRect( int page ) const
{
  if ( !mLayout )
    return QRectF();
  const VlmLayoutItemPage *pageItem = mLayout->pageCollection()->page( page );
  if ( !pageItem )
    return QRectF();
  return QRectF( pageItem->pos(), pageItem->rect().size() );
}

QSize VlmLayoutExporter::pixelSize( const QRectF &region, double dpi ) const
{
  const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout ? mLayout->units() : VlmUnitTypes::LayoutMillimeters, dpi );
  const double pixelsPerUnit = toMm * dpi / 25.4;
  return QSize( static_cast<int>( region.width() * pixelsPerUnit + 0.5 ), static_cast<int>( region.height() * pixelsPerUnit + 0.5 ) );
}

void VlmLayoutExporter::renderRegionToTarget( QPainter *painter, const QRectF &region, const QRectF &target ) const
{
  if ( !mLayout || !painter || !painter->isActive() || region.isEmpty() )
    return;
  painter->save();
  painter->setRenderHint( QPainter::Antialiasing, mLayout->renderContext()->testFlag( VlmLayoutRenderContext::FlagAntialiasing ) );
  {
    // the scene saves and restores the painter around each item it paints
    const VlmLayoutScenePaintScope scope( painter, mLayout );
    mLayout->render( painter, target, region, Qt::IgnoreAspectRatio );
  }
  painter->restore();
}

void VlmLayoutExporter::renderPage( QPainter *painter, int page ) const
{
  const QRectF region = pageRect( page );
  if ( region.isNull() )
    return;
  renderRegion( painter, region );
}

void VlmLayoutExporter::renderRegion( QPainter *painter, const QRectF &region ) const
{
  if ( !mLayout || !painter || !painter->device() )
    return;
  const QRectF target( 0, 0, painter->device()->width(), painter->device()->height() );
  // items draw at the resolution that maps the region onto the device
  const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), mLayout->renderContext()->dpi() );
  const double dpi = region.width() > 0 && target.width() > 0 ? target.width() / ( region.width() * toMm / 25.4 ) : mLayout->renderContext()->dpi();
  RenderState state( mLayout, dpi, mLayout->renderContext()->flags() );
  renderRegionToTarget( painter, region, target );
}

QImage VlmLayoutExporter::renderPageToImage( int page, QSize imageSize, double dpi ) const
{
  const QRectF region = pageRect( page );
  if ( region.isNull() )
    return QImage();
  return renderRegionToImage( region, imageSize, dpi );
}

QImage VlmLayoutExporter::renderRegionToImage( const QRectF &region, QSize imageSize, double dpi ) const
{
  if ( !mLayout || region.isEmpty() )
    return QImage();
  double resolution = exportDpi( dpi );
  QSize size = imageSize;
  if ( size.isValid() && !size.isEmpty() )
  {
    // a given size sets the resolution: the region fills the image
    const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), resolution );
    resolution = size.width() / ( region.width() * toMm / 25.4 );
  }
  else
    size = pixelSize( region, resolution );
  if ( size.isEmpty() || static_cast<qint64>( size.width() ) * size.height() > 1024LL * 1024 * 1024 / 4 )
    return QImage();

  QImage image( size, QImage::Format_ARGB32 );
  if ( image.isNull() )
    return QImage();
  image.setDotsPerMeterX( static_cast<int>( resolution / 25.4 * 1000 + 0.5 ) );
  image.setDotsPerMeterY( static_cast<int>( resolution / 25.4 * 1000 + 0.5 ) );
  image.fill( Qt::transparent );
  QPainter painter( &image );
  RenderState state( mLayout, resolution, mLayout->renderContext()->flags() );
  renderRegionToTarget( &painter, region, QRectF( 0, 0, size.width(), size.height() ) );
  painter.end();
  return image;
}

bool VlmLayoutExporter::pageSelected( int page, const QList<int> &pages ) const
{
  return pages.isEmpty() || pages.contains( page );
}

QList<int> VlmLayoutExporter::exportedPages() const
{
  QList<int> pages;
  if ( !mLayout )
    return pages;
  const int count = mLayout->pageCollection()->pageCount();
  for ( int i = 0; i < count; ++i )
  {
    if ( !mLayout->pageCollection()->shouldExportPage( i ) )
      continue;
    // a page holding nothing but empty frames that hide their page is left out
    const QList<VlmLayoutItem *> items = mLayout->pageCollection()->itemsOnPage( i );
    bool onlyHiddenFrames = !items.isEmpty();
    for ( VlmLayoutItem *item : items )
    {
      const VlmLayoutFrame *frame = dynamic_cast<const VlmLayoutFrame *>( item );
      if ( !frame || !frame->hidePageIfEmpty() || !frame->isEmpty() )
      {
        onlyHiddenFrames = false;
        break;
      }
    }
    if ( !onlyHiddenFrames )
      pages << i;
  }
  return pages;
}

QRectF VlmLayoutExporter::croppedPageRect( int page, const VlmMargins &margins ) const
{
  QRectF bounds = mLayout->pageItemBounds( page, true );
  if ( bounds.isEmpty() )
    bounds = pageRect( page );
  return bounds.adjusted( -margins.left(), -margins.top(), margins.right(), margins.bottom() );
}

QString VlmLayoutExporter::generateFileName( const PageExportDetails &details ) const
{
  const QString name = details.page == 0 ? details.baseName : QStringLiteral( "%1_%2" ).arg( details.baseName ).arg( details.page );
  return QDir( details.directory ).filePath( name + QLatin1Char( '.' ) + details.extension );
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToImage( const QString &filePath, const ImageExportSettings &settings )
{
  if ( !mLayout )
    return PrintError;
  mErrorFileName.clear();
  const double dpi = exportDpi( settings.dpi );
  const QFileInfo info( filePath );
  PageExportDetails details;
  details.directory = info.path();
  details.baseName = info.completeBaseName();
  details.extension = info.suffix().isEmpty() ? QStringLiteral( "png" ) : info.suffix();

  RenderState state( mLayout, dpi, settings.flags );
  const QList<int> pages = exportedPages();
  for ( int page : pages )
  {
    if ( !pageSelected( page, settings.pages ) )
      continue;
    const QRectF region = settings.cropToContents ? croppedPageRect( page, settings.cropMargins ) : pageRect( page );
    QSize size = settings.imageSize;
    if ( !size.isValid() || size.isEmpty() )
      size = pixelSize( region, dpi );
    if ( size.isEmpty() || static_cast<qint64>( size.width() ) * size.height() > 1024LL * 1024 * 1024 / 4 )
      return MemoryError;
    // drawn premultiplied (Qt's fast path); the writers turn the pixels back into plain ones
    QImage image( size, QImage::Format_ARGB32_Premultiplied );
    if ( image.isNull() )
      return MemoryError;
    image.setDotsPerMeterX( static_cast<int>( dpi / 25.4 * 1000 + 0.5 ) );
    image.setDotsPerMeterY( static_cast<int>( dpi / 25.4 * 1000 + 0.5 ) );
    image.fill( Qt::transparent );
    {
      QPainter painter( &image );
      renderRegionToTarget( &painter, region, QRectF( 0, 0, size.width(), size.height() ) );
    }
    if ( settings.exportMetadata )
    {
      image.setText( QStringLiteral( "Title" ), mLayout->name() );
      image.setText( QStringLiteral( "Creator" ), metadataCreator() );
      if ( VlmProject *project = mLayout->project() )
        image.setText( QStringLiteral( "Author" ), project->metadata().author() );
    }

    details.page = page;
    // every page file is named by generateFileName(), the first one too, so that a subclass
    // names them all (the default names page 0 after the given path)
    const QString outputPath = generateFileName( details );
    bool written = false;
    if ( !outputPath.isEmpty() )
    {
      if ( details.extension.compare( QLatin1String( "png" ), Qt::CaseInsensitive ) == 0 )
      {
        written = VlmPngWriter::write( image, outputPath );
      }
      else
      {
        QImageWriter writer( outputPath, details.extension.toLower().toLocal8Bit() );
        written = writer.write( image );
      }
    }
    if ( !written )
    {
      mErrorFileName = outputPath;
      return FileError;
    }

    if ( settings.generateWorldFile )
    {
      double a, b, c, d, e, f;
      QRectF mapRect, extent;
      double rotation = 0;
      if ( referenceMapGeometry( mapRect, extent, rotation ) )
      {
        computeWorldFileParameters( region, a, b, c, d, e, f, dpi );
        const QFileInfo written( outputPath );
        QString suffix = written.suffix();
        // the usual world-file suffix: first and last letter of the image suffix, then "w"
        const QString worldSuffix = suffix.size() >= 2 ? QString( suffix.at( 0 ) ) + suffix.at( suffix.size() - 1 ) + QLatin1Char( 'w' ) : QStringLiteral( "wld" );
        QFile world( written.path() + QLatin1Char( '/' ) + written.completeBaseName() + QLatin1Char( '.' ) + worldSuffix );
        if ( !world.open( QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text ) )
        {
          mErrorFileName = world.fileName();
          return FileError;
        }
        for ( double value : { a, d, b, e, c, f } )
          world.write( QByteArray::number( value, 'f', 12 ) + '\n' );
      }
    }
  }
  return Success;
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::renderPdfPages( QPdfWriter &writer, QPainter &painter, bool &firstPage, const PdfExportSettings &settings )
{
  const double dpi = exportDpi( settings.dpi );
  VlmLayoutRenderContext::Flags flags = settings.flags;
  if ( settings.forceVectorOutput )
    flags |= VlmLayoutRenderContext::FlagForceVectorOutput;
  RenderState state( mLayout, dpi, flags );
  const QList<int> pages = exportedPages();
  for ( int page : pages )
  {
    const QRectF region = pageRect( page );
    const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi );
    const QPageSize pageSize( QSizeF( region.width() * toMm, region.height() * toMm ), QPageSize::Millimeter, QString(), QPageSize::ExactMatch );
    if ( firstPage )
    {
      writer.setPageSize( pageSize );
      writer.setPageMargins( QMarginsF( 0, 0, 0, 0 ) );
      if ( !painter.begin( &writer ) )
        return FileError;
      firstPage = false;
    }
    else
    {
      writer.setPageSize( pageSize );
      if ( !writer.newPage() )
        return FileError;
    }
    const QRectF target( 0, 0, writer.width(), writer.height() );
    if ( settings.rasterizeWholeImage )
    {
      const QImage image = renderRegionToImage( region, target.size().toSize(), dpi );
      if ( image.isNull() )
        return MemoryError;
      painter.drawImage( target, image );
    }
    else
      renderRegionToTarget( &painter, region, target );
  }
  return Success;
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToPdf( const QString &filePath, const PdfExportSettings &settings )
{
  if ( !mLayout )
    return PrintError;
  mErrorFileName.clear();
  {
    // QPdfWriter reports an unwritable file only by failing later: test first
    QFile test( filePath );
    const bool existed = test.exists();
    if ( filePath.isEmpty() || !test.open( QIODevice::WriteOnly | QIODevice::Append ) )
    {
      mErrorFileName = filePath;
      return FileError;
    }
    test.close();
    if ( !existed )
      test.remove();
  }
  if ( exportedPages().isEmpty() )
    return Success;

  QPdfWriter writer( filePath );
  writer.setResolution( static_cast<int>( exportDpi( settings.dpi ) + 0.5 ) );
  writer.setCreator( metadataCreator() );
  if ( settings.exportMetadata )
    writer.setTitle( mLayout->name() );
  QPainter painter;
  bool first = true;
  const ExportResult result = renderPdfPages( writer, painter, first, settings );
  if ( painter.isActive() )
    painter.end();
  if ( result == FileError )
    mErrorFileName = filePath;
  return result;
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::renderPrinterPages( QPrinter &printer, QPainter &painter, bool &firstPage, const PrintExportSettings &settings )
{
  const double dpi = exportDpi( settings.dpi );
  RenderState state( mLayout, dpi, settings.flags );
  const QList<int> pages = exportedPages();
  for ( int page : pages )
  {
    const QRectF region = pageRect( page );
    const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi );
    const QPageSize pageSize( QSizeF( region.width() * toMm, region.height() * toMm ), QPageSize::Millimeter, QString(), QPageSize::ExactMatch );
    printer.setPageSize( pageSize );
    if ( firstPage )
    {
      printer.setFullPage( true );
      printer.setPageMargins( QMarginsF( 0, 0, 0, 0 ) );
      if ( !painter.begin( &printer ) )
        return PrintError;
      firstPage = false;
    }
    else if ( !printer.newPage() )
      return PrintError;
    const QRectF target = printer.pageRect( QPrinter::DevicePixel );
    const QRectF paintTarget( 0, 0, target.width(), target.height() );
    if ( settings.rasterizeWholeImage )
    {
      const QImage image = renderRegionToImage( region, paintTarget.size().toSize(), dpi );
      if ( image.isNull() )
        return MemoryError;
      painter.drawImage( paintTarget, image );
    }
    else
      renderRegionToTarget( &painter, region, paintTarget );
  }
  return Success;
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::print( QPrinter &printer, const PrintExportSettings &settings )
{
  if ( !mLayout )
    return PrintError;
  mErrorFileName.clear();
  if ( settings.dpi > 0 )
    printer.setResolution( static_cast<int>( settings.dpi + 0.5 ) );
  QPainter painter;
  bool first = true;
  const ExportResult result = renderPrinterPages( printer, painter, first, settings );
  if ( painter.isActive() )
    painter.end();
  return result;
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToSvg( const QString &filePath, const SvgExportSettings &settings )
{
  if ( !mLayout )
    return PrintError;
  mErrorFileName.clear();
  const double dpi = exportDpi( settings.dpi );
  const QFileInfo info( filePath );
  PageExportDetails details;
  details.directory = info.path();
  details.baseName = info.completeBaseName();
  details.extension = QStringLiteral( "svg" );

  VlmLayoutRenderContext::Flags flags = settings.flags;
  if ( settings.forceVectorOutput )
    flags |= VlmLayoutRenderContext::FlagForceVectorOutput;
  RenderState state( mLayout, dpi, flags );

  const QList<int> pages = exportedPages();
  for ( int page : pages )
  {
    const QRectF region = settings.cropToContents ? croppedPageRect( page, settings.cropMargins ) : pageRect( page );
    const QSize size = pixelSize( region, dpi );
    details.page = page;
    // every page file is named by generateFileName(), the first one too, so that a subclass
    // names them all (the default names page 0 after the given path)
    const QString outputPath = generateFileName( details );

    auto renderSvg = [&]( QIODevice *device, const QList<QGraphicsItem *> &only ) -> bool
    {
      QSvgGenerator generator;
      generator.setOutputDevice( device );
      generator.setSize( size );
      generator.setViewBox( QRect( 0, 0, size.width(), size.height() ) );
      generator.setResolution( static_cast<int>( dpi + 0.5 ) );
      if ( settings.exportMetadata )
      {
        generator.setTitle( mLayout->name() );
        generator.setDescription( metadataCreator() );
      }
      QList<QGraphicsItem *> hidden;
      if ( !only.isEmpty() )
      {
        const QList<QGraphicsItem *> items = mLayout->items();
        for ( QGraphicsItem *item : items )
        {
          if ( item->parentItem() || !item->isVisible() || only.contains( item ) )
            continue;
          item->setVisible( false );
          hidden << item;
        }
      }
      QPainter painter;
      if ( !painter.begin( &generator ) )
        return false;
      renderRegionToTarget( &painter, region, QRectF( 0, 0, size.width(), size.height() ) );
      painter.end();
      for ( QGraphicsItem *item : qAsConst( hidden ) )
        item->setVisible( true );
      return true;
    };

    QFile file( outputPath );
    if ( outputPath.isEmpty() || !file.open( QIODevice::WriteOnly | QIODevice::Truncate ) )
    {
      mErrorFileName = outputPath;
      return FileError;
    }

    if ( !settings.exportAsLayers )
    {
      if ( !renderSvg( &file, QList<QGraphicsItem *>() ) )
      {
        mErrorFileName = outputPath;
        return FileError;
      }
      continue;
    }

    // One layer a top-level item, bottom first: every item is drawn alone and its drawing
    // becomes a named group of the page's document.
    QList<QGraphicsItem *> layerItems;
    const QList<QGraphicsItem *> items = mLayout->items( region, Qt::IntersectsItemBoundingRect, Qt::AscendingOrder );
    for ( QGraphicsItem *item : items )
      if ( !item->parentItem() && item->isVisible() && isLayoutItem( item ) )
        layerItems << item;

    QDomDocument document;
    QDomElement root;
    int layerNumber = 0;
    for ( QGraphicsItem *item : qAsConst( layerItems ) )
    {
      QBuffer buffer;
      buffer.open( QIODevice::WriteOnly );
      if ( !renderSvg( &buffer, QList<QGraphicsItem *>() << item ) )
        return SvgLayerError;
      QDomDocument layerDocument;
      if ( !layerDocument.setContent( buffer.data() ) )
        return SvgLayerError;
      if ( document.isNull() || root.isNull() )
      {
        document = layerDocument.cloneNode( false ).toDocument();
        document.appendChild( document.importNode( layerDocument.documentElement(), false ) );
        root = document.documentElement();
        root.setAttribute( QStringLiteral( "xmlns:inkscape" ), QStringLiteral( "http://www.inkscape.org/namespaces/inkscape" ) );
        // keep the document's own title and description
        for ( QDomElement child = layerDocument.documentElement().firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
          if ( child.tagName() == QLatin1String( "title" ) || child.tagName() == QLatin1String( "desc" ) )
            root.appendChild( document.importNode( child, true ) );
      }
      QString label;
      if ( VlmLayoutItem *layoutItem = dynamic_cast<VlmLayoutItem *>( item ) )
        label = layoutItem->displayName();
      QDomElement group = document.createElement( QStringLiteral( "g" ) );
      group.setAttribute( QStringLiteral( "id" ), QStringLiteral( "layer%1" ).arg( layerNumber ) );
      group.setAttribute( QStringLiteral( "inkscape:groupmode" ), QStringLiteral( "layer" ) );
      group.setAttribute( QStringLiteral( "inkscape:label" ), label.isEmpty() ? QStringLiteral( "Layer %1" ).arg( layerNumber + 1 ) : label );
      for ( QDomElement child = layerDocument.documentElement().firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
        if ( child.tagName() == QLatin1String( "g" ) )
          group.appendChild( document.importNode( child, true ) );
      root.appendChild( group );
      ++layerNumber;
    }
    if ( document.isNull() )
    {
      if ( !renderSvg( &file, QList<QGraphicsItem *>() ) )
        return FileError;
      continue;
    }
    if ( file.write( document.toByteArray( 1 ) ) < 0 )
    {
      mErrorFileName = outputPath;
      return FileError;
    }
  }
  return Success;
}

bool VlmLayoutExporter::referenceMapGeometry( QRectF &sceneRect, QRectF &mapExtent, double &rotation, const VlmLayoutItemMap *map ) const
{
  // The georeference comes from a map item: its scene rectangle, the extent it shows and
  // its rotation. Without a given map the layout's reference map is used.
  if ( !mLayout )
    return false;
  if ( !map )
    map = mLayout->referenceMap();
  if ( !map || map->layout() != mLayout )
    return false;
  const VlmRectangle extent = map->extent();
  if ( extent.isEmpty() )
    return false;
  mapExtent = QRectF( extent.xMinimum(), extent.yMinimum(), extent.width(), extent.height() );
  rotation = map->mapRotation();
  sceneRect = map->mapRectToScene( map->rect() );
  return !sceneRect.isEmpty();
}

void VlmLayoutExporter::computeWorldFileParameters( double &a, double &b, double &c, double &d, double &e, double &f, double dpi ) const
{
  QRectF mapRect, extent;
  double rotation = 0;
  int page = 0;
  if ( mLayout && referenceMapGeometry( mapRect, extent, rotation ) )
    page = mLayout->pageCollection()->pageNumberForPoint( mapRect.center() );
  computeWorldFileParameters( pageRect( page ), a, b, c, d, e, f, dpi );
}

void VlmLayoutExporter::computeWorldFileParameters( const QRectF &region, double &a, double &b, double &c, double &d, double &e, double &f, double dpi ) const
{
  worldFileParameters( region, nullptr, a, b, c, d, e, f, dpi );
}

void VlmLayoutExporter::worldFileParameters( const QRectF &region, const VlmLayoutItemMap *map, double &a, double &b, double &c, double &d, double &e, double &f, double dpi ) const
{
  a = 1;
  b = 0;
  c = 0;
  d = 0;
  e = 1;
  f = 0;
  if ( !mLayout || region.isEmpty() )
    return;
  const double resolution = exportDpi( dpi );
  const QSize pixels = pixelSize( region, resolution );
  if ( pixels.isEmpty() )
    return;
  const double unitsPerPixelX = region.width() / pixels.width();
  const double unitsPerPixelY = region.height() / pixels.height();

  QRectF mapRect, extent;
  double rotation = 0;
  if ( !referenceMapGeometry( mapRect, extent, rotation, map ) || mapRect.isEmpty() )
  {
    // no map: layout units of the region, y growing downwards
    a = unitsPerPixelX;
    e = unitsPerPixelY;
    c = region.left() + a / 2;
    f = region.top() + e / 2;
    return;
  }

  // layout position -> map position: scale, y flipped, rotation about the extent's centre
  // (a map rotated clockwise on the page by r shows its north r degrees right of up)
  const double sx = extent.width() / mapRect.width();
  const double sy = extent.height() / mapRect.height();
  const double r = rotation * M_PI / 180.0;
  const double cosr = std::cos( r );
  const double sinr = std::sin( r );
  const QPointF centre = extent.center();
  auto toMap = [&]( double lx, double ly ) -> QPointF
  {
    const double mx = extent.left() + ( lx - mapRect.left() ) * sx;
    const double my = extent.bottom() - ( ly - mapRect.top() ) * sy;
    const double dx = mx - centre.x();
    const double dy = my - centre.y();
    return QPointF( centre.x() + dx * cosr - dy * sinr, centre.y() + dx * sinr + dy * cosr );
  };
  // pixel (col,row) centre -> layout position -> map position; affine, so three points fix it
  const QPointF p0 = toMap( region.left() + unitsPerPixelX / 2, region.top() + unitsPerPixelY / 2 );
  const QPointF p1 = toMap( region.left() + unitsPerPixelX * 1.5, region.top() + unitsPerPixelY / 2 );
  const QPointF p2 = toMap( region.left() + unitsPerPixelX / 2, region.top() + unitsPerPixelY * 1.5 );
  a = p1.x() - p0.x();
  d = p1.y() - p0.y();
  b = p2.x() - p0.x();
  e = p2.y() - p0.y();
  c = p0.x();
  f = p0.y();
}

bool VlmLayoutExporter::georeferenceOutput( const QString &file, VlmLayoutItemMap *referenceMap, const QRectF &exportRegion, double dpi ) const
{
  if ( !mLayout || file.isEmpty() || !QFileInfo::exists( file ) )
    return false;
  const VlmLayoutItemMap *map = referenceMap ? referenceMap : mLayout->referenceMap();
  QRectF mapRect, extent;
  double rotation = 0;
  if ( !referenceMapGeometry( mapRect, extent, rotation, map ) )
    return false;

  const double resolution = exportDpi( dpi );
  QRectF region = exportRegion;
  if ( !region.isValid() || region.isEmpty() )
    region = pageRect( mLayout->pageCollection()->pageNumberForPoint( mapRect.center() ) );
  double a, b, c, d, e, f;
  worldFileParameters( region, map, a, b, c, d, e, f, resolution );

  // PDF pages are read at the export resolution, so that their pixels are those of the parameters
  const QByteArray path = QFile::encodeName( file );
  const QByteArray dpiOption = QByteArray( "DPI=" ) + QByteArray::number( resolution, 'f', 6 );
  const char *const openOptions[] = { dpiOption.constData(), nullptr };
  const bool isPdf = QFileInfo( file ).suffix().compare( QLatin1String( "pdf" ), Qt::CaseInsensitive ) == 0;
  const char *const *options = isPdf ? openOptions : nullptr;
  // Formats that hold a georeference are updated in place; the others (PNG, JPEG ...) keep
  // it in the auxiliary file GDAL writes beside a file opened for reading.
  GDALAllRegister();
  GDALDatasetH dataset = nullptr;
  CPLPushErrorHandler( CPLQuietErrorHandler );
  dataset = GDALOpenEx( path.constData(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, options, nullptr );
  if ( !dataset && !isPdf )
    dataset = GDALOpenEx( path.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, options, nullptr );
  CPLPopErrorHandler();
  if ( !dataset )
    return false;

  // world-file parameters address pixel centres, GDAL's transform the pixel corners
  double transform[6] = { c - a / 2 - b / 2, a, b, f - d / 2 - e / 2, d, e };
  bool ok = GDALSetGeoTransform( dataset, transform ) == CE_None;
  const QString wkt = map->crs().toWkt();
  if ( ok && !wkt.isEmpty() )
    ok = GDALSetProjection( dataset, wkt.toUtf8().constData() ) == CE_None;
  GDALClose( dataset );
  return ok;
}

namespace
{
  VlmLayoutExporter::ExportResult runIterator( VlmAbstractLayoutIterator *iterator, QString &error, VlmFeedback *feedback,
      const std::function<VlmLayoutExporter::ExportResult( VlmLayoutExporter &, int, QString & )> &exportOne )
  {
    error.clear();
    if ( !iterator )
    {
      error = QObject::tr( "No layout iterator given" );
      return VlmLayoutExporter::IteratorError;
    }
    if ( !iterator->beginRender() )
    {
      error = QObject::tr( "Error starting the layout iteration" );
      return VlmLayoutExporter::IteratorError;
    }
    const int total = iterator->count();
    int i = 0;
    while ( iterator->next() )
    {
      if ( feedback )
      {
        if ( feedback->isCanceled() )
        {
          iterator->endRender();
          return VlmLayoutExporter::Canceled;
        }
        if ( total > 0 )
          feedback->setProgress( 100.0 * i / total );
      }
      VlmLayout *layout = iterator->layout();
      if ( !layout )
      {
        iterator->endRender();
        error = QObject::tr( "The layout iterator gave no layout for feature %1" ).arg( i + 1 );
        return VlmLayoutExporter::IteratorError;
      }
      VlmLayoutExporter exporter( layout );
      const VlmLayoutExporter::ExportResult result = exportOne( exporter, i, error );
      if ( result != VlmLayoutExporter::Success )
      {
        iterator->endRender();
        return result;
      }
      ++i;
    }
    if ( feedback )
      feedback->setProgress( 100 );
    iterator->endRender();
    return VlmLayoutExporter::Success;
  }

  QString iteratorPath( VlmAbstractLayoutIterator *iterator, const QString &base, const QString &extension, int i, QString &error )
  {
    const QString path = iterator->filePath( base, extension );
    if ( path.isEmpty() )
      error = QObject::tr( "The file name of feature %1 is empty or leaves the folder %2; nothing was written for it" ).arg( i + 1 ).arg( base );
    return path;
  }

  QString describe( VlmLayoutExporter::ExportResult result, const QString &file )
  {
    switch ( result )
    {
      case VlmLayoutExporter::FileError:
        return QObject::tr( "Cannot write to %1. This file may be open in another application or may be in a folder that cannot be written." ).arg( QDir::toNativeSeparators( file ) );
      case VlmLayoutExporter::MemoryError:
        return QObject::tr( "Trying to create the image resulted in a memory overflow. Please try a lower resolution or a smaller paper size." );
      case VlmLayoutExporter::PrintError:
        return QObject::tr( "Could not start printing to %1" ).arg( file );
      case VlmLayoutExporter::SvgLayerError:
        return QObject::tr( "Error encountered while exporting layers of %1 to SVG" ).arg( file );
      default:
        return QString();
    }
  }
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToImage( VlmAbstractLayoutIterator *iterator, const QString &baseFilePath, const QString &extension, const ImageExportSettings &settings, QString &error, VlmFeedback *feedback )
{
  const QString suffix = extension.startsWith( QLatin1Char( '.' ) ) || extension.isEmpty() ? extension : QLatin1Char( '.' ) + extension;
  return runIterator( iterator, error, feedback, [&]( VlmLayoutExporter & exporter, int i, QString & err )
  {
    const QString path = iteratorPath( iterator, baseFilePath, suffix, i, err );
    if ( path.isEmpty() )
      return FileError;
    const ExportResult result = exporter.exportToImage( path, settings );
    if ( result != Success )
      err = describe( result, exporter.errorFile().isEmpty() ? path : exporter.errorFile() );
    return result;
  } );
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToPdfs( VlmAbstractLayoutIterator *iterator, const QString &baseFilePath, const PdfExportSettings &settings, QString &error, VlmFeedback *feedback )
{
  return runIterator( iterator, error, feedback, [&]( VlmLayoutExporter & exporter, int i, QString & err )
  {
    const QString path = iteratorPath( iterator, baseFilePath, QStringLiteral( ".pdf" ), i, err );
    if ( path.isEmpty() )
      return FileError;
    const ExportResult result = exporter.exportToPdf( path, settings );
    if ( result != Success )
      err = describe( result, path );
    return result;
  } );
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToSvg( VlmAbstractLayoutIterator *iterator, const QString &baseFilePath, const SvgExportSettings &settings, QString &error, VlmFeedback *feedback )
{
  return runIterator( iterator, error, feedback, [&]( VlmLayoutExporter & exporter, int i, QString & err )
  {
    const QString path = iteratorPath( iterator, baseFilePath, QStringLiteral( ".svg" ), i, err );
    if ( path.isEmpty() )
      return FileError;
    const ExportResult result = exporter.exportToSvg( path, settings );
    if ( result != Success )
      err = describe( result, exporter.errorFile().isEmpty() ? path : exporter.errorFile() );
    return result;
  } );
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToPdf( VlmAbstractLayoutIterator *iterator, const QString &fileName, const PdfExportSettings &settings, QString &error, VlmFeedback *feedback )
{
  error.clear();
  {
    QFile test( fileName );
    const bool existed = test.exists();
    if ( fileName.isEmpty() || !test.open( QIODevice::WriteOnly | QIODevice::Append ) )
    {
      error = describe( FileError, fileName );
      return FileError;
    }
    test.close();
    if ( !existed )
      test.remove();
  }
  std::unique_ptr<QPdfWriter> writer;
  QPainter painter;
  bool first = true;
  const ExportResult result = runIterator( iterator, error, feedback, [&]( VlmLayoutExporter & exporter, int, QString & err )
  {
    if ( !writer )
    {
      writer.reset( new QPdfWriter( fileName ) );
      writer->setResolution( static_cast<int>( exporter.exportDpi( settings.dpi ) + 0.5 ) );
      writer->setCreator( metadataCreator() );
      if ( settings.exportMetadata )
        writer->setTitle( exporter.layout()->name() );
    }
    const ExportResult r = exporter.renderPdfPages( *writer, painter, first, settings );
    if ( r != Success )
      err = describe( r, fileName );
    return r;
  } );
  if ( painter.isActive() )
    painter.end();
  return result;
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::print( VlmAbstractLayoutIterator *iterator, QPrinter &printer, const PrintExportSettings &settings, QString &error, VlmFeedback *feedback )
{
  QPainter painter;
  bool first = true;
  if ( settings.dpi > 0 )
    printer.setResolution( static_cast<int>( settings.dpi + 0.5 ) );
  const ExportResult result = runIterator( iterator, error, feedback, [&]( VlmLayoutExporter & exporter, int, QString & err )
  {
    const ExportResult r = exporter.renderPrinterPages( printer, painter, first, settings );
    if ( r != Success )
      err = describe( r, printer.outputFileName() );
    return r;
  } );
  if ( painter.isActive() )
    painter.end();
  return result;
}
