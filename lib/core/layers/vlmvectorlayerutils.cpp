#include "vlmvectorlayerutils.h"

#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfeedback.h"
#include "vlmvectorlayer.h"

#include <QRegularExpression>

VlmFeatureIterator VlmVectorLayerUtils::getValuesIterator( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok, bool selectedOnly )
{
  ok = false;
  if ( !layer )
    return VlmFeatureIterator();
  VlmFeatureRequest request;
  const int index = layer->fields().lookupField( fieldOrExpression );
  if ( index >= 0 )
    request.setFlags( VlmFeatureRequest::NoGeometry ).setSubsetOfAttributes( QList<int>() << index );
  else
  {
    VlmExpression expression( fieldOrExpression );
    if ( expression.hasParserError() )
      return VlmFeatureIterator();
    if ( !expression.needsGeometry() )
      request.setFlags( VlmFeatureRequest::NoGeometry );
    request.setSubsetOfAttributes( expression.referencedColumns(), layer->fields() );
  }
  ok = true;
  return selectedOnly ? layer->getSelectedFeatures( request ) : layer->getFeatures( request );
}

QList<QVariant> VlmVectorLayerUtils::getValues( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok,
    bool selectedOnly, VlmFeedback *feedback )
{
  QList<QVariant> values;
  VlmFeatureIterator it = getValuesIterator( layer, fieldOrExpression, ok, selectedOnly );
  if ( !ok )
    return values;
  const int index = layer->fields().lookupField( fieldOrExpression );
  VlmExpression expression( fieldOrExpression );
  VlmExpressionContext context = layer->createExpressionContext();
  if ( index < 0 )
    expression.prepare( &context );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( feedback && feedback->isCanceled() )
      break;
    if ( index >= 0 )
      values << f.attribute( index );
    else
    {
      context.setFeature( f );
      values << expression.evaluate( &context );
    }
  }
  return values;
}

QList<double> VlmVectorLayerUtils::getDoubleValues( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok,
    bool selectedOnly, int *nullCount, VlmFeedback *feedback )
{
  QList<double> values;
  if ( nullCount )
    *nullCount = 0;
  const QList<QVariant> variants = getValues( layer, fieldOrExpression, ok, selectedOnly, feedback );
  if ( !ok )
    return values;
  for ( const QVariant &v : variants )
  {
    bool converted = false;
    const double d = v.toDouble( &converted );
    if ( converted && !v.isNull() )
      values << d;
    else if ( nullCount )
      ++*nullCount;
  }
  return values;
}

bool VlmVectorLayerUtils::valueExists( const VlmVectorLayer *layer, int fieldIndex, const QVariant &value, const VlmFeatureIds &ignoreIds )
{
  if ( !layer || fieldIndex < 0 || fieldIndex >= layer->fields().count() )
    return false;
  VlmFeatureRequest request;
  request.setFlags( VlmFeatureRequest::NoGeometry ).setSubsetOfAttributes( QList<int>() << fieldIndex );
  VlmFeatureIterator it = layer->getFeatures( request );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    if ( ignoreIds.contains( f.id() ) )
      continue;
    const QVariant v = f.attribute( fieldIndex );
    if ( v == value && v.isNull() == value.isNull() )
      return true;
  }
  return false;
}

QVariant VlmVectorLayerUtils::createUniqueValue( const VlmVectorLayer *layer, int fieldIndex, const QVariant &seed )
{
  if ( !layer || fieldIndex < 0 || fieldIndex >= layer->fields().count() )
    return QVariant();
  const VlmField field = layer->fields().at( fieldIndex );
  switch ( field.type() )
  {
    case QVariant::Int:
    case QVariant::LongLong:
    case QVariant::Double:
    {
      const QVariant max = layer->maximumValue( fieldIndex );
      const qlonglong next = max.isNull() || !max.isValid() ? 1 : static_cast<qlonglong>( max.toDouble() ) + 1;
      if ( seed.isValid() && !seed.isNull() && !valueExists( layer, fieldIndex, seed ) )
        return seed;
      QVariant result( next );
      result.convert( field.type() );
      return result;
    }
    case QVariant::String:
    {
      const QString base = seed.isValid() && !seed.isNull() ? seed.toString() : QString();
      if ( !base.isEmpty() && !valueExists( layer, fieldIndex, base ) )
        return base;
      // "base_1", "base_2" ... the first that no feature has
      QString stem = base;
      stem.remove( QRegularExpression( QStringLiteral( "_\\d+$" ) ) );
      for ( int i = 1; i < 100000; ++i )
      {
        const QString candidate = stem.isEmpty() ? QString::number( i ) : QStringLiteral( "%1_%2" ).arg( stem ).arg( i );
        if ( !valueExists( layer, fieldIndex, candidate ) )
          return candidate;
      }
      return QVariant();
    }
    default:
      return QVariant();
  }
}

void VlmVectorLayerUtils::matchAttributesToFields( VlmFeature &feature, const VlmFields &fields )
{
  if ( !feature.fields().isEmpty() )
  {
    VlmAttributes attributes( fields.count() );
    for ( int i = 0; i < fields.count(); ++i )
    {
      const int index = feature.fields().lookupField( fields.at( i ).name() );
      attributes[i] = index >= 0 ? feature.attribute( index ) : QVariant( fields.at( i ).type() );
    }
    feature.setFields( fields, false );
    feature.setAttributes( attributes );
  }
  else
  {
    // no fields to match by name: pad or truncate
    VlmAttributes attributes = feature.attributes();
    attributes.resize( fields.count() );
    feature.setFields( fields, false );
    feature.setAttributes( attributes );
  }
}

VlmFeature VlmVectorLayerUtils::createFeature( const VlmVectorLayer *layer, const VlmGeometry &geometry,
    const QMap<int, QVariant> &attributes, VlmExpressionContext *context )
{
  Q_UNUSED( context )
  if ( !layer )
    return VlmFeature();
  const VlmFields fields = layer->fields();
  VlmFeature feature( fields );
  feature.setValid( true );
  feature.setGeometry( geometry );
  VlmAttributes values( fields.count() );
  const VlmVectorDataProvider *provider = layer->dataProvider();
  for ( int i = 0; i < fields.count(); ++i )
  {
    const bool unique = fields.at( i ).constraints().constraints() & VlmFieldConstraints::ConstraintUnique
                        || ( provider && provider->fieldConstraints( i ) & VlmFieldConstraints::ConstraintUnique );
    QVariant v;
    if ( attributes.contains( i ) )
      v = attributes.value( i );
    else if ( provider )
      v = provider->defaultValue( i );
    if ( unique && ( !v.isValid() || v.isNull() || valueExists( layer, i, v ) ) )
      v = createUniqueValue( layer, i, v );
    values[i] = v.isValid() ? v : QVariant( fields.at( i ).type() );
  }
  feature.setAttributes( values );
  return feature;
}
