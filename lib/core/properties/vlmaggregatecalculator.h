#ifndef VLMAGGREGATECALCULATOR_H
#define VLMAGGREGATECALCULATOR_H

#include "velm_core.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariant>

class VlmExpressionContext;
class VlmVectorLayer;

/**
 * Calculates one aggregate (count, sum, mean, quartiles, string concatenation, geometry
 * collection ...) of a field or an expression over the features of a vector layer,
 * optionally limited to the features that a filter expression accepts.
 */
class VELM_CORE_EXPORT VlmAggregateCalculator
{
  public:
    //! The aggregates that the calculator knows.
    enum Aggregate
    {
      Count,
      CountDistinct,
      CountMissing,
      Min,
      Max,
      Sum,
      Mean,
      Median,
      StDev,
      StDevSample,
      Range,
      Minority,
      Majority,
      FirstQuartile,
      ThirdQuartile,
      InterQuartileRange,
      StringMinimumLength,
      StringMaximumLength,
      StringConcatenate,
      GeometryCollect,
      ArrayAggregate,
    };

    //! The filter and the delimiter of a calculation.
    struct AggregateParameters
    {
      QString filter;
      QString delimiter;
    };

    //! One available aggregate: its function name, display name and the field types it accepts.
    struct AggregateInfo
    {
      QString function;
      QString name;
      QSet<QVariant::Type> supportedTypes;
    };

    /**
     * A calculator over the features of \a layer (which may be null). The layer is not owned;
     * a calculator whose layer has been deleted has no layer.
     */
    VlmAggregateCalculator( const VlmVectorLayer *layer );

    //! The layer, or null.
    const VlmVectorLayer *layer() const;

    //! Takes the filter and the delimiter from \a parameters.
    void setParameters( const VlmAggregateCalculator::AggregateParameters &parameters );

    //! Limits the calculation to the features that \a filterExpression accepts; empty for all features.
    void setFilter( const QString &filterExpression ) { mFilterExpression = filterExpression; }
    QString filter() const { return mFilterExpression; }

    //! The text put between the values joined by StringConcatenate.
    void setDelimiter( const QString &delimiter ) { mDelimiter = delimiter; }
    QString delimiter() const { return mDelimiter; }

    /**
     * Calculates \a aggregate of the field or expression \a fieldOrExpression over the layer's
     * features, evaluating expressions in \a context (which may be null). \a ok is false when
     * nothing could be calculated: no layer, an expression or filter that does not parse or
     * fails, or an aggregate that does not apply to the type of the values, which the
     * application's message log reports (tag "Aggregates"). Minority and Majority apply to
     * numbers and to text; ties go to the smallest value.
     */
    QVariant calculate( VlmAggregateCalculator::Aggregate aggregate, const QString &fieldOrExpression,
                        VlmExpressionContext *context = nullptr, bool *ok = nullptr ) const;

    //! The aggregate named \a string (its function name, any case); \a ok is false for an unknown name.
    static VlmAggregateCalculator::Aggregate stringToAggregate( const QString &string, bool *ok = nullptr );

    //! Every aggregate that the calculator knows.
    static QList<VlmAggregateCalculator::AggregateInfo> aggregates();

  private:
    QPointer<VlmVectorLayer> mLayer;
    QString mFilterExpression;
    QString mDelimiter;
};

#endif // VLMAGGREGATECALCULATOR_H
