/*
 * Sorts features into numeric classes and hands out the symbol of the class their value falls in.
 * For rendering, startRender resolves the class attribute to a field index or a prepared
 * expression, the per-feature lookups use it, and stopRender clears it. Classification reads the
 * layer's values, lets calculateBreaks turn them into ascending upper bounds, rebuilds the ranges
 * and spreads colours or sizes over them. The position of a class in mRanges is its legend key, so
 * moving or deleting classes changes what a key refers to. save() and create() carry the state
 * through XML.
 */
#include "vlmgraduatedsymbolrenderer.h"
#include "vlmfeaturereadcheck.h"

#include "vlmcolorramp.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmfeature.h"
#include "vlmfeatureiterator.h"
#include "vlmlinesymbol.h"
#include "vlmmarkersymbol.h"
#include "vlmreadwritecontext.h"
#include "vlmrendercontext.h"
#include "vlmrenderersld_p.h"
#include "vlmsymbollayerutils.h"
#include "vlmvectorlayer.h"

#include <algorithm>
#include <cmath>
#include <limits>

VlmGraduatedSymbolRenderer::VlmGraduatedSymbolRenderer( const QString &attrName, const VlmRangeList &ranges )
  : VlmFeatureRenderer( QStringLiteral( "graduatedSymbol" ) )
  , mAttrName( attrName )
{
  for ( const VlmRendererRange &range : ranges )
    mRanges << range;
}

VlmGraduatedSymbolRenderer::~VlmGraduatedSymbolRenderer()
{
  mDataDefinedSizeLegend.reset();
}

// Takes ownership of settings. Passing the object already held does nothing, since resetting to
// the same pointer would delete it.
void VlmGraduatedSymbolRenderer::setDataDefinedSizeLegend( VlmDataDefinedSizeLegend *settings )
{
  if ( settings != mDataDefinedSizeLegend.get() )
    mDataDefinedSizeLegend.reset( settings );
}

VlmDataDefinedSizeLegend *VlmGraduatedSymbolRenderer::dataDefinedSizeLegend() const
{
  return mDataDefinedSizeLegend.get();
}

// Returns the first matching class in list order, or -1 when the value lies in a gap or outside
// the classes. The order of mRanges therefore decides between overlapping classes.
int VlmGraduatedSymbolRenderer::rangeIndexForValue( double value ) const
{
  // An infinite value could otherwise match a class with an infinite bound.
  if ( !std::isfinite( value ) )
    return -1;
  for ( int i = 0; i < mRanges.count(); ++i )
  {
    const VlmRendererRange &range = mRanges.at( i );
    // Both bounds are inclusive, so a bound shared by two classes belongs to the earlier one: with
    // 0 to 10 and 10 to 20, the value 10 gives index 0.
    if ( range.lowerValue() <= value && value <= range.upperValue() )
      return i;
  }
  return -1;
}

VlmSymbol *VlmGraduatedSymbolRenderer::symbolForValue( double value ) const
{
  const int idx = rangeIndexForValue( value );
  if ( idx < 0 )
    return nullptr;
  const VlmRendererRange &range = mRanges.at( idx );
  // A class switched off yields no symbol, except while mCounting is set, when hidden classes have
  // to be found too.
  return range.renderState() || mCounting ? range.symbol() : nullptr;
}

// Ignores the render state, so a value in a hidden class still has a key.
QString VlmGraduatedSymbolRenderer::legendKeyForValue( double value ) const
{
  const int idx = rangeIndexForValue( value );
  return idx < 0 ? QString() : QString::number( idx );
}

// Tries three sources in turn: the field index and the prepared expression that startRender left
// behind, then a lookup from scratch for calls made outside a render. The last one parses the
// expression again on each call and is much slower.
QVariant VlmGraduatedSymbolRenderer::valueForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  if ( mAttrNum >= 0 )
    return feature.attribute( mAttrNum );
  if ( mExpression )
  {
    // Changes the render context's own expression context, which startRender gave the fields and a
    // feature scope.
    context.expressionContext().setFeature( feature );
    return mExpression->evaluate( &context.expressionContext() );
  }
  const int idx = feature.fields().lookupField( mAttrName );
  if ( idx >= 0 )
    return feature.attribute( idx );
  VlmExpression exp( mAttrName );
  // Works on a copy, so the caller's context does not keep this feature and its fields.
  VlmExpressionContext ctx = context.expressionContext();
  vlmEnsureFeatureScope( ctx );
  ctx.setFeature( feature );
  ctx.setFields( feature.fields() );
  exp.prepare( &ctx );
  return exp.evaluate( &ctx );
}

// Gives -1 for a null value and for one that does not convert to a number. Text such as "12.5"
// does convert and is classified.
int VlmGraduatedSymbolRenderer::rangeIndexForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  const QVariant value = valueForFeature( feature, context );
  if ( value.isNull() )
    return -1;
  bool ok = false;
  const double v = value.toDouble( &ok );
  return ok ? rangeIndexForValue( v ) : -1;
}

VlmSymbol *VlmGraduatedSymbolRenderer::originalSymbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  const int idx = rangeIndexForFeature( feature, context );
  if ( idx < 0 )
    return nullptr;
  const VlmRendererRange &range = mRanges.at( idx );
  return range.renderState() || mCounting ? range.symbol() : nullptr;
}

VlmSymbol *VlmGraduatedSymbolRenderer::symbolForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  return originalSymbolForFeature( feature, context );
}

// Returns the key whether or not the class is switched on, unlike originalSymbolForFeature.
QSet<QString> VlmGraduatedSymbolRenderer::legendKeysForFeature( const VlmFeature &feature, VlmRenderContext &context ) const
{
  const int idx = rangeIndexForFeature( feature, context );
  if ( idx < 0 )
    return QSet<QString>();
  return QSet<QString>() << QString::number( idx );
}

// Must run before the features are rendered and be paired with stopRender, which resets the state
// set here.
void VlmGraduatedSymbolRenderer::startRender( VlmRenderContext &context, const VlmFields &fields )
{
  VlmFeatureRenderer::startRender( context, fields );
  mAttrNum = fields.lookupField( mAttrName );
  mExpression.reset();
  // A name that matches no field is taken as an expression. It is prepared once here, after the
  // fields are in the context, so that each feature needs only an evaluation.
  if ( mAttrNum == -1 && !mAttrName.isEmpty() )
  {
    mExpression.reset( new VlmExpression( mAttrName ) );
    vlmEnsureFeatureScope( context.expressionContext() );
    context.expressionContext().setFields( fields );
    mExpression->prepare( &context.expressionContext() );
  }
  // Symbols of hidden classes are started too, since the lookups return them while mCounting is
  // set.
  for ( const VlmRendererRange &range : qAsConst( mRanges ) )
  {
    if ( range.symbol() )
      range.symbol()->startRender( context, fields );
  }
}

void VlmGraduatedSymbolRenderer::stopRender( VlmRenderContext &context )
{
  VlmFeatureRenderer::stopRender( context );
  for ( const VlmRendererRange &range : qAsConst( mRanges ) )
  {
    if ( range.symbol() )
      range.symbol()->stopRender( context );
  }
  // Without this reset, later calls to valueForFeature would go on using an index or an expression
  // that belongs to the finished render.
  mExpression.reset();
  mAttrNum = -1;
}

