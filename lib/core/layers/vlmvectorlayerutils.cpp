/*
 * Reads, checks and builds features of a vector layer without keeping any state between calls. The
 * value readers share one request builder and give up the whole result when the layer could not be
 * read to its end. Uniqueness rests on one scan of a single field, which reports an unreadable
 * layer apart from "not found", so that value making and validation can refuse to call an
 * unchecked value unique. Duplicating builds each copy through the same path as a new feature,
 * adds it to the layer and then follows the project's relations one level down.
 */
#include "vlmvectorlayerutils.h"
#include "vlmfeaturereadcheck.h"

#include "vlmexpression.h"
#include "vlmexpressioncontext.h"
#include "vlmexpressioncontextscope.h"
#include "vlmfeedback.h"
#include "vlmvectorlayer.h"
#include "vlmproject.h"
#include "vlmrelation.h"
#include "vlmrelationmanager.h"

#include <QRegularExpression>

// A name that matches a field wins over the same text read as an expression. The iterator yields
// features, not values: the caller still has to take the attribute or evaluate the expression, as
// getValues() does.
VlmFeatureIterator VlmVectorLayerUtils::getValuesIterator( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok, bool selectedOnly )
{
  // Cleared first, so that each early return leaves it false; it turns true only once the request
  // is complete.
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
    // Geometry is left out only when the expression does not use it; otherwise evaluating it on
    // the fetched features would find none.
    if ( !expression.needsGeometry() )
      request.setFlags( VlmFeatureRequest::NoGeometry );
    // Only the columns the expression names are fetched, so the same expression text must be
    // evaluated on these features. Another expression could meet attributes that were not loaded.
    request.setSubsetOfAttributes( expression.referencedColumns(), layer->fields() );
  }
  ok = true;
  return selectedOnly ? layer->getSelectedFeatures( request ) : layer->getFeatures( request );
}

