/*
 * Compares a raster under test with an expected one and writes the outcome as an HTML report. Both
 * are opened through the provider registry; if either fails to open, the run ends with an error
 * paragraph. Band count, size and extent are compared first, and a mismatch there stops the run,
 * since the later steps walk both rasters with the same band numbers and cell indexes. Each
 * property then passes through one lambda that adds a table row and folds the result into the
 * overall verdict.
 */
#include "vlmrasterchecker.h"
#include "vlmproviderregistry.h"
#include "vlmrasterblock.h"
#include "vlmrasterdataprovider.h"

#include <cmath>
#include <memory>

// The table draws its top and right borders and each cell its bottom and left ones, so
// neighbouring cells share a single line.
VlmRasterChecker::VlmRasterChecker()
  : mTabStyle( QStringLiteral( "border-spacing: 0px; border-width: 1px 1px 0 0; border-style: solid;" ) )
  , mCellStyle( QStringLiteral( "border-width: 0 0 1px 1px; border-style: solid; font-size: smaller; text-align: center;" ) )
  , mOkStyle( QStringLiteral( "background: #00ff00;" ) )
  , mErrStyle( QStringLiteral( "background: #ff0000;" ) )
  , mErrMsgStyle( QStringLiteral( "color: #ff0000;" ) )
{
}

// Only appends to the report; the caller has to return false itself. Both texts are escaped
// because provider messages and keys may contain markup characters.
void VlmRasterChecker::error( const QString &header, const QString &message )
{
  mReport += QStringLiteral( "<p><span style=\"%1\">%2</span>: %3</p>" ).arg( mErrMsgStyle, header.toHtmlEscaped(), message.toHtmlEscaped() );
}

// Two NaN values count as equal. If only one is NaN, the difference is NaN and the test fails. The
// tolerance is inclusive, so 0 asks finite values to be exactly equal.
bool VlmRasterChecker::compare( double verifiedVal, double expectedVal, double tolerance ) const
{
  if ( std::isnan( verifiedVal ) && std::isnan( expectedVal ) )
    return true;
  return std::fabs( verifiedVal - expectedVal ) <= tolerance;
}

// Only the verified cell is coloured. Passing all strings to one arg() call replaces the places in
// a single pass, so a "%1" inside a value stays as text.
void VlmRasterChecker::compareRow( QString &report, const QString &name, const QString &verified, const QString &expected, bool ok )
{
  report += QStringLiteral( "<tr><td style=\"%1\">%2</td><td style=\"%1 %3\">%4</td><td style=\"%1\">%5</td></tr>" )
            .arg( mCellStyle, name.toHtmlEscaped(), ok ? mOkStyle : mErrStyle, verified.toHtmlEscaped(), expected.toHtmlEscaped() );
}