// Joins the columns behind the class attribute with those the class symbols use themselves, hidden
// classes included.
QSet<QString> VlmGraduatedSymbolRenderer::usedAttributes( const VlmRenderContext &context ) const
{
  QSet<QString> attributes = columnsOfFieldOrExpression( mAttrName );
  for ( const VlmRendererRange &range : mRanges )
  {
    if ( range.symbol() )
      attributes.unite( range.symbol()->usedAttributes( context ) );
  }
  return attributes;
}

bool VlmGraduatedSymbolRenderer::filterNeedsGeometry() const
{
  return fieldOrExpressionNeedsGeometry( mAttrName );
}

// On a bad index the symbol is not passed to any range, so it is still the caller's to free.
bool VlmGraduatedSymbolRenderer::updateRangeSymbol( int rangeIndex, VlmSymbol *symbol )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
    return false;
  mRanges[rangeIndex].setSymbol( symbol );
  return true;
}

bool VlmGraduatedSymbolRenderer::updateRangeLabel( int rangeIndex, const QString &label )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
    return false;
  mRanges[rangeIndex].setLabel( label );
  return true;
}

// Changes one bound and leaves the neighbouring class alone, so the caller has to adjust that one
// if the classes are to stay adjacent.
bool VlmGraduatedSymbolRenderer::updateRangeUpperValue( int rangeIndex, double value )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
    return false;
  VlmRendererRange &range = mRanges[rangeIndex];
  // Compared before the value changes: a label that equals the generated text follows the new
  // bounds, while one typed by the user is kept. After the change the old text could no longer be
  // recognised.
  const bool isDefaultLabel = range.label() == mLabelFormat.labelForRange( range );
  range.setUpperValue( value );
  if ( isDefaultLabel )
    range.setLabel( mLabelFormat.labelForRange( range ) );
  return true;
}

bool VlmGraduatedSymbolRenderer::updateRangeLowerValue( int rangeIndex, double value )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
    return false;
  VlmRendererRange &range = mRanges[rangeIndex];
  // The label is tested against the old bounds first, as in updateRangeUpperValue.
  const bool isDefaultLabel = range.label() == mLabelFormat.labelForRange( range );
  range.setLowerValue( value );
  if ( isDefaultLabel )
    range.setLabel( mLabelFormat.labelForRange( range ) );
  return true;
}

bool VlmGraduatedSymbolRenderer::updateRangeRenderState( int rangeIndex, bool value )
{
  if ( rangeIndex < 0 || rangeIndex >= mRanges.size() )
    return false;
  mRanges[rangeIndex].setRenderState( value );
  return true;
}

QString VlmGraduatedSymbolRenderer::dump() const
{
  QString s = QStringLiteral( "GRADUATED: attr %1\n" ).arg( mAttrName );
  for ( const VlmRendererRange &range : mRanges )
    s += range.dump();
  return s;
}

// The source symbol, the ramp and the size legend are cloned, because the setters take ownership
// and two renderers must not own the same object.
VlmGraduatedSymbolRenderer *VlmGraduatedSymbolRenderer::clone() const
{
  VlmGraduatedSymbolRenderer *r = new VlmGraduatedSymbolRenderer( mAttrName, mRanges );
  r->setMode( mMode );
  r->setUseSymmetricMode( mUseSymmetricMode );
  r->setSymmetryPoint( mSymmetryPoint );
  r->setAstride( mAstride );
  r->mListForCboPrettyBreaks = mListForCboPrettyBreaks;
  if ( mSourceSymbol )
    r->setSourceSymbol( mSourceSymbol->clone() );
  if ( mSourceColorRamp )
    r->setSourceColorRamp( mSourceColorRamp->clone() );
  if ( mDataDefinedSizeLegend )
    r->setDataDefinedSizeLegend( new VlmDataDefinedSizeLegend( *mDataDefinedSizeLegend ) );
  r->setLabelFormat( labelFormat() );
  r->setGraduatedMethod( graduatedMethod() );
  copyRendererData( r );
  return r;
}

void VlmGraduatedSymbolRenderer::toSld( QDomDocument &doc, QDomElement &element, const QMap<QString, QString> &props ) const
{
  QMap<QString, QString> newProps = props;
  // Works on a copy of the caller's map, which tells the ranges the attribute and the method they
  // are written for.
  newProps[QStringLiteral( "attribute" )] = mAttrName;
  newProps[QStringLiteral( "method" )] = graduatedMethod() == GraduatedSize ? QStringLiteral( "GraduatedSize" ) : QStringLiteral( "GraduatedColor" );
  bool first = true;
  for ( const VlmRendererRange &range : mRanges )
  {
    // The flag is true for the first range and false for those after it.
    range.toSld( doc, element, newProps, first );
    first = false;
  }
}

VlmSymbolList VlmGraduatedSymbolRenderer::symbols( VlmRenderContext &context ) const
{
  Q_UNUSED( context )
  VlmSymbolList list;
  for ( const VlmRendererRange &range : mRanges )
  {
    if ( range.symbol() )
      list.append( range.symbol() );
  }
  return list;
}

// ---------------------------------------------------------------------------------------------
// Classification

namespace
{
  // The most classes a classification makes: far more than a legend can show, and few enough
  // that the breaks of any count (a list of doubles) fit in a few megabytes. A larger count
  // gives no breaks, as a count below one does (values that are all equal still give their
  // one class).
  constexpr int MAX_CLASSES = 1 << 20;

  // Appends an inner break, above the minimum, the last break and below the maximum: with a
  // step finer than the spacing of the doubles, consecutive breaks round to the same value
  // (an empty class).
  void appendBreak( QList<double> &breaks, double value, double minimum, double maximum )
  {
    // Expects ascending calls: a value not above the last break is dropped. With minimum 0,
    // maximum 10 and a last break of 4, the value 6 is added, while 4 and 10 are not.
    if ( value > minimum && value < maximum && ( breaks.isEmpty() || value > breaks.last() ) )
      breaks << value;
  }

  // The number of whole steps k >= 0 with k * step < span, at most limit + 1.
  int stepsWithin( double span, double step, int limit )
  {
    // Written as a negation so that a NaN span also gives 0.
    if ( !( span > 0 ) )
      return 0;
    const double n = std::ceil( span / step );
    // With a span of 5 and a step of 2 the steps 0, 2 and 4 fit, and ceil(2.5) = 3. The quotient
    // is capped while still a double, since casting a huge one to int would be undefined.
    return static_cast<int>( std::min( n, static_cast<double>( limit ) + 1 ) );
  }

  // Expects ascending values and returns one upper bound for each class, the last being the
  // maximum. Data with many equal values can yield equal breaks, which are left in place.
  QList<double> quantileBreaks( const QList<double> &sorted, int classes )
  {
    // linear interpolation between the order statistics around each quantile
    QList<double> breaks;
    const int n = sorted.count();
    if ( n == 0 || classes < 1 )
      return breaks;
    for ( int i = 1; i < classes; ++i )
    {
      const double q = static_cast<double>( i ) / classes;
      // For the values 0, 10, 20, 30 and two classes, pos is 0.5 * 3 = 1.5, halfway between 10 and
      // 20, so the break is 15. The maximum, 30, follows as the last break.
      const double pos = q * ( n - 1 );
      const int lo = static_cast<int>( std::floor( pos ) );
      // Keeps the upper neighbour inside the list, which matters when there is just one value.
      const int hi = std::min( lo + 1, n - 1 );
      const double frac = pos - lo;
      breaks << sorted.at( lo ) + frac * ( sorted.at( hi ) - sorted.at( lo ) );
    }
    breaks << sorted.last();
    return breaks;
  }