// Values come in iteration order, one per feature, nulls included. A read failure discards the
// values already collected, because a partial list looks just like a complete one.
QList<QVariant> VlmVectorLayerUtils::getValues( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok,
    bool selectedOnly, VlmFeedback *feedback )
{
  QList<QVariant> values;
  VlmFeatureIterator it = getValuesIterator( layer, fieldOrExpression, ok, selectedOnly );
  if ( !ok )
    return values;
  // Looked up again because the iterator does not tell which way the text was understood. The
  // layer can be used here without a test, since a null layer has already left ok false.
  const int index = layer->fields().lookupField( fieldOrExpression );
  VlmExpression expression( fieldOrExpression );
  VlmExpressionContext context = layer->createExpressionContext();
  // Preparing once before the loop ties the expression to the layer's context; within the loop
  // only the feature in that context changes.
  if ( index < 0 )
    expression.prepare( &context );
  VlmFeature f;
  while ( it.nextFeature( f ) )
  {
    // Cancelling does not itself clear ok. If the read check below passes, the values collected so
    // far are returned, so a caller that needs all of them must ask the feedback too.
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
  // the values of the features that could be read are not the layer's: not ok, and the layer tells why
  if ( !VlmFeatureReadCheck::finish( it, layer, QObject::tr( "Reading the values of %1" ).arg( fieldOrExpression ) ) )
  {
    ok = false;
    return QList<QVariant>();
  }
  return values;
}

// Converts what getValues() returns, so the result can be shorter than the number of features and
// positions no longer match them. Values 1, NULL, "2.5" and "abc" give 1 and 2.5 with a null count
// of 2: text that is no number is counted along with the nulls.
QList<double> VlmVectorLayerUtils::getDoubleValues( const VlmVectorLayer *layer, const QString &fieldOrExpression, bool &ok,
    bool selectedOnly, int *nullCount, VlmFeedback *feedback )
{
  QList<double> values;
  // Reset before reading, so that the counter is 0 and not left over from an earlier call when
  // reading fails.
  if ( nullCount )
    *nullCount = 0;
  const QList<QVariant> variants = getValues( layer, fieldOrExpression, ok, selectedOnly, feedback );
  if ( !ok )
    return values;
  for ( const QVariant &v : variants )
  {
    bool converted = false;
    const double d = v.toDouble( &converted );
    // Both tests are needed: a null variant of a number type can still convert, giving 0, which
    // would pass for a real value.
    if ( converted && !v.isNull() )
      values << d;
    else if ( nullCount )
      ++*nullCount;
  }
  return values;
}

namespace
{
  // Whether a feature of \a layer but those of \a ignoreIds has \a value in the field; \a error
  // says why the features could not all be read (then the answer is false).
  bool findValue( const VlmVectorLayer *layer, int fieldIndex, const QVariant &value, const VlmFeatureIds &ignoreIds, QString &error )
  {
    // Only the one attribute is requested, without geometry, as the scan may have to go through
    // the whole layer.
    VlmFeatureRequest request;
    request.setFlags( VlmFeatureRequest::NoGeometry ).setSubsetOfAttributes( QList<int>() << fieldIndex );
    VlmFeatureIterator it = layer->getFeatures( request );
    VlmFeature f;
    while ( it.nextFeature( f ) )
    {
      if ( ignoreIds.contains( f.id() ) )
        continue;
      const QVariant v = f.attribute( fieldIndex );
      // QVariant can treat a null and an empty value as equal, for instance a null text and "".
      // Comparing the null state as well keeps the two apart.
      if ( v == value && v.isNull() == value.isNull() )
        return true;
    }
    // Reached only when no feature matched. A match returns earlier and leaves the error
    // untouched, since one hit settles the question even if later features could not be read.
    error = VlmFeatureReadCheck::failure( it, layer->name() );
    return false;
  }

  // valueExists() for the unique values made here: false with \a failed set when the layer could not be read
  bool taken( const VlmVectorLayer *layer, int fieldIndex, const QVariant &value, bool &failed )
  {
    QString error;
    const bool found = findValue( layer, fieldIndex, value, VlmFeatureIds(), error );
    if ( !error.isEmpty() )
    {
      // Set on failure but never reset here, so the caller starts with false and may pass the same
      // flag to several calls.
      failed = true;
      VlmFeatureReadCheck::report( QObject::tr( "Making a unique value failed: %1" ).arg( error ), layer );
    }
    return found;
  }
} // namespace

// A false answer can also mean a bad index, a null layer or a failed read, which is only reported.
// Code that must tell "absent" from "not checked" uses findValue() and its error text, as
// validateAttribute() does.
bool VlmVectorLayerUtils::valueExists( const VlmVectorLayer *layer, int fieldIndex, const QVariant &value, const VlmFeatureIds &ignoreIds )
{
  if ( !layer || fieldIndex < 0 || fieldIndex >= layer->fields().count() )
    return false;
  QString error;
  const bool found = findValue( layer, fieldIndex, value, ignoreIds, error );
  if ( !error.isEmpty() )
    VlmFeatureReadCheck::report( QObject::tr( "Looking for a value failed: %1" ).arg( error ), layer );
  return found;
}

// The seed itself is returned when it is still free. An invalid variant means that no value could
// be made: bad arguments, a field type without a case here, a failed read or no free candidate.
// Nothing is reserved, so two calls without an insertion between them can give the same value.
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
      bool failed = false;
      // The seed is tested as it was passed, before any conversion to the field's type.
      if ( seed.isValid() && !seed.isNull() && !taken( layer, fieldIndex, seed, failed ) )
        return seed;
      // a value that could not be checked against every feature is no unique value
      if ( failed )
        return QVariant();
      const QVariant max = layer->maximumValue( fieldIndex );
      // an invalid maximum is one the layer could not read (a field without values has a null one)
      if ( !max.isValid() )
        return QVariant();
      // The maximum is cut to a whole number and raised by one, which puts the result above every
      // stored value without another scan: 41 gives 42, 7.9 gives 8, and a field with only nulls
      // starts at 1.
      const qlonglong next = max.isNull() ? 1 : static_cast<qlonglong>( max.toDouble() ) + 1;
      QVariant result( next );
      // Brings the whole number back to the field's own type, so that a Double field gets a
      // double.
      result.convert( field.type() );
      return result;
    }
    case QVariant::String:
    {
      const QString base = seed.isValid() && !seed.isNull() ? seed.toString() : QString();
      bool failed = false;
      if ( !base.isEmpty() && !taken( layer, fieldIndex, base, failed ) )
        return base;
      if ( failed )
        return QVariant();
      // "base_1", "base_2" ... the first that no feature has
      QString stem = base;
      // Only the last number suffix is removed, so a taken "road_7" goes on as "road_1", "road_2"
      // and not as "road_7_1". From "a_1_2" the stem is "a_1".
      stem.remove( QRegularExpression( QStringLiteral( "_\\d+$" ) ) );
      // Each candidate costs a scan of the layer that ends at the first match, so a long run of
      // taken names is slow. After 99999 taken candidates the result is invalid.
      for ( int i = 1; i < 100000; ++i )
      {
        const QString candidate = stem.isEmpty() ? QString::number( i ) : QStringLiteral( "%1_%2" ).arg( stem ).arg( i );
        // "Not taken" counts only when the scan was complete; with the failed flag set the
        // candidate is dropped, not returned.
        if ( !taken( layer, fieldIndex, candidate, failed ) )
          return failed ? QVariant() : QVariant( candidate );
      }
      return QVariant();
    }
    default:
      return QVariant();
  }
}

