/*
 * Renders a map and compares the result pixel by pixel with a stored control image. The control
 * name and the map settings have to be set first; runTest() then renders, saves a PNG in a
 * temporary folder and passes on to compareImages(), which can also be called directly with a
 * finished image. The comparison counts differing pixels, saves a difference image and, if too
 * many differ, looks for a stored anomaly with the same difference. The outcome is left in the
 * report, the mismatch count and the dash messages.
 */
#include "vlmrenderchecker.h"
#include "vlmmaprenderersequentialjob.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdlib>

namespace
{
  // The static folder is created on the first call and shared by the checkers of the process, so
  // two tests with the same name write to the same files.
  QTemporaryDir *privateOutputDir()
  {
    // created with permissions for the user only, removed when the process ends
    static QTemporaryDir dir( QDir::tempPath() + QStringLiteral( "/velm_render_checker_XXXXXX" ) );
    return &dir;
  }

  //! Keeps the file name part only, so that a test name cannot point out of the output folder.
  QString safeName( const QString &testName )
  {
    // "../other/fill" becomes "fill"; a name that ends in a slash has no file part and becomes
    // "render".
    QString name = QFileInfo( testName ).fileName();
    if ( name.isEmpty() || name == QLatin1String( "." ) || name == QLatin1String( ".." ) )
      name = QStringLiteral( "render" );
    return name;
  }

  // The tolerance applies to each channel by itself and is inclusive: with tolerance 5, reds of
  // 100 and 105 count as equal, 100 and 106 do not. One channel beyond it is enough to make the
  // pixels differ.
  bool pixelsDiffer( QRgb a, QRgb b, unsigned int tolerance )
  {
    if ( tolerance == 0 )
      return a != b;
    return static_cast<unsigned int>( std::abs( qRed( a ) - qRed( b ) ) ) > tolerance
           || static_cast<unsigned int>( std::abs( qGreen( a ) - qGreen( b ) ) ) > tolerance
           || static_cast<unsigned int>( std::abs( qBlue( a ) - qBlue( b ) ) ) > tolerance
           || static_cast<unsigned int>( std::abs( qAlpha( a ) - qAlpha( b ) ) ) > tolerance;
  }
}

VlmRenderChecker::VlmRenderChecker() = default;

// Empty when the temporary folder could not be created; callers must check this before they build
// a file name.
QString VlmRenderChecker::outputPath()
{
  QTemporaryDir *dir = privateOutputDir();
  return dir->isValid() ? dir->path() : QString();
}

QString VlmRenderChecker::controlImagePath() const
{
  // The fallback applies only when the variable is not set at all; one that is set but empty is
  // used as it is.
  const QString base = qEnvironmentVariableIsSet( "VELM_TEST_DATA_DIR" ) ? qEnvironmentVariable( "VELM_TEST_DATA_DIR" ) : QStringLiteral( "tests/testdata" );
  return base + QStringLiteral( "/control_images/" ) + mControlPathPrefix;
}

void VlmRenderChecker::setControlName( const QString &name )
{
  mControlName = name;
  // For the name "fill" and the suffix "a/" the path ends in "fill/a/fill.png". It is worked out
  // once, here, so a later change of the parts it is built from needs another call.
  mExpectedImageFile = controlImagePath() + name + '/' + mControlPathSuffix + name + ".png";
}

void VlmRenderChecker::setControlPathSuffix( const QString &name )
{
  // The slash is stored with the suffix so that an empty suffix adds no empty folder level to the
  // path.
  mControlPathSuffix = name.isEmpty() ? QString() : name + '/';
  // Rebuilds the expected path, so that the name and the suffix can be set in either order.
  if ( !mControlName.isEmpty() )
    setControlName( mControlName );
}

void VlmRenderChecker::setMapSettings( const VlmMapSettings &mapSettings )
{
  mMapSettings = mapSettings;
}

// Hashes the decoded pixels rather than the file, so two PNG files that differ only in compression
// or metadata give the same hash. An image that cannot be loaded gives an empty string.
QString VlmRenderChecker::imageToHash( const QString &imageFile )
{
  QImage image( imageFile );
  if ( image.isNull() )
    return QString();
  // One common format is needed, as the same colours stored in another layout would have other
  // bytes. It also makes a row exactly width * 4 bytes long.
  image = image.convertToFormat( QImage::Format_ARGB32 );
  QCryptographicHash hash( QCryptographicHash::Md5 );
  for ( int y = 0; y < image.height(); ++y )
    hash.addData( reinterpret_cast<const char *>( image.constScanLine( y ) ), image.width() * 4 );
  return QString::fromLatin1( hash.result().toHex() );
}

void VlmRenderChecker::drawBackground( QImage *image )
{
  if ( !image || image->isNull() )
    return;
  // The tile holds two light and two dark squares of 10 x 10 pixels; repeated as a brush it gives
  // a checkerboard.
  QImage tile( 20, 20, QImage::Format_RGB32 );
  tile.fill( QColor( 150, 150, 150 ) );
  QPainter tp( &tile );
  tp.fillRect( 0, 0, 10, 10, QColor( 210, 210, 210 ) );
  tp.fillRect( 10, 10, 10, 10, QColor( 210, 210, 210 ) );
  // Painting on the tile must be finished before the tile is copied into a brush.
  tp.end();
  QPainter p( image );
  p.fillRect( QRect( 0, 0, image->width(), image->height() ), QBrush( tile ) );
}