  // Expects ascending values. The run time grows with the number of classes times the square of
  // the number of values, which is why large inputs are thinned out first. The result may hold
  // fewer breaks than classes.
  QList<double> jenksBreaks( const QList<double> &sortedAll, int classes )
  {
    // Fisher's optimal partition of the sorted values into classes minimising the summed
    // squared deviations from the class means (dynamic programming over prefix sums).
    QList<double> breaks;
    if ( sortedAll.isEmpty() || classes < 1 )
      return breaks;
    // large inputs are sampled evenly over their order statistics (first and last kept)
    const int maximumSize = 3000;
    QVector<double> x;
    if ( sortedAll.count() > maximumSize )
    {
      x.reserve( maximumSize );
      for ( int i = 0; i < maximumSize; ++i )
        x << sortedAll.at( static_cast<int>( std::llround( static_cast<double>( i ) * ( sortedAll.count() - 1 ) / ( maximumSize - 1 ) ) ) );
    }
    else
      x = sortedAll.toVector();
    const int n = x.size();
    // A class needs at least one value, so there cannot be more classes than values.
    const int k = std::min( classes, n );
    if ( k <= 1 )
      return QList<double>() << x.last();

    // s1 sums the values and s2 their squares, each with a leading 0, so the sum over i..j is a
    // single subtraction: s1[j + 1] - s1[i].
    QVector<double> s1( n + 1, 0.0 ), s2( n + 1, 0.0 );
    for ( int i = 0; i < n; ++i )
    {
      s1[i + 1] = s1[i] + x[i];
      s2[i + 1] = s2[i] + x[i] * x[i];
    }
    // cost of one class over values i..j (inclusive, 0-based)
    auto ssd = [&]( int i, int j ) -> double
    {
      const double w = j - i + 1;
      const double s = s1[j + 1] - s1[i];
      // The squared deviations from the mean equal the sum of squares minus the squared sum
      // divided by the count. Rounding can push this slightly below zero, which max() corrects.
      return std::max( 0.0, ( s2[j + 1] - s2[i] ) - s * s / w );
    };
    const double inf = std::numeric_limits<double>::infinity();
    // cost[c][j]: best cost of c+1 classes over values 0..j; from[c][j]: first index of the last class
    QVector<QVector<double>> cost( k, QVector<double>( n, inf ) );
    QVector<QVector<int>> from( k, QVector<int>( n, 0 ) );
    for ( int j = 0; j < n; ++j )
      cost[0][j] = ssd( 0, j );
    // Adds one class at a time: the best split of 0..j into c + 1 classes is the best split of
    // 0..i-1 into c classes plus one last class i..j, minimised over i.
    for ( int c = 1; c < k; ++c )
    {
      // Starts at c because c + 1 classes need at least c + 1 values; the entries before that stay
      // infinite.
      for ( int j = c; j < n; ++j )
      {
        double best = inf;
        int bestI = c;
        for ( int i = c; i <= j; ++i )
        {
          const double v = cost[c - 1][i - 1] + ssd( i, j );
          // The strict comparison keeps the earliest start when two splits cost the same.
          if ( v < best )
          {
            best = v;
            bestI = i;
          }
        }
        cost[c][j] = best;
        from[c][j] = bestI;
      }
    }
    // walk back: the upper value of each class
    QList<double> uppers;
    // For 1, 2, 10, 11 and two classes the last class starts at index 2, so 11 is taken, j becomes
    // 1 and 2 becomes the bound of the first class. The breaks are 2 and 11.
    int j = n - 1;
    for ( int c = k - 1; c >= 1; --c )
    {
      const int i = from[c][j];
      uppers.prepend( x[j] );
      j = i - 1;
    }
    uppers.prepend( x[j] );
    // equal values on both sides of a break give empty classes: drop repeated breaks
    for ( const double b : qAsConst( uppers ) )
    {
      if ( breaks.isEmpty() || b > breaks.last() )
        breaks << b;
    }
    return breaks;
  }
}

// Trims the inner breaks so that they reach equally far on both sides of the symmetry point. For
// 10, 20, 30, 40, 50, 60, 70 around 30 the reach is 20 below and 30 above; the smaller wins, 60
// goes, and the last break 70 stays. With astride, 30 goes as well.
void VlmGraduatedSymbolRenderer::makeBreaksSymmetric( QList<double> &breaks, double symmetryPoint, bool astride )
{
  if ( breaks.size() < 2 )
    return;
  std::sort( breaks.begin(), breaks.end() );
  // the last break is the maximum; the inner breaks decide the balance
  const double maximum = breaks.last();
  QList<double> inner = breaks.mid( 0, breaks.size() - 1 );
  double below = 0, above = 0;
  for ( const double b : qAsConst( inner ) )
  {
    if ( b < symmetryPoint )
      below = std::max( below, symmetryPoint - b );
    else if ( b > symmetryPoint )
      above = std::max( above, b - symmetryPoint );
  }
  // If one side has no inner break, the reach is 0 and just a break on the symmetry point itself
  // can remain.
  const double reach = std::min( below, above );
  // Tolerance relative to the spread of the breaks, so that breaks mirrored around the point are
  // not lost to rounding.
  const double eps = std::fabs( maximum - breaks.first() ) * 1e-9;
  QList<double> result;
  for ( const double b : qAsConst( inner ) )
  {
    const double d = std::fabs( b - symmetryPoint );
    // A break on the symmetry point separates two classes there; with astride it is dropped, which
    // merges them into one class spanning the point.
    if ( d <= eps )
    {
      if ( !astride )
        result << b;
      continue;
    }
    if ( d <= reach + eps )
      result << b;
  }
  // The maximum is exempt from the trimming, as the last class would otherwise not reach the
  // highest value.
  result << maximum;
  breaks = result;
}

