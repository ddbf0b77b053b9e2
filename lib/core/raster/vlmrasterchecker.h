#ifndef VLMRASTERCHECKER_H
#define VLMRASTERCHECKER_H

#include "velm_core.h"

#include <QString>

/**
 * Compares a raster to be verified with an expected one, band by band and cell by cell, and
 * keeps an HTML report of the comparison. Meant for tests.
 */
class VELM_CORE_EXPORT VlmRasterChecker
{
  public:
    VlmRasterChecker();

    //! Compares the raster of provider \a verifiedKey at \a verifiedUri with the expected one;
    //! true when sizes, extents, bands, data types, no-data values and every cell match.
    bool runTest( const QString &verifiedKey, QString verifiedUri, const QString &expectedKey, QString expectedUri );

    //! The report of the last comparison (HTML).
    QString report() const { return mReport; }

  private:
    QString mReport;
    QString mExpectedUri;
    QString mTestedUri;
    QString mTabStyle;
    QString mCellStyle;
    QString mOkStyle;
    QString mErrStyle;
    QString mErrMsgStyle;

    void error( const QString &header, const QString &message );
    bool compare( double verifiedVal, double expectedVal, double tolerance ) const;
    void compareRow( QString &report, const QString &name, const QString &verified, const QString &expected, bool ok );
};

#endif // VLMRASTERCHECKER_H
