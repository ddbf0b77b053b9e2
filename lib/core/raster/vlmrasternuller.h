#ifndef VLMRASTERNULLER_H
#define VLMRASTERNULLER_H

#include "velm_core.h"
#include "vlmrasterinterface.h"
#include "vlmrasterrange.h"

/**
 * A raster stage that marks the values of given ranges as no data, per band, and can give the
 * output a no-data value of its own.
 */
class VELM_CORE_EXPORT VlmRasterNuller : public VlmRasterInterface
{
  public:
    //! A value range of no data (kept for old projects).
    struct NoData
    {
      double min = 0.0;
      double max = 0.0;
    };

    VlmRasterNuller( VlmRasterInterface *input = nullptr );

    VlmRasterNuller *clone() const override;
    int bandCount() const override;
    Velm::DataType dataType( int bandNo ) const override;
    VlmRasterBlock *block( int bandNo, const VlmRectangle &extent, int width, int height, VlmRasterBlockFeedback *feedback = nullptr ) override;

    void setNoData( int bandNo, const VlmRasterRangeList &noData );
    VlmRasterRangeList noData( int bandNo ) const { return mNoData.value( bandNo > 0 ? bandNo - 1 : -1 ); }

    //! Sets the output no data value.
    void setOutputNoDataValue( int bandNo, double noData );

    void writeXml( QDomDocument &doc, QDomElement &parentElem ) const override;
    void readXml( const QDomElement &filterElem ) override;

  private:
    QVector<VlmRasterRangeList> mNoData;
    QVector<double> mOutputNoData;
    QVector<bool> mHasOutputNoData;
};

#endif // VLMRASTERNULLER_H