// Returns ascending upper bounds ending in the maximum, without the minimum. Bounds that are not
// finite or are reversed, or a count below one, give an empty list. In symmetric mode the number
// of classes can differ from the count asked for.
QList<double> VlmGraduatedSymbolRenderer::calcEqualIntervalBreaks( double minimum, double maximum, int classes, bool useSymmetricMode, double symmetryPoint, bool astride )
{
  QList<double> breaks;
  if ( classes < 1 || !std::isfinite( minimum ) || !std::isfinite( maximum ) || maximum < minimum )
    return breaks;
  // A range of a single value is one class, whatever the count asked for.
  if ( minimum == maximum )
    return breaks << maximum;
  if ( classes > MAX_CLASSES )
    return breaks;
  // Halved before the subtraction: the width of [-DBL_MAX, DBL_MAX] overflows.
  const double step = 2 * ( maximum / 2 - minimum / 2 ) / classes;
  // A pivot on or outside the bounds has values on one side at most, so the plain division is
  // used. A step that rounds to zero or is not finite ends up here too.
  if ( !useSymmetricMode || symmetryPoint <= minimum || symmetryPoint >= maximum || !( step > 0 ) || !std::isfinite( step ) )
  {
    // From 0 to 10 in five classes the step is 2 and the loop adds 2, 4, 6 and 8. Each break is
    // computed from the minimum, so rounding errors do not add up, and the exact maximum is added
    // last.
    for ( int i = 1; i < classes; ++i )
      appendBreak( breaks, minimum + i * step, minimum, maximum );
    breaks << maximum;
    return breaks;
  }
  // classes of the same width on both sides of the pivot (astride: one class centred on it);
  // each break is counted from the pivot, so that a step below the spacing of the doubles
  // near the pivot cannot stall the walk
  const double offset = astride ? step / 2 : 0.0;
  // Keeps out a break that would fall on the minimum or maximum but for a rounding error, and with
  // it a sliver of a class.
  const double margin = step * 1e-9;
  // The highest break of the lower half: the pivot itself, or half a step under it with astride.
  // From 0 to 10 in five classes around 4, the lower half is 2, 4, or with astride 1, 3.
  const double top = symmetryPoint - offset;
  const int below = stepsWithin( top - ( minimum + margin ), step, classes );
  QList<double> lower;
  // Runs from the farthest break back to the pivot, so the breaks come out ascending, as
  // appendBreak requires.
  for ( int k = below - 1; k >= 0; --k )
    appendBreak( lower, top - k * step, minimum, maximum );
  // Without astride the pivot is already the last break of the lower half, so the upper half
  // starts one step above it. In the example it adds 6 and 8, or with astride 5, 7 and 9.
  const double first = symmetryPoint + ( astride ? offset : step );
  const int above = stepsWithin( ( maximum - margin ) - first, step, classes );
  for ( int k = 0; k < above; ++k )
    appendBreak( lower, first + k * step, minimum, maximum );
  breaks << lower << maximum;
  // Cuts the longer side: 2, 4, 6, 8, 10 around 4 becomes 2, 4, 6, 10. Astride is passed as false
  // because the class centred on the pivot is already built into the breaks.
  makeBreaksSymmetric( breaks, symmetryPoint, false );
  return breaks;
}

// Turns raw values into ascending upper class bounds, with the lower bound of the first class
// returned through firstLower. Without finite values or with a count below one the list is empty
// and firstLower is not written.
QList<double> VlmGraduatedSymbolRenderer::calculateBreaks( QList<double> values, Mode mode, int nclasses, bool useSymmetricMode, double symmetryPoint, bool astride, double *firstLower )
{
  QList<double> finite;
  // NaN has to go before the sort, because it breaks the ordering std::sort relies on; infinite
  // values would spoil the bounds.
  for ( const double v : qAsConst( values ) )
    if ( std::isfinite( v ) )
      finite << v;
  std::sort( finite.begin(), finite.end() );
  QList<double> breaks;
  if ( finite.isEmpty() || nclasses < 1 )
    return breaks;
  const double minimum = finite.first();
  const double maximum = finite.last();
  // Set ahead of the early returns below, so the single class of equal values gets its lower bound
  // too. Pretty mode may replace it.
  if ( firstLower )
    *firstLower = minimum;
  if ( minimum == maximum )
    return breaks << maximum;
  if ( nclasses > MAX_CLASSES )
    return breaks;

  switch ( mode )
  {
    case EqualInterval:
      breaks = calcEqualIntervalBreaks( minimum, maximum, nclasses, useSymmetricMode, symmetryPoint, astride );
      break;
    case Pretty:
    {
      QList<double> pretty = VlmSymbolLayerUtils::prettyBreaks( minimum, maximum, nclasses );
      if ( pretty.size() < 2 )
        return breaks << maximum;
      // Pretty breaks include their own starting value, which becomes the lower bound of the first
      // class in place of the minimum. From 0, 20, 40, 60 the first class starts at 0 and the
      // upper bounds are 20, 40 and 60.
      if ( firstLower )
        *firstLower = pretty.first();
      breaks = pretty.mid( 1 );
      if ( useSymmetricMode && symmetryPoint > minimum && symmetryPoint < maximum )
      {
        // Makes sure there is a break on the symmetry point. With astride makeBreaksSymmetric
        // takes it out again, so the classes on either side of it join.
        if ( !breaks.contains( symmetryPoint ) )
        {
          breaks << symmetryPoint;
          std::sort( breaks.begin(), breaks.end() );
        }
        makeBreaksSymmetric( breaks, symmetryPoint, astride );
      }
      break;
    }
    case Quantile:
      breaks = quantileBreaks( finite, nclasses );
      break;
    case Jenks:
      breaks = jenksBreaks( finite, nclasses );
      break;
    case StdDev:
    {
      const int n = finite.count();
      double mean = 0;
      for ( const double v : qAsConst( finite ) )
        mean += v;
      mean /= n;
      double var = 0;
      for ( const double v : qAsConst( finite ) )
        var += ( v - mean ) * ( v - mean );
      // Population standard deviation, dividing by n and not by n - 1.
      const double stdDev = std::sqrt( var / n );
      // The symmetry point replaces the mean as the zero of the scale, but the deviation is still
      // measured around the mean.
      const double pivot = useSymmetricMode ? symmetryPoint : mean;
      if ( stdDev <= 0 )
        return breaks << maximum;
      // breaks at whole or half standard deviations from the pivot, chosen by pretty breaks
      QList<double> units = VlmSymbolLayerUtils::prettyBreaks( ( minimum - pivot ) / stdDev, ( maximum - pivot ) / stdDev, nclasses );
      for ( const double u : qAsConst( units ) )
      {
        // Converts a break from deviations back to the scale of the values: with a pivot of 50 and
        // a deviation of 10, the unit -1 becomes 40. Breaks at or beyond the extremes are dropped,
        // and the maximum closes the list.
        const double b = pivot + u * stdDev;
        if ( b > minimum && b < maximum )
          breaks << b;
      }
      breaks << maximum;
      if ( useSymmetricMode )
        makeBreaksSymmetric( breaks, symmetryPoint, astride );
      break;
    }
    // Custom has no rule of its own here and gets plain equal intervals, ignoring the symmetry
    // settings.
    case Custom:
      breaks = calcEqualIntervalBreaks( minimum, maximum, nclasses, false, 0, false );
      break;
  }
  return breaks;
}

