#include "vlmlayoutexporter.h"
#include "vlmabstractlayoutiterator.h"
#include "vlmfeedback.h"
#include "vlmlayout.h"
#include "vlmlayoutatlas.h"
#include "vlmvectorlayer.h"
#include "vlmlayoutframe.h"
#include "vlmlayoutitem.h"
#include "vlmlayoutitemmap.h"
#include "vlmlayoutitempage.h"
#include "vlmlayoutitemregistry.h"
#include "vlmlayoutmeasurementconverter.h"
#include "vlmlayoutpagecollection.h"
#include "vlmlayoutscenepaintscope.h"
#include "vlmlayoutsvgdevice.h"
#include "vlmproject.h"
#include "vlmprojectmetadata.h"
#include "vlmmessagelog.h"
#include "vlmstagedoutput.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QHash>
#include <QImageWriter>
#include "vlmpngwriter.h"
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPointer>
#include <QPrinter>
#include <QSvgGenerator>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <typeinfo>

#include <gdal.h>
#include <cpl_string.h>
#include <ogr_srs_api.h>

namespace
{
  /**
   * A failed export: nothing of it is put in place (the staged files are dropped), the file it
   * failed on is named and the reason logged.
   */
  VlmLayoutExporter::ExportResult failExport( VlmLayoutExporter::ExportResult result, const QString &file, VlmStagedOutput &staged,
      QString &errorFileName, QString &errorReason, const QString &reason = QString() )
  {
    if ( !file.isEmpty() )
      errorFileName = file;
    errorReason = !reason.isEmpty() ? reason : staged.error();
    if ( !errorReason.isEmpty() )
      VlmMessageLog::logMessage( errorReason, QStringLiteral( "Layout" ), Velm::Critical );
    staged.discard();
    return result;
  }

  /**
   * Why \a filePath cannot be an export's file: it names a folder (an existing one, or a name
   * that ends with a separator), whose pages would otherwise be written beside it under its
   * name. Empty for the path of a file.
   */
  QString folderRefusal( const QString &filePath )
  {
    const bool folder = filePath.endsWith( QLatin1Char( '/' ) ) || filePath.endsWith( QDir::separator() ) || QFileInfo( filePath ).isDir();
    if ( !folder )
      return QString();
    return QStringLiteral( "Cannot write %1: %2" ).arg( QDir::toNativeSeparators( filePath ), QString::fromLocal8Bit( std::strerror( EISDIR ) ) );
  }

  bool isLayoutItem( const QGraphicsItem *item )
  {
    return item->type() >= VlmLayoutItemRegistry::LayoutItem;
  }

  QString metadataCreator()
  {
    return QStringLiteral( "Velm" );
  }

  /**
   * Gives the pages of a PDF file written by QPdfWriter their exact sizes (in points, in page
   * order): the writer states page boxes in whole points. The boxes are rewritten and the
   * cross-reference table moved to match; a document of another structure is returned as it is.
   */
  QByteArray withPdfPageSizes( const QByteArray &data, const QVector<QSizeF> &sizes )
  {
    if ( sizes.isEmpty() )
      return data;
    const int startXref = data.lastIndexOf( "startxref" );
    if ( startXref < 0 )
      return data;
    bool ok = false;
    const qint64 xrefOffset = data.mid( startXref + 9, 32 ).trimmed().split( '\n' ).value( 0 ).trimmed().toLongLong( &ok );
    if ( !ok || xrefOffset <= 0 || xrefOffset >= startXref || !data.mid( xrefOffset ).startsWith( "xref" ) )
      return data;

    // the replacements, in file order: position, length replaced, new text
    struct Replacement
    {
      int position;
      int length;
      QByteArray text;
    };
    QVector<Replacement> replacements;
    int from = 0;
    for ( const QSizeF &size : sizes )
    {
      const int box = data.indexOf( "/MediaBox [", from );
      if ( box < 0 || box >= xrefOffset )
        return data;
      const int open = box + 11;
      const int close = data.indexOf( ']', open );
      if ( close < 0 )
        return data;
      const QByteArray text = "0 0 " + QByteArray::number( size.width(), 'f', 6 ) + ' ' + QByteArray::number( size.height(), 'f', 6 );
      replacements.push_back( { open, close - open, text } );
      from = close;
    }
    auto shifted = [&replacements]( qint64 offset )
    {
      qint64 moved = offset;
      for ( const Replacement &r : qAsConst( replacements ) )
        if ( r.position < offset )
          moved += r.text.size() - r.length;
      return moved;
    };

    QByteArray out;
    out.reserve( data.size() + 64 * replacements.size() );
    int at = 0;
    for ( const Replacement &r : qAsConst( replacements ) )
    {
      out += data.mid( at, r.position - at );
      out += r.text;
      at = r.position + r.length;
    }
    // the table: "xref", then sections of a first number and a count, then fixed-width entries
    out += data.mid( at, xrefOffset - at );
    int pos = static_cast<int>( xrefOffset ) + 4;
    QByteArray table = "xref";
    while ( pos < startXref )
    {
      while ( pos < startXref && ( data.at( pos ) == '\n' || data.at( pos ) == '\r' || data.at( pos ) == ' ' ) )
        table += data.at( pos++ );
      if ( data.mid( pos, 7 ) == "trailer" )
        break;
      const int lineEnd = data.indexOf( '\n', pos );
      if ( lineEnd < 0 )
        return data;
      const QList<QByteArray> header = data.mid( pos, lineEnd - pos ).trimmed().split( ' ' );
      bool countOk = false;
      const int count = header.size() == 2 ? header.at( 1 ).toInt( &countOk ) : 0;
      if ( !countOk )
        return data;
      table += data.mid( pos, lineEnd + 1 - pos );
      pos = lineEnd + 1;
      for ( int i = 0; i < count; ++i )
      {
        if ( pos + 20 > startXref )
          return data;
        QByteArray entry = data.mid( pos, 20 );
        if ( entry.at( 17 ) == 'n' )
        {
          bool offsetOk = false;
          const qint64 offset = entry.left( 10 ).toLongLong( &offsetOk );
          if ( !offsetOk )
            return data;
          entry.replace( 0, 10, QByteArray::number( shifted( offset ) ).rightJustified( 10, '0' ) );
        }
        table += entry;
        pos += 20;
      }
    }
    out += table;
    out += data.mid( pos, startXref - pos );
    out += "startxref\n" + QByteArray::number( shifted( xrefOffset ) ) + "\n%%EOF\n";

    return out;
  }

  //! Sets the layout's text export format for the life of the object.
  struct TextFormatScope
  {
      TextFormatScope( VlmLayout *layout, VlmRenderContext::TextRenderFormat format )
        : mLayout( layout )
      {
        if ( !mLayout )
          return;
        mPrevious = mLayout->renderContext()->textRenderFormat();
        mLayout->renderContext()->setTextRenderFormat( format );
      }
      ~TextFormatScope()
      {
        if ( mLayout )
          mLayout->renderContext()->setTextRenderFormat( mPrevious );
      }
      TextFormatScope( const TextFormatScope & ) = delete;
      TextFormatScope &operator=( const TextFormatScope & ) = delete;

