#include "vlmhistogram.h"
#include "vlmfeaturereadcheck.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmfeedback.h"
#include "vlmvectorlayer.h"
#include "vlmstatisticalsummary.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
  // The most bins a histogram is cut into: a million bins are far finer than any chart, and
  // their edges and counts (lists of a few megabytes) fit in memory everywhere. A larger
  // count gives no bins, as a count below one does.
  constexpr int MAX_BINS = 1 << 20;
}

void VlmHistogram::setValues( const QList<double> &values )
{
  mValues.clear();
  mValues.reserve( values.count() );
  for ( double value : values )
  {
    if ( !std::isnan( value ) )
      mValues.append( value );
  }
  prepareValues();
}

bool VlmHistogram::setValues( const VlmVectorLayer *layer, const QString &fieldOrExpression, VlmFeedback *feedback )
{
  mValues.clear();
  bool ok = layer != nullptr;
  if ( ok )
  {
    const VlmFields fields = layer->fields();
    const int fieldIndex = fields.lookupField( fieldOrExpression );
    VlmExpressionContext context;
    std::unique_ptr<VlmExpression> expression;
    VlmFeatureRequest request;
    if ( fieldIndex >= 0 )
    {
      request.setFlags( VlmFeatureRequest::NoGeometry );
      request.setSubsetOfAttributes( QList<int>() << fieldIndex );
    }
    else
    {
      expression.reset( new VlmExpression( fieldOrExpression ) );
      context = layer->createExpressionContext();
      ok = !expression->hasParserError() && expression->prepare( &context );
    }

    if ( ok )
    {
      VlmFeatureIterator it = layer->getFeatures( request );
      VlmFeature feature;
      while ( it.nextFeature( feature ) )
      {
        if ( feedback && feedback->isCanceled() )
        {
          ok = false;
          break;
        }
        QVariant value;
        if ( expression )
        {
          context.setFeature( feature );
          value = expression->evaluate( &context );
          if ( expression->hasEvalError() )
          {
            ok = false;
            break;
          }
        }
        else
          value = feature.attribute( fieldIndex );

        if ( value.isNull() )
          continue;
        bool isNumber = false;
        const double number = value.toDouble( &isNumber );
        if ( isNumber && !std::isnan( number ) )
          mValues.append( number );
      }
      // a histogram of the values that could be read is not the layer's: false, and the layer tells why
      if ( ok && !VlmFeatureReadCheck::finish( it, layer, QObject::tr( "Computing the histogram of %1" ).arg( fieldOrExpression ) ) )
        ok = false;
    }
  }
  if ( !ok )
    mValues.clear();
  prepareValues();
  return ok;
}

void VlmHistogram::prepareValues()
{
  std::sort( mValues.begin(), mValues.end() );

  VlmStatisticalSummary summary( VlmStatisticalSummary::Min | VlmStatisticalSummary::Max | VlmStatisticalSummary::InterQuartileRange );
  summary.calculate( mValues );
  if ( summary.count() == 0 )
  {
    mMin = mMax = mIQR = 0.0;
    return;
  }
  mMin = summary.min();
  mMax = summary.max();
  mIQR = summary.interQuartileRange();
}

double VlmHistogram::optimalBinWidth() const
{
  if ( mValues.isEmpty() )
    return 0.0;
  return 2.0 * mIQR / std::cbrt( static_cast<double>( mValues.count() ) );
}

int VlmHistogram::optimalNumberBins() const
{
  if ( mValues.isEmpty() )
    return 0;
  const double width = optimalBinWidth();
  if ( width <= 0.0 || mMax <= mMin )
    return 1;
  // A tiny width (many equal values around a few outliers) can ask for more bins than an int
  // counts; the count is clamped to the most bins that binEdges() and counts() cut.
  const double bins = std::ceil( ( mMax - mMin ) / width );
  return std::max( 1, static_cast<int>( std::min( bins, static_cast<double>( MAX_BINS ) ) ) );
}

QList<double> VlmHistogram::binEdges( int bins ) const
{
  QList<double> edges;
  if ( bins < 1 || bins > MAX_BINS )
    return edges;
  const double width = ( mMax - mMin ) / bins;
  edges.reserve( bins + 1 );
  for ( int i = 0; i < bins; ++i )
    edges << mMin + width * i;
  edges << mMax;
  return edges;
}

QList<int> VlmHistogram::counts( int bins ) const
{
  QList<int> result;
  if ( bins < 1 || bins > MAX_BINS )
    return result;
  const QList<double> edges = binEdges( bins );
  result.reserve( bins );
  // The values are sorted: walk them once, moving to the next bin as each upper edge is passed.
  int bin = 0;
  int current = 0;
  for ( double value : mValues )
  {
    while ( bin < bins - 1 && value >= edges.at( bin + 1 ) )
    {
      result << current;
      current = 0;
      bin++;
    }
    current++;
  }
  result << current;
  while ( result.count() < bins )
    result << 0;
  return result;
}