// Matches by name when the feature has fields of its own, otherwise by position. A feature with
// (id, name) matched to (name, height) keeps its name, loses its id and gets a null height of that
// field's type.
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
    // The new attributes are complete before the fields are replaced, because the lookup above
    // depends on the feature's old fields.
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

// Each field takes the first source that applies: a given non-null value, the layer's default
// expression, a given null, then the provider's default. The uniqueness test comes last and can
// replace the result of any of them.
VlmFeature VlmVectorLayerUtils::createFeature( const VlmVectorLayer *layer, const VlmGeometry &geometry,
    const QMap<int, QVariant> &attributes, VlmExpressionContext *context )
{
  if ( !layer )
    return VlmFeature();
  const VlmFields fields = layer->fields();
  VlmFeature feature( fields );
  feature.setValid( true );
  feature.setGeometry( geometry );
  VlmAttributes values( fields.count() );
  // the given values first, so that default expressions can refer to them
  for ( auto it = attributes.constBegin(); it != attributes.constEnd(); ++it )
    if ( it.key() >= 0 && it.key() < fields.count() )
      values[it.key()] = it.value();
  feature.setAttributes( values );
  const VlmVectorDataProvider *provider = layer->dataProvider();
  // Declared outside the block below because evalContext may point to it for the whole field loop.
  VlmExpressionContext own;
  VlmExpressionContext *evalContext = context;
  if ( !evalContext )
  {
    own = layer->createExpressionContext();
    evalContext = &own;
  }
  // Fields are filled in index order. A default expression for field 2 sees all given values and
  // the finished fields 0 and 1, but not a default that field 3 will get later.
  for ( int i = 0; i < fields.count(); ++i )
  {
    // the layer's own constraints and the provider's: fields() holds both
    const bool unique = fields.at( i ).constraints().constraints() & VlmFieldConstraints::ConstraintUnique
                        || ( provider && fields.fieldOrigin( i ) == VlmFields::OriginProvider
                             && provider->fieldConstraints( fields.fieldOriginIndex( i ) ) & VlmFieldConstraints::ConstraintUnique );
    QVariant v;
    // A null does not count as given, so a default expression can replace it. Without such an
    // expression the explicit null is kept and the provider's default is not asked for.
    const bool given = attributes.contains( i ) && attributes.value( i ).isValid() && !attributes.value( i ).isNull();
    if ( given )
      v = attributes.value( i );
    else if ( fields.at( i ).defaultValueDefinition().isValid() )
    {
      // the layer's default expression, evaluated for the feature as it is so far
      feature.setAttributes( values );
      v = layer->defaultValue( i, feature, evalContext );
    }
    else if ( attributes.contains( i ) )
      v = attributes.value( i );
    else if ( provider && fields.fieldOrigin( i ) == VlmFields::OriginProvider )
      v = provider->defaultValue( fields.fieldOriginIndex( i ) );
    // For a unique field a null is as unfit as a repeated value; a usable v serves as the seed for
    // the new one.
    if ( unique && ( !v.isValid() || v.isNull() || valueExists( layer, i, v ) ) )
      v = createUniqueValue( layer, i, v );
    // Attributes without a value are stored as a null of the field's type, not as an invalid
    // variant.
    values[i] = v.isValid() ? v : QVariant( fields.at( i ).type() );
  }
  feature.setAttributes( values );
  return feature;
}

