#ifndef VLMHILLSHADERENDERER_H
#define VLMHILLSHADERENDERER_H

#include "vlmrasterrenderer.h"

/**
 * Renders one band of an elevation raster as a hillshade: the terrain lit from a light source
 * at an azimuth (degrees clockwise from north) and an altitude (degrees over the horizon),
 * with a vertical exaggeration. Slopes come from Horn's 3 x 3 kernel at the output resolution.
 */
class VELM_CORE_EXPORT VlmHillshadeRenderer : public VlmRasterRenderer
{
  public:
    VlmHillshadeRenderer( VlmRasterInterface *input, int band, double lightAzimuth, double lightAltitude );

    VlmHillshadeRenderer *clone() const override;
    static VlmRasterRenderer *create( const QDomElement &elem, VlmRasterInterface *input );

    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;
    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    QList<int> usesBands() const override;

    int band() const { return mBand; }
    void setBand( int bandNo );
    double azimuth() const { return mLightAzimuth; }
    void setAzimuth( double azimuth ) { mLightAzimuth = azimuth; }
    double altitude() const { return mLightAngle; }
    void setAltitude( double altitude ) { mLightAngle = altitude; }
    double zFactor() const { return mZFactor; }
    void setZFactor( double zfactor ) { mZFactor = zfactor; }
    bool multiDirectional() const { return mMultiDirectional; }
    void setMultiDirectional( bool isMultiDirectional ) { mMultiDirectional = isMultiDirectional; }

  private:
    //! Shades rows x cols cells of in from (firstRow, firstCol) on, cells of cellX x cellY, into out.
    void shade( const VlmRasterBlock &in, int firstRow, int firstCol, int rows, int cols, double cellX, double cellY, VlmRasterBlock &out ) const;

    int mBand;
    double mZFactor = 1.0;
    double mLightAngle;
    double mLightAzimuth;
    bool mMultiDirectional = false;
};

#endif // VLMHILLSHADERENDERER_H