// The other PNG files in the control folder are taken as difference images of accepted deviations.
// The new difference image has to match one of them in its pixels, not just in the number of
// mismatches.
bool VlmRenderChecker::isKnownAnomaly( const QString &diffImageFile )
{
  const QString myControlImageDir = controlImagePath() + mControlName + '/' + mControlPathSuffix;
  QDir myDirectory( myControlImageDir );
  const QStringList myList = myDirectory.entryList( QStringList() << QStringLiteral( "*.png" ), QDir::Files | QDir::NoSymLinks );
  const QString myImageHash = imageToHash( diffImageFile );
  // Without this check an unreadable difference image would match an unreadable file in the
  // folder, since both hash to an empty string.
  if ( myImageHash.isEmpty() )
    return false;
  for ( const QString &file : myList )
  {
    // This is the control image itself, not a stored difference.
    if ( file == mControlName + QStringLiteral( ".png" ) )
      continue;
    if ( imageToHash( myControlImageDir + file ) == myImageHash )
    {
      mReport += QStringLiteral( "<p>Anomaly found: %1</p>\n" ).arg( file );
      return true;
    }
  }
  return false;
}

void VlmRenderChecker::emitDashMessage( const VlmDartMeasurement &dashMessage )
{
  // Buffered messages collect in mDashMessages; otherwise each is sent at once.
  if ( mBufferDashMessages )
    mDashMessages << dashMessage;
  else
    dashMessage.send();
}

void VlmRenderChecker::emitDashMessage( const QString &name, VlmDartMeasurement::Type type, const QString &value )
{
  emitDashMessage( VlmDartMeasurement( name, type, value ) );
}

bool VlmRenderChecker::runTest( const QString &testName, unsigned int mismatchCount )
{
  if ( mExpectedImageFile.isEmpty() )
  {
    mReport = QStringLiteral( "<p>No control image set</p>\n" );
    return false;
  }
  QImageReader reader( mExpectedImageFile );
  // Gets the size through the reader, without loading the image into a QImage; the pixels are
  // loaded later in compareImages().
  const QSize expectedSize = reader.size();
  if ( !expectedSize.isValid() )
  {
    mReport = QStringLiteral( "<p>The control image %1 cannot be read</p>\n" ).arg( mExpectedImageFile );
    return false;
  }
  mMatchTarget = static_cast<unsigned int>( expectedSize.width() * expectedSize.height() );
  // A usable output size set by the caller wins; otherwise the map is rendered at the size of the
  // control image. The choice is stored in mMapSettings and so stays in force for later runs until
  // the settings are replaced.
  mMapSettings.setOutputSize( mMapSettings.outputSize().isValid() && !mMapSettings.outputSize().isEmpty() ? mMapSettings.outputSize() : expectedSize );

  QElapsedTimer timer;
  timer.start();
  VlmMapRendererSequentialJob job( mMapSettings );
  job.start();
  job.waitForFinished();
  // Covers the rendering job only, not the saving and comparing that follow.
  mElapsedTime = static_cast<int>( timer.elapsed() );
  QImage image = job.renderedImage();
  if ( image.isNull() )
  {
    mReport = QStringLiteral( "<p>The map could not be rendered</p>\n" );
    return false;
  }
  const QString dir = outputPath();
  if ( dir.isEmpty() )
  {
    mReport = QStringLiteral( "<p>No private folder for the rendered image</p>\n" );
    return false;
  }
  mRenderedImageFile = dir + '/' + safeName( testName ) + QStringLiteral( ".png" );
  if ( !image.save( mRenderedImageFile, "PNG" ) )
  {
    mReport = QStringLiteral( "<p>The rendered image could not be written</p>\n" );
    return false;
  }
  // The image is read back from the saved PNG, so both sides of the comparison come from files.
  return compareImages( testName, mismatchCount );
}