    private:
      VlmLayout *mLayout = nullptr;
      VlmRenderContext::TextRenderFormat mPrevious = VlmRenderContext::TextFormatAlwaysOutlines;
  };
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

struct VlmLayoutExporter::RunFiles
{
    //! The layout being exported, as messages name it ("feature 3 (Ashe)").
    QString current;
    //! Why the current layout's export was refused, when a file of it was written before.
    QString conflict;

    //! Whether \a path names a file written earlier in the run; conflict() then says by whom.
    bool taken( const QString &path )
    {
      const QString key = normalized( path );
      QString writer = mByPath.value( key );
      struct stat info;
      if ( writer.isEmpty() && ::stat( QFile::encodeName( key ).constData(), &info ) == 0 )
      {
        // the same file under another name: a link to it
        writer = mByIdentity.value( qMakePair( static_cast<quint64>( info.st_dev ), static_cast<quint64>( info.st_ino ) ) );
        // A file system that ignores case (exFAT, FAT, many network shares) finds the file
        // under a name that its folder holds in another case: the name it holds is the file.
        const QFileInfo file( key );
        const QStringList entries = writer.isEmpty() ? QDir( file.path() ).entryList( QDir::Files | QDir::Hidden | QDir::System ) : QStringList();
        if ( !entries.isEmpty() && !entries.contains( file.fileName() ) )
        {
          for ( const QString &entry : entries )
          {
            if ( entry.compare( file.fileName(), Qt::CaseInsensitive ) != 0 )
              continue;
            writer = mByPath.value( normalized( QDir( file.path() ).filePath( entry ) ) );
            if ( !writer.isEmpty() )
              break;
          }
        }
      }
      if ( writer.isEmpty() )
        return false;
      conflict = QObject::tr( "%1 and %2 are both given the file %3; the export stopped before %2 overwrote the file of %1. "
                              "Give each feature a file name of its own." ).arg( writer, current, QDir::toNativeSeparators( key ) );
      conflict[0] = conflict.at( 0 ).toUpper();
      return true;
    }

    //! Notes the files of the current layout, once they are in place.
    void add( const QStringList &paths )
    {
      for ( const QString &path : paths )
      {
        const QString key = normalized( path );
        mByPath.insert( key, current );
        struct stat info;
        if ( ::stat( QFile::encodeName( key ).constData(), &info ) == 0 )
          mByIdentity.insert( qMakePair( static_cast<quint64>( info.st_dev ), static_cast<quint64>( info.st_ino ) ), current );
      }
    }

  private:
    static QString normalized( const QString &path ) { return QDir::cleanPath( QFileInfo( path ).absoluteFilePath() ); }

    QHash<QString, QString> mByPath;
    QHash<QPair<quint64, quint64>, QString> mByIdentity;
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
  // a slot reached while drawing may remove the layout from its manager
  const VlmLayoutInUse inUse( mLayout.data() );
  mErrorFileName.clear();
  const double dpi = exportDpi( settings.dpi );
  const QFileInfo info( filePath );
  PageExportDetails details;
  details.directory = info.path();
  details.baseName = info.completeBaseName();
  details.extension = info.suffix().isEmpty() ? QStringLiteral( "png" ) : info.suffix();