// Rebuilds the classes from the values of vlayer. The mode and symmetry settings are stored first,
// so they change even when a bad expression or a failed read leaves the old classes in place.
// Nothing happens without a layer or an attribute.
void VlmGraduatedSymbolRenderer::updateClasses( VlmVectorLayer *vlayer, Mode mode, int nclasses, bool useSymmetricMode, double symmetryPoint, bool astride )
{
  if ( !vlayer || mAttrName.isEmpty() )
    return;
  setMode( mode );
  setUseSymmetricMode( useSymmetricMode );
  setSymmetryPoint( symmetryPoint );
  setAstride( astride );

  // the values of the layer, of a field or an expression
  QList<double> values;
  const VlmFields fields = vlayer->fields();
  const int attrNum = fields.lookupField( mAttrName );
  VlmFeatureRequest request;
  std::unique_ptr<VlmExpression> expression;
  VlmExpressionContext context = vlayer->createExpressionContext();
  vlmEnsureFeatureScope( context );
  context.setFields( fields );
  // A plain field needs neither the geometry nor the other attributes, which keeps the scan cheap.
  // An expression may use any attribute, so it skips the geometry at most.
  if ( attrNum >= 0 )
    request.setFlags( VlmFeatureRequest::NoGeometry ).setSubsetOfAttributes( QList<int>() << attrNum );
  else
  {
    expression.reset( new VlmExpression( mAttrName ) );
    if ( expression->hasParserError() )
      return;
    expression->prepare( &context );
    if ( !expression->needsGeometry() )
      request.setFlags( VlmFeatureRequest::NoGeometry );
  }
  VlmFeatureIterator it = vlayer->getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    QVariant v;
    if ( attrNum >= 0 )
      v = f.attribute( attrNum );
    else
    {
      context.setFeature( f );
      v = expression->evaluate( &context );
    }
    // Nulls and values that are not finite numbers take no part in the classification.
    if ( v.isNull() )
      continue;
    bool ok = false;
    const double d = v.toDouble( &ok );
    if ( ok && std::isfinite( d ) )
      values << d;
  }
  // classes of the values that could be read are not the layer's: the classes stay as they were
  if ( !VlmFeatureReadCheck::finish( it, vlayer, QObject::tr( "Classifying the values of %1" ).arg( mAttrName ) ) )
    return;

  double lower = 0;
  const QList<double> breaks = calculateBreaks( values, mode, nclasses, useSymmetricMode, symmetryPoint, astride, &lower );
  // Deleted only after the values were read successfully. If calculateBreaks finds no breaks, the
  // renderer is left without classes.
  deleteAllClasses();
  // Each upper bound is also the lower bound of the next class: a lower bound of 0 with the breaks
  // 10 and 20 gives 0 to 10 and 10 to 20, without a gap.
  for ( const double upper : breaks )
  {
    // Each class gets a symbol of its own, since colour or size is set on it separately
    // afterwards.
    VlmSymbol *s = mSourceSymbol ? mSourceSymbol->clone() : VlmSymbol::defaultSymbol( vlayer->geometryType() );
    const VlmRendererRange range( lower, upper, s, QString() );
    mRanges << range;
    mRanges.last().setLabel( mLabelFormat.labelForRange( lower, upper ) );
    lower = upper;
  }
  updateRangeSymbols();
}

// Spreads the look over the classes again after their number changed. Passing null keeps the
// current ramp; sizes are spread between the smallest and largest size the classes have now.
void VlmGraduatedSymbolRenderer::updateRangeSymbols()
{
  if ( mGraduatedMethod == GraduatedColor )
    updateColorRamp( nullptr );
  else
    setSymbolSizes( minSymbolSize(), maxSymbolSize() );
}

void VlmGraduatedSymbolRenderer::setLabelFormat( const VlmRendererRangeLabelFormat &labelFormat, bool updateRanges )
{
  if ( updateRanges )
  {
    for ( VlmRendererRange &range : mRanges )
    {
      // Recognises generated labels by comparing them with the old format, so mLabelFormat may be
      // replaced only after this loop. Labels edited by hand are kept.
      if ( range.label() == mLabelFormat.labelForRange( range ) )
        range.setLabel( labelFormat.labelForRange( range ) );
    }
  }
  mLabelFormat = labelFormat;
}

void VlmGraduatedSymbolRenderer::calculateLabelPrecision( bool updateRanges )
{
  // enough decimal places to tell the bounds of the narrowest class apart
  double minClassRange = 0.0;
  for ( const VlmRendererRange &rendererRange : qAsConst( mRanges ) )
  {
    const double range = rendererRange.upperValue() - rendererRange.lowerValue();
    // Empty classes have no width and would otherwise force the highest precision.
    if ( range <= 0.0 )
      continue;
    if ( minClassRange == 0.0 || range < minClassRange )
      minClassRange = range;
  }
  if ( minClassRange <= 0.0 )
    return;
  // Starts at ten decimals and drops one for each factor of ten the narrowest class allows. A
  // width of 0.5 stops at 2 decimals, since 0.99 is no longer below it; a width of 10 goes down to
  // 0.
  int ndp = 10;
  double nextDpMinRange = 0.0000000099;
  while ( ndp > 0 && nextDpMinRange < minClassRange )
  {
    ndp--;
    nextDpMinRange *= 10.0;
  }
  // Changes a copy, because setLabelFormat still needs the old format to recognise the generated
  // labels.
  VlmRendererRangeLabelFormat format = mLabelFormat;
  format.setPrecision( ndp );
  setLabelFormat( format, updateRanges );
}

// Takes ownership of symbol and ramp through the setters; the caller owns the returned renderer.
VlmGraduatedSymbolRenderer *VlmGraduatedSymbolRenderer::createRenderer( VlmVectorLayer *vlayer, const QString &attrName, int classes, Mode mode, VlmSymbol *symbol,
    VlmColorRamp *ramp, const VlmRendererRangeLabelFormat &labelFormat, bool useSymmetricMode, double symmetryPoint,
    const QStringList &listForCboPrettyBreaks, bool astride )
{
  VlmGraduatedSymbolRenderer *r = new VlmGraduatedSymbolRenderer( attrName );
  r->setSourceSymbol( symbol );
  r->setSourceColorRamp( ramp );
  // The symbol, the ramp and the format have to be set before updateClasses, which uses them for
  // the new classes.
  r->setLabelFormat( labelFormat );
  r->mListForCboPrettyBreaks = listForCboPrettyBreaks;
  r->updateClasses( vlayer, mode, classes, useSymmetricMode, symmetryPoint, astride );
  // updateClasses returns before it stores the mode when there is no layer or no attribute, so the
  // mode is set again here.
  r->setMode( mode );
  return r;
}

void VlmGraduatedSymbolRenderer::setSourceSymbol( VlmSymbol *sym )
{
  if ( sym != mSourceSymbol.get() )
    mSourceSymbol.reset( sym );
}

void VlmGraduatedSymbolRenderer::setSourceColorRamp( VlmColorRamp *ramp )
{
  if ( ramp != mSourceColorRamp.get() )
    mSourceColorRamp.reset( ramp );
}

// Takes ownership of a ramp passed in, while null recolours the classes with the current one. Does
// nothing if there is no ramp at all.
void VlmGraduatedSymbolRenderer::updateColorRamp( VlmColorRamp *ramp )
{
  if ( ramp )
    setSourceColorRamp( ramp );
  if ( !mSourceColorRamp )
    return;
  const int n = mRanges.count();
  for ( int i = 0; i < n; ++i )
  {
    // Places the classes evenly along the ramp by position, not by value: four classes take the
    // colours at 0, 1/3, 2/3 and 1. A single class takes the start, which also avoids dividing by
    // zero.
    if ( VlmSymbol *s = mRanges.at( i ).symbol() )
      s->setColor( mSourceColorRamp->color( n > 1 ? static_cast<double>( i ) / ( n - 1 ) : 0.0 ) );
  }
}

