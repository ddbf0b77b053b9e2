#ifndef VLMRENDERCHECKER_H
#define VLMRENDERCHECKER_H

#include "velm_core.h"
#include "vlmdartmeasurement.h"
#include "vlmmapsettings.h"

#include <QImage>
#include <QString>
#include <QVector>

/**
 * Compares a rendered map (rendered here from map settings, or an image file rendered
 * elsewhere) with one control image: counts the pixels that differ by more than a colour
 * tolerance, allows a size difference, writes a report and collects dashboard measurements.
 *
 * The rendered and difference images are written into a private temporary folder of the
 * process (readable by the user only), never into a shared folder.
 */
class VELM_CORE_EXPORT VlmRenderChecker
{
  public:
    VlmRenderChecker();

    //! The folder of the control images (the test data folder's control_images plus the path prefix).
    QString controlImagePath() const;
    //! The private temporary folder into which rendered and difference images are written.
    static QString outputPath();

    QString report() const { return mReport; }
    //! The share of mismatching pixels, in per cent.
    float matchPercent() const { return static_cast<float>( mMismatchCount ) / static_cast<float>( mMatchTarget ) * 100; }
    unsigned int mismatchCount() const { return mMismatchCount; }
    unsigned int matchTarget() const { return mMatchTarget; }
    int elapsedTime() const { return mElapsedTime; }
    void setElapsedTimeTarget( int target ) { mElapsedTimeTarget = target; }

    //! Base name of the control image: controlImagePath() + name + "/" + name + ".png".
    void setControlName( const QString &name );
    void setControlPathPrefix( const QString &name ) { mControlPathPrefix = name + '/'; }
    void setControlPathSuffix( const QString &name );

    QString imageToHash( const QString &imageFile );
    void setRenderedImage( const QString &imageFileName ) { mRenderedImageFile = imageFileName; }
    QString renderedImage() const { return mRenderedImageFile; }
    QString expectedImageFile() const { return mExpectedImageFile; }

    void setMapSettings( const VlmMapSettings &mapSettings );
    void setColorTolerance( unsigned int colorTolerance ) { mColorTolerance = colorTolerance; }
    void setSizeTolerance( int xTolerance, int yTolerance )
    {
      mMaxSizeDifferenceX = xTolerance;
      mMaxSizeDifferenceY = yTolerance;
    }

    //! Renders with the map settings and compares with the control image; \a mismatchCount pixels may differ.
    bool runTest( const QString &testName, unsigned int mismatchCount = 0 );
    //! Compares the rendered image (set before, or \a renderedImageFile) with the control image.
    bool compareImages( const QString &testName, unsigned int mismatchCount = 0, const QString &renderedImageFile = QString() );
    //! Whether the difference image matches one of the anomaly images kept beside the control image.
    bool isKnownAnomaly( const QString &diffImageFile );

    //! Draws a checkerboard on \a image, so that opacity is visible.
    static void drawBackground( QImage *image );

    void enableDashBuffering( bool enable ) { mBufferDashMessages = enable; }
    QVector<VlmDartMeasurement> dartMeasurements() const { return mDashMessages; }

  private:
    void emitDashMessage( const VlmDartMeasurement &dashMessage );
    void emitDashMessage( const QString &name, VlmDartMeasurement::Type type, const QString &value );

    QString mReport;
    unsigned int mMatchTarget = 0;
    int mElapsedTime = 0;
    QString mRenderedImageFile;
    QString mExpectedImageFile;
    QString mControlName;
    unsigned int mMismatchCount = 0;
    unsigned int mColorTolerance = 0;
    int mMaxSizeDifferenceX = 0;
    int mMaxSizeDifferenceY = 0;
    int mElapsedTimeTarget = 0;
    VlmMapSettings mMapSettings;
    QString mControlPathPrefix;
    QString mControlPathSuffix;
    QVector<VlmDartMeasurement> mDashMessages;
    bool mBufferDashMessages = false;
};

#endif // VLMRENDERCHECKER_H