  RenderState state( mLayout, dpi, settings.flags );
  // every file of the export is written beside its target and put in place with the others
  // once all are complete: a failure part way leaves the files as they were
  VlmStagedOutput staged;
  mErrorReason.clear();
  auto fail = [&]( ExportResult result, const QString &file, const QString &reason = QString() ) {
    return failExport( result, file, staged, mErrorFileName, mErrorReason, reason );
  };
  const QString folder = folderRefusal( filePath );
  if ( !folder.isEmpty() )
    return fail( FileError, filePath, folder );
  QString firstOutput;
  QStringList writtenFiles;
  const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi );
  const QList<int> pages = exportedPages();
  for ( int page : pages )
  {
    if ( !pageSelected( page, settings.pages ) )
      continue;
    const QRectF region = settings.cropToContents ? croppedPageRect( page, settings.cropMargins ) : pageRect( page );
    QSize size = settings.imageSize;
    if ( !size.isValid() || size.isEmpty() )
      size = pixelSize( region, dpi );
    if ( size.isEmpty() || region.isEmpty() || static_cast<qint64>( size.width() ) * size.height() > 1024LL * 1024 * 1024 / 4 )
      return fail( MemoryError, QString() );
    // drawn premultiplied (Qt's fast path); the writers turn the pixels back into plain ones
    QImage image( size, QImage::Format_ARGB32_Premultiplied );
    if ( image.isNull() )
      return fail( MemoryError, QString() );
    // the resolution stored is that of the pixels written: a given image size sets its own
    const double dpiX = size.width() / ( region.width() * toMm / 25.4 );
    const double dpiY = size.height() / ( region.height() * toMm / 25.4 );
    image.setDotsPerMeterX( static_cast<int>( dpiX / 25.4 * 1000 + 0.5 ) );
    image.setDotsPerMeterY( static_cast<int>( dpiY / 25.4 * 1000 + 0.5 ) );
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
    if ( firstOutput.isEmpty() )
      firstOutput = outputPath;
    if ( mRunFiles && !outputPath.isEmpty() && mRunFiles->taken( outputPath ) )
      return fail( FileError, outputPath, mRunFiles->conflict );
    const QString stagedPath = outputPath.isEmpty() ? QString() : staged.stage( outputPath );
    if ( stagedPath.isEmpty() )
      return fail( FileError, outputPath );
    if ( details.extension.compare( QLatin1String( "png" ), Qt::CaseInsensitive ) == 0 )
    {
      if ( !VlmPngWriter::write( image, stagedPath ) )
        return fail( FileError, outputPath, QStringLiteral( "Cannot write %1" ).arg( QDir::toNativeSeparators( outputPath ) ) );
    }
    else
    {
      QImageWriter writer( stagedPath, details.extension.toLower().toLocal8Bit() );
      if ( !writer.write( image ) )
        return fail( FileError, outputPath, QStringLiteral( "Cannot write %1: %2" ).arg( QDir::toNativeSeparators( outputPath ), writer.errorString() ) );
    }

    if ( settings.generateWorldFile )
    {
      double a, b, c, d, e, f;
      QRectF mapRect, extent;
      double rotation = 0;
      // a world file describes the page of the reference map only: the other pages (a table's
      // continuation, a legend page) hold nothing it places
      if ( referenceMapGeometry( mapRect, extent, rotation ) && mLayout->pageCollection()->pageNumberForPoint( mapRect.center() ) == page )
      {
        // the parameters of the pixels written, whatever size was asked for
        worldFileParameters( region, size, nullptr, a, b, c, d, e, f );
        const QFileInfo written( outputPath );
        QString suffix = written.suffix();
        // the usual world-file suffix: first and last letter of the image suffix, then "w"
        const QString worldSuffix = suffix.size() >= 2 ? QString( suffix.at( 0 ) ) + suffix.at( suffix.size() - 1 ) + QLatin1Char( 'w' ) : QStringLiteral( "wld" );
        const QString world = written.path() + QLatin1Char( '/' ) + written.completeBaseName() + QLatin1Char( '.' ) + worldSuffix;
        QByteArray text;
        for ( double value : { a, d, b, e, c, f } )
          text += QByteArray::number( value, 'f', 12 ) + '\n';
        if ( mRunFiles && mRunFiles->taken( world ) )
          return fail( FileError, world, mRunFiles->conflict );
        if ( !staged.write( world, text ) )
          return fail( FileError, world );
        writtenFiles << world;
      }
    }
    writtenFiles << outputPath;
  }
  if ( !staged.commit() )
    return fail( FileError, staged.failedFile().isEmpty() ? firstOutput : staged.failedFile() );
  if ( mRunFiles )
    mRunFiles->add( writtenFiles );
  return Success;
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::renderPdfPages( QPdfWriter &writer, QPainter &painter, bool &firstPage, const PdfExportSettings &settings, QVector<QSizeF> &pageSizes )
{
  const double dpi = exportDpi( settings.dpi );
  VlmLayoutRenderContext::Flags flags = settings.flags;
  if ( settings.forceVectorOutput )
    flags |= VlmLayoutRenderContext::FlagForceVectorOutput;
  RenderState state( mLayout, dpi, flags );
  const TextFormatScope textFormat( mLayout, settings.textRenderFormat );
  const QList<int> pages = exportedPages();
  for ( int page : pages )
  {
    const QRectF region = pageRect( page );
    const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi );
    const QSizeF sizeMm( region.width() * toMm, region.height() * toMm );
    const QPageSize pageSize( sizeMm, QPageSize::Millimeter, QString(), QPageSize::ExactMatch );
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
    // The writer's page is in whole points; the page is given its exact size once the file is
    // complete. The content is drawn at its true size from the top of the exact page, which
    // lies below the top of the rounded one by their difference in height.
    const QSizeF sizePoints( sizeMm.width() / 25.4 * 72.0, sizeMm.height() / 25.4 * 72.0 );
    const double roundedHeight = writer.pageLayout().fullRectPoints().height();
    pageSizes << sizePoints;
    const double resolution = writer.resolution();
    const QRectF target( 0, 0, sizeMm.width() / 25.4 * resolution, sizeMm.height() / 25.4 * resolution );
    painter.save();
    painter.translate( 0, ( roundedHeight - sizePoints.height() ) / 72.0 * resolution );
    if ( settings.rasterizeWholeImage )
    {
      const QImage image = renderRegionToImage( region, QSize( static_cast<int>( std::ceil( target.width() ) ), static_cast<int>( std::ceil( target.height() ) ) ), dpi );
      if ( image.isNull() )
      {
        painter.restore();
        return MemoryError;
      }
      painter.drawImage( target, image );
    }
    else
      renderRegionToTarget( &painter, region, target );
    painter.restore();
  }
  return Success;
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToPdf( const QString &filePath, const PdfExportSettings &settings )
{
  if ( !mLayout )
    return PrintError;
  // a slot reached while drawing may remove the layout from its manager
  const VlmLayoutInUse inUse( mLayout.data() );
  mErrorFileName.clear();
  mErrorReason.clear();
  // the document is made in memory and written beside the file, which it replaces only whole
  VlmStagedOutput staged;
  auto fail = [&]( ExportResult result, const QString &reason = QString() ) { return failExport( result, filePath, staged, mErrorFileName, mErrorReason, reason ); };
  if ( mRunFiles && !filePath.isEmpty() && mRunFiles->taken( filePath ) )
    return fail( FileError, mRunFiles->conflict );
  if ( filePath.isEmpty() || staged.stage( filePath ).isEmpty() )
    return fail( FileError );
  if ( exportedPages().isEmpty() )
    return Success;

  QVector<QSizeF> pageSizes;
  ExportResult result = Success;
  QByteArray document;
  {
    QBuffer buffer( &document );
    buffer.open( QIODevice::WriteOnly );
    QPdfWriter writer( &buffer );
    writer.setResolution( static_cast<int>( exportDpi( settings.dpi ) + 0.5 ) );
    writer.setCreator( metadataCreator() );
    if ( settings.exportMetadata )
      writer.setTitle( mLayout->name() );
    QPainter painter;
    bool first = true;
    result = renderPdfPages( writer, painter, first, settings, pageSizes );
    if ( painter.isActive() )
      painter.end();
  }
  if ( result != Success )
    return fail( result );
  if ( !staged.write( filePath, withPdfPageSizes( document, pageSizes ) ) || !staged.commit() )
    return fail( FileError );
  if ( mRunFiles )
    mRunFiles->add( QStringList() << filePath );
  return Success;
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
  // a slot reached while drawing may remove the layout from its manager
  const VlmLayoutInUse inUse( mLayout.data() );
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
  // a slot reached while drawing may remove the layout from its manager
  const VlmLayoutInUse inUse( mLayout.data() );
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
  const TextFormatScope textFormat( mLayout, settings.textRenderFormat );

  // every page is written beside its target and put in place with the others once all are
  // complete: a failure part way leaves the files as they were
  VlmStagedOutput staged;
  mErrorReason.clear();
  auto fail = [&]( ExportResult result, const QString &file, const QString &reason = QString() ) { return failExport( result, file, staged, mErrorFileName, mErrorReason, reason ); };
  const QString folder = folderRefusal( filePath );
  if ( !folder.isEmpty() )
    return fail( FileError, filePath, folder );
  QString firstOutput;
  QStringList writtenFiles;

  const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), dpi );
  const QList<int> pages = exportedPages();
  for ( int page : pages )
  {
    const QRectF region = settings.cropToContents ? croppedPageRect( page, settings.cropMargins ) : pageRect( page );
    // the page in millimetres, exactly, and in pixels of the export resolution (not rounded:
    // the drawing keeps its true scale)
    const QSizeF sizeMm( region.width() * toMm, region.height() * toMm );
    const QSizeF size( sizeMm.width() / 25.4 * dpi, sizeMm.height() / 25.4 * dpi );
    details.page = page;
    // every page file is named by generateFileName(), the first one too, so that a subclass
    // names them all (the default names page 0 after the given path)
    const QString outputPath = generateFileName( details );

    // the document of the page (or of some of its items), its size given in millimetres
    // (the ids of a layer's document get \a idPrefix, so that the layers' gradients and clip
    // paths keep apart in the page's document)
    auto renderSvg = [&]( QByteArray &out, const QList<QGraphicsItem *> &only, const QString &idPrefix ) -> bool
    {
      // the device keeps the clips of the items (maps in their frames, pictures, tables...),
      // which the generator alone drops
      VlmLayoutSvgDevice device;
      device.setIdPrefix( idPrefix );
      QSvgGenerator &generator = device.generator();
      generator.setSize( QSize( std::max( 1, static_cast<int>( std::ceil( size.width() ) ) ), std::max( 1, static_cast<int>( std::ceil( size.height() ) ) ) ) );
      generator.setViewBox( QRectF( 0, 0, size.width(), size.height() ) );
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
      const bool begun = painter.begin( &device );
      if ( begun )
      {
        renderRegionToTarget( &painter, region, QRectF( 0, 0, size.width(), size.height() ) );
        painter.end();
      }
      for ( QGraphicsItem *item : qAsConst( hidden ) )
        item->setVisible( true );
      if ( !begun )
        return false;
      out = device.document();
      if ( out.isEmpty() )
        return false;
      // the generator states the size from whole pixels at a whole resolution; state the exact one
      const int svgStart = out.indexOf( "<svg" );
      const int svgEnd = svgStart < 0 ? -1 : out.indexOf( '>', svgStart );
      if ( svgEnd > svgStart )
      {
        QByteArray head = out.mid( svgStart, svgEnd - svgStart );
        const auto setAttribute = [&head]( const QByteArray &name, const QByteArray &value )
        {
          const QByteArray key = ' ' + name + "=\"";
          const int at = head.indexOf( key );
          if ( at < 0 )
            return;
          const int valueStart = at + key.size();
          const int valueEnd = head.indexOf( '"', valueStart );
          if ( valueEnd < 0 )
            return;
          head.replace( valueStart, valueEnd - valueStart, value );
        };
        setAttribute( "width", QByteArray::number( sizeMm.width(), 'g', 12 ) + "mm" );
        setAttribute( "height", QByteArray::number( sizeMm.height(), 'g', 12 ) + "mm" );
        setAttribute( "viewBox", "0 0 " + QByteArray::number( size.width(), 'g', 12 ) + ' ' + QByteArray::number( size.height(), 'g', 12 ) );
        out.replace( svgStart, svgEnd - svgStart, head );
      }
      return true;
    };

    auto writePage = [&]( const QByteArray &content ) -> bool
    {
      return staged.write( outputPath, content );
    };

    // an unwritable page fails before anything is drawn for it
    if ( firstOutput.isEmpty() )
      firstOutput = outputPath;
    if ( mRunFiles && !outputPath.isEmpty() && mRunFiles->taken( outputPath ) )
      return fail( FileError, outputPath, mRunFiles->conflict );
    if ( outputPath.isEmpty() || staged.stage( outputPath ).isEmpty() )
      return fail( FileError, outputPath );
    writtenFiles << outputPath;

    if ( !settings.exportAsLayers )
    {
      QByteArray content;
      if ( !renderSvg( content, QList<QGraphicsItem *>(), QString() ) || !writePage( content ) )
        return fail( FileError, outputPath );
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
    QDomElement defs;
    int layerNumber = 0;
    for ( QGraphicsItem *item : qAsConst( layerItems ) )
    {
      QByteArray layerContent;
      if ( !renderSvg( layerContent, QList<QGraphicsItem *>() << item, QStringLiteral( "layer%1_" ).arg( layerNumber ) ) )
        return fail( SvgLayerError, QString() );
      QDomDocument layerDocument;
      if ( !layerDocument.setContent( layerContent ) )
        return fail( SvgLayerError, QString() );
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
        defs = document.createElement( QStringLiteral( "defs" ) );
        root.appendChild( defs );
      }
      QString label;
      if ( VlmLayoutItem *layoutItem = dynamic_cast<VlmLayoutItem *>( item ) )
        label = layoutItem->displayName();
      QDomElement group = document.createElement( QStringLiteral( "g" ) );
      group.setAttribute( QStringLiteral( "id" ), QStringLiteral( "layer%1" ).arg( layerNumber ) );
      group.setAttribute( QStringLiteral( "inkscape:groupmode" ), QStringLiteral( "layer" ) );
      group.setAttribute( QStringLiteral( "inkscape:label" ), label.isEmpty() ? QStringLiteral( "Layer %1" ).arg( layerNumber + 1 ) : label );
      // the layer's definitions (its gradients and clip paths) go into the page's own
      for ( QDomElement child = layerDocument.documentElement().firstChildElement(); !child.isNull(); child = child.nextSiblingElement() )
      {
        if ( child.tagName() == QLatin1String( "g" ) )
          group.appendChild( document.importNode( child, true ) );
        else if ( child.tagName() == QLatin1String( "defs" ) && child.hasChildNodes() )
        {
          for ( QDomNode definition = child.firstChild(); !definition.isNull(); definition = definition.nextSibling() )
            defs.appendChild( document.importNode( definition, true ) );
        }
      }
      root.appendChild( group );
      ++layerNumber;
    }
    if ( !defs.isNull() && !defs.hasChildNodes() )
      root.removeChild( defs );
    else if ( !defs.isNull() && !defs.firstChildElement( QStringLiteral( "clipPath" ) ).isNull() )
      VlmLayoutSvgDevice::declareFullProfile( root );
    QByteArray content;
    if ( document.isNull() )
    {
      if ( !renderSvg( content, QList<QGraphicsItem *>(), QString() ) )
        return fail( FileError, outputPath );
    }
    else
      content = VlmLayoutSvgDevice::writeDocument( document );
    if ( !writePage( content ) )
      return fail( FileError, outputPath );
  }
  if ( !staged.commit() )
    return fail( FileError, staged.failedFile().isEmpty() ? firstOutput : staged.failedFile() );
  if ( mRunFiles )
    mRunFiles->add( writtenFiles );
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
  // (an empty region or size gives the identity, below)
  worldFileParameters( region, region.isEmpty() ? QSize() : pixelSize( region, exportDpi( dpi ) ), map, a, b, c, d, e, f );
}