// Gives the classes a new symbol while keeping what sets them apart. sym is cloned for each class
// and for the source symbol, so it stays the caller's. Without classes the source symbol is not
// changed either.
void VlmGraduatedSymbolRenderer::updateSymbols( VlmSymbol *sym )
{
  if ( !sym || mRanges.isEmpty() )
    return;
  for ( int i = 0; i < mRanges.count(); ++i )
  {
    VlmSymbol *symbol = sym->clone();
    if ( VlmSymbol *old = mRanges.at( i ).symbol() )
    {
      // Carries over the colour or the size, depending on the method. Size moves only between
      // symbols of the same kind, since a marker size and a line width are not comparable.
      if ( mGraduatedMethod == GraduatedColor )
        symbol->setColor( old->color() );
      else if ( symbol->type() == VlmSymbol::Marker && old->type() == VlmSymbol::Marker )
        static_cast<VlmMarkerSymbol *>( symbol )->setSize( static_cast<VlmMarkerSymbol *>( old )->size() );
      else if ( symbol->type() == VlmSymbol::Line && old->type() == VlmSymbol::Line )
        static_cast<VlmLineSymbol *>( symbol )->setWidth( static_cast<VlmLineSymbol *>( old )->width() );
    }
    mRanges[i].setSymbol( symbol );
  }
  setSourceSymbol( sym->clone() );
}

void VlmGraduatedSymbolRenderer::setSymbolSizes( double minSize, double maxSize )
{
  const int n = mRanges.count();
  for ( int i = 0; i < n; ++i )
  {
    VlmSymbol *s = mRanges.at( i ).symbol();
    if ( !s )
      continue;
    // Steps evenly by class position: sizes from 1 to 7 over four classes give 1, 3, 5 and 7. A
    // single class gets the middle, here 4. Fill symbols have no size and are left alone.
    const double size = n > 1 ? minSize + i * ( maxSize - minSize ) / ( n - 1 ) : ( minSize + maxSize ) / 2;
    if ( s->type() == VlmSymbol::Marker )
      static_cast<VlmMarkerSymbol *>( s )->setSize( size );
    else if ( s->type() == VlmSymbol::Line )
      static_cast<VlmLineSymbol *>( s )->setWidth( size );
  }
}

namespace
{
  double symbolSize( const VlmSymbol *s )
  {
    if ( s->type() == VlmSymbol::Marker )
      return static_cast<const VlmMarkerSymbol *>( s )->size();
    if ( s->type() == VlmSymbol::Line )
      return static_cast<const VlmLineSymbol *>( s )->width();
    // NaN marks a symbol without a size; the callers filter it out with isfinite.
    return std::numeric_limits<double>::quiet_NaN();
  }
}

double VlmGraduatedSymbolRenderer::minSymbolSize() const
{
  double min = std::numeric_limits<double>::max();
  for ( const VlmRendererRange &range : mRanges )
  {
    if ( range.symbol() )
    {
      const double sz = symbolSize( range.symbol() );
      if ( std::isfinite( sz ) )
        min = std::min( min, sz );
    }
  }
  // The starting value is still there when no class has a size, and 0 is reported for that.
  return min == std::numeric_limits<double>::max() ? 0.0 : min;
}

double VlmGraduatedSymbolRenderer::maxSymbolSize() const
{
  double max = std::numeric_limits<double>::lowest();
  for ( const VlmRendererRange &range : mRanges )
  {
    if ( range.symbol() )
    {
      const double sz = symbolSize( range.symbol() );
      if ( std::isfinite( sz ) )
        max = std::max( max, sz );
    }
  }
  return max == std::numeric_limits<double>::lowest() ? 0.0 : max;
}

// Appends an empty class at the upper end of the last one, or at 0 in an empty list, to be edited
// afterwards. The symbol is cloned and stays the caller's.
void VlmGraduatedSymbolRenderer::addClass( VlmSymbol *symbol )
{
  if ( !symbol )
    return;
  const double lower = mRanges.isEmpty() ? 0.0 : mRanges.last().upperValue();
  const double upper = mRanges.isEmpty() ? 0.0 : lower;
  mRanges.append( VlmRendererRange( lower, upper, symbol->clone(), mLabelFormat.labelForRange( lower, upper ) ) );
}

// Neither orders the bounds nor checks them against the other classes. Without a source symbol the
// class has none and draws nothing.
void VlmGraduatedSymbolRenderer::addClass( double lower, double upper )
{
  VlmSymbol *newSymbol = mSourceSymbol ? mSourceSymbol->clone() : nullptr;
  mRanges.append( VlmRendererRange( lower, upper, newSymbol, mLabelFormat.labelForRange( lower, upper ) ) );
}

void VlmGraduatedSymbolRenderer::addClass( const VlmRendererRange &range )
{
  mRanges.append( range );
}

// Splits the class that holds the value in two: a break at 15 turns 10 to 20 into 10 to 15 and 15
// to 20. A value on an existing bound or outside the classes splits nothing.
void VlmGraduatedSymbolRenderer::addBreak( double breakValue, bool updateSymbols )
{
  for ( int i = 0; i < mRanges.count(); ++i )
  {
    VlmRendererRange &range = mRanges[i];
    if ( range.lowerValue() < breakValue && breakValue < range.upperValue() )
    {
      // The upper half inherits the symbol as a clone and the render state, so until the symbols
      // are updated the split does not change the drawing.
      VlmRendererRange newRange( breakValue, range.upperValue(), range.symbol() ? range.symbol()->clone() : nullptr, QString(), range.renderState() );
      newRange.setLabel( mLabelFormat.labelForRange( newRange ) );
      // Has to be decided before the upper bound moves, as in updateRangeUpperValue.
      const bool defaultLabel = range.label() == mLabelFormat.labelForRange( range );
      range.setUpperValue( breakValue );
      if ( defaultLabel )
        range.setLabel( mLabelFormat.labelForRange( range ) );
      // The insertion can move the list's elements and leave the reference range dangling, so
      // nothing may use it from here on and the loop ends.
      mRanges.insert( i + 1, newRange );
      break;
    }
  }
  if ( updateSymbols )
    updateRangeSymbols();
}

// An index out of range is ignored. The classes behind the deleted one move up, and so do their
// legend keys.
void VlmGraduatedSymbolRenderer::deleteClass( int idx )
{
  if ( idx >= 0 && idx < mRanges.count() )
    mRanges.removeAt( idx );
}

void VlmGraduatedSymbolRenderer::deleteAllClasses()
{
  mRanges.clear();
}

void VlmGraduatedSymbolRenderer::moveClass( int from, int to )
{
  if ( from < 0 || from >= mRanges.size() || to < 0 || to >= mRanges.size() )
    return;
  mRanges.move( from, to );
}

// Sorts a copy, so the order of the classes themselves stays as it is. Touching bounds do not
// count: 0 to 10 and 10 to 20 give false.
bool VlmGraduatedSymbolRenderer::rangesOverlap() const
{
  VlmRangeList sorted = mRanges;
  std::sort( sorted.begin(), sorted.end() );
  for ( int i = 1; i < sorted.count(); ++i )
  {
    if ( sorted.at( i ).lowerValue() < sorted.at( i - 1 ).upperValue() )
      return true;
  }
  return false;
}