// Adds the copy to the layer and records its id in the context, which gathers the ids over the
// whole recursion. An invalid feature comes back when the layer is null or refuses the copy, and
// then no children are touched.
VlmFeature VlmVectorLayerUtils::duplicateFeature( VlmVectorLayer *layer, const VlmFeature &feature, VlmProject *project, int depth,
    VlmDuplicateFeatureContext &duplicateFeatureContext )
{
  if ( !layer )
    return VlmFeature();
  // the copy: the feature's values, with new unique values and the provider's defaults where a
  // field must not repeat
  QMap<int, QVariant> attributes;
  const VlmFields fields = layer->fields();
  for ( int i = 0; i < fields.count() && i < feature.attributes().size(); ++i )
  {
    const VlmFieldConstraints constraints = fields.at( i ).constraints();
    // Left out of the map, the field looks not given to createFeature(), which then fills it from
    // a default or a new unique value.
    if ( constraints.constraints() & VlmFieldConstraints::ConstraintUnique )
      continue;
    attributes.insert( i, feature.attribute( i ) );
  }
  VlmFeature copy = createFeature( layer, feature.geometry(), attributes );
  if ( !layer->addFeature( copy ) )
    return VlmFeature();
  // Recorded only after addFeature() has succeeded, so the context lists no copy that the layer
  // refused.
  duplicateFeatureContext.setDuplicatedFeatures( layer, VlmFeatureIds() << copy.id() );

  // Children are duplicated with depth + 1, so their calls stop here: grandchildren are not
  // copied, and a layer that refers to itself cannot recurse without end.
  if ( depth > 0 || !project || !project->relationManager() )
    return copy;
  // the children, one level deep: their references follow the copy
  for ( const VlmRelation &relation : project->relationManager()->referencedRelations( layer ) )
  {
    VlmVectorLayer *child = relation.referencingLayer();
    // Children in a layer that is not being edited are passed over, while the copy of the parent
    // stays.
    if ( !child || !child->isEditable() )
      continue;
    // All children are read before the first copy is added, so the new features cannot turn up in
    // the iteration, and a failed read is noticed before anything is written for this relation.
    QList<VlmFeature> children;
    VlmFeatureIterator it = relation.getRelatedFeatures( feature );
    VlmFeature f;
    while ( it.nextFeature( f ) )
      children << f;
    // a copy of the children that could be read would be taken for the whole family
    if ( !VlmFeatureReadCheck::finish( it, child, QObject::tr( "Reading the children to duplicate" ) ) )
      continue;
    const QList<int> referencing = relation.referencingFields();
    const QList<int> referenced = relation.referencedFields();
    for ( VlmFeature childFeature : std::as_const( children ) )
    {
      // The two lists pair up by position. If the original has key 5 and its copy got key 12, a
      // child that refers to 5 is changed to 12 before it is duplicated.
      for ( int i = 0; i < referencing.size() && i < referenced.size(); ++i )
        childFeature.setAttribute( referencing.at( i ), copy.attribute( referenced.at( i ) ) );
      duplicateFeature( child, childFeature, project, depth + 1, duplicateFeatureContext );
    }
  }
  return copy;
}

// Returns a list because one feature can become several: a three-part geometry for a single-part
// layer gives three features with the same attributes. The feature passed in is not changed.
QList<VlmFeature> VlmVectorLayerUtils::makeFeatureCompatible( const VlmFeature &feature, const VlmVectorLayer *layer )
{
  QList<VlmFeature> result;
  if ( !layer )
    return result;
  const VlmWkbTypes::Type target = layer->wkbType();
  VlmFeature base( feature );
  matchAttributesToFields( base, layer->fields() );
  // The geometry calls further down need a geometry to work on. A feature without one passes with
  // only its attributes matched, even when the layer has geometries.
  if ( target == VlmWkbTypes::NoGeometry || !feature.hasGeometry() )
  {
    if ( target == VlmWkbTypes::NoGeometry )
      base.clearGeometry();
    result << base;
    return result;
  }
  // Z and M are settled before any splitting, so the parts are taken from a geometry that already
  // has the layer's dimensions.
  VlmGeometry geometry = feature.geometry();
  // Z and M follow the layer: added as 0 or dropped
  if ( VlmWkbTypes::hasZ( target ) && !geometry.constGet()->is3D() )
    geometry.get()->addZValue( 0 );
  else if ( !VlmWkbTypes::hasZ( target ) && geometry.constGet()->is3D() )
    geometry.get()->dropZValue();
  if ( VlmWkbTypes::hasM( target ) && !geometry.constGet()->isMeasure() )
    geometry.get()->addMValue( 0 );
  else if ( !VlmWkbTypes::hasM( target ) && geometry.constGet()->isMeasure() )
    geometry.get()->dropMValue();
  if ( VlmWkbTypes::isMultiType( target ) )
  {
    geometry.convertToMultiType();
    base.setGeometry( geometry );
    result << base;
    return result;
  }
  // a single-part layer: each part of a multi-part geometry becomes a feature
  if ( geometry.isMultipart() )
  {
    for ( const VlmGeometry &part : geometry.asGeometryCollection() )
    {
      VlmFeature f( base );
      f.setGeometry( part );
      result << f;
    }
    return result;
  }
  base.setGeometry( geometry );
  result << base;
  return result;
}

