#ifndef VLMMULTIRENDERCHECKER_H
#define VLMMULTIRENDERCHECKER_H

#include "velm_core.h"
#include "vlmmapsettings.h"

#include <QString>

/**
 * Compares a rendered map with one or several control images kept in the subfolders of the
 * control directory, each possibly with anomaly images that define acceptable differences.
 */
class VELM_CORE_EXPORT VlmMultiRenderChecker
{
  public:
    VlmMultiRenderChecker() = default;
    virtual ~VlmMultiRenderChecker() = default;

    void setControlName( const QString &name );
    void setControlPathPrefix( const QString &prefix );
    //! An image rendered elsewhere; without one the image is rendered from the map settings.
    void setRenderedImage( const QString &renderedImagePath ) { mRenderedImage = renderedImagePath; }
    void setMapSettings( const VlmMapSettings &mapSettings );
    void setColorTolerance( unsigned int colorTolerance ) { mColorTolerance = colorTolerance; }
    void setSizeTolerance( int xTolerance, int yTolerance )
    {
      mMaxSizeDifferenceX = xTolerance;
      mMaxSizeDifferenceY = yTolerance;
    }
    //! Compares with every control image found; passes when one of them matches.
    bool runTest( const QString &testName, unsigned int mismatchCount = 0 );
    QString report() const { return mReport; }
    QString controlImagePath() const;

  private:
    QString mReport;
    QString mRenderedImage;
    QString mControlName;
    QString mControlPathPrefix;
    unsigned int mColorTolerance = 0;
    int mMaxSizeDifferenceX = 0;
    int mMaxSizeDifferenceY = 0;
    VlmMapSettings mMapSettings;
};

#endif // VLMMULTIRENDERCHECKER_H