bool VlmGraduatedSymbolRenderer::rangesHaveGaps() const
{
  VlmRangeList sorted = mRanges;
  std::sort( sorted.begin(), sorted.end() );
  for ( int i = 1; i < sorted.count(); ++i )
  {
    if ( sorted.at( i ).lowerValue() > sorted.at( i - 1 ).upperValue() )
      return true;
  }
  return false;
}

void VlmGraduatedSymbolRenderer::sortByValue( Qt::SortOrder order )
{
  // A stable sort keeps classes that compare equal in their present order. Swapping the operands
  // for descending order, and not negating the result, keeps the comparison strict.
  std::stable_sort( mRanges.begin(), mRanges.end(), [order]( const VlmRendererRange & a, const VlmRendererRange & b )
  {
    return order == Qt::AscendingOrder ? a < b : b < a;
  } );
}

void VlmGraduatedSymbolRenderer::sortByLabel( Qt::SortOrder order )
{
  std::stable_sort( mRanges.begin(), mRanges.end(), [order]( const VlmRendererRange & a, const VlmRendererRange & b )
  {
    // Compares by the rules of the user's locale, as text and not as numbers, so "10" can come
    // before "9".
    const int c = QString::localeAwareCompare( a.label(), b.label() );
    return order == Qt::AscendingOrder ? c < 0 : c > 0;
  } );
}

// ---------------------------------------------------------------------------------------------
// XML and legend

namespace
{
  // These names are written to XML and have to match the table in create(); a name missing there
  // is read back as Custom.
  const char *modeName( VlmGraduatedSymbolRenderer::Mode mode )
  {
    switch ( mode )
    {
      case VlmGraduatedSymbolRenderer::EqualInterval: return "equal";
      case VlmGraduatedSymbolRenderer::Quantile: return "quantile";
      case VlmGraduatedSymbolRenderer::Jenks: return "jenks";
      case VlmGraduatedSymbolRenderer::StdDev: return "stddev";
      case VlmGraduatedSymbolRenderer::Pretty: return "pretty";
      case VlmGraduatedSymbolRenderer::Custom: break;
    }
    return "custom";
  }
}

// Reads the element that save() writes. Without a "symbols" or a "ranges" child there is nothing
// to build and the result is null; the other parts are optional and keep their defaults.
VlmFeatureRenderer *VlmGraduatedSymbolRenderer::create( QDomElement &element, const VlmReadWriteContext &context )
{
  QDomElement symbolsElem = element.firstChildElement( QStringLiteral( "symbols" ) );
  QDomElement rangesElem = element.firstChildElement( QStringLiteral( "ranges" ) );
  if ( symbolsElem.isNull() || rangesElem.isNull() )
    return nullptr;
  VlmSymbolMap symbolMap = VlmSymbolLayerUtils::loadSymbols( symbolsElem, context );
  VlmRangeList ranges;
  for ( QDomElement rangeElem = rangesElem.firstChildElement( QStringLiteral( "range" ) ); !rangeElem.isNull(); rangeElem = rangeElem.nextSiblingElement( QStringLiteral( "range" ) ) )
  {
    const double lowerValue = rangeElem.attribute( QStringLiteral( "lower" ) ).toDouble();
    const double upperValue = rangeElem.attribute( QStringLiteral( "upper" ) ).toDouble();
    const QString symbolName = rangeElem.attribute( QStringLiteral( "symbol" ) );
    const QString label = rangeElem.attribute( QStringLiteral( "label" ) );
    const bool render = rangeElem.attribute( QStringLiteral( "render" ), QStringLiteral( "true" ) ) != QLatin1String( "false" );
    // take() moves the symbol from the map to the range, so each symbol gets one owner. A name
    // that is unknown, or was already taken, gives a class without a symbol.
    ranges.append( VlmRendererRange( lowerValue, upperValue, symbolMap.take( symbolName ), label, render ) );
  }
  // Clears what no range took; it has to come after the loop, which still draws from the map.
  VlmSymbolLayerUtils::clearSymbolMap( symbolMap );

  VlmGraduatedSymbolRenderer *r = new VlmGraduatedSymbolRenderer( element.attribute( QStringLiteral( "attr" ) ), ranges );
  r->setGraduatedMethod( element.attribute( QStringLiteral( "graduatedMethod" ) ) == QLatin1String( "GraduatedSize" ) ? GraduatedSize : GraduatedColor );

  QDomElement sourceSymbolElem = element.firstChildElement( QStringLiteral( "source-symbol" ) );
  if ( !sourceSymbolElem.isNull() )
  {
    VlmSymbolMap sourceSymbolMap = VlmSymbolLayerUtils::loadSymbols( sourceSymbolElem, context );
    // save() stores the single source symbol under the name "0".
    if ( sourceSymbolMap.contains( QStringLiteral( "0" ) ) )
      r->setSourceSymbol( sourceSymbolMap.take( QStringLiteral( "0" ) ) );
    VlmSymbolLayerUtils::clearSymbolMap( sourceSymbolMap );
  }
  QDomElement sourceColorRampElem = element.firstChildElement( QStringLiteral( "colorramp" ) );
  if ( !sourceColorRampElem.isNull() && sourceColorRampElem.attribute( QStringLiteral( "name" ) ) == QLatin1String( "[source]" ) )
    r->setSourceColorRamp( vlmLoadColorRamp( sourceColorRampElem ) );

  QDomElement modeElem = element.firstChildElement( QStringLiteral( "mode" ) );
  if ( !modeElem.isNull() )
  {
    const QString modeString = modeElem.attribute( QStringLiteral( "name" ) );
    const QMap<QString, Mode> modes { { "equal", EqualInterval }, { "quantile", Quantile }, { "jenks", Jenks }, { "stddev", StdDev }, { "pretty", Pretty } };
    // An unknown mode name falls back to Custom.
    r->setMode( modes.value( modeString, Custom ) );
  }
  QDomElement symmetricModeElem = element.firstChildElement( QStringLiteral( "symmetricMode" ) );
  if ( !symmetricModeElem.isNull() )
  {
    r->setUseSymmetricMode( symmetricModeElem.attribute( QStringLiteral( "enabled" ) ) == QLatin1String( "true" ) );
    r->setSymmetryPoint( symmetricModeElem.attribute( QStringLiteral( "symmetryPoint" ) ).toDouble() );
    r->setAstride( symmetricModeElem.attribute( QStringLiteral( "astride" ) ) == QLatin1String( "true" ) );
  }
  QDomElement labelFormatElem = element.firstChildElement( QStringLiteral( "labelformat" ) );
  if ( !labelFormatElem.isNull() )
  {
    VlmRendererRangeLabelFormat labelFormat;
    labelFormat.setFromDomElement( labelFormatElem );
    r->setLabelFormat( labelFormat );
  }
  r->setDataDefinedSizeLegend( vlmLoadDataDefinedSizeLegend( element, context ) );
  return r;
}