void VlmLayoutExporter::worldFileParameters( const QRectF &region, QSize pixels, const VlmLayoutItemMap *map, double &a, double &b, double &c, double &d, double &e, double &f ) const
{
  worldFileParameters( region, pixels.isEmpty() ? QSizeF() : QSizeF( region.width() / pixels.width(), region.height() / pixels.height() ), map,
                       a, b, c, d, e, f );
}

void VlmLayoutExporter::worldFileParameters( const QRectF &region, QSizeF unitsPerPixel, const VlmLayoutItemMap *map, double &a, double &b, double &c, double &d, double &e, double &f ) const
{
  a = 1;
  b = 0;
  c = 0;
  d = 0;
  e = 1;
  f = 0;
  if ( !mLayout || region.isEmpty() || unitsPerPixel.isEmpty() )
    return;
  const double unitsPerPixelX = unitsPerPixel.width();
  const double unitsPerPixelY = unitsPerPixel.height();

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

namespace
{
  //! A GDAL reference system, released with the object.
  struct OgrSrs
  {
      explicit OgrSrs( const QString &wkt )
      {
        if ( wkt.isEmpty() )
          return;
        handle = OSRNewSpatialReference( nullptr );
        if ( OSRSetFromUserInput( handle, wkt.toUtf8().constData() ) != OGRERR_NONE )
        {
          OSRDestroySpatialReference( handle );
          handle = nullptr;
          return;
        }
        OSRSetAxisMappingStrategy( handle, OAMS_TRADITIONAL_GIS_ORDER );
      }
      ~OgrSrs()
      {
        if ( handle )
          OSRDestroySpatialReference( handle );
      }
      OgrSrs( const OgrSrs & ) = delete;
      OgrSrs &operator=( const OgrSrs & ) = delete;
      OGRSpatialReferenceH handle = nullptr;
  };

  /**
   * The points of a map whose geographic coordinates a PDF page can state: a georeferenced
   * PDF page gives its points in longitude and latitude (of the geographic system of the map's
   * own), and a reader projects them back. A point outside the projection's domain (a corner of
   * a world map in Equal Earth, beyond the poles in web Mercator) has no such coordinates.
   */
  class GeographicCheck
  {
    public:
      explicit GeographicCheck( OGRSpatialReferenceH srs )
      {
        if ( !srs )
          return;
        mGeographic = OSRCloneGeogCS( srs );
        if ( !mGeographic )
          return;
        OSRSetAxisMappingStrategy( mGeographic, OAMS_TRADITIONAL_GIS_ORDER );
        mTo = OCTNewCoordinateTransformation( srs, mGeographic );
        mFrom = OCTNewCoordinateTransformation( mGeographic, srs );
      }
      ~GeographicCheck()
      {
        if ( mTo )
          OCTDestroyCoordinateTransformation( mTo );
        if ( mFrom )
          OCTDestroyCoordinateTransformation( mFrom );
        if ( mGeographic )
          OSRDestroySpatialReference( mGeographic );
      }
      GeographicCheck( const GeographicCheck & ) = delete;
      GeographicCheck &operator=( const GeographicCheck & ) = delete;

      bool isValid() const { return mTo && mFrom; }

      /**
       * Whether (x, y) of the map's system has a longitude and latitude in their ranges that
       * project back to within \a tolerance of it.
       */
      bool holds( double x, double y, double tolerance ) const
      {
        double lon = x, lat = y, z = 0;
        int ok = 0;
        CPLPushErrorHandler( CPLQuietErrorHandler );
        const bool forward = OCTTransformEx( mTo, 1, &lon, &lat, &z, &ok ) && ok;
        CPLPopErrorHandler();
        if ( !forward || !std::isfinite( lon ) || !std::isfinite( lat ) || std::fabs( lon ) > 180 || std::fabs( lat ) > 90 )
          return false;
        double bx = lon, by = lat;
        z = 0;
        ok = 0;
        CPLPushErrorHandler( CPLQuietErrorHandler );
        const bool back = OCTTransformEx( mFrom, 1, &bx, &by, &z, &ok ) && ok;
        CPLPopErrorHandler();
        return back && std::isfinite( bx ) && std::isfinite( by ) && std::hypot( bx - x, by - y ) <= tolerance;
      }

    private:
      OGRSpatialReferenceH mGeographic = nullptr;
      OGRCoordinateTransformationH mTo = nullptr;
      OGRCoordinateTransformationH mFrom = nullptr;
  };
}

bool VlmLayoutExporter::georeferenceOutput( const QString &file, VlmLayoutItemMap *referenceMap, const QRectF &exportRegion, double dpi ) const
{
  auto fail = [&file]( const QString &reason )
  {
    VlmMessageLog::logMessage( QObject::tr( "Cannot georeference %1: %2" ).arg( QDir::toNativeSeparators( file ), reason ), QStringLiteral( "Layout" ), Velm::Warning );
    return false;
  };
  if ( !mLayout )
    return fail( QObject::tr( "the exporter has no layout" ) );
  if ( file.isEmpty() || !QFileInfo::exists( file ) )
    return fail( QObject::tr( "the file does not exist" ) );
  const VlmLayoutItemMap *map = referenceMap ? referenceMap : mLayout->referenceMap();
  QRectF mapRect, extent;
  double rotation = 0;
  if ( !referenceMapGeometry( mapRect, extent, rotation, map ) )
    return fail( QObject::tr( "there is no map of the layout showing an extent to georeference it by" ) );
  if ( !map )
    map = mLayout->referenceMap();

  const double resolution = exportDpi( dpi );
  QRectF region = exportRegion;
  const int mapPage = mLayout->pageCollection()->pageNumberForPoint( mapRect.center() );
  if ( !region.isValid() || region.isEmpty() )
    region = pageRect( mapPage );
  const bool isPdf = QFileInfo( file ).suffix().compare( QLatin1String( "pdf" ), Qt::CaseInsensitive ) == 0;

  // The transform given to GDAL: for an image, that of its whole pixels (its world file's);
  // for a PDF page, pixels of exactly 1/resolution inch from the page's top left corner, the
  // ones GDAL's PDF writer states the page's points by.
  double a, b, c, d, e, f;
  double unitsPerPixelX = 0, unitsPerPixelY = 0;
  if ( isPdf )
  {
    const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), resolution );
    unitsPerPixelX = unitsPerPixelY = 25.4 / resolution / toMm;
    worldFileParameters( region, QSizeF( unitsPerPixelX, unitsPerPixelY ), map, a, b, c, d, e, f );
  }
  else
  {
    const QSize pixels = pixelSize( region, resolution );
    if ( pixels.isEmpty() )
      return fail( QObject::tr( "the region exported is empty" ) );
    unitsPerPixelX = region.width() / pixels.width();
    unitsPerPixelY = region.height() / pixels.height();
    worldFileParameters( region, pixels, map, a, b, c, d, e, f );
  }
  // world-file parameters address pixel centres, GDAL's transform the pixel corners
  const double transform[6] = { c - a / 2 - b / 2, a, b, f - d / 2 - e / 2, d, e };
  // the map position of a layout position
  auto toMap = [&]( QPointF layoutPoint )
  {
    const double col = ( layoutPoint.x() - region.left() ) / unitsPerPixelX;
    const double row = ( layoutPoint.y() - region.top() ) / unitsPerPixelY;
    return QPointF( transform[0] + transform[1] * col + transform[2] * row, transform[3] + transform[4] * col + transform[5] * row );
  };
  const double pixelSizeMap = std::hypot( a, d );

  const QString wkt = map->crs().toWkt();
  const OgrSrs srs( wkt );
  QByteArray neatline;
  if ( isPdf )
  {
    if ( !srs.handle )
      return fail( QObject::tr( "the map has no reference system that a PDF page can state" ) );
    // The page states the map frame (its part on the exported region) through its corners'
    // longitudes and latitudes; where a corner lies outside the domain of the map's system,
    // a frame shrunk about the map's centre whose corners all lie inside it.
    const GeographicCheck check( srs.handle );
    if ( !check.isValid() )
      return fail( QObject::tr( "the map's reference system has no geographic system to state its points in" ) );
    const QRectF frame = mapRect.intersected( region );
    if ( frame.isEmpty() )
      return fail( QObject::tr( "the map lies outside the region exported" ) );
    const double tolerance = pixelSizeMap / 100.0;
    for ( double factor : { 1.0, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3, 0.2, 0.1, 0.05 } )
    {
      const QSizeF size( frame.width() * factor, frame.height() * factor );
      const QRectF candidate( frame.center() - QPointF( size.width() / 2, size.height() / 2 ), size );
      const QPointF corners[] = { candidate.topLeft(), candidate.bottomLeft(), candidate.bottomRight(), candidate.topRight() };
      QStringList points;
      bool inside = true;
      for ( const QPointF &corner : corners )
      {
        const QPointF p = toMap( corner );
        if ( !check.holds( p.x(), p.y(), tolerance ) )
        {
          inside = false;
          break;
        }
        points << QString::number( p.x(), 'g', 17 ) + ' ' + QString::number( p.y(), 'g', 17 );
      }
      if ( !inside )
        continue;
      points << points.first();
      neatline = QStringLiteral( "POLYGON ((%1))" ).arg( points.join( QStringLiteral( ", " ) ) ).toLatin1();
      break;
    }
    if ( neatline.isEmpty() )
      return fail( QObject::tr( "no part of the map about its centre lies inside the domain of its reference system %1" ).arg( map->crs().authid() ) );
  }

  // A PDF file is georeferenced as a copy beside it, which replaces it once GDAL reads the
  // georeference back; the file stays as it was when anything fails.
  VlmStagedOutput staged;
  QString target = file;
  if ( isPdf )
  {
    if ( !QFileInfo( file ).isWritable() )
      return fail( QObject::tr( "the file cannot be written" ) );
    target = staged.stage( file );
    if ( target.isEmpty() )
      return fail( staged.error() );
    QFile::remove( target );
    if ( !QFile::copy( file, target ) )
      return fail( QObject::tr( "the file cannot be copied beside itself" ) );
  }
  QByteArray path = QFile::encodeName( target );
  if ( isPdf )
  {
    // the georeference goes on the page of the file that holds the map (or the region); the
    // file holds the exported pages only
    const int layoutPage = exportRegion.isValid() && !exportRegion.isEmpty() ? mLayout->pageCollection()->pageNumberForPoint( exportRegion.center() ) : mapPage;
    const int filePage = exportedPages().indexOf( layoutPage );
    if ( filePage < 0 )
      return fail( QObject::tr( "the page of the map is not exported" ) );
    if ( filePage > 0 )
      path = QByteArray( "PDF:" ) + QByteArray::number( filePage + 1 ) + ':' + path;
  }
  const QByteArray dpiOption = QByteArray( "DPI=" ) + QByteArray::number( resolution, 'f', 6 );
  const char *const openOptions[] = { dpiOption.constData(), nullptr };
  const char *const *options = isPdf ? openOptions : nullptr;
  // Formats that hold a georeference are updated in place; the others (PNG, JPEG ...) keep
  // it in the auxiliary file GDAL writes beside a file opened for reading.
  GDALAllRegister();
  CPLPushErrorHandler( CPLQuietErrorHandler );
  GDALDatasetH dataset = GDALOpenEx( path.constData(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, options, nullptr );
  if ( !dataset && !isPdf )
    dataset = GDALOpenEx( path.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, options, nullptr );
  CPLPopErrorHandler();
  if ( !dataset )
    return fail( QObject::tr( "GDAL cannot open it for writing a georeference" ) );

  // What GDAL must read back: GDAL's reader divides a PDF page into the whole pixels of its
  // raster, as an image of the page is divided, so it reads the page's world file.
  const QSize raster( GDALGetRasterXSize( dataset ), GDALGetRasterYSize( dataset ) );
  double expected[6] = { transform[0], transform[1], transform[2], transform[3], transform[4], transform[5] };
  if ( isPdf && !raster.isEmpty() )
  {
    double wa, wb, wc, wd, we, wf;
    worldFileParameters( region, raster, map, wa, wb, wc, wd, we, wf );
    const double pageTransform[6] = { wc - wa / 2 - wb / 2, wa, wb, wf - wd / 2 - we / 2, wd, we };
    std::copy( pageTransform, pageTransform + 6, expected );
  }
  double written[6] = { transform[0], transform[1], transform[2], transform[3], transform[4], transform[5] };
  if ( isPdf && !raster.isEmpty() )
  {
    // GDAL's PDF writer measures rows from the top of its raster's whole pixels, which lies
    // above the page's top by the part of a row that the raster adds: the rows given to it are
    // moved by that much, so that the points land where they are on the page.
    const double toMm = VlmLayoutMeasurementConverter::toMillimetersFactor( mLayout->units(), resolution );
    const double pageRows = region.height() * toMm / 25.4 * resolution;
    const double shift = raster.height() - pageRows;
    written[0] = transform[0] - transform[2] * shift;
    written[3] = transform[3] - transform[5] * shift;
  }
  bool ok = GDALSetGeoTransform( dataset, written ) == CE_None;
  if ( ok && !wkt.isEmpty() )
    ok = GDALSetProjection( dataset, wkt.toUtf8().constData() ) == CE_None;
  if ( ok && isPdf )
    ok = GDALSetMetadataItem( dataset, "NEATLINE", neatline.constData(), nullptr ) == CE_None;
  CPLPushErrorHandler( CPLQuietErrorHandler );
  GDALClose( dataset );
  CPLPopErrorHandler();
  if ( !ok )
    return fail( QObject::tr( "GDAL does not take the georeference" ) );

  // What GDAL reads back must be what was written: the page's corners where they were put, in
  // the map's system.
  CPLPushErrorHandler( CPLQuietErrorHandler );
  dataset = GDALOpenEx( path.constData(), GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr, options, nullptr );
  CPLPopErrorHandler();
  if ( !dataset )
    return fail( QObject::tr( "GDAL cannot read the file back" ) );
  double read[6] = { 0, 1, 0, 0, 0, 1 };
  const bool hasTransform = GDALGetGeoTransform( dataset, read ) == CE_None;
  bool sameSystem = true;
  if ( srs.handle )
  {
    OGRSpatialReferenceH readSrs = GDALGetSpatialRef( dataset );
    const char *const sameOptions[] = { "IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", "CRITERION=EQUIVALENT_EXCEPT_AXIS_ORDER_GEOGCRS", nullptr };
    sameSystem = readSrs && OSRIsSameEx( readSrs, srs.handle, sameOptions );
  }
  GDALClose( dataset );
  if ( !hasTransform )
    return fail( QObject::tr( "GDAL reads no georeference back from it" ) );
  const double columns = raster.width();
  const double rows = raster.height();
  double worst = 0;
  for ( const QPointF &pixel : { QPointF( 0, 0 ), QPointF( columns, 0 ), QPointF( 0, rows ), QPointF( columns, rows ) } )
  {
    const double dx = ( read[0] + read[1] * pixel.x() + read[2] * pixel.y() ) - ( expected[0] + expected[1] * pixel.x() + expected[2] * pixel.y() );
    const double dy = ( read[3] + read[4] * pixel.x() + read[5] * pixel.y() ) - ( expected[3] + expected[4] * pixel.x() + expected[5] * pixel.y() );
    worst = std::max( worst, std::hypot( dx, dy ) );
  }
  if ( !std::isfinite( worst ) || worst > pixelSizeMap / 20.0 )
    return fail( QObject::tr( "GDAL reads the page's corners back %1 pixels from where they were put" ).arg( worst / pixelSizeMap, 0, 'g', 3 ) );
  if ( !sameSystem )
    return fail( QObject::tr( "GDAL reads back another reference system than the map's" ) );
  if ( isPdf && !staged.commit() )
    return fail( staged.error() );
  return true;
}