bool VlmRasterChecker::runTest( const QString &verifiedKey, QString verifiedUri, const QString &expectedKey, QString expectedUri )
{
  // The report covers one run only, so a checker can be used again.
  mReport.clear();
  mTestedUri = verifiedUri;
  mExpectedUri = expectedUri;
  mReport += QStringLiteral( "<h2>Raster comparison</h2><p>Tested: %1<br>Expected: %2</p>" ).arg( verifiedUri.toHtmlEscaped(), expectedUri.toHtmlEscaped() );

  // Returns a provider that the caller owns, or null. A provider that is not a raster provider is
  // deleted here, as nothing else would hold it.
  auto open = []( const QString & key, const QString & uri ) -> VlmRasterDataProvider *
  {
    VlmDataProvider *made = VlmProviderRegistry::instance()->createProvider( key, uri );
    VlmRasterDataProvider *p = dynamic_cast<VlmRasterDataProvider *>( made );
    if ( !p )
      delete made;
    return p;
  };
  std::unique_ptr<VlmRasterDataProvider> verified( open( verifiedKey, verifiedUri ) );
  if ( !verified || !verified->isValid() )
  {
    error( QStringLiteral( "Verified raster" ), verified ? verified->error().summary() : QStringLiteral( "no raster provider " ) + verifiedKey );
    return false;
  }
  std::unique_ptr<VlmRasterDataProvider> expected( open( expectedKey, expectedUri ) );
  if ( !expected || !expected->isValid() )
  {
    error( QStringLiteral( "Expected raster" ), expected ? expected->error().summary() : QStringLiteral( "no raster provider " ) + expectedKey );
    return false;
  }

  bool ok = true;
  QString table = QStringLiteral( "<table style=\"%1\"><tr><th>Property</th><th>Verified</th><th>Expected</th></tr>" ).arg( mTabStyle );
  // Once a row has failed, ok stays false, but later rows are still added, so the table shows
  // further differences too.
  auto row = [&]( const QString & name, const QString & v, const QString & e, bool same )
  {
    compareRow( table, name, v, e, same );
    ok = ok && same;
  };
  row( QStringLiteral( "Band count" ), QString::number( verified->bandCount() ), QString::number( expected->bandCount() ), verified->bandCount() == expected->bandCount() );
  row( QStringLiteral( "Width" ), QString::number( verified->xSize() ), QString::number( expected->xSize() ), verified->xSize() == expected->xSize() );
  row( QStringLiteral( "Height" ), QString::number( verified->ySize() ), QString::number( expected->ySize() ), verified->ySize() == expected->ySize() );
  const VlmRectangle ve = verified->extent();
  const VlmRectangle ee = expected->extent();
  // The tolerance follows the longer side of the expected extent: a side of 10000 units allows
  // 0.00001 units of difference.
  const double tol = std::max( ee.width(), ee.height() ) * 1e-9;
  const bool sameExtent = compare( ve.xMinimum(), ee.xMinimum(), tol ) && compare( ve.yMinimum(), ee.yMinimum(), tol )
                          && compare( ve.xMaximum(), ee.xMaximum(), tol ) && compare( ve.yMaximum(), ee.yMaximum(), tol );
  row( QStringLiteral( "Extent" ), ve.toString(), ee.toString(), sameExtent );
  if ( !ok )
  {
    mReport += table + QStringLiteral( "</table>" );
    return false;
  }

  // Cells are compared for rasters of at most 16 million cells a band.
  const int w = verified->xSize();
  const int h = verified->ySize();
  // The cast comes before the product, which could overflow an int. 4000 x 4000 cells are still
  // read; for a larger raster the bands are judged by data type and no-data value alone.
  const bool readCells = static_cast< double >( w ) * h <= 16.0e6;
  for ( int band = 1; band <= expected->bandCount(); ++band )
  {
    const QString b = QStringLiteral( "Band %1 " ).arg( band );
    row( b + QStringLiteral( "data type" ), QString::number( verified->dataType( band ) ), QString::number( expected->dataType( band ) ),
         verified->dataType( band ) == expected->dataType( band ) );
    const bool vn = verified->sourceHasNoDataValue( band );
    const bool en = expected->sourceHasNoDataValue( band );
    // The values are compared only when both bands have one; a value on one side only is a
    // mismatch.
    row( b + QStringLiteral( "no-data value" ), vn ? QString::number( verified->sourceNoDataValue( band ) ) : QStringLiteral( "none" ),
         en ? QString::number( expected->sourceNoDataValue( band ) ) : QStringLiteral( "none" ),
         vn == en && ( !vn || compare( verified->sourceNoDataValue( band ), expected->sourceNoDataValue( band ), 0 ) ) );
    if ( !readCells )
      continue;
    // Both blocks are requested over the expected extent at the same size, so index i means the
    // same cell in each.
    std::unique_ptr<VlmRasterBlock> vb( verified->block( band, ee, w, h ) );
    std::unique_ptr<VlmRasterBlock> eb( expected->block( band, ee, w, h ) );
    qint64 differing = 0;
    if ( vb && eb && !vb->isEmpty() && !eb->isEmpty() )
    {
      const quint64 n = static_cast< quint64 >( w ) * h;
      for ( quint64 i = 0; i < n; ++i )
      {
        const bool vNo = vb->isNoData( i );
        const bool eNo = eb->isNoData( i );
        // Two no-data cells match whatever values are stored beneath them; a cell that is no data
        // on one side only differs.
        if ( vNo != eNo || ( !vNo && !compare( vb->value( i ), eb->value( i ), 0 ) ) )
          ++differing;
      }
    }
    else
    {
      // -1 marks a band whose blocks could not be compared; it is not 0, so the row below fails
      // the test.
      differing = -1;
    }
    row( b + QStringLiteral( "differing cells" ), differing < 0 ? QStringLiteral( "not read" ) : QString::number( differing ), QStringLiteral( "0" ), differing == 0 );
  }
  mReport += table + QStringLiteral( "</table>" );
  mReport += ok ? QStringLiteral( "<p style=\"%1\">Test passed.</p>" ).arg( mOkStyle ) : QStringLiteral( "<p style=\"%1\">Test failed.</p>" ).arg( mErrStyle );
  return ok;
}