bool VlmRenderChecker::compareImages( const QString &testName, unsigned int mismatchCount, const QString &renderedImageFile )
{
  if ( mExpectedImageFile.isEmpty() )
  {
    mReport = QStringLiteral( "<p>No control image set</p>\n" );
    return false;
  }
  // A path given here replaces the remembered one; runTest() gives none and relies on the file it
  // has just written.
  if ( !renderedImageFile.isEmpty() )
    mRenderedImageFile = renderedImageFile;
  if ( mRenderedImageFile.isEmpty() )
  {
    mReport = QStringLiteral( "<p>No rendered image set</p>\n" );
    return false;
  }

  // Both images get the same 32-bit layout, so their rows can be read as QRgb below. Converting a
  // null image gives a null image, so the checks can wait until the report has been started.
  QImage expected = QImage( mExpectedImageFile ).convertToFormat( QImage::Format_ARGB32 );
  QImage rendered = QImage( mRenderedImageFile ).convertToFormat( QImage::Format_ARGB32 );
  mReport = QStringLiteral( "<h2>%1</h2>\n" ).arg( testName.toHtmlEscaped() );
  if ( expected.isNull() )
  {
    mReport += QStringLiteral( "<p>The control image %1 cannot be read</p>\n" ).arg( mExpectedImageFile.toHtmlEscaped() );
    return false;
  }
  if ( rendered.isNull() )
  {
    mReport += QStringLiteral( "<p>The rendered image %1 cannot be read</p>\n" ).arg( mRenderedImageFile.toHtmlEscaped() );
    return false;
  }

  // Sizes may differ within the configured limits, so only the area common to both images is
  // walked; this keeps the row pointers inside both.
  const int width = std::min( expected.width(), rendered.width() );
  const int height = std::min( expected.height(), rendered.height() );
  mMatchTarget = static_cast<unsigned int>( expected.width() * expected.height() );
  mMismatchCount = 0;

  if ( std::abs( expected.width() - rendered.width() ) > mMaxSizeDifferenceX
       || std::abs( expected.height() - rendered.height() ) > mMaxSizeDifferenceY )
  {
    mReport += QStringLiteral( "<p>Expected size %1x%2, rendered size %3x%4</p>\n" )
               .arg( expected.width() ).arg( expected.height() ).arg( rendered.width() ).arg( rendered.height() );
    // Counts the whole control image as mismatched, because no pixels are compared in this case.
    mMismatchCount = mMatchTarget;
    emitDashMessage( QStringLiteral( "Image size mismatch" ), VlmDartMeasurement::Text, QStringLiteral( "yes" ) );
    return false;
  }

  QImage diff( expected.width(), expected.height(), QImage::Format_ARGB32 );
  // Stored anomalies are matched by the hash of this image, so changing this background or the red
  // used for mismatches would stop them from being recognised.
  diff.fill( qRgba( 152, 219, 249, 255 ) );
  for ( int y = 0; y < height; ++y )
  {
    const QRgb *e = reinterpret_cast<const QRgb *>( expected.constScanLine( y ) );
    const QRgb *r = reinterpret_cast<const QRgb *>( rendered.constScanLine( y ) );
    QRgb *d = reinterpret_cast<QRgb *>( diff.scanLine( y ) );
    for ( int x = 0; x < width; ++x )
    {
      if ( pixelsDiffer( e[x], r[x], mColorTolerance ) )
      {
        ++mMismatchCount;
        d[x] = qRgb( 255, 0, 0 );
      }
    }
  }

  const QString dir = outputPath();
  const QString diffFile = dir.isEmpty() ? QString() : dir + '/' + safeName( testName ) + QStringLiteral( "_result_diff.png" );
  // Saved before the verdict, as isKnownAnomaly() reads the difference image back from disk.
  if ( !diffFile.isEmpty() )
    diff.save( diffFile, "PNG" );

  emitDashMessage( QStringLiteral( "Mismatch Count" ), VlmDartMeasurement::Integer, QStringLiteral( "%1/%2" ).arg( mMismatchCount ).arg( mMatchTarget ) );
  mReport += QStringLiteral( "<p>%1/%2 pixels mismatched (allowed %3, colour tolerance %4)</p>\n" )
             .arg( mMismatchCount ).arg( mMatchTarget ).arg( mismatchCount ).arg( mColorTolerance );

  // The limit is inclusive: with 10 allowed, 10 mismatches pass and 11 do not.
  if ( mMismatchCount <= mismatchCount )
  {
    // A target of 0 turns the time check off. With a target of 200 ms, 200 passes and 201 fails
    // even though the pixels match.
    if ( mElapsedTimeTarget != 0 && mElapsedTime > mElapsedTimeTarget )
    {
      mReport += QStringLiteral( "<p>Rendering took %1 ms, more than the target of %2 ms</p>\n" ).arg( mElapsedTime ).arg( mElapsedTimeTarget );
      return false;
    }
    mReport += QStringLiteral( "<p>Test passed</p>\n" );
    return true;
  }
  // Reached only with too many mismatches. Without a folder for the difference image there is
  // nothing to look up, and the test fails.
  if ( !diffFile.isEmpty() && isKnownAnomaly( diffFile ) )
  {
    mReport += QStringLiteral( "<p>Difference is a known anomaly: test passed</p>\n" );
    return true;
  }
  // The images are reported only for a failed comparison, so that they can be looked at side by
  // side.
  emitDashMessage( QStringLiteral( "Rendered Image" ), VlmDartMeasurement::ImagePng, mRenderedImageFile );
  emitDashMessage( QStringLiteral( "Expected Image" ), VlmDartMeasurement::ImagePng, mExpectedImageFile );
  if ( !diffFile.isEmpty() )
    emitDashMessage( QStringLiteral( "Difference Image" ), VlmDartMeasurement::ImagePng, diffFile );
  mReport += QStringLiteral( "<p>Test failed</p>\n" );
  return false;
}