namespace
{
  /**
   * Runs \a iterator, exporting each of its layouts with \a exportOne. \a singleFile names the one
   * file that the whole run writes once it succeeded (empty when each layout is written as it
   * comes): a run that stops early then says that nothing was written.
   */
  VlmLayoutExporter::ExportResult runIterator( VlmAbstractLayoutIterator *iterator, QString &error, VlmFeedback *feedback,
      const std::function<VlmLayoutExporter::ExportResult( VlmLayoutExporter &, int, QString & )> &exportOne,
      const QString &singleFile = QString(), const std::function<bool( QString & )> &checkNames = nullptr )
  {
    const QString nothingWritten = singleFile.isEmpty() ? QString()
                                   : QObject::tr( "; nothing was written to %1" ).arg( QDir::toNativeSeparators( singleFile ) );
    error.clear();
    if ( !iterator )
    {
      error = QObject::tr( "No layout iterator given" );
      return VlmLayoutExporter::IteratorError;
    }
    // A slot of the iteration's signals may remove the layout from its manager (or clear the
    // project): the layout, and an atlas that belongs to it, stay until the export returned.
    const VlmLayoutInUse inUse( iterator->layout() );
    VlmLayoutAtlas *atlas = dynamic_cast<VlmLayoutAtlas *>( iterator );
    if ( !iterator->beginRender() )
    {
      // a coverage layer that could not be read says why
      error = atlas && !atlas->readError().isEmpty() ? QObject::tr( "Error starting the layout iteration: %1" ).arg( atlas->readError() )
              : QObject::tr( "Error starting the layout iteration" );
      return VlmLayoutExporter::IteratorError;
    }
    const int total = iterator->count();
    const QPointer<VlmVectorLayer> coverage = atlas ? atlas->coverageLayer() : nullptr;
    // the names of all files, where they are known before the first one is written
    if ( checkNames && !checkNames( error ) )
    {
      iterator->endRender();
      return VlmLayoutExporter::FileError;
    }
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
        error = QObject::tr( "The layout iterator gave no layout for feature %1" ).arg( i + 1 ) + nothingWritten;
        return VlmLayoutExporter::IteratorError;
      }
      VlmLayoutExporter exporter( layout );
      // a slot of the iteration may have deleted every page: nothing would be written
      if ( layout->pageCollection()->pageCount() == 0 )
      {
        iterator->endRender();
        error = QObject::tr( "The layout has no page to export for feature %1 of %2; the export stopped there" ).arg( i + 1 ).arg( total ) + nothingWritten;
        return VlmLayoutExporter::IteratorError;
      }
      const VlmLayoutExporter::ExportResult result = exportOne( exporter, i, error );
      if ( result != VlmLayoutExporter::Success )
      {
        iterator->endRender();
        return result;
      }
      ++i;
    }
    // The atlas ended before its last feature: a slot removed the coverage layer, or a feature
    // could no longer be read. What was written is not the whole export.
    if ( atlas && i < total )
    {
      const bool coverageGone = !coverage || coverage->isDeletionPending() || atlas->coverageLayer() != coverage.data();
      const QString unread = atlas->readError().isEmpty() ? QObject::tr( "a feature could not be read" ) : atlas->readError();
      iterator->endRender();
      if ( !singleFile.isEmpty() )
        error = coverageGone
                ? QObject::tr( "The atlas coverage layer was removed during the export, after %1 of %2 features" ).arg( i ).arg( total ) + nothingWritten
                : QObject::tr( "The atlas stopped after %1 of %2 features: %3" ).arg( i ).arg( total ).arg( unread ) + nothingWritten;
      else
        error = coverageGone
                ? QObject::tr( "The atlas coverage layer was removed during the export; %1 of %2 features were exported" ).arg( i ).arg( total )
                : QObject::tr( "The atlas stopped after %1 of %2 features: %3" ).arg( i ).arg( total ).arg( unread );
      return VlmLayoutExporter::IteratorError;
    }
    if ( feedback )
      feedback->setProgress( 100 );
    iterator->endRender();
    return VlmLayoutExporter::Success;
  }

  //! Feature \a i of \a iterator as messages name it: its number, and its page name where it has one.
  QString featureLabel( VlmAbstractLayoutIterator *iterator, int i )
  {
    const VlmLayoutAtlas *atlas = dynamic_cast<const VlmLayoutAtlas *>( iterator );
    const QString name = atlas ? atlas->nameForPage( i ) : QString();
    if ( name.isEmpty() || name == QString::number( i + 1 ) )
      return QObject::tr( "feature %1" ).arg( i + 1 );
    return QObject::tr( "feature %1 (%2)" ).arg( i + 1 ).arg( name );
  }

  /**
   * Whether the features of an atlas have file names of their own: several features given one
   * file would each overwrite the one before. The names of an atlas are known before anything is
   * written; \a error names the features that share one. Other iterators pass (their files
   * are checked as they are written).
   */
  bool distinctFileNames( VlmAbstractLayoutIterator *iterator, const QString &base, const QString &extension, QString &error )
  {
    // an atlas of a subclass (one made in Python) may name its files its own way: its names
    // are checked as they come
    VlmLayoutAtlas *atlas = dynamic_cast<VlmLayoutAtlas *>( iterator );
    if ( !atlas || typeid( *atlas ) != typeid( VlmLayoutAtlas ) )
      return true;
    const QStringList paths = atlas->featureFilePaths( base, extension );
    if ( !atlas->readError().isEmpty() )
    {
      error = QObject::tr( "The file names of the atlas features are not known; nothing was written: %1" ).arg( atlas->readError() );
      return false;
    }
    // file -> the features given it, in the order of the export
    QHash<QString, QList<int>> features;
    QStringList order;
    for ( int i = 0; i < paths.size(); ++i )
    {
      // a refused name fails at its feature, with its own message
      if ( paths.at( i ).isEmpty() )
        continue;
      QList<int> &list = features[paths.at( i )];
      if ( list.size() == 1 )
        order << paths.at( i );
      list << i;
    }
    if ( order.isEmpty() )
      return true;
    constexpr int LISTED = 10;
    QStringList groups;
    for ( int g = 0; g < order.size() && g < LISTED; ++g )
    {
      QStringList names;
      const QList<int> sharing = features.value( order.at( g ) );
      for ( int k = 0; k < sharing.size() && k < LISTED; ++k )
        names << featureLabel( iterator, sharing.at( k ) );
      if ( sharing.size() > LISTED )
        names << QObject::tr( "and %1 more features" ).arg( sharing.size() - LISTED );
      groups << QObject::tr( "%1 for %2" ).arg( QFileInfo( order.at( g ) ).fileName(), names.join( QStringLiteral( ", " ) ) );
    }
    if ( order.size() > LISTED )
      groups << QObject::tr( "and %1 more file names" ).arg( order.size() - LISTED );
    error = QObject::tr( "The file name expression gives several atlas features the same file, and each would overwrite the one before; "
                         "nothing was written. Give each feature a file name of its own: %1" ).arg( groups.join( QStringLiteral( "; " ) ) );
    VlmMessageLog::logMessage( error, QStringLiteral( "Layout" ), Velm::Warning );
    return false;
  }

  QString iteratorPath( VlmAbstractLayoutIterator *iterator, const QString &base, const QString &extension, int i, QString &error )
  {
    const QString path = iterator->filePath( base, extension );
    if ( path.isEmpty() )
      error = QObject::tr( "The file name of feature %1 is empty or leaves the folder %2; nothing was written for it" ).arg( i + 1 ).arg( base );
    return path;
  }

  //! The message of a failed export, with the system's reason when there is one.
  QString describe( VlmLayoutExporter::ExportResult result, const QString &file, const QString &reason = QString() );

  QString describeResult( VlmLayoutExporter::ExportResult result, const QString &file )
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

  QString describe( VlmLayoutExporter::ExportResult result, const QString &file, const QString &reason )
  {
    const QString text = describeResult( result, file );
    return reason.isEmpty() || text.isEmpty() ? text : text + QLatin1Char( '\n' ) + reason;
  }
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToImage( VlmAbstractLayoutIterator *iterator, const QString &baseFilePath, const QString &extension, const ImageExportSettings &settings, QString &error, VlmFeedback *feedback )
{
  const QString suffix = extension.startsWith( QLatin1Char( '.' ) ) || extension.isEmpty() ? extension : QLatin1Char( '.' ) + extension;
  RunFiles run;
  return runIterator( iterator, error, feedback, [&]( VlmLayoutExporter & exporter, int i, QString & err )
  {
    const QString path = iteratorPath( iterator, baseFilePath, suffix, i, err );
    if ( path.isEmpty() )
      return FileError;
    run.current = featureLabel( iterator, i );
    run.conflict.clear();
    exporter.mRunFiles = &run;
    const ExportResult result = exporter.exportToImage( path, settings );
    exporter.mRunFiles = nullptr;
    if ( result != Success )
      err = !run.conflict.isEmpty() ? run.conflict : describe( result, exporter.errorFile().isEmpty() ? path : exporter.errorFile(), exporter.mErrorReason );
    return result;
  }, QString(), [&]( QString & err ) { return distinctFileNames( iterator, baseFilePath, suffix, err ); } );
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToPdfs( VlmAbstractLayoutIterator *iterator, const QString &baseFilePath, const PdfExportSettings &settings, QString &error, VlmFeedback *feedback )
{
  const QString suffix = QStringLiteral( ".pdf" );
  RunFiles run;
  return runIterator( iterator, error, feedback, [&]( VlmLayoutExporter & exporter, int i, QString & err )
  {
    const QString path = iteratorPath( iterator, baseFilePath, suffix, i, err );
    if ( path.isEmpty() )
      return FileError;
    run.current = featureLabel( iterator, i );
    run.conflict.clear();
    exporter.mRunFiles = &run;
    const ExportResult result = exporter.exportToPdf( path, settings );
    exporter.mRunFiles = nullptr;
    if ( result != Success )
      err = !run.conflict.isEmpty() ? run.conflict : describe( result, path, exporter.mErrorReason );
    return result;
  }, QString(), [&]( QString & err ) { return distinctFileNames( iterator, baseFilePath, suffix, err ); } );
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToSvg( VlmAbstractLayoutIterator *iterator, const QString &baseFilePath, const SvgExportSettings &settings, QString &error, VlmFeedback *feedback )
{
  const QString suffix = QStringLiteral( ".svg" );
  RunFiles run;
  return runIterator( iterator, error, feedback, [&]( VlmLayoutExporter & exporter, int i, QString & err )
  {
    const QString path = iteratorPath( iterator, baseFilePath, suffix, i, err );
    if ( path.isEmpty() )
      return FileError;
    run.current = featureLabel( iterator, i );
    run.conflict.clear();
    exporter.mRunFiles = &run;
    const ExportResult result = exporter.exportToSvg( path, settings );
    exporter.mRunFiles = nullptr;
    if ( result != Success )
      err = !run.conflict.isEmpty() ? run.conflict : describe( result, exporter.errorFile().isEmpty() ? path : exporter.errorFile(), exporter.mErrorReason );
    return result;
  }, QString(), [&]( QString & err ) { return distinctFileNames( iterator, baseFilePath, suffix, err ); } );
}

VlmLayoutExporter::ExportResult VlmLayoutExporter::exportToPdf( VlmAbstractLayoutIterator *iterator, const QString &fileName, const PdfExportSettings &settings, QString &error, VlmFeedback *feedback )
{
  error.clear();
  // one document for every feature, made in memory and put in place whole
  VlmStagedOutput staged;
  if ( fileName.isEmpty() || staged.stage( fileName ).isEmpty() )
  {
    error = describe( FileError, fileName, staged.error() );
    return FileError;
  }
  QByteArray document;
  QBuffer buffer( &document );
  buffer.open( QIODevice::WriteOnly );
  std::unique_ptr<QPdfWriter> writer;
  QVector<QSizeF> pageSizes;
  QPainter painter;
  bool first = true;
  const ExportResult result = runIterator( iterator, error, feedback, [&]( VlmLayoutExporter & exporter, int, QString & err )
  {
    if ( !writer )
    {
      writer.reset( new QPdfWriter( &buffer ) );
      writer->setResolution( static_cast<int>( exporter.exportDpi( settings.dpi ) + 0.5 ) );
      writer->setCreator( metadataCreator() );
      if ( settings.exportMetadata )
        writer->setTitle( exporter.layout()->name() );
    }
    const ExportResult r = exporter.renderPdfPages( *writer, painter, first, settings, pageSizes );
    if ( r != Success )
      err = describe( r, fileName );
    return r;
  }, fileName );
  if ( painter.isActive() )
    painter.end();
  const bool wrote = static_cast<bool>( writer );
  writer.reset();
  buffer.close();
  if ( result != Success || !wrote )
    return result;
  if ( !staged.write( fileName, withPdfPageSizes( document, pageSizes ) ) || !staged.commit() )
  {
    error = describe( FileError, fileName, staged.error() );
    VlmMessageLog::logMessage( staged.error(), QStringLiteral( "Layout" ), Velm::Critical );
    return FileError;
  }
  return Success;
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