QDomElement VlmGraduatedSymbolRenderer::save( QDomDocument &doc, const VlmReadWriteContext &context )
{
  QDomElement rendererElem = doc.createElement( QStringLiteral( "renderer-v2" ) );
  rendererElem.setAttribute( QStringLiteral( "type" ), QStringLiteral( "graduatedSymbol" ) );
  rendererElem.setAttribute( QStringLiteral( "attr" ), mAttrName );
  rendererElem.setAttribute( QStringLiteral( "graduatedMethod" ), mGraduatedMethod == GraduatedSize ? QStringLiteral( "GraduatedSize" ) : QStringLiteral( "GraduatedColor" ) );
  saveRendererData( doc, rendererElem, context );

  int i = 0;
  VlmSymbolMap symbols;
  QDomElement rangesElem = doc.createElement( QStringLiteral( "ranges" ) );
  for ( const VlmRendererRange &range : qAsConst( mRanges ) )
  {
    const QString symbolName = QString::number( i++ );
    // The number is used up even when a class has no symbol, so names keep matching positions;
    // create() then finds no entry and leaves that symbol null.
    if ( range.symbol() )
      symbols.insert( symbolName, range.symbol() );
    QDomElement rangeElem = doc.createElement( QStringLiteral( "range" ) );
    // 17 significant digits bring a double back exactly, so the classes still meet at the same
    // bounds after loading.
    rangeElem.setAttribute( QStringLiteral( "lower" ), QString::number( range.lowerValue(), 'g', 17 ) );
    rangeElem.setAttribute( QStringLiteral( "upper" ), QString::number( range.upperValue(), 'g', 17 ) );
    rangeElem.setAttribute( QStringLiteral( "symbol" ), symbolName );
    rangeElem.setAttribute( QStringLiteral( "label" ), range.label() );
    rangeElem.setAttribute( QStringLiteral( "render" ), range.renderState() ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
    rangesElem.appendChild( rangeElem );
  }
  rendererElem.appendChild( rangesElem );
  rendererElem.appendChild( VlmSymbolLayerUtils::saveSymbols( symbols, QStringLiteral( "symbols" ), doc, context ) );

  if ( mSourceSymbol )
  {
    VlmSymbolMap sourceSymbols;
    // The map just borrows the pointer for writing; the renderer keeps ownership.
    sourceSymbols.insert( QStringLiteral( "0" ), mSourceSymbol.get() );
    rendererElem.appendChild( VlmSymbolLayerUtils::saveSymbols( sourceSymbols, QStringLiteral( "source-symbol" ), doc, context ) );
  }
  if ( mSourceColorRamp )
    rendererElem.appendChild( vlmSaveColorRamp( QStringLiteral( "[source]" ), mSourceColorRamp.get(), doc ) );

  QDomElement modeElem = doc.createElement( QStringLiteral( "mode" ) );
  modeElem.setAttribute( QStringLiteral( "name" ), QString::fromLatin1( modeName( mMode ) ) );
  rendererElem.appendChild( modeElem );

  QDomElement symmetricModeElem = doc.createElement( QStringLiteral( "symmetricMode" ) );
  symmetricModeElem.setAttribute( QStringLiteral( "enabled" ), mUseSymmetricMode ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  symmetricModeElem.setAttribute( QStringLiteral( "symmetryPoint" ), QString::number( mSymmetryPoint, 'g', 17 ) );
  symmetricModeElem.setAttribute( QStringLiteral( "astride" ), mAstride ? QStringLiteral( "true" ) : QStringLiteral( "false" ) );
  rendererElem.appendChild( symmetricModeElem );

  rendererElem.appendChild( doc.createElement( QStringLiteral( "rotation" ) ) );
  rendererElem.appendChild( doc.createElement( QStringLiteral( "sizescale" ) ) );

  QDomElement labelFormatElem = doc.createElement( QStringLiteral( "labelformat" ) );
  mLabelFormat.saveToDomElement( labelFormatElem );
  rendererElem.appendChild( labelFormatElem );
  vlmSaveDataDefinedSizeLegend( mDataDefinedSizeLegend.get(), rendererElem, context );
  return rendererElem;
}

// One item for each class, keyed by its position in the list, the same key that
// legendKeysForFeature returns.
VlmLegendSymbolList VlmGraduatedSymbolRenderer::legendSymbolItems() const
{
  VlmLegendSymbolList list;
  int i = 0;
  for ( const VlmRendererRange &range : mRanges )
    list << VlmLegendSymbolItem( range.symbol(), range.label(), QString::number( i++ ), true );
  // the classes sized by one data-defined size share one size legend after them
  QList<const VlmSymbol *> classSymbols;
  for ( const auto &range : mRanges )
    classSymbols << range.symbol();
  // The size legend is drawn with the source symbol where there is one, otherwise with the symbol
  // of the first class, which may be null.
  list << vlmDataDefinedSizeLegendItems( mDataDefinedSizeLegend.get(), mSourceSymbol ? mSourceSymbol.get() : ( classSymbols.isEmpty() ? nullptr : classSymbols.first() ), classSymbols );
  return list;
}

bool VlmGraduatedSymbolRenderer::legendSymbolItemChecked( const QString &key )
{
  bool ok = false;
  const int index = key.toInt( &ok );
  if ( ok && index >= 0 && index < mRanges.size() )
    return mRanges.at( index ).renderState();
  // Keys that name no class count as checked.
  return true;
}

void VlmGraduatedSymbolRenderer::checkLegendSymbolItem( const QString &key, bool state )
{
  bool ok = false;
  const int index = key.toInt( &ok );
  // updateRangeRenderState checks the index, so an unknown number is ignored here.
  if ( ok )
    updateRangeRenderState( index, state );
}

// Takes ownership of symbol in either case: a valid key passes it to the class, and any other key
// deletes it so that it does not leak.
void VlmGraduatedSymbolRenderer::setLegendSymbolItem( const QString &key, VlmSymbol *symbol )
{
  bool ok = false;
  const int index = key.toInt( &ok );
  if ( ok && index >= 0 && index < mRanges.size() )
    updateRangeSymbol( index, symbol );
  else
    delete symbol;
}

// Builds a graduated renderer from another kind, for the caller to own. A graduated one is cloned
// whole, and a renderer that wraps another is unwrapped recursively until a graduated or a plain
// one is found.
VlmGraduatedSymbolRenderer *VlmGraduatedSymbolRenderer::convertFromRenderer( const VlmFeatureRenderer *renderer )
{
  if ( !renderer )
    return nullptr;
  VlmGraduatedSymbolRenderer *r = nullptr;
  if ( renderer->type() == QLatin1String( "graduatedSymbol" ) )
    r = static_cast<const VlmGraduatedSymbolRenderer *>( renderer )->clone();
  else if ( const VlmFeatureRenderer *embedded = renderer->embeddedRenderer() )
    r = convertFromRenderer( embedded );
  else
  {
    // For other kinds just the first symbol carries over, as a clone used for classes made later;
    // the attribute and the classes start out empty.
    r = new VlmGraduatedSymbolRenderer( QString(), VlmRangeList() );
    VlmRenderContext context;
    const VlmSymbolList symbols = renderer->symbols( context );
    if ( !symbols.isEmpty() && symbols.at( 0 ) )
      r->setSourceSymbol( symbols.at( 0 )->clone() );
  }
  if ( r )
  {
    // Runs on the way out of each recursion level, so the ordering of the outermost renderer is
    // the one that remains.
    r->setOrderBy( renderer->orderBy() );
    r->setOrderByEnabled( renderer->orderByEnabled() );
  }
  return r;
}