// The result may be longer than the input, so positions in the two lists need not correspond.
QList<VlmFeature> VlmVectorLayerUtils::makeFeaturesCompatible( const QList<VlmFeature> &features, const VlmVectorLayer *layer )
{
  QList<VlmFeature> result;
  for ( const VlmFeature &f : features )
    result << makeFeatureCompatible( f, layer );
  return result;
}

// The three tests are independent, so one value can collect several error texts. False with an
// empty list means that the layer or index was unusable and nothing was tested.
bool VlmVectorLayerUtils::validateAttribute( const VlmVectorLayer *layer, const VlmFeature &feature, int attributeIndex, QStringList &errors,
    VlmFieldConstraints::ConstraintStrength strength, VlmFieldConstraints::ConstraintOrigin origin )
{
  errors.clear();
  if ( !layer || attributeIndex < 0 || attributeIndex >= layer->fields().count() )
    return false;
  const VlmField field = layer->fields().at( attributeIndex );
  const VlmFieldConstraints constraints = field.constraints();
  const QVariant value = feature.attribute( attributeIndex );
  // a constraint is tested when it is present and of the asked strength and origin
  auto applies = [&]( VlmFieldConstraints::Constraint c ) {
    return ( constraints.constraints() & c )
           && ( strength == VlmFieldConstraints::ConstraintStrengthNotSet || constraints.constraintStrength( c ) == strength )
           && ( origin == VlmFieldConstraints::ConstraintOriginNotSet || constraints.constraintOrigin( c ) == origin );
  };
  bool valid = true;
  if ( applies( VlmFieldConstraints::ConstraintNotNull ) && ( !value.isValid() || value.isNull() ) )
  {
    valid = false;
    errors << QObject::tr( "value is NULL" );
  }
  // Nulls are not compared, so several features may hold null in a unique field; refusing them is
  // left to the not-null constraint.
  if ( applies( VlmFieldConstraints::ConstraintUnique ) && value.isValid() && !value.isNull() )
  {
    QString unread;
    // The feature's own id is ignored, since its stored version would otherwise count as a
    // duplicate of itself.
    if ( findValue( layer, attributeIndex, value, VlmFeatureIds() << feature.id(), unread ) )
    {
      valid = false;
      errors << QObject::tr( "value is not unique" );
    }
    else if ( !unread.isEmpty() )
    {
      // a value that could not be compared with every feature is not known to be unique
      valid = false;
      errors << QObject::tr( "whether the value is unique could not be checked: %1" ).arg( unread );
    }
  }
  if ( applies( VlmFieldConstraints::ConstraintExpression ) && !constraints.constraintExpression().isEmpty() )
  {
    VlmExpression expression( constraints.constraintExpression() );
    VlmExpressionContext context = layer->createExpressionContext();
    context.setFeature( feature );
    const QVariant result = expression.evaluate( &context );
    // Errors are looked at before the result, so that a broken expression is not reported as a
    // value that failed the check.
    if ( expression.hasParserError() || expression.hasEvalError() )
    {
      valid = false;
      errors << QObject::tr( "expression could not be evaluated: %1" ).arg( expression.hasParserError() ? expression.parserErrorString() : expression.evalErrorString() );
    }
    else if ( !result.toBool() )
    {
      valid = false;
      errors << ( constraints.constraintDescription().isEmpty() ? QObject::tr( "check failed: %1" ).arg( constraints.constraintExpression() )
                  : constraints.constraintDescription() );
    }
  }
  return valid;
}
