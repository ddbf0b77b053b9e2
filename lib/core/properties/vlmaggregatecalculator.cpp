/*
 * Computes one aggregate over the features of a vector layer, for a field or an expression.
 * calculate() first reads the values of the accepted features into memory and only then reduces
 * them: directly for arrays, joined text and collected geometries, otherwise through a helper
 * chosen by the type of the values. Each helper maps the aggregate to a statistic of its summary
 * class and reports whether it applies. One table of names serves parsing, listing and log
 * messages. The filter and delimiter are kept between calls, so setParameters() must run before
 * the calculation it is meant for.
 */
#include "vlmaggregatecalculator.h"
#include "vlmfeaturereadcheck.h"

#include "vlmdatetimestatisticalsummary.h"
#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfeature.h"
#include "vlmfeatureiterator.h"
#include "vlmfeaturerequest.h"
#include "vlmgeometry.h"
#include "vlmmessagelog.h"
#include "vlmstatisticalsummary.h"
#include "vlmstringstatisticalsummary.h"
#include "vlmvectorlayer.h"

#include <QDateTime>
#include <QMap>
#include <QObject>

#include <cmath>

namespace
{
  // One row ties an aggregate to the function name used for parsing and logging, and to the name
  // shown in lists.
  struct AggregateName
  {
    VlmAggregateCalculator::Aggregate aggregate;
    const char *function;
    const char *name;
  };

