#ifndef VLMRASTERIDENTIFYRESULT_H
#define VLMRASTERIDENTIFYRESULT_H

#include "velm_core.h"
#include "vlmerror.h"
#include "vlmraster.h"

#include <QMap>
#include <QVariant>

/**
 * The result of identifying the values of a raster at a point: a format, the values keyed by
 * band number, extra parameters and, for a failure, an error.
 */
class VELM_CORE_EXPORT VlmRasterIdentifyResult
{
  public:
    //! An invalid, empty result.
    VlmRasterIdentifyResult() = default;
    //! A valid result of \a format holding \a results.
    VlmRasterIdentifyResult( VlmRaster::IdentifyFormat format, const QMap<int, QVariant> &results )
      : mValid( true ), mFormat( format ), mResults( results ) {}
    //! An invalid result carrying \a error.
    VlmRasterIdentifyResult( const VlmError &error ) : mError( error ) {}
    virtual ~VlmRasterIdentifyResult() = default;

    bool isValid() const { return mValid; }
    VlmRaster::IdentifyFormat format() const { return mFormat; }
    QMap<int, QVariant> results() const { return mResults; }
    void setParams( const QMap<QString, QVariant> &params ) { mParams = params; }
    QMap<QString, QVariant> params() const { return mParams; }
    VlmError error() const { return mError; }
    void setError( const VlmError &error ) { mError = error; }

  private:
    bool mValid = false;
    VlmRaster::IdentifyFormat mFormat = VlmRaster::IdentifyFormatUndefined;
    QMap<int, QVariant> mResults;
    QMap<QString, QVariant> mParams;
    VlmError mError;
};

#endif // VLMRASTERIDENTIFYRESULT_H