  // Function names must be lowercase here, because stringToAggregate() lowercases its input before
  // comparing. The order of the rows is the order of the list from aggregates(). An aggregate with
  // no row cannot be parsed and appears in the log as a bare number.
  const AggregateName AGGREGATE_NAMES[] =
  {
    { VlmAggregateCalculator::Count, "count", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Count" ) },
    { VlmAggregateCalculator::CountDistinct, "count_distinct", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Count Distinct" ) },
    { VlmAggregateCalculator::CountMissing, "count_missing", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Count Missing" ) },
    { VlmAggregateCalculator::Min, "min", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Min" ) },
    { VlmAggregateCalculator::Max, "max", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Max" ) },
    { VlmAggregateCalculator::Sum, "sum", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Sum" ) },
    { VlmAggregateCalculator::Mean, "mean", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Mean" ) },
    { VlmAggregateCalculator::Median, "median", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Median" ) },
    { VlmAggregateCalculator::StDev, "stdev", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Stdev" ) },
    { VlmAggregateCalculator::StDevSample, "stdevsample", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Stdev Sample" ) },
    { VlmAggregateCalculator::Range, "range", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Range" ) },
    { VlmAggregateCalculator::Minority, "minority", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Minority" ) },
    { VlmAggregateCalculator::Majority, "majority", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Majority" ) },
    { VlmAggregateCalculator::FirstQuartile, "q1", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Q1" ) },
    { VlmAggregateCalculator::ThirdQuartile, "q3", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Q3" ) },
    { VlmAggregateCalculator::InterQuartileRange, "iqr", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "InterQuartileRange" ) },
    { VlmAggregateCalculator::StringMinimumLength, "min_length", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Minimum Length" ) },
    { VlmAggregateCalculator::StringMaximumLength, "max_length", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Maximum Length" ) },
    { VlmAggregateCalculator::StringConcatenate, "concatenate", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Concatenate" ) },
    { VlmAggregateCalculator::GeometryCollect, "collect", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Collect" ) },
    { VlmAggregateCalculator::ArrayAggregate, "array_agg", QT_TRANSLATE_NOOP( "VlmAggregateCalculator", "Array Aggregate" ) },
  };

  // Booleans do not count as numbers, so in calculate() a boolean field matches none of the type
  // helpers.
  bool isNumeric( QVariant::Type type )
  {
    switch ( type )
    {
      case QVariant::Int:
      case QVariant::UInt:
      case QVariant::LongLong:
      case QVariant::ULongLong:
      case QVariant::Double:
        return true;
      default:
        return false;
    }
  }

  bool isDateTime( QVariant::Type type )
  {
    return type == QVariant::Date || type == QVariant::DateTime || type == QVariant::Time;
  }

  bool isGeometry( const QVariant &value )
  {
    return value.userType() == qMetaTypeId<VlmGeometry>();
  }

  // The type of the first value that is not null (a user type by its own id); invalid when
  // all are null.
  QVariant::Type firstNonNullType( const QVector<QVariant> &values )
  {
    for ( const QVariant &v : values )
    {
      // For a registered type, type() would give only the general UserType; the cast keeps the
      // type's own id, which typeDisplayName() compares with the geometry id.
      if ( !v.isNull() )
        return static_cast<QVariant::Type>( v.userType() );
    }
    return QVariant::Invalid;
  }

  // Whether a filter result accepts a feature: not null and true. The usual result, an
  // integer truth value, is read straight from the variant.
  bool isTrue( const QVariant &value )
  {
    const QVariant::Private &raw = value.data_ptr();
    // The integer member of the union may be read only when the variant holds an Int inline, hence
    // both tests. With it, 0 rejects a feature and 1 accepts it; other types, such as a boolean or
    // a double, take the general path below.
    if ( raw.type == QMetaType::Int && !raw.is_shared )
      return !raw.is_null && raw.data.i != 0;
    return !value.isNull() && value.toBool();
  }

  // A statistic of numbers as a variant: counts as integers, a statistic that has no value
  // (the mean of no values) as a null number.
  QVariant numberResult( double value, bool count )
  {
    // Tested before the cast, because converting NaN to an integer is undefined behaviour.
    if ( std::isnan( value ) )
      return QVariant( QVariant::Double );
    // The summary gives counts as doubles, so a count of 3.0 becomes the integer 3.
    if ( count )
      return QVariant( static_cast<qlonglong>( value ) );
    return QVariant( value );
  }

  // Picks the statistic first and then feeds the values to a summary built for just that one. An
  // aggregate without a case leaves the values unused and ok false, which calculate() turns into a
  // log message.
  QVariant numericAggregate( VlmAggregateCalculator::Aggregate aggregate, const QVector<QVariant> &values, bool *ok )
  {
    VlmStatisticalSummary::Statistic stat;
    bool count = false;
    switch ( aggregate )
    {
      case VlmAggregateCalculator::Count: stat = VlmStatisticalSummary::Count; count = true; break;
      // Distinct values go by the name Variety in the number summary. The three counting cases
      // also set count, so that the result is an integer.
      case VlmAggregateCalculator::CountDistinct: stat = VlmStatisticalSummary::Variety; count = true; break;
      case VlmAggregateCalculator::CountMissing: stat = VlmStatisticalSummary::CountMissing; count = true; break;
      case VlmAggregateCalculator::Min: stat = VlmStatisticalSummary::Min; break;
      case VlmAggregateCalculator::Max: stat = VlmStatisticalSummary::Max; break;
      case VlmAggregateCalculator::Sum: stat = VlmStatisticalSummary::Sum; break;
      case VlmAggregateCalculator::Mean: stat = VlmStatisticalSummary::Mean; break;
      case VlmAggregateCalculator::Median: stat = VlmStatisticalSummary::Median; break;
      case VlmAggregateCalculator::StDev: stat = VlmStatisticalSummary::StDev; break;
      case VlmAggregateCalculator::StDevSample: stat = VlmStatisticalSummary::StDevSample; break;
      case VlmAggregateCalculator::Range: stat = VlmStatisticalSummary::Range; break;
      case VlmAggregateCalculator::Minority: stat = VlmStatisticalSummary::Minority; break;
      case VlmAggregateCalculator::Majority: stat = VlmStatisticalSummary::Majority; break;
      case VlmAggregateCalculator::FirstQuartile: stat = VlmStatisticalSummary::FirstQuartile; break;
      case VlmAggregateCalculator::ThirdQuartile: stat = VlmStatisticalSummary::ThirdQuartile; break;
      case VlmAggregateCalculator::InterQuartileRange: stat = VlmStatisticalSummary::InterQuartileRange; break;
      // The text length aggregates end here when the values are numbers.
      default:
        *ok = false;
        return QVariant();
    }
    VlmStatisticalSummary summary( stat );
    // Nulls are passed on as well, since the missing count depends on them.
    for ( const QVariant &v : values )
      summary.addVariant( v );
    summary.finalize();
    *ok = true;
    return numberResult( summary.statistic( stat ), count );
  }

  /**
   * The most (or least) common of the strings that are not null; a null string when there are
   * none. Ties go to the smallest string, as for numbers: the map iterates in ascending order
   * and only a strictly better count replaces the current choice.
   */
  QVariant commonestString( const QVector<QVariant> &values, bool most )
  {
    // Keyed by text, so the iteration below runs in ascending string order, on which the rule for
    // ties rests.
    QMap<QString, int> counts;
    for ( const QVariant &v : values )
    {
      if ( v.isValid() && !v.isNull() )
        ++counts[v.toString()];
    }
    // Must stay ahead of std::next() below, which may not step past the end of an empty map.
    if ( counts.isEmpty() )
      return QVariant( QVariant::String );
    auto best = counts.constBegin();
    for ( auto it = std::next( best ); it != counts.constEnd(); ++it )
    {
      // The values b, a, b give a:1 and b:2, so the majority is b and the minority is a. With one
      // of each, both results are a, because an equal count does not replace the earlier key.
      if ( most ? it.value() > best.value() : it.value() < best.value() )
        best = it;
    }
    return best.key();
  }

  QVariant stringAggregate( VlmAggregateCalculator::Aggregate aggregate, const QVector<QVariant> &values, bool *ok )
  {
    VlmStringStatisticalSummary::Statistic stat;
    switch ( aggregate )
    {
      // These two are counted here without the summary. They succeed even when all values are
      // null, with a null string as the result.
      case VlmAggregateCalculator::Minority:
      case VlmAggregateCalculator::Majority:
        *ok = true;
        return commonestString( values, aggregate == VlmAggregateCalculator::Majority );
      case VlmAggregateCalculator::Count: stat = VlmStringStatisticalSummary::Count; break;
      case VlmAggregateCalculator::CountDistinct: stat = VlmStringStatisticalSummary::CountDistinct; break;
      case VlmAggregateCalculator::CountMissing: stat = VlmStringStatisticalSummary::CountMissing; break;
      case VlmAggregateCalculator::Min: stat = VlmStringStatisticalSummary::Min; break;
      case VlmAggregateCalculator::Max: stat = VlmStringStatisticalSummary::Max; break;
      case VlmAggregateCalculator::StringMinimumLength: stat = VlmStringStatisticalSummary::MinimumLength; break;
      case VlmAggregateCalculator::StringMaximumLength: stat = VlmStringStatisticalSummary::MaximumLength; break;
      // Arithmetic aggregates such as the sum or the mean have no meaning for text and are
      // refused, even if the strings look like numbers.
      default:
        *ok = false;
        return QVariant();
    }
    VlmStringStatisticalSummary summary( stat );
    for ( const QVariant &v : values )
      summary.addValue( v );
    summary.finalize();
    *ok = true;
    return summary.statistic( stat );
  }

  QVariant dateTimeAggregate( VlmAggregateCalculator::Aggregate aggregate, const QVector<QVariant> &values, bool *ok )
  {
    VlmDateTimeStatisticalSummary::Statistic stat;
    switch ( aggregate )
    {
      case VlmAggregateCalculator::Count: stat = VlmDateTimeStatisticalSummary::Count; break;
      case VlmAggregateCalculator::CountDistinct: stat = VlmDateTimeStatisticalSummary::CountDistinct; break;
      case VlmAggregateCalculator::CountMissing: stat = VlmDateTimeStatisticalSummary::CountMissing; break;
      case VlmAggregateCalculator::Min: stat = VlmDateTimeStatisticalSummary::Min; break;
      case VlmAggregateCalculator::Max: stat = VlmDateTimeStatisticalSummary::Max; break;
      case VlmAggregateCalculator::Range: stat = VlmDateTimeStatisticalSummary::Range; break;
      // Minority and majority land here: they are offered for numbers and text, not for dates and
      // times. The cases above match the date types that aggregates() lists.
      default:
        *ok = false;
        return QVariant();
    }
    VlmDateTimeStatisticalSummary summary( stat );
    for ( const QVariant &v : values )
      summary.addValue( v );
    summary.finalize();
    *ok = true;
    return summary.statistic( stat );
  }
}

namespace
{
  // How the message log names the type of the values.
  QString typeDisplayName( QVariant::Type type )
  {
    // The four integer types share one name, so the log does not tell a signed field from an
    // unsigned one.
    if ( isNumeric( type ) )
      return type == QVariant::Double ? QObject::tr( "decimal number" ) : QObject::tr( "integer" );
    switch ( type )
    {
      case QVariant::String: return QObject::tr( "text" );
      case QVariant::Date: return QObject::tr( "date" );
      case QVariant::DateTime: return QObject::tr( "date and time" );
      case QVariant::Time: return QObject::tr( "time" );
      case QVariant::Bool: return QObject::tr( "boolean" );
      default:
        break;
    }
    // The id of the geometry type is known only at run time, so it cannot be a case label in the
    // switch above.
    if ( static_cast<int>( type ) == qMetaTypeId<VlmGeometry>() )
      return QObject::tr( "geometry" );
    // The lookup gives a null pointer for an id it does not know, which must not reach
    // fromLatin1().
    const char *name = QVariant::typeToName( static_cast<int>( type ) );
    return name ? QString::fromLatin1( name ) : QObject::tr( "unknown" );
  }

  QString functionName( VlmAggregateCalculator::Aggregate aggregate )
  {
    for ( const AggregateName &entry : AGGREGATE_NAMES )
    {
      if ( entry.aggregate == aggregate )
        return QString::fromLatin1( entry.function );
    }
    // The number still identifies the aggregate in a message when the table has no row for it.
    return QString::number( static_cast<int>( aggregate ) );
  }

  // A calculation whose aggregate does not apply to the values fails; the message log says why.
  void reportTypeMismatch( VlmAggregateCalculator::Aggregate aggregate, const QString &fieldOrExpression, bool isField, QVariant::Type type )
  {
    // Both texts take the same three arguments in the same order, so the single arg() call below
    // serves either.
    const QString message = isField
                            ? QObject::tr( "The aggregate \"%1\" does not apply to the field \"%2\" of type %3" )
                            : QObject::tr( "The aggregate \"%1\" does not apply to the values of \"%2\", of type %3" );
    // The three texts are filled in by one arg() call, so an expression that itself contains %1 or
    // %3 is not taken for a placeholder, as it would be with chained calls.
    VlmMessageLog::logMessage( message.arg( functionName( aggregate ), fieldOrExpression, typeDisplayName( type ) ),
                               QObject::tr( "Aggregates" ), Velm::Warning );
  }
}

// The const is cast away only to store the pointer; layer() and calculate() use it as const again.
VlmAggregateCalculator::VlmAggregateCalculator( const VlmVectorLayer *layer )
  : mLayer( const_cast<VlmVectorLayer *>( layer ) )
{
}

const VlmVectorLayer *VlmAggregateCalculator::layer() const
{
  return mLayer.data();
}

// Replaces both settings together. An empty filter makes calculate() accept every feature, and the
// delimiter matters only for concatenation.
void VlmAggregateCalculator::setParameters( const VlmAggregateCalculator::AggregateParameters &parameters )
{
  mFilterExpression = parameters.filter;
  mDelimiter = parameters.delimiter;
}

// Runs in stages: resolve the field or parse the expression, prepare, read the values, check the
// read, then reduce them. Each early return gives an invalid variant with ok false. A null result
// can also be a success, such as the mean of no values, so callers need ok to tell the two apart.
QVariant VlmAggregateCalculator::calculate( VlmAggregateCalculator::Aggregate aggregate, const QString &fieldOrExpression,
    VlmExpressionContext *context, bool *ok ) const
{
  if ( ok )
    *ok = false;

  const VlmVectorLayer *layer = mLayer.data();
  if ( !layer )
    return QVariant();

  const VlmFields fields = layer->fields();
  // A field name wins over an expression: text that matches a field is read straight from the
  // attributes. A negative index means expression mode throughout the method.
  const int attrIndex = fields.indexFromName( fieldOrExpression );

  VlmExpression expression;
  if ( attrIndex < 0 )
  {
    expression = VlmExpression( fieldOrExpression );
    // Blank text is refused here explicitly instead of being left to the parser.
    if ( fieldOrExpression.trimmed().isEmpty() || expression.hasParserError() )
      return QVariant();
  }

  VlmExpression filter;
  // When this is false, filter stays a default expression, so each later use of it must be guarded
  // by this flag.
  const bool filtered = !mFilterExpression.isEmpty();
  if ( filtered )
  {
    filter = VlmExpression( mFilterExpression );
    if ( filter.hasParserError() )
      return QVariant();
  }

  // Expressions are evaluated in a copy of the caller's context with a scope of its own for
  // the feature, so that the caller's context is left as it was.
  VlmExpressionContext evalContext = context ? *context : VlmExpressionContext();
  // The pointer is kept because the loop puts each feature into this scope. It is handed to
  // evalContext and not deleted here.
  VlmExpressionContextScope *featureScope = new VlmExpressionContextScope( QStringLiteral( "Aggregate" ) );
  evalContext.appendScope( featureScope );
  evalContext.setFields( fields );

  // A failed prepare() ends the calculation only if it also left an evaluation error. In field
  // mode the expression is an unused default and is not prepared.
  if ( attrIndex < 0 && !expression.prepare( &evalContext ) && expression.hasEvalError() )
    return QVariant();
  if ( filtered && !filter.prepare( &evalContext ) && filter.hasEvalError() )
    return QVariant();

  // Geometries are read only when something evaluated needs them.
  VlmFeatureRequest request;
  // Collecting always asks for geometries, whatever its expression reports. The mean of a plain
  // field without a filter does not.
  const bool needsGeometry = aggregate == GeometryCollect
                             || ( attrIndex < 0 && expression.needsGeometry() )
                             || ( filtered && filter.needsGeometry() );
  if ( !needsGeometry )
    request.setFlags( VlmFeatureRequest::NoGeometry );
  // Only the attributes that the aggregate and the filter read are fetched.
  QSet<QString> columns;
  if ( attrIndex >= 0 )
    columns.insert( fields.at( attrIndex ).name() );
  else
    columns.unite( expression.referencedColumns() );
  // The filter is evaluated on the same fetched feature, so its columns must be in the request
  // too. The mean of pop with a filter on area fetches both pop and area.
  if ( filtered )
    columns.unite( filter.referencedColumns() );
  // Either marker stands for all attributes, as an expression may not know beforehand which ones
  // it will read; no subset is set then.
  if ( !columns.contains( VlmFeatureRequest::ALL_ATTRIBUTES ) && !columns.contains( QStringLiteral( "*" ) ) )
    request.setSubsetOfAttributes( columns, fields );

  // A vector keeps the values inline (a list would allocate each one).
  QVector<QVariant> values;
  VlmFeature feature;
  VlmFeatureIterator it = layer->getFeatures( request );
  while ( it.nextFeature( feature ) )
  {
    // Must come before both evaluations below, or they would work on the previous feature.
    featureScope->setFeature( feature );
    if ( filtered )
    {
      const QVariant accepted = filter.evaluate( &evalContext );
      // One feature with a failing filter ends the whole calculation; skipping it would give an
      // aggregate over an unknown part of the layer.
      if ( filter.hasEvalError() )
        return QVariant();
      if ( !isTrue( accepted ) )
        continue;
    }
    if ( attrIndex >= 0 )
    {
      // Nulls are kept, since the missing count and the array need them; the other branches deal
      // with them later.
      values.append( feature.attribute( attrIndex ) );
    }
    else
    {
      const QVariant v = expression.evaluate( &evalContext );
      // As with the filter, a single evaluation error discards the values gathered so far.
      if ( expression.hasEvalError() )
        return QVariant();
      values.append( v );
    }
  }
  // an aggregate of the values that could be read is not the layer's: not ok, and the layer tells why
  if ( !VlmFeatureReadCheck::finish( it, layer, QObject::tr( "Calculating the aggregate %1 of %2" ).arg( functionName( aggregate ), fieldOrExpression ) ) )
    return QVariant();

  // Kept apart from ok, which may be a null pointer, to record whether the aggregate applied to
  // the values.
  bool calculated = false;
  QVariant result;
  // the type of the values when the aggregate does not apply to it
  QVariant::Type mismatchedType = QVariant::Invalid;

  if ( aggregate == ArrayAggregate )
  {
    // Nulls and the reading order are kept, so the list has one entry per accepted feature: 4,
    // null, 7 gives three entries.
    result = values.toList();
    calculated = true;
  }
  else if ( aggregate == StringConcatenate )
  {
    QStringList parts;
    for ( const QVariant &v : qAsConst( values ) )
    {
      // Skipping nulls avoids doubled delimiters: a, null, b joined with a comma gives "a,b". A
      // string that is empty but not null stays in and gives "a,,b". No values at all give an
      // empty text, which still counts as a success.
      if ( !v.isNull() )
        parts << v.toString();
    }
    result = parts.join( mDelimiter );
    calculated = true;
  }
  else if ( aggregate == GeometryCollect )
  {
    QVector<VlmGeometry> geometries;
    bool allGeometries = true;
    for ( const QVariant &v : qAsConst( values ) )
    {
      // A null says nothing about the type, so it must be passed over before the geometry test,
      // which could reject it.
      if ( v.isNull() )
        continue;
      if ( !isGeometry( v ) )
      {
        allGeometries = false;
        // One value of another type is enough to refuse the aggregate; the geometries gathered
        // before it are not returned.
        break;
      }
      const VlmGeometry g = v.value<VlmGeometry>();
      // A variant that is not null can still hold a null geometry, which is left out as well.
      if ( !g.isNull() )
        geometries << g;
    }
    if ( allGeometries )
    {
      // This is also reached with an empty list, when all the values are null, and the calculation
      // counts as done.
      result = QVariant::fromValue( VlmGeometry::collectGeometry( geometries ) );
      calculated = true;
    }
    else
      mismatchedType = attrIndex >= 0 ? fields.at( attrIndex ).type() : firstNonNullType( values );
  }
  else
  {
    // The type of the values: the field's, or for an expression that of its first non-null value.
    QVariant::Type type = QVariant::Invalid;
    // A field's declared type decides even when all its values are null, so an empty integer field
    // is still treated as numbers.
    if ( attrIndex >= 0 )
      type = fields.at( attrIndex ).type();
    else
    {
      // The first non-null value decides for all of them: if an expression gives 5 and then a
      // text, both go to the number helper.
      type = firstNonNullType( values );
      if ( type == QVariant::Invalid )
        type = QVariant::Double; // only nulls: counted as missing numbers
    }

    // Types outside these three groups, such as booleans and geometries, match no branch. The
    // calculation then fails as a type mismatch, even for a plain count.
    if ( isNumeric( type ) )
      result = numericAggregate( aggregate, values, &calculated );
    else if ( isDateTime( type ) )
      result = dateTimeAggregate( aggregate, values, &calculated );
    else if ( type == QVariant::String )
      result = stringAggregate( aggregate, values, &calculated );
    // Covers both ways to fail: no helper for the type, or a helper that has no case for the
    // aggregate.
    if ( !calculated )
      mismatchedType = type;
  }

  if ( !calculated )
  {
    if ( mismatchedType != QVariant::Invalid )
      reportTypeMismatch( aggregate, fieldOrExpression, attrIndex >= 0, mismatchedType );
    return QVariant();
  }
  if ( ok )
    *ok = true;
  return result;
}

// Matches the function names only, ignoring case and surrounding spaces: " Q1 " gives the first
// quartile. Display names are not accepted, so "Count Distinct" fails where "count_distinct"
// works.
VlmAggregateCalculator::Aggregate VlmAggregateCalculator::stringToAggregate( const QString &string, bool *ok )
{
  const QString normalized = string.trimmed().toLower();
  for ( const AggregateName &entry : AGGREGATE_NAMES )
  {
    if ( normalized == QLatin1String( entry.function ) )
    {
      if ( ok )
        *ok = true;
      return entry.aggregate;
    }
  }
  if ( ok )
    *ok = false;
  // An unknown name also gives Count, so only ok tells a misspelt name from a real "count".
  return Count;
}

// Describes the aggregates for callers that offer a choice. calculate() does not consult these
// type sets, so they must be kept in step by hand with the cases of the three type helpers.
QList<VlmAggregateCalculator::AggregateInfo> VlmAggregateCalculator::aggregates()
{
  const QSet<QVariant::Type> numeric { QVariant::Int, QVariant::UInt, QVariant::LongLong, QVariant::ULongLong, QVariant::Double };
  const QSet<QVariant::Type> dateTime { QVariant::Date, QVariant::DateTime, QVariant::Time };
  const QSet<QVariant::Type> string { QVariant::String };

  QList<AggregateInfo> list;
  for ( const AggregateName &entry : AGGREGATE_NAMES )
  {
    AggregateInfo info;
    info.function = QString::fromLatin1( entry.function );
    info.name = QObject::tr( entry.name );
    switch ( entry.aggregate )
    {
      case Count:
      case CountDistinct:
      case CountMissing:
      case Min:
      case Max:
        info.supportedTypes = numeric + dateTime + string;
        break;
      case Range:
        info.supportedTypes = numeric + dateTime;
        break;
      case StringMinimumLength:
      case StringMaximumLength:
        info.supportedTypes = string;
        break;
      case Minority:
      case Majority:
        info.supportedTypes = numeric + string;
        break;
      // The listed types are narrower than what calculate() accepts: it joins or lists values
      // without checking their type, booleans included.
      case StringConcatenate:
      case ArrayAggregate:
        info.supportedTypes = numeric + dateTime + string;
        break;
      // The set stays empty because collecting takes geometries, which are none of the value types
      // gathered above.
      case GeometryCollect:
        break;
      // Covers the purely arithmetic aggregates, such as the sum, the deviations and the
      // quartiles. A new row in the table is listed as numeric unless it gets a case of its own.
      default:
        info.supportedTypes = numeric;
        break;
    }
    list << info;
  }
  return list;
}
